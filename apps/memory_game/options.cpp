/*
 * Turns the command line into an options record and checks the parts of it that depend on the
 * game's data. parse_options splits each argument into a name and an optional value, looks the
 * name up in option_table, and lets the row's setter convert and store the value. Failures travel
 * back as result errors with one-line messages. parse_options stores the scene name and data
 * folder as given, so a caller that needs them valid runs check_scene and check_data_path
 * afterwards. The usage text takes its language codes from the same table that check_language
 * reads.
 */
#include "apps/memory_game/options.hpp"

#include <algorithm>
#include <charconv>
#include <locale>
#include <sstream>
#include <string_view>
#include <system_error>

#include "engine/formats/picture.hpp"
#include "engine/io/file_io.hpp"
#include "localization/language_table.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;

// Reads the whole text as one decimal integer, independent of locale. std::from_chars skips no
// spaces and takes no leading '+'; a '-' is accepted only when T is signed, so "-5" fails for the
// unsigned seed but parses for an int.
template <class T>
bool parse_number(std::string_view text, T& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    // The end check rejects trailing characters: "12a" converts to 12 but stops at 'a'. A number
    // too large for T sets ec and leaves out unchanged.
    return ec == std::errc{} && ptr == end && !text.empty();
}

/// Reads a whole text as a decimal number: digits with an optional fraction and exponent
/// ("0.05", ".5", "5e-2"), no sign, spaces, hexadecimal or "inf". The grammar is checked here and
/// the digits converted in the classic locale, because libc++ 14 has no std::from_chars for
/// floating point and strtod follows the process's locale.
bool parse_decimal(std::string_view text, double& out) {
    // This index is shared with the lambda below, so each step of the grammar carries on where the
    // previous one stopped.
    std::size_t at = 0;
    const auto skip_digits = [&] {
        const std::size_t from = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ++at;
        }
        return at - from;
    };
    // Counts digits on both sides of the point together, so "5." and ".5" each count one and pass,
    // while "." alone counts none and is refused.
    std::size_t mantissa = skip_digits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        mantissa += skip_digits();
    }
    if (mantissa == 0) {
        return false;
    }
    // An exponent mark must be followed by at least one digit: "5e-2" passes, "5e" and "5e-" do
    // not.
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        if (skip_digits() == 0) {
            return false;
        }
    }
    // Anything left over makes the text invalid, such as the 'x' in "0x1", where the scan stops
    // after the zero.
    if (at != text.size()) {
        return false;
    }
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    in >> out;
    // The grammar sets no limit on size, so a well-formed number too large for a double, such as
    // "1e999", is caught here by the stream's fail state.
    return !in.fail();
}

// Splits at the first 'x': "800x600" gives "800" and "600". In "800x600x2" the second part is
// "600x2", which parse_number refuses. The outputs may already be overwritten when this returns
// false, so callers must not use them after a failure.
bool parse_size(std::string_view text, int& w, int& h) {
    const auto x = text.find('x');
    if (x == std::string_view::npos) {
        return false;
    }
    // The range test runs last, on numbers already parsed; it also turns away negative sizes,
    // which parse_number accepts for an int.
    return parse_number(text.substr(0, x), w) && parse_number(text.substr(x + 1), h) && w >= 64 &&
           h >= 64 && w <= 16384 && h <= 16384;
}

/// Stores an option's value, or says what is wrong with the value.
using setter = result<void> (*)(options& o, const std::string& value);

// Setter for the options without a value. The field is a template argument, so each instance is a
// plain function that fits the setter pointer in the table; the unnamed string is there only to
// match that signature.
template <bool options::*field>
result<void> raise(options& o, const std::string&) {
    o.*field = true;
    return {};
}

// Setter for text options, stored without any check of their content. parse_options has already
// refused an empty value, so an empty field afterwards means the option was not given.
template <std::string options::*field>
result<void> store(options& o, const std::string& value) {
    o.*field = value;
    return {};
}

// Checks the code before storing it, so a language set here is one that has a row in the languages
// table.
result<void> set_language(options& o, const std::string& value) {
    if (auto known = check_language("--lang", value); !known) {
        return known;
    }
    o.language = value;
    return {};
}

