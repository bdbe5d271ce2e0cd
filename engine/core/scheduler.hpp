#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/routine.hpp"

namespace engine {

/// Runs the routines of one world: starts them, resumes those whose wait is over, stops them.
class scheduler {
  public:
    scheduler() = default;
    scheduler(const scheduler&) = delete;
    scheduler& operator=(const scheduler&) = delete;
    ~scheduler();

    /// Runs `r` at once up to its first wait and returns its handle (empty if it ended already).
    routine_handle start(const void* owner, routine r);
    /// Stops one routine; its frame is destroyed at once, or when it next suspends if it is
    /// running.
    void stop(routine_handle handle);
    /// Stops every routine of one owner.
    void stop_all(const void* owner);
    /// True while the routine named by `handle` has neither ended nor been stopped.
    bool is_running(routine_handle handle) const;

    /// Resumes the routines whose wait is over; `end_of_frame` selects the end-of-frame waits.
    void resume_ready(bool end_of_frame);
    bool has_end_of_frame_waiters() const;
    std::size_t count() const;

    /// The clock the waits are measured on: scaled game time and frame number.
    void set_clock(double time, std::uint64_t frame) {
        _time = time;
        _frame = frame;
    }
    double time() const { return _time; }
    std::uint64_t frame() const { return _frame; }

  private:
    friend void detail::suspend_entry(routine_entry*, std::coroutine_handle<>, routine_wait::kind,
                                      double, std::function<bool()>);
    void run(routine_entry& entry);
    bool ready(const routine_entry& entry, bool end_of_frame) const;
    void finish(routine_entry& entry);
    void compact();

    std::vector<std::unique_ptr<routine_entry>> _entries;
    std::uint64_t _next_id = 0;
    double _time = 0.0;
    std::uint64_t _frame = 0;
    int _resuming = 0;
};

}  // namespace engine
