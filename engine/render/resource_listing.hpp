#pragma once

#include <filesystem>
#include <vector>

namespace engine::resources {

/// The name of the index that lists a resource folder where the folder itself cannot be listed
/// (the web's data package, a phone's app bundle): one file name a line, written at build time.
inline constexpr const char* folder_index_name = "index.txt";

/// The finished files of a resource folder, in file-name order: read from the folder on the
/// desktop, from the folder's index on the web. A name starting with '.' is left out: it is a
/// writer's temporary or backup, never a finished asset.
std::vector<std::filesystem::path> list_resource_folder(const std::filesystem::path& dir);

}  // namespace engine::resources
