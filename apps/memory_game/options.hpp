#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

/// Parses argv (`--name value` or `--name=value`); on a bad command line returns nullopt and
/// sets `error` to a one-line message.
std::optional<options> parse_options(int argc, char* argv[], std::string& error);

/// What is wrong with `code` as the language of `what` ("--lang", the script's "language"),
/// naming the languages the game has texts for; nullopt when it is one of them.
std::optional<std::string> language_problem(std::string_view what, std::string_view code);

/// The text of --help.
std::string usage_text();

/// One line saying what the game cannot start without that the data folder `dir` lacks (the
/// card pictures, the menu's files), or nullopt when it holds them.
std::optional<std::string> data_path_problem(const std::filesystem::path& dir);

/// One line naming an unknown `scene` and listing the `known` ones sorted, or nullopt when
/// `scene` is among them.
std::optional<std::string> scene_problem(const std::string& scene, std::vector<std::string> known);

}  // namespace app
