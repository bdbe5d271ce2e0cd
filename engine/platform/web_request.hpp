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

/// Loads libcurl and initialises it (curl_global_init). Call on the main thread while no other
/// thread uses libcurl. `web_request::get` calls it at the first request, so a program that
/// never fetches never maps libcurl and the libraries it pulls in. False when libcurl cannot
/// be loaded or initialised: requests then fail at once with the reason ("libcurl could not
/// be loaded: ...") until `shutdown_web_requests`.
bool init_web_requests();
/// The same with libcurl loaded from `library` (a name the dynamic loader looks up, or a path)
/// instead of the system's; tests name a missing one to see the game go on without it.
bool init_web_requests(const char* library);

/// Stops requests still running (they end with an error) and joins their worker threads, then
/// releases libcurl (curl_global_cleanup; the library stays mapped) and forgets a failure to
/// load it. Call on the main thread before the program exits; a later `get` initialises
/// libcurl again.
void shutdown_web_requests();

}  // namespace engine