// Parses straight into the options. A failed parse can leave one of the sizes changed, which does
// no harm because parse_options then returns the error and drops the whole record.
result<void> set_window(options& o, const std::string& value) {
    if (!parse_size(value, o.window_w, o.window_h)) {
        return fail_with("--window takes WIDTHxHEIGHT (64 to 16384 each), not '" + value + "'");
    }
    return {};
}

// Parses into a local first, so the optional seed is filled only by a valid number. That keeps
// "--seed 0" distinct from no seed at all.
result<void> set_seed(options& o, const std::string& value) {
    std::uint64_t seed = 0;
    if (!parse_number(value, seed)) {
        return fail_with("--seed takes a non-negative whole number, not '" + value + "'");
    }
    o.seed = seed;
    return {};
}

// Accepts the range above 0 up to and including 1: "5e-2" is stored as 0.05, while "0" and "1.5"
// are refused. A zero step would let no game time pass in a frame.
result<void> set_dt(options& o, const std::string& value) {
    double dt = 0.0;
    if (!parse_decimal(value, dt) || !(dt > 0.0) || dt > 1.0) {
        return fail_with("--dt takes seconds above 0 and at most 1, not '" + value + "'");
    }
    o.dt = dt;
    return {};
}

// One row of the option table. takes_value decides whether parse_options consumes a value, and set
// is called in both cases, with an empty string for a flag.
struct option_spec {
    std::string_view name;
    bool takes_value;
    setter set;
};

// One row an option, so that every valued option takes both `--name value` and `--name=value`.
constexpr option_spec option_table[] = {
    {"--help", false, raise<&options::help>},
    {"-h", false, raise<&options::help>},
    {"--fullscreen", false, raise<&options::fullscreen>},
    {"--headless", false, raise<&options::headless>},
    {"--data-path", true, store<&options::data_path>},
    {"--prefs", true, store<&options::prefs_file>},
    {"--lang", true, set_language},
    {"--scene", true, store<&options::scene>},
    {"--window", true, set_window},
    {"--seed", true, set_seed},
    {"--probe-url", true, store<&options::probe_url>},
    {"--store-host", true, store<&options::store_host>},
    {"--bundle-id", true, store<&options::bundle_id>},
    {"--script", true, store<&options::script>},
    {"--dt", true, set_dt},
};

// Matches the exact name, without abbreviations. The pointer refers to the static table, so it
// stays valid for the whole run; null means the option is unknown.
const option_spec* find_option(std::string_view name) {
    for (const auto& spec : option_table) {
        if (spec.name == name) {
            return &spec;
        }
    }
    return nullptr;
}

/// The files under Resources/ that the start menu loads.
constexpr std::string_view menu_files[] = {
    "Resources/ui/button.png",
    "Resources/ui/title_plate.png",
    "Resources/Fonts/Oswald-SemiBold.ttf",
    "Resources/sounds/click.wav",
};

/// True when `folder` holds a file the resource loader takes as a picture (by its bytes).
bool holds_a_picture(const fs::path& folder) {
    // With error codes instead of exceptions, a folder that is absent or cannot be listed ends the
    // loop at once and counts as holding no picture.
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, because a failure on one entry should skip that entry, while an
        // error in ec stops the whole walk.
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) {
            continue;
        }
        std::string error;
        // A file that cannot be read is passed over like one that is no picture, and its error
        // text is dropped; one recognised file is enough.
        const auto bytes = engine::read_file_bytes(it->path(), error);
        if (bytes && engine::detect_picture_format(*bytes) != engine::picture_format::unknown) {
            return true;
        }
    }
    return false;
}

// The codes of the languages joined by `separator`: "en|ru|ar".
std::string joined_codes(std::string_view separator) {
    std::string text;
    for (const language_row& row : languages) {
        if (!text.empty()) {
            text += separator;
        }
        text += row.code;
    }
    return text;
}

