#include "reskin/store/icon_set.hpp"

#include <fcntl.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <stdio.h>
#include <stdlib.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>
#include <span>

#include "engine/formats/html_color.hpp"
#include "engine/formats/json_record.hpp"
#include "engine/formats/picture.hpp"
#include "engine/formats/zip_archive.hpp"
#include "engine/io/file_io.hpp"
#include "reskin/build/static_data_generator.hpp"
#include "reskin/build/utils.hpp"
#include "reskin/store/icon_layers.hpp"
#include "reskin/store/image_work_folders.hpp"

namespace Core {

namespace {

namespace fs = std::filesystem;

// A source larger than this is no icon: refused from its header, never decoded.
constexpr int MAX_SOURCE_SIDE = 8192;                     // pixels
constexpr std::uint64_t MAX_SOURCE_BYTES = 256ULL << 20;  // bytes
constexpr std::uint64_t MAX_PROPS_BYTES = 1ULL << 20;     // bytes of an icon package's props
constexpr const char* TOP_LEFT_PROP = "TopLeftColor";
// The folder a set is staged in, inside the output folder.
constexpr const char* STAGING_PREFIX = ".icon-set-";

void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

/// The number of colour components a JPEG's frame header gives (3 for RGB, 4 for CMYK or
/// YCCK); 0 when no frame header is found before the picture data.
int jpeg_components(std::span<const unsigned char> bytes) {
    std::size_t at = 2;  // after the start-of-image marker
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xFF) {
            return 0;
        }
        const unsigned marker = bytes[at + 1];
        if (marker == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) {
            return 0;  // end of image, or picture data: no frame header came first
        }
        const std::size_t length = (std::size_t{bytes[at + 2]} << 8) | bytes[at + 3];
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            return at + 9 < bytes.size() ? bytes[at + 9] : 0;
        }
        at += 2 + length;
    }
    return 0;
}

/// Decodes with stb_image into RGBA, or says why it cannot.
result<engine::picture> decode_with_stb(std::span<const unsigned char> bytes) {
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()),
                                                  &width, &height, &channels, 4);
    if (pixels == nullptr) {
        const char* reason = stbi_failure_reason();
        return fail_with(reason != nullptr ? reason : "it is damaged");
    }
    engine::picture picture{width, height, {}};
    picture.rgba.assign(pixels, pixels + std::size_t(width) * std::size_t(height) * 4);
    stbi_image_free(pixels);
    return picture;
}

result<void> write_file(const fs::path& staging, const std::string& relative,
                        const std::vector<unsigned char>& bytes) {
    const fs::path target = staging / relative;
    std::error_code code;
    fs::create_directories(target.parent_path(), code);
    if (code) {
        return fail_with(
            fmt::format("can't create {}: {}", target.parent_path().string(), code.message()));
    }
    if (std::string error; !engine::write_file_bytes(target, bytes, error)) {
        return fail_with(fmt::format("can't write {}: {}", target.string(), error));
    }
    return {};
}

/// An RGBA picture as an sRGB PNG with its alpha channel.
result<void> encode_rgba_png(const engine::picture& picture, std::vector<unsigned char>& out) {
    return IconLayers::EncodeSrgbPng(picture.rgba.data(), picture.width, picture.height, 4, out);
}

/// The colour of a picture that is one opaque colour throughout; nothing otherwise.
std::optional<std::array<unsigned char, 4>> one_opaque_colour(const engine::picture& picture) {
    const std::vector<unsigned char>& rgba = picture.rgba;
    if (rgba.size() < 4 || rgba[3] != 255) {
        return std::nullopt;
    }
    for (std::size_t i = 4; i + 3 < rgba.size(); i += 4) {
        if (!std::equal(rgba.begin(), rgba.begin() + 4, rgba.begin() + std::ptrdiff_t(i))) {
            return std::nullopt;
        }
    }
    return std::array<unsigned char, 4>{rgba[0], rgba[1], rgba[2], 255};
}

engine::picture filled(const std::array<unsigned char, 4>& colour, int side) {
    engine::picture out{side, side, {}};
    out.rgba.reserve(std::size_t(side) * side * 4);
    for (int i = 0; i < side * side; ++i) {
        out.rgba.insert(out.rgba.end(), colour.begin(), colour.end());
    }
    return out;
}

