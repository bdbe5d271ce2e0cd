#include "reskin/intake/package_check.hpp"

#include <sys/stat.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unistd.h>
#include <zip.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>

#include "engine/formats/html_color.hpp"
#include "engine/formats/json_record.hpp"
#include "engine/formats/picture.hpp"
#include "engine/formats/zip_archive.hpp"
#include "engine/io/file_io.hpp"
#include "engine/io/relative_path.hpp"
#include "reskin/build/reskin_loader.hpp"
#include "reskin/build/tooling_settings.hpp"
#include "reskin/intake/files_fetcher.hpp"
#include "reskin/store/icon_set.hpp"
#include "reskin/store/image_steps.hpp"

namespace Core {
namespace {

namespace fs = std::filesystem;
using Finding = PackageCheck::Finding;
using Report = PackageCheck::Report;
using reskinScripts::record_annotation;
using reskinScripts::slot_annotation;
using reskinScripts::slot_kind;

constexpr const char* PROPS_FILE = "props.json";
constexpr const char* ASSETS_FOLDER = "Assets";
constexpr const char* FETCH_LIST_FILE = "fetch.json";  // the list fetch-files takes from a folder
// A PNG's IHDR ends at byte 33; most JPEGs reach their frame header within a few kilobytes,
// but a camera's EXIF block may hold up to 64 KB before it.
constexpr std::size_t first_header_read = 64;          // bytes
constexpr std::size_t max_header_read = 256 * 1024;    // bytes
constexpr std::uint64_t max_decoded_entry = 64 << 20;  // bytes of a picture decoded for colour

// The colours the game draws over a reskin's colours, from its scenes and shipped art. The
// captions are the start scene's (scenes/start_scene.cpp): dark purple on the easy button,
// white on the others. The level buttons' plate (Resources/ui/button.png) is not a slot, so
// its mean colour over opaque pixels stands here as measured from the shipped art; the button
// colour tints it. The score plate and the win ribbon are slots: the package's own pictures
// give their colour, and these measured means of the shipped pictures stand in when the
// package has no readable picture there.
constexpr engine::color easy_caption{0.31f, 0.18f, 0.29f, 1.0f};
constexpr engine::color other_caption{1.0f, 1.0f, 1.0f, 1.0f};
constexpr engine::color button_plate_mean{0.928f, 0.928f, 0.928f, 1.0f};
constexpr engine::color shipped_score_plate{0.401f, 0.268f, 0.360f, 1.0f};
constexpr engine::color shipped_win_ribbon{0.449f, 0.317f, 0.362f, 1.0f};
// The game's name is drawn in the title colour on the shipped title plate
// (Resources/ui/title_plate.png, not a slot): its mean over opaque pixels under the text.
constexpr engine::color title_plate_mean{0.432f, 0.301f, 0.357f, 1.0f};

/// A part of a picture, as fractions of its width and height from its top-left corner.
struct region {
    double left, top, right, bottom;
};

// The score text (230 × 88 units) sits centred on its plate, drawn at 276 × 120 units.
constexpr region score_text_region{23.0 / 276, 16.0 / 120, 253.0 / 276, 104.0 / 120};
// The win text (560 × 150 units) sits 32 units below the centre of the 800-unit show picture.
constexpr region win_text_region{120.0 / 800, 357.0 / 800, 680.0 / 800, 507.0 / 800};

/// Text from a file or an archive, made safe to print on one line: control bytes escaped.
std::string printable(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += fmt::format("\\x{:02X}", byte);
        } else {
            out += c;
        }
    }
    return out;
}

