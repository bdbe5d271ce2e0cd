#include "apps/memory_game/script_runner.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

#include "apps/memory_game/options.hpp"
#include "engine/core/collider.hpp"
#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/formats/picture.hpp"
#include "engine/io/file_io.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/platform/event_pump.hpp"
#include "engine/platform/file_dialog.hpp"
#include "engine/platform/preferences.hpp"
#include "engine/text/number_parse.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/press_point.hpp"
#include "engine/ui/scroll_view.hpp"
#include "engine/ui/text.hpp"
#include "frontend/connection_manager.hpp"
#include "frontend/connection_manager_init.hpp"
#include "frontend/current_session.hpp"
#include "frontend/firebase_init.hpp"
#include "frontend/main_canvas.hpp"
#include "game/card.hpp"
#include "localization/caption_band.hpp"
#include "localization/localization.hpp"
#include "reskin/runtime/ReskinRunTimeManager.hpp"
#include "reskin/runtime/RunTimeReskinData.hpp"
#include "reskin/runtime/updateReskinData.hpp"

namespace app {
namespace {

// Runs of whitespace count as one separator, so no word is empty and a blank line gives no words
// at all.
std::vector<std::string> split_words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

/// Words of a line where a word in double quotes may hold spaces ("\"" and "\\" inside stand
/// for a quote and a backslash); nullopt for an unclosed quote.
std::optional<std::vector<std::string>> split_quoted(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        if (i >= line.size()) {
            break;
        }
        std::string word;
        // A quote has a special meaning only at the start of a word; in a"b it is an ordinary
        // character.
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash is dropped only before a quote or another backslash. Before anything
                // else it is kept, so "C:\dir" comes through unchanged.
                if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
                    word.push_back(line[i++]);
                } else {
                    word.push_back(c);
                }
            }
            if (!closed) {
                return std::nullopt;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
                word.push_back(line[i++]);
            }
        }
        // An empty pair of quotes still adds a word, an empty one. Text that directly follows a
        // closing quote starts a new word, so "a"b gives two.
        words.push_back(std::move(word));
    }
    return words;
}

// stod throws when there is no number or it is out of range, and both become false. It also stops
// quietly at trailing text and accepts "inf" and "nan", which the last line refuses. Signs are
// allowed, as a scroll distance may be negative.
bool parse_double(const std::string& text, double& out) {
    std::size_t used = 0;
    try {
        out = std::stod(text, &used);
    } catch (...) {
        return false;
    }
    return used == text.size() && std::isfinite(out);
}

/// Finds an object by a scripted path: from the scene root, or under "DontDestroyOnLoad/".
engine::object* resolve(engine::world& w, const std::string& path) {
    static const std::string survivors = "DontDestroyOnLoad/";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The slash belongs to the prefix: a bare "DontDestroyOnLoad" is looked up in the scene.
    if (path.rfind(survivors, 0) == 0) {
        return w.survivors_root().find(path.substr(survivors.size()));
    }
    return w.scene_root().find(path);
}

std::string no_object_at(const std::string& path) {
    return "no object at '" + path + "'";
}

/// What a command works with: the world, the back-end, the line and where the output goes.
struct script_context {
    // The context is built anew for each line and holds references to that line's text and words,
    // so a command must not keep it. find_command has checked the word count, which is why
    // commands index words without testing its size.
    engine::world& w;
    engine::sdl_backend& backend;
    double dt;
    std::ostream& out;
    engine::scripted_file_dialogs& dialogs;
    const std::string& line;
    const std::vector<std::string>& words;
    // Read by run_script once the command has returned.
    bool quit = false;

    // Events are polled before the world steps, so those already waiting are delivered ahead of
    // this frame's update.
    void step() {
        backend.poll_events(w);
        w.step(static_cast<float>(dt), &backend);
    }
};

/// A command carries itself out, or says what is wrong with the line.
using command_fn = result<void> (*)(script_context& c);

result<void> run_wait(script_context& c) {
    double seconds = 0.0;
    if (!parse_double(c.words[1], seconds) || seconds < 0.0) {
        return fail_with("wait takes seconds (a number of at least 0), not '" + c.words[1] + "'");
    }
    const double until = c.w.time() + seconds - 1e-9;
    while (c.w.time() < until && !engine::quit_requested()) {
        c.step();
    }
    return {};
}

result<void> run_frames(script_context& c) {
    auto n = engine::parse_int32(c.words[1]);
    if (!n || *n < 0) {
        return fail_with("frames takes a whole number of at least 0, not '" + c.words[1] + "'");
    }
    for (int i = 0; i < *n && !engine::quit_requested(); ++i) {
        c.step();
    }
    return {};
}

