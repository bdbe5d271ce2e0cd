#include "engine/core/world.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <optional>

#include "engine/core/collider.hpp"
#include "engine/core/log.hpp"

namespace engine {
namespace {

// A function-local static exists from its first use on, so code that registers during static
// initialisation works whatever the link order. std::less<> lets a string_view be looked up
// without building a string.
std::map<std::string, scene_builder, std::less<>>& scene_registry() {
    static std::map<std::string, scene_builder, std::less<>> registry;
    return registry;
}

std::map<std::string, template_builder, std::less<>>& template_registry() {
    static std::map<std::string, template_builder, std::less<>> registry;
    return registry;
}

world* g_current = nullptr;

// Atomic only so that a renderer made on another thread cannot race; worlds run on one.
std::atomic<std::uint64_t> g_draw_order_generation{0};

constexpr float max_frame_seconds = 1.0f / 3.0f;

template <class F>
void visit_active(object& o, F& f) {
    if (!o.active_self()) {
        return;
    }
    f(o);
    // Index-based: objects copied in during the walk are appended and visited too. Read through
    // the inline list, as object::child is a call of its own for every child of every pass.
    const auto& children = o.children();
    for (std::size_t i = 0; i < children.size(); ++i) {
        visit_active(*children[i], f);
    }
}

template <class F>
void visit_all(object& o, F& f) {
    f(o);
    const auto& children = o.children();
    for (std::size_t i = 0; i < children.size(); ++i) {
        visit_all(*children[i], f);
    }
}

}  // namespace

std::uint64_t draw_order_generation() {
    return g_draw_order_generation.load(std::memory_order_relaxed);
}

void note_draw_order_changed() {
    g_draw_order_generation.fetch_add(1, std::memory_order_relaxed);
}

void register_scene(std::string name, scene_builder builder) {
    scene_registry()[std::move(name)] = std::move(builder);
}

bool has_scene(std::string_view name) {
    return scene_registry().count(name) != 0;
}

void register_template(std::string path, template_builder builder) {
    template_registry()[std::move(path)] = std::move(builder);
}

// The roots are declared first, so they are built before the scheduler, focus and queues and
// destroyed after them. The survivors' root is live from the start, while the scene root becomes
// live only in do_load.
world::world()
    : _survivors_root(std::make_unique<object>(*this, "DontDestroyOnLoad")),
      _scene_root(std::make_unique<object>(*this, "")) {
    _survivors_root->_live = true;
    g_current = this;
}

// Frees all objects while the scheduler and focus still exist, since destroy_now calls both. The
// pointers are gathered first because destroy_now erases from the very child lists read here.
world::~world() {
    std::vector<object*> roots;
    for (const auto& c : _scene_root->_children) {
        roots.push_back(c.get());
    }
    for (const auto& c : _survivors_root->_children) {
        roots.push_back(c.get());
    }
    destroy_now(roots);
    // Another world may have become current since, and its pointer must stay.
    if (g_current == this) {
        g_current = nullptr;
    }
}

world* world::current() {
    return g_current;
}

void world::set_screen_size(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    if (width != _screen_w || height != _screen_h) {
        _screen_w = width;
        _screen_h = height;
        _transforms_current = false;  // every view, and so every pixel map, follows the window
    }
}

affine2d world::design_to_pixels() const {
    // The smaller ratio makes the whole canvas fit. For 2048 x 1000 units in 1280 x 720 pixels the
    // ratios are 0.625 and 0.72, so 0.625 wins: the canvas covers 1280 x 625 pixels with 47.5 left
    // above and below. The negative y scale turns y-up units into y-down pixels.
    const float s = std::min(static_cast<float>(_screen_w) / _design_size.x,
                             static_cast<float>(_screen_h) / _design_size.y);
    return {s, 0.0f, 0.0f, -s, _screen_w * 0.5f, _screen_h * 0.5f};
}

affine2d world::unit_to_pixels() const {
    return {1.0f, 0.0f, 0.0f, -1.0f, _screen_w * 0.5f, _screen_h * 0.5f};
}

void world::load_scene(std::string name) {
    // The latest request replaces an earlier one. An empty name means no request, and an unknown
    // one is reported only when the load is tried.
    _pending_scene = std::move(name);
}

bool world::load_scene_now(const std::string& name) {
    if (!has_scene(name)) {
        log_error("Scene '" + name + "' cannot be loaded: no scene of that name is registered");
        return false;
    }
    if (_busy > 0) {
        // Freeing the tree under a running pass would leave the loop with dead objects.
        log_error("load_scene_now(\"" + name +
                  "\") was called while the world runs a pass; the load is deferred to the end "
                  "of the frame (call load_scene instead)");
        _pending_scene = name;
        // True means accepted here: the old scene stays active until the running frame ends.
        return true;
    }
    do_load(name);
    return true;
}

void world::do_load(const std::string& name) {
    g_current = this;
    const busy_pass pass(*this);
    note_tree_changed();  // survivors move, the scene's objects go and new ones come
    // A scene puts components on the root too (a level's game and layout): they belong to the
    // scene that goes, and would otherwise keep running on its freed objects. They hear of it
    // first, while every object they know still exists.
    for (const auto& c : _scene_root->_components) {
        if (c->_awoken && !c->_destroyed) {
            c->_destroyed = true;
            c->on_destroy();
        }
        _scheduler.stop_all(c.get());
    }
    _armed = nullptr;  // a press that went down in the scene that goes fires nothing in the next
    _armed_component = nullptr;
    process_destroys();
    // Surviving top-level objects move out of the scene before it is torn down.
    auto& scene_children = _scene_root->_children;
    for (auto it = scene_children.begin(); it != scene_children.end();) {
        if ((*it)->_survives && !(*it)->_destroy_pending) {
            (*it)->_parent = _survivors_root.get();
            _survivors_root->_children.push_back(std::move(*it));
            it = scene_children.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<object*> roots;
    for (const auto& c : scene_children) {
        roots.push_back(c.get());
    }
    destroy_now(roots);
    _scene_root->_components.clear();

    _scene_name = name;
    ++_scene_loads;
    _design_size = {2048.0f, 1000.0f};
    _scene_root->set_name(name);
    _scene_root->_live = false;
    auto builder = scene_registry().find(name)->second;
    builder(*this, *_scene_root);
    auto mark = [](object& o) { o._live = true; };
    visit_all(*_scene_root, mark);
    wake_subtree(*_scene_root);
    run_pending_starts();
}

object* world::instantiate(std::string_view path, object& parent) {
    auto it = template_registry().find(path);
    if (it == template_registry().end()) {
        log_error("The template '" + std::string(path) + "' could not be found");
        return nullptr;
    }
    return &instantiate(it->second, parent);
}

object& world::instantiate(const template_builder& builder, object& parent) {
    // The copy is built detached from the live tree so that it wakes only once complete.
    object staging(*this, "staging");
    object& made = builder(staging);
    std::vector<std::unique_ptr<object>> moved;
    for (auto& c : staging._children) {
        moved.push_back(std::move(c));
    }
    staging._children.clear();
    object* result = nullptr;
    note_tree_changed();  // the copies join the tree after the parent's children
    for (auto& c : moved) {
        c->_parent = &parent;
        if (c.get() == &made) {
            result = c.get();
        }
        parent._children.push_back(std::move(c));
    }
    if (parent._live) {
        auto mark = [](object& o) { o._live = true; };
        for (std::size_t i = parent._children.size() - moved.size(); i < parent._children.size();
             ++i) {
            object& child = *parent._children[i];
            visit_all(child, mark);
            if (child.active_in_hierarchy()) {
                wake_subtree(child);
            }
        }
    }
    return result != nullptr ? *result : made;
}

void world::wake_subtree(object& root) {
    auto wake = [this](object& o) {
        for (std::size_t i = 0; i < o._components.size(); ++i) {
            component& c = *o._components[i];
            if (!c._awoken && !c._destroyed) {
                c._awoken = true;
                note_tree_changed();
                c.awake();
                note_woken();
            }
        }
    };
    visit_active(root, wake);
}

void world::run_pending_starts() {
    if (_pending_starts == 0) {
        return;
    }
    // Cleared before the walk, so that components woken by a start count towards the next call.
    // Those the walk has yet to reach are started now, and the next call then skips them by their
    // flag.
    _pending_starts = 0;
    auto start = [](object& o) {
        for (std::size_t i = 0; i < o._components.size(); ++i) {
            component& c = *o._components[i];
            if (c._awoken && !c._started && !c._destroyed) {
                c._started = true;
                c.start();
            }
        }
    };
    visit_active(*_survivors_root, start);
    visit_active(*_scene_root, start);
}

void world::queue_destroy(object& o) {
    if (o._destroy_pending) {
        return;
    }
    // The flag keeps an object from being queued twice, which would free it twice.
    o._destroy_pending = true;
    _destroy_queue.push_back(&o);
}

void world::process_destroys() {
    if (_destroy_queue.empty()) {
        return;
    }
    _destroy_roots.clear();
    for (object* o : _destroy_queue) {
        bool inside_other = false;
        // When an object and its ancestor are both queued, only the ancestor becomes a root.
        // Freeing it frees the other as well, whose own entry would then point at dead memory.
        for (object* p = o->_parent; p != nullptr; p = p->_parent) {
            if (p->_destroy_pending) {
                inside_other = true;
                break;
            }
        }
        if (!inside_other) {
            _destroy_roots.push_back(o);
        }
    }
    // Emptied before the hooks run, so that objects queued by an on_destroy wait for the next
    // call.
    _destroy_queue.clear();
    destroy_now(_destroy_roots);
}

void world::destroy_now(std::vector<object*>& roots) {
    note_tree_changed();  // no drawable that goes may stay in the list
    // Phase one: every on_destroy runs while all the objects that go still exist.
    auto notify = [this](object& o) {
        for (auto& c : o._components) {
            if (c->_awoken && !c->_destroyed) {
                c->_destroyed = true;
                c->on_destroy();
            }
            _scheduler.stop_all(c.get());
            if (c.get() == _armed_component) {
                _armed = nullptr;
                _armed_component = nullptr;
            }
        }
        _focus.forget(&o);
    };
    for (object* root : roots) {
        visit_all(*root, notify);
    }
    // Phase two: free them.
    for (object* root : roots) {
        object* parent = root->_parent;
        if (parent == nullptr) {
            continue;
        }
        auto& siblings = parent->_children;
        auto it = std::find_if(siblings.begin(), siblings.end(),
                               [root](const auto& c) { return c.get() == root; });
        if (it != siblings.end()) {
            std::unique_ptr<object> doomed = std::move(*it);
            siblings.erase(it);
        }
    }
    // A list gathered during phase one (by an on_destroy) would hold the objects just freed.
    ++_tree_generation;
}

void world::update_transforms() {
    struct walker {
        world& w;
        affine2d base;
        void walk(object& o, const affine2d& parent, bool parent_faces, float parent_z) {
            const vec3 p = o._position;
            const vec3 r = o._rotation;
            // Most objects are not turned: cos(0) is 1 exactly, without the call.
            const float cy = r.y == 0.0f ? 1.0f : std::cos(r.y * 3.14159265358979f / 180.0f);
            const float cx = r.x == 0.0f ? 1.0f : std::cos(r.x * 3.14159265358979f / 180.0f);
            if (o._view != nullptr) {
                o._to_pixels = o._view->view(w);
            } else {
                affine2d local = affine2d::translation(p.x, p.y);
                if (r.z != 0.0f) {
                    local = local * affine2d::rotation_degrees(r.z);
                }
                local = local * affine2d::scaling(o._scale.x * cy, o._scale.y * cx);
                o._to_pixels = parent * local;
            }
            o._faces_viewer = parent_faces != ((cy < 0.0f) != (cx < 0.0f));
            o._world_z = parent_z + p.z;
            for (auto& c : o._children) {
                walk(*c, o._to_pixels, o._faces_viewer, o._world_z);
            }
        }
    };
    ++_transform_passes;
    if (_transforms_current) {
        return;  // a board at rest keeps its maps: no setter, resize or tree change came since
    }
    _transforms_current = true;
    ++_transform_walks;
    walker wk{*this, design_to_pixels()};
    for (auto& c : _survivors_root->_children) {
        wk.walk(*c, wk.base, true, 0.0f);
    }
    for (auto& c : _scene_root->_children) {
        wk.walk(*c, wk.base, true, 0.0f);
    }
}

void world::draw_all(painter& p) {
    if (_draw_order_dirty || _sorted_generation != draw_order_generation()) {
        rebuild_draw_list();
    }
    for (const drawable* d : _draw_list) {
        d->draw(p);
    }
}

void world::rebuild_draw_list() {
    _draw_order_dirty = false;
    _sorted_generation = draw_order_generation();
    ++_draw_list_sorts;
    _draw_keys.clear();
    auto collect = [this](object& o) {
        for (auto& c : o._components) {
            if (c->_awoken && !c->_destroyed) {
                if (const auto* d = dynamic_cast<const drawable*>(c.get())) {
                    _draw_keys.push_back({d->draw_layer(), d->sorting_order(),
                                          static_cast<std::uint32_t>(_draw_keys.size()), d});
                }
            }
        }
    };
    visit_active(*_scene_root, collect);
    visit_active(*_survivors_root, collect);
    // Ties in scene-tree order; std::sort, unlike a stable sort, needs no buffer from the heap.
    std::sort(_draw_keys.begin(), _draw_keys.end(), [](const draw_key& l, const draw_key& r) {
        if (l.layer != r.layer) {
            return l.layer < r.layer;
        }
        return l.order != r.order ? l.order < r.order : l.seq < r.seq;
    });
    _draw_list.clear();
    for (const draw_key& k : _draw_keys) {
        _draw_list.push_back(k.d);
    }
}

void world::for_each_object(const std::function<void(object&)>& f, bool include_inactive) {
    auto call = [&f](object& o) { f(o); };
    if (include_inactive) {
        visit_all(*_survivors_root, call);
        visit_all(*_scene_root, call);
    } else {
        visit_active(*_survivors_root, call);
        visit_active(*_scene_root, call);
    }
}

// Reads _world_z as update_transforms left it. A smaller z is nearer, and the survivors, tested
// last, win a tie with the scene.
object* world::collider_at(vec2 pixel) {
    object* best = nullptr;
    float best_z = 0.0f;
    auto test = [&](object& o) {
        auto* col = o.get_component<box_collider>();
        if (col == nullptr || !col->enabled || !col->has_woken() || !col->contains_pixel(pixel)) {
            return;
        }
        // Nearest wins; among equals the one later in the tree (drawn on top).
        if (best == nullptr || o._world_z <= best_z) {
            best = &o;
            best_z = o._world_z;
        }
    };
    visit_active(*_scene_root, test);
    visit_active(*_survivors_root, test);
    return best;
}

press_target* world::press_target_at(vec2 pixel) {
    press_target* best = nullptr;
    auto test = [&](object& o) {
        for (auto& c : o._components) {
            auto* t = dynamic_cast<press_target*>(c.get());
            if (t == nullptr || !c->_awoken || c->_destroyed || !t->accepts_press(pixel)) {
                continue;
            }
            // The highest order wins and >= lets a later target take a tie, in line with the
            // drawing order for equal sorting.
            if (best == nullptr || t->press_order() >= best->press_order()) {
                best = t;
            }
        }
    };
    visit_active(*_scene_root, test);
    visit_active(*_survivors_root, test);
    return best;
}

void world::dispatch_pointer(const pointer_event& e) {
    const vec2 pixel = e.pixel;
    if (!e.down) {
        // A button fires when the press that went down on it comes up on it, nowhere else.
        press_target* armed = _armed;
        _armed = nullptr;
        _armed_component = nullptr;
        if (armed != nullptr && press_target_at(pixel) == armed) {
            armed->press();
        }
        return;
    }
    // The world's colliders take the press as it goes down, then the UI: the UI does not block
    // the world.
    if (object* hit = collider_at(pixel)) {
        for (std::size_t i = 0; i < hit->_components.size(); ++i) {
            component& c = *hit->_components[i];
            if (c._awoken && !c._destroyed) {
                c.on_click();
            }
        }
    }
    _armed = nullptr;
    _armed_component = nullptr;
    if (press_target* target = press_target_at(pixel)) {
        if (target->fires_on_release()) {
            _armed = target;
            _armed_component = target;
        } else {
            target->press();
        }
    }
}

void world::handle_actions() {
    if (_input.actions().empty()) {
        return;
    }
    update_transforms();
    for (const input_action a : _input.actions()) {
        if (a == input_action::toggle_sound || a == input_action::toggle_fullscreen) {
            if (_app_action_handler) {
                _app_action_handler(a);
            }
        } else if (auto pixel = _focus.handle(*this, a)) {
            // A focused press goes through the same dispatch as a click at its centre.
            _frame_pointer.push_back({*pixel, true});
            _frame_pointer.push_back({*pixel, false});
        }
    }
}

void world::step(float raw_dt, frame_output* output) {
    g_current = this;
    std::optional<busy_pass> pass(std::in_place, *this);
    const float dt = std::clamp(raw_dt, 0.0f, max_frame_seconds);
    _dt = dt * _time_scale;
    _time += _dt;
    ++_frame;
    _scheduler.set_clock(_time, _frame);

    _input.begin_frame();
    run_pending_starts();
    const auto& pointer = _input.pointer_events();
    _frame_pointer.assign(pointer.begin(), pointer.end());
    if (!_input.presses().empty()) {
        _focus.hide_ring();
    }
    handle_actions();
    if (!_frame_pointer.empty()) {
        update_transforms();
        for (const pointer_event& e : _frame_pointer) {
            dispatch_pointer(e);
        }
    }

    auto update = [](object& o) {
        for (std::size_t i = 0; i < o._components.size(); ++i) {
            component& c = *o._components[i];
            if (c._started && !c._destroyed) {
                c.update();
            }
        }
    };
    visit_active(*_survivors_root, update);
    visit_active(*_scene_root, update);

    _scheduler.resume_ready(false);

    const bool end_waiters = _scheduler.has_end_of_frame_waiters();
    const std::uint64_t passes = _transform_passes;
    if (output != nullptr && (output->wants_frame(*this) || end_waiters)) {
        // A window's back-end brings the transforms up to date to sign the frame, and nothing
        // runs between that and the drawing: once a frame is enough.
        if (_transform_passes == passes) {
            update_transforms();
        }
        output->draw(*this);
    }
    if (end_waiters) {
        _scheduler.resume_ready(true);
    }
    if (output != nullptr) {
        output->present();
    }

    process_destroys();
    pass.reset();
    // A scene whose files have not all arrived yet (a page that fetches them after its first
    // frame) waits, frame by frame, with the scene it leaves still running.
    if (!_pending_scene.empty() && (!_scene_gate || _scene_gate(_pending_scene))) {
        std::string name = std::move(_pending_scene);
        _pending_scene.clear();
        load_scene_now(name);
    }
}

}  // namespace engine

namespace engine {

std::vector<std::string> scene_names() {
    std::vector<std::string> names;
    // The map iterates in key order, which is what sorts the result.
    for (const auto& [name, builder] : scene_registry()) {
        names.push_back(name);
    }
    return names;
}

}  // namespace engine
