#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// libzip's archive handle, kept out of this header.
struct zip;

namespace engine {

/// Caps on what one archive may unpack to; both are counted while extracting.
struct zip_limits {
    std::uint64_t max_entries = 65536;     // entries, files and folders together
    std::uint64_t max_bytes = 2ULL << 30;  // bytes written in all (2 GiB)
};

/// One entry of an archive, as the checks see it before anything is written.
struct zip_entry {
    std::string name;                     // as stored in the archive (UTF-8)
    std::vector<std::string> components;  // split on '/' and '\', empty and "." parts dropped
    bool is_folder = false;
    std::uint64_t size = 0;           // bytes, as the header declares (not trusted for limits)
    std::vector<unsigned char> head;  // the first bytes of a file's content (up to 16)
};

/// A caller's own rule on entries: empty text accepts the entry, otherwise it is the reason
/// the archive is refused.
using zip_entry_rule = std::function<std::string(const zip_entry&)>;

/// Called while extracting with the bytes written so far and the total the headers declare.
using zip_progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

struct zip_extract_options {
    zip_limits limits;
    zip_entry_rule rule;    // none: every entry that passes the built-in checks
    zip_progress progress;  // none: no reports
};

struct zip_extract_result {
    bool ok = false;
    std::string error;  // what went wrong, naming the entry at fault where there is one
    std::vector<std::filesystem::path> files;  // the files written, in archive order
};

/// Unpacks `archive` into the existing `folder`. Every entry is checked before anything is
/// written: names are split on '/' and '\', and an absolute name, a drive letter, a ".."
/// component, a control character, a symbolic link or any other non-regular entry refuses the
/// whole archive, as does the caller's rule. The archive's modes are never applied. When the
/// bytes written pass the limit, or a write fails, the files and folders made so far are
/// removed again and the result says why.
zip_extract_result extract_zip(const std::filesystem::path& archive,
                               const std::filesystem::path& folder,
                               const zip_extract_options& options = {});

/// Writes a new zip archive, replacing any file at its path (no entry of an older file
/// survives). Nothing is written until close() succeeds; a writer dropped unclosed discards.
class zip_writer {
  public:
    zip_writer() = default;
    ~zip_writer();
    zip_writer(const zip_writer&) = delete;
    zip_writer& operator=(const zip_writer&) = delete;

    bool open(const std::filesystem::path& archive, std::string& error);
    /// Adds the file at `source` as entry `name` ("Assets/score.png"); it is read at close().
    bool add_file(std::string_view name, const std::filesystem::path& source, std::string& error);
    /// Adds bytes as entry `name`.
    bool add_bytes(std::string_view name, std::span<const unsigned char> bytes, std::string& error);
    /// Adds a folder entry (`name` without the trailing '/').
    bool add_folder(std::string_view name, std::string& error);
    /// Writes the archive and closes it.
    bool close(std::string& error);

  private:
    ::zip* _archive = nullptr;
};

}  // namespace engine