// A line of the usage text: `head`, then its description from the 24th column on.
std::string usage_line(std::string head, std::string_view description) {
    constexpr std::size_t description_column = 23;
    // Pads to 23 characters, or leaves two spaces after a longer head. A head of 17 characters
    // gets 6 spaces, while one of 30 grows to 32 and pushes its description to the right.
    head.resize(std::max(description_column, head.size() + 2), ' ');
    return head + std::string(description) + "\n";
}

}  // namespace

result<void> check_language(std::string_view what, std::string_view code) {
    if (language_row_of(code) != nullptr) {
        return {};
    }
    // Builds the list for the message from the table, with " or " before the last code: three rows
    // a, b and c read "a, b or c".
    std::string choices;
    for (std::size_t i = 0; i < languages.size(); ++i) {
        if (i > 0) {
            choices += i + 1 == languages.size() ? " or " : ", ";
        }
        choices += languages[i].code;
    }
    return fail_with(std::string(what) + " takes " + choices + ", not '" + std::string(code) + "'");
}

// The two lines that list languages are built at run time from the table; the rest is fixed text.
// The defaults and limits in it are typed by hand, so a change to the options struct, parse_size
// or set_dt has to be repeated here.
std::string usage_text() {
    return "Usage: memory-game [OPTIONS]\n"
           "A memory card game: find the pairs.\n\n"
           "Options (a value goes after a space or an '=': --window 800x600, --window=800x600):\n"
           "  --data-path DIR      folder of the game's assets (default: found beside the "
           "program)\n"
           "  --prefs FILE         preferences database (default: the user's data folder)\n" +
           usage_line("  --lang " + joined_codes("|"),
                      "language of the texts (default: the system language)") +
           "  --scene NAME         scene to start in (default: start_scene)\n"
           "  --window WxH         window size in pixels (default: 1280x720)\n"
           "  --fullscreen         start in full screen\n"
           "  --seed N             seed the random generator (replays, tests)\n"
           "  --probe-url URL      address of the connectivity probe\n"
           "  --store-host HOST    host of the store page link\n"
           "  --bundle-id ID       the app's bundle identifier\n"
           "  --headless           run without a window (needs --script)\n"
           "  --script FILE        run the script commands of FILE (below)\n"
           "  --dt SECONDS         seconds a frame in the scripted mode (default: 1/60)\n"
           "  --help               show this text\n"
           "\n"
           "Script commands (--headless --script FILE):\n"
           "  wait SECONDS         step frames until that much game time has passed\n"
           "  frames N             step N frames\n"
           "  click PATH           press the centre of the object at PATH, step a frame\n"
           "  click-at X Y         press window pixel X, Y (top-left origin), step a frame\n"
           "  key KEY              press KEY in the next frame, which is stepped (keys below)\n"
           "  type PATH TEXT       type TEXT into the input field at PATH, step a frame\n"
           "  scroll PATH DY       scroll the scroll view at PATH by DY units, step a frame\n"
           "  dialog PATH...       answer the next file dialog with these paths\n"
           "  dialog cancel        cancel the next file dialog\n"
           "  wait-probe           step frames until the connectivity probe has answered\n"
           "  size W H             make the window W x H pixels (64 to 16384 each)\n" +
           usage_line("  language " + joined_codes("|"),
                      "the language of the texts of the scenes started next") +
           "  seed N               seed the random generator again\n"
           "  prefs FILE           use the preferences database FILE from now on\n"
           "  scene NAME           start the scene NAME afresh, as a launch with --scene does\n"
           "  hide PATH            stop drawing the object at PATH and its children\n"
           "  screenshot FILE      write the drawn frame as PNG\n"
           "  framed-screenshot FILE BAND \"CAPTION\"\n"
           "                       write it under a BAND pixels high caption band\n"
           "  dump                 print the state as one line of JSON on standard output\n"
           "  quit                 end the run (status 0)\n"
           "KEY: back (the back key); left, right, up, down, w, a, s, d (move the focus);\n"
           "enter, space (press the focused object); tab, shift+tab (next, previous focus);\n"
           "m (sound on or off); f11, alt+enter (full screen); in an input field also escape,\n"
           "backspace, delete, home, end, shift+left, shift+right, shift+home, shift+end,\n"
           "ctrl+a, ctrl+c, ctrl+x, ctrl+v.\n"
           "PATH: object names from the scene root joined by '/' (main_canvas/easy); #N is the\n"
           "N-th child (main_cards/#0/card_ui); objects kept across scene loads are under\n"
           "DontDestroyOnLoad/. Blank lines and lines starting with '#' are skipped; a bad line\n"
           "ends the run with status 1.\n";
}