std::string contents_json() {
    engine::ordered_json images = engine::ordered_json::array();
    for (const IconSet::IosIcon& icon : IconSet::IosIcons()) {
        images.push_back({{"size", icon.size},
                          {"idiom", icon.idiom},
                          {"filename", IconSet::IosFileName(icon.pixels)},
                          {"scale", icon.scale}});
    }
    const engine::ordered_json contents = {{"images", images},
                                           {"info", {{"version", 1}, {"author", "reskin-tool"}}}};
    return contents.dump(2) + "\n";
}

/// Puts each entry of the new set (a file or folder in `staging`) in place in `output`: exchanged
/// with an entry of that name (the old one then goes with the staging folder) or renamed where
/// there is none. Every byte is written before the first rename, and a rename that fails undoes
/// the ones done, so `output` holds either the previous set or the whole new one; whatever
/// else the folder holds (other pictures of the build) stays.
result<void> move_into_place(const fs::path& staging, const fs::path& output,
                             const std::vector<std::string>& entries) {
    std::vector<std::pair<std::string, bool>> done;  // entry, whether it was exchanged
    for (const std::string& entry : entries) {
        const fs::path from = staging / entry;
        const fs::path to = output / entry;
        std::error_code code;
        const auto status = fs::symlink_status(to, code);
        const bool exists = fs::exists(status);
        const bool same_kind = fs::is_directory(fs::symlink_status(from, code))
                                   ? fs::is_directory(status)
                                   : fs::is_regular_file(status);
        int renamed = -1;
        if (exists && !same_kind) {
            errno = EEXIST;
        } else {
            renamed = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                                  exists ? RENAME_EXCHANGE : RENAME_NOREPLACE);
        }
        if (renamed != 0) {
            const std::string error =
                fmt::format("can't put {} in place: {}", to.string(),
                            exists && !same_kind ? "something else of that name is there"
                                                 : std::strerror(errno));
            for (auto it = done.rbegin(); it != done.rend(); ++it) {
                const fs::path back_from = staging / it->first;
                const fs::path back_to = output / it->first;
                if (it->second) {
                    ::renameat2(AT_FDCWD, back_from.c_str(), AT_FDCWD, back_to.c_str(),
                                RENAME_EXCHANGE);
                } else {
                    // The entry was new: it goes back into the staging folder, which goes.
                    ::renameat2(AT_FDCWD, back_to.c_str(), AT_FDCWD, back_from.c_str(),
                                RENAME_NOREPLACE);
                }
            }
            return fail_with(error);
        }
        done.emplace_back(entry, exists);
    }
    return {};
}

std::optional<engine::color> top_left_of(const StaticDataGenerator::StaticPropsJson& props) {
    for (const auto& prop : props.string_props) {
        if (prop.prop_name == TOP_LEFT_PROP) {
            const engine::optional_color colour = engine::parse_html_color(prop.value);
            if (colour.has_value) {
                return colour.value;
            }
        }
    }
    return std::nullopt;
}

/// The props.json inside an icon package; nothing when it cannot be read (the package then has
/// no props to offer, which is no failure).
std::optional<StaticDataGenerator::StaticPropsJson> package_props(const fs::path& package) {
    engine::zip_reader reader;
    std::string error;
    engine::zip_extract_options options;
    options.limits.max_bytes = MAX_PROPS_BYTES;
    if (!reader.open(package, options, error)) {
        return std::nullopt;
    }
    for (const engine::zip_entry& entry : reader.entries()) {
        if (entry.is_folder || entry.components.size() != 1 ||
            entry.components[0] != "props.json") {
            continue;
        }
        std::string text;
        const bool read = reader.read(
            entry,
            [&text](std::span<const unsigned char> bytes, std::string&) {
                text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                return true;
            },
            error);
        if (!read) {
            return std::nullopt;
        }
        return Utils::parseJsonObj<StaticDataGenerator::StaticPropsJson>(text,
                                                                         package / "props.json");
    }
    return std::nullopt;
}

/// The newest regular file directly in `folder` whose extension is `extension` (lower case).
std::optional<fs::path> newest_with(const fs::path& folder, const std::string& extension) {
    std::optional<fs::path> best;
    fs::file_time_type best_time;
    std::error_code code;
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        std::error_code ignored;
        if (!it->is_regular_file(ignored)) {
            continue;
        }
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext != extension) {
            continue;
        }
        const fs::file_time_type time = it->last_write_time(ignored);
        if (!best || time > best_time || (time == best_time && it->path() > *best)) {
            best = it->path();
            best_time = time;
        }
    }
    return best;
}

}  // namespace

