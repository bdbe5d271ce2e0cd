#include "engine/platform/web_request.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace engine {
namespace {

// Set by the shutdown so that running transfers end at their next progress call.
std::atomic<bool> stopping{false};

struct worker {
    std::thread thread;
    std::shared_ptr<web_request> request;
};

// Main thread only: the workers are started, pruned and joined there.
struct web_state {
    bool initialised = false;
    bool init_failed = false;
    std::vector<worker> workers;
};

web_state& state() {
    static web_state instance;
    return instance;
}

std::size_t drop_body(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

int check_stop(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return stopping.load() ? 1 : 0;
}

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
    static void run(const std::shared_ptr<web_request>& request) {
        CURL* curl = curl_easy_init();
        if (curl == nullptr) {
            request->finish("libcurl could not start a transfer", 0);
            return;
        }
        char error_text[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(curl, CURLOPT_URL, request->_url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(request->_options.connect_timeout.count()));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                         static_cast<long>(request->_options.total_timeout.count()));
        // Signals cannot be used for timeouts off the main thread.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // The loopback is never reached through a proxy that the environment names.
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "memory-game/1.0");
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, drop_body);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, check_stop);

        const CURLcode result = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);

        std::string error;
        if (result == CURLE_ABORTED_BY_CALLBACK) {
            error = "the request was stopped because the program is ending";
        } else if (result != CURLE_OK) {
            error = error_text[0] != '\0' ? error_text : curl_easy_strerror(result);
        }
        request->finish(std::move(error), status);
    }
};

std::shared_ptr<web_request> web_request::get(std::string url, web_request_options options) {
    auto request = std::make_shared<web_request>(std::move(url), options);
    if (!init_web_requests()) {
        request->finish("libcurl could not be initialised", 0);
        return request;
    }
    join_finished_workers();
    try {
        std::thread thread([request] { web_request_worker::run(request); });
        state().workers.push_back({std::move(thread), request});
    } catch (const std::system_error& e) {
        request->finish(std::string("cannot start a worker thread: ") + e.what(), 0);
    }
    return request;
}

bool init_web_requests() {
    web_state& web = state();
    if (!web.initialised && !web.init_failed) {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {
            web.initialised = true;
        } else {
            web.init_failed = true;
        }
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
        curl_global_cleanup();
        web.initialised = false;
    }
}

}  // namespace engine