/// A name as a disk that normalises names keeps it: in Unicode's composed form (NFC), and
/// with `fold_case` case-folded too. Bytes that are no UTF-8 stand as U+FFFD; the name as it
/// is when ICU cannot do it.
std::string disk_form(std::string_view name, bool fold_case) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8WithSub(nullptr, 0, &length, name.data(), static_cast<int32_t>(name.size()),
                         0xFFFD, nullptr, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return std::string(name);
    }
    std::u16string text(static_cast<std::size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(text.data(), length, nullptr, name.data(),
                         static_cast<int32_t>(name.size()), 0xFFFD, nullptr, &status);
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status)) {
        return std::string(name);
    }
    // A name a disk takes is at most 255 bytes, and neither step makes it more than a few
    // times longer.
    std::u16string composed(text.size() * 3 + 16, u'\0');
    length = unorm2_normalize(nfc, text.data(), static_cast<int32_t>(text.size()), composed.data(),
                              static_cast<int32_t>(composed.size()), &status);
    if (U_FAILURE(status)) {
        return std::string(name);
    }
    composed.resize(static_cast<std::size_t>(length));
    if (fold_case) {
        std::u16string folded(composed.size() * 3 + 16, u'\0');
        length = u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), composed.data(),
                               static_cast<int32_t>(composed.size()), U_FOLD_CASE_DEFAULT, &status);
        if (U_FAILURE(status)) {
            return std::string(name);
        }
        folded.resize(static_cast<std::size_t>(length));
        composed = std::move(folded);
    }
    std::string out(composed.size() * 3, '\0');
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, composed.data(),
                static_cast<int32_t>(composed.size()), &status);
    if (U_FAILURE(status)) {
        return std::string(name);
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

/// The start of `text` of at most `bytes` bytes, never cutting a UTF-8 sequence.
std::string utf8_start(std::string_view text, std::size_t bytes) {
    std::size_t end = std::min(bytes, text.size());
    while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(text.substr(0, end));
}

std::string joined(const std::vector<std::string>& components) {
    std::string path;
    for (const std::string& part : components) {
        path += (path.empty() ? "" : "/") + part;
    }
    return path;
}

std::string lower_extension(const std::string& name) {
    std::string extension = fs::path(name).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

/// Little-endian numbers of a zip record.
std::uint64_t little(std::span<const unsigned char> bytes, std::size_t at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = size; i-- > 0;) {
        value = (value << 8) | bytes[at + i];
    }
    return value;
}

bool read_at(int fd, std::uint64_t offset, std::size_t size, std::vector<unsigned char>& bytes) {
    bytes.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// The central directory of an archive that a package check would read at all: its entries
// are limited in number and their names in length.
constexpr std::uint64_t max_central_directory = 64ULL << 20;  // bytes
constexpr std::size_t end_record_size = 22;                   // bytes, without its comment
constexpr std::size_t end_record_search = end_record_size + 0xFFFF;
constexpr std::size_t zip64_locator_size = 20;  // bytes
constexpr std::size_t zip64_end_record_size = 56;
constexpr std::size_t central_header_size = 46;

/// Where the central directory lies and how large it is, from the end records; nothing when
/// they cannot be found.
std::optional<std::pair<std::uint64_t, std::uint64_t>> central_directory(int fd,
                                                                         std::uint64_t file_size) {
    const std::size_t tail =
        static_cast<std::size_t>(std::min<std::uint64_t>(file_size, end_record_search));
    std::vector<unsigned char> bytes;
    if (tail < end_record_size || !read_at(fd, file_size - tail, tail, bytes)) {
        return std::nullopt;
    }
    for (std::size_t at = tail - end_record_size + 1; at-- > 0;) {
        if (little(bytes, at, 4) != 0x06054b50) {
            continue;
        }
        const std::uint64_t end_at = file_size - tail + at;
        std::uint64_t size = little(bytes, at + 12, 4);
        std::uint64_t record_at = end_at;
        if (size == 0xFFFFFFFF || little(bytes, at + 16, 4) == 0xFFFFFFFF) {
            // A zip64 archive: the locator just before the end record points at the zip64 one.
            std::vector<unsigned char> record;
            if (end_at < zip64_locator_size ||
                !read_at(fd, end_at - zip64_locator_size, zip64_locator_size, record) ||
                little(record, 0, 4) != 0x07064b50) {
                return std::nullopt;
            }
            record_at = little(record, 8, 8);
            if (record_at > file_size || !read_at(fd, record_at, zip64_end_record_size, record) ||
                little(record, 0, 4) != 0x06064b50) {
                return std::nullopt;
            }
            size = little(record, 40, 8);
        }
        // Counted back from the end record, so that bytes before the archive do not matter.
        if (size > record_at) {
            return std::nullopt;
        }
        return std::pair{record_at - size, size};
    }
    return std::nullopt;
}

/// The entry names as the central directory stores them, byte for byte.
std::optional<std::vector<std::string>> stored_names(const fs::path& archive) {
    std::string error;
    const engine::unique_fd fd = engine::open_regular_file(archive, error);
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0) {
        return std::nullopt;
    }
    const auto where = central_directory(fd.get(), static_cast<std::uint64_t>(info.st_size));
    if (!where || where->second > max_central_directory) {
        return std::nullopt;
    }
    std::vector<unsigned char> directory;
    if (!read_at(fd.get(), where->first, static_cast<std::size_t>(where->second), directory)) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at + central_header_size <= directory.size() && little(directory, at, 4) == 0x02014b50) {
        const auto name_size = static_cast<std::size_t>(little(directory, at + 28, 2));
        const auto extra_size = static_cast<std::size_t>(little(directory, at + 30, 2));
        const auto comment_size = static_cast<std::size_t>(little(directory, at + 32, 2));
        if (at + central_header_size + name_size > directory.size()) {
            break;
        }
        const auto* name =
            reinterpret_cast<const char*>(directory.data() + at + central_header_size);
        names.emplace_back(name, name_size);
        at += central_header_size + name_size + extra_size + comment_size;
    }
    return names;
}

/// The archive opened a second time with libzip, to read entries' first bytes without
/// streaming them whole.
class entry_reader {
  public:
    bool open(const fs::path& path) {
        int error = 0;
        _archive.reset(zip_open(path.c_str(), ZIP_RDONLY, &error));
        return _archive != nullptr;
    }

    /// Reads on from the entry's start until `enough` says the bytes so far do, or `limit`
    /// bytes are read, or the entry ends; false when it cannot be read.
    template <class Enough>
    bool read_until(std::uint64_t index, std::size_t limit, std::vector<unsigned char>& bytes,
                    const Enough& enough, std::size_t first_read = first_header_read) {
        std::unique_ptr<zip_file_t, file_closer> file(zip_fopen_index(_archive.get(), index, 0));
        if (!file) {
            return false;
        }
        std::size_t want = std::min(std::max<std::size_t>(first_read, 1), limit);
        bytes.clear();
        while (bytes.size() < limit) {
            const std::size_t at = bytes.size();
            bytes.resize(want);
            const zip_int64_t got = zip_fread(file.get(), bytes.data() + at, want - at);
            if (got < 0) {
                return false;
            }
            bytes.resize(at + static_cast<std::size_t>(got));
            if (got == 0 || enough(bytes)) {
                return true;
            }
            want = std::min(limit, want * 4);
        }
        return true;
    }

