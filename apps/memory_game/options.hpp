#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"

namespace app {

/// The command line of `memory-game`.
struct options {
    std::string data_path;
    std::string prefs_file;
    std::string language;  // a code of the `languages` rows, or empty for the system language
    std::string scene;
    int window_w = 1280;
    int window_h = 720;
    bool fullscreen = false;
    std::optional<std::uint64_t> seed;
    std::string probe_url;
    std::string store_host;
    std::string bundle_id;
    bool headless = false;
    std::string script;
    double dt = 1.0 / 60.0;  // seconds a scripted frame
    bool help = false;
};

/// Parses argv (`--name value` or `--name=value`); a bad command line gives a one-line message.
result<options> parse_options(int argc, char* argv[]);

/// Whether `code` can be the language of `what` ("--lang", the script's "language"); if not,
/// the error names the languages the game has texts for.
result<void> check_language(std::string_view what, std::string_view code);

/// The text of --help.
std::string usage_text();

/// Whether the data folder `dir` holds what the game cannot start without (the card pictures,
/// the menu's files); if not, the error is one line saying what it lacks.
result<void> check_data_path(const std::filesystem::path& dir);

/// Whether `scene` is among the `known` ones; if not, the error is one line naming it and
/// listing the known ones sorted.
result<void> check_scene(const std::string& scene, std::vector<std::string> known);

}  // namespace app
