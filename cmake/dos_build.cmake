# SETUP.COM: the utility's own sources, freestanding, for real mode, built
# with the host's g++ and binutils into ${DOS_DIR}. The steps:
#   1. compile each source with -m16 (one optimisation unit, -flto);
#   2. link SETUP.elf (the symbols stay for tools/handler_path.py);
#   3. copy out the flat image, SETUP.unpacked.com, and refuse it if the
#      keyboard interrupt's path addresses memory through ESP;
#   4. pack it behind the unpacker (unpack.S) into SETUP.COM.
# Plus the small helper programs the DOS test machines run.

set(DOS_DIR ${CMAKE_BINARY_DIR}/dos)
set(DOS_SOURCE_DIR ${PROJECT_SOURCE_DIR}/src/platform/dos)
# The limit is read when CMake configures: a new one configures again, so
# that a build tree made before it does not hold SETUP.COM to the old one.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${DOS_SOURCE_DIR}/size_limits)

# One optimisation unit (-flto) lets the port I/O and the small platform
# calls inline into their callers, the keyboard interrupt handler above all;
# register arguments and no frame pointer keep the 32-bit-prefixed code
# short. No peephole2: its main gain here, a constant loaded by push and pop
# instead of a mov with the zero bytes of its 32-bit immediate, costs the
# packer more than it saves, since those zeros repeat everywhere. No jump
# tables: their entries are 32-bit addresses, reached through a prefixed
# indexed jump; a switch's compares pack smaller. The passes turned off on
# the next line each cost more packed bytes than they save here (measured
# one by one against the shipped size, together 19 bytes): small functions
# kept out of line, no values propagated into addresses, no tail merging
# that breaks up repeated sequences, argument pops not deferred, scheduling
# that keeps registers free. Jump threading stays on although turning it
# off saves 14 bytes more: without it every keyboard byte costs the
# handler 8 instructions more (41 to 47 instead of 33 to 39).
set(DOS_CXXFLAGS -m16 -march=i386 -Oz -flto -mregparm=3 -fomit-frame-pointer -fno-peephole2
    -fno-jump-tables
    -fno-inline-small-functions -fno-forward-propagate -fno-tree-tail-merge
    -fno-defer-pop -fsched-pressure
    -mpreferred-stack-boundary=2 -malign-data=abi -std=c++20 -ffreestanding -fno-exceptions
    -fno-rtti -fno-pic -fno-asynchronous-unwind-tables -fno-threadsafe-statics
    -fno-stack-protector -fno-builtin -nostdlib -Wall -Wextra -I${PROJECT_SOURCE_DIR}/src)
if(BALLSETUP_WERROR)
    list(APPEND DOS_CXXFLAGS -Werror)
endif()

set(DOS_SOURCES
    setup/config.cpp setup/config_file.cpp setup/dialog.cpp
    remap/key_labels.cpp remap/remap_screen.cpp
    hardware/capture.cpp hardware/held_key.cpp hardware/console.cpp hardware/cursor.cpp hardware/video_mode.cpp
    platform/dos/platform_dos.cpp platform/dos/dos_files.cpp platform/dos/dos_main.cpp)
set(DOS_ASSEMBLY platform/dos/start.S platform/dos/interrupt_entry.S
    platform/dos/intercept_entry.S platform/dos/file_store.S platform/dos/print.S)

set(DOS_OBJECTS)
foreach(source IN LISTS DOS_SOURCES)
    string(REGEX REPLACE "\\.cpp$" ".o" object ${DOS_DIR}/obj/${source})
    get_filename_component(object_dir ${object} DIRECTORY)
    add_custom_command(OUTPUT ${object}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${object_dir}
        COMMAND ${CMAKE_CXX_COMPILER} ${DOS_CXXFLAGS} -MD -MF ${object}.d
                -c ${PROJECT_SOURCE_DIR}/src/${source} -o ${object}
        DEPENDS ${PROJECT_SOURCE_DIR}/src/${source}
        DEPFILE ${object}.d
        COMMENT "DOS: compiling ${source}" VERBATIM)
    list(APPEND DOS_OBJECTS ${object})
endforeach()

