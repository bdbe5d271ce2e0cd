#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/routine.hpp"

namespace engine {

/// Runs the routines of one world: starts them, resumes those whose wait is over, stops them.
class scheduler {
  public:
    scheduler();
    scheduler(const scheduler&) = delete;
    scheduler& operator=(const scheduler&) = delete;
    ~scheduler();

    /// Runs `r` at once up to its first wait; it then runs until it ends or its owner's
    /// routines are stopped.
    void start(const void* owner, routine r);
    /// Like start, and the returned handle owns the routine (empty if it ended already).
    [[nodiscard]] routine_handle start_owned(const void* owner, routine r);
    /// Stops one routine; its frame is destroyed at once, or when it next suspends if it is
    /// running. Stopping one that has ended does nothing.
    void stop(std::uint64_t id);
    /// Stops every routine of one owner.
    void stop_all(const void* owner);
    /// True while the routine has neither ended nor been stopped.
    bool is_running(std::uint64_t id) const;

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

    /// Runs `r` up to its first wait; its id, or 0 when it ended already.
    std::uint64_t launch(const void* owner, routine r);

    std::shared_ptr<scheduler*> _self;  // handles hold it weakly, to know the world is gone
    std::vector<std::unique_ptr<routine_entry>> _entries;
    // Entries of ended routines, reused by the next starts so that a start allocates nothing.
    std::vector<std::unique_ptr<routine_entry>> _spare_entries;
    std::uint64_t _next_id = 0;
    double _time = 0.0;
    std::uint64_t _frame = 0;
    int _resuming = 0;
};

}  // namespace engine