// Works from left to right and stops at the first error. A valued option given twice keeps its
// last value, since each setter overwrites the field.
result<options> parse_options(int argc, char* argv[]) {
    options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string_view name = arg;
        std::optional<std::string> attached;
        // Only the first '=' splits, so a value may contain more of them, as a URL's query does.
        // Short options are not split: "-h=1" is looked up whole and is unknown.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            attached = std::string(arg.substr(eq + 1));
        }
        const option_spec* spec = find_option(name);
        if (spec == nullptr) {
            return fail_with("memory-game: unknown option '" + std::string(name) +
                             "' (see --help)");
        }
        std::string value;
        if (!spec->takes_value) {
            if (attached) {
                return fail_with("memory-game: " + std::string(name) + " takes no value");
            }
        } else if (attached) {
            value = std::move(*attached);
        } else if (i + 1 < argc) {
            // Takes the next argument whatever it looks like and steps past it: in "--scene
            // --headless" the scene becomes "--headless". With no argument left, the value stays
            // empty and is refused below.
            value = argv[++i];
        }
        // An empty value would silently mean the default; say so instead.
        if (spec->takes_value && value.empty()) {
            return fail_with("memory-game: option " + std::string(name) + " needs a value");
        }
        if (auto set = spec->set(o, value); !set) {
            return fail_with("memory-game: " + set.error());
        }
    }
    // Checks between options wait until the loop is done, so their order on the command line does
    // not matter. With --help, a missing script is let through so that the text can still be
    // shown.
    if (o.headless && o.script.empty() && !o.help) {
        return fail_with("memory-game: --headless needs --script FILE");
    }
    if (!o.script.empty() && !o.headless) {
        return fail_with("memory-game: --script runs only with --headless");
    }
    return o;
}

// Goes from the general to the particular, so the message names the first level that is wrong: the
// path itself, then its Resources folder, then the card pictures, then the menu's files.
result<void> check_data_path(const fs::path& dir) {
    const std::string named = "memory-game: the data folder '" + dir.string() + "'";
    std::error_code ec;
    if (!fs::exists(dir, ec)) {
        return fail_with(named + " does not exist");
    }
    if (!fs::is_directory(dir, ec)) {
        return fail_with(named + " is not a folder");
    }
    if (!fs::is_directory(dir / "Resources", ec)) {
        return fail_with(named + " has no Resources/ folder; is it the game's assets folder?");
    }
    if (!holds_a_picture(dir / "Resources" / "cards_front")) {
        return fail_with(named + " has no card pictures in Resources/cards_front/");
    }
    // Collects every absent menu file before failing, so that one run reports them all.
    std::string missing;
    for (const auto file : menu_files) {
        if (!fs::is_regular_file(dir / file, ec)) {
            missing += (missing.empty() ? "" : ", ") + std::string(file);
        }
    }
    if (!missing.empty()) {
        return fail_with(named + " lacks the menu's " + missing);
    }
    return {};
}

// Takes the list by value because the failure path sorts it; the caller's own list keeps its
// order. The comparison is exact, including upper and lower case.
result<void> check_scene(const std::string& scene, std::vector<std::string> known) {
    if (std::find(known.begin(), known.end(), scene) != known.end()) {
        return {};
    }
    std::sort(known.begin(), known.end());
    std::string list;
    for (const auto& name : known) {
        list += (list.empty() ? "" : ", ") + name;
    }
    return fail_with("memory-game: no scene named '" + scene + "'; the scenes are " + list);
}

}  // namespace app