    /// The entry's CRC-32 and size as the archive's directory gives them; nothing when it
    /// does not give both.
    std::optional<std::pair<std::uint32_t, std::uint64_t>> checksum(std::uint64_t index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(_archive.get(), index, 0, &stat) != 0 ||
            (stat.valid & (ZIP_STAT_CRC | ZIP_STAT_SIZE)) != (ZIP_STAT_CRC | ZIP_STAT_SIZE)) {
            return std::nullopt;
        }
        return std::pair{stat.crc, stat.size};
    }

  private:
    struct archive_closer {
        void operator()(zip_t* archive) const { zip_discard(archive); }
    };
    struct file_closer {
        void operator()(zip_file_t* file) const { zip_fclose(file); }
    };
    std::unique_ptr<zip_t, archive_closer> _archive;
};

/// What the check knows of one picture of the package.
struct picture_entry {
    const engine::zip_entry* entry;
    std::string path;  // below the archive's root, joined with '/'
    engine::picture_size size;
};

/// The package's findings are written with `prefix` before each entry (the package's place in
/// a reskin folder), and its readable colours kept for the contrast rule.
struct package_context {
    const record_annotation& record;
    std::string prefix;
    Report& report;
    std::vector<picture_entry> pictures;
    const engine::zip_entry* props_entry = nullptr;
    std::optional<StaticDataGenerator::StaticPropsJson> props;

    void problem(const std::string& entry, std::string what) {
        report.problems.push_back({prefix + entry, std::move(what)});
    }
    void warning(const std::string& entry, std::string what) {
        report.warnings.push_back({prefix + entry, std::move(what)});
    }
};

std::string size_text(engine::picture_size size) {
    return fmt::format("{} × {}", size.width, size.height);
}

std::string size_text(const slot_annotation& slot) {
    return fmt::format("{} × {}", slot.width, slot.height);
}

/// Reads a picture entry's size from its header alone; nothing and `why` when it cannot.
std::optional<engine::picture_size> header_size(entry_reader& reader,
                                                const engine::zip_entry& entry, std::string& why) {
    // A PNG's size is in the bytes the archive's judge read already.
    std::optional<engine::picture_size> size = engine::read_picture_size(entry.head);
    if (size) {
        return size;
    }
    std::vector<unsigned char> bytes;
    const bool read = reader.read_until(entry.index, max_header_read, bytes,
                                        [&](const std::vector<unsigned char>& so_far) {
                                            size = engine::read_picture_size(so_far);
                                            return size.has_value();
                                        });
    if (!read) {
        why = "it cannot be read from the archive";
        return std::nullopt;
    }
    if (!size) {
        why = bytes.size() >= max_header_read
                  ? fmt::format("its picture header is not within its first {} bytes",
                                max_header_read)
                  : "its picture header is cut short or damaged";
    }
    return size;
}

/// Judges every entry by its place and its header; pictures are kept for the slot rules.
void check_entries(const engine::zip_reader& zip, entry_reader& reader, package_context& ctx) {
    // Names that differ only in case are one file on a case-insensitive disk (macOS, Windows),
    // and names that differ only in their Unicode form ("é" composed or as "e" and an accent)
    // one file on a disk that normalises names (macOS), where a designer unpacks or a build
    // machine checks out the pictures.
    std::map<std::string, std::string> by_folded_name;
    for (const engine::zip_entry& entry : zip.entries()) {
        const std::string path = joined(entry.components);
        if (!entry.is_folder) {
            const auto [first, added] = by_folded_name.emplace(disk_form(path, true), path);
            if (!added && disk_form(path, false) == disk_form(first->second, false)) {
                ctx.warning(path,
                            fmt::format("its name differs from \"{}\" only in its Unicode form "
                                        "(NFC, NFD): they are one file on a disk that normalises "
                                        "names",
                                        printable(first->second)));
            } else if (!added) {
                ctx.warning(path, fmt::format("its name differs from \"{}\" only in case: they "
                                              "are one file on a case-insensitive disk",
                                              printable(first->second)));
            }
        }
        if (const std::string why = PackageCheck::NameProblem(entry.components); !why.empty()) {
            ctx.problem(printable(path), why);
            continue;
        }
        if (entry.components.size() == 1 && path == PROPS_FILE && !entry.is_folder) {
            ctx.props_entry = &entry;
            continue;
        }
        if (entry.components[0] != ASSETS_FOLDER) {
            ctx.problem(path, "a package holds only the folder \"Assets\" and \"props.json\"");
            continue;
        }
        if (entry.is_folder) {
            continue;
        }
        if (engine::detect_picture_format(entry.head) == engine::picture_format::unknown) {
            ctx.problem(path, "it is not a PNG or JPEG picture");
            continue;
        }
        const std::string extension = lower_extension(entry.components.back());
        if (extension != ".png" && extension != ".jpg" && extension != ".jpeg") {
            ctx.problem(path, "a picture's name must end in .png, .jpg or .jpeg");
            continue;
        }
        // A picture whose size is not known, or not to be trusted, keeps its place as 0 × 0, so
        // that its slot is not reported missing as well.
        std::string why;
        const std::optional<engine::picture_size> size = header_size(reader, entry, why);
        if (!size) {
            ctx.problem(path, why);
            ctx.pictures.push_back({&entry, path, {}});
            continue;
        }
        if (!engine::picture_within_limits(*size)) {
            ctx.problem(path, fmt::format("it is {}, past the limits of {} pixels a side and {} "
                                          "megapixels that the game decodes",
                                          size_text(*size), engine::max_picture_side,
                                          engine::max_picture_pixels >> 20));
            ctx.pictures.push_back({&entry, path, {}});
            continue;
        }
        ctx.pictures.push_back({&entry, path, *size});
    }
}

