#include "apps/memory_game/options.hpp"

#include <charconv>
#include <string_view>

namespace app {
namespace {

template <class T>
bool parse_number(std::string_view text, T& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc{} && ptr == end && !text.empty();
}

bool parse_size(std::string_view text, int& w, int& h) {
    const auto x = text.find('x');
    if (x == std::string_view::npos) {
        return false;
    }
    return parse_number(text.substr(0, x), w) && parse_number(text.substr(x + 1), h) && w >= 64 &&
           h >= 64 && w <= 16384 && h <= 16384;
}

}  // namespace

std::string usage_text() {
    return "Usage: memory-game [OPTIONS]\n"
           "A memory card game: find the pairs.\n\n"
           "Options:\n"
           "  --data-path DIR      folder of the game's assets (default: found beside the "
           "program)\n"
           "  --prefs FILE         preferences database (default: the user's data folder)\n"
           "  --lang en|ru|ar      language of the texts (default: the system language)\n"
           "  --scene NAME         scene to start in (default: start_scene)\n"
           "  --window WxH         window size in pixels (default: 1280x720)\n"
           "  --fullscreen         start in full screen\n"
           "  --seed N             seed the random generator (replays, tests)\n"
           "  --probe-url URL      address of the connectivity probe\n"
           "  --store-host HOST    host of the store page link\n"
           "  --bundle-id ID       the app's bundle identifier\n"
           "  --headless           run without a window (needs --script)\n"
           "  --script FILE        run the commands of FILE (see the README)\n"
           "  --dt SECONDS         seconds a frame in the scripted mode (default: 1/60)\n"
           "  --help               show this text\n";
}

std::optional<options> parse_options(int argc, char* argv[], std::string& error) {
    options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = "memory-game: option " + std::string(arg) + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--fullscreen") {
            o.fullscreen = true;
        } else if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--data-path") {
            if (!value(o.data_path))
                return std::nullopt;
        } else if (arg == "--prefs") {
            if (!value(o.prefs_file))
                return std::nullopt;
        } else if (arg == "--scene") {
            if (!value(o.scene))
                return std::nullopt;
        } else if (arg == "--probe-url") {
            if (!value(o.probe_url))
                return std::nullopt;
        } else if (arg == "--store-host") {
            if (!value(o.store_host))
                return std::nullopt;
        } else if (arg == "--bundle-id") {
            if (!value(o.bundle_id))
                return std::nullopt;
        } else if (arg == "--script") {
            if (!value(o.script))
                return std::nullopt;
        } else if (arg == "--lang") {
            if (!value(v))
                return std::nullopt;
            if (v != "en" && v != "ru" && v != "ar") {
                error = "memory-game: --lang takes en, ru or ar, not '" + v + "'";
                return std::nullopt;
            }
            o.language = v;
        } else if (arg == "--window") {
            if (!value(v))
                return std::nullopt;
            if (!parse_size(v, o.window_w, o.window_h)) {
                error =
                    "memory-game: --window takes WIDTHxHEIGHT (64 to 16384 each), not '" + v + "'";
                return std::nullopt;
            }
        } else if (arg == "--seed") {
            if (!value(v))
                return std::nullopt;
            std::uint64_t seed = 0;
            if (!parse_number(v, seed)) {
                error = "memory-game: --seed takes a whole number, not '" + v + "'";
                return std::nullopt;
            }
            o.seed = seed;
        } else if (arg == "--dt") {
            if (!value(v))
                return std::nullopt;
            double dt = 0.0;
            if (!parse_number(v, dt) || !(dt > 0.0) || dt > 1.0) {
                error = "memory-game: --dt takes seconds above 0 and at most 1, not '" + v + "'";
                return std::nullopt;
            }
            o.dt = dt;
        } else {
            error = "memory-game: unknown option '" + std::string(arg) + "' (see --help)";
            return std::nullopt;
        }
    }
    if (o.headless && o.script.empty() && !o.help) {
        error = "memory-game: --headless needs --script FILE";
        return std::nullopt;
    }
    if (!o.script.empty() && !o.headless) {
        error = "memory-game: --script runs only with --headless";
        return std::nullopt;
    }
    return o;
}

}  // namespace app