result<void> run_click(script_context& c) {
    engine::object* target = resolve(c.w, c.words[1]);
    if (target == nullptr) {
        return fail_with(no_object_at(c.words[1]));
    }
    auto point = engine::press_point(*target);
    if (!point) {
        return fail_with("'" + c.words[1] + "' takes no press (no collider, no button)");
    }
    if (const engine::rect_mask* mask = engine::mask_of(*target);
        mask != nullptr && !mask->shows_pixel(*point)) {
        return fail_with("'" + c.words[1] + "' is scrolled out of its view (scroll it in first)");
    }
    c.w.input().queue_click(*point);
    c.step();
    return {};
}

result<void> run_click_at(script_context& c) {
    double x = 0.0, y = 0.0;
    if (!parse_double(c.words[1], x) || !parse_double(c.words[2], y)) {
        return fail_with("click-at takes two pixel coordinates");
    }
    c.w.input().queue_click({static_cast<float>(x), static_cast<float>(y)});
    c.step();
    return {};
}

result<void> run_key(script_context& c) {
    if (!engine::queue_named_key(c.w.input(), c.words[1])) {
        return fail_with("unknown key '" + c.words[1] + "' (keys: " + engine::named_keys() + ")");
    }
    c.step();
    return {};
}

/// The rest of the line after its first two words and the one space that follows them, so
/// that the text typed may itself begin or end with spaces.
std::string rest_after_two_words(const std::string& line) {
    // For "type form/name  Bob" with two spaces before Bob, the passes stop at 4 and then 14, the
    // end of each word. One space is skipped, and the text is " Bob" with its second space kept.
    std::size_t at = 0;
    for (int word = 0; word < 2; ++word) {
        at = line.find_first_not_of(" \t", at);
        at = at == std::string::npos ? line.size() : line.find_first_of(" \t", at);
        // The line ends with this word, so nothing follows it and the text is empty.
        if (at == std::string::npos) {
            return {};
        }
    }
    return at + 1 < line.size() ? line.substr(at + 1) : std::string();
}

result<void> run_type(script_context& c) {
    engine::object* target = resolve(c.w, c.words[1]);
    if (target == nullptr) {
        return fail_with(no_object_at(c.words[1]));
    }
    engine::input_field* field = target->get_component<engine::input_field>();
    if (field == nullptr) {
        field = target->get_component_in_children<engine::input_field>();
    }
    if (field == nullptr || !field->has_woken()) {
        return fail_with("'" + c.words[1] + "' has no input field");
    }
    // Typed as the keyboard types: the field takes the text focus, the text arrives as the
    // platform's text input does, and it replaces what the field held.
    field->activate(true);
    c.w.input().queue_text(rest_after_two_words(c.line));
    c.step();
    return {};
}

result<void> run_scroll(script_context& c) {
    engine::object* target = resolve(c.w, c.words[1]);
    if (target == nullptr) {
        return fail_with(no_object_at(c.words[1]));
    }
    auto* view = target->get_component<engine::scroll_view>();
    if (view == nullptr) {
        return fail_with("'" + c.words[1] + "' is no scroll view");
    }
    double distance = 0.0;
    if (!parse_double(c.words[2], distance)) {
        return fail_with("scroll takes a distance in canvas units, not '" + c.words[2] + "'");
    }
    view->scroll_by(static_cast<float>(distance));
    c.step();
    return {};
}

result<void> run_dialog(script_context& c) {
    const auto words = split_quoted(c.line);
    if (!words || words->size() < 2) {
        return fail_with(
            "dialog takes PATH..., or cancel (a path with spaces goes in double quotes)");
    }
    if (words->size() == 2 && (*words)[1] == "cancel") {
        c.dialogs.queue_cancel();
    } else {
        c.dialogs.queue_answer(std::vector<std::string>(words->begin() + 1, words->end()));
    }
    return {};
}

result<void> run_screenshot(script_context& c) {
    const engine::picture frame = c.backend.capture(c.w);
    std::vector<unsigned char> png;
    std::string error;
    if (!engine::encode_png(frame, png, error) ||
        !engine::write_file_bytes(c.words[1], png, error)) {
        return fail_with("cannot write the screenshot '" + c.words[1] + "': " + error);
    }
    return {};
}

