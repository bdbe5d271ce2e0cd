#include "reskin/tooling/image_renderer.hpp"

#include <fmt/format.h>

#include "engine/core/log.hpp"
#include "engine/platform/child_process.hpp"
#include "engine/platform/file_io.hpp"
#include "engine/platform/picture.hpp"
#include "reskin/tooling/tooling_settings.hpp"

namespace Core {
namespace {

namespace fs = std::filesystem;

// The picture is written by the game into the work folder, its working folder, under this
// name: the script then holds no path from outside.
constexpr const char* SHOT_FILE = "shot.png";
constexpr const char* SCRIPT_FILE = "shot.txt";
constexpr const char* PREFS_FILE = "prefs.sqlite3";
constexpr const char* PLAYED_PREFS_FILE = "played.sqlite3";
constexpr const char* PREFS_SUFFIXES[] = {"", "-wal", "-shm", "-journal"};
// The connectivity probe of the menu asks this closed local port, so no run reaches out.
constexpr const char* LOCAL_PROBE = "http://127.0.0.1:9/";

std::string last_line(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    const std::size_t newline = text.rfind('\n');
    return std::string(newline == std::string_view::npos ? text : text.substr(newline + 1));
}

std::string describe(const ImageShot& shot) {
    return fmt::format("{} {} {}x{}", shot.scene, shot.language, shot.width, shot.height);
}

}  // namespace

ImageRenderer::ImageRenderer(fs::path game, fs::path work_folder, std::uint64_t seed)
    : _game(std::move(game)), _work(std::move(work_folder)), _seed(seed) {}

bool ImageRenderer::run_game(const ImageShot& shot, const std::string& script, std::string& out,
                             bool& unknown_scene) {
    unknown_scene = false;
    std::string error;
    if (!engine::write_text_file(_work / SCRIPT_FILE, script, error)) {
        engine::log_error(fmt::format("can't write {}: {}", (_work / SCRIPT_FILE).string(), error));
        return false;
    }
    // Each run starts from the preferences of a game launched once before: on the very first
    // launch the easy level deals every attempt as a match, and runs must not change the
    // deals of later runs either.
    for (const char* suffix : PREFS_SUFFIXES) {
        std::error_code code;
        const fs::path from = _work / (std::string(PLAYED_PREFS_FILE) + suffix);
        const fs::path to = _work / (std::string(PREFS_FILE) + suffix);
        fs::remove(to, code);
        if (_played && fs::exists(from, code)) {
            fs::copy_file(from, to, code);
            if (code) {
                engine::log_error(fmt::format("can't copy {}: {}", from.string(), code.message()));
                return false;
            }
        }
    }
    std::vector<std::string> argv = {
        _game.string(), "--headless",
        "--data-path",  engine::normal_absolute(data_path()).string(),
        "--prefs",      (_work / PREFS_FILE).string(),
        "--probe-url",  LOCAL_PROBE,
        "--window",     fmt::format("{}x{}", shot.width, shot.height),
        "--lang",       shot.language,
        "--seed",       std::to_string(_seed),
        "--script",     SCRIPT_FILE,
    };
    // A level is opened from the menu by the script; any other scene directly.
    if (!ImageSteps::menuButtonOf(shot.scene)) {
        argv.insert(argv.end() - 2, {"--scene", shot.scene});
    }
    const engine::program_result run = engine::run_program(_game, argv, _work);
    if (!run.start_error.empty()) {
        engine::log_error(fmt::format("can't start {}: {}", _game.string(), run.start_error));
        return false;
    }
    if (run.status != 0) {
        if (run.err.find(fmt::format("no scene named '{}'", shot.scene)) != std::string::npos) {
            unknown_scene = true;
            return false;
        }
        engine::log_error(fmt::format("{}: the game ended with status {}: {}", describe(shot),
                                      run.status, last_line(run.err)));
        return false;
    }
    out = run.out;
    return true;
}

bool ImageRenderer::place(const ImageShot& shot) {
    std::string error;
    const fs::path drawn = _work / SHOT_FILE;
    const auto bytes = engine::read_file_bytes(drawn, error);
    if (!bytes) {
        engine::log_error(fmt::format("{}: the game wrote no picture: {}", describe(shot), error));
        return false;
    }
    const std::optional<engine::picture_size> size = engine::read_picture_size(*bytes);
    if (!size || size->width != shot.width || size->height != shot.height) {
        engine::log_error(fmt::format("{}: the game drew {}x{}, not {}x{}", describe(shot),
                                      size ? size->width : 0, size ? size->height : 0, shot.width,
                                      shot.height));
        return false;
    }
    // Written beside the target, synced and renamed: an interrupted step leaves no half file.
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!engine::replace_file_contents(shot.file, text, error)) {
        engine::log_error(fmt::format("can't write {}: {}", shot.file.string(), error));
        return false;
    }
    std::error_code ignored;
    fs::remove(drawn, ignored);
    return true;
}

bool ImageRenderer::play_once() {
    ImageShot launch;
    launch.scene = "start_scene";
    launch.language = "en";
    launch.width = 640;
    launch.height = 480;
    std::string out;
    bool unknown_scene = false;
    if (!run_game(launch, "frames 1\n", out, unknown_scene)) {
        return false;
    }
    std::error_code code;
    for (const char* suffix : PREFS_SUFFIXES) {
        const fs::path from = _work / (std::string(PREFS_FILE) + suffix);
        if (fs::exists(from, code)) {
            fs::rename(from, _work / (std::string(PLAYED_PREFS_FILE) + suffix), code);
        }
    }
    _played = !code;
    if (!_played) {
        engine::log_error(
            fmt::format("can't keep the preferences in {}: {}", _work.string(), code.message()));
    }
    return _played;
}

ImageRenderer::Outcome ImageRenderer::render(const ImageShot& shot) {
    if (!_played && !play_once()) {
        return Outcome::failed;
    }
    std::error_code ignored;
    fs::remove(_work / SHOT_FILE, ignored);
    std::string out;
    bool unknown_scene = false;
    const std::optional<std::string> menu_button = ImageSteps::menuButtonOf(shot.scene);
    const std::optional<std::string> capture_button = ImageSteps::captureButtonOf(shot.scene);
    const std::string script = capture_button
                                   ? ImageSteps::captureScript(SHOT_FILE, *capture_button)
                                   : ImageSteps::stillScript(SHOT_FILE, menu_button);
    if (!run_game(shot, script, out, unknown_scene)) {
        return unknown_scene ? Outcome::no_such_scene : Outcome::failed;
    }
    if (shot.turn_a_pair) {
        // The same seed deals the same board again, so the pair read from the first run is
        // still a pair in the second. A scene without cards keeps the first run's picture.
        if (const auto pair = ImageSteps::pickPair(out)) {
            fs::remove(_work / SHOT_FILE, ignored);
            if (!run_game(shot, ImageSteps::pairScript(SHOT_FILE, menu_button, *pair), out,
                          unknown_scene)) {
                return Outcome::failed;
            }
            const int up = ImageSteps::facesUp(out);
            if (up != 2) {
                engine::log_error(
                    fmt::format("{}: {} cards show their faces, not the pair of {} and {}",
                                describe(shot), up, pair->first, pair->second));
                return Outcome::failed;
            }
        }
    }
    return place(shot) ? Outcome::written : Outcome::failed;
}

}  // namespace Core
