# make dist: the release for DOS users, an 8.3-named zip (BALL100.ZIP for
# version 1.0.0) in dist/ of the build tree.
string(REPLACE "." "" version_digits ${PROJECT_VERSION})
set(DOS_RELEASE_ZIP ${CMAKE_BINARY_DIR}/dist/BALL${version_digits}.ZIP)
add_custom_command(OUTPUT ${DOS_RELEASE_ZIP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dist
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/make-dos-release ${DOS_RELEASE_ZIP} ${DOS_DIR}/SETUP.COM
            ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION}
    DEPENDS ${DOS_DIR}/SETUP.COM ${PROJECT_SOURCE_DIR}/scripts/make-dos-release
            ${PROJECT_SOURCE_DIR}/doc/SETUP.TXT.in ${PROJECT_SOURCE_DIR}/doc/FILE_ID.DIZ.in
            ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
    VERBATIM)
add_custom_target(dist DEPENDS ${DOS_RELEASE_ZIP})