/// Reads a picture entry whole into `bytes` (at most max_decoded_entry bytes); false when it is
/// larger or cannot be read.
bool read_whole(entry_reader& reader, const picture_entry& p, std::vector<unsigned char>& bytes) {
    // The header's declared size is only where the reading starts, never trusted.
    return p.entry->size <= max_decoded_entry &&
           reader.read_until(
               p.entry->index, max_decoded_entry, bytes,
               [](const std::vector<unsigned char>&) { return false; },
               static_cast<std::size_t>(p.entry->size) + 1);
}

void check_slots(entry_reader& /*reader*/, package_context& ctx) {
    std::vector<PackageCheck::Picture> pictures;
    for (const picture_entry& p : ctx.pictures) {
        pictures.push_back({p.path, p.size.width, p.size.height});
    }
    std::vector<Finding> problems;
    std::vector<Finding> warnings;
    PackageCheck::CheckPictures(pictures, ctx.record, true, problems, warnings);
    for (Finding& f : problems) {
        ctx.problem(f.entry, std::move(f.problem));
    }
    for (Finding& f : warnings) {
        ctx.warning(f.entry, std::move(f.problem));
    }
}

bool directly_in(const std::string& path, std::string_view folder) {
    return path.size() > folder.size() + 1 && path.starts_with(folder) &&
           path[folder.size()] == '/' && path.find('/', folder.size() + 1) == std::string::npos;
}

std::string size_text(const PackageCheck::Picture& p) {
    return fmt::format("{} × {}", p.width, p.height);
}

