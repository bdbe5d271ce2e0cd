/*
 * Checks when the rating prompt opens, what its answers store and how its panel is scaled. The
 * fixture prepares a device on which the pacing rules are satisfied, and tests then break rules by
 * changing stored preferences, the clock, the session counters or the probe's answer. Those four
 * are shared by the process, so they are set up before a prompt is asked to show and put back
 * afterwards. The stored keys used most are "rul", the time of the last answer or "0" for never,
 * and "ruc", the number of answers.
 */
#include "frontend/rate_us.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <unistd.h>

#include "engine/core/world.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/platform/clock.hpp"
#include "engine/platform/preferences.hpp"
#include "engine/platform/web_request.hpp"
#include "engine/render/texture.hpp"
#include "engine/testing/harness.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/ui_element.hpp"
#include "frontend/connection_manager.hpp"
#include "frontend/current_session.hpp"
#include "frontend/user_data.hpp"
#include "reskin/runtime/RunTimeReskinData.hpp"
#include "tests/engine/platform/loopback_http_server.hpp"

namespace {

namespace fs = std::filesystem;

// 2024-05-01 12:00 local time, in ticks.
constexpr std::int64_t launch_time = 638'501'616'000'000'000;
// The authored size of the panel, in canvas units (the prompt's picture is 400 × 760).
constexpr float panel_width = 400.0f;
constexpr float panel_height = 760.0f;

// The smallest prompt: its own canvas, the panel "bg" with its authored size.
struct prompt_scene_registered {
    // Registered during static initialization, so the name is known before a test loads it. No
    // test data is captured; each load builds a new prompt.
    prompt_scene_registered() {
        engine::register_scene("rate_us_minimal", [](engine::world&, engine::object& root) {
            engine::object& prompt = root.add_child("rate_us");
            prompt.add_component<engine::canvas>(engine::canvas::scaling::one_unit_per_pixel, 100);
            prompt.add_child("bg").add_component<engine::ui_rect>(
                engine::vec2{panel_width, panel_height});
            prompt.add_component<rate_us>();
        });
    }
} const prompt_scene;

// Holds the probe routine for the fixture.
class probe_host : public engine::component {};

// Gives the process's probe the answer `online` the real way: one request to a loopback server
// that answers, or to a port where nothing listens.
void set_probe_answer(bool online) {
    // Both endpoints exist whichever answer is wanted. The server must outlive the routine, which
    // is why the wait below happens inside this function and not in the caller.
    test_support::loopback_http_server server({204, "No Content", ""});
    test_support::closed_loopback_port closed;
    engine::set_probe_url(online ? server.url() : closed.url());
    engine::testing::harness h;
    auto& host = h.get_world().scene_root().add_child("probe").add_component<probe_host>();
    const std::size_t before = server.request_count();
    // The shared instance is used because the prompt reads its answer there. It keeps that answer
    // after this harness and server are gone.
    connection_manager::Instance().init(host);
    // The routine ends on the frame after the request does.
    for (int frame = 0; frame < 1000 && h.get_world().routines().count() > 0; ++frame) {
        h.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A failed ASSERT leaves just this helper, not the test that called it; the failure is still
    // reported.
    ASSERT_EQ(connection_manager::Instance().HasConnection(), online);
    // The count proves that a true answer comes from a new request and was not kept from an
    // earlier probe.
    if (online) {
        ASSERT_EQ(server.request_count(), before + 1);
    }
}

// Each test plays on a fresh device at its second launch, in a process that has already
// started a level and reached the internet: every pacing rule allows the prompt.
class rate_us_test : public ::testing::Test {
  protected:
    // The order matters: the preferences path and the clock are set before user_data is
    // constructed, because its constructor stores the first keys, among them the current time as
    // "rul". The process id and the counter keep the folders of parallel runs and successive tests
    // apart.
    void SetUp() override {
        static int counter = 0;
        _folder = fs::temp_directory_path() /
                  ("rate_us_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        fs::create_directories(_folder);
        engine::preferences::set_path(_folder / "prefs.sqlite3");
        engine::set_clock_override(launch_time);
        // Links are written to the log instead of being opened, so a test can read what rating
        // would have opened.
        engine::set_log_urls_instead(true);
        user_data fresh_device;  // the stored keys of a first launch
        // Two sessions make this the second launch, stored as 2 under "us"; at 1 the prompt stays
        // closed.
        data().IncUserSession();
        data().IncUserSession();
        // A copy of the shared counters, which TearDown writes back field by field, so a level
        // counted here does not leak into other tests.
        _saved_session = current_session::Instance();
        current_session::Instance().Cards12SceneOpenedCount = 1;
        set_probe_answer(true);
    }
    void TearDown() override {
        current_session::Instance().Cards6SceneOpenedCount = _saved_session.Cards6SceneOpenedCount;
        current_session::Instance().Cards12SceneOpenedCount =
            _saved_session.Cards12SceneOpenedCount;
        current_session::Instance().Cards20SceneOpenedCount =
            _saved_session.Cards20SceneOpenedCount;
        // The store is closed before its folder is deleted, so no database file is still open
        // then.
        engine::preferences::close_instance();
        engine::reset_clock();
        engine::reset_app_services();
        engine::shutdown_web_requests();
        std::error_code ec;
        // The error_code overload reports a failed deletion without throwing, so leftovers in the
        // temporary folder do not fail a test.
        fs::remove_all(_folder, ec);
    }

    static user_data& data() { return user_data::Instance(); }
    static engine::preferences& prefs() { return engine::preferences::instance(); }

    // Loads the minimal prompt and steps its first frame (start hides it).
    rate_us& load_prompt() {
        EXPECT_TRUE(_h.load("rate_us_minimal"));
        _h.step();
        // The reference belongs to the scene just loaded. A test that loads again takes the new
        // reference and drops the old one.
        return *_h.find("rate_us")->get_component<rate_us>();
    }
    bool canvas_enabled() { return _h.find("rate_us")->get_component<engine::canvas>()->enabled; }

    engine::testing::harness _h{1280, 720};
    fs::path _folder;
    current_session _saved_session;
};

}  // namespace

TEST_F(rate_us_test, the_prompt_opens_when_every_rule_allows_and_showing_stores_nothing) {
    rate_us& prompt = load_prompt();
    EXPECT_FALSE(canvas_enabled()) << "start hides a prompt that nobody opened";
    const std::string stored_rul = prefs().get_text("rul", "");

    int closed = 0;
    EXPECT_TRUE(prompt.Show([&] { ++closed; }, false));
    EXPECT_TRUE(canvas_enabled());
    EXPECT_TRUE(prompt.is_shown());
    EXPECT_EQ(prefs().get_text("rul", ""), stored_rul);
    // The default of -1 makes a missing key differ from a stored 0, so this also shows that the
    // key exists.
    EXPECT_EQ(prefs().get_int("ruc", -1), 0);
    EXPECT_EQ(closed, 0);
}

// Starts from a device where the prompt may open and breaks one rule per row. The device is
// restored after each row, so a refusal can have no other cause than the row's own rule.
TEST_F(rate_us_test, each_pacing_rule_alone_keeps_the_prompt_closed) {
    struct rule_case {
        const char* rule;
        std::function<void(rate_us&)> break_it;
    };
    const rule_case cases[] = {
        {"already shown", [](rate_us& p) { ASSERT_TRUE(p.Show([] {}, true)); }},
        {"no connection", [](rate_us&) { set_probe_answer(false); }},
        {"answered never", [](rate_us&) { prefs().set_text("rul", "0"); }},
        {"no level started in this process",
         [](rate_us&) { current_session::Instance().Cards12SceneOpenedCount = 0; }},
        {"first launch", [](rate_us&) { prefs().set_int("us", 1); }},
        {"answered later 2.9 days ago",
         [](rate_us&) {
             // Answering Later stores launch_time and raises the answer count to 1, which starts
             // the waiting period. At 2.9 days it is 0.1 day short of its end.
             data().UpdateRateUs(user_data::RateUsParam::Later);
             engine::advance_clock_days(2.9);
         }},
    };
    for (const rule_case& c : cases) {
        SCOPED_TRACE(c.rule);
        // A new scene per row, so the prompt opened by the first row is not still shown in the
        // following ones.
        rate_us& prompt = load_prompt();
        c.break_it(prompt);
        // The state is taken after the rule is broken, so the comparisons below see what Show
        // changes and not what the row changed. It is true for the "already shown" row, whose
        // canvas must stay enabled after the refusal.
        const bool was_shown = prompt.is_shown();
        const std::string rul = prefs().get_text("rul", "");
        const int ruc = prefs().get_int("ruc", -1);
        int closed = 0;
        EXPECT_FALSE(prompt.Show([&] { ++closed; }, false));
        EXPECT_EQ(canvas_enabled(), was_shown);
        EXPECT_EQ(prefs().get_text("rul", ""), rul);
        EXPECT_EQ(prefs().get_int("ruc", -1), ruc);
        // Putting the device back as the fixture made it, for the next case.
        prefs().set_int("us", 2);
        // With the answer count back at 0 there is no waiting period, although "rul" is set to the
        // current time.
        prefs().set_int("ruc", 0);
        prefs().set_text("rul", std::to_string(launch_time));
        current_session::Instance().Cards12SceneOpenedCount = 1;
        engine::set_clock_override(launch_time);
        set_probe_answer(true);
    }
}

TEST_F(rate_us_test, the_waiting_period_ends_at_exactly_three_days_by_the_local_clock) {
    rate_us& prompt = load_prompt();
    data().UpdateRateUs(user_data::RateUsParam::Later);  // answered at launch_time
    struct moment {
        std::int64_t now;
        bool opens;
    };
    // With the answer at launch_time, one tick less than 3 days refuses and exactly 3 days opens.
    // A clock set back gives a negative elapsed time, such as -400 days, which counts as not yet
    // waited and not as a large distance.
    const moment moments[] = {
        {launch_time + 3 * engine::ticks_per_day - 1, false},
        {launch_time + 3 * engine::ticks_per_day, true},
        // The clock set back before the answer: away until 3 days past the answer.
        {launch_time - 1 * engine::ticks_per_day, false},
        {launch_time - 400 * engine::ticks_per_day, false},
        {launch_time + 2 * engine::ticks_per_day, false},
        {launch_time + 30 * engine::ticks_per_day, true},
    };
    for (const moment& m : moments) {
        SCOPED_TRACE(m.now - launch_time);
        engine::set_clock_override(m.now);
        EXPECT_EQ(prompt.Show([] {}, false), m.opens);
        if (prompt.is_shown()) {
            // A prompt that is already shown refuses an unforced Show, so leaving it open would
            // make the later moments fail for the wrong reason.
            prompt.Hide();
        }
    }
}

TEST_F(rate_us_test, before_the_first_answer_there_is_no_waiting_period) {
    rate_us& prompt = load_prompt();
    // The first construction stored its own time as "rul", a moment ago.
    EXPECT_EQ(data().GetRateUsShownCount(), 0);
    // Zero time has passed since the stored "rul", which would refuse if an answer had been given.
    // The count of 0 is what lets it open.
    EXPECT_TRUE(prompt.Show([] {}, false));
}

TEST_F(rate_us_test, a_forced_show_opens_past_every_rule_and_replaces_the_callback) {
    // Three rules are broken at once: answered never, no connection and no level started. The
    // unforced Show below confirms that they hold.
    prefs().set_text("rul", "0");
    set_probe_answer(false);
    current_session::Instance().Cards12SceneOpenedCount = 0;
    rate_us& prompt = load_prompt();

    int first = 0, second = 0;
    EXPECT_FALSE(prompt.Show([&] { ++first; }, false));
    EXPECT_TRUE(prompt.Show([&] { ++first; }, true));
    EXPECT_TRUE(canvas_enabled());
    EXPECT_TRUE(prompt.Show([&] { ++second; }, true)) << "forced while shown";
    prompt.LaterClicked();
    // Two callbacks raise this counter: one passed to the refused Show, which must not be kept,
    // and one replaced by the second forced Show.
    EXPECT_EQ(first, 0) << "a replaced callback is never called";
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(canvas_enabled());
    // Hiding a closed prompt must do nothing more; the callback was used up by the answer.
    prompt.Hide();
    EXPECT_EQ(second, 1) << "the callback is called once";
}

TEST_F(rate_us_test, each_answer_is_recorded_then_closes_the_prompt_once) {
    struct answer_case {
        const char* answer;
        void (rate_us::*handler)();
        const char* stored_rul;  // nullptr: the time of the answer
    };
    // Besides its button, each row names what "rul" must hold afterwards. Pressing outside or
    // going back is stored like Later, with the time of the answer, and just Never stores "0".
    const answer_case answers[] = {
        {"rate", &rate_us::RateClicked, nullptr},   {"never", &rate_us::NeverClicked, "0"},
        {"later", &rate_us::LaterClicked, nullptr}, {"outside", &rate_us::OutsideClicked, nullptr},
        {"back", &rate_us::BackClicked, nullptr},
    };
    int expected_count = 0;
    for (const answer_case& a : answers) {
        SCOPED_TRACE(a.answer);
        rate_us& prompt = load_prompt();
        engine::advance_clock_days(4.0);  // past any waiting period of the answer before
        // Puts the last answer 5 days before the present, past the 3-day wait. This also
        // overwrites the "0" left by the "never" row, which would otherwise keep the prompt closed
        // for the rows after it.
        prefs().set_text("rul", std::to_string(engine::now_ticks() - 5 * engine::ticks_per_day));
        int closed = 0;
        ASSERT_TRUE(prompt.Show([&] { ++closed; }, false));
        (prompt.*a.handler)();
        ++expected_count;
        EXPECT_EQ(closed, 1);
        EXPECT_FALSE(canvas_enabled());
        EXPECT_FALSE(prompt.is_shown());
        // All five answers count, Never included, so the value runs from 1 to 5 over the rows.
        EXPECT_EQ(prefs().get_int("ruc", -1), expected_count);
        // The clock is overridden and does not move between the click and this line, so the times
        // can be compared to the tick.
        EXPECT_EQ(prefs().get_text("rul", ""),
                  a.stored_rul != nullptr ? a.stored_rul : std::to_string(engine::now_ticks()));
        // Only an answer other than never keeps the prompt possible, after its wait.
        EXPECT_FALSE(prompt.Show([] {}, false)) << "right after the answer";
    }
}

TEST_F(rate_us_test, rating_opens_the_store_page_with_the_bundle_id_percent_encoded) {
    engine::set_store_host("store.example.org");
    // The id holds a space, an ampersand and an equals sign. Unescaped, the last two would start a
    // second query parameter; they must appear as %20, %26 and %3D.
    engine::set_bundle_identifier("com.example.memory game&x=1");
    rate_us& prompt = load_prompt();
    ASSERT_TRUE(prompt.Show([] {}, false));
    // Drops what loading and showing logged, so the comparison below sees the click alone.
    _h.log().clear();
    prompt.RateClicked();
    const std::string link =
        "https://store.example.org/store/apps/details?id=com.example.memory%20game%26x%3D1";
    EXPECT_EQ(rate_us::store_page_link(), link);
    EXPECT_EQ(_h.log().infos(), std::vector<std::string>{"open url: " + link});
    EXPECT_TRUE(_h.log().errors().empty());

    // The other answers open nothing.
    _h.log().clear();
    prompt.LaterClicked();
    prompt.NeverClicked();
    EXPECT_TRUE(_h.log().lines().empty());
}

TEST_F(rate_us_test, after_never_it_stays_away_for_good_but_can_be_forced) {
    rate_us& prompt = load_prompt();
    ASSERT_TRUE(prompt.Show([] {}, false));
    prompt.NeverClicked();
    engine::advance_clock_days(3650.0);
    // The stored "0" is a mark and not a time. Read as tick 0 it would lie far in the past, and
    // the wait would count as over.
    EXPECT_FALSE(prompt.Show([] {}, false));
    EXPECT_TRUE(prompt.Show([] {}, true));
}

namespace {

// Opens the prompt of its scene while the scene wakes, as the board does.
class opens_prompt_at_wake : public engine::component {
  public:
    bool opened = false;
    void awake() override {
        // The answer of Show is kept for the test, because awake runs during the load, before the
        // test can reach the scene. The prompt is found as a sibling, through the parent.
        opened =
            owner().parent()->find_child("rate_us")->get_component<rate_us>()->Show([] {}, false);
    }
};

// The same minimal prompt with a board beside it that opens it on waking.
struct waking_scene_registered {
    waking_scene_registered() {
        engine::register_scene("rate_us_opened_at_wake", [](engine::world&, engine::object& root) {
            engine::object& prompt = root.add_child("rate_us");
            prompt.add_component<engine::canvas>(engine::canvas::scaling::one_unit_per_pixel, 100);
            prompt.add_child("bg").add_component<engine::ui_rect>(
                engine::vec2{panel_width, panel_height});
            prompt.add_component<rate_us>();
            root.add_child("board").add_component<opens_prompt_at_wake>();
        });
    }
} const waking_scene;

}  // namespace

TEST_F(rate_us_test, a_prompt_opened_while_its_scene_wakes_stays_open_after_start) {
    ASSERT_TRUE(_h.load("rate_us_opened_at_wake"));
    // These frames let start run, which hides a prompt nobody opened. It must leave alone one that
    // was opened during awake.
    _h.step(3);
    EXPECT_TRUE(_h.find("board")->get_component<opens_prompt_at_wake>()->opened);
    EXPECT_TRUE(canvas_enabled());
    EXPECT_TRUE(_h.find("rate_us")->get_component<rate_us>()->is_shown());
}

namespace {

// The smaller of the two ratios keeps both sides within 80 %. At 1280 × 720 they are 2.56 for the
// width and 0.7579 for the height; at 720 × 1280 they are 1.44 and 1.3474. The height decides in
// both.
float expected_fit(int width, int height) {
    return std::min(static_cast<float>(width) * 0.8f / panel_width,
                    static_cast<float>(height) * 0.8f / panel_height);
}

}  // namespace

TEST_F(rate_us_test, the_panel_fits_eighty_percent_of_the_screen_one_frame_after_a_size_is_seen) {
    ASSERT_TRUE(_h.load("rate_us_minimal"));
    engine::object& panel = *_h.find("rate_us/bg");
    _h.step();
    EXPECT_EQ(panel.local_scale().x, 1.0f) << "the first frame only sees the size";
    _h.step();
    EXPECT_FLOAT_EQ(panel.local_scale().x, expected_fit(1280, 720));  // height-bound: 0.7579
    EXPECT_FLOAT_EQ(panel.local_scale().y, expected_fit(1280, 720));
    EXPECT_EQ(panel.local_scale().z, 1.0f);

    // A rotation to portrait refits on the frame after it is seen, from the authored size.
    _h.resize(720, 1280);
    _h.step();
    // The frame that first sees the new size still shows the old fit.
    EXPECT_FLOAT_EQ(panel.local_scale().x, expected_fit(1280, 720));
    _h.step();
    EXPECT_FLOAT_EQ(panel.local_scale().x, expected_fit(720, 1280));  // 1.3474
    _h.step(5);
    // Five more frames at the same size must leave the scale alone. A fit computed from the
    // already scaled panel would drift away from 1.3474.
    EXPECT_FLOAT_EQ(panel.local_scale().x, expected_fit(720, 1280)) << "fits do not compound";

    // The fit holds whether or not the prompt is shown, and its drawn size is within 80 %.
    _h.resize(1280, 720);
    _h.step(2);
    // Brings the world transforms up to date with the new scale before the pixel bounds are read
    // from them.
    _h.get_world().update_transforms();
    const engine::rect drawn = panel.get_component<engine::ui_rect>()->pixel_bounds();
    EXPECT_LE(drawn.w, 1280 * 0.8f + 0.5f);
    // The height is the tight side: 760 × 0.7579 is 576 pixels, 80 % of 720. The width is then
    // about 303 pixels, far below its limit of 1024.
    EXPECT_NEAR(drawn.h, 720 * 0.8f, 0.5f);
}

namespace {

// A 4 × 4 picture of four bytes a pixel, 64 bytes in all. They start at 255 and the first byte of
// each pixel is replaced by `red`. The name lets a test tell which picture is in place.
engine::sprite_ptr plain_sprite(unsigned char red, const char* name) {
    std::vector<unsigned char> px(4 * 4 * 4, 255);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        px[i] = red;
    }
    return engine::make_sprite(4, 4, std::move(px), name);
}

struct background_scene_registered {
    background_scene_registered() {
        engine::register_scene("rate_us_with_background", [](engine::world&, engine::object& root) {
            engine::object& prompt = root.add_child("rate_us");
            prompt.add_component<engine::canvas>(engine::canvas::scaling::one_unit_per_pixel, 100);
            engine::object& bg = prompt.add_child("bg");
            bg.add_component<engine::ui_rect>(engine::vec2{panel_width, panel_height});
            auto& picture = bg.add_component<engine::image>(plain_sprite(10, "built"));
            // Hands the component the image whose sprite the reskin slot may replace.
            prompt.add_component<rate_us>().backGround = &picture;
        });
    }
} const background_scene;

}  // namespace

TEST_F(rate_us_test, the_background_slot_replaces_the_built_picture_only_when_it_holds_one) {
    // The slots are static and shared by the process, so they are emptied before the test and
    // again at its end.
    clear_reskin_slots();
    ASSERT_TRUE(_h.load("rate_us_with_background"));
    _h.step();
    auto* picture = _h.find("rate_us/bg")->get_component<engine::image>();
    EXPECT_EQ(picture->get_sprite()->name(), "built");

    RunTimeReskinData::RateUsBackground = plain_sprite(200, "reskinned");
    // The slot is filled after the first load, so the scene is loaded again for the new prompt to
    // take it up.
    ASSERT_TRUE(_h.load("rate_us_with_background"));
    _h.step();
    // Looked up again because the earlier pointer belongs to the scene that was replaced.
    picture = _h.find("rate_us/bg")->get_component<engine::image>();
    EXPECT_EQ(picture->get_sprite(), RunTimeReskinData::RateUsBackground);

    // A slot whose picture the engine has destroyed counts as empty.
    RunTimeReskinData::RateUsBackground->destroy();
    ASSERT_TRUE(_h.load("rate_us_with_background"));
    _h.step();
    EXPECT_EQ(_h.find("rate_us/bg")->get_component<engine::image>()->get_sprite()->name(), "built");
    clear_reskin_slots();
}
