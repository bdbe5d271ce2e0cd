#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace engine {

/// How long a web request may take before it fails.
struct web_request_options {
    std::chrono::milliseconds connect_timeout{10000};
    std::chrono::milliseconds total_timeout{20000};
};

/// One HTTP(S) GET run by libcurl on a worker thread; the body is read and dropped. The main
/// thread polls `done()` (a routine waits on it with `wait_request`) and never blocks. An error
/// status (400 and above) is a failure, and only http and https addresses are fetched.
class web_request {
  public:
    /// Starts a GET of `url` at once. Call on the main thread; a request that cannot even start
    /// is returned already done, with its error.
    static std::shared_ptr<web_request> get(std::string url, web_request_options options = {});

    /// True once the request has ended, well or badly; the results below are valid from then on.
    bool done() const { return _done.load(std::memory_order_acquire); }
    /// True when the request is done and ended without an error.
    bool succeeded() const { return done() && _error.empty(); }
    /// Why the request failed ("The requested URL returned error: 503", "Couldn't connect to
    /// server", ...); empty on success and while the request runs.
    const std::string& error() const;
    /// The HTTP status of the response; 0 while the request runs or when none came.
    long status() const { return done() ? _status : 0; }
    const std::string& url() const { return _url; }

    /// Use `get`; public only for std::make_shared.
    web_request(std::string url, web_request_options options);

  private:
    friend struct web_request_worker;
    void finish(std::string error, long status);

    std::string _url;
    web_request_options _options;
    std::string _error;
    long _status = 0;
    std::atomic<bool> _done{false};
};

/// Initialises libcurl (curl_global_init); call on the main thread at start-up, before any other
/// thread runs. `web_request::get` calls it too if it has not been called. False when libcurl
/// cannot be initialised (requests then fail at once).
bool init_web_requests();

/// Stops requests still running (they end with an error) and joins their worker threads, then
/// releases libcurl. Call on the main thread before the program exits; a later `get` initialises
/// libcurl again.
void shutdown_web_requests();

}  // namespace engine
