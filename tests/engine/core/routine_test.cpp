/*
 * Checks how coroutines started by a component run, wait and end. A routine runs at once up to its
 * first wait, and the world's steps resume it from there. The runner component logs to a list of
 * its own, so a new harness starts with an empty log. Other tests follow a routine's end: by
 * finishing, through its handle, with its component or with the world. The scheduler's count shows
 * whether anything was left behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/testing/harness.hpp"

namespace {

using engine::object;
using engine::routine;
using engine::world;

// The log lives in the component, so a reference to it is good only as long as the object "r"
// exists.
struct runner : engine::component {
    std::vector<std::string> seen;
    bool flag = false;

    // Each entry carries the frame number at which the routine got that far, which lets the test
    // tell a wait that took a frame from one that did not.
    routine waits() {
        seen.push_back("begin@" + std::to_string(get_world().frame_count()));
        co_await engine::wait_seconds(0.5);
        seen.push_back("seconds@" + std::to_string(get_world().frame_count()));
        co_await engine::wait_until([this] { return flag; });
        seen.push_back("until@" + std::to_string(get_world().frame_count()));
        co_await engine::next_frame();
        seen.push_back("next@" + std::to_string(get_world().frame_count()));
        co_await engine::end_of_frame();
        seen.push_back("end@" + std::to_string(get_world().frame_count()));
    }

    routine inner() {
        seen.push_back("inner begin");
        co_await engine::next_frame();
        seen.push_back("inner end");
    }

    routine outer() {
        co_await inner();
        seen.push_back("outer after inner");
    }

    // Never finishes by itself. It ticks once when started and once per frame after that, so the
    // number of ticks tells how long it was kept running.
    routine forever() {
        for (;;) {
            seen.push_back("tick");
            co_await engine::next_frame();
        }
    }
};

struct scenes {
    scenes() {
        engine::register_scene("routine_scene", [](world&, object& root) {
            root.add_child("r").add_component<runner>();
        });
    }
} const registered;

// Neither lookup is checked, so "routine_scene" must be loaded and "r" still alive.
runner& the_runner(engine::testing::harness& h) {
    return *h.find("r")->get_component<runner>();
}

TEST(routine, runs_at_once_to_its_first_wait_and_resumes_on_each_wait_in_turn) {
    // The fixed step of 0.1 s makes the half-second wait come due on frame 5.
    engine::testing::harness h(320, 200, 0.1f);
    h.load("routine_scene");
    auto& r = the_runner(h);
    r.start_routine(r.waits());
    EXPECT_EQ(r.seen, std::vector<std::string>{"begin@0"});
    h.step(4);  // 0.4 s: not yet
    EXPECT_EQ(r.seen.size(), 1u);
    h.step();  // 0.5 s
    EXPECT_EQ(r.seen.back(), "seconds@5");
    // Frames 6 to 8 find the flag unset and add nothing; it is set before frame 9, which resumes
    // the routine.
    h.step(3);
    EXPECT_EQ(r.seen.size(), 2u);
    r.flag = true;
    h.step();
    EXPECT_EQ(r.seen.back(), "until@9");
    h.step();
    // The end-of-frame wait resumes in the same frame, after it was drawn.
    EXPECT_EQ(r.seen,
              (std::vector<std::string>{"begin@0", "seconds@5", "until@9", "next@10", "end@10"}));
    EXPECT_EQ(h.get_world().routines().count(), 0u);
}

TEST(routine, awaiting_a_routine_runs_it_as_part_of_the_caller) {
    engine::testing::harness h;
    h.load("routine_scene");
    auto& r = the_runner(h);
    r.start_routine(r.outer());
    EXPECT_EQ(r.seen, std::vector<std::string>{"inner begin"});
    // A single step finishes both: the caller goes on in the frame in which the awaited routine
    // ends, with no extra frame between.
    h.step();
    EXPECT_EQ(r.seen, (std::vector<std::string>{"inner begin", "inner end", "outer after inner"}));
}

TEST(routine, resetting_its_handle_stops_it_and_a_second_reset_does_nothing) {
    engine::testing::harness h;
    h.load("routine_scene");
    auto& r = the_runner(h);
    engine::routine_handle handle = r.start_owned_routine(r.forever());
    h.step(2);
    // One tick from the start and one from each of the two steps.
    EXPECT_EQ(r.seen.size(), 3u);
    EXPECT_FALSE(handle.done());
    handle.reset();
    handle.reset();
    // Two more frames would have added two ticks had the routine still been scheduled.
    h.step(2);
    EXPECT_EQ(r.seen.size(), 3u);
    EXPECT_TRUE(handle.done());
    EXPECT_EQ(h.get_world().routines().count(), 0u);
}

TEST(routine, a_handle_stops_its_routine_when_it_goes_and_moves_its_ownership) {
    engine::testing::harness h;
    h.load("routine_scene");
    auto& r = the_runner(h);
    engine::routine_handle kept;
    {
        // The inner scope destroys the moved-from handle, which must not take the routine along
        // with it.
        engine::routine_handle first = r.start_owned_routine(r.forever());
        kept = std::move(first);
        EXPECT_TRUE(first.done())  // NOLINT(bugprone-use-after-move): the point of the test
            << "a moved-from handle owns nothing";
    }
    h.step();
    EXPECT_FALSE(kept.done()) << "the routine lives with the handle it moved to";
    // Assigning another routine stops the one the handle held.
    kept = r.start_owned_routine(r.forever());
    // Still one and not two: the assignment stopped the earlier routine.
    EXPECT_EQ(h.get_world().routines().count(), 1u);
    { engine::routine_handle dropped = r.start_owned_routine(r.forever()); }
    // The dropped handle's routine ended at the closing brace, leaving the one held by kept.
    EXPECT_EQ(h.get_world().routines().count(), 1u);
}

// Ended routines leave their frames and their scheduler entries for the next starts: a start
// in a reused entry must keep none of what the old routine waited on, nor its handle's id.
TEST(routine, a_routine_started_where_a_stopped_one_was_runs_afresh) {
    engine::testing::harness h;
    h.load("routine_scene");
    auto& r = the_runner(h);
    int old_condition_checks = 0;
    std::vector<std::uint64_t> ids;
    for (int round = 0; round < 3; ++round) {
        // The counter comes in as a parameter and not as a capture, since a coroutine's frame
        // keeps its parameters but not the lambda's captures. The condition is never true, so only
        // a reset ends this routine.
        auto waiting = [](int& checks) -> routine {
            co_await engine::wait_until([&checks] {
                ++checks;
                return false;
            });
        };
        engine::routine_handle stopped = r.start_owned_routine(waiting(old_condition_checks));
        h.step();
        ids.push_back(stopped.id());
        stopped.reset();
        // Taken after the reset, so any later rise would mean that the stopped routine's condition
        // is still being polled.
        const int checks_before = old_condition_checks;
        r.seen.clear();
        engine::routine_handle fresh = r.start_owned_routine(r.inner());
        ids.push_back(fresh.id());
        EXPECT_EQ(r.seen, std::vector<std::string>{"inner begin"});
        h.step();
        EXPECT_EQ(r.seen, (std::vector<std::string>{"inner begin", "inner end"}));
        EXPECT_TRUE(fresh.done());
        EXPECT_EQ(old_condition_checks, checks_before) << "the stopped routine's wait went with it";
    }
    // Sorting brings equal ids side by side, where adjacent_find can see them; three rounds give
    // six ids to compare.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "every start has its id";
    EXPECT_EQ(h.get_world().routines().count(), 0u);
}

TEST(routine, a_handle_of_an_ended_routine_or_of_a_gone_world_is_done) {
    engine::routine_handle outlives;
    {
        engine::testing::harness h;
        h.load("routine_scene");
        auto& r = the_runner(h);
        // This one ends by finishing: outer needs one step, and the second finds it gone.
        engine::routine_handle ends = r.start_owned_routine(r.outer());
        h.step(2);
        EXPECT_TRUE(ends.done());
        outlives = r.start_owned_routine(r.forever());
        EXPECT_FALSE(outlives.done());
    }
    // The harness and its world were destroyed at the brace above, so the handle has to answer
    // without them.
    EXPECT_TRUE(outlives.done());
    outlives.reset();  // nothing left to stop, and nothing touched
}

TEST(routine, ends_with_its_component) {
    engine::testing::harness h;
    h.load("routine_scene");
    auto& r = the_runner(h);
    r.start_routine(r.forever());
    r.start_routine(r.outer());
    EXPECT_EQ(h.get_world().routines().count(), 2u);
    h.find("r")->destroy();
    // The destroy is carried out in this step. From here on r refers to a component that is gone,
    // so the count is read from the world.
    h.step();
    EXPECT_EQ(h.get_world().routines().count(), 0u);
    h.step(3);  // nothing left to resume, nothing touches the freed component
}

TEST(routine, a_long_frame_counts_at_most_a_third_of_a_second) {
    // Each step claims 2 s, well over the cap, so the world must report 1/3 s instead.
    engine::testing::harness h(320, 200, 2.0f);
    h.load("routine_scene");
    h.step();
    EXPECT_FLOAT_EQ(h.get_world().delta_time(), 1.0f / 3.0f);
}

}  // namespace
