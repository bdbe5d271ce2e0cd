#pragma once

#include <string>
#include <vector>

namespace reskin_tool {

/// Checks the value of `icons --background`: empty text when it is a colour, else the usage
/// problem.
std::string check_icon_background(const std::string& value);

/// `icons [ICON] [--background COLOUR] [--game GAME] [--sheet FILE]`: writes the launcher and
/// store icons into the current reskin's IconOutputDir, drawn by the game's icon scene from an
/// icon package (ICON.icon, else the newest in the reskin's icons folder) or made from the
/// picture ICON.png, printing each file written; false when it could not (an error line says
/// why, nothing is changed). `args` holds ICON, then each further option's name and value.
bool icons(const std::vector<std::string>& args, const std::string& background);

}  // namespace reskin_tool