const std::vector<IconSet::AndroidIcon>& IconSet::AndroidIcons() {
    static const std::vector<AndroidIcon> icons = {{"mipmap-mdpi", 48},
                                                   {"mipmap-hdpi", 72},
                                                   {"mipmap-xhdpi", 96},
                                                   {"mipmap-xxhdpi", 144},
                                                   {"mipmap-xxxhdpi", 192}};
    return icons;
}

const std::vector<IconSet::IosIcon>& IconSet::IosIcons() {
    static const std::vector<IosIcon> icons = {
        {"iphone", "20x20", "2x", 40},    {"iphone", "20x20", "3x", 60},
        {"iphone", "29x29", "2x", 58},    {"iphone", "29x29", "3x", 87},
        {"iphone", "40x40", "2x", 80},    {"iphone", "40x40", "3x", 120},
        {"iphone", "60x60", "2x", 120},   {"iphone", "60x60", "3x", 180},
        {"ipad", "20x20", "1x", 20},      {"ipad", "20x20", "2x", 40},
        {"ipad", "29x29", "1x", 29},      {"ipad", "29x29", "2x", 58},
        {"ipad", "40x40", "1x", 40},      {"ipad", "40x40", "2x", 80},
        {"ipad", "76x76", "1x", 76},      {"ipad", "76x76", "2x", 152},
        {"ipad", "83.5x83.5", "2x", 167}, {"ios-marketing", "1024x1024", "1x", 1024}};
    return icons;
}

std::string IconSet::IosFileName(int pixels) {
    return fmt::format("Icon-{}.png", pixels);
}

result<engine::picture> IconSet::ReadSource(const fs::path& path) {
    std::string error;
    const auto bytes = engine::read_file_bytes(path, error, MAX_SOURCE_BYTES);
    if (!bytes) {
        return fail_with(fmt::format("can't read the icon {}: {}", path.string(), error));
    }
    const auto size = engine::read_picture_size(*bytes);
    if (!size) {
        return fail_with(fmt::format("the icon {} is not a PNG or JPEG picture", path.string()));
    }
    if (size->width != size->height || size->width < MIN_SOURCE_SIDE ||
        size->width > MAX_SOURCE_SIDE) {
        return fail_with(fmt::format(
            "the icon {} is {}x{}: it must be a square picture of at least {}x{} (and at most "
            "{}x{})",
            path.string(), size->width, size->height, MIN_SOURCE_SIDE, MIN_SOURCE_SIDE,
            MAX_SOURCE_SIDE, MAX_SOURCE_SIDE));
    }
    auto picture = DecodePicture(*bytes);
    if (!picture || picture->width != size->width || picture->height != size->height) {
        const std::string why = !picture && !picture.error().empty()
                                    ? picture.error()
                                    : std::string("its size differs from its header");
        return fail_with(fmt::format("the icon {} does not decode: {}", path.string(), why));
    }
    return picture;
}

result<engine::picture> IconSet::DecodePicture(std::span<const unsigned char> bytes) {
    // SDL_image hands a CMYK or YCCK JPEG's four ink channels over as red, green, blue and
    // alpha, and its PNG decoder (libpng) prints its own complaint beside the tool's line:
    // stb_image converts the inks to RGB and says nothing. Other JPEGs decode as the game's do.
    const bool by_stb =
        engine::detect_picture_format(bytes) == engine::picture_format::png || IsInkJpeg(bytes);
    if (by_stb) {
        return decode_with_stb(bytes);
    }
    std::string error;
    if (auto picture = engine::decode_picture(bytes, error)) {
        return *std::move(picture);
    }
    return fail_with(error);
}

bool IconSet::IsInkJpeg(std::span<const unsigned char> bytes) {
    return engine::detect_picture_format(bytes) == engine::picture_format::jpeg &&
           jpeg_components(bytes) == 4;
}

result<void> IconSet::EncodePng(const unsigned char* pixels, int side, int channels,
                                std::vector<unsigned char>& out) {
    out.clear();
    if (stbi_write_png_to_func(append_bytes, &out, side, side, channels, pixels, side * channels) ==
        0) {
        return fail_with(fmt::format("can't encode a {}x{} PNG", side, side));
    }
    return {};
}

