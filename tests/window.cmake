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
