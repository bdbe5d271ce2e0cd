// The web's back-end of web_request: the browser's fetch (Emscripten's fetch API), which calls
// back on the page's one thread between frames, so nothing waits and no thread is started.

#include <emscripten/fetch.h>

#include <cstring>
#include <map>
#include <utility>

#include "engine/platform/web_request.hpp"

namespace engine {
namespace {

// The requests in flight by their fetch; a callback for a fetch not listed here (one that the
// shutdown ended already) does nothing.
std::map<emscripten_fetch_t*, std::shared_ptr<web_request>>& in_flight() {
    static std::map<emscripten_fetch_t*, std::shared_ptr<web_request>> requests;
    return requests;
}

bool fetchable(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

struct web_request_worker {
    static void finish(web_request& request, std::string error, long status) {
        request.finish(std::move(error), status);
    }

    static void ended(emscripten_fetch_t* fetch, const char* why) {
        auto& requests = in_flight();
        const auto it = requests.find(fetch);
        if (it == requests.end()) {
            return;
        }
        const auto request = std::move(it->second);
        requests.erase(it);
        const long status = fetch->status;
        std::string error;
        if (why != nullptr) {
            error = why;
        } else if (status >= 400) {
            error = "The requested URL returned error: " + std::to_string(status);
        }
        emscripten_fetch_close(fetch);
        finish(*request, std::move(error), status);
    }

    static void on_success(emscripten_fetch_t* fetch) { ended(fetch, nullptr); }
    static void on_error(emscripten_fetch_t* fetch) {
        ended(fetch, fetch->status >= 400 ? nullptr : "Couldn't connect to server");
    }
};

std::shared_ptr<web_request> web_request::get(std::string url, web_request_options options) {
    auto request = std::make_shared<web_request>(std::move(url), options);
    if (!fetchable(request->url())) {
        request->finish("only http and https addresses are fetched", 0);
        return request;
    }
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "GET");
    // The body is read into memory and dropped with the fetch: only the answer counts.
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    // A request past its time ends through the error callback.
    attr.timeoutMSecs = static_cast<unsigned long>(options.total_timeout.count());
    attr.onsuccess = web_request_worker::on_success;
    attr.onerror = web_request_worker::on_error;
    emscripten_fetch_t* fetch = emscripten_fetch(&attr, request->url().c_str());
    if (fetch == nullptr) {
        request->finish("the browser could not start the request", 0);
        return request;
    }
    in_flight()[fetch] = request;
    return request;
}

bool init_web_requests() {
    return true;
}

void shutdown_web_requests() {
    auto requests = std::move(in_flight());
    in_flight().clear();
    for (auto& [fetch, request] : requests) {
        web_request_worker::finish(*request,
                                   "the request was stopped because the program is ending", 0);
        emscripten_fetch_close(fetch);
    }
}

}  // namespace engine
