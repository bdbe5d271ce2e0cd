/*
 * Loads libcurl while the program runs and hands out a table of its functions. A table enters the
 * map only once every symbol has resolved, so a failed load leaves nothing behind and the next
 * call with that name tries again.
 */
#include "engine/platform/curl_library.hpp"

#include <map>
#include <memory>

#include "engine/io/shared_library.hpp"

namespace engine {

const curl_functions* load_curl_library(const char* name, std::string& error) {
    // One table a library name, kept with its handle for the life of the process.
    static std::map<std::string, std::unique_ptr<curl_functions>> loaded;
    // A repeated name gets the same table back, and `error` is left untouched.
    if (const auto found = loaded.find(name); found != loaded.end()) {
        return found->second.get();
    }
    void* handle = open_shared_library(name, error);
    if (handle == nullptr) {
        error = "libcurl could not be loaded: " + error;
        return nullptr;
    }
    auto functions = std::make_unique<curl_functions>();
    curl_functions& f = *functions;
    library_symbols symbols(handle);
    symbols.get("curl_global_init", f.global_init)
        .get("curl_global_cleanup", f.global_cleanup)
        .get("curl_easy_init", f.easy_init)
        .get("curl_easy_setopt", f.easy_setopt)
        .get("curl_easy_perform", f.easy_perform)
        .get("curl_easy_getinfo", f.easy_getinfo)
        .get("curl_easy_cleanup", f.easy_cleanup)
        .get("curl_easy_strerror", f.easy_strerror);
    // One check after the whole chain is enough, and the table is dropped if a symbol is missing.
    if (!symbols.complete()) {
        error = "libcurl could not be loaded: " + symbols.error();
        close_shared_library(handle);
        return nullptr;
    }
    return loaded.emplace(name, std::move(functions)).first->second.get();
}

}  // namespace engine
