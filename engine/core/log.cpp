/*
 * Sends log lines to standard error and to the captures alive at that moment. Both level functions
 * go through write_log, which holds one mutex while it writes and records. The same mutex guards
 * the standard error switch and the list that captures join when constructed and leave when
 * destroyed.
 */
#include "engine/core/log.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace engine {
namespace {

// Worker threads (web requests) may log too, so the sink list is guarded.
std::mutex& log_mutex() {
    // A function-local static is built on first use, so logging already works from another file's
    // static initialisers.
    static std::mutex mutex;
    return mutex;
}

std::vector<log_capture*>& captures() {
    static std::vector<log_capture*> list;
    return list;
}

bool& to_stderr() {
    static bool enabled = true;
    return enabled;
}

}  // namespace

void write_log(log_level level, std::string_view line) {
    std::lock_guard lock(log_mutex());
    if (to_stderr()) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    for (log_capture* capture : captures()) {
        capture->_lines.push_back({level, std::string(line)});
    }
}

void log_info(std::string_view line) {
    write_log(log_level::info, line);
}
void log_error(std::string_view line) {
    write_log(log_level::error, line);
}

void set_log_to_stderr(bool enabled) {
    std::lock_guard lock(log_mutex());
    to_stderr() = enabled;
}

log_capture::log_capture() {
    std::lock_guard lock(log_mutex());
    captures().push_back(this);
}

log_capture::~log_capture() {
    std::lock_guard lock(log_mutex());
    auto& list = captures();
    // Removal is by address, so nested captures may end in any order.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::vector<std::string> log_capture::texts(log_level level) const {
    std::vector<std::string> out;
    for (const auto& line : _lines) {
        if (line.level == level) {
            out.push_back(line.text);
        }
    }
    return out;
}

}  // namespace engine
