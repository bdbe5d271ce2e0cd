#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// libzip's archive handle, kept out of this header.
struct zip;

namespace engine {

/// Caps on what one archive may unpack to; the bytes are counted while extracting.
struct zip_limits {
    std::uint64_t max_entries = 65536;     // entries, files and folders together
    std::uint64_t max_bytes = 2ULL << 30;  // bytes written in all (2 GiB)
    std::size_t max_depth = 64;            // folders above an entry, on its path
    std::uint64_t max_folders = 65536;     // distinct folders the entries' paths make
};

/// One entry of an archive, as the checks see it before anything is written.
struct zip_entry {
    std::string name;                     // as stored in the archive (UTF-8)
    std::vector<std::string> components;  // split on '/' and '\', empty parts dropped
    bool is_folder = false;
    std::uint64_t size = 0;           // bytes, as the header declares (not trusted for limits)
    std::vector<unsigned char> head;  // the first bytes of a file's content (up to 33)
    std::uint64_t index = 0;          // the entry's position in the archive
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

/// Receives a file entry's bytes piece by piece; false and `error` set stop the reading.
using zip_sink = std::function<bool(std::span<const unsigned char> bytes, std::string& error)>;

/// An archive opened for reading, whose entries are all judged before any content is read
/// out: a name that `relative_path_problem` refuses (engine/io: absolute, a drive letter, a
/// "." or ".." part, a control character), a symbolic link or any other non-regular entry refuses
/// the whole archive, as do a path deeper than the limit, more folders than the limit, a name that
/// two entries give (after splitting) and a file where another entry makes a folder, and the
/// caller's rule.
class zip_reader {
  public:
    zip_reader();
    ~zip_reader();
    zip_reader(const zip_reader&) = delete;
    zip_reader& operator=(const zip_reader&) = delete;

    /// Opens and judges the archive; false and `error` (naming the entry at fault) if refused.
    bool open(const std::filesystem::path& archive, const zip_extract_options& options,
              std::string& error);
    /// The entries, in archive order.
    const std::vector<zip_entry>& entries() const { return _entries; }
    /// The bytes all file entries declare (not trusted for the limit).
    std::uint64_t declared_bytes() const { return _declared; }
    /// Streams a file entry's content to `sink`, counting every byte against the limit of the
    /// whole archive and reporting progress; false and `error` when it cannot be read, passes
    /// the limit or the sink fails. The sink must not read from this reader itself: the bytes
    /// it is given live in the reader's own buffer.
    bool read(const zip_entry& entry, const zip_sink& sink, std::string& error);

  private:
    struct archive_closer {
        void operator()(::zip* archive) const;
    };

    std::unique_ptr<::zip, archive_closer> _archive;
    zip_extract_options _options;
    std::vector<zip_entry> _entries;
    std::uint64_t _declared = 0;
    std::uint64_t _written = 0;
    // Kept for every read: a new buffer an entry would cost fresh pages each time.
    std::vector<unsigned char> _buffer;
};

/// Unpacks `archive` into the existing `folder` as one transaction. Every entry is judged as
/// `zip_reader` does, and against what `folder` holds (no link on the way, no file where a
/// folder goes, no folder where a file goes), before anything is written. The files are then
/// written as new files beside their targets and moved into place only when all are written,
/// so a refused or failed extraction leaves `folder` as it was. The archive's modes are never
/// applied.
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
