#pragma once

#include <string>

namespace engine {

/// Opens the shared library `name` (a soname such as "libcurl.so.4") with its symbols bound now,
/// so that a library missing one of its own dependencies fails here, and kept local, so that
/// they never stand in for another library's. Null with `error` set to what the loader said.
void* open_shared_library(const char* name, std::string& error);

/// Closes a library opened by `open_shared_library` that is not wanted after all.
void close_shared_library(void* handle);

/// Resolves functions of an opened library one after the other; after the first one that is
/// missing it resolves nothing more and `complete` is false, with `error` naming it.
class library_symbols {
  public:
    explicit library_symbols(void* handle) : _handle(handle) {}

    template <typename Function>
    library_symbols& get(const char* symbol, Function& slot) {
        if (_complete) {
            slot = reinterpret_cast<Function>(find(symbol));
            _complete = slot != nullptr;
        }
        return *this;
    }

    bool complete() const { return _complete; }
    const std::string& error() const { return _error; }

  private:
    void* find(const char* symbol);

    void* _handle;
    bool _complete = true;
    std::string _error;
};

}  // namespace engine
