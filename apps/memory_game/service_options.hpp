#pragma once

#include "apps/memory_game/options.hpp"

namespace app {

/// Hands what the command line says of the game's services to them: the language, the probe's
/// address, the store's host, the bundle identifier and the random seed. The desktop's start and
/// the web's both use it; where the data and the preferences live is each start's own.
void apply_service_options(const options& o);

}  // namespace app
