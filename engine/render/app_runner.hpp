#pragma once

#include <filesystem>

#include "engine/core/world.hpp"
#include "engine/render/sdl_backend.hpp"

namespace engine {

/// The folder of the running program, or empty when the platform cannot tell.
std::filesystem::path program_base_path();
/// True when a display (X11 or Wayland) is there to open a window on.
bool display_available();
/// Steps the world at the window's pace until the window closes or the game quits. On the web
/// it hands the frames to the browser and returns at once; `w` and `backend` must then live on.
void run_window_loop(world& w, sdl_backend& backend);
/// Ends SDL; call last, after every world and back-end is gone.
void shutdown_platform();

}  // namespace engine
