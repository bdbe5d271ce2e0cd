#pragma once

#include <iosfwd>
#include <string>

#include "apps/memory_game/scene_dump.hpp"
#include "engine/core/world.hpp"
#include "engine/render/sdl_backend.hpp"

namespace app {

/// Runs the scripted mode's commands against a headless world, one command a line.
/// Returns the program's exit status: 0 when the script ran to its end or `quit`, 1 on a
/// script error (reported with its line number on standard error).
int run_script(std::istream& script, engine::world& w, engine::sdl_backend& backend, double dt,
               std::ostream& out);

}  // namespace app
