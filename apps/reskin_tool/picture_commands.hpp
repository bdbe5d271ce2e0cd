#pragma once

#include <string>
#include <vector>

namespace reskin_tool {

/// The commands that draw pictures and text (check, images, icons) need SDL2, SDL2_image and
/// SDL2_ttf with their whole tree of libraries. They live in the program reskin-tool-pictures,
/// and reskin-tool hands their command lines to it, so that every other command starts without
/// loading those libraries.
struct picture_commands {
    bool (*check)(const std::vector<std::string>& args, const std::string& flag);
    bool (*images)(const std::vector<std::string>& args, const std::string& flag);
    bool (*icons)(const std::vector<std::string>& args, const std::string& background);
    std::string (*check_icon_background)(const std::string& value);
};

/// The program holding the picture commands, found beside reskin-tool.
inline constexpr const char* picture_program_name = "reskin-tool-pictures";

/// The picture commands when this program holds them, else null.
const picture_commands* local_picture_commands();

}  // namespace reskin_tool
