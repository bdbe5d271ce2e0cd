#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

/// Replaces a file's content through a temporary file beside it and a rename, so that a
/// failed write leaves the old content whole; false and `error` set on failure.
bool replace_file_contents(const std::filesystem::path& path, std::string_view text,
                           std::string& error);

/// Creates a new file readable by its owner only (mode 0600) holding `text`; an existing file
/// at the path is refused, so nothing else is overwritten or exposed.
bool create_private_file(const std::filesystem::path& path, std::string_view text,
                         std::string& error);

/// Removes a file or a folder tree, first making every entry writable (so read-only files
/// go too); a missing path is no failure.
bool remove_tree(const std::filesystem::path& path, std::string& error);

/// True when `path`, made absolute and normal, lies inside `folder` (compared by components).
bool path_is_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

/// A path made absolute and lexically normal, without a trailing separator.
std::filesystem::path normal_absolute(const std::filesystem::path& path);

}  // namespace engine
