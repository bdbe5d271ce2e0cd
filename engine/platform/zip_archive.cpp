/*
 * Unpacks a zip archive into a folder and builds new archives, both through libzip. Extraction
 * goes over the entries twice: the first pass judges each one and fills a zip_entry with its path
 * components, type, size and first bytes, and the second makes folders and copies content from
 * those records. A refusal in the first pass leaves the disk untouched, while a failure in the
 * second runs the undo list before returning. The writer holds one libzip handle between open and
 * close; entries are added in between, and libzip writes the archive out at close.
 */
#include "engine/platform/zip_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <fmt/format.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace engine {
namespace {

constexpr std::size_t head_size = 16;              // bytes of content shown to the rule
// 256 KB, allocated once per extraction and reused for each entry. The byte limit is checked after
// each fill, so at most one buffer is expanded past it.
constexpr std::size_t copy_buffer_size = 1 << 18;  // bytes

// Discarding drops the handle without writing anything back, which is all an archive opened
// read-only needs.
struct archive_closer {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using archive_handle = std::unique_ptr<zip_t, archive_closer>;

// An entry must be closed before its archive, so these handles live in scopes inside the archive's
// own.
struct entry_closer {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using entry_handle = std::unique_ptr<zip_file_t, entry_closer>;

std::string archive_error(zip_t* archive) {
    return zip_strerror(archive);
}

// Makes a name fit for an error message: a line feed becomes the four characters \x0A. Bytes from
// 0x80 up pass unchanged, so UTF-8 names stay readable.
std::string printable(std::string_view name) {
    std::string shown;
    for (const char c : name) {
        // char may be signed, and then a byte such as 0xC3 would be negative and count as below
        // 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            shown += fmt::format("\\x{:02X}", byte);
        } else {
            shown += c;
        }
    }
    return shown;
}

// A colon in second place is enough, so "C:" and "c:notes" both match. The size is tested first,
// as a shorter part has no second character.
bool has_drive_letter(std::string_view component) {
    return component.size() >= 2 && component[1] == ':' &&
           ((component[0] >= 'A' && component[0] <= 'Z') ||
            (component[0] >= 'a' && component[0] <= 'z'));
}

/// Splits and judges a name; empty text when it is a safe relative path.
std::string check_name(std::string_view name, std::vector<std::string>& components) {
    if (name.empty()) {
        return "it has no name";
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return "its name holds a control character";
        }
    }
    // Both slashes count as separators here and in the split below, so a name is judged alike
    // whichever one the archive uses.
    if (name.front() == '/' || name.front() == '\\') {
        return "its path is absolute";
    }
    std::size_t start = 0;
    // With <= a trailing slash yields one last empty part: "docs/" gives "docs", then "" at
    // position 5, and the next start of 6 ends the loop. When no separator is left, find_first_of
    // returns npos and std::min turns it into the end of the name.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
        const std::string_view part = name.substr(start, end - start);
        // Refused wherever it stands, even in "a/../b", which would stay inside the folder:
        // nothing here has to resolve paths.
        if (part == "..") {
            return "its path climbs out with \"..\"";
        }
        // No component kept yet means this is the first real part, so "./C:/x" is refused too.
        if (components.empty() && has_drive_letter(part)) {
            return "its path starts with a drive letter";
        }
        // Empty and "." parts are dropped: "a//b/./c" is kept as a, b, c.
        if (!part.empty() && part != ".") {
            components.emplace_back(part);
        }
        start = end + 1;
    }
    // Names such as "./" end here. A name that passes has at least one component, which
    // extract_zip relies on when it subtracts one for the file itself.
    if (components.empty()) {
        return "its path names no file";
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
    // The Unix mode sits in the upper 16 bits: attributes of 0x81A40000 give 0x81A4, octal 100644,
    // whose type bits say regular file.
    const unsigned mode = (attributes >> 16) & 0xFFFFu;
    const unsigned type = mode & S_IFMT;
    if (type == S_IFLNK) {
        return "it is a symbolic link";
    }
    // A type of 0 is accepted as well: the mode then says nothing, and a trailing slash in the
    // name decides whether it is a folder.
    if (type == S_IFDIR) {
        entry.is_folder = true;
    } else if (type != 0 && type != S_IFREG) {
        return "it is neither a regular file nor a folder";
    }
    return {};
}

/// Reads the first bytes of a file entry so that a rule can judge its content.
bool read_head(zip_t* archive, zip_uint64_t index, zip_entry& entry, std::string& error) {
    if (entry.size == 0) {
        return true;
    }
    entry_handle file(zip_fopen_index(archive, index, 0));
    if (!file) {
        error = archive_error(archive);
        return false;
    }
    // Sized for the read and then cut to what came, so a 5-byte file ends with a head of 5 bytes.
    entry.head.resize(head_size);
    const zip_int64_t got = zip_fread(file.get(), entry.head.data(), head_size);
    if (got < 0) {
        // Read errors belong to the open entry and not to the archive, so the text is taken from
        // the entry.
        error = zip_file_strerror(file.get());
        return false;
    }
    entry.head.resize(static_cast<std::size_t>(got));
    return true;
}

/// Removes what an unfinished extraction made, newest first, leaving older content alone.
struct extraction_undo {
    std::vector<std::filesystem::path> files;
    std::vector<std::filesystem::path> folders;

