#include "reskin/authoring/reskin_package.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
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
#include "engine/formats/json_record.hpp"
#include "engine/formats/picture.hpp"
#include "engine/formats/zip_archive.hpp"
#include "engine/io/file_io.hpp"
#include "engine/io/relative_path.hpp"
#include "reskin/authoring/picture_check.hpp"
#include "reskin/authoring/widget_support.hpp"

namespace authoring {
namespace {

namespace fs = std::filesystem;

constexpr const char* PROPS_FILE = "props.json";
constexpr const char* STAGING_PREFIX = ".reskin-export-";
constexpr const char* TREE_FOLDER = "package";       // inside the staging folder: what is zipped
constexpr const char* ARCHIVE_FILE = "package.zip";  // inside the staging folder
constexpr std::size_t max_name_bytes = 255;          // a file name's limit on Linux and macOS

/// The staging folder of a running export: its lock tells other exports it is in use, and it
/// goes when the export ends, however it ends.
struct staging_folder {
    fs::path path;
    engine::unique_fd lock;
    ~staging_folder() {
        std::string error;
        if (!path.empty() && !engine::remove_tree(path, error)) {
            engine::log_error(fmt::format("can't remove {}: {}", path.string(), error));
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

/// An export path of the annotations inside the staging folder; refused if the path rule
/// refuses it, so the export writes no name that the build tooling would refuse.
std::optional<fs::path> inside(const fs::path& staging, const std::string& relative) {
    const fs::path target = (staging / relative).lexically_normal();
    if (!engine::relative_path_problem(relative).empty() ||
        !engine::path_is_inside(target, staging) || target == staging.lexically_normal()) {
        return std::nullopt;
    }
    return target;
}

/// Takes the lock of a staging folder without waiting; an empty handle when another process
/// holds it or the folder is not one (a link, a file).
engine::unique_fd lock_folder(const fs::path& folder) {
    engine::unique_fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        return {};
    }
    return fd;
}

/// True when the descriptor still is the folder at `path` (another export may have removed a
/// folder it found unlocked in the instant before this one locked it).
bool still_at(int fd, const fs::path& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

/// A new folder beside the package, named so that it cannot be one the designer made, and
/// locked for as long as this export runs.
result<void> make_staging(const fs::path& folder, staging_folder& staging) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string pattern = (folder / (std::string(STAGING_PREFIX) + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return fail_with(fmt::format("can't create a staging folder in {}: {}", folder.string(),
                                         std::strerror(errno)));
        }
        engine::unique_fd lock = lock_folder(pattern);
        if (lock && still_at(lock.get(), pattern)) {
            staging.path = pattern;
            staging.lock = std::move(lock);
            return {};
        }
    }
    return fail_with(fmt::format(
        "can't create a staging folder in {}: every new one was taken away", folder.string()));
}

/// Flushes a file (or a folder's entries) to the disk.
result<void> sync(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const std::string error =
            fmt::format("can't write {}: {}", path.string(), std::strerror(errno));
        if (fd >= 0) {
            ::close(fd);
        }
        return fail_with(error);
    }
    ::close(fd);
    return {};
}

/// Whether a chosen picture still is what its widget accepted; if not, why.
result<void> unchanged_picture(const fs::path& file, engine::vec2 size,
                               const picture_verdict& verdict) {
    using kind = picture_verdict::kind;
    switch (verdict.result) {
        case kind::accepted:
            return {};
        case kind::missing:
            return fail_with(fmt::format("can't find the file: {}", file.string()));
        case kind::unloadable:
            return fail_with(
                fmt::format("{} no longer loads as a picture ({})", file.string(), verdict.reason));
        case kind::wrong_size:
            return fail_with(fmt::format("{} is now {}X{}, not {}X{}", file.string(), verdict.width,
                                         verdict.height, whole(size.x), whole(size.y)));
    }
    return {};
}

/// Checks a chosen picture again, as its widget did, within the same size and memory limits.
result<void> recheck_picture(const ExportCopyData& picture) {
    if (picture.size.x <= 0 || picture.size.y <= 0) {
        return {};
    }
    picture_check_options options;
    options.keep_pixels = false;
    const fs::path file = *picture.from;
    if (auto same =
            unchanged_picture(file, picture.size, check_picture(file, picture.size, options));
        !same) {
        return fail_with(fmt::format("{} changed since it was chosen: {}; choose it again",
                                     picture.title, same.error()));
    }
    return {};
}

result<void> copy_folder(const ExportCopyData& record, const fs::path& staging,
                         const copy_step& copy, const package_plan& plan) {
    const auto target = inside(staging, record.to);
    if (!target || !record.from) {
        return fail_with(fmt::format("the export folder {} of {} is not a relative path", record.to,
                                     record.title));
    }
    std::error_code code;
    if (!fs::is_directory(*record.from, code)) {
        return fail_with(fmt::format("can't find the directory: {}", *record.from));
    }
    fs::create_directories(*target, code);
    if (code) {
        return fail_with(fmt::format("can't create {}: {}", target->string(), code.message()));
    }
    std::vector<fs::path> files;
    for (fs::directory_iterator it(*record.from, code), end; !code && it != end;
         it.increment(code)) {
        std::error_code ignored;
        if (!it->is_directory(ignored)) {
            files.push_back(it->path());
        }
    }
    if (code) {
        return fail_with(fmt::format("can't list {}: {}", *record.from, code.message()));
    }
    // The folder was checked when it was chosen; a file added or replaced since would make a
    // package that the build tooling refuses, so the export stops instead. Only regular files
    // are read: a pipe would wait for a writer.
    std::vector<bool> jpeg;
    for (const fs::path& file : files) {
        std::error_code ignored;
        const auto format = fs::is_regular_file(file, ignored) ? format_of(file) : std::nullopt;
        if (!format || *format == engine::picture_format::unknown) {
            return fail_with(
                fmt::format("{} is not a PNG or JPEG picture: choose the folder {} again",
                            file.string(), *record.from));
        }
        jpeg.push_back(*format == engine::picture_format::jpeg);
    }
    if (record.size.x > 0 && record.size.y > 0) {
        picture_check_options options;
        options.keep_pixels = false;
        const folder_verdict checked = check_pictures(files, record.size, options);
        if (checked.first_failure) {
            const fs::path& file = files[*checked.first_failure];
            const auto same =
                unchanged_picture(file, record.size, checked.verdicts[*checked.first_failure]);
            const std::string why = same ? std::string() : same.error();
            return fail_with(
                fmt::format("{} changed since it was chosen: {}; choose the folder {} again",
                            record.title, why, *record.from));
        }
    }
    std::set<std::string> used;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path& file = files[i];
        std::string name = package_picture_name(file.filename().string(), jpeg[i]);
        const std::string stem = fs::path(name).stem().string();
        const std::string extension = fs::path(name).extension().string();
        // Names apart only by case would be one file where the package is unpacked on a disk
        // that ignores case.
        for (int n = 2; !used.insert(lower(name)).second; ++n) {
            name = fitted_name(stem, fmt::format("_{}{}", n, extension));
        }
        if (auto copied = copy(file, *target / name); !copied) {
            return copied;
        }
        if (plan.step_done) {
            plan.step_done("copied");
        }
    }
    return {};
}

/// Zips the tree's files into `archive`, entries named from the tree's root.
result<void> zip_tree(const fs::path& tree, const fs::path& archive) {
    std::string error;
    std::vector<fs::path> entries;
    std::error_code code;
    for (fs::recursive_directory_iterator it(tree, code), end; !code && it != end;
         it.increment(code)) {
        entries.push_back(it->path());
    }
    if (code) {
        return fail_with(fmt::format("can't list {}: {}", tree.string(), code.message()));
    }
    // Folders before what they hold, and the same order in every export.
    std::sort(entries.begin(), entries.end());
    engine::zip_writer writer;
    if (!writer.open(archive, error)) {
        return fail_with(error);
    }
    for (const fs::path& entry : entries) {
        const std::string name = entry.lexically_relative(tree).generic_string();
        const bool ok = fs::is_directory(entry, code) ? writer.add_folder(name, error)
                                                      : writer.add_file(name, entry, error);
        if (!ok) {
            return fail_with(error);
        }
    }
    if (!writer.close(error)) {
        return fail_with(error);
    }
    return {};
}

/// The length of the UTF-8 sequence that starts `text` at `at`, or 0 when none does there.
std::size_t utf8_sequence(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    std::uint32_t point = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        point = (point << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and points past Unicode are no UTF-8.
    const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
    if (overlong || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) {
        return 0;
    }
    return length;
}

}  // namespace

std::string fitted_name(const std::string& stem, const std::string& extension) {
    if (stem.size() + extension.size() <= max_name_bytes) {
        return stem + extension;
    }
    const std::size_t room =
        max_name_bytes > extension.size() ? max_name_bytes - extension.size() : 0;
    std::size_t cut = 0;
    while (cut < stem.size()) {
        const std::size_t length = std::max<std::size_t>(utf8_sequence(stem, cut), 1);
        if (cut + length > room) {
            break;
        }
        cut += length;
    }
    return stem.substr(0, cut) + extension;
}

std::string package_picture_name(const std::string& file_name, bool is_jpeg) {
    std::string name;
    for (std::size_t at = 0; at < file_name.size();) {
        const std::size_t length = utf8_sequence(file_name, at);
        const auto byte = static_cast<unsigned char>(file_name[at]);
        if (length == 0 || byte < 0x20 || byte == 0x7F || byte == '\\' || byte == '/') {
            name.push_back('_');
            ++at;
            continue;
        }
        name.append(file_name, at, length);
        at += length;
    }
    // What is left may still be a name no reader takes ("", ".", "..", "C:x").
    if (!engine::relative_path_problem(name).empty()) {
        name = "card";
    }
    const fs::path as_path(name);
    const std::string extension = lower(as_path.extension().string());
    if (extension != ".png" && extension != ".jpg" && extension != ".jpeg") {
        return fitted_name(name, is_jpeg ? ".jpg" : ".png");
    }
    return fitted_name(as_path.stem().string(), as_path.extension().string());
}

void remove_dead_exports(const fs::path& folder) {
    std::error_code code;
    std::vector<fs::path> found;
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        if (it->path().filename().string().starts_with(STAGING_PREFIX)) {
            found.push_back(it->path());
        }
    }
    for (const fs::path& staging : found) {
        // A running export holds its folder's lock; one killed (or cut off by a power loss)
        // holds none.
        const engine::unique_fd lock = lock_folder(staging);
        if (!lock || !still_at(lock.get(), staging)) {
            continue;
        }
        std::string error;
        if (engine::remove_tree(staging, error)) {
            engine::log_info("Removed what an export left behind: " + staging.string());
        } else {
            engine::log_error(fmt::format("can't remove {}: {}", staging.string(), error));
        }
    }
}

result<void> write_reskin_package(const package_plan& plan, const copy_step& copy) {
    const fs::path destination = engine::normal_absolute(plan.destination);
    const fs::path folder = destination.parent_path();
    std::error_code code;
    if (!fs::is_directory(folder, code)) {
        return fail_with(fmt::format("can't write {}: the folder {} does not exist",
                                     destination.string(), folder.string()));
    }
    if (fs::is_directory(destination, code)) {
        return fail_with(fmt::format("can't write {}: it is a folder", destination.string()));
    }
    for (const ExportCopyData& picture : plan.pictures) {
        if (picture.from) {
            if (auto same = recheck_picture(picture); !same) {
                return same;
            }
        }
    }
    remove_dead_exports(folder);
    staging_folder staging;
    if (auto made = make_staging(folder, staging); !made) {
        return made;
    }
    const fs::path tree = staging.path / TREE_FOLDER;
    for (const ExportCopyData& picture : plan.pictures) {
        const auto target = inside(tree, picture.to);
        if (!target || !picture.from) {
            return fail_with(fmt::format("the export path {} of {} is not a relative path",
                                         picture.to, picture.title));
        }
        if (auto copied = copy(*picture.from, *target); !copied) {
            return copied;
        }
        if (plan.step_done) {
            plan.step_done("copied");
        }
    }
    for (const ExportCopyData& record : plan.folders) {
        if (auto copied = copy_folder(record, tree, copy, plan); !copied) {
            return copied;
        }
    }
    engine::ordered_json props;
    to_json(props, plan.props);
    const fs::path props_file = tree / PROPS_FILE;
    std::string error;
    if (!engine::write_text_file(props_file, engine::dump_json(props, engine::json_readable_indent),
                                 error)) {
        return fail_with(fmt::format("can't write {}: {}", props_file.string(), error));
    }
    const fs::path archive = staging.path / ARCHIVE_FILE;
    if (auto zipped = zip_tree(tree, archive); !zipped) {
        return fail_with(fmt::format("can't write {}: {}", destination.string(), zipped.error()));
    }
    if (plan.step_done) {
        plan.step_done("zipped");
    }
    // A package is a plain document the designer passes on.
    if (::chmod(archive.c_str(), 0644) != 0) {
        return fail_with(fmt::format("can't write {}: {}", archive.string(), std::strerror(errno)));
    }
    if (auto synced = sync(archive); !synced) {
        return synced;
    }
    if (plan.step_done) {
        plan.step_done("synced");
    }
    // One rename: the destination holds either its earlier file or the whole new package.
    fs::rename(archive, destination, code);
    if (code) {
        return fail_with(fmt::format("can't write {}: {}", destination.string(), code.message()));
    }
    // The package is in place already: a folder that cannot be flushed changes nothing.
    (void)sync(folder);
    return {};
}

}  // namespace authoring
