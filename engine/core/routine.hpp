#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "engine/core/routine_frames.hpp"

namespace engine {

class scheduler;
struct routine_entry;

/// What a suspended routine waits for before the scheduler resumes it.
struct routine_wait {
    enum class kind { none, seconds, until, next_frame, end_of_frame };
    kind what = kind::none;
    double resume_at = 0.0;           // scaled game time, seconds
    std::uint64_t set_in_frame = 0;   // the frame in which the wait began
    std::function<bool()> condition;  // for kind::until
};

/// A frame-stepped routine: a C++20 coroutine that the engine resumes on its main thread.
/// It is move-only; destroying an unstarted or running routine destroys its frame.
class [[nodiscard]] routine {
  public:
    struct promise_type;
    using handle_type = std::coroutine_handle<promise_type>;

    struct final_awaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(handle_type h) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        routine get_return_object() { return routine(handle_type::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        final_awaiter final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        // Game code does not throw; a routine that does is a programmer error.
        void unhandled_exception() noexcept { std::terminate(); }
        // Frames come from a pool: starting a routine in play allocates nothing.
        static void* operator new(std::size_t size) { return allocate_routine_frame(size); }
        static void operator delete(void* frame, std::size_t size) noexcept {
            free_routine_frame(frame, size);
        }

        routine_entry* entry = nullptr;        // the top-level run this frame belongs to
        std::coroutine_handle<> continuation;  // the routine awaiting this one, if any
    };

    routine() = default;
    explicit routine(handle_type h) : _handle(h) {}
    routine(routine&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
    routine& operator=(routine&& other) noexcept {
        if (this != &other) {
            reset();
            _handle = std::exchange(other._handle, {});
        }
        return *this;
    }
    routine(const routine&) = delete;
    routine& operator=(const routine&) = delete;
    ~routine() { reset(); }

    bool valid() const { return static_cast<bool>(_handle); }
    handle_type release() { return std::exchange(_handle, {}); }

    /// Awaiting a routine runs it as a part of the awaiting one, which goes on when it ends.
    struct sub_awaiter {
        handle_type child;
        bool await_ready() const noexcept { return !child || child.done(); }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
            child.promise().entry = parent.promise().entry;
            child.promise().continuation = parent;
            return child;
        }
        void await_resume() const noexcept {}
        ~sub_awaiter() {
            if (child) {
                child.destroy();
            }
        }
    };
    sub_awaiter operator co_await() && noexcept { return sub_awaiter{release()}; }

  private:
    void reset() {
        if (_handle) {
            _handle.destroy();
            _handle = {};
        }
    }
    handle_type _handle;
};

/// Owns one started routine: destroying or resetting the handle stops it. Move-only; an empty
/// handle, or one whose routine ended or whose world is gone, is done.
class routine_handle {
  public:
    routine_handle() = default;
    routine_handle(routine_handle&& other) noexcept
        : _runner(std::move(other._runner)), _id(std::exchange(other._id, 0)) {}
    routine_handle& operator=(routine_handle&& other) noexcept {
        if (this != &other) {
            reset();
            _runner = std::move(other._runner);
            _id = std::exchange(other._id, 0);
        }
        return *this;
    }
    routine_handle(const routine_handle&) = delete;
    routine_handle& operator=(const routine_handle&) = delete;
    ~routine_handle() { reset(); }

    /// Stops the routine (if it still runs) and empties the handle.
    void reset();
    /// True when the routine has ended or was stopped, or the handle is empty.
    bool done() const;
    /// Names the running routine (every start gets a new one); 0 once it is done.
    std::uint64_t id() const { return done() ? 0 : _id; }

  private:
    friend class scheduler;
    routine_handle(std::weak_ptr<scheduler*> runner, std::uint64_t id)
        : _runner(std::move(runner)), _id(id) {}

    std::weak_ptr<scheduler*> _runner;  // gone with the world that runs the routine
    std::uint64_t _id = 0;
};

/// The state of one started, top-level routine.
struct routine_entry {
    std::uint64_t id = 0;
    const void* owner = nullptr;  // the component whose routine this is
    routine::handle_type root;
    std::coroutine_handle<> leaf;  // the innermost suspended frame to resume
    routine_wait wait;
    bool stopped = false;
    bool running = false;
    bool finished = false;
    scheduler* runner = nullptr;
};

namespace detail {
void suspend_entry(routine_entry* entry, std::coroutine_handle<> leaf, routine_wait::kind kind,
                   double seconds, std::function<bool()> condition);
}  // namespace detail

/// The common part of the engine's waits.
struct basic_wait {
    routine_wait::kind kind;
    double seconds = 0.0;
    std::function<bool()> condition;

    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        detail::suspend_entry(h.promise().entry, h, kind, seconds, std::move(condition));
    }
    void await_resume() const noexcept {}
};

/// Waits until at least `seconds` of scaled game time have passed.
inline basic_wait wait_seconds(double seconds) {
    return {routine_wait::kind::seconds, seconds, nullptr};
}
/// Waits until `condition` holds, checked once a frame from the next frame on.
inline basic_wait wait_until(std::function<bool()> condition) {
    return {routine_wait::kind::until, 0.0, std::move(condition)};
}
/// Waits for the next frame.
inline basic_wait next_frame() {
    return {routine_wait::kind::next_frame, 0.0, nullptr};
}
/// Waits until the current frame has been drawn completely (it can then be read back).
inline basic_wait end_of_frame() {
    return {routine_wait::kind::end_of_frame, 0.0, nullptr};
}
/// Waits for a request object (anything with `bool done() const`) to complete.
template <class Request>
basic_wait wait_request(std::shared_ptr<Request> request) {
    return wait_until([request = std::move(request)] { return request && request->done(); });
}

}  // namespace engine