    // Files go first so that their folders are empty, then the folders in reverse, "a/b" before
    // "a", since remove takes only empty ones. A folder that holds anything else stays, and its
    // error is ignored.
    void run() const {
        std::error_code ignored;
        for (auto it = files.rbegin(); it != files.rend(); ++it) {
            std::filesystem::remove(*it, ignored);
        }
        for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
            std::filesystem::remove(*it, ignored);
        }
    }
};

/// Makes the folders of `relative` below `root`, refusing to pass through a symbolic link.
bool make_folders(const std::filesystem::path& root, const std::vector<std::string>& relative,
                  std::size_t count, extraction_undo& undo, std::string& error) {
    // Only the parts below the root are checked. The root itself must exist when a folder has to
    // be made, because create_directory makes one level at a time.
    std::filesystem::path at = root;
    for (std::size_t i = 0; i < count; ++i) {
        at /= relative[i];
        std::error_code code;
        // symlink_status describes the link itself; status would follow it and report a linked
        // folder as a plain one.
        const auto status = std::filesystem::symlink_status(at, code);
        if (std::filesystem::is_symlink(status)) {
            error = fmt::format("{} is a symbolic link", at.string());
            return false;
        }
        // A folder that was there before is used but not recorded, so the undo never removes it.
        if (std::filesystem::is_directory(status)) {
            continue;
        }
        if (std::filesystem::exists(status)) {
            error = fmt::format("{} is a file, not a folder", at.string());
            return false;
        }
        if (!std::filesystem::create_directory(at, code)) {
            error = fmt::format("can't create {}: {}", at.string(), code.message());
            return false;
        }
        undo.folders.push_back(at);
    }
    return true;
}

// Closes the descriptor on every early return; -1 means there is nothing to close.
struct fd_closer {
    int fd = -1;
    ~fd_closer() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

}  // namespace

