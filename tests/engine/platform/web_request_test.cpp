/*
 * Tests HTTP GET requests against a server on the loopback interface, so no outside network is
 * needed. The fixture starts the request layer before each test and shuts it down afterwards. A
 * typical test sets the server's answer, starts a request, polls it through wait_done and then
 * reads the outcome, error text and status. Holding the server back keeps a request pending, which
 * is how the waiting, timeout and shutdown cases are reached. The last test changes which library
 * is loaded.
 */
#include "engine/platform/web_request.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "loopback_http_server.hpp"

namespace {

using namespace std::chrono_literals;

// Polls like the frame loop does; false when the request is still running at the deadline.
bool wait_done(const engine::web_request& request, std::chrono::milliseconds deadline = 10s) {
    // The steady clock does not jump when the system time is changed, so the deadline cannot move.
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!request.done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class web_request_test : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(engine::init_web_requests()); }
    void TearDown() override { engine::shutdown_web_requests(); }
};

}  // namespace

TEST_F(web_request_test, a_get_answered_without_error_succeeds_with_its_status) {
    test_support::loopback_http_server server({204, "No Content", ""});
    ASSERT_TRUE(server.running());
    const auto request = engine::web_request::get(server.url("/generate_204"));
    ASSERT_TRUE(wait_done(*request));
    EXPECT_TRUE(request->succeeded());
    EXPECT_EQ(request->error(), "");
    EXPECT_EQ(request->status(), 204);
    // Must be an ASSERT: the next line indexes the first request line.
    ASSERT_EQ(server.request_count(), 1u);
    EXPECT_EQ(server.request_lines()[0], "GET /generate_204 HTTP/1.1");
}

TEST_F(web_request_test, a_body_is_read_and_the_request_still_succeeds) {
    // 200000 bytes exceed the 65535 that one IPv4 packet can hold, so the body arrives in more
    // than one piece.
    test_support::loopback_http_server server({200, "OK", std::string(200000, 'x')});
    const auto request = engine::web_request::get(server.url());
    ASSERT_TRUE(wait_done(*request));
    EXPECT_TRUE(request->succeeded()) << request->error();
    EXPECT_EQ(request->status(), 200);
}

TEST_F(web_request_test, an_error_status_is_a_failure_that_names_the_status) {
    test_support::loopback_http_server server({503, "Service Unavailable", "down"});
    const auto request = engine::web_request::get(server.url());
    ASSERT_TRUE(wait_done(*request));
    EXPECT_FALSE(request->succeeded());
    EXPECT_NE(request->error().find("503"), std::string::npos) << request->error();
    EXPECT_EQ(request->status(), 503);
}

TEST_F(web_request_test, a_port_where_nothing_listens_fails_with_an_error_text) {
    test_support::closed_loopback_port port;
    ASSERT_TRUE(port.valid());
    const auto request = engine::web_request::get(port.url());
    ASSERT_TRUE(wait_done(*request));
    EXPECT_FALSE(request->succeeded());
    EXPECT_FALSE(request->error().empty());
    // No answer came, so there is no HTTP status and the value is 0.
    EXPECT_EQ(request->status(), 0);
}