/// The props file read out of the package (at most the JSON file limit) and parsed.
void read_props(entry_reader& reader, package_context& ctx) {
    const engine::zip_entry* props_entry = ctx.props_entry;
    if (props_entry == nullptr) {
        ctx.problem(PROPS_FILE, "missing: the package's colours are in it");
        return;
    }
    std::vector<unsigned char> bytes;
    const std::size_t limit = engine::max_json_file_bytes + 1;
    if (!reader.read_until(props_entry->index, limit, bytes,
                           [](const std::vector<unsigned char>&) { return false; })) {
        ctx.problem(PROPS_FILE, "it cannot be read from the archive");
        return;
    }
    if (bytes.size() >= limit) {
        ctx.problem(PROPS_FILE, fmt::format("it is larger than the limit of {} bytes",
                                            engine::max_json_file_bytes));
        return;
    }
    std::string error;
    const auto json = engine::parse_json(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
    if (!json) {
        ctx.problem(PROPS_FILE, "it is not JSON: " + error);
        return;
    }
    try {
        StaticDataGenerator::StaticPropsJson props;
        from_json(*json, props);
        ctx.props = std::move(props);
    } catch (const std::exception& failure) {
        ctx.problem(PROPS_FILE,
                    "it is not a props record: " + engine::describe_json_failure(failure));
    }
}

/// The mean colour of a picture's opaque pixels (alpha at least half) within `part`.
std::optional<engine::color> mean_opaque_color(const engine::picture& pic, region part) {
    const int x0 = static_cast<int>(part.left * pic.width);
    const int x1 = static_cast<int>(std::ceil(part.right * pic.width));
    const int y0 = static_cast<int>(part.top * pic.height);
    const int y1 = static_cast<int>(std::ceil(part.bottom * pic.height));
    double sum[3] = {0, 0, 0};
    std::uint64_t count = 0;
    for (int y = std::max(0, y0); y < std::min(pic.height, y1); ++y) {
        const unsigned char* row = pic.rgba.data() + static_cast<std::size_t>(y) * pic.width * 4;
        for (int x = std::max(0, x0); x < std::min(pic.width, x1); ++x) {
            const unsigned char* px = row + static_cast<std::size_t>(x) * 4;
            if (px[3] >= 128) {
                sum[0] += px[0];
                sum[1] += px[1];
                sum[2] += px[2];
                ++count;
            }
        }
    }
    if (count == 0) {
        return std::nullopt;
    }
    const auto channel = [&](int i) { return static_cast<float>(sum[i] / count / 255.0); };
    return engine::color{channel(0), channel(1), channel(2), 1.0f};
}

/// The colour under a text drawn on the package's picture at `path`, or `fallback` when the
/// package has no such picture of its slot's size or it does not decode.
engine::color background_of(entry_reader& reader, const package_context& ctx, std::string_view path,
                            region part, engine::color fallback) {
    for (const slot_annotation& slot : ctx.record.fields) {
        if (slot.export_path != path) {
            continue;
        }
        for (const picture_entry& p : ctx.pictures) {
            if (p.path != path || p.size.width != slot.width || p.size.height != slot.height ||
                p.entry->size > max_decoded_entry) {
                continue;
            }
            std::vector<unsigned char> bytes;
            std::string error;
            if (!read_whole(reader, p, bytes)) {
                return fallback;
            }
            if (const auto pic = engine::decode_picture(bytes, error)) {
                return mean_opaque_color(*pic, part).value_or(fallback);
            }
        }
    }
    return fallback;
}

/// Decodes an icon package's quarter pictures as `icons` does (a CMYK or YCCK JPEG's inks turned
/// into RGB), each only once its header has given its slot's size: one that does not decode is
/// a problem, since `icons` refuses the package for it.
void check_icon_quarters(entry_reader& reader, package_context& ctx) {
    if (&ctx.record != &reskinScripts::icon_record) {
        return;
    }
    for (const slot_annotation& slot : ctx.record.fields) {
        for (const picture_entry& p : ctx.pictures) {
            if (p.path != slot.export_path || p.size.width != slot.width ||
                p.size.height != slot.height) {
                continue;  // a size the header gives wrong is a problem already
            }
            std::vector<unsigned char> bytes;
            if (!read_whole(reader, p, bytes)) {
                ctx.problem(p.path, "it cannot be read from the archive");
            } else if (const auto picture = IconSet::DecodePicture(bytes); !picture) {
                ctx.problem(p.path, "it does not decode: " + picture.error());
            }
        }
    }
}

/// Warns where a colour of the package leaves the text drawn on it hard to read.
void check_contrast(entry_reader& reader, package_context& ctx) {
    if (!ctx.props || &ctx.record != &reskinScripts::game_record) {
        return;
    }
    std::map<std::string, engine::color> colors;
    for (const auto& prop : ctx.props->string_props) {
        const engine::optional_color parsed = engine::parse_html_color(prop.value);
        if (parsed.has_value) {
            colors.emplace(prop.prop_name, parsed.value);
        }
    }
    struct pair {
        const char* prop;
        const char* against;  // the text drawn on the colour, or what the text is drawn on
        engine::color other;
    };
    const auto tinted = [](engine::color tint) {
        return engine::color{tint.r * button_plate_mean.r, tint.g * button_plate_mean.g,
                             tint.b * button_plate_mean.b, 1.0f};
    };
    std::vector<pair> pairs;
    if (colors.contains("MemmoryGameColor")) {
        pairs.push_back({"MemmoryGameColor", "the title plate", title_plate_mean});
    }
    for (const auto& [prop, caption] :
         {std::pair{"EasyBtnColor", easy_caption}, std::pair{"MediumBtnColor", other_caption},
          std::pair{"HardBtnColor", other_caption}}) {
        if (const auto it = colors.find(prop); it != colors.end()) {
            pairs.push_back({prop, "its caption", caption});
            colors[prop] = tinted(it->second);
        }
    }
    if (colors.contains("ScoringColor")) {
        pairs.push_back({"ScoringColor", "the score plate",
                         background_of(reader, ctx, "Assets/score.png", score_text_region,
                                       shipped_score_plate)});
    }
    if (colors.contains("WonTextColor")) {
        pairs.push_back({"WonTextColor", "its ribbon",
                         background_of(reader, ctx, "Assets/you_won.png", win_text_region,
                                       shipped_win_ribbon)});
    }
    for (const pair& p : pairs) {
        const engine::color mine = colors.at(p.prop);
        const double ratio = PackageCheck::ContrastRatio(mine, p.other);
        if (ratio < PackageCheck::MIN_CONTRAST) {
            ctx.warning(PROPS_FILE,
                        fmt::format("{} against {} ({}) has a contrast of {:.2f}:1, below {}:1",
                                    p.prop, p.against, engine::format_html_color(p.other), ratio,
                                    PackageCheck::MIN_CONTRAST));
        }
    }
}

/// The props file read, and its colours judged by the record's colour slots.
void check_props(entry_reader& reader, package_context& ctx) {
    read_props(reader, ctx);
    if (ctx.props) {
        std::vector<Finding> colours;
        PackageCheck::CheckColors(*ctx.props, ctx.record, colours, colours);
        for (Finding& f : colours) {
            ctx.problem(f.entry, std::move(f.problem));
        }
    }
}

/// Two faces of a folder slot (the cards) that are the same picture make two of the game's
/// pairs look alike, so that a player cannot tell them apart: one problem for each set of such
/// faces, on the first and naming the others. The archive's directory gives each entry's CRC-32
/// and size, so only faces that agree in both are read, and then compared byte for byte.
void check_identical_faces(entry_reader& reader, package_context& ctx) {
    for (const slot_annotation& slot : ctx.record.fields) {
        if (slot.kind != slot_kind::sprites_folder) {
            continue;
        }
        std::map<std::pair<std::uint32_t, std::uint64_t>, std::vector<const picture_entry*>>
            by_checksum;
        for (const picture_entry& p : ctx.pictures) {
            // A face of the wrong size is a problem already.
            if (directly_in(p.path, slot.export_path) && p.size.width == slot.width &&
                p.size.height == slot.height) {
                if (const auto sum = reader.checksum(p.entry->index)) {
                    by_checksum[*sum].push_back(&p);
                }
            }
        }
        // Sets in the order of their first face in the archive.
        std::vector<std::vector<const picture_entry*>> sets;
        for (const auto& [sum, faces] : by_checksum) {
            std::vector<std::pair<std::vector<unsigned char>, std::size_t>> seen;  // bytes, set
            for (std::size_t i = 0; i < faces.size() && faces.size() > 1; ++i) {
                std::vector<unsigned char> bytes;
                if (!read_whole(reader, *faces[i], bytes)) {
                    continue;
                }
                const auto same = std::find_if(seen.begin(), seen.end(),
                                               [&](const auto& s) { return s.first == bytes; });
                if (same != seen.end()) {
                    sets[same->second].push_back(faces[i]);
                } else {
                    seen.emplace_back(std::move(bytes), sets.size());
                    sets.push_back({faces[i]});
                }
            }
        }
        std::erase_if(sets, [](const auto& set) { return set.size() < 2; });
        std::sort(sets.begin(), sets.end(), [](const auto& a, const auto& b) {
            return a[0]->entry->index < b[0]->entry->index;
        });
        for (const auto& set : sets) {
            std::string names;
            for (std::size_t i = 1; i < set.size(); ++i) {
                names += fmt::format("{}\"{}\"", i == 1 ? "" : ", ",
                                     printable(ctx.prefix + set[i]->path));
            }
            ctx.problem(set[0]->path, fmt::format("it is the same picture as {}: two of the "
                                                  "game's pairs would look alike",
                                                  names));
        }
    }
}

/// A rule of a package, run once its entries are read: it looks at what the context holds of
/// the package (its pictures and sizes, its props once read) and adds its findings to it.
using package_rule = void (*)(entry_reader& reader, package_context& ctx);

/// Every rule of a package, in the order its findings are reported: a new rule is a function
/// above and one entry here, plus its test. The rules after `check_props` may read the props.
constexpr std::array<package_rule, 5> package_rules = {
    &check_slots, &check_props, &check_contrast, &check_icon_quarters, &check_identical_faces,
};

void check_package(const fs::path& path, const record_annotation& record, const std::string& prefix,
                   Report& report) {
    package_context ctx{record, prefix, report, {}, nullptr, {}};
    engine::zip_extract_options options;
    options.limits.max_bytes = package_size_limit();
    if (const std::string cut = PackageCheck::NulNamedEntry(path); !cut.empty()) {
        ctx.problem(cut, "its name holds a control character");
        return;
    }
    engine::zip_reader zip;
    std::string error;
    if (!zip.open(path, options, error)) {
        ctx.problem("", "it cannot be read as a package: " + error);
        return;
    }
    entry_reader reader;
    if (!reader.open(path)) {
        ctx.problem("", "it cannot be read as a package");
        return;
    }
    check_entries(zip, reader, ctx);
    for (const package_rule rule : package_rules) {
        rule(reader, ctx);
    }
}

/// A JSON file of the reskin folder, read as the loader reads it, each of `keys` present as a
/// non-empty text. Values are never shown: the key store data holds passwords.
template <class Record>
void check_folder_json(const fs::path& folder, const char* file,
                       std::initializer_list<const char*> keys, Report& report) {
    std::string error;
    const auto bytes = engine::read_file_bytes(folder / file, error, engine::max_json_file_bytes);
    if (!bytes) {
        report.problems.push_back({file, "it cannot be read: " + error});
        return;
    }
    const auto json = engine::parse_json(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), error);
    if (!json) {
        report.problems.push_back({file, "it is not JSON: " + error});
        return;
    }
    try {
        Record record;
        from_json(*json, record);
    } catch (const std::exception& failure) {
        report.problems.push_back({file, engine::describe_json_failure(failure)});
        return;
    }
    for (const char* key : keys) {
        const auto it = json->find(key);
        if (it == json->end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
            report.problems.push_back(
                {file, fmt::format("the field \"{}\" is missing or empty", key)});
        }
    }
}

