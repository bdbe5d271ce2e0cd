#include "apps/memory_game/script_runner.hpp"

#include <cmath>
#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <vector>

#include "engine/core/collider.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/platform/event_pump.hpp"
#include "engine/platform/file_io.hpp"
#include "engine/platform/number_parse.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/press_point.hpp"
#include "engine/ui/text.hpp"
#include "game/card.hpp"

namespace app {
namespace {

using json = nlohmann::ordered_json;

std::vector<std::string> split_words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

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
    std::vector<std::string> parts;
    for (const engine::object* at = &o; at != nullptr && at != &root; at = at->parent()) {
        const engine::object* parent = at->parent();
        std::string part = at->name();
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
    const engine::object* top = &o;
    while (top->parent() != nullptr) {
        top = top->parent();
    }
    if (top == &w.survivors_root()) {
        return "DontDestroyOnLoad/" + path_of(o, w.survivors_root());
    }
    return path_of(o, w.scene_root());
}

void describe(engine::object& o, const engine::object& root, const std::string& prefix,
              json& objects) {
    json entry;
    entry["path"] = prefix + path_of(o, root);
    entry["active"] = o.active_in_hierarchy();
    if (auto bounds = engine::screen_bounds(o)) {
        entry["rect"] = {std::lround(bounds->x), std::lround(bounds->y), std::lround(bounds->w),
                         std::lround(bounds->h)};
    } else {
        entry["rect"] = nullptr;
    }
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
    objects.push_back(std::move(entry));
    for (std::size_t i = 0; i < o.child_count(); ++i) {
        describe(*o.child(i), root, prefix, objects);
    }
}

/// Finds an object by a scripted path: from the scene root, or under "DontDestroyOnLoad/".
engine::object* resolve(engine::world& w, const std::string& path) {
    static const std::string survivors = "DontDestroyOnLoad/";
    if (path.rfind(survivors, 0) == 0) {
        return w.survivors_root().find(path.substr(survivors.size()));
    }
    return w.scene_root().find(path);
}

}  // namespace

std::string dump_state(engine::world& w) {
    w.update_transforms();
    json state;
    state["scene"] = w.active_scene_name();
    state["time"] = w.time();
    state["frame"] = w.frame_count();
    state["window"] = {w.screen_width(), w.screen_height()};
    if (const engine::object* focused = w.focus().focused()) {
        state["focus"] = scripted_path(w, *focused);
    } else {
        state["focus"] = nullptr;
    }
    json objects = json::array();
    for (std::size_t i = 0; i < w.survivors_root().child_count(); ++i) {
        describe(*w.survivors_root().child(i), w.survivors_root(), "DontDestroyOnLoad/", objects);
    }
    for (std::size_t i = 0; i < w.scene_root().child_count(); ++i) {
        describe(*w.scene_root().child(i), w.scene_root(), "", objects);
    }
    state["objects"] = std::move(objects);
    return state.dump(-1, ' ', false, json::error_handler_t::replace);
}

int run_script(std::istream& script, engine::world& w, engine::sdl_backend& backend, double dt,
               std::ostream& out) {
    auto step = [&] {
        backend.poll_events(w);
        w.step(static_cast<float>(dt), &backend);
    };
    int line_no = 0;
    for (std::string line; std::getline(script, line);) {
        ++line_no;
        const auto words = split_words(line);
        if (words.empty() || words[0][0] == '#') {
            continue;
        }
        auto fail = [&](const std::string& why) {
            engine::log_error("script line " + std::to_string(line_no) + ": " + why);
            return 1;
        };
        const std::string& cmd = words[0];
        if (cmd == "wait" && words.size() == 2) {
            double seconds = 0.0;
            if (!parse_double(words[1], seconds) || seconds < 0.0) {
                return fail("wait takes seconds (a number of at least 0), not '" + words[1] + "'");
            }
            const double until = w.time() + seconds - 1e-9;
            while (w.time() < until && !engine::quit_requested()) {
                step();
            }
        } else if (cmd == "frames" && words.size() == 2) {
            auto n = engine::parse_int32(words[1]);
            if (!n || *n < 0) {
                return fail("frames takes a whole number of at least 0, not '" + words[1] + "'");
            }
            for (int i = 0; i < *n && !engine::quit_requested(); ++i) {
                step();
            }
        } else if (cmd == "click" && words.size() == 2) {
            engine::object* target = resolve(w, words[1]);
            if (target == nullptr) {
                return fail("no object at '" + words[1] + "'");
            }
            auto point = engine::press_point(*target);
            if (!point) {
                return fail("'" + words[1] + "' takes no press (no collider, no button)");
            }
            w.input().queue_press(*point);
            step();
        } else if (cmd == "click-at" && words.size() == 3) {
            double x = 0.0, y = 0.0;
            if (!parse_double(words[1], x) || !parse_double(words[2], y)) {
                return fail("click-at takes two pixel coordinates");
            }
            w.input().queue_press({static_cast<float>(x), static_cast<float>(y)});
            step();
        } else if (cmd == "key" && words.size() == 2) {
            if (!engine::queue_named_key(w.input(), words[1])) {
                return fail("unknown key '" + words[1] + "' (keys: " + engine::named_keys() + ")");
            }
            step();
        } else if (cmd == "screenshot" && words.size() == 2) {
            const engine::picture frame = backend.capture(w);
            std::vector<unsigned char> png;
            std::string error;
            if (!engine::encode_png(frame, png, error) ||
                !engine::write_file_bytes(words[1], png, error)) {
                return fail("cannot write the screenshot '" + words[1] + "': " + error);
            }
        } else if (cmd == "dump" && words.size() == 1) {
            out << dump_state(w) << '\n' << std::flush;
        } else if (cmd == "quit" && words.size() == 1) {
            return 0;
        } else {
            return fail("unknown command '" + line + "'");
        }
        if (engine::quit_requested()) {
            return 0;
        }
    }
    return 0;
}

}  // namespace app
