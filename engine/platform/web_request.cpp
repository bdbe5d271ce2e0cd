#include "engine/platform/web_request.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/platform/curl_library.hpp"

namespace engine {
namespace {

// Set by the shutdown so that running transfers end at their next progress call.
std::atomic<bool> stopping{false};

// Holds its own share of the request, so `done()` can be asked even after the caller has dropped
// the pointer.
struct worker {
    std::thread thread;
    std::shared_ptr<web_request> request;
};

// Main thread only: the workers are started, pruned and joined there. The workers read `curl`,
// which is set before the first of them starts and stays until the last has been joined.
struct web_state {
    const curl_functions* curl = nullptr;
    bool initialised = false;
    std::string init_error;  // why libcurl could not be loaded or initialised; kept until shutdown
    std::vector<worker> workers;
};

web_state& state() {
    static web_state instance;
    return instance;
}

// Reports all bytes as taken; a smaller count would make libcurl end the transfer with a write
// error.
std::size_t drop_body(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

int check_stop(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return stopping.load() ? 1 : 0;
}

// A finished thread must still be joined, since destroying a joinable std::thread terminates the
// program. The join is short because `finish` is the worker's last step.
void join_finished_workers() {
    auto& workers = state().workers;
    for (auto it = workers.begin(); it != workers.end();) {
        if (it->request->done()) {
            it->thread.join();
            it = workers.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

struct web_request_worker {
    static void run(const curl_functions& api, const std::shared_ptr<web_request>& request) {
        CURL* curl = api.easy_init();
        if (curl == nullptr) {
            request->finish("libcurl could not start a transfer", 0);
            return;
        }
        char error_text[CURL_ERROR_SIZE] = {};
        // Every option counts: a libcurl that refuses one (an older one without the protocol
        // list, say) must not fetch with fewer limits than asked for.
        const auto set = [&](CURLoption option, auto value) {
            return api.easy_setopt(curl, option, value) == CURLE_OK;
        };
        const bool configured =
            set(CURLOPT_URL, request->_url.c_str()) && set(CURLOPT_HTTPGET, 1L) &&
            set(CURLOPT_PROTOCOLS_STR, "http,https") &&
            set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https") && set(CURLOPT_FAILONERROR, 1L) &&
            set(CURLOPT_CONNECTTIMEOUT_MS,
                static_cast<long>(request->_options.connect_timeout.count())) &&
            set(CURLOPT_TIMEOUT_MS, static_cast<long>(request->_options.total_timeout.count())) &&
            // Signals cannot be used for timeouts off the main thread.
            set(CURLOPT_NOSIGNAL, 1L) &&
            // The loopback is never reached through a proxy that the environment names.
            set(CURLOPT_NOPROXY, "localhost,127.0.0.1,::1") &&
            set(CURLOPT_USERAGENT, "memory-game/1.0") && set(CURLOPT_ERRORBUFFER, error_text) &&
            set(CURLOPT_WRITEFUNCTION, drop_body) && set(CURLOPT_NOPROGRESS, 0L) &&
            set(CURLOPT_XFERINFOFUNCTION, check_stop);
        if (!configured) {
            api.easy_cleanup(curl);
            request->finish("libcurl refused an option of the request (is it older than 7.85?)", 0);
            return;
        }

        const CURLcode result = api.easy_perform(curl);
        long status = 0;
        api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        api.easy_cleanup(curl);

        std::string error;
        if (result == CURLE_ABORTED_BY_CALLBACK) {
            error = "the request was stopped because the program is ending";
        } else if (result != CURLE_OK) {
            error = error_text[0] != '\0' ? error_text : api.easy_strerror(result);
        }
        request->finish(std::move(error), status);
    }
};

std::shared_ptr<web_request> web_request::get(std::string url, web_request_options options) {
    auto request = std::make_shared<web_request>(std::move(url), options);
    if (!init_web_requests()) {
        request->finish(state().init_error, 0);
        return request;
    }
    join_finished_workers();
    try {
        const curl_functions* api = state().curl;
        std::thread thread([api, request] { web_request_worker::run(*api, request); });
        state().workers.push_back({std::move(thread), request});
    } catch (const std::system_error& e) {
        request->finish(std::string("cannot start a worker thread: ") + e.what(), 0);
    }
    return request;
}

bool init_web_requests() {
    return init_web_requests(default_curl_library);
}

bool init_web_requests(const char* library) {
    web_state& web = state();
    if (web.initialised || !web.init_error.empty()) {
        return web.initialised;
    }
    std::string error;
    web.curl = load_curl_library(library, error);
    if (web.curl == nullptr) {
        web.init_error = error;
    } else if (web.curl->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        web.init_error = "libcurl could not be initialised";
    } else {
        web.initialised = true;
    }
    return web.initialised;
}

void shutdown_web_requests() {
    web_state& web = state();
    stopping.store(true);
    for (worker& running : web.workers) {
        running.thread.join();
    }
    web.workers.clear();
    stopping.store(false);
    if (web.initialised) {
        web.curl->global_cleanup();
        web.initialised = false;
    }
    web.init_error.clear();
}

}  // namespace engine
