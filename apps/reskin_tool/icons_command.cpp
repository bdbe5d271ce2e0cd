/*
 * Makes the icon set of the current reskin in a fixed order: the arguments become a request, the
 * folders and the flattening colour are settled, the art is obtained, and the set is written and
 * listed on standard output. The art comes either from a studio's picture or from the game drawing
 * an icon package; both ways end in one Core::IconArt, so the writing part need not know which was
 * taken. A failure travels up as an empty optional or false. The background text is expected to
 * have passed check_icon_background before icons runs.
 */
#include "apps/reskin_tool/icons_command.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "apps/reskin_tool/work_folder.hpp"
#include "engine/core/log.hpp"
#include "engine/formats/html_color.hpp"
#include "engine/io/file_io.hpp"
#include "reskin/build/console_script_pathes.hpp"
#include "reskin/store/icon_layers.hpp"
#include "reskin/store/icon_renderer.hpp"
#include "reskin/store/icon_set.hpp"

namespace reskin_tool {

namespace fs = std::filesystem;

// Runs while the command line is still being read, so a bad colour is a usage error and icons
// never starts. An empty text does not reach it from there, as the reader calls an option's check
// only for a value that was given.
std::string check_icon_background(const std::string& value) {
    if (engine::parse_html_color(value).has_value) {
        return {};
    }
    return fmt::format("--background takes a colour such as \"#RRGGBBAA\", not '{}'", value);
}

namespace {

/// What `icons` was given beside its background.
struct icons_request {
    // Empty when no ICON was given; icon_art then looks for the newest package in the reskin's
    // icons folder.
    std::optional<fs::path> icon;
    std::optional<fs::path> game;
    std::optional<fs::path> sheet;
};

// Expects the operand first and then name and value pairs: {"art.png", "--sheet", "out.png"} gives
// icon = art.png and sheet = out.png. The test on i + 1 keeps the read of the value inside the
// list. A repeated option keeps its last value.
icons_request read_request(const std::vector<std::string>& args) {
    icons_request request;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if ((args[i] == "--game" || args[i] == "--sheet") && i + 1 < args.size()) {
            (args[i] == "--game" ? request.game : request.sheet) = fs::path(args[i + 1]);
            ++i;
        } else {
            request.icon = fs::path(args[i]);
        }
    }
    return request;
}

bool is_package(const fs::path& path) {
    std::string extension = path.extension().string();
    // The extension is compared in lower case, so ART.ICON is a package too. tolower is undefined
    // for negative values, hence the unsigned char parameter.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".icon";
}

/// The game that draws the icon: the one given, else the memory-game beside this program.
std::optional<fs::path> icon_game(const std::optional<fs::path>& given) {
    fs::path game;
    if (given) {
        game = engine::normal_absolute(*given);
    } else {
        std::error_code code;
        game = fs::read_symlink("/proc/self/exe", code).parent_path() / "memory-game";
    }
    std::error_code code;
    // A folder can carry the execute permission as well, so access alone would accept one; the
    // test for a regular file rules that out.
    if (!fs::is_regular_file(game, code) || ::access(game.c_str(), X_OK) != 0) {
        engine::log_error(fmt::format("not a program: {} (give the game with --game MEMORY_GAME)",
                                      game.string()));
        return std::nullopt;
    }
    return game;
}

/// The icon's art: the studio's picture, or the icon scene drawn from its package.
std::optional<Core::IconArt> icon_art(const icons_request& request, const fs::path& icon_folder,
                                      engine::color under) {
    // A picture needs no game: this branch returns before icon_game is called, so --game has no
    // effect with it. It is also the one branch that uses `under`.
    if (request.icon && !is_package(*request.icon)) {
        const auto picture = Core::IconSet::ReadSource(*request.icon);
        if (!picture) {
            engine::log_error(picture.error());
            return std::nullopt;
        }
        return Core::IconLayers::FromPicture(*picture, under);
    }
    const auto game = icon_game(request.game);
    if (!game) {
        return std::nullopt;
    }
    std::optional<fs::path> package = request.icon;
    if (!package) {
        package = Core::IconSet::NewestPackage(icon_folder);
        if (!package) {
            // Having no package is allowed, so this is an information line; an error line would
            // make the exit status 1 even though the icons get drawn. Render then receives the
            // empty optional.
            engine::log_info(
                fmt::format("no icon package (.icon) in {}: drawing the data path's own icon",
                            icon_folder.string()));
        }
    }
    // Declared in this scope so that the folder lasts until Render has returned and its art has
    // been taken.
    const work_folder work("reskin-icons-");
    if (work.path().empty()) {
        engine::log_error(work.error());
        return std::nullopt;
    }
    auto art = Core::IconRenderer::Render(*game, package, work.path());
    if (!art) {
        engine::log_error(art.error());
        return std::nullopt;
    }
    return *std::move(art);
}

bool write_sheet(const fs::path& file, const std::vector<std::vector<engine::picture>>& groups) {
    const engine::picture sheet = Core::IconLayers::Sheet(groups);
    std::vector<unsigned char> png;
    // The picture is encoded in memory first, so an encoding error returns before the target file
    // is touched. The 4 is the number of channels in `rgba`.
    if (auto encoded =
            Core::IconLayers::EncodeSrgbPng(sheet.rgba.data(), sheet.width, sheet.height, 4, png);
        !encoded) {
        engine::log_error(encoded.error());
        return false;
    }
    std::string error;
    // The length is given explicitly because PNG data contains zero bytes, at which a plain C
    // string would end.
    const std::string_view text(reinterpret_cast<const char*>(png.data()), png.size());
    if (!engine::replace_file_contents(file, text, error)) {
        engine::log_error(fmt::format("can't write the sheet {}: {}", file.string(), error));
        return false;
    }
    return true;
}

}  // namespace

bool icons(const std::vector<std::string>& args, const std::string& background) {
    const icons_request request = read_request(args);
    const auto icon_folder = Core::ConsoleScriptPathes::ReskinIconDir();
    const auto output = Core::ConsoleScriptPathes::IconOutputDir();
    if (!icon_folder || !output) {
        return false;  // no current reskin: the folders have said so
    }
    // The colour is chosen in the order --background, then the icon props in the reskin's icons
    // folder, then white.
    engine::color under = engine::white;
    if (!background.empty()) {
        // The result's `has_value` is not looked at here because check_icon_background has already
        // refused a text that does not parse.
        under = engine::parse_html_color(background).value;
    } else if (const auto props = Core::IconSet::IconPropsBackground(*icon_folder)) {
        under = *props;
    }
    const auto art = icon_art(request, *icon_folder, under);
    if (!art) {
        return false;
    }
    std::vector<std::vector<engine::picture>> groups;
    // The groups of pictures are asked for only when a sheet is wanted; otherwise Write gets a
    // null pointer and `groups` stays empty.
    const auto written =
        Core::IconSet::Write(*art, *output, under, request.sheet ? &groups : nullptr);
    if (!written) {
        engine::log_error(written.error());
        return false;
    }
    for (const std::string& file : *written) {
        const std::string line = (*output / file).lexically_normal().string() + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    // The sheet follows the icon set, which is written and listed by now: a failing sheet returns
    // false with the new icons already in place.
    if (request.sheet) {
        if (!write_sheet(*request.sheet, groups)) {
            return false;
        }
        const std::string line = engine::normal_absolute(*request.sheet).string() + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return true;
}

}  // namespace reskin_tool
