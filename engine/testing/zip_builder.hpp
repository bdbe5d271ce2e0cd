#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace engine::testing {

/// An entry of a test archive. A name ending in '/' is a folder entry.
struct zip_item {
    std::string name;     // stored byte for byte, without the UTF-8 flag
    std::string content;  // a file's bytes
    unsigned mode = 0;    // Unix mode (S_IFLNK | 0777 makes a link); 0 keeps libzip's default
    bool dos = false;     // made on Windows: no Unix mode at all
};

/// Writes a zip archive with libzip itself, so that tests can make what no honest tool would
/// (names with "..", backslashes or control characters, links, devices, repeated names). Its
/// folder is made when missing. False and `error` set on failure.
bool make_zip(const std::filesystem::path& path, const std::vector<zip_item>& items,
              std::string& error);

}  // namespace engine::testing
