#pragma once

#include "engine/core/world.hpp"
#include "engine/render/sdl_backend.hpp"

namespace app {

// What ties the game to the web page it runs in: the page's console, its storage, the first
// frame that the page waits for, and the scene's dump for the page's tests. Web build only.

/// At start-up, before anything logs: log lines go to the page's console.
void page_opened();
/// Right before the browser starts driving the frames of `w`.
void page_started(engine::world& w, engine::sdl_backend& backend);
/// The world the page runs, or null before it starts.
engine::world* page_world();
/// When the game pauses (the page hidden or not focused) or runs on: the page shows it.
void page_paused(bool paused);
/// When the game could not start: the lines logged so far reach the console.
void page_closed();

}  // namespace app