/// `framed-screenshot FILE BAND "CAPTION"`: the frame with a band BAND pixels high above it,
/// the caption drawn there in the current language's font on the reskin's title colour.
result<void> run_framed_screenshot(script_context& c) {
    static const std::string usage =
        "framed-screenshot takes FILE BAND_PIXELS \"CAPTION\" (the caption in double quotes)";
    const auto words = split_quoted(c.line);
    if (!words || words->size() != 4) {
        return fail_with(usage);
    }
    // A band is a strip above the picture (a store's is about a sixth of it), never most of it;
    // and the whole stays within the pictures the engine handles, so nothing runs out of memory.
    const int band_limit = std::max(1, c.backend.height() / 2);
    const auto band_height = engine::parse_int32((*words)[2]);
    if (!band_height || *band_height < 1 || *band_height > band_limit) {
        return fail_with(fmt::format(
            "framed-screenshot takes a band of 1 to {} pixels (half the window's height), not '{}'",
            band_limit, (*words)[2]));
    }
    const long long pixels =
        static_cast<long long>(c.backend.width()) * (c.backend.height() + *band_height);
    if (pixels > engine::max_picture_pixels) {
        return fail_with(fmt::format(
            "framed-screenshot: a picture of {}x{} has more than the {} megapixels a picture may "
            "have",
            c.backend.width(), c.backend.height() + *band_height,
            engine::max_picture_pixels >> 20));
    }
    // A scene drawn before the menu's boot has no reskin colours yet: they are filled as the
    // boot fills them.
    updateReskinData();
    localization& language = localization::Instance();
    caption_band_request request;
    request.caption = (*words)[3];
    request.language = language.current_language();
    request.font_path = language.GetFont();
    request.width = c.backend.width();
    request.height = *band_height;
    request.background = RunTimeReskinData::MemmoryGameColor.value;
    request.background.a = 1.0f;
    std::string error;
    const std::optional<engine::picture> band = draw_caption_band(request, error);
    if (!band) {
        return fail_with("framed-screenshot: " + error);
    }
    const engine::picture frame = c.backend.capture(c.w);
    std::vector<unsigned char> png;
    if (!engine::encode_png(stack_pictures(*band, frame), png, error) ||
        !engine::write_file_bytes((*words)[1], png, error)) {
        return fail_with("cannot write the screenshot '" + (*words)[1] + "': " + error);
    }
    return {};
}

result<void> run_wait_probe(script_context& c) {
    // Waits on the probe's answer, however long the network takes, not on game time.
    if (!connection_manager::Instance().HasStarted()) {
        return fail_with("wait-probe: no connectivity probe was started");
    }
    while (!connection_manager::Instance().HasAnswer() && !engine::quit_requested()) {
        c.step();
    }
    return {};
}

result<void> run_size(script_context& c) {
    const auto width = engine::parse_int32(c.words[1]);
    const auto height = engine::parse_int32(c.words[2]);
    const auto fits = [](const std::optional<std::int32_t>& v) {
        return v && *v >= 64 && *v <= 16384;
    };
    if (!fits(width) || !fits(height)) {
        return fail_with("size takes a width and a height in pixels, 64 to 16384 each, not '" +
                         c.words[1] + " " + c.words[2] + "'");
    }
    c.backend.resize(c.w, *width, *height);
    if (c.backend.width() != *width || c.backend.height() != *height) {
        return fail_with("the window cannot be made " + c.words[1] + "x" + c.words[2]);
    }
    return {};
}

result<void> run_language(script_context& c) {
    const std::string& language = c.words[1];
    if (auto known = app::check_language("language", language); !known) {
        return known;
    }
    engine::set_language_override(language);
    // The next use chooses the language again; texts already shown keep theirs.
    localization::clear_instance();
    return {};
}

result<void> run_seed(script_context& c) {
    const auto seed = engine::parse_integer<std::uint64_t>(c.words[1]);
    if (!seed) {
        return fail_with("seed takes a non-negative whole number, not '" + c.words[1] + "'");
    }
    engine::rng().seed(*seed);
    return {};
}

result<void> run_prefs(script_context& c) {
    // Closes the store in use (saving what it holds); the next use opens FILE.
    engine::preferences::set_path(c.words[1]);
    return {};
}

/// Starts `name` as a new launch of the game would: the objects kept through scene loads go,
/// and what the game counts once a process (the launch count, the levels opened, the reskin
/// slots) starts over. The random generator and the preferences stay as they are.
result<void> run_scene(script_context& c) {
    const std::string& name = c.words[1];
    if (const auto known = check_scene(name, engine::scene_names()); !known) {
        return fail_with(known.error().substr(known.error().find("no scene")));
    }
    // Everything goes, what the last scene marked as kept through loads too.
    for (engine::object* root : {&c.w.survivors_root(), &c.w.scene_root()}) {
        for (std::size_t i = 0; i < root->child_count(); ++i) {
            root->child(i)->destroy();
        }
    }
    firebase_init::reset_started_once();
    connection_manager_init::reset_started_once();
    main_canvas::reset_once_opened();
    current_session::Instance() = current_session{};
    ReskinRunTimeManager::IsInReskinMode = false;
    clear_reskin_slots();
    if (!c.w.load_scene_now(name)) {
        return fail_with("the scene '" + name + "' cannot be loaded");
    }
    return {};
}

