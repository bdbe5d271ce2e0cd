#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

/// Reads a whole file; nullopt and `error` set when it cannot be read.
std::optional<std::vector<unsigned char>> read_file_bytes(const std::filesystem::path& path,
                                                          std::string& error);

/// Writes a whole file, replacing it; false and `error` set when it cannot be written.
bool write_file_bytes(const std::filesystem::path& path, std::span<const unsigned char> bytes,
                      std::string& error);

/// Writes a whole text file, replacing it; false and `error` set when it cannot be written.
bool write_text_file(const std::filesystem::path& path, std::string_view text, std::string& error);

/// True when `path`, made absolute and normal, lies inside `folder` (compared by components).
bool path_is_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

/// A path made absolute and lexically normal, without a trailing separator.
std::filesystem::path normal_absolute(const std::filesystem::path& path);

}  // namespace engine
