#include "engine/io/shared_library.hpp"

#include <dlfcn.h>

namespace engine {
namespace {

// Why the last dlopen or dlsym failed, or a stand-in when the loader kept no message.
std::string loader_message() {
    const char* message = ::dlerror();
    return message != nullptr ? message : "no reason given";
}

}  // namespace

void* open_shared_library(const char* name, std::string& error) {
    void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = loader_message();
    }
    return handle;
}

void close_shared_library(void* handle) {
    if (handle != nullptr) {
        ::dlclose(handle);
    }
}

void* library_symbols::find(const char* symbol) {
    void* found = ::dlsym(_handle, symbol);
    if (found == nullptr) {
        _error = loader_message();
    }
    return found;
}

}  // namespace engine
