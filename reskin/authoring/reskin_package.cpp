/*
 * Writes a package in stages: a staging folder beside the destination is filled with the pictures,
 * the card folders and the properties file, zipped into a temporary file, flushed and renamed over
 * the destination. The first step that fails ends the export, and its error text becomes the
 * result. One `cleanup` object holds the temporary paths, so early returns need no removal code of
 * their own. Copying is left to the caller's `copy` step, but the export paths are checked here
 * before it runs.
 */
#include "reskin/authoring/reskin_package.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>

#include "engine/core/log.hpp"
#include "engine/platform/file_io.hpp"
#include "engine/platform/json_record.hpp"
#include "engine/platform/picture.hpp"
#include "engine/platform/zip_archive.hpp"
#include "reskin/tooling/utils.hpp"

namespace authoring {
namespace {

namespace fs = std::filesystem;

constexpr const char* PROPS_FILE = "props.json";

/// Removes what an export made when it ends, however it ends.
struct cleanup {
    // An empty path means there is nothing to remove. Each path is set only after its folder or
    // file was made.
    fs::path staging;
    fs::path partial;
    // Failures are logged or ignored here, since the result of the export is already decided and a
    // destructor must not throw.
    ~cleanup() {
        std::string error;
        if (!staging.empty() && !engine::remove_tree(staging, error)) {
            engine::log_error(fmt::format("can't remove {}: {}", staging.string(), error));
        }
        std::error_code code;
        if (!partial.empty()) {
            fs::remove(partial, code);
        }
    }
};

std::string lower(std::string text) {
    // The character is taken as unsigned because `std::tolower` is undefined for negative values,
    // which bytes above 0x7F can be in a plain char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

/// The first bytes of a file, enough to tell a picture's format.
std::optional<engine::picture_format> format_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<unsigned char> head(16);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // A file shorter than 16 bytes ends the read early, but `gcount` still tells how much arrived.
    // Cutting the buffer keeps its zero filling out of the detection.
    head.resize(static_cast<std::size_t>(in.gcount()));
    return engine::detect_picture_format(head);
}

/// An export path of the annotations inside the staging folder; refused if it would leave it.
std::optional<fs::path> inside(const fs::path& staging, const std::string& relative) {
    // Normalising works on the text alone, so the target need not exist yet. With staging "/p/s",
    // the path "Assets/../../x" becomes "/p/x" and is refused.
    const fs::path target = (staging / relative).lexically_normal();
    // Joining an absolute path with `/` would drop the staging folder, hence the separate test.
    if (relative.empty() || fs::path(relative).is_absolute() ||
        !engine::path_is_inside(target, staging) || target == staging.lexically_normal()) {
        return std::nullopt;
    }
    return target;
}

/// A new folder beside the package, named so that it cannot be one the designer made.
std::optional<fs::path> make_staging(const fs::path& folder, std::string& error) {
    // `mkdtemp` needs the six X at the end and replaces them in place, so `pattern` holds the real
    // name afterwards.
    std::string pattern = (folder / ".reskin-export-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = fmt::format("can't create a staging folder in {}: {}", folder.string(),
                            std::strerror(errno));
        return std::nullopt;
    }
    return fs::path(pattern);
}

/// A new empty file beside the package, for the archive before it moves into place.
std::optional<fs::path> make_partial(const fs::path& destination, std::string& error) {
    // The file must be in the destination's own folder, because a rename can't cross file systems.
    // For "cards.zip" the pattern is ".cards.zip.XXXXXX".
    std::string pattern =
        (destination.parent_path() / ("." + destination.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        error = fmt::format("can't create a file in {}: {}", destination.parent_path().string(),
                            std::strerror(errno));
        return std::nullopt;
    }
    // mkstemp makes the file private; a package is a plain document the designer passes on.
    ::fchmod(fd, 0644);
    ::close(fd);
    return fs::path(pattern);
}

/// Flushes a file (or a folder's entries) to the disk.
bool sync(const fs::path& path, std::string& error) {
    // Read access is enough for `fsync`, and a folder can't be opened for writing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // The message is made before the descriptor is closed, since `close` may change `errno`.
        error = fmt::format("can't write {}: {}", path.string(), std::strerror(errno));
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    ::close(fd);
    return true;
}

// Copies the pictures that lie directly in the folder and skips its subfolders. The target folder
// is made even when there is nothing to copy.
bool copy_folder(const ExportCopyData& record, const fs::path& staging, const copy_step& copy,
                 std::string& error) {
    const auto target = inside(staging, record.to);
    if (!target || !record.from) {
        error = fmt::format("the export folder {} of {} is not a relative path", record.to,
                            record.title);
        return false;
    }
    std::error_code code;
    if (!fs::is_directory(*record.from, code)) {
        error = fmt::format("can't find the directory: {}", *record.from);
        return false;
    }
    fs::create_directories(*target, code);
    if (code) {
        error = fmt::format("can't create {}: {}", target->string(), code.message());
        return false;
    }
    // Names are compared in lower case, so the package also unpacks where "A.png" and "a.png"
    // would be the same file.
    std::set<std::string> used;
    // A failed step sets `code` and ends the loop, so the test after the loop tells a broken
    // listing from a finished one.
    for (fs::directory_iterator it(*record.from, code), end; !code && it != end;
         it.increment(code)) {
        std::error_code ignored;
        if (it->is_directory(ignored)) {
            continue;
        }
        // The folder was checked when it was chosen; a file added since would make a package
        // that the build tooling refuses, so the export stops instead. Only regular files are
        // read: a pipe would wait for a writer.
        const auto format = it->is_regular_file(ignored) ? format_of(it->path()) : std::nullopt;
        if (!format || *format == engine::picture_format::unknown) {
            error = fmt::format("{} is not a PNG or JPEG picture: choose the folder {} again",
                                it->path().string(), *record.from);
            return false;
        }
        // Cleaning can give two files the same name: "a\b.png" and "a_b.png" both become
        // "a_b.png". The loop below separates them.
        std::string name = package_picture_name(it->path().filename().string(),
                                                *format == engine::picture_format::jpeg);
        const std::string stem = fs::path(name).stem().string();
        const std::string extension = fs::path(name).extension().string();
        // The insert is both the test and the reservation. The number is added to the original
        // stem, so a third "a.png" becomes "a_3.png", not "a_2_3.png".
        for (int n = 2; !used.insert(lower(name)).second; ++n) {
            name = fmt::format("{}_{}{}", stem, n, extension);
        }
        if (!copy(it->path(), *target / name, error)) {
            return false;
        }
    }
    if (code) {
        error = fmt::format("can't list {}: {}", *record.from, code.message());
        return false;
    }
    return true;
}

/// Zips the staging folder's tree into `archive`, entries named from the staging folder.
bool zip_tree(const fs::path& staging, const fs::path& archive, std::string& error) {
    std::vector<fs::path> entries;
    std::error_code code;
    // The archive lies beside the staging folder, not in it, so this walk can't pick it up.
    for (fs::recursive_directory_iterator it(staging, code), end; !code && it != end;
         it.increment(code)) {
        entries.push_back(it->path());
    }
    if (code) {
        error = fmt::format("can't list {}: {}", staging.string(), code.message());
        return false;
    }
    // Folders before what they hold, and the same order in every export.
    std::sort(entries.begin(), entries.end());
    engine::zip_writer writer;
    if (!writer.open(archive, error)) {
        return false;
    }
    for (const fs::path& entry : entries) {
        // Archive names use forward slashes and start at the staging folder, so no path of this
        // machine gets into the package.
        const std::string name = entry.lexically_relative(staging).generic_string();
        const bool ok = fs::is_directory(entry, code) ? writer.add_folder(name, error)
                                                      : writer.add_file(name, entry, error);
        if (!ok) {
            return false;
        }
    }
    // Closing can fail as well, so its result counts as the result of the whole archive.
    return writer.close(error);
}

}  // namespace

std::string package_picture_name(const std::string& file_name, bool is_jpeg) {
    std::string name;
    for (const char c : file_name) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are kept, so UTF-8 names survive.
        name.push_back(byte < 0x20 || byte == 0x7F || c == '\\' || c == '/' ? '_' : c);
    }
    // These names would mean a folder or nothing at all. The fallback then gets its extension
    // below, as "card.png" or "card.jpg".
    if (name.empty() || name == "." || name == "..") {
        name = "card";
    }
    const std::string extension = lower(fs::path(name).extension().string());
    // A known extension stays even if the detected format differs. Otherwise one is appended, not
    // swapped: a JPEG named "photo.webp" becomes "photo.webp.jpg". A file named just ".png" has no
    // extension by the path rules and becomes ".png.png".
    if (extension != ".png" && extension != ".jpg" && extension != ".jpeg") {
        name += is_jpeg ? ".jpg" : ".png";
    }
    return name;
}