/// The folder's fetch list, when it has one (fetch-files skips a folder without): every entry's
/// source and destination must pass the path rule, or fetch-files stops at that entry.
void check_fetch_list(const fs::path& folder, Report& report) {
    std::error_code code;
    if (!fs::exists(fs::symlink_status(folder / FETCH_LIST_FILE, code))) {
        return;
    }
    std::string error;
    const auto bytes =
        engine::read_file_bytes(folder / FETCH_LIST_FILE, error, engine::max_json_file_bytes);
    if (!bytes) {
        report.problems.push_back({FETCH_LIST_FILE, "it cannot be read: " + error});
        return;
    }
    const auto json = engine::parse_json(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), error);
    if (!json) {
        report.problems.push_back({FETCH_LIST_FILE, "it is not JSON: " + error});
        return;
    }
    FilesFetcher::FilesFetcherJson list;
    try {
        from_json(*json, list);
    } catch (const std::exception& failure) {
        report.problems.push_back({FETCH_LIST_FILE, engine::describe_json_failure(failure)});
        return;
    }
    for (std::size_t i = 0; i < list.fetch.size(); ++i) {
        const FilesFetcher::SingleDataJson& entry = list.fetch[i];
        for (const auto& [key, text] :
             {std::pair{"source", &entry.source}, {"dest", &entry.dest}}) {
            if (const std::string why = engine::relative_path_problem(*text); !why.empty()) {
                report.problems.push_back(
                    {FETCH_LIST_FILE, fmt::format("fetch entry {} (\"{}\": \"{}\"): {}", i + 1, key,
                                                  engine::printable_path(*text), why)});
            }
        }
    }
}

