# What cmake --install puts where, and the Debian package (make deb) that
# CPack builds from the same rules.

if(NOT BALLSETUP_DEBIAN)
    install(TARGETS ballsetup RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${CMAKE_BINARY_DIR}/ballsetup.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    return()
endif()

# A package of Debian's games section keeps its programs in /usr/games
# (Debian policy, and lintian holds it to that).
install(TARGETS ballsetup RUNTIME DESTINATION games)
# A stripped install (CPack's) drops the compilers' version notes too, as
# Debian's strip does: nothing reads them.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/games/ballsetup\"
        COMMAND_ERROR_IS_FATAL ANY)
endif()")

# Debian's layout: the man page and the changelog gzipped without a name or
# a time stamp (the same bytes from the same sources), the licence as a
# machine-readable copyright file.
set(DEBIAN_STAGE ${CMAKE_BINARY_DIR}/debian)
file(MAKE_DIRECTORY ${DEBIAN_STAGE})
add_custom_command(OUTPUT ${DEBIAN_STAGE}/ballsetup.1.gz
    COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/ballsetup.1 > ${DEBIAN_STAGE}/ballsetup.1.gz
    DEPENDS ${CMAKE_BINARY_DIR}/ballsetup.1)
add_custom_command(OUTPUT ${DEBIAN_STAGE}/changelog.gz
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${DEBIAN_STAGE}/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
add_custom_target(debian_files ALL DEPENDS ${DEBIAN_STAGE}/ballsetup.1.gz ${DEBIAN_STAGE}/changelog.gz)

# The licence's text after its title and copyright line, as the copyright
# format wants it: one space in front, an empty line as " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
list(SUBLIST license_lines 4 -1 license_lines)
set(LICENSE_BODY "")
foreach(line IN LISTS license_lines)
    if(line STREQUAL "")
        string(APPEND LICENSE_BODY " .\n")
    else()
        string(APPEND LICENSE_BODY " ${line}\n")
    endif()
endforeach()
string(REGEX REPLACE "\n$" "" LICENSE_BODY "${LICENSE_BODY}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in ${DEBIAN_STAGE}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE packaging/debian/copyright.in)

install(FILES ${DEBIAN_STAGE}/ballsetup.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${DEBIAN_STAGE}/copyright ${DEBIAN_STAGE}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ballsetup)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ballsetup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The project has no mailing list or web site of its own yet: a no-reply
# address in the project's name, no Homepage.
set(CPACK_PACKAGE_CONTACT "The ballsetup authors <ballsetup@users.noreply.github.com>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's glyphs come from DejaVu Sans Mono, read when it opens; the
# keyboard layouts from xkb-data, which libxkbcommon names too.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard and joystick setup for a DOS ball game")
# CPack puts the summary in front of this as the synopsis line.
set(CPACK_PACKAGE_DESCRIPTION "ballsetup asks how many players there are and which device each uses
(keyboard or joystick), lets each keyboard player choose the five keys
that steer the game, learned as PC scan codes, and writes the 13-byte
ball.cfg that the game reads. It runs the game's own DOS dialog in a
terminal, for a game played in DOSBox or another PC emulator.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)
include(CPack)
