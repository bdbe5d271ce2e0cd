/*
 * Draws one line over itself with a carriage return, and only on a terminal. _drawn links the
 * calls: a draw sets it and finish clears it, so finish does nothing when no bar is shown and the
 * destructor can call it again.
 */
#include "apps/reskin_tool/progress_bar.hpp"

#include <unistd.h>

#include <string>

namespace reskin_tool {
namespace {

constexpr int bar_width = 30;                                    // characters
constexpr auto redraw_interval = std::chrono::milliseconds(50);  // between redraws

}  // namespace

progress_bar::progress_bar(std::FILE* out) : _out(out), _enabled(::isatty(::fileno(out)) == 1) {}

progress_bar::~progress_bar() {
    finish();
}

void progress_bar::update(std::uint64_t done, std::uint64_t total) {
    if (!_enabled || total == 0) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The first draw and the last one skip the wait, so the bar shows at once and ends full.
    if (_drawn && done < total && now - _last_draw < redraw_interval) {
        return;
    }
    _last_draw = now;
    // 15 of 60 MB gives 0.25, which is 7 of the 30 cells (7.5 cut down) and 25%.
    const double fraction = done >= total ? 1.0 : static_cast<double>(done) / total;
    const int filled = static_cast<int>(fraction * bar_width);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(bar_width - filled), '.');
    std::fprintf(_out, "\r[%s] %3d%% %.1f/%.1f MB", bar.c_str(), static_cast<int>(fraction * 100),
                 static_cast<double>(done) / 1e6, static_cast<double>(total) / 1e6);
    std::fflush(_out);
    _drawn = true;
}

void progress_bar::finish() {
    if (_drawn) {
        std::fputs("\r\033[K", _out);
        std::fflush(_out);
        _drawn = false;
    }
}

}  // namespace reskin_tool