int IconSet::LayerPixels(const AndroidIcon& icon) {
    return icon.pixels * IconLayers::LAYER_DP / 48;
}

const std::vector<int>& IconSet::DesktopSizes() {
    static const std::vector<int> sizes = {16, 24, 32, 48, 64, 128, 256, 512};
    return sizes;
}

std::string IconSet::DesktopFile(int pixels) {
    return fmt::format("{0}/{1}x{1}/apps/{2}", DESKTOP_FOLDER, pixels, DESKTOP_ICON_NAME);
}

std::string IconSet::AdaptiveXml() {
    return fmt::format(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<adaptive-icon xmlns:android=\"http://schemas.android.com/apk/res/android\">\n"
        "    <background android:drawable=\"@mipmap/{}\"/>\n"
        "    <foreground android:drawable=\"@mipmap/{}\"/>\n"
        "    <monochrome android:drawable=\"@mipmap/{}\"/>\n"
        "</adaptive-icon>\n",
        fs::path(BACKGROUND_LAYER_NAME).stem().string(),
        fs::path(FOREGROUND_LAYER_NAME).stem().string(),
        fs::path(MONOCHROME_LAYER_NAME).stem().string());
}

result<std::vector<std::string>> IconSet::Write(const engine::picture& source,
                                                const fs::path& output, engine::color background) {
    return Write(IconLayers::FromPicture(source, background), output, background);
}

namespace {

/// The groups of a contact sheet, in the order it shows them.
enum sheet_group { stores, android, layers, desktop, sheet_groups };

/// The output folder as an absolute path, made when missing; an error when it cannot be made
/// or is no folder.
result<fs::path> output_folder(const fs::path& output) {
    fs::path target = engine::normal_absolute(output);
    std::error_code code;
    fs::create_directories(target, code);
    if (code || !fs::is_directory(target, code)) {
        return fail_with(fmt::format("can't write the icons to {}: {}", target.string(),
                                     code ? code.message() : "it is not a folder"));
    }
    return target;
}

/// `full` flattened over `background`, still four channels a pixel, every one opaque: what a
/// store shows as a full square.
engine::picture opaque_over(const engine::picture& full, engine::color background) {
    engine::picture flat = full;
    const std::vector<unsigned char> rgb = IconLayers::Flatten(full, background);
    for (std::size_t i = 0, o = 0; o + 2 < rgb.size(); i += 4, o += 3) {
        flat.rgba[i] = rgb[o];
        flat.rgba[i + 1] = rgb[o + 1];
        flat.rgba[i + 2] = rgb[o + 2];
        flat.rgba[i + 3] = 255;
    }
    return flat;
}

/// `from` at `side` pixels a side, resized only when it is not that size already.
engine::picture at_side(const engine::picture& from, int side) {
    return from.width == side ? from : IconLayers::Resize(from, side);
}

/// The files and folders of a set, directly in its folder: what is put in place as one.
std::vector<std::string> set_entries() {
    std::vector<std::string> entries;
    for (const IconSet::AndroidIcon& icon : IconSet::AndroidIcons()) {
        entries.push_back(icon.folder);
    }
    entries.push_back(IconSet::ADAPTIVE_FOLDER);
    entries.push_back(IconSet::STORE_ICON_NAME);
    entries.push_back(IconSet::IOS_SET_NAME);
    entries.push_back(IconSet::DESKTOP_FOLDER);
    return entries;
}

/// Writes the files of one set into its staging folder, step by step, keeping the list of what
/// it wrote and, when a contact sheet is asked for, the pictures on it. A step stops at the
/// first file that fails, saying why.
class set_writer {
  public:
    set_writer(const fs::path& staging, engine::color background,
               std::vector<std::vector<engine::picture>>* sheet)
        : _staging(staging), _background(background), _sheet(sheet) {
        if (_sheet != nullptr) {
            _sheet->assign(sheet_groups, {});
        }
    }

    /// Play's icon: 32 bits a pixel, every one of them opaque.
    result<void> store_icon(const engine::picture& flat_full) {
        const engine::picture store = at_side(flat_full, IconSet::STORE_ICON_SIDE);
        auto done = encode_rgba_png(store, _png).and_then([&] {
            return write_file(_staging, IconSet::STORE_ICON_NAME, _png);
        });
        if (!done) {
            return done;
        }
        _written.push_back(IconSet::STORE_ICON_NAME);
        show(stores, store);
        return {};
    }

