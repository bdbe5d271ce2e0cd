/*
 * Turns one source picture into an icon set: finds the picture, reads it, settles the colour to
 * lay under it and writes the set, ending at the first step that fails. The colour text is checked
 * before the command runs, which is why icons takes the parsed value without testing it again.
 */
#include "apps/reskin_tool/icons_command.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "engine/core/log.hpp"
#include "engine/platform/html_color.hpp"
#include "reskin/tooling/console_script_pathes.hpp"
#include "reskin/tooling/icon_set.hpp"

namespace reskin_tool {

namespace fs = std::filesystem;

std::string check_icon_background(const std::string& value) {
    if (engine::parse_html_color(value).has_value) {
        return {};
    }
    return fmt::format("--background takes a colour such as \"#RRGGBBAA\", not '{}'", value);
}

bool icons(const std::vector<std::string>& args, const std::string& background) {
    const auto icon_folder = Core::ConsoleScriptPathes::ReskinIconDir();
    const auto output = Core::ConsoleScriptPathes::IconOutputDir();
    if (!icon_folder || !output) {
        return false;  // no current reskin: the folders have said so
    }
    // A given ICON wins, and the icons folder is searched only when there is none.
    fs::path source;
    if (!args.empty()) {
        source = args.front();
    } else if (const auto newest = Core::IconSet::NewestPng(*icon_folder)) {
        source = *newest;
    } else {
        engine::log_error(
            fmt::format("no PNG icon in {}: save one from the icon preview (memory-game --scene "
                        "GameIconGenerator, Play, Save icon) or give ICON",
                        icon_folder->string()));
        return false;
    }
    std::string error;
    const auto picture = Core::IconSet::ReadSource(source, error);
    if (!picture) {
        engine::log_error(error);
        return false;
    }
    // White stays unless the option or the icon props name a colour. The option wins, and the
    // props are then not read.
    engine::color under = engine::white;
    if (!background.empty()) {
        under = engine::parse_html_color(background).value;
    } else if (const auto props = Core::IconSet::IconPropsBackground(*icon_folder)) {
        under = *props;
    }
    const auto written = Core::IconSet::Write(*picture, *output, under, error);
    if (!written) {
        engine::log_error(error);
        return false;
    }
    // Paths are printed only once Write has succeeded, so a failed run lists no file.
    for (const std::string& file : *written) {
        const std::string line = (*output / file).lexically_normal().string() + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return true;
}

}  // namespace reskin_tool
