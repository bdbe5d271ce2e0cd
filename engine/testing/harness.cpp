/*
 * Drives a world and a headless back-end frame by frame, so that a test decides when time passes.
 * Input calls queue their event first and then step one frame to deliver it. Loading, resizing and
 * capturing do not call step().
 */
#include "engine/testing/harness.hpp"

#include <cassert>
#include <cmath>

#include "engine/core/collider.hpp"
#include "engine/ui/press_point.hpp"

namespace engine::testing {

harness::harness(int width, int height, float dt) : _world(std::make_unique<world>()), _dt(dt) {
    backend_options options;
    options.width = width;
    options.height = height;
    options.headless = true;
    std::string error;
    _backend = sdl_backend::create(options, error);
    assert(_backend && "the headless renderer needs no display and must start");
    _world->set_screen_size(width, height);
}

harness::~harness() {
    // Left to themselves the members would go in reverse order of declaration, the back-end first;
    // the world must let go of its contents while the back-end still exists.
    _world.reset();
    _backend.reset();
}

bool harness::load(const std::string& scene) {
    return _world->load_scene_now(scene);
}

void harness::step(int frames) {
    for (int i = 0; i < frames; ++i) {
        _backend->poll_events(*_world);
        _world->step(_dt, _backend.get());
    }
}

void harness::advance(double seconds) {
    // The small tolerance keeps a rounded sum of frame times that lands just short of the target
    // from costing an extra frame.
    const double until = _world->time() + seconds - 1e-9;
    while (_world->time() < until) {
        step();
    }
}

bool harness::click(object& o) {
    auto point = press_point(o);
    if (!point) {
        return false;
    }
    // The press goes in by pixel, so true means a point was found, not that this object took it.
    click_at(*point);
    return true;
}

void harness::click_at(vec2 pixel) {
    _world->input().queue_click(pixel);
    step();
}

void harness::press_back() {
    _world->input().queue_back_key();
    step();
}

picture harness::capture() {
    return _backend->capture(*_world);
}

void harness::resize(int width, int height) {
    _backend->resize(*_world, width, height);
}

object* harness::find(const std::string& path) {
    return _world->scene_root().find(path);
}

}  // namespace engine::testing