    /// The asset catalogue: one opaque picture a size, largest first, and its Contents.json.
    result<void> ios_icons(const engine::picture& flat_full) {
        std::set<int> sides;
        for (const IconSet::IosIcon& icon : IconSet::IosIcons()) {
            sides.insert(icon.pixels);
        }
        for (auto side = sides.rbegin(); side != sides.rend(); ++side) {
            auto done = write_picture(
                std::string(IconSet::IOS_SET_NAME) + "/" + IconSet::IosFileName(*side),
                at_side(flat_full, *side), true, stores);
            if (!done) {
                return done;
            }
        }
        return write_text(std::string(IconSet::IOS_SET_NAME) + "/Contents.json", contents_json());
    }

    /// Android's legacy icons in the launcher's two shapes, both cut from one resize a density.
    result<void> android_legacy_icons(const IconArt& art) {
        std::vector<engine::picture> legacy;
        for (const IconSet::AndroidIcon& icon : IconSet::AndroidIcons()) {
            legacy.push_back(at_side(art.full, icon.pixels));
        }
        for (const auto& [name, outline] :
             {std::pair{IconSet::ANDROID_ICON_NAME, IconLayers::shape::rounded_square},
              std::pair{IconSet::ANDROID_ROUND_NAME, IconLayers::shape::circle}}) {
            for (std::size_t i = legacy.size(); i-- > 0;) {
                engine::picture shaped = legacy[i];
                if (art.full_square || outline == IconLayers::shape::circle) {
                    IconLayers::Cut(shaped, outline);
                }
                auto done = write_picture(IconSet::AndroidIcons()[i].folder + "/" + name, shaped,
                                          false, android);
                if (!done) {
                    return done;
                }
            }
        }
        return {};
    }

    /// The adaptive icon's background, foreground and monochrome layers at every density,
    /// largest first; the sheet shows the largest density's layers and what launchers make
    /// of them.
    result<void> adaptive_layers(const IconArt& art) {
        // A background of one opaque colour (a studio picture's) resizes to exactly that
        // colour, the alpha weighting dividing the filter's weights out again (true of every
        // 8-bit level): its layers are filled.
        const auto plain_background = one_opaque_colour(art.background);
        const auto& icons = IconSet::AndroidIcons();
        for (auto icon = icons.rbegin(); icon != icons.rend(); ++icon) {
            const int side = IconSet::LayerPixels(*icon);
            const std::optional<sheet_group> shown =
                icon == icons.rbegin() ? std::optional<sheet_group>(layers) : std::nullopt;
            const engine::picture background_layer =
                plain_background ? filled(*plain_background, side) : at_side(art.background, side);
            const engine::picture foreground = IconLayers::SafeZoneLayer(art.foreground, side);
            auto done =
                write_picture(icon->folder + "/" + IconSet::BACKGROUND_LAYER_NAME, background_layer,
                              true, shown)
                    .and_then([&] {
                        return write_picture(icon->folder + "/" + IconSet::FOREGROUND_LAYER_NAME,
                                             foreground, false, shown);
                    })
                    .and_then([&] {
                        return write_picture(icon->folder + "/" + IconSet::MONOCHROME_LAYER_NAME,
                                             IconLayers::Monochrome(foreground), false, shown);
                    });
            if (!done) {
                return done;
            }
            if (shown && showing()) {
                for (const auto outline :
                     {IconLayers::shape::circle, IconLayers::shape::rounded_square}) {
                    show(layers,
                         IconLayers::Preview(background_layer, foreground, icon->pixels, outline));
                }
            }
        }
        return {};
    }

    /// The two adaptive icon descriptions, which name the layers.
    result<void> adaptive_descriptions() {
        const std::string xml = IconSet::AdaptiveXml();
        for (const char* name : {"ic_launcher.xml", "ic_launcher_round.xml"}) {
            if (auto done = write_text(std::string(IconSet::ADAPTIVE_FOLDER) + "/" + name, xml);
                !done) {
                return done;
            }
        }
        return {};
    }

