#include "apps/reskin_tool/images_command.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "apps/reskin_tool/tool_configuration.hpp"
#include "apps/reskin_tool/work_folder.hpp"
#include "engine/core/log.hpp"
#include "engine/io/file_io.hpp"
#include "reskin/build/console_config.hpp"
#include "reskin/store/icon_renderer.hpp"
#include "reskin/store/icon_set.hpp"
#include "reskin/store/image_renderer.hpp"
#include "reskin/store/image_steps.hpp"

namespace reskin_tool {
namespace {

namespace fs = std::filesystem;

// One seed for every picture: the store screenshots of two builds of a reskin show one deal.
constexpr std::uint64_t IMAGES_SEED = 1;

// X_OK on a folder only means that it may be searched, so access alone would let a folder pass as
// a program.
bool is_program(const fs::path& game) {
    std::error_code code;
    return fs::is_regular_file(game, code) && ::access(game.c_str(), X_OK) == 0;
}

/// The value of `name` among the command's further options, or empty text.
std::string option_value(const std::vector<std::string>& args, std::string_view name) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == name) {
            return args[i + 1];
        }
    }
    return {};
}

/// Gives the store screenshots the captions of the current reskin's captions file; false
/// (an error line says why) when the file is missing or wrong, before anything is drawn.
bool frame_shots(const Core::ConsoleConfig::Configuration& config,
                 std::vector<Core::ImageShot>& shots) {
    const fs::path file = fs::path(config.current_reskin) / Core::StoreCaptions::FILE_NAME;
    std::error_code code;
    if (!fs::exists(file, code)) {
        engine::log_error("images --frame: there is no captions file " + file.string());
        return false;
    }
    const auto captions = Core::StoreCaptions::read(
        file, Core::ImageSteps::scenesOf(config.scenes_for_cp_image, Core::ImageSteps::STORE_LIST));
    if (!captions) {
        return false;
    }
    Core::ImageSteps::frame(shots, *captions);
    return true;
}

// The icon form's choices of the reskin's icon package, in the work folder.
constexpr const char* ICON_CHOICES_FILE = "icon-choices.sqlite3";

/// Gives the icon preview's shots the reskin's own icon: the icon package that the icons step
/// draws the launcher's icons from (the newest `.icon` in the reskin's `icons/`), so that the
/// store's icon is the app's. False (an error line says why) for a package that is refused.
bool choose_icon(const Core::ConsoleConfig::Configuration& config, const fs::path& work,
                 std::vector<Core::ImageShot>& shots) {
    const bool wanted = std::any_of(shots.begin(), shots.end(), [](const Core::ImageShot& shot) {
        return Core::ImageSteps::captureButtonOf(shot.scene).has_value();
    });
    if (!wanted) {
        return true;
    }
    const fs::path folder = fs::path(config.current_reskin) / "icons";
    const std::optional<fs::path> package = Core::IconSet::NewestPackage(folder);
    if (!package) {
        // The data path's own icon, as the icons step draws it then (and says so).
        return true;
    }
    if (const auto written =
            Core::IconRenderer::WriteFormChoices(*package, work, work / ICON_CHOICES_FILE);
        !written) {
        engine::log_error(written.error());
        return false;
    }
    Core::ImageSteps::chooseIcon(shots, ICON_CHOICES_FILE);
    return true;
}

}  // namespace

bool images(const std::vector<std::string>& args, const std::string& flag) {
    const std::string game = option_value(args, "--game");
    if (game.empty()) {
        engine::log_error("images needs --game PATH_TO_MEMORY_GAME");
        return false;
    }
    const fs::path program = engine::normal_absolute(game);
    if (!is_program(program)) {
        engine::log_error("not a program: " + program.string());
        return false;
    }
    const auto config = read_tool_configuration();
    if (!config) {
        return false;
    }
    auto shots = Core::ImageSteps::plan(*config);
    if (!shots || (flag == "--frame" && !frame_shots(*config, *shots))) {
        return false;
    }
    const work_folder work("reskin-images-");
    if (work.path().empty()) {
        engine::log_error(work.error());
        return false;
    }
    if (!choose_icon(*config, work.path(), *shots)) {
        return false;
    }
    Core::ImageRenderer renderer(program, work.path(), IMAGES_SEED);
    std::size_t failed = 0;
    const auto printed = [](const Core::ImageShot& shot) {
        std::fputs((shot.file.lexically_normal().string() + "\n").c_str(), stdout);
        std::fflush(stdout);
    };
    switch (renderer.render(*shots, printed, failed)) {
        case Core::ImageRenderer::Outcome::written:
            break;
        case Core::ImageRenderer::Outcome::no_such_scene: {
            const Core::ImageShot& shot = (*shots)[failed];
            engine::log_error(
                fmt::format("{}: the game has no scene named {}", shot.list, shot.scene));
            return false;
        }
        case Core::ImageRenderer::Outcome::failed:
            return false;
    }
    return true;
}

}  // namespace reskin_tool
