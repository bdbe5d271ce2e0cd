/*
 * Runs coroutines in steps, one wait at a time. Starting one puts it in an entry and runs it at
 * once up to its first wait; the wait records in the entry which frame to resume and when, and
 * resume_ready() later resumes the entries whose wait is over. Awaited routines share the entry of
 * the outermost one, with leaf naming the innermost suspended frame. Ending or stopping destroys
 * the root frame and marks the entry finished, and compact() recycles it once no routine is being
 * resumed.
 */
#include "engine/core/scheduler.hpp"

#include <algorithm>
#include <cassert>

namespace engine {

// An awaited routine that ends hands control straight to its awaiter, which becomes the leaf
// again. A top-level one goes through the no-op handle back to run(), which then sees root.done().
std::coroutine_handle<> routine::final_awaiter::await_suspend(handle_type h) noexcept {
    if (auto parent = h.promise().continuation) {
        if (auto* entry = h.promise().entry) {
            entry->leaf = parent;
        }
        return parent;
    }
    return std::noop_coroutine();
}

namespace detail {

void suspend_entry(routine_entry* entry, std::coroutine_handle<> leaf, routine_wait::kind kind,
                   double seconds, std::function<bool()> condition) {
    assert(entry != nullptr && "a wait was awaited outside a started routine");
    entry->leaf = leaf;
    entry->wait.what = kind;
    // ready() compares this number, so a wait begun in frame 10, even one of zero seconds, ends in
    // frame 11 at the earliest; end_of_frame waits skip that comparison.
    entry->wait.set_in_frame = entry->runner->frame();
    entry->wait.resume_at = entry->runner->time() + seconds;
    entry->wait.condition = std::move(condition);
}

}  // namespace detail

namespace {
// Room for the routines a scene runs at once; beyond it the lists grow, and stay grown.
constexpr std::size_t entries_reserved = 64;
// Entries made with the world, so that the first routines of play find theirs ready.
constexpr std::size_t entries_made_ahead = 16;
}  // namespace

// Handles hold weak references to _self, so they read as done once the scheduler is gone.
scheduler::scheduler() : _self(std::make_shared<scheduler*>(this)) {
    _entries.reserve(entries_reserved);
    _spare_entries.reserve(entries_reserved);
    for (std::size_t i = 0; i < entries_made_ahead; ++i) {
        _spare_entries.push_back(std::make_unique<routine_entry>());
    }
}

scheduler::~scheduler() {
    for (auto& entry : _entries) {
        if (entry->root) {
            entry->root.destroy();
        }
    }
}

void routine_handle::reset() {
    if (_id == 0) {
        return;
    }
    if (auto runner = _runner.lock()) {
        (*runner)->stop(_id);
    }
    _runner.reset();
    _id = 0;
}

bool routine_handle::done() const {
    auto runner = _runner.lock();
    return _id == 0 || !runner || !(*runner)->is_running(_id);
}

void scheduler::start(const void* owner, routine r) {
    launch(owner, std::move(r));
}

routine_handle scheduler::start_owned(const void* owner, routine r) {
    const std::uint64_t id = launch(owner, std::move(r));
    return id == 0 ? routine_handle{} : routine_handle(_self, id);
}

std::uint64_t scheduler::launch(const void* owner, routine r) {
    auto root = r.release();
    if (!root) {
        return 0;
    }
    std::unique_ptr<routine_entry> entry;
    if (_spare_entries.empty()) {
        entry = std::make_unique<routine_entry>();
    } else {
        entry = std::move(_spare_entries.back());
        _spare_entries.pop_back();
        *entry = routine_entry{};
    }
    entry->id = ++_next_id;
    entry->owner = owner;
    entry->root = root;
    entry->leaf = root;
    entry->runner = this;
    // Must be set before the first resume: waits find their entry through the promise, and awaited
    // routines copy it from there.
    root.promise().entry = entry.get();
    // Refers to the heap entry, not the list slot, so it stays valid if the routine starts others
    // and _entries grows.
    routine_entry& ref = *entry;
    _entries.push_back(std::move(entry));
    run(ref);
    // A routine that ended without waiting has no id to hand out, so start_owned() returns an
    // empty handle.
    if (ref.finished) {
        compact();
        return 0;
    }
    return ref.id;
}

void scheduler::run(routine_entry& entry) {
    entry.running = true;
    entry.wait.what = routine_wait::kind::none;
    entry.wait.condition = nullptr;
    // A count rather than a flag, because a running routine can start another and so nest run();
    // compact() leaves the list alone until it is back at zero.
    ++_resuming;
    entry.leaf.resume();
    --_resuming;
    entry.running = false;
    if (entry.root.done() || entry.stopped) {
        finish(entry);
    }
}

// Destroying the root also destroys the routines it awaits, since each sub_awaiter lives in its
// parent's frame and owns its child. Emptying root keeps the scheduler's destructor from
// destroying the frame twice.
void scheduler::finish(routine_entry& entry) {
    if (entry.root) {
        entry.root.destroy();
        entry.root = {};
    }
    entry.wait.condition = nullptr;
    entry.finished = true;
}

void scheduler::stop(std::uint64_t id) {
    if (id == 0) {
        return;
    }
    for (auto& entry : _entries) {
        if (entry->id == id && !entry->finished) {
            // The frame of an executing routine, such as one stopping itself, cannot be destroyed
            // under it; the mark makes run() finish it when resume() returns.
            entry->stopped = true;
            if (!entry->running) {
                finish(*entry);
            }
        }
    }
    compact();
}

void scheduler::stop_all(const void* owner) {
    for (auto& entry : _entries) {
        if (entry->owner == owner && !entry->finished) {
            entry->stopped = true;
            if (!entry->running) {
                finish(*entry);
            }
        }
    }
    compact();
}

bool scheduler::is_running(std::uint64_t id) const {
    for (const auto& entry : _entries) {
        if (entry->id == id) {
            return !entry->finished && !entry->stopped;
        }
    }
    return false;
}

bool scheduler::ready(const routine_entry& entry, bool end_of_frame) const {
    if (entry.finished || entry.stopped || entry.running) {
        return false;
    }
    const auto& wait = entry.wait;
    using kind = routine_wait::kind;
    if (end_of_frame) {
        return wait.what == kind::end_of_frame;
    }
    if (_frame <= wait.set_in_frame) {
        return false;
    }
    switch (wait.what) {
        case kind::seconds:
            // A small tolerance so that N frames of 1/N s add up to one second.
            return _time + 1e-9 >= wait.resume_at;
        case kind::until:
            return !wait.condition || wait.condition();
        case kind::next_frame:
            return true;
        case kind::end_of_frame:
        case kind::none:
            return false;
    }
    return false;
}

void scheduler::resume_ready(bool end_of_frame) {
    // Routines started during this pass are appended and wait for a later frame.
    const std::size_t count = _entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        routine_entry& entry = *_entries[i];
        if (ready(entry, end_of_frame)) {
            run(entry);
        }
    }
    compact();
}

bool scheduler::has_end_of_frame_waiters() const {
    return std::any_of(_entries.begin(), _entries.end(), [](const auto& e) {
        return !e->finished && e->wait.what == routine_wait::kind::end_of_frame;
    });
}

std::size_t scheduler::count() const {
    return static_cast<std::size_t>(std::count_if(_entries.begin(), _entries.end(),
                                                  [](const auto& e) { return !e->finished; }));
}

void scheduler::compact() {
    if (_resuming != 0) {
        return;
    }
    // Unfinished entries slide forward in order, so [A, finished B, C] becomes [A, C]; B joins the
    // spares unless 64 are already kept.
    auto kept = _entries.begin();
    for (auto& e : _entries) {
        if (!e->finished) {
            *kept++ = std::move(e);
        } else if (_spare_entries.size() < entries_reserved) {
            _spare_entries.push_back(std::move(e));
        }
    }
    _entries.erase(kept, _entries.end());
}

}  // namespace engine
