#pragma once

#include <string>
#include <vector>

namespace reskin_tool {

/// `images --game PATH [--frame]`: draws the pictures of the configuration's scene lists with
/// the game at PATH into the current reskin's output folders, printing each file written; with
/// `--frame` the store screenshots that the reskin's captions.json names are drawn under their
/// caption. False when a picture could not be made (an error line says why). `args` holds
/// "--game" and its value when given; `flag` is "--frame" when given.
bool images(const std::vector<std::string>& args, const std::string& flag);

}  // namespace reskin_tool