zip_extract_result extract_zip(const std::filesystem::path& archive_path,
                               const std::filesystem::path& folder,
                               const zip_extract_options& options) {
    zip_extract_result result;
    int open_error = 0;
    archive_handle archive(zip_open(archive_path.c_str(), ZIP_RDONLY, &open_error));
    if (!archive) {
        zip_error_t error;
        // A failed zip_open leaves no handle to ask, only a code. The text is copied into the
        // result before zip_error_fini releases it.
        zip_error_init_with_code(&error, open_error);
        result.error = fmt::format("can't open the archive: {}", zip_error_strerror(&error));
        zip_error_fini(&error);
        return result;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // Checked before the vector below is sized from the count. The negative test comes first,
    // since the cast would turn -1 into a huge number.
    if (count < 0 || static_cast<std::uint64_t>(count) > options.limits.max_entries) {
        result.error = fmt::format("the archive holds {} entries, more than the limit of {}", count,
                                   options.limits.max_entries);
        return result;
    }

    // Every entry is judged before the first byte is written.
    std::vector<zip_entry> entries(static_cast<std::size_t>(count));
    std::uint64_t declared = 0;
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        zip_entry& entry = entries[index];
        const char* name = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
        if (name == nullptr) {
            result.error = fmt::format("entry {} has no readable name: {}", index,
                                       archive_error(archive.get()));
            return result;
        }
        entry.name = name;
        // A name without the UTF-8 flag is read as code page 437, which turns control
        // characters into symbols; the stored bytes are judged as well.
        const char* raw = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
        std::string why;
        if (raw != nullptr && std::any_of(raw, raw + std::strlen(raw), [](char c) {
                const auto byte = static_cast<unsigned char>(c);
                return byte < 0x20 || byte == 0x7F;
            })) {
            why = "its name holds a control character";
            // The stored bytes replace the decoded name so that the message shows the control
            // character itself, as \x0A for instance.
            entry.name = raw;
        }
        // The first reason found stands and skips the later checks. The order matters: check_name
        // has to rule out an empty name before back() is called below, and the size must be known
        // before the head is read.
        if (why.empty()) {
            why = check_name(entry.name, entry.components);
        }
        if (why.empty()) {
            why = check_type(archive.get(), index, entry);
        }
        if (why.empty()) {
            const char last = entry.name.back();
            entry.is_folder = entry.is_folder || last == '/' || last == '\\';
            zip_stat_t stat;
            if (zip_stat_index(archive.get(), index, 0, &stat) != 0) {
                why = "its header cannot be read: " + archive_error(archive.get());
            } else {
                // A size the archive does not state adds nothing to the total; the count kept
                // while copying still applies.
                entry.size = (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0;
                declared += entry.size;
            }
        }
        if (why.empty() && !entry.is_folder && !read_head(archive.get(), index, entry, why)) {
            why = "its content cannot be read: " + why;
        }
        // The rule comes last so that it sees the components, type, size and head filled in. It
        // answers with a reason to refuse, or with empty text to accept.
        if (why.empty() && options.rule) {
            why = options.rule(entry);
        }
        if (!why.empty()) {
            result.error = fmt::format("refused entry \"{}\": {}", printable(entry.name), why);
            return result;
        }
    }
    if (declared > options.limits.max_bytes) {
        result.error =
            fmt::format("the archive expands to {} bytes, more than the limit of {} bytes",
                        declared, options.limits.max_bytes);
        return result;
    }

    extraction_undo undo;
    // Some callers still hold the target open when the undo removes it, which POSIX allows.
    const auto fail = [&](std::string error) {
        undo.run();
        result.error = std::move(error);
        result.files.clear();
        return result;
    };
    std::vector<char> buffer(copy_buffer_size);
    std::uint64_t written = 0;
    for (zip_uint64_t index = 0; index < entries.size(); ++index) {
        const zip_entry& entry = entries[index];
        // A file leaves out its own name: "a/b/c.txt" makes 2 of its 3 components, while the
        // folder "a/b/" makes both of its 2.
        const std::size_t parents = entry.components.size() - (entry.is_folder ? 0 : 1);
        std::string error;
        if (!make_folders(folder, entry.components, parents, undo, error)) {
            return fail(fmt::format("entry \"{}\": {}", printable(entry.name), error));
        }
        if (entry.is_folder) {
            continue;
        }
        std::filesystem::path target = folder;
        for (const std::string& part : entry.components) {
            target /= part;
        }
        entry_handle source(zip_fopen_index(archive.get(), index, 0));
        if (!source) {
            return fail(fmt::format("entry \"{}\" cannot be read: {}", printable(entry.name),
                                    archive_error(archive.get())));
        }
        // O_NOFOLLOW: a symbolic link already standing at the target is not written through.
        fd_closer out{
            ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666)};
        if (out.fd < 0) {
            return fail(fmt::format("can't write {}: {}", target.string(), std::strerror(errno)));
        }
        // Recorded as soon as it is open, so that a half-written file is removed too.
        undo.files.push_back(target);
        for (;;) {
            const zip_int64_t got = zip_fread(source.get(), buffer.data(), buffer.size());
            if (got < 0) {
                return fail(fmt::format("entry \"{}\" cannot be read: {}", printable(entry.name),
                                        zip_file_strerror(source.get())));
            }
            if (got == 0) {
                break;
            }
            // Counts the bytes that really come out, over all entries, and before they are
            // written: the declared sizes checked earlier are only what the headers say.
            written += static_cast<std::uint64_t>(got);
            if (written > options.limits.max_bytes) {
                return fail(
                    fmt::format("the archive expands past the limit of {} bytes (at entry \"{}\")",
                                options.limits.max_bytes, printable(entry.name)));
            }
            // write may take less than it is given: of 1000 bytes it may take 600, and the next
            // turn offers the other 400. After EINTR the same range is offered again.
            for (zip_int64_t done = 0; done < got;) {
                const ssize_t put =
                    ::write(out.fd, buffer.data() + done, static_cast<std::size_t>(got - done));
                if (put < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    return fail(
                        fmt::format("can't write {}: {}", target.string(), std::strerror(errno)));
                }
                done += put;
            }
            if (options.progress) {
                // The total never falls below the amount done: with 100 bytes declared and 120
                // written, it reports 120 of 120.
                options.progress(written, std::max(declared, written));
            }
        }
        // Closed by hand because a late write error can show up here, and the destructor could not
        // report it. Setting -1 keeps the destructor from closing the same number again.
        const int closed = ::close(out.fd);
        out.fd = -1;
        if (closed != 0) {
            return fail(fmt::format("can't write {}: {}", target.string(), std::strerror(errno)));
        }
        result.files.push_back(target);
    }
    // Set only here, after the last entry. An archive with no entries also gets this far and
    // succeeds.
    result.ok = true;
    return result;
}

