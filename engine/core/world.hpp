#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/collider.hpp"
#include "engine/core/drawable.hpp"
#include "engine/core/focus_navigator.hpp"
#include "engine/core/input.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scheduler.hpp"

namespace engine {

class world;

/// Builds a scene's objects under its root.
using scene_builder = std::function<void(world& w, object& root)>;
/// Builds a template's objects under `parent` and returns the object it made.
using template_builder = std::function<object&(object& parent)>;

/// Registers a scene builder under a name (process-wide; scenes register at start-up).
void register_scene(std::string name, scene_builder builder);
bool has_scene(std::string_view name);
/// Registers a template (prefab) under a resource path.
void register_template(std::string path, template_builder builder);

/// What the world asks of its back-end each frame.
class frame_output {
  public:
    virtual ~frame_output() = default;
    /// True when this frame must be drawn even if nothing reads it (a window shows a frame
    /// that differs from the one it shows now).
    virtual bool wants_frame(world& w) = 0;
    /// Draws the world into the frame.
    virtual void draw(world& w) = 0;
    /// Shows the drawn frame.
    virtual void present() = 0;
};

/// The engine's scene graph, clock, input and frame loop.
class world {
  public:
    world();
    world(const world&) = delete;
    world& operator=(const world&) = delete;
    ~world();

    /// The world that is stepping now (the last one created if none steps).
    static world* current();

    // Scenes.
    /// Loads a scene at the end of the current frame.
    void load_scene(std::string name);
    /// Loads a scene at once (start-up, tests); false with an error line for an unknown name.
    /// Called while the world runs a pass (from a component's hook or routine) it logs an
    /// error line and loads at the end of the frame instead, as load_scene does.
    bool load_scene_now(const std::string& name);
    /// True while the world runs a pass over its objects (a frame, a scene load).
    bool is_busy() const { return _busy > 0; }
    const std::string& active_scene_name() const { return _scene_name; }
    /// How many scenes have been loaded: a back-end drops what it kept for the last one.
    std::uint64_t scene_load_count() const { return _scene_loads; }
    bool has_pending_load() const { return !_pending_scene.empty(); }
    /// Asked at the end of each frame with a pending load: false keeps the load pending (and the
    /// current scene running) for another frame. An empty function lets every load through.
    void set_scene_gate(std::function<bool(const std::string& name)> gate) {
        _scene_gate = std::move(gate);
    }
    object& scene_root() { return *_scene_root; }
    object& survivors_root() { return *_survivors_root; }

    /// Copies a registered template under `parent`; it wakes at once. Null for an unknown path.
    object* instantiate(std::string_view path, object& parent);
    /// Builds `builder`'s objects under `parent` and wakes them at once.
    object& instantiate(const template_builder& builder, object& parent);

    // The design canvas of the active scene: width and height in units, origin at the centre.
    void set_design_size(vec2 size) {
        if (size.x != _design_size.x || size.y != _design_size.y) {
            _design_size = size;
            _transforms_current = false;
        }
    }
    vec2 design_size() const { return _design_size; }

    // The window's drawable size in pixels.
    void set_screen_size(int width, int height);
    int screen_width() const { return _screen_w; }
    int screen_height() const { return _screen_h; }
    /// Maps design units (y up, origin at the centre) to window pixels, letterboxed.
    affine2d design_to_pixels() const;
    /// Maps one unit to one pixel (y up, origin at the window's centre).
    affine2d unit_to_pixels() const;

    // Time.
    /// Duration of the last frame in scaled seconds (at most 1/3 s of real time).
    float delta_time() const { return _dt; }
    /// Scaled game time in seconds since the world began.
    double time() const { return _time; }
    std::uint64_t frame_count() const { return _frame; }
    /// 0 pauses the game clock (the app went to the background), 1 is normal.
    void set_time_scale(float scale) { _time_scale = scale; }
    float time_scale() const { return _time_scale; }

    input_state& input() { return _input; }
    const input_state& input() const { return _input; }
    focus_navigator& focus() { return _focus; }
    const focus_navigator& focus() const { return _focus; }
    /// Receives the actions that belong to the program, not a scene (sound switch, full
    /// screen); called during the frame's input step.
    void set_app_action_handler(std::function<void(input_action)> handler) {
        _app_action_handler = std::move(handler);
    }
    scheduler& routines() { return _scheduler; }

    /// One frame: input, presses, updates, routines, drawing, end of frame, destroys, loads.
    void step(float raw_dt, frame_output* output);

