#include "engine/platform/curl_library.hpp"

#include <dlfcn.h>

#include <map>
#include <memory>

namespace engine {
namespace {

// Resolves `symbol` into `slot`; false when the library has no such function.
template <typename Function>
bool resolve(void* handle, const char* symbol, Function& slot) {
    slot = reinterpret_cast<Function>(::dlsym(handle, symbol));
    return slot != nullptr;
}

// Why the last dlopen or dlsym failed, or a stand-in when the loader kept no message.
std::string loader_message() {
    const char* message = ::dlerror();
    return message != nullptr ? message : "no reason given";
}

}  // namespace

const curl_functions* load_curl_library(const char* name, std::string& error) {
    // One table a library name, kept with its handle for the life of the process.
    static std::map<std::string, std::unique_ptr<curl_functions>> loaded;
    if (const auto found = loaded.find(name); found != loaded.end()) {
        return found->second.get();
    }
    // Local, so that its symbols never stand in for another library's; now, so that a library
    // missing one of its own dependencies fails here rather than in the middle of a request.
    void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = "libcurl could not be loaded: " + loader_message();
        return nullptr;
    }
    auto functions = std::make_unique<curl_functions>();
    curl_functions& f = *functions;
    const bool complete = resolve(handle, "curl_global_init", f.global_init) &&
                          resolve(handle, "curl_global_cleanup", f.global_cleanup) &&
                          resolve(handle, "curl_easy_init", f.easy_init) &&
                          resolve(handle, "curl_easy_setopt", f.easy_setopt) &&
                          resolve(handle, "curl_easy_perform", f.easy_perform) &&
                          resolve(handle, "curl_easy_getinfo", f.easy_getinfo) &&
                          resolve(handle, "curl_easy_cleanup", f.easy_cleanup) &&
                          resolve(handle, "curl_easy_strerror", f.easy_strerror);
    if (!complete) {
        error = "libcurl could not be loaded: " + loader_message();
        ::dlclose(handle);
        return nullptr;
    }
    return loaded.emplace(name, std::move(functions)).first->second.get();
}

}  // namespace engine
