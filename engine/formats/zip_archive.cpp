/*
 * Unpacks zip archives into a folder and writes new ones through libzip. For extraction,
 * `zip_reader::open` first judges each entry by its name, type, first bytes and place in a tree of
 * all paths; the target folder is checked next, and only then does `zip_reader::read` stream
 * content into files staged in a `file_transaction`, which is committed last. Failures travel up
 * as text: a judging helper returns the reason, or an empty string for a pass. `zip_writer` queues
 * entries between `open` and `close`, and libzip writes the archive at `close`.
 */
#include "engine/formats/zip_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <fmt/format.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "engine/io/file_io.hpp"
#include "engine/io/relative_path.hpp"

namespace engine {
namespace {

// Bytes of content shown to the rule: a PNG's header chunk ends at byte 33, so a PNG's size is
// known without reading the entry again.
constexpr std::size_t head_size = 33;

// 262144 bytes: the most a sink gets in one call, and so the most that passes between two progress
// reports.
constexpr std::size_t copy_buffer_size = 1 << 18;  // bytes

struct archive_closer {
    // `zip_discard` closes without writing anything back, and unlike `zip_close` it cannot fail,
    // so it suits a destructor.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using archive_handle = std::unique_ptr<zip_t, archive_closer>;

struct entry_closer {
    // The result of `zip_fclose` is dropped; read errors are taken from `zip_fread`, while the
    // handle is still open and can explain them.
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using entry_handle = std::unique_ptr<zip_file_t, entry_closer>;

std::string archive_error(zip_t* archive) {
    return zip_strerror(archive);
}

/// Splits and judges a name by the one rule for paths from outside; empty text when it is a
/// safe relative path.
std::string check_name(std::string_view name, std::vector<std::string>& components) {
    if (name.empty()) {
        return "it has no name";
    }
    if (std::string why = relative_path_problem(name); !why.empty()) {
        return why;
    }
    // Either slash splits, and empty parts are dropped: "a//b\c" gives a, b, c. With no separator
    // left, `min` turns npos into the name's length, so the last part is taken and `start` moves
    // past the end, which stops the loop.
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
        if (end > start) {
            components.emplace_back(name.substr(start, end - start));
        }
        start = end + 1;
    }
    return {};
}

/// Judges the entry's type from the Unix mode in its external attributes, when it has one.
std::string check_type(zip_t* archive, zip_uint64_t index, zip_entry& entry) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        return "its attributes cannot be read";
    }
    if (system != ZIP_OPSYS_UNIX) {
        return {};  // an entry made on Windows carries no Unix mode: a plain file or folder
    }
    // The Unix mode sits in the upper 16 bits: attributes 0x81A40000 give mode 0x81A4 (octal
    // 100644), whose type bits say regular file.
    const unsigned mode = (attributes >> 16) & 0xFFFFu;
    const unsigned type = mode & S_IFMT;
    if (type == S_IFLNK) {
        return "it is a symbolic link";
    }
    if (type == S_IFDIR) {
        // A type of 0 (Unix host, but no type bits) passes as well; `judge_entry` then goes by the
        // trailing slash of the name.
        entry.is_folder = true;
    } else if (type != 0 && type != S_IFREG) {
        return "it is neither a regular file nor a folder";
    }
    return {};
}

/// Reads the first bytes of a file entry so that a rule can judge its content.
bool read_head(zip_t* archive, zip_uint64_t index, zip_entry& entry, std::string& error) {
    // An empty file, or one whose header gives no size, keeps an empty `head`, so a rule must not
    // count on any bytes being there.
    if (entry.size == 0) {
        return true;
    }
    entry_handle file(zip_fopen_index(archive, index, 0));
    if (!file) {
        error = archive_error(archive);
        return false;
    }
    entry.head.resize(head_size);
    const zip_int64_t got = zip_fread(file.get(), entry.head.data(), head_size);
    if (got < 0) {
        error = zip_file_strerror(file.get());
        return false;
    }
    // Cut to what was really read: a 10-byte file leaves 10 bytes, not 33 padded with zeros.
    entry.head.resize(static_cast<std::size_t>(got));
    return true;
}

/// The folders and files the entries' paths make, as a tree, to find the names two entries
/// share and the paths deeper or the folders more than the limits allow.
class entry_layout {
  public:
    // Node 0 is the root, the target folder itself; `add` starts each walk there. The limits are
    // kept by reference and must outlive this object.
    explicit entry_layout(const zip_limits& limits) : _limits(limits) { _nodes.emplace_back(); }

