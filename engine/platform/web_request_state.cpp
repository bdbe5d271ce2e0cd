// What a request is and how it ends, the same for every back-end: libcurl's on the desktop, the
// browser's fetch on the web.
#include "engine/platform/web_request.hpp"

#include <utility>

namespace engine {

web_request::web_request(std::string url, web_request_options options)
    : _url(std::move(url)), _options(options) {}

const std::string& web_request::error() const {
    static const std::string none;
    return done() ? _error : none;
}

void web_request::finish(std::string error, long status) {
    _error = std::move(error);
    _status = status;
    _done.store(true, std::memory_order_release);
}

}  // namespace engine
