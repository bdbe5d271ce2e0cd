/*
 * Plays a script against the game and can print the world as one line of JSON. Each line is split
 * into words, matched by name and word count in a command table, and run with a context that holds
 * the world, the back-end and the line. Commands that act on the game queue input or change a
 * widget and then step a frame, so the next line sees the result. A command reports failure by
 * returning a text; the first such text is logged with its line number and ends the run with
 * status 1.
 */
#include "apps/memory_game/script_runner.hpp"

#include <cmath>
#include <istream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

#include "engine/core/collider.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/platform/event_pump.hpp"
#include "engine/platform/file_dialog.hpp"
#include "engine/platform/file_io.hpp"
#include "engine/platform/number_parse.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/press_point.hpp"
#include "engine/ui/scroll_view.hpp"
#include "engine/ui/text.hpp"
#include "frontend/connection_manager.hpp"
#include "game/card.hpp"
#include "reskin/authoring/MBColorPicker.hpp"
#include "reskin/authoring/MBImageInput.hpp"
#include "reskin/authoring/MBImagesFolderInput.hpp"
#include "reskin/authoring/MBPropsToFiles.hpp"

namespace app {
namespace {

using json = nlohmann::ordered_json;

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

/// The path of an object from the scene root; a name shared with an earlier sibling is "#N".
std::string path_of(const engine::object& o, const engine::object& root) {
    // The walk goes upwards, so the parts are gathered from the object to the root and joined in
    // reverse. The root adds no part, and its own path is empty.
    std::vector<std::string> parts;
    for (const engine::object* at = &o; at != nullptr && at != &root; at = at->parent()) {
        const engine::object* parent = at->parent();
        std::string part = at->name();
        // Looks the name up as a script would. If that lookup finds another object, the name
        // cannot address this one and its index is used: of two children named card under
        // main_cards, the second becomes main_cards/#1.
        if (parent != nullptr && parent->find_child(at->name()) != at) {
            part = "#" + std::to_string(at->sibling_index());
        }
        parts.push_back(part);
    }
    std::string path;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        path += (path.empty() ? "" : "/") + *it;
    }
    return path;
}

/// The path that a script's `click` takes for the object.
std::string scripted_path(engine::world& w, const engine::object& o) {
    // The topmost ancestor tells which of the two trees holds the object, and so whether the path
    // needs the prefix that resolve() looks for.
    const engine::object* top = &o;
    while (top->parent() != nullptr) {
        top = top->parent();
    }
    if (top == &w.survivors_root()) {
        return "DontDestroyOnLoad/" + path_of(o, w.survivors_root());
    }
    return path_of(o, w.scene_root());
}

/// A widget's message as shown: its text, or null while it is hidden.
json message_of(const engine::text* message) {
    // Null keeps a hidden or absent message apart from one that is shown with an empty text.
    if (message == nullptr || !message->owner().active_in_hierarchy()) {
        return nullptr;
    }
    return message->get_text();
}

/// The state of the authoring form's components on `o`, if it carries one.
void describe_authoring(const engine::object& o, json& entry) {
    // The three widget kinds share one key, so at most one is written, the first that matches. The
    // form, input field and scroll entries below are tested separately and can stand beside it.
    if (const auto* w = o.get_component<MBImageInput>()) {
        entry["widget"] = {{"kind", "image_input"},
                           {"id", w->id()},
                           {"message", message_of(w->error_msg)},
                           {"preview", w->shows_picture()}};
    } else if (const auto* f = o.get_component<MBImagesFolderInput>()) {
        entry["widget"] = {{"kind", "images_folder_input"},
                           {"id", f->id()},
                           {"message", message_of(f->error_msg)},
                           {"thumbnails", f->thumbnail_count()}};
    } else if (const auto* c = o.get_component<MBColorPicker>()) {
        entry["widget"] = {{"kind", "color_picker"},
                           {"id", c->id()},
                           {"message", message_of(c->ErrMsg)},
                           {"swatch", c->shows_swatch()},
                           {"hex", c->HexInput != nullptr ? c->HexInput->get_text() : ""}};
    }
    if (const auto* form = o.get_component<MBPropsToFiles>()) {
        entry["form"] = {
            {"importErr", form->importErr != nullptr ? form->importErr->get_text() : ""},
            {"widgets", form->widgets().size()},
            {"lastExportPath", form->_lastExportPath}};
    }
    if (const auto* field = o.get_component<engine::input_field>()) {
        entry["input_field"] = {{"text", field->get_text()}, {"editing", field->is_editing()}};
    }
    if (const auto* view = o.get_component<engine::scroll_view>()) {
        entry["scroll"] = {{"offset", view->offset()}, {"max", view->max_offset()}};
    }
}

// Writes the object and then its subtree, parents before children. Inactive objects are listed
// too, marked by "active". root is where paths start, and prefix goes before each path so that a
// script can use it as printed.
void describe(engine::object& o, const engine::object& root, const std::string& prefix,
              json& objects) {
    json entry;
    entry["path"] = prefix + path_of(o, root);
    entry["active"] = o.active_in_hierarchy();
    // Bounds are rounded to whole pixels, 10.5 becoming 11. An object without screen bounds gets
    // null, so the key is present in either case.
    if (auto bounds = engine::screen_bounds(o)) {
        entry["rect"] = {std::lround(bounds->x), std::lround(bounds->y), std::lround(bounds->w),
                         std::lround(bounds->h)};
    } else {
        entry["rect"] = nullptr;
    }
    // This is the test that click makes first. Click may still refuse an object marked true here,
    // when a mask hides its press point.
    entry["takes_presses"] = engine::press_point(o).has_value();
    if (auto* c = o.get_component<card>()) {
        entry["card"] = {
            {"tag", c->CardTag},
            {"side", c->_filpped_to_side == FlipSide::Front ? "Front" : "Back"},
            {"angle", c->_fade_out_go != nullptr ? c->_fade_out_go->rotation_y() : 0.0f}};
    }
    if (auto* t = o.get_component<engine::text>()) {
        entry["text"] = t->get_text();
    }
    if (auto* cv = o.get_component<engine::canvas>()) {
        entry["canvas"] = {{"enabled", cv->enabled}};
    }
    describe_authoring(o, entry);
    // The entry is moved into the list before the children are visited, which puts the parent
    // first; entry must not be used after this.
    objects.push_back(std::move(entry));
    for (std::size_t i = 0; i < o.child_count(); ++i) {
        describe(*o.child(i), root, prefix, objects);
    }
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

/// A command carries itself out; it returns empty text, or what is wrong with the line.
using command_fn = std::string (*)(script_context& c);

std::string run_wait(script_context& c) {
    double seconds = 0.0;
    if (!parse_double(c.words[1], seconds) || seconds < 0.0) {
        return "wait takes seconds (a number of at least 0), not '" + c.words[1] + "'";
    }
    // The small margin absorbs rounding in the summed frame times, which could otherwise cost one
    // frame too many. With steps of 0.25 and an unscaled clock, "wait 0.5" steps two frames, and
    // "wait 0" steps none.
    const double until = c.w.time() + seconds - 1e-9;
    while (c.w.time() < until && !engine::quit_requested()) {
        c.step();
    }
    return {};
}

std::string run_frames(script_context& c) {
    auto n = engine::parse_int32(c.words[1]);
    if (!n || *n < 0) {
        return "frames takes a whole number of at least 0, not '" + c.words[1] + "'";
    }
    // A request to quit ends the loop early without an error; run_script sees the same request and
    // ends the run with status 0.
    for (int i = 0; i < *n && !engine::quit_requested(); ++i) {
        c.step();
    }
    return {};
}

// Every refusal comes before the press is queued, so a failed click leaves the input untouched.
std::string run_click(script_context& c) {
    engine::object* target = resolve(c.w, c.words[1]);
    if (target == nullptr) {
        return no_object_at(c.words[1]);
    }
    auto point = engine::press_point(*target);
    if (!point) {
        return "'" + c.words[1] + "' takes no press (no collider, no button)";
    }
    // An object inside a masked view can have a press point that the mask cuts off. Pressing there
    // would act on a pixel where the object is not shown, so the script has to scroll first.
    if (const engine::rect_mask* mask = engine::mask_of(*target);
        mask != nullptr && !mask->shows_pixel(*point)) {
        return "'" + c.words[1] + "' is scrolled out of its view (scroll it in first)";
    }
    c.w.input().queue_press(*point);
    // The press is only queued until a frame runs. Without this step, a dump on the next line
    // would show the state before the click.
    c.step();
    return {};
}

// No object is looked up and the position is not checked against the window. The press goes to
// whatever lies at that point, if anything.
std::string run_click_at(script_context& c) {
    double x = 0.0, y = 0.0;
    if (!parse_double(c.words[1], x) || !parse_double(c.words[2], y)) {
        return "click-at takes two pixel coordinates";
    }
    c.w.input().queue_press({static_cast<float>(x), static_cast<float>(y)});
    c.step();
    return {};
}

std::string run_key(script_context& c) {
    // The engine decides which names are keys and also supplies the list for the message, so the
    // two need no copy here.
    if (!engine::queue_named_key(c.w.input(), c.words[1])) {
        return "unknown key '" + c.words[1] + "' (keys: " + engine::named_keys() + ")";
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

std::string run_type(script_context& c) {
    engine::object* target = resolve(c.w, c.words[1]);
    if (target == nullptr) {
        return no_object_at(c.words[1]);
    }
    // The object itself is tried before its children, so PATH may name either the field or an
    // object that contains it.
    engine::input_field* field = target->get_component<engine::input_field>();
    if (field == nullptr) {
        field = target->get_component_in_children<engine::input_field>();
    }
    // A field that has not woken yet is reported as if it were absent, so activate() below is not
    // called on it.
    if (field == nullptr || !field->has_woken()) {
        return "'" + c.words[1] + "' has no input field";
    }
    // Typed as the keyboard types: the field takes the text focus, the text arrives as the
    // platform's text input does, and it replaces what the field held.
    field->activate(true);
    // The text comes from the raw line, because the split words have lost the spacing between
    // them.
    c.w.input().queue_text(rest_after_two_words(c.line));
    c.step();
    return {};
}

std::string run_scroll(script_context& c) {
    engine::object* target = resolve(c.w, c.words[1]);
    if (target == nullptr) {
        return no_object_at(c.words[1]);
    }
    auto* view = target->get_component<engine::scroll_view>();
    if (view == nullptr) {
        return "'" + c.words[1] + "' is no scroll view";
    }
    double distance = 0.0;
    if (!parse_double(c.words[2], distance)) {
        return "scroll takes a distance in canvas units, not '" + c.words[2] + "'";
    }
    // Moves the view directly instead of sending wheel input; the step then runs a frame with the
    // new position.
    view->scroll_by(static_cast<float>(distance));
    c.step();
    return {};
}

std::string run_dialog(script_context& c) {
    // The raw line is split again with quotes respected, since the ready-made words would break
    // "my pics/a.png" in two.
    const auto words = split_quoted(c.line);
    if (!words || words->size() < 2) {
        return "dialog takes PATH..., or cancel (a path with spaces goes in double quotes)";
    }
    // Only a lone cancel has this meaning; followed by more words it is taken as a path. No frame
    // is stepped in either case, so this command must come before the one that opens the dialog.
    if (words->size() == 2 && (*words)[1] == "cancel") {
        c.dialogs.queue_cancel();
    } else {
        c.dialogs.queue_answer(std::vector<std::string>(words->begin() + 1, words->end()));
    }
    return {};
}

std::string run_screenshot(script_context& c) {
    // Captures without stepping a frame, so taking a screenshot does not move the game on.
    const engine::picture frame = c.backend.capture(c.w);
    std::vector<unsigned char> png;
    std::string error;
    // Writing is tried only after encoding has worked, so error belongs to the step that failed.
    if (!engine::encode_png(frame, png, error) ||
        !engine::write_file_bytes(c.words[1], png, error)) {
        return "cannot write the screenshot '" + c.words[1] + "': " + error;
    }
    return {};
}

std::string run_wait_probe(script_context& c) {
    // Waits on the probe's answer, however long the network takes, not on game time.
    if (!connection_manager::Instance().HasStarted()) {
        return "wait-probe: no connectivity probe was started";
    }
    while (!connection_manager::Instance().HasAnswer() && !engine::quit_requested()) {
        c.step();
    }
    return {};
}

std::string run_dump(script_context& c) {
    // The flush hands the line over at once, so a program reading the output can act on it while
    // the script is still running.
    c.out << dump_state(c.w) << '\n' << std::flush;
    return {};
}

std::string run_quit(script_context& c) {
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

// type needs just its path here, so a line without text is accepted and queues an empty one. Names
// and arguments are also described in the help text of options.cpp and have to agree with it.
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
    {"wait-probe", 1, 1, run_wait_probe},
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

std::string dump_state(engine::world& w) {
    // Brings transforms up to date first, so that the rectangles include moves made since the last
    // frame.
    w.update_transforms();
    json state;
    state["scene"] = w.active_scene_name();
    state["time"] = w.time();
    state["frame"] = w.frame_count();
    state["window"] = {w.screen_width(), w.screen_height()};
    if (const engine::object* focused = w.focus().focused()) {
        // Written in the form that click accepts, so a script can reuse the path.
        state["focus"] = scripted_path(w, *focused);
    } else {
        state["focus"] = nullptr;
    }
    json objects = json::array();
    // The two roots are not listed themselves, only what is under them, with the objects kept
    // across scene loads first.
    for (std::size_t i = 0; i < w.survivors_root().child_count(); ++i) {
        describe(*w.survivors_root().child(i), w.survivors_root(), "DontDestroyOnLoad/", objects);
    }
    for (std::size_t i = 0; i < w.scene_root().child_count(); ++i) {
        describe(*w.scene_root().child(i), w.scene_root(), "", objects);
    }
    state["objects"] = std::move(objects);
    // An indent of -1 keeps the output on one line. Non-ASCII text is written as it is, and
    // invalid UTF-8 is replaced instead of making the dump throw.
    return state.dump(-1, ' ', false, json::error_handler_t::replace);
}

int run_script(std::istream& script, engine::world& w, engine::sdl_backend& backend, double dt,
               std::ostream& out) {
    // Native dialogs would block a run that has no one to answer them: the script answers.
    scripted_dialogs_scope dialogs;
    int line_no = 0;
    for (std::string line; std::getline(script, line);) {
        // Blank lines and comments are counted too, so the number in an error matches the script
        // as an editor shows it.
        ++line_no;
        const auto words = split_words(line);
        // The test for no words must come first, since words[0] exists only after it. Leading
        // spaces are gone by now, so an indented '#' also starts a comment.
        if (words.empty() || words[0][0] == '#') {
            continue;
        }
        auto fail = [&](const std::string& why) {
            engine::log_error("script line " + std::to_string(line_no) + ": " + why);
            return 1;
        };
        const command* cmd = find_command(words);
        if (cmd == nullptr) {
            return fail("unknown command '" + line + "'");
        }
        script_context context{w, backend, dt, out, dialogs.dialogs(), line, words};
        if (const std::string error = cmd->run(context); !error.empty()) {
            return fail(error);
        }
        // A dialog can open during any frame the command stepped, so this is checked after each
        // command. It comes before the quit test, so a run that quits with a dialog left
        // unanswered still fails.
        if (const auto unanswered = dialogs.dialogs().take_unanswered(); !unanswered.empty()) {
            return fail("the dialog \"" + unanswered.front() +
                        "\" opened with no answer queued (queue one with dialog PATH or dialog "
                        "cancel)");
        }
        if (context.quit || engine::quit_requested()) {
            return 0;
        }
    }
    // Reaching the end of the script counts as success, so a final quit is optional.
    return 0;
}

}  // namespace app