// A writer destroyed without close drops its pending entries, and libzip writes no archive.
zip_writer::~zip_writer() {
    if (_archive != nullptr) {
        zip_discard(_archive);
    }
}

bool zip_writer::open(const std::filesystem::path& archive, std::string& error) {
    // Opening again abandons the archive in progress along with its entries.
    if (_archive != nullptr) {
        zip_discard(_archive);
        _archive = nullptr;
    }
    int open_error = 0;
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

/// Adds a source as entry `name`; the source is freed when it cannot be added.
bool add_source(::zip* archive, std::string_view name, zip_source_t* data, std::string& error) {
    // libzip wants a terminated string, which a string_view does not promise.
    const std::string entry(name);
    // A name added twice replaces the earlier entry. Once added, the source belongs to the
    // archive; until then it is still the caller's to free.
    if (zip_file_add(archive, entry.c_str(), data, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(data);
        error = fmt::format("can't add {}: {}", entry, archive_error(archive));
        return false;
    }
    return true;
}

}  // namespace

bool zip_writer::add_file(std::string_view name, const std::filesystem::path& source,
                          std::string& error) {
    if (_archive == nullptr) {
        error = "the archive is not open";
        return false;
    }
    // 0 and -1 take the file from its start to its end. libzip reads it at close, so it must stay
    // in place until then.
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
    // An empty span asks for 1 byte, since malloc(0) may return null and would pass for a lack of
    // memory.
    if (copy == nullptr) {
        error = "out of memory";
        return false;
    }
    if (!bytes.empty()) {
        std::memcpy(copy, bytes.data(), bytes.size());
    }
    // The last argument hands the copy to the source, which frees it. It is freed by hand only
    // when no source was made; later failures release it through add_source.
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
    // No overwrite flag here: a folder whose name is already in the archive is an error.
    if (zip_dir_add(_archive, entry.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
        error = fmt::format("can't add {}: {}", entry, archive_error(_archive));
        return false;
    }
    return true;
}

bool zip_writer::close(std::string& error) {
    if (_archive == nullptr) {
        error = "the archive is not open";
        return false;
    }
    // A failed zip_close leaves the handle alive, so it is discarded here, after its error text
    // has been read. Either way the writer ends up closed and can be opened again.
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
