#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/world.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/render/resources.hpp"
#include "engine/testing/harness.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/ui_element.hpp"

namespace ui_testing {

inline constexpr const char* font = "Fonts/Oswald-SemiBold";

/// A headless window of 1280 × 720 pixels whose scene is one canvas of one unit a pixel, built
/// by the test; the data path is the repository's assets (read only).
class ui_test : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::set_data_path(MEMORY_SOURCE_ASSETS);
        engine::set_log_to_stderr(false);
    }
    void TearDown() override {
        engine::set_log_to_stderr(true);
        engine::reset_app_services();
    }

    /// Loads a scene whose canvas `build` fills; the canvas object is `ui`.
    void load(std::function<void(engine::object& ui)> build) {
        static int count = 0;
        const std::string name = "ui_test_scene_" + std::to_string(++count);
        engine::register_scene(name, [build](engine::world& w, engine::object& root) {
            w.set_design_size({1280.0f, 720.0f});
            engine::object& ui = root.add_child("ui");
            ui.add_component<engine::canvas>(engine::canvas::scaling::with_design);
            build(ui);
        });
        ASSERT_TRUE(h.load(name));
        h.step();
    }

    /// A child with a rectangle centred at (x, y) canvas units from the centre, y up.
    static engine::object& place(engine::object& parent, const std::string& name, float x, float y,
                                 float w, float height) {
        engine::object& o = parent.add_child(name);
        o.set_local_position({x, y, 0.0f});
        o.add_component<engine::ui_rect>(engine::vec2{w, height});
        return o;
    }

    /// The window pixel of a canvas point (x right, y up from the centre).
    static engine::vec2 pixel_of(float x, float y) { return {640.0f + x, 360.0f - y}; }

    engine::testing::harness h{1280, 720};
};

}  // namespace ui_testing