void check_reskin_folder(const fs::path& folder, Report& report) {
    check_folder_json<ReskinLoader::NamesJson>(folder, ReskinLoader::NAMES_DATA_FILE,
                                               {"app_name", "company_name", "bundle_id"}, report);
    check_folder_json<ReskinLoader::KeystoreJson>(folder, ReskinLoader::KEY_STORE_DATA_FILE,
                                                  {"keystore_pass", "keyalias_pass", "alias_name"},
                                                  report);
    check_fetch_list(folder, report);
    std::error_code code;
    if (!fs::is_regular_file(folder / ReskinLoader::KEY_STORE_FILE, code)) {
        report.problems.push_back(
            {ReskinLoader::KEY_STORE_FILE, "missing: the build is signed with it"});
    }
    // The package that fetch-graphics takes: the first by name ending exactly in ".reskin".
    std::vector<fs::path> packages;
    for (fs::directory_iterator it(folder / "graphix", code), end; !code && it != end;
         it.increment(code)) {
        if (it->is_regular_file(code) && it->path().extension() == ".reskin") {
            packages.push_back(it->path());
        }
    }
    if (packages.empty()) {
        report.problems.push_back({"graphix", "no .reskin package in it"});
        return;
    }
    const fs::path package = *std::min_element(packages.begin(), packages.end());
    check_package(package, reskinScripts::game_record,
                  "graphix/" + printable(package.filename().string()) + "/", report);
}

/// The icon package `icons` draws from (the newest `.icon` in `icons/`), when there is one:
/// without one the data path's own icon is drawn, which is no problem of the folder's.
void check_icon_package(const fs::path& folder, Report& report) {
    const std::optional<fs::path> package = IconSet::NewestPackage(folder / "icons");
    if (package) {
        check_package(*package, reskinScripts::icon_record,
                      "icons/" + printable(package->filename().string()) + "/", report);
    }
}

/// The captions `images --frame` takes, when the folder has them: the job frames its store
/// screenshots then, and every problem of the file would stop it there.
void check_captions(const fs::path& folder, const PackageCheck::CaptionFit& fit, Report& report) {
    const fs::path file = folder / StoreCaptions::FILE_NAME;
    std::error_code code;
    if (!fs::exists(fs::symlink_status(file, code))) {
        return;
    }
    // The job's tool configuration is a new one, whose store screenshot list is the default.
    std::vector<std::string> problems;
    const std::optional<StoreCaptions> captions =
        StoreCaptions::judge(file, ImageSteps::scenesOf({}, ImageSteps::STORE_LIST), problems);
    for (std::string& problem : problems) {
        report.problems.push_back({StoreCaptions::FILE_NAME, printable(problem)});
    }
    if (!captions || !fit) {
        return;
    }
    // Each caption in the band of each store screenshot size, as `images --frame` draws it;
    // one line a caption, at the first size it fails.
    for (const auto& [scene, languages] : captions->scenes()) {
        for (const auto& [language, caption] : languages) {
            for (const auto& [width, height] : ImageSteps::sizesOf(ImageSteps::STORE_LIST)) {
                const int band = ImageSteps::bandHeightOf(height);
                if (const std::string why = fit(caption, language, width, band); !why.empty()) {
                    report.problems.push_back(
                        {StoreCaptions::FILE_NAME,
                         fmt::format("\"{}\".\"{}\" in the band of {} × {}: {}", scene, language,
                                     width, height, printable(why))});
                    break;
                }
            }
        }
    }
}

double linear_channel(float channel) {
    const double c = std::clamp(static_cast<double>(channel), 0.0, 1.0);
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double relative_luminance(const engine::color& c) {
    return 0.2126 * linear_channel(c.r) + 0.7152 * linear_channel(c.g) +
           0.0722 * linear_channel(c.b);
}

engine::ordered_json findings_json(const std::vector<Finding>& findings) {
    engine::ordered_json list = engine::ordered_json::array();
    for (const Finding& f : findings) {
        engine::ordered_json item;
        item["entry"] = f.entry;
        item["problem"] = f.problem;
        list.push_back(std::move(item));
    }
    return list;
}

}  // namespace

void PackageCheck::CheckPictures(const std::vector<Picture>& pictures,
                                 const record_annotation& record, bool whole_package,
                                 std::vector<Finding>& problems, std::vector<Finding>& warnings) {
    std::set<std::string> used;
    for (const slot_annotation& slot : record.fields) {
        const std::string export_path(slot.export_path);
        const auto fits = [&](const Picture& p) {
            return p.width == slot.width && p.height == slot.height;
        };
        // 0 × 0: a picture already reported for its header, judged no further.
        const auto judged = [](const Picture& p) { return p.width == 0 || p.height == 0; };
        if (slot.kind == slot_kind::sprite) {
            const auto found =
                std::find_if(pictures.begin(), pictures.end(),
                             [&](const Picture& p) { return p.path == export_path; });
            if (found == pictures.end()) {
                if (whole_package) {
                    problems.push_back({export_path, fmt::format("missing: {} needs a {} picture",
                                                                 slot.name, size_text(slot))});
                }
                continue;
            }
            used.insert(export_path);
            if (!judged(*found) && !fits(*found)) {
                problems.push_back(
                    {export_path, fmt::format("it is {}, {} needs {}", size_text(*found), slot.name,
                                              size_text(slot))});
            }
        } else if (slot.kind == slot_kind::sprites_folder) {
            int fitting = 0;
            bool any = false;
            for (const Picture& p : pictures) {
                if (!directly_in(p.path, export_path)) {
                    continue;
                }
                any = true;
                used.insert(p.path);
                if (fits(p)) {
                    ++fitting;
                } else if (!judged(p)) {
                    problems.push_back(
                        {p.path, fmt::format("it is {}, {} needs pictures of {}", size_text(p),
                                             slot.name, size_text(slot))});
                }
            }
            if (fitting < slot.least_count && (any || whole_package)) {
                problems.push_back(
                    {export_path, fmt::format("it holds {} picture{} of {}, {} needs at least {}",
                                              fitting, fitting == 1 ? "" : "s", size_text(slot),
                                              slot.name, slot.least_count)});
            }
        }
    }
    if (!whole_package) {
        return;
    }
    for (const Picture& p : pictures) {
        if (!used.contains(p.path)) {
            warnings.push_back({p.path, "no slot of the form uses it; it is copied as it is"});
        }
    }
}

