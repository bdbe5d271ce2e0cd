/*
 * Makes a uniquely named folder on construction and deletes its whole tree on destruction.
 */
#include "engine/testing/temp_folder.hpp"

#include <stdlib.h>

#include <stdexcept>
#include <string>

#include "engine/io/file_io.hpp"

namespace engine::testing {

temp_folder::temp_folder(std::string_view prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
    // mkdtemp replaces the X's in place, so the pattern must be a writable buffer and afterwards
    // holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("can't make a temporary folder " + pattern);
    }
    _path = pattern;
}

temp_folder::~temp_folder() {
    std::string ignored;
    // A destructor has no caller to report to, so a failed removal passes silently.
    engine::remove_tree(_path, ignored);
}

}  // namespace engine::testing
