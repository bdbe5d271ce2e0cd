#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace reskin_tool {

/// A one-line progress bar redrawn in place on a terminal; draws nothing elsewhere.
class progress_bar {
  public:
    explicit progress_bar(std::FILE* out);
    ~progress_bar();
    progress_bar(const progress_bar&) = delete;
    progress_bar& operator=(const progress_bar&) = delete;

    /// Reports `done` of `total` bytes; redraws at most every 50 ms, and at the end.
    void update(std::uint64_t done, std::uint64_t total);
    /// Clears the bar's line so that the next line starts clean.
    void finish();

  private:
    std::FILE* _out;
    bool _enabled;
    bool _drawn = false;
    std::chrono::steady_clock::time_point _last_draw{};
};

}  // namespace reskin_tool
