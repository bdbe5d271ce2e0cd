#pragma once

#include <string>

#include "engine/core/world.hpp"

namespace app {

/// One line of JSON describing the active scene and every object in it: the scripted mode's
/// `dump`, and what the web page's tests read.
std::string dump_state(engine::world& w);

}  // namespace app