result<void> run_hide(script_context& c) {
    engine::object* target = resolve(c.w, c.words[1]);
    if (target == nullptr) {
        return fail_with(no_object_at(c.words[1]));
    }
    target->set_active(false);
    return {};
}

result<void> run_dump(script_context& c) {
    c.out << dump_state(c.w) << '\n' << std::flush;
    return {};
}

result<void> run_quit(script_context& c) {
    c.quit = true;
    return {};
}

// Both limits count the command's own name, so "wait 2" has two words.
struct command {
    const char* name;
    std::size_t min_words;  // the command included
    std::size_t max_words;  // 0: any number
    command_fn run;
};

constexpr command commands[] = {
    {"wait", 2, 2, run_wait},
    {"frames", 2, 2, run_frames},
    {"click", 2, 2, run_click},
    {"click-at", 3, 3, run_click_at},
    {"key", 2, 2, run_key},
    {"type", 2, 0, run_type},
    {"scroll", 3, 3, run_scroll},
    {"dialog", 2, 0, run_dialog},
    {"screenshot", 2, 2, run_screenshot},
    {"framed-screenshot", 4, 0, run_framed_screenshot},
    {"wait-probe", 1, 1, run_wait_probe},
    {"size", 3, 3, run_size},
    {"language", 2, 2, run_language},
    {"seed", 2, 2, run_seed},
    {"prefs", 2, 2, run_prefs},
    {"scene", 2, 2, run_scene},
    {"hide", 2, 2, run_hide},
    {"dump", 1, 1, run_dump},
    {"quit", 1, 1, run_quit},
};

// A known name with the wrong number of words finds nothing either, so a bare "click" is reported
// as an unknown command. words must not be empty, which run_script ensures by skipping blank
// lines.
const command* find_command(const std::vector<std::string>& words) {
    for (const command& c : commands) {
        if (words[0] == c.name && words.size() >= c.min_words &&
            (c.max_words == 0 || words.size() <= c.max_words)) {
            return &c;
        }
    }
    return nullptr;
}

/// Installs scripted dialogs for the run and puts the earlier ones back after it.
class scripted_dialogs_scope {
  public:
    scripted_dialogs_scope() {
        auto owned = std::make_unique<engine::scripted_file_dialogs>();
        // The plain pointer is taken before ownership moves to the engine. It stays usable only
        // while these dialogs are the installed ones.
        _dialogs = owned.get();
        engine::set_file_dialogs(std::move(owned));
    }
    // Runs on each return from run_script, including those after an error.
    ~scripted_dialogs_scope() { engine::set_file_dialogs(nullptr); }
    // A copy would reset the dialogs when it was destroyed, while the run still needed them, so
    // copying is ruled out.
    scripted_dialogs_scope(const scripted_dialogs_scope&) = delete;
    scripted_dialogs_scope& operator=(const scripted_dialogs_scope&) = delete;
    engine::scripted_file_dialogs& dialogs() { return *_dialogs; }

  private:
    engine::scripted_file_dialogs* _dialogs;
};

}  // namespace

int run_script(std::istream& script, engine::world& w, engine::sdl_backend& backend, double dt,
               std::ostream& out) {
    // Native dialogs would block a run that has no one to answer them: the script answers.
    scripted_dialogs_scope dialogs;
    int line_no = 0;
    for (std::string line; std::getline(script, line);) {
        ++line_no;
        const auto words = split_words(line);
        if (words.empty() || words[0][0] == '#') {
            continue;
        }
        auto stop = [&](const std::string& why) {
            engine::log_error("script line " + std::to_string(line_no) + ": " + why);
            return 1;
        };
        const command* cmd = find_command(words);
        if (cmd == nullptr) {
            return stop("unknown command '" + line + "'");
        }
        script_context context{w, backend, dt, out, dialogs.dialogs(), line, words};
        if (const auto done = cmd->run(context); !done) {
            return stop(done.error());
        }
        if (const auto unanswered = dialogs.dialogs().take_unanswered(); !unanswered.empty()) {
            return stop("the dialog \"" + unanswered.front() +
                        "\" opened with no answer queued (queue one with dialog PATH or dialog "
                        "cancel)");
        }
        if (context.quit || engine::quit_requested()) {
            return 0;
        }
    }
    return 0;
}

}  // namespace app