    /// The desktop's icon theme: the legacy square's shape at every size, largest first.
    result<void> desktop_icons(const IconArt& art) {
        const auto& sizes = IconSet::DesktopSizes();
        for (auto side = sizes.rbegin(); side != sizes.rend(); ++side) {
            engine::picture shaped = at_side(art.full, *side);
            if (art.full_square) {
                IconLayers::Cut(shaped, IconLayers::shape::rounded_square);
            }
            if (auto done = write_picture(IconSet::DesktopFile(*side), shaped, false, desktop);
                !done) {
                return done;
            }
        }
        return {};
    }

    /// The files written, relative to the set's folder, in the order they were.
    std::vector<std::string> written() && { return std::move(_written); }

  private:
    /// One picture of the set (flattened over the background when `opaque`, so three channels
    /// a pixel) and, on a sheet, in its group `on`.
    result<void> write_picture(const std::string& relative, const engine::picture& rgba,
                               bool opaque, std::optional<sheet_group> on) {
        const std::vector<unsigned char> rgb =
            opaque ? IconLayers::Flatten(rgba, _background) : std::vector<unsigned char>();
        auto done = IconLayers::EncodeSrgbPng(opaque ? rgb.data() : rgba.rgba.data(), rgba.width,
                                              rgba.height, opaque ? 3 : 4, _png)
                        .and_then([&] { return write_file(_staging, relative, _png); });
        if (!done) {
            return done;
        }
        _written.push_back(relative);
        if (on) {
            show(*on, rgba);
        }
        return {};
    }

    result<void> write_text(const std::string& relative, const std::string& content) {
        const std::vector<unsigned char> bytes(content.begin(), content.end());
        if (auto done = write_file(_staging, relative, bytes); !done) {
            return done;
        }
        _written.push_back(relative);
        return {};
    }

    bool showing() const { return _sheet != nullptr; }

    void show(sheet_group on, const engine::picture& shown) {
        if (showing()) {
            (*_sheet)[on].push_back(shown);
        }
    }

    const fs::path& _staging;
    const engine::color _background;
    std::vector<std::vector<engine::picture>>* const _sheet;
    std::vector<std::string> _written;
    std::vector<unsigned char> _png;  // the encoder's buffer, reused from picture to picture
};

}  // namespace

result<std::vector<std::string>> IconSet::Write(const IconArt& art, const fs::path& output,
                                                engine::color background,
                                                std::vector<std::vector<engine::picture>>* sheet) {
    const result<fs::path> target = output_folder(output);
    if (!target) {
        return fail_with(target.error());
    }
    // Staged inside the output folder, so that every rename stays on one file system; what a
    // killed run staged there is swept first.
    LockedWorkFolder::SweepLeftovers(*target, STAGING_PREFIX);
    const LockedWorkFolder staging(*target, STAGING_PREFIX);
    if (staging.Path().empty()) {
        return fail_with(staging.Error());
    }
    set_writer writer(staging.Path(), background, sheet);
    const engine::picture flat_full = opaque_over(art.full, background);
    auto done =
        writer.store_icon(flat_full)
            .and_then([&] { return writer.ios_icons(flat_full); })
            .and_then([&] { return writer.android_legacy_icons(art); })
            .and_then([&] { return writer.adaptive_layers(art); })
            .and_then([&] { return writer.adaptive_descriptions(); })
            .and_then([&] { return writer.desktop_icons(art); })
            .and_then([&] { return move_into_place(staging.Path(), *target, set_entries()); });
    if (!done) {
        return fail_with(done.error());
    }
    // The staging folder now holds the entries of the previous set, which go with it.
    return std::move(writer).written();
}

std::optional<fs::path> IconSet::NewestPng(const fs::path& folder) {
    return newest_with(folder, ".png");
}

std::optional<fs::path> IconSet::NewestPackage(const fs::path& folder) {
    return newest_with(folder, ".icon");
}

std::optional<engine::color> IconSet::IconPropsBackground(const fs::path& icons) {
    std::error_code code;
    const fs::path plain = icons / "props.json";
    if (fs::is_regular_file(plain, code)) {
        if (const auto props = Utils::getJsonObj<StaticDataGenerator::StaticPropsJson>(plain)) {
            return top_left_of(*props);
        }
        return std::nullopt;
    }
    if (const auto package = newest_with(icons, ".icon")) {
        if (const auto props = package_props(*package)) {
            return top_left_of(*props);
        }
    }
    return std::nullopt;
}

}  // namespace Core
