/*
 * Loads a small scene with a background and the rate prompt over it, then checks the prompt
 * through its object tree, pixel bounds, stored answers and captured pictures. A static object
 * registers the scene before the tests run. The fixture then gives each test its own preferences
 * folder and a fixed clock, so answer counts start at zero and stored times can be compared
 * exactly. Each test makes its harness after that setup, opens the prompt with open_prompt or
 * Show, steps frames, and then presses points or buttons and reads the "ruc" and "rul"
 * preferences.
 */
#include "scenes/rate_us_prompt.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "engine/core/world.hpp"
#include "engine/formats/picture.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/platform/clock.hpp"
#include "engine/platform/preferences.hpp"
#include "engine/render/resources.hpp"
#include "engine/render/sprite_renderer.hpp"
#include "engine/testing/harness.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/text.hpp"
#include "frontend/rate_us.hpp"
#include "frontend/user_data.hpp"
#include "localization/localization.hpp"

namespace {

namespace fs = std::filesystem;

// 2024-05-01 12:00 local time, in ticks.
constexpr std::int64_t answer_time = 638'501'616'000'000'000;

// The constructor does the work: the namespace-scope object below runs it during static
// initialisation, so the scene name is known before a test calls load. The prompt is built
// directly under the scene's root, which is why the tests find it at the path rate_us.
struct prompt_scene_registered {
    prompt_scene_registered() {
        // A level-like scene: the game's background, and the prompt over it.
        engine::register_scene("rate_us_prompt_look", [](engine::world&, engine::object& root) {
            auto& bg = root.add_child("background");
            bg.add_component<engine::sprite_renderer>(
                  engine::resources::load_sprite("game_backround.png"), -100)
                .size = engine::vec2{2048.0f, 1000.0f};
            scenes::build_rate_us_prompt(root);
        });
    }
} const prompt_scene;

// Channels are widened from bytes to int, so that sums and the scaling by 3 in the brightness
// check cannot wrap at 255.
struct rgb {
    int r, g, b;
};

// Rows are stored one after another with four bytes per pixel, and the fourth byte is left out. In
// a picture 1280 wide, the pixel at 100, 200 starts at byte (200 * 1280 + 100) * 4 = 1,024,400.
// There is no range check, so x and y must lie inside the picture.
rgb pixel(const engine::picture& pic, int x, int y) {
    const unsigned char* p = &pic.rgba[(static_cast<std::size_t>(y) * pic.width + x) * 4];
    return {p[0], p[1], p[2]};
}
// A plain sum from 0 to 765, good enough to compare the same pixel in two captures.
int brightness(rgb c) {
    return c.r + c.g + c.b;
}

// When MEMORY_SHOTS_DIR names a folder, the captures are written there to be looked at.
void keep_shot(const engine::picture& pic, const std::string& name) {
    const char* folder = std::getenv("MEMORY_SHOTS_DIR");
    if (folder == nullptr || *folder == '\0') {
        return;
    }
    std::vector<unsigned char> png;
    std::string error;
    // ASSERT_TRUE returns from this helper alone: a failed encoding is reported and no file is
    // written, but the calling test goes on.
    ASSERT_TRUE(engine::encode_png(pic, png, error)) << error;
    std::ofstream(fs::path(folder) / (name + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// A fresh device and the repository's art, in a chosen language.
class rate_us_prompt_test : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps parallel runs apart and the counter keeps the tests of one process
        // apart. The second test in process 41 gets a folder ending in 41_2, so no test meets the
        // answers stored by another.
        static int counter = 0;
        _folder = fs::temp_directory_path() / ("rate_us_prompt_test_" + std::to_string(::getpid()) +
                                               "_" + std::to_string(++counter));
        fs::create_directories(_folder);
        engine::preferences::set_path(_folder / "prefs.sqlite3");
        engine::set_clock_override(answer_time);
        engine::set_log_urls_instead(true);
        engine::resources::set_data_path(MEMORY_SOURCE_ASSETS);
        // Constructed after the preferences path is set, so that whatever it reads or stores
        // belongs to this test's folder. The object itself is gone when SetUp returns.
        user_data fresh_device;
    }
    void TearDown() override {
        engine::set_language_override("");
        localization::clear_instance();
        // The store is closed before its folder is removed. The error_code overload below keeps a
        // failed removal from throwing out of the teardown.
        engine::preferences::close_instance();
        engine::reset_clock();
        engine::reset_app_services();
        std::error_code ec;
        fs::remove_all(_folder, ec);
    }
    // The override comes first and the localization instance is dropped after it, so the next
    // instance is made under the new language. Call it before the scene is loaded, since the texts
    // are expected to show the language from the start.
    static void use_language(const char* code) {
        engine::set_language_override(code);
        localization::clear_instance();
    }
    // Loads the scene in a window of `width` × `height`, opens the prompt by force (as the test
    // scene does) and steps the frames the fit needs.
    rate_us& open_prompt(engine::testing::harness& h) {
        EXPECT_TRUE(h.load("rate_us_prompt_look"));
        h.step();
        auto& prompt = *h.find("rate_us")->get_component<rate_us>();
        EXPECT_TRUE(prompt.Show([] {}, true));
        h.step(2);
        // The bounds are read outside a frame, so the transforms are brought up to date here;
        // callers can use bounds_of straight away.
        h.get_world().update_transforms();
        return prompt;
    }

    fs::path _folder;
};

// Bounds in window pixels, with y growing downwards. The path must name an object that has a
// ui_rect, because both lookups are dereferenced unchecked, and the transforms must be current.
engine::rect bounds_of(engine::testing::harness& h, const char* path) {
    return h.find(path)->get_component<engine::ui_rect>()->pixel_bounds();
}

}  // namespace

// Checks the tree as it stands right after loading: no frame is stepped and the prompt is not
// shown.
TEST_F(rate_us_prompt_test, the_prompt_is_built_on_its_own_pixel_canvas_above_the_scene) {
    engine::testing::harness h(1280, 720);
    ASSERT_TRUE(h.load("rate_us_prompt_look"));
    engine::object* prompt = h.find("rate_us");
    ASSERT_NE(prompt, nullptr);
    ASSERT_NE(prompt->get_component<rate_us>(), nullptr);
    const auto* own_canvas = prompt->get_component<engine::canvas>();
    ASSERT_NE(own_canvas, nullptr);
    EXPECT_EQ(own_canvas->mode, engine::canvas::scaling::one_unit_per_pixel);
    EXPECT_GE(own_canvas->sort_order, 100);
    EXPECT_EQ(prompt->get_component<rate_us>()->backGround,
              h.find("rate_us/bg")->get_component<engine::image>());
    // The size in the prompt's own units, before any fit to the window. Its ratio, 400 / 760 or
    // about 0.526, is what the resize test expects the fitted panel to keep.
    const engine::vec2 authored = h.find("rate_us/bg")->get_component<engine::ui_rect>()->size;
    EXPECT_EQ(authored.x, 400.0f);
    EXPECT_EQ(authored.y, 760.0f);
    for (const char* path :
         {"rate_us/backdrop", "rate_us/bg/rate", "rate_us/bg/later", "rate_us/bg/never"}) {
        EXPECT_NE(h.find(path)->get_component<engine::button>(), nullptr) << path;
    }
    // front() is evaluated only when the check fails, which means the list has an entry to print.
    EXPECT_TRUE(h.log().errors().empty()) << h.log().errors().front();
}

TEST_F(rate_us_prompt_test, a_hidden_prompt_draws_nothing_and_takes_no_press) {
    engine::testing::harness h(1280, 720);
    ASSERT_TRUE(h.load("rate_us_prompt_look"));
    h.step(3);
    const engine::picture hidden = h.capture();
    // The window's centre, where the panel would be, and a corner, where only the backdrop would
    // be. Neither press may count as an answer.
    h.click_at({640.0f, 360.0f});
    h.click_at({20.0f, 20.0f});
    // The fallback of -1 tells a key that is missing from a stored count of zero.
    EXPECT_EQ(engine::preferences::instance().get_int("ruc", -1), 0);

    rate_us& prompt = *h.find("rate_us")->get_component<rate_us>();
    ASSERT_TRUE(prompt.Show([] {}, true));
    h.step();
    const engine::picture shown = h.capture();
    // The scene around the panel is dimmed by the backdrop only while the prompt is shown.
    for (const auto& [x, y] : {std::pair{100, 200}, std::pair{1200, 600}, std::pair{400, 100}}) {
        // At 1280 x 720 the panel is 576 high and about 303 wide, so it spans x from about 488 to
        // 792 and all three points lie beside it. A pixel whose channels sum to 400 while hidden
        // must sum to less than 300 when shown.
        EXPECT_LT(brightness(pixel(shown, x, y)), brightness(pixel(hidden, x, y)) * 3 / 4)
            << x << ", " << y;
    }
    prompt.Hide();
    h.step();
    const engine::picture hidden_again = h.capture();
    // Compares every byte, so this also relies on the scene behind the prompt looking the same
    // from frame to frame.
    EXPECT_EQ(hidden_again.rgba, hidden.rgba);
}

TEST_F(rate_us_prompt_test,
       the_panel_fills_eighty_percent_of_the_height_or_width_and_follows_a_resize) {
    struct window {
        int width, height;
    };
    engine::testing::harness h(1280, 720);
    open_prompt(h);
    // One harness goes through all the sizes, so each pass tests a refit of an open prompt and not
    // a fresh layout. The third window repeats the first to show that turning to portrait and back
    // leaves nothing behind.
    for (const window w :
         {window{1280, 720}, window{720, 1280}, window{1280, 720}, window{2560, 1440}}) {
        SCOPED_TRACE(std::to_string(w.width) + " x " + std::to_string(w.height));
        h.resize(w.width, w.height);
        h.step(2);
        h.get_world().update_transforms();
        const engine::rect panel = bounds_of(h, "rate_us/bg");
        // 400 × 760 is taller than wide: landscape windows bind the height, and 720 × 1280 too
        // (0.8 × 1280 / 760 = 1.347 < 0.8 × 720 / 400 = 1.44).
        EXPECT_NEAR(panel.h, 0.8f * static_cast<float>(w.height), 1.0f);
        // The side that does not bind must still fit. At 720 x 1280 the panel is 1024 high and
        // about 539 wide, under the limit of 576.
        EXPECT_LE(panel.w, 0.8f * static_cast<float>(w.width) + 1.0f);
        EXPECT_NEAR(panel.w / panel.h, 400.0f / 760.0f, 0.01f);
        EXPECT_NEAR(panel.center().x, w.width * 0.5f, 1.0f);
        EXPECT_NEAR(panel.center().y, w.height * 0.5f, 1.0f);
        // The buttons scale with the panel and stay inside it.
        for (const char* b : {"rate_us/bg/rate", "rate_us/bg/later", "rate_us/bg/never"}) {
            const engine::rect r = bounds_of(h, b);
            EXPECT_GE(r.x, panel.x) << b;
            EXPECT_LE(r.x + r.w, panel.x + panel.w) << b;
            EXPECT_GE(r.y, panel.y + panel.h * 0.5f) << b << " sits in the lower half";
            EXPECT_LE(r.y + r.h, panel.y + panel.h) << b;
        }
    }
}

TEST_F(rate_us_prompt_test, presses_on_the_buttons_and_the_backdrop_answer_and_the_panel_does_not) {
    engine::testing::harness h(1280, 720);
    rate_us& prompt = open_prompt(h);
    auto& prefs = engine::preferences::instance();

    // The panel's body between the texts and the buttons is no answer.
    const engine::rect panel = bounds_of(h, "rate_us/bg");
    // Both points lie inside the panel: this one 12% down from its top, the next 6 pixels in from
    // its left edge. If the panel let presses through, the backdrop would take them as an answer
    // and the count would leave zero.
    h.click_at({panel.center().x, panel.y + panel.h * 0.12f});  // on the stars
    h.click_at({panel.x + 6.0f, panel.center().y});
    EXPECT_TRUE(prompt.is_shown());
    EXPECT_EQ(prefs.get_int("ruc", -1), 0);

    ASSERT_TRUE(h.click(*h.find("rate_us/bg/later")));
    EXPECT_FALSE(prompt.is_shown());
    EXPECT_EQ(prefs.get_int("ruc", -1), 1);
    // "Later" stores the moment of the answer, which the fixed clock makes exact. "ruc" goes up by
    // one with each of the four answers in this test, whichever way it is given.
    EXPECT_EQ(prefs.get_text("rul", ""), std::to_string(answer_time));

    ASSERT_TRUE(prompt.Show([] {}, true));
    h.step();
    h.click_at({10.0f, 700.0f});  // outside the panel
    EXPECT_FALSE(prompt.is_shown());
    EXPECT_EQ(prefs.get_int("ruc", -1), 2);

    ASSERT_TRUE(prompt.Show([] {}, true));
    h.step();
    // Emptied so that the list compared below holds just what the press logs. The fixture has
    // links logged instead of opened.
    h.log().clear();
    ASSERT_TRUE(h.click(*h.find("rate_us/bg/rate")));
    EXPECT_FALSE(prompt.is_shown());
    EXPECT_EQ(prefs.get_int("ruc", -1), 3);
    EXPECT_EQ(h.log().infos(), std::vector<std::string>{"open url: " + rate_us::store_page_link()});

    ASSERT_TRUE(prompt.Show([] {}, true));
    h.step();
    ASSERT_TRUE(h.click(*h.find("rate_us/bg/never")));
    EXPECT_FALSE(prompt.is_shown());
    EXPECT_EQ(prefs.get_int("ruc", -1), 4);
    // Refusing for good stores zero in place of the time, unlike "later".
    EXPECT_EQ(prefs.get_text("rul", ""), "0");
}

TEST_F(rate_us_prompt_test, the_captions_show_each_language_in_its_font) {
    struct language_case {
        const char* code;
        const char* font;
        const char* rate_caption;  // nullptr: only checked to be shown
    };
    const language_case languages[] = {
        {"en", "Fonts/impactreg", "Rate Now"},
        {"ru", "Fonts/Oswald-SemiBold", "Оценить сейчас"},
        {"ar", "Fonts/Lalezar-Regular-ar", nullptr},
    };
    for (const language_case& lang : languages) {
        SCOPED_TRACE(lang.code);
        // Set before the harness exists, so both window shapes load the scene in this language.
        use_language(lang.code);
        for (const auto& size : {std::pair{1280, 720}, std::pair{720, 1280}}) {
            engine::testing::harness h(size.first, size.second);
            open_prompt(h);
            for (const char* path :
                 {"rate_us/bg/title", "rate_us/bg/message", "rate_us/bg/rate/caption",
                  "rate_us/bg/later/caption", "rate_us/bg/never/caption"}) {
                const auto* t = h.find(path)->get_component<engine::text>();
                EXPECT_FALSE(t->get_text().empty()) << path;
                EXPECT_EQ(t->font_path(), lang.font) << path;
            }
            if (lang.rate_caption != nullptr) {
                EXPECT_EQ(
                    h.find("rate_us/bg/rate/caption")->get_component<engine::text>()->get_text(),
                    lang.rate_caption);
            }
            const engine::picture shot = h.capture();
            keep_shot(shot, std::string("rate_us_") + lang.code + "_" + std::to_string(size.first) +
                                "x" + std::to_string(size.second));
            // The title is drawn: dark purple strokes on the panel's light body.
            const engine::rect title = bounds_of(h, "rate_us/bg/title");
            // Counts dark pixels inside the title's bounds. More than 100 of them means that
            // glyphs were really rasterised, which a non-empty string and a font path alone do not
            // prove.
            int dark = 0;
            for (int y = static_cast<int>(title.y); y < static_cast<int>(title.y + title.h); ++y) {
                for (int x = static_cast<int>(title.x); x < static_cast<int>(title.x + title.w);
                     ++x) {
                    const rgb c = pixel(shot, x, y);
                    dark += (c.r < 130 && c.g < 100 && c.b < 130) ? 1 : 0;
                }
            }
            EXPECT_GT(dark, 100) << "the title's letters are drawn";
            EXPECT_TRUE(h.log().errors().empty());
        }
    }
}