    /// Adds the entry; empty text, or why it cannot stand beside the entries added before.
    std::string add(const zip_entry& entry, const std::vector<zip_entry>& entries) {
        // Counts the folders on the path: "a/b/c.png" has three parts and two folders, while the
        // folder entry "a/b/" has two parts and two folders.
        const std::size_t folders = entry.components.size() - (entry.is_folder ? 0 : 1);
        if (folders > _limits.max_depth) {
            return fmt::format("its path is more than {} folders deep", _limits.max_depth);
        }
        std::size_t at = 0;
        for (std::size_t i = 0; i < entry.components.size(); ++i) {
            const bool last = i + 1 == entry.components.size();
            const bool folder = !last || entry.is_folder;
            // Walks down one part at a time. The 0 is only a placeholder until the new node's
            // index is known.
            auto [child, added] = _nodes[at].children.try_emplace(entry.components[i], 0);
            if (added) {
                // Folders that are merely implied by a file's path count too, each once, however
                // many entries lie in it.
                if (folder && ++_folders > _limits.max_folders) {
                    return fmt::format("the archive makes more than {} folders",
                                       _limits.max_folders);
                }
                // The size before the push is the index the new node gets, so this must come
                // before `push_back`.
                child->second = _nodes.size();
                _nodes.push_back({{}, folder, entry.index});
                at = child->second;
                continue;
            }
            at = child->second;
            const node& existing = _nodes[at];
            // `existing.entry` is an archive index and also a position in `entries`, because
            // `open` keeps both in the same order.
            const auto other = [&] { return printable_path(entries[existing.entry].name); };
            // The part is already known. Folder on folder is fine, so "a/" may follow "a/b.png"
            // and repeated folder entries pass; the three other pairings are refused, each with
            // its own reason.
            if (!folder && !existing.is_folder) {
                return fmt::format("it names the same file as entry \"{}\"", other());
            }
            if (!folder) {
                return fmt::format("it is a file where entry \"{}\" makes a folder", other());
            }
            if (!existing.is_folder) {
                return fmt::format("it makes a folder where entry \"{}\" is a file", other());
            }
        }
        return {};
    }

  private:
    struct node {
        // Maps a part of a path to its node's index in `_nodes`. Names are compared byte for byte,
        // so "A" and "a" are different children.
        std::map<std::string, std::size_t> children;
        bool is_folder = true;
        std::uint64_t entry = 0;  // the entry that made it
    };

