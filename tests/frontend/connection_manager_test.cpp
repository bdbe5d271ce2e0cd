/*
 * Drives connection_manager through a real HTTP request to a loopback server and checks what it
 * answers before, during and after that request. The request completes on a worker thread while
 * the tests step frames by hand, so outcomes are awaited with step_until and not expected after a
 * fixed number of frames. The probe URL and the request layer are state of the whole process: a
 * test sets the URL before its probe starts, and the fixture resets both afterwards. The last test
 * reaches the probe through connection_manager_init and scene loads instead of calling init
 * itself.
 */
#include "frontend/connection_manager.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "engine/core/world.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/platform/web_request.hpp"
#include "engine/testing/harness.hpp"
#include "frontend/connection_manager_init.hpp"
#include "tests/engine/platform/loopback_http_server.hpp"

namespace {

// Holds the routine that runs a probe, as the start scene's starter does.
class probe_host : public engine::component {};

// Steps frames, a few milliseconds apart, until `condition` holds (at most a few seconds; the
// loopback answers or refuses in milliseconds, on the request's worker thread).
void step_until(engine::testing::harness& h, const std::function<bool()>& condition) {
    // The condition is tested before each step, so nothing is stepped when it already holds.
    // Running out of the 1000 frames (at least 2 seconds of sleep) is not reported here, so
    // callers check the outcome again afterwards.
    for (int frame = 0; frame < 1000 && !condition(); ++frame) {
        h.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The answer of one probe of `url` on a fresh connection_manager, once its routine has ended.
bool probe_answer(const std::string& url) {
    engine::set_probe_url(url);
    engine::testing::harness h;
    // The host must belong to this harness's world, since that world's routine count is what shows
    // the probe starting and ending.
    auto& host = h.get_world().scene_root().add_child("probe").add_component<probe_host>();
    connection_manager probe;
    probe.init(host);
    EXPECT_EQ(h.get_world().routines().count(), 1u);
    // The end of the routine is awaited, not HasConnection(), because false means both "no answer
    // yet" and "no connection".
    step_until(h, [&] { return h.get_world().routines().count() == 0; });
    EXPECT_EQ(h.get_world().routines().count(), 0u) << "the probe routine has ended";
    EXPECT_TRUE(h.log().lines().empty()) << "a probe logs nothing, whatever its outcome";
    return probe.HasConnection();
}

// Clears the process-wide state a test leaves behind. Shutting the web requests down matters most
// after the test that names a library that cannot be loaded: the next test must not inherit that
// failed setup.
class connection_manager_test : public ::testing::Test {
  protected:
    void TearDown() override {
        engine::reset_app_services();
        engine::shutdown_web_requests();
    }
};

}  // namespace

TEST_F(connection_manager_test, a_probe_answered_without_error_gives_a_connection) {
    test_support::loopback_http_server server({204, "No Content", ""});
    ASSERT_TRUE(server.running());
    EXPECT_TRUE(probe_answer(server.url("/generate_204")));
    ASSERT_EQ(server.request_count(), 1u);
    EXPECT_EQ(server.request_lines().front(), "GET /generate_204 HTTP/1.1");

    // A second, fresh probe shows that a 200 with a body counts as a connection just as an empty
    // 204 does.
    server.set_response({200, "OK", "a body that is read and dropped"});
    EXPECT_TRUE(probe_answer(server.url()));
}

TEST_F(connection_manager_test, an_error_status_or_a_port_where_nothing_listens_gives_none) {
    test_support::loopback_http_server failing({503, "Service Unavailable", "down"});
    ASSERT_TRUE(failing.running());
    EXPECT_FALSE(probe_answer(failing.url()));
    EXPECT_EQ(failing.request_count(), 1u) << "the error status was really asked for, once";

    failing.set_response({404, "Not Found", ""});
    EXPECT_FALSE(probe_answer(failing.url()));

    // Here no HTTP status comes back at all, yet the answer must be the same false as for 503 and
    // 404.
    test_support::closed_loopback_port closed;
    ASSERT_TRUE(closed.valid());
    EXPECT_FALSE(probe_answer(closed.url()));
}

TEST_F(connection_manager_test, the_answer_is_false_until_the_request_completes_then_kept) {
    test_support::loopback_http_server server({200, "OK", "hello"});
    ASSERT_TRUE(server.running());
    // Holding must begin before the probe starts, otherwise the answer could arrive before the
    // pending state is observed.
    server.hold();
    engine::set_probe_url(server.url());
    engine::testing::harness h;
    auto& host = h.get_world().scene_root().add_child("probe").add_component<probe_host>();
    connection_manager probe;
    EXPECT_FALSE(probe.HasConnection());
    probe.init(host);
    // The request count rises once the server has received the request, which proves that the 20
    // frames below pass with the request really pending.
    step_until(h, [&] { return server.request_count() > 0; });
    ASSERT_EQ(server.request_count(), 1u);
    h.step(20);
    EXPECT_FALSE(probe.HasConnection()) << "the server still holds its answer";

    server.release();
    step_until(h, [&] { return probe.HasConnection(); });
    EXPECT_TRUE(probe.HasConnection());
    // No retry and no timer: the answer stays and nothing more is asked.
    server.set_response({503, "Service Unavailable", ""});
    // The server would now answer 503, so a second request would show up twice: in the count and
    // as a lost connection.
    h.step(120);
    EXPECT_TRUE(probe.HasConnection());
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(connection_manager_test, a_failed_probe_is_not_retried_when_the_network_comes_back) {
    test_support::loopback_http_server server({500, "Internal Server Error", ""});
    ASSERT_TRUE(server.running());
    engine::set_probe_url(server.url());
    engine::testing::harness h;
    auto& host = h.get_world().scene_root().add_child("probe").add_component<probe_host>();
    connection_manager probe;
    probe.init(host);
    // The response may change only after the routine has ended; any earlier, the single request
    // could still pick up the 204 and the test would prove nothing.
    step_until(h, [&] { return h.get_world().routines().count() == 0; });
    server.set_response({204, "No Content", ""});
    h.step(240);
    EXPECT_FALSE(probe.HasConnection());
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(connection_manager_test, it_asks_after_the_first_frame_and_without_libcurl_is_offline) {
    // Without a loadable libcurl a request ends as it starts, so the answer comes on the frame
    // after the request: one frame after the start means the probe asked before any drawing.
    engine::shutdown_web_requests();
    // A library name that cannot be loaded makes the setup fail. The shutdown before it is needed
    // so that a setup from an earlier test is not reused.
    ASSERT_FALSE(engine::init_web_requests("libcurl-not-installed.so.4"));
    engine::set_probe_url("http://127.0.0.1:9/");
    engine::testing::harness h;
    auto& host = h.get_world().scene_root().add_child("probe").add_component<probe_host>();
    connection_manager probe;
    probe.init(host);
    h.step();
    // HasAnswer() separates a probe still waiting from one that ended offline; HasConnection() is
    // false in both cases.
    EXPECT_FALSE(probe.HasAnswer()) << "the probe waits until the first frame has been drawn";
    step_until(h, [&] { return probe.HasAnswer(); });
    EXPECT_TRUE(probe.HasAnswer());
    EXPECT_FALSE(probe.HasConnection());
    EXPECT_TRUE(h.log().lines().empty()) << "a probe logs nothing, whatever its outcome";
}

namespace {

// The constructor of the one static object registers both scenes before the tests run, so they can
// be loaded by name.
struct starter_scenes_registered {
    starter_scenes_registered() {
        engine::register_scene("probe_start_scene", [](engine::world&, engine::object& root) {
            root.add_child("connection_manager_init").add_component<connection_manager_init>();
        });
        engine::register_scene("probe_other_scene",
                               [](engine::world&, engine::object& root) { root.add_child("x"); });
    }
} const starter_scenes;

}  // namespace

TEST_F(connection_manager_test, the_start_scene_asks_once_per_process_and_scene_loads_keep_it) {
    test_support::loopback_http_server server({204, "No Content", ""});
    ASSERT_TRUE(server.running());
    server.hold();
    engine::set_probe_url(server.url());
    // The started flag outlives a world, so it is cleared first; left set by earlier code, it
    // would keep the starter from asking here.
    connection_manager_init::reset_started_once();

    engine::testing::harness h;
    ASSERT_TRUE(h.load("probe_start_scene"));
    EXPECT_TRUE(connection_manager_init::is_started_once());
    step_until(h, [&] { return server.request_count() > 0; });
    // Another scene, then the start scene again, while the request is still out.
    h.get_world().load_scene("probe_other_scene");
    h.step();
    h.get_world().load_scene("probe_start_scene");
    h.step(30);
    // The start scene was loaded twice, but its second starter must remove itself: one survivor
    // and one routine remain, not two of each.
    EXPECT_EQ(h.get_world().survivors_root().child_count(), 1u)
        << "only the first starter survives the loads";
    EXPECT_EQ(h.get_world().routines().count(), 1u) << "one probe routine, still waiting";

    server.release();
    step_until(h, [&] { return h.get_world().routines().count() == 0; });
    EXPECT_TRUE(connection_manager::Instance().HasConnection());
    h.step(60);
    EXPECT_EQ(server.request_count(), 1u);
}
