#pragma once

#include <string>
#include <vector>

namespace reskin_tool {

/// `images --game PATH`: draws the pictures of the configuration's scene lists with the game
/// at PATH into the current reskin's output folders, printing each file written; false when a
/// picture could not be made (an error line says why).
bool images(const std::vector<std::string>& args, const std::string& game);

}  // namespace reskin_tool