TEST_F(web_request_test, it_is_not_done_and_has_no_error_until_the_answer_comes) {
    test_support::loopback_http_server server({204, "No Content", ""});
    server.hold();
    const auto request = engine::web_request::get(server.url());
    const auto until = std::chrono::steady_clock::now() + 10s;
    // Once the server has counted the request, it is known to be in flight. Checking done() sooner
    // would also pass for a request that was not yet sent.
    while (server.request_count() == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(server.request_count(), 1u);
    // Gives a request that would end too early the time to show it.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(request->done());
    EXPECT_FALSE(request->succeeded());
    EXPECT_EQ(request->error(), "");
    EXPECT_EQ(request->status(), 0);
    server.release();
    ASSERT_TRUE(wait_done(*request));
    EXPECT_TRUE(request->succeeded());
}

TEST_F(web_request_test, a_server_that_does_not_answer_in_time_is_a_failure) {
    test_support::loopback_http_server server;
    server.hold();
    engine::web_request_options options;
    // Far below the 10 s that wait_done allows, so the request's own timeout has to end it, not
    // the polling deadline.
    options.total_timeout = 300ms;
    const auto request = engine::web_request::get(server.url(), options);
    ASSERT_TRUE(wait_done(*request));
    EXPECT_FALSE(request->succeeded());
    // Without its first letter the text matches both "Timed out" and "timed out".
    EXPECT_NE(request->error().find("imed out"), std::string::npos) << request->error();
    server.release();
}

TEST_F(web_request_test, only_http_and_https_addresses_are_fetched) {
    // File, FTP and Gopher are schemes libcurl itself can support, so the refusal cannot be left
    // to the library. The last two are not addresses at all, and they too must end as done with an
    // error text.
    for (const char* url :
         {"file:///etc/hostname", "ftp://127.0.0.1/", "gopher://127.0.0.1/", "not a url", ""}) {
        const auto request = engine::web_request::get(url);
        ASSERT_TRUE(wait_done(*request)) << url;
        EXPECT_FALSE(request->succeeded()) << url;
        EXPECT_FALSE(request->error().empty()) << url;
    }
}

TEST_F(web_request_test, shutdown_stops_a_request_still_waiting_and_joins_its_worker) {
    test_support::loopback_http_server server;
    server.hold();
    const auto request = engine::web_request::get(server.url());
    // Called while the held server still keeps the request open. TearDown calls it again at the
    // end, after the second request has started the layer anew.
    engine::shutdown_web_requests();
    // The worker has been joined, so the request has ended: stopped, not timed out.
    EXPECT_TRUE(request->done());
    EXPECT_FALSE(request->succeeded());
    EXPECT_NE(request->error().find("stopped"), std::string::npos) << request->error();
    server.release();
    // A request after the shutdown initialises libcurl again.
    test_support::loopback_http_server second({204, "No Content", ""});
    const auto again = engine::web_request::get(second.url());
    ASSERT_TRUE(wait_done(*again));
    EXPECT_TRUE(again->succeeded()) << again->error();
}

TEST_F(web_request_test, many_requests_at_once_each_complete) {
    test_support::loopback_http_server server({204, "No Content", ""});
    std::vector<std::shared_ptr<engine::web_request>> requests;
    for (int i = 0; i < 8; ++i) {
        // All eight are started before the first is waited for, so they can overlap.
        requests.push_back(engine::web_request::get(server.url()));
    }
    for (const auto& request : requests) {
        ASSERT_TRUE(wait_done(*request));
        EXPECT_TRUE(request->succeeded()) << request->error();
    }
    EXPECT_EQ(server.request_count(), 8u);
}

TEST_F(web_request_test, without_a_loadable_libcurl_requests_fail_at_once_naming_why) {
    struct missing_case {
        const char* library;
        const char* named;  // what the error must name: the library, or the function it lacks
    };
    const missing_case cases[] = {
        {"libcurl-not-installed.so.4", "libcurl-not-installed.so.4"},
        {"libz.so.1", "curl_global_init"},  // a real library, but not libcurl
    };
    test_support::loopback_http_server server({204, "No Content", ""});
    for (const missing_case& c : cases) {
        // The fixture, or the round before, has left its own load result behind. It is cleared
        // first so that the library named in this case is the one tried.
        engine::shutdown_web_requests();
        EXPECT_FALSE(engine::init_web_requests(c.library)) << c.library;
        // The failure stays until the shutdown: the request does not load another libcurl.
        const auto request = engine::web_request::get(server.url());
        // Checked without wait_done: with no library to run it, the request must be finished as
        // soon as get returns.
        EXPECT_TRUE(request->done()) << c.library;
        EXPECT_FALSE(request->succeeded()) << c.library;
        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test.
        EXPECT_EQ(request->error().rfind("libcurl could not be loaded: ", 0), 0u)
            << request->error();
        EXPECT_NE(request->error().find(c.named), std::string::npos) << request->error();
        EXPECT_EQ(request->status(), 0);
    }
    // One request was made per case, and neither may have reached the server.
    EXPECT_EQ(server.request_count(), 0u);
    // After the shutdown the system's libcurl is loaded as usual.
    engine::shutdown_web_requests();
    const auto request = engine::web_request::get(server.url());
    ASSERT_TRUE(wait_done(*request));
    EXPECT_TRUE(request->succeeded()) << request->error();
}