# Assembly with the 16-bit flag; the unpacker carries no stream of its own
# (the last step puts one behind it).
function(dos_assemble source object)
    get_filename_component(object_dir ${object} DIRECTORY)
    add_custom_command(OUTPUT ${object}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${object_dir}
        COMMAND ${CMAKE_CXX_COMPILER} -m16 -c ${source} -o ${object}
        DEPENDS ${source}
        COMMENT "DOS: assembling ${source}" VERBATIM)
endfunction()
foreach(source IN LISTS DOS_ASSEMBLY)
    string(REGEX REPLACE "\\.S$" ".o" object ${DOS_DIR}/obj/${source})
    dos_assemble(${PROJECT_SOURCE_DIR}/src/${source} ${object})
    list(APPEND DOS_OBJECTS ${object})
endforeach()
set(DOS_UNPACKER ${DOS_DIR}/obj/platform/dos/unpack.o)
dos_assemble(${DOS_SOURCE_DIR}/unpack.S ${DOS_UNPACKER})

add_custom_command(OUTPUT ${DOS_DIR}/SETUP.elf
    COMMAND ${CMAKE_CXX_COMPILER} ${DOS_CXXFLAGS} -static -no-pie -Wl,-m,elf_i386
            -Wl,--oformat,elf32-i386 -Wl,-T,${DOS_SOURCE_DIR}/dos.ld -Wl,--no-warn-rwx-segments
            -Wl,--build-id=none -o ${DOS_DIR}/SETUP.elf ${DOS_OBJECTS}
    DEPENDS ${DOS_OBJECTS} ${DOS_SOURCE_DIR}/dos.ld
    COMMENT "DOS: linking SETUP.elf" VERBATIM)

# The packer is a host program; it refuses an image that would not fit in
# the segment with the unpacker.
add_executable(pack_com ${PROJECT_SOURCE_DIR}/tools/packer/pack_com.cpp
    ${PROJECT_SOURCE_DIR}/tools/packer/com_packer.cpp)
target_include_directories(pack_com PRIVATE ${PROJECT_SOURCE_DIR}/tools)
# The tests pack images of up to 70,000 bytes many times over.
target_compile_options(pack_com PRIVATE -O2)
set_target_properties(pack_com PROPERTIES EXCLUDE_FROM_ALL TRUE)

add_custom_command(OUTPUT ${DOS_DIR}/SETUP.COM ${DOS_DIR}/SETUP.unpacked.com
    COMMAND ${DOS_SOURCE_DIR}/make_setup_com.sh ${DOS_DIR}/SETUP.elf ${DOS_UNPACKER}
            $<TARGET_FILE:pack_com> ${DOS_DIR} ${BALLSETUP_SETUP_COM_LIMIT}
    DEPENDS ${DOS_DIR}/SETUP.elf ${DOS_UNPACKER} pack_com ${DOS_SOURCE_DIR}/make_setup_com.sh
            ${DOS_SOURCE_DIR}/link_setup_com.sh ${DOS_SOURCE_DIR}/unpack.ld
            ${PROJECT_SOURCE_DIR}/tools/handler_path.py
    COMMENT "DOS: packing SETUP.COM" VERBATIM)
add_custom_target(dos DEPENDS ${DOS_DIR}/SETUP.COM)

# Helpers of the DOS test machines, built with the same toolchain. DOS names
# are upper case; the sources are not.
set(DOS_TEST_PROGRAMS hold waitkeys cp437 state tight setmode crtc rehook)
set(DOS_TEST_OUTPUTS)
foreach(name IN LISTS DOS_TEST_PROGRAMS)
    string(TOUPPER ${name} upper)
    set(object ${DOS_DIR}/obj/tests/${name}.o)
    dos_assemble(${PROJECT_SOURCE_DIR}/tests/dos/${name}.S ${object})
    add_custom_command(OUTPUT ${DOS_DIR}/${upper}.COM
        COMMAND ld -m elf_i386 -nostdlib -T ${DOS_SOURCE_DIR}/dos.ld -o ${DOS_DIR}/${upper}.COM ${object}
        DEPENDS ${object} ${DOS_SOURCE_DIR}/dos.ld VERBATIM)
    list(APPEND DOS_TEST_OUTPUTS ${DOS_DIR}/${upper}.COM)
endforeach()
add_custom_target(dos_test_programs DEPENDS ${DOS_TEST_OUTPUTS})
