#pragma once

namespace scenes {

/// Registers every scene builder and template of the game under its name, and in a build with
/// the desktop's tools the authoring forms' too.
void register_all();

/// Registers the authoring forms' scenes and widget templates (the studios' page calls it
/// beside register_all; the desktop's register_all does).
void register_tool_scenes();

}  // namespace scenes
