#pragma once

namespace scenes {

/// Registers every scene builder and template of the game under its name.
void register_all();

}  // namespace scenes