std::string write_reskin_package(const package_plan& plan, const copy_step& copy) {
    // A bare file name has an empty parent path, so the path is made absolute before its folder is
    // taken.
    const fs::path destination = engine::normal_absolute(plan.destination);
    const fs::path folder = destination.parent_path();
    std::error_code code;
    if (!fs::is_directory(folder, code)) {
        return fmt::format("can't write {}: the folder {} does not exist", destination.string(),
                           folder.string());
    }
    // The final rename could not replace a folder with a file, so this is refused before any work
    // is done.
    if (fs::is_directory(destination, code)) {
        return fmt::format("can't write {}: it is a folder", destination.string());
    }
    std::string error;
    // Declared before the first temporary path exists, so each return from here on cleans up.
    cleanup made;
    const auto staging = make_staging(folder, error);
    if (!staging) {
        return error;
    }
    made.staging = *staging;
    for (const ExportCopyData& picture : plan.pictures) {
        const auto target = inside(*staging, picture.to);
        // A picture without a source file is refused here too, with the same message.
        if (!target || !picture.from) {
            return fmt::format("the export path {} of {} is not a relative path", picture.to,
                               picture.title);
        }
        if (!copy(*picture.from, *target, error)) {
            return error;
        }
    }
    for (const ExportCopyData& record : plan.folders) {
        if (!copy_folder(record, *staging, copy, error)) {
            return error;
        }
    }
    if (!Core::Utils::writeJsonObj(plan.props, *staging / PROPS_FILE,
                                   engine::json_readable_indent)) {
        return fmt::format("can't write {} in {}", PROPS_FILE, staging->string());
    }
    const auto partial = make_partial(destination, error);
    if (!partial) {
        return error;
    }
    made.partial = *partial;
    if (!zip_tree(*staging, *partial, error)) {
        return fmt::format("can't write {}: {}", destination.string(), error);
    }
    // The contents must be on the disk before the rename. Otherwise a power loss could leave the
    // new name on an incomplete file.
    if (!sync(*partial, error)) {
        return error;
    }
    // One rename: the destination holds either its earlier file or the whole new package.
    fs::rename(*partial, destination, code);
    if (code) {
        return fmt::format("can't write {}: {}", destination.string(), code.message());
    }
    // The temporary name is gone after the rename, so the cleanup has only the staging folder left
    // to remove.
    made.partial.clear();
    std::string ignored;
    // Flushing the folder makes the rename itself last. A failure is ignored because the new
    // package is already in place.
    sync(folder, ignored);
    return {};
}

}  // namespace authoring