    const zip_limits& _limits;
    std::vector<node> _nodes;
    std::uint64_t _folders = 0;
};

archive_handle open_archive(const std::filesystem::path& path, std::string& error) {
    int open_error = 0;
    archive_handle archive(zip_open(path.c_str(), ZIP_RDONLY, &open_error));
    if (!archive) {
        // There is no archive object to ask after a failed open, so the message is built from the
        // bare error code.
        zip_error_t failure;
        zip_error_init_with_code(&failure, open_error);
        error = fmt::format("can't open the archive: {}", zip_error_strerror(&failure));
        zip_error_fini(&failure);
    }
    return archive;
}

bool has_control_character(const char* text) {
    return std::any_of(text, text + std::strlen(text), [](char c) {
        // Without the cast, a signed char would make each byte from 0x80 up negative and so less
        // than 0x20, and any UTF-8 name such as "é" (0xC3 0xA9) would be refused.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

/// Reads and judges one entry by its own name, type and head; empty text when it passes.
std::string judge_entry(zip_t* archive, zip_uint64_t index, zip_entry& entry) {
    entry.index = index;
    const char* name = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
    if (name == nullptr) {
        // The refusal message needs some name, so the position stands in, as in "#7".
        entry.name = fmt::format("#{}", index);
        return "it has no readable name: " + archive_error(archive);
    }
    entry.name = name;
    // A name without the UTF-8 flag is read as code page 437, which turns control characters
    // into symbols; the stored bytes are judged as well.
    const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (raw != nullptr && has_control_character(raw)) {
        entry.name = raw;
        return "its name holds a control character";
    }
    // Must come before the `back()` call below, since it refuses an empty name; the type check in
    // turn comes before the content is opened, so a link's content is never read.
    if (std::string why = check_name(entry.name, entry.components); !why.empty()) {
        return why;
    }
    if (std::string why = check_type(archive, index, entry); !why.empty()) {
        return why;
    }
    const char last = entry.name.back();
    // Either sign is enough: a folder type in the mode, or a name that ends in a slash.
    entry.is_folder = entry.is_folder || last == '/' || last == '\\';
    zip_stat_t stat;
    if (zip_stat_index(archive, index, 0, &stat) != 0) {
        return "its header cannot be read: " + archive_error(archive);
    }
    entry.size = (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0;
    std::string why;
    if (!entry.is_folder && !read_head(archive, index, entry, why)) {
        return "its content cannot be read: " + why;
    }
    return {};
}

/// Judges the entries against what the folder holds: no link on the way, no file where a
/// folder goes and no folder where a file goes.
std::string folder_problem(const file_transaction& target, const std::vector<zip_entry>& entries) {
    for (const zip_entry& entry : entries) {
        // These calls look at the target only; running them over all entries before staging means
        // a conflict at the last entry is found before the first file is written.
        const std::string why = entry.is_folder ? target.folder_problem(entry.components)
                                                : target.file_problem(entry.components);
        if (!why.empty()) {
            return fmt::format("refused entry \"{}\": {}", printable_path(entry.name), why);
        }
    }
    return {};
}

/// Writes every entry into the transaction: folders made, files staged beside their targets.
bool stage_entries(zip_reader& reader, file_transaction& target,
                   std::vector<std::filesystem::path>& files, std::string& error) {
    for (const zip_entry& entry : reader.entries()) {
        if (entry.is_folder) {
            if (!target.make_folders(entry.components, error)) {
                return false;
            }
            continue;
        }
        // Joins the two sides: the transaction supplies the descriptor, and the reader pushes the
        // entry's bytes into it. A failed write comes back through the sink's error and ends the
        // read.
        const auto write = [&](int fd, std::string& why) {
            return reader.read(
                entry,
                [fd](std::span<const unsigned char> bytes, std::string& e) {
                    return write_all(fd, bytes, e);
                },
                why);
        };
        if (!target.stage(entry.components, write, error)) {
            return false;
        }
        // The path is built from the split parts, not the stored name, so "a\b.png" is reported as
        // b.png inside a. The list is provisional until the commit.
        std::filesystem::path file = target.root();
        for (const std::string& part : entry.components) {
            file /= part;
        }
        files.push_back(std::move(file));
    }
    return true;
}

}  // namespace

void zip_reader::archive_closer::operator()(::zip* archive) const {
    zip_discard(archive);
}

zip_reader::zip_reader() = default;
zip_reader::~zip_reader() = default;

bool zip_reader::open(const std::filesystem::path& archive, const zip_extract_options& options,
                      std::string& error) {
    // Resets everything, so one reader can open several archives in turn; references into the old
    // `entries()` are no longer valid afterwards.
    _options = options;
    _entries.clear();
    _declared = 0;
    _written = 0;
    // Ownership passes by `release()` because the local handle and the member have different
    // deleter types.
    _archive.reset(open_archive(archive, error).release());
    if (!_archive) {
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(_archive.get(), 0);
    // Checked before the table is sized, so a huge count costs no memory.
    if (count < 0 || static_cast<std::uint64_t>(count) > options.limits.max_entries) {
        error = fmt::format("the archive holds {} entries, more than the limit of {}", count,
                            options.limits.max_entries);
        return false;
    }
    // Every entry is judged before the first byte is read out.
    _entries.resize(static_cast<std::size_t>(count));
    // Lives only for this loop; from here on a false return can leave `_entries` partly filled, so
    // use `entries()` only after success.
    entry_layout layout(options.limits);
    for (zip_uint64_t index = 0; index < _entries.size(); ++index) {
        zip_entry& entry = _entries[index];
        std::string why = judge_entry(_archive.get(), index, entry);
        if (why.empty()) {
            why = layout.add(entry, _entries);
        }
        // The caller's rule comes last and sees a complete entry that has passed the built-in
        // checks.
        if (why.empty() && options.rule) {
            why = options.rule(entry);
        }
        if (!why.empty()) {
            error = fmt::format("refused entry \"{}\": {}", printable_path(entry.name), why);
            return false;
        }
        _declared += entry.size;
    }
    // An early refusal from the headers alone; `read` still counts the real bytes, since a header
    // may declare too little.
    if (_declared > options.limits.max_bytes) {
        error = fmt::format("the archive expands to {} bytes, more than the limit of {} bytes",
                            _declared, options.limits.max_bytes);
        return false;
    }
    return true;
}

bool zip_reader::read(const zip_entry& entry, const zip_sink& sink, std::string& error) {
    entry_handle source(zip_fopen_index(_archive.get(), entry.index, 0));
    if (!source) {
        error = fmt::format("entry \"{}\" cannot be read: {}", printable_path(entry.name),
                            archive_error(_archive.get()));
        return false;
    }
    // Costs an allocation on the first read only; later calls find the buffer at this size.
    _buffer.resize(copy_buffer_size);
    for (;;) {
        const zip_int64_t got = zip_fread(source.get(), _buffer.data(), _buffer.size());
        if (got < 0) {
            error = fmt::format("entry \"{}\" cannot be read: {}", printable_path(entry.name),
                                zip_file_strerror(source.get()));
            return false;
        }
        if (got == 0) {
            return true;
        }
        // `_written` runs on across calls and is reset only by `open`, so the limit covers the
        // whole archive, and reading an entry twice counts it twice. The check comes before the
        // sink, which never sees the piece that passes the limit.
        _written += static_cast<std::uint64_t>(got);
        if (_written > _options.limits.max_bytes) {
            error = fmt::format("the archive expands past the limit of {} bytes (at entry \"{}\")",
                                _options.limits.max_bytes, printable_path(entry.name));
            return false;
        }
        if (!sink(std::span(_buffer.data(), static_cast<std::size_t>(got)), error)) {
            return false;
        }
        if (_options.progress) {
            // Keeps done from exceeding total: with 100 bytes declared and 150 written, it reports
            // 150 of 150.
            _options.progress(_written, std::max(_declared, _written));
        }
    }
}

zip_extract_result extract_zip(const std::filesystem::path& archive_path,
                               const std::filesystem::path& folder,
                               const zip_extract_options& options) {
    zip_extract_result result;
    zip_reader reader;
    if (!reader.open(archive_path, options, result.error)) {
        return result;
    }
    file_transaction target(folder);
    result.error = folder_problem(target, reader.entries());
    if (!result.error.empty()) {
        return result;
    }
    std::string error;
    // The commit runs only if each entry was staged. On failure the list is cleared, because its
    // files were not all put in place.
    if (!stage_entries(reader, target, result.files, error) || !target.commit(error)) {
        result.error = std::move(error);
        result.files.clear();
        return result;
    }
    result.ok = true;
    return result;
}

zip_writer::~zip_writer() {
    if (_archive != nullptr) {
        zip_discard(_archive);
    }
}

bool zip_writer::open(const std::filesystem::path& archive, std::string& error) {
    if (_archive != nullptr) {
        zip_discard(_archive);
        _archive = nullptr;
    }
    int open_error = 0;
    // ZIP_TRUNCATE ignores the entries of an existing file; the file on disk is replaced only at
    // `close`.
    _archive = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &open_error);
    if (_archive == nullptr) {
        zip_error_t failure;
        zip_error_init_with_code(&failure, open_error);
        error = fmt::format("can't create {}: {}", archive.string(), zip_error_strerror(&failure));
        zip_error_fini(&failure);
        return false;
    }
    return true;
}

namespace {

// Every entry carries the same time and the same Unix mode, whatever the files it was made from
// carry: an archive of the same content is the same bytes on every machine and in a browser.
constexpr time_t entry_time = 315532800;  // 1980-01-01 00:00:00 UTC, the first time zip holds
// The mode goes where `check_type` looks for it: octal 100644 is 0x81A4, shifted to 0x81A40000.
// The `u` matters, as that value does not fit a signed 32-bit int.
constexpr zip_uint32_t file_attributes = 0100644u << 16;
constexpr zip_uint32_t folder_attributes = 040755u << 16;

bool fix_entry(::zip* archive, zip_int64_t index, zip_uint32_t attributes, const std::string& entry,
               std::string& error) {
    // Callers have already ruled out a negative index, so the cast keeps the value.
    const auto at = static_cast<zip_uint64_t>(index);
    if (zip_file_set_mtime(archive, at, entry_time, 0) != 0 ||
        zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, attributes) != 0) {
        error = fmt::format("can't add {}: {}", entry, archive_error(archive));
        return false;
    }
    return true;
}

/// Adds a source as entry `name`; the source is freed when it cannot be added.
bool add_source(::zip* archive, std::string_view name, zip_source_t* data, std::string& error) {
    // libzip needs a terminated string, which a `string_view` does not promise.
    const std::string entry(name);
    const zip_int64_t index =
        zip_file_add(archive, entry.c_str(), data, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // The source is still ours only when adding failed. Once added it belongs to the archive,
        // so a failure in `fix_entry` must not free it.
        zip_source_free(data);
        error = fmt::format("can't add {}: {}", entry, archive_error(archive));
        return false;
    }
    return fix_entry(archive, index, file_attributes, entry, error);
}

}  // namespace

bool zip_writer::add_file(std::string_view name, const std::filesystem::path& source,
                          std::string& error) {
    if (_archive == nullptr) {
        error = "the archive is not open";
        return false;
    }
    // 0 and -1 mean from the start to the end of the file. The content is read at `close`, so the
    // file must stay in place and unchanged until then.
    zip_source_t* data = zip_source_file(_archive, source.c_str(), 0, -1);
    if (data == nullptr) {
        error = fmt::format("can't read {}: {}", source.string(), archive_error(_archive));
        return false;
    }
    return add_source(_archive, name, data, error);
}

bool zip_writer::add_bytes(std::string_view name, std::span<const unsigned char> bytes,
                           std::string& error) {
    if (_archive == nullptr) {
        error = "the archive is not open";
        return false;
    }
    // libzip reads the buffer at close, so it gets its own copy to free.
    void* copy = std::malloc(std::max<std::size_t>(bytes.size(), 1));
    if (copy == nullptr) {
        error = "out of memory";
        return false;
    }
    // An empty span may hold a null pointer, which `memcpy` must not be given even for zero bytes.
    if (!bytes.empty()) {
        std::memcpy(copy, bytes.data(), bytes.size());
    }
    // The last argument makes libzip release the buffer with `free`, so it has to come from
    // `malloc`. If this call fails the copy is still ours; after it succeeds, freeing the source
    // frees the copy too.
    zip_source_t* data = zip_source_buffer(_archive, copy, bytes.size(), 1);
    if (data == nullptr) {
        std::free(copy);
        error = archive_error(_archive);
        return false;
    }
    return add_source(_archive, name, data, error);
}

bool zip_writer::add_folder(std::string_view name, std::string& error) {
    if (_archive == nullptr) {
        error = "the archive is not open";
        return false;
    }
    const std::string entry(name);
    // libzip appends the trailing '/' itself. There is no overwrite flag here, so adding the same
    // folder twice fails, unlike a file.
    const zip_int64_t index = zip_dir_add(_archive, entry.c_str(), ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        error = fmt::format("can't add {}: {}", entry, archive_error(_archive));
        return false;
    }
    return fix_entry(_archive, index, folder_attributes, entry, error);
}

bool zip_writer::close(std::string& error) {
    if (_archive == nullptr) {
        error = "the archive is not open";
        return false;
    }
    // A failed `zip_close` leaves the archive open, so it is discarded here; a successful one has
    // freed it. Either way the pointer is cleared, so the destructor does not release it again and
    // later adds report that the archive is not open.
    if (zip_close(_archive) != 0) {
        error = archive_error(_archive);
        zip_discard(_archive);
        _archive = nullptr;
        return false;
    }
    _archive = nullptr;
    return true;
}

}  // namespace engine
