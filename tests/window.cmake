# The window frontend's parts: SDL's keys to the PC's bytes, the cells'
# glyphs, and screens drawn and read back cell by cell. SDL runs on its
# offscreen video driver and dummy audio: no display, no sound device.
add_executable(window_parts_tests
    window/cell_glyphs_test.cpp
    window/pc_scancodes_test.cpp
    window/screen_image_test.cpp
)
target_include_directories(window_parts_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(window_parts_tests PRIVATE
    SCENARIO_DIR="${CMAKE_CURRENT_SOURCE_DIR}/scenarios")
# GoogleTest's library takes a string function the model's file code also
# holds, and so links that code: its system calls come with it.
target_link_libraries(window_parts_tests PRIVATE ballsetup_window_parts ballsetup_host_calls
                      GTest::gtest GTest::gtest_main)
add_test(NAME window_parts COMMAND window_parts_tests)
set_tests_properties(window_parts PROPERTIES TIMEOUT 120
                     ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")

# Every script a person can type at a PC's keyboard, in the window
# frontend on SDL's offscreen video driver.
add_executable(window_scenario_tests window_scenario_test.cpp support/window_machine.cpp)
target_compile_definitions(window_scenario_tests PRIVATE
    SCENARIO_DIR="${CMAKE_CURRENT_SOURCE_DIR}/scenarios")
target_link_libraries(window_scenario_tests PRIVATE ballsetup_window scenario_support
                      faulting_host_calls GTest::gtest GTest::gtest_main)
add_test(NAME window_scenarios COMMAND window_scenario_tests)
set_tests_properties(window_scenarios PROPERTIES TIMEOUT 600
                     ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")

# The real program's window on an Xvfb of its own under a German layout,
# keys pressed by X keycode through XTEST: the window's pixels, read back
# cell by cell by the program's own reader (window_screen), must show each
# question before a key answers it, and ball.cfg must hold the physical
# keys. Closing the window at a question ends the run as Ctrl-C does.
# wm_delete_window is the close button, as no window manager runs there.
# Skipped (77) without Xvfb.
add_executable(window_screen window/window_screen.cpp)
target_link_libraries(window_screen PRIVATE ballsetup_window_parts ballsetup_host_calls)
find_package(X11 REQUIRED)
add_executable(wm_delete_window window/wm_delete_window.cpp)
target_link_libraries(wm_delete_window PRIVATE X11::X11)
add_test(NAME window_xvfb
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/window_xvfb_e2e.sh $<TARGET_FILE:ballsetup>
                 $<TARGET_FILE:window_screen> $<TARGET_FILE:wm_delete_window>)
set_tests_properties(window_xvfb PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
