# The window frontend's parts, each on its own: the PC keys at SDL's key
# places, the glyphs of the text cells (DejaVu Sans Mono through SDL_ttf
# for all but the lines, blocks and shades) and the screen drawn into
# pixels and read back.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2 SDL2_ttf)
add_library(ballsetup_window_parts STATIC
    src/frontend/window/cell_glyphs.cpp
    src/frontend/window/pc_scancodes.cpp
    src/frontend/window/screen_image.cpp
)
target_include_directories(ballsetup_window_parts PUBLIC src)
target_link_libraries(ballsetup_window_parts PUBLIC ballsetup_model PkgConfig::SDL2)

# The window frontend: the dialog on the modeled PC in a window of its own.
add_library(ballsetup_window STATIC
    src/frontend/window/window_run.cpp
    src/frontend/window/window_session.cpp
)
target_include_directories(ballsetup_window PUBLIC src)
target_link_libraries(ballsetup_window PUBLIC ballsetup_window_parts ballsetup_host
                      ballsetup_command_line)
