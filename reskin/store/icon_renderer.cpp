/*
 * Gets the art of a store icon by having the game draw it in a child process. A package's pictures
 * and colours are checked and copied into the work folder, then written as form choices into one
 * preferences database a drawing; one script takes the game through all four drawings, and the
 * screenshots are read back and the last two combined into a picture with its own transparency.
 * Writing the choices alone stops after the database. The preferences object is shared by the
 * whole process and pointed at each database in turn, so these calls must not overlap with other
 * use of it.
 */
#include "reskin/store/icon_renderer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "engine/formats/html_color.hpp"
#include "engine/formats/zip_archive.hpp"
#include "engine/io/child_process.hpp"
#include "engine/io/file_io.hpp"
#include "engine/platform/preferences.hpp"
#include "reskin/build/static_data_generator.hpp"
#include "reskin/build/tooling_settings.hpp"
#include "reskin/build/utils.hpp"
#include "reskin/store/icon_set.hpp"

namespace Core {
namespace {

namespace fs = std::filesystem;

/// One quarter of the icon form: its picture and colour inputs and their names in a package.
struct quarter_slot {
    // Follows PICTURE_KEY in the preferences key: the first quarter's picture is kept under
    // "img_inptmem_icon1", its colour under "clr_pckrmem_icon2".
    const char* picture_id;
    const char* picture_entry;  // under Assets/GameIcon/Pics/
    const char* colour_id;
    // Compared exactly with the property names in props.json, so the spelling here is part of the
    // package format.
    const char* colour_prop;
};

// In the form's order, which is also the order of its inputs from the top.
constexpr std::array<quarter_slot, 4> QUARTERS = {{
    {"mem_icon1", "TopLeftdSprite.png", "mem_icon2", "TopLeftColor"},
    {"mem_icon3", "TopRightSprite.png", "mem_icon4", "RightLeftColor"},
    {"mem_icon5", "BottomRightSprite.png", "mem_icon6", "BottomRightColor"},
    {"mem_icon7", "BottomLeftSprite.png", "mem_icon8", "BottomLeftColor"},
}};
constexpr int PICTURE_SIDE = 300;  // the form takes a quarter's picture at this size only
// 64 MiB (67,108,864 bytes), given to the zip reader as its limit before the package is opened.
constexpr std::uint64_t MAX_PACKAGE_BYTES = 64ULL << 20;
// A loopback address: what the game probes during a drawing stays on this machine.
constexpr const char* LOCAL_PROBE = "http://127.0.0.1:9/";

/// What a package gives a quarter: its picture file in the work folder, its colour text.
struct quarter_choice {
    // Empty when the package has no such entry; write_choices then writes no key for it.
    std::optional<fs::path> picture;
    std::optional<std::string> colour;
};

/// One drawing of the scene: what each quarter is given.
struct drawing {
    // Indexed as QUARTERS is: the same position gives the ids under which a choice is kept.
    std::array<quarter_choice, 4> quarters;
    // A bare name, which the script gives the game as it is and Render looks up in the work
    // folder.
    std::string file;
};

/// What the icon package chooses for each quarter, its pictures copied into `work`.
result<std::array<quarter_choice, 4>> read_package(const fs::path& package, const fs::path& work) {
    std::array<quarter_choice, 4> chosen;
    std::string error;
    engine::zip_reader reader;
    engine::zip_extract_options options;
    options.limits.max_bytes = MAX_PACKAGE_BYTES;
    if (!reader.open(package, options, error)) {
        return fail_with(
            fmt::format("can't read the icon package {}: {}", package.string(), error));
    }
    // No entry is required: unknown names are skipped, and a quarter the package doesn't mention
    // keeps empty choices. A known entry that is bad refuses the whole package.
    for (const engine::zip_entry& entry : reader.entries()) {
        if (entry.is_folder) {
            continue;
        }
        std::string bytes;
        // Appends rather than assigns, so that an entry handed over in several parts ends up
        // whole; `bytes` starts empty for each entry.
        const auto collect = [&bytes](std::span<const unsigned char> part, std::string&) {
            bytes.append(reinterpret_cast<const char*>(part.data()), part.size());
            return true;
        };
        const auto& c = entry.components;
        if (c.size() == 1 && c[0] == "props.json") {
            if (!reader.read(entry, collect, error)) {
                return fail_with(
                    fmt::format("can't read {}/props.json: {}", package.string(), error));
            }
            const auto props = Utils::parseJsonObj<StaticDataGenerator::StaticPropsJson>(
                bytes, package / "props.json");
            if (!props) {
                return fail_with(fmt::format("{}/props.json does not parse", package.string()));
            }
            for (const auto& prop : props->string_props) {
                for (std::size_t q = 0; q < QUARTERS.size(); ++q) {
                    if (prop.prop_name != QUARTERS[q].colour_prop) {
                        continue;
                    }
                    // The colour is parsed only to check it. The text itself is passed on
                    // unchanged, since the form's preferences hold text.
                    if (!engine::parse_html_color(prop.value).has_value) {
                        return fail_with(fmt::format("{}/props.json: {} is no colour: '{}'",
                                                     package.string(), prop.prop_name, prop.value));
                    }
                    chosen[q].colour = prop.value;
                }
            }
            continue;
        }
        // Exactly four components: a picture in a deeper folder, or a props.json below the root,
        // is not taken.
        if (c.size() != 4 || c[0] != "Assets" || c[1] != "GameIcon" || c[2] != "Pics") {
            continue;
        }
        for (std::size_t q = 0; q < QUARTERS.size(); ++q) {
            if (c[3] != QUARTERS[q].picture_entry) {
                continue;
            }
            if (!reader.read(entry, collect, error)) {
                return fail_with(
                    fmt::format("can't read {}/{}: {}", package.string(), entry.name, error));
            }
            // A view into `bytes`, not a copy: it must not be used once `bytes` is reassigned
            // below.
            const std::span<const unsigned char> data(
                reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
            const auto refused = [&] {
                return fail_with(
                    fmt::format("{}/{}: the icon form takes a {}x{} PNG or JPEG picture",
                                package.string(), entry.name, PICTURE_SIDE, PICTURE_SIDE));
            };
            // The size is the header's before anything is decoded: a small entry may claim a
            // picture of gigabytes. Then it is decoded whole, as the form does: a picture it
            // refused would leave the scene's own.
            const std::optional<engine::picture_size> size = engine::read_picture_size(data);
            if (!size || size->width != PICTURE_SIDE || size->height != PICTURE_SIDE) {
                return refused();
            }
            const auto picture = IconSet::DecodePicture(data);
            if (!picture || picture->width != PICTURE_SIDE || picture->height != PICTURE_SIDE) {
                return refused();
            }
            // The game would draw a CMYK or YCCK JPEG's inks as colours: it is given the picture
            // converted, as a single source picture is.
            const bool converted = IconSet::IsInkJpeg(data);
            std::vector<unsigned char> png;
            // Only an ink JPEG is encoded again; any other picture goes to the game byte for byte
            // as the package has it.
            if (converted && !engine::encode_png(*picture, png, error)) {
                return fail_with(fmt::format("{}/{}: {}", package.string(), entry.name, error));
            }
            if (converted) {
                bytes.assign(png.begin(), png.end());
            }
            // The quarter's index keeps the names apart: the top left picture becomes
            // quarter-0.png, the bottom left one quarter-3.png.
            const fs::path file =
                work /
                fmt::format("quarter-{}{}", q,
                            converted ? std::string(".png") : fs::path(c[3]).extension().string());
            if (!engine::write_text_file(file, bytes, error)) {
                return fail_with(fmt::format("can't write {}: {}", file.string(), error));
            }
            // The choice is a path, not the pixels, so the work folder must last until the game
            // has read the file.
            chosen[q].picture = file;
        }
    }
    return chosen;
}

// The icon form restores each input from the preferences under its key (this prefix and the
// input's id), as a designer's last choices come back: the package's choices go in that way.
constexpr const char* PICTURE_KEY = "img_inpt";
constexpr const char* COLOUR_KEY = "clr_pckr";

/// Writes `d`'s choices into the preferences database `file`, as the form would keep them.
result<void> write_choices(const fs::path& file, const drawing& d) {
    // The path is set before the instance is asked for, so that the choices go into this database.
    engine::preferences::set_path(file);
    engine::preferences& store = engine::preferences::instance();
    // A store that is read-only or lives in memory leaves nothing in the file for the game to
    // find, so it counts as a failure from the start.
    bool kept = !store.read_only() && !store.in_memory();
    for (std::size_t q = 0; q < d.quarters.size(); ++q) {
        const quarter_choice& choice = d.quarters[q];
        if (choice.picture) {
            // set_text stands before `&& kept` so that it still runs after an earlier failure, and
            // `kept` stays false once it is.
            kept = store.set_text(std::string(PICTURE_KEY) + QUARTERS[q].picture_id,
                                  choice.picture->string()) &&
                   kept;
        }
        if (choice.colour) {
            kept =
                store.set_text(std::string(COLOUR_KEY) + QUARTERS[q].colour_id, *choice.colour) &&
                kept;
        }
    }
    // Closed on failure too, and before the game opens the file: the next drawing needs the shared
    // instance for another database.
    engine::preferences::close_instance();
    if (!kept) {
        return fail_with(fmt::format("can't write the icon form's choices into {}", file.string()));
    }
    return {};
}

/// A launch of the icon form, which restores its choices from `prefs`, whose Play opens the
/// scene, drawn without its mask into `d.file`.
std::string drawing_script(const drawing& d, const std::string& prefs) {
    // The order counts: the preferences are named before the form's scene loads, because the form
    // restores its inputs from them, and the mask, button and message are hidden only after Play
    // has opened the scene they are in. The size is set last, with a frame drawn at it before the
    // screenshot.
    return fmt::format(
        "prefs {0}\nscene GameIconGenerator\nframes 2\nclick reskin_canvas/actions/Play\nframes "
        "2\nhide icon_canvas/Mask\nhide icon_canvas/TakeShootBtn\nhide icon_canvas/Message\nsize "
        "{1} {1}\nframes 1\nscreenshot {2}\n",
        prefs, IconRenderer::SIDE, d.file);
}

// Trailing line ends go first, or the last line would be empty: "a\nb\n" gives "b". Text without a
// line break comes back whole, and empty text stays empty.
std::string last_line(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    const std::size_t newline = text.rfind('\n');
    return std::string(newline == std::string_view::npos ? text : text.substr(newline + 1));
}

// A file that is absent, does not decode or has another size gives the same error, as each means
// the game did not make the drawing asked for.
result<engine::picture> read_drawing(const fs::path& file) {
    std::string error;
    const auto bytes = engine::read_file_bytes(file, error);
    std::optional<engine::picture> picture;
    if (bytes) {
        picture = engine::decode_picture(*bytes, error);
    }
    if (!picture || picture->width != IconRenderer::SIDE || picture->height != IconRenderer::SIDE) {
        return fail_with(fmt::format("the game drew no {0}x{0} icon into {1}", IconRenderer::SIDE,
                                     file.string()));
    }
    return *std::move(picture);
}

}  // namespace

result<IconArt> IconRenderer::Render(const fs::path& game, const std::optional<fs::path>& package,
                                     const fs::path& work) {
    // Without a package these stay empty, and the first drawing shows the scene with no choices
    // written.
    std::array<quarter_choice, 4> chosen;
    if (package) {
        auto read = read_package(*package, work);
        if (!read) {
            return fail_with(read.error());
        }
        chosen = *std::move(read);
    }
    std::string error;
    // A clear picture in every quarter leaves the colours alone.
    const fs::path clear = work / "clear.png";
    // 300 × 300 × 4 = 360,000 zero bytes, so alpha is 0 throughout. It has the one size the form
    // takes.
    engine::picture nothing{
        PICTURE_SIDE, PICTURE_SIDE,
        std::vector<unsigned char>(std::size_t{PICTURE_SIDE} * PICTURE_SIDE * 4, 0)};
    std::vector<unsigned char> png;
    if (!engine::encode_png(nothing, png, error) || !engine::write_file_bytes(clear, png, error)) {
        return fail_with(fmt::format("can't write {}: {}", clear.string(), error));
    }
    // The positions matter: the result at the end takes the drawings by index.
    std::array<drawing, 4> drawings;
    drawings[0] = {chosen, "full.png"};
    drawings[1] = {chosen, "colours.png"};
    drawings[2] = {chosen, "over-black.png"};
    drawings[3] = {chosen, "over-white.png"};
    // Drawing 0 keeps the package's choices. The colours of 2 and 3 are set in every quarter, even
    // one the package gave none, since recovering alpha needs known black and white behind the
    // whole picture.
    for (std::size_t q = 0; q < 4; ++q) {
        drawings[1].quarters[q].picture = clear;
        drawings[2].quarters[q].colour = "#000000FF";
        drawings[3].quarters[q].colour = "#FFFFFFFF";
    }
    std::string script;
    for (std::size_t i = 0; i < drawings.size(); ++i) {
        // A database for each drawing, because an absent choice writes no key: in a shared one,
        // the value of an earlier drawing would remain. The script uses the bare name, the write
        // here the full path.
        const std::string prefs = fmt::format("drawing-{}.sqlite3", i);
        if (auto kept = write_choices(work / prefs, drawings[i]); !kept) {
            return fail_with(kept.error());
        }
        script += drawing_script(drawings[i], prefs);
    }
    if (!engine::write_text_file(work / "icon.txt", script, error)) {
        return fail_with(fmt::format("can't write {}: {}", (work / "icon.txt").string(), error));
    }
    // The data path is made absolute because the game runs in the work folder, where a relative
    // one would lead elsewhere; the script and preferences names are relative to that folder on
    // purpose.
    const std::vector<std::string> argv = {
        game.string(), "--headless",
        "--data-path", engine::normal_absolute(data_path()).string(),
        "--prefs",     "launch.sqlite3",
        "--probe-url", LOCAL_PROBE,
        "--lang",      "en",
        "--seed",      "1",
        "--script",    "icon.txt",
    };
    const engine::program_result run = engine::run_program(game, argv, work);
    // Checked before the status, which tells something only of a program that started.
    if (!run.start_error.empty()) {
        return fail_with(fmt::format("can't start {}: {}", game.string(), run.start_error));
    }
    if (run.status != 0) {
        return fail_with(fmt::format("the icon scene: the game ended with status {}: {}",
                                     run.status, last_line(run.err)));
    }
    std::array<engine::picture, 4> drawn;
    // A status of 0 doesn't prove that the screenshots were made, so each is read and its size
    // checked.
    for (std::size_t i = 0; i < drawings.size(); ++i) {
        auto picture = read_drawing(work / drawings[i].file);
        if (!picture) {
            return fail_with(picture.error());
        }
        drawn[i] = std::move(*picture);
    }
    return IconArt{std::move(drawn[0]), std::move(drawn[1]), RecoverAlpha(drawn[2], drawn[3]),
                   true};
}

// Only the quarters of the drawing are filled, as write_choices doesn't look at its file name. The
// database refers to pictures in `work`, which must be kept as long as `prefs` is in use.
result<void> IconRenderer::WriteFormChoices(const fs::path& package, const fs::path& work,
                                            const fs::path& prefs) {
    auto quarters = read_package(package, work);
    if (!quarters) {
        return fail_with(quarters.error());
    }
    drawing chosen;
    chosen.quarters = std::move(*quarters);
    return write_choices(prefs, chosen);
}

engine::picture IconRenderer::RecoverAlpha(const engine::picture& over_black,
                                           const engine::picture& over_white) {
    // Starts fully transparent, and is returned so, at the size of `over_black`, when the two
    // pictures' sizes differ.
    engine::picture out{over_black.width, over_black.height,
                        std::vector<unsigned char>(over_black.rgba.size(), 0)};
    if (over_white.rgba.size() != over_black.rgba.size()) {
        return out;
    }
    // Over black a pixel is c·a, over white c·a + (1 − a): their difference is 1 − a.
    for (std::size_t i = 0; i + 3 < out.rgba.size(); i += 4) {
        // The gap is the same in each channel but for rounding, so the three are summed and
        // averaged. A grey pixel of 100 over black and 228 over white has a gap of 128, so alpha
        // is 255 − 128 = 127.
        int gap = 0;
        for (int c = 0; c < 3; ++c) {
            gap += int{over_white.rgba[i + c]} - int{over_black.rgba[i + c]};
        }
        const int alpha = std::clamp(255 - static_cast<int>(std::lround(gap / 3.0)), 0, 255);
        // Nothing was drawn here: the pixel stays zero, and the division by alpha below is
        // avoided.
        if (alpha == 0) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            // Divides the alpha back out: 100 × 255 / 127 gives 201. Rounding can carry this past
            // the top, as 128 at alpha 127 gives 257, hence the clamp before the cast, which would
            // wrap it to 1.
            const long straight = std::lround(over_black.rgba[i + c] * 255.0 / alpha);
            out.rgba[i + c] = static_cast<unsigned char>(std::clamp(straight, 0L, 255L));
        }
        out.rgba[i + 3] = static_cast<unsigned char>(alpha);
    }
    return out;
}

}  // namespace Core
