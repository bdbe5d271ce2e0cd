#pragma once

#include <string>
#include <vector>

namespace reskin_tool {

/// Checks the value of `icons --background`: empty text when it is a colour, else the usage
/// problem.
std::string check_icon_background(const std::string& value);

/// `icons [ICON.png] [--background COLOUR]`: writes the launcher and store icons made from ICON
/// (else the newest PNG in the current reskin's icons folder) into its IconOutputDir, printing
/// each file written; false when it could not (an error line says why, nothing is changed).
bool icons(const std::vector<std::string>& args, const std::string& background);

}  // namespace reskin_tool