    /// Brings every object's pixel map up to date (done before presses and before drawing); a
    /// pass with nothing moved, resized or changed in the tree since the last walks nothing.
    void update_transforms();
    /// How many transform passes walked the tree (for tests).
    std::uint64_t transform_walks() const { return _transform_walks; }
    /// Draws every active drawable, sorted by layer and order, ties in scene-tree order. The
    /// sorted list is kept from frame to frame and made again only when the order may have
    /// changed: a drawable woken or destroyed, an object switched on or off, added or moved,
    /// a renderer's order or a canvas's sort order set.
    void draw_all(painter& p);
    /// Makes the next draw_all sort its drawables again.
    void mark_draw_order_dirty() { _draw_order_dirty = true; }
    /// Grows whenever an object is added, freed or switched on or off, or a component wakes:
    /// a list of objects or components gathered from the tree is current while it stays equal.
    std::uint64_t tree_generation() const { return _tree_generation; }
    /// How many times the drawables were collected and sorted (for tests).
    std::uint64_t draw_list_sorts() const { return _draw_list_sorts; }

    /// Runs `f` on every object of the survivors and the scene, in pre-order.
    void for_each_object(const std::function<void(object&)>& f, bool include_inactive = true);

    /// Hit tests a window pixel as a press would, without pressing.
    object* collider_at(vec2 pixel);
    press_target* press_target_at(vec2 pixel);

  private:
    friend class object;
    friend class component;

    /// Marks the world busy for as long as it lives, so that tree changes wait for the end.
    struct busy_pass {
        explicit busy_pass(world& w) : _w(w) { ++_w._busy; }
        ~busy_pass() { --_w._busy; }
        busy_pass(const busy_pass&) = delete;
        busy_pass& operator=(const busy_pass&) = delete;
        world& _w;
    };

    void wake_subtree(object& o);
    void destroy_now(std::vector<object*>& roots);
    void process_destroys();
    void run_pending_starts();
    void dispatch_pointer(const pointer_event& e);
    void handle_actions();
    void do_load(const std::string& name);
    void note_woken() { ++_pending_starts; }
    /// The tree changed: the draw list is sorted again, and lists kept by generation go stale.
    void note_tree_changed() {
        _draw_order_dirty = true;
        ++_tree_generation;
        _transforms_current = false;
    }
    /// An object's position, rotation, scale or view changed: its pixel map is stale.
    void note_moved() { _transforms_current = false; }
    void queue_destroy(object& o);

    std::unique_ptr<object> _survivors_root;
    std::unique_ptr<object> _scene_root;
    std::string _scene_name;
    std::string _pending_scene;
    vec2 _design_size{2048.0f, 1000.0f};
    int _screen_w = 1280;
    int _screen_h = 720;
    float _dt = 0.0f;
    double _time = 0.0;
    std::uint64_t _frame = 0;
    float _time_scale = 1.0f;
    input_state _input;
    focus_navigator _focus;
    std::function<void(input_action)> _app_action_handler;
    std::function<bool(const std::string&)> _scene_gate;
    std::vector<pointer_event> _frame_pointer;  // pointer events and focused presses, reused
    // The element that a press went down on and that fires if the press comes up on it; the
    // component it is (to forget it when it is destroyed).
    press_target* _armed = nullptr;
    const component* _armed_component = nullptr;
    scheduler _scheduler;
    std::vector<object*> _destroy_queue;
    int _pending_starts = 0;
    int _busy = 0;  // nesting depth of the passes running now
    std::uint64_t _scene_loads = 0;
    void rebuild_draw_list();

    /// The drawables in drawing order, as of the last sort.
    std::vector<const drawable*> _draw_list;
    struct draw_key {
        int layer;
        int order;
        std::uint32_t seq;  // place in scene-tree order
        const drawable* d;
    };
    std::vector<draw_key> _draw_keys;  // reused by each sort
    bool _draw_order_dirty = true;
    std::uint64_t _tree_generation = 0;
    std::uint64_t _transform_passes = 0;   // update_transforms calls, to do one a drawn frame
    std::uint64_t _transform_walks = 0;    // the passes that walked the tree
    bool _transforms_current = false;      // nothing moved since the last walk
    std::uint64_t _sorted_generation = 0;  // draw_order_generation() at the last sort
    std::uint64_t _draw_list_sorts = 0;
    std::vector<object*> _destroy_roots;
};

}  // namespace engine

namespace engine {

/// The names of the registered scenes, sorted.
std::vector<std::string> scene_names();

}  // namespace engine