void PackageCheck::CheckColors(const StaticDataGenerator::StaticPropsJson& props,
                               const record_annotation& record, std::vector<Finding>& bad,
                               std::vector<Finding>& unknown) {
    std::map<std::string, int> given;
    for (const auto& prop : props.string_props) {
        ++given[prop.prop_name];
    }
    std::set<std::string_view> known;
    for (const slot_annotation& slot : record.fields) {
        if (slot.kind != slot_kind::color) {
            continue;
        }
        const std::string name(slot.prop_name);
        known.insert(slot.prop_name);
        const auto it = given.find(name);
        if (it == given.end()) {
            bad.push_back({PROPS_FILE, fmt::format("{} is missing", name)});
        } else if (it->second > 1) {
            bad.push_back({PROPS_FILE, fmt::format("{} is given {} times", name, it->second)});
        }
    }
    for (const auto& prop : props.string_props) {
        if (!known.contains(prop.prop_name)) {
            unknown.push_back({PROPS_FILE, fmt::format("\"{}\" is no colour field of the form",
                                                       printable(prop.prop_name))});
        } else if (!engine::parse_html_color(prop.value).has_value) {
            bad.push_back({PROPS_FILE, fmt::format("{} \"{}\" is not a colour text (#RRGGBBAA)",
                                                   prop.prop_name, printable(prop.value))});
        }
    }
    for (const auto& prop : props.int_props) {
        unknown.push_back({PROPS_FILE, fmt::format("\"{}\" is no colour field of the form",
                                                   printable(prop.prop_name))});
    }
}

std::string PackageCheck::NulNamedEntry(const fs::path& archive) {
    const auto names = stored_names(archive);
    if (!names) {
        return {};
    }
    for (const std::string& name : *names) {
        if (name.find('\0') != std::string::npos) {
            return printable(name);
        }
    }
    return {};
}

std::string PackageCheck::NameProblem(const std::vector<std::string>& components) {
    for (const std::string& part : components) {
        if (part.size() > MAX_NAME_BYTES) {
            return fmt::format(
                "its name \"{}…\" is {} bytes long, past the {} bytes a file or "
                "folder name may have",
                printable(utf8_start(part, 32)), part.size(), MAX_NAME_BYTES);
        }
    }
    return {};
}

double PackageCheck::ContrastRatio(const engine::color& a, const engine::color& b) {
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

PackageCheck::Report PackageCheck::Check(const fs::path& path, const CaptionFit& fit) {
    Report report;
    report.path = path.string();
    std::error_code code;
    if (fs::is_directory(path, code)) {
        report.kind = "reskin_folder";
        check_reskin_folder(path, report);
        check_icon_package(path, report);
        check_captions(path, fit, report);
    } else if (!fs::is_regular_file(path, code)) {
        report.kind = "unknown";
        report.problems.push_back({"", "no package or reskin folder there"});
    } else if (path.extension() == ".reskin") {
        report.kind = "reskin";
        check_package(path, reskinScripts::game_record, "", report);
    } else if (path.extension() == ".icon") {
        report.kind = "icon";
        check_package(path, reskinScripts::icon_record, "", report);
    } else {
        report.kind = "unknown";
        report.problems.push_back(
            {"", "a package's name ends in .reskin (a game) or .icon (an icon)"});
    }
    return report;
}

std::string PackageCheck::ToJson(const Report& report) {
    engine::ordered_json json;
    json["path"] = report.path;
    json["kind"] = report.kind;
    json["problems"] = findings_json(report.problems);
    json["warnings"] = findings_json(report.warnings);
    return engine::dump_json(json, engine::json_readable_indent) + "\n";
}

std::string PackageCheck::ToText(const Report& report) {
    std::string text;
    const auto line = [&](const char* lead, const Finding& f) {
        text += fmt::format("{}{}{}\n", lead, f.entry.empty() ? printable(report.path) : f.entry,
                            ": " + f.problem);
    };
    for (const Finding& f : report.problems) {
        line("", f);
    }
    for (const Finding& f : report.warnings) {
        line("warning: ", f);
    }
    text += fmt::format("{}: {} problem{}, {} warning{}\n", printable(report.path),
                        report.problems.size(), report.problems.size() == 1 ? "" : "s",
                        report.warnings.size(), report.warnings.size() == 1 ? "" : "s");
    return text;
}

}  // namespace Core
