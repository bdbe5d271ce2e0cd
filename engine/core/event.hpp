#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

/// A token naming one subscription to an event; 0 names none.
using subscription = std::uint64_t;

/// A multicast callback. Unsubscribing during a raise is safe (the handler is not called after
/// it), and a handler added during a raise is not called by that raise.
template <class... Args>
class event {
  public:
    using handler = std::function<void(Args...)>;

    subscription subscribe(handler h) {
        const subscription id = ++_next_id;
        _handlers.push_back({id, std::move(h)});
        return id;
    }

    void unsubscribe(subscription id) {
        for (auto& entry : _handlers) {
            if (entry.id == id) {
                entry.id = 0;
                entry.fn = nullptr;
                _dirty = true;
            }
        }
        compact();
    }

    /// True when at least one handler is subscribed.
    bool has_handlers() const {
        for (const auto& entry : _handlers) {
            if (entry.id != 0) {
                return true;
            }
        }
        return false;
    }

    void raise(Args... args) {
        ++_raising;
        const std::size_t count = _handlers.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (_handlers[i].id == 0) {
                continue;
            }
            // A copy keeps the callable alive if its own handler unsubscribes during the call.
            handler fn = _handlers[i].fn;
            fn(args...);
        }
        --_raising;
        compact();
    }

    void clear() {
        for (auto& entry : _handlers) {
            entry.id = 0;
            entry.fn = nullptr;
        }
        _dirty = true;
        compact();
    }

  private:
    struct entry {
        subscription id;
        handler fn;
    };

    void compact() {
        if (_raising != 0 || !_dirty) {
            return;
        }
        std::erase_if(_handlers, [](const entry& e) { return e.id == 0; });
        _dirty = false;
    }

    std::vector<entry> _handlers;
    subscription _next_id = 0;
    int _raising = 0;
    bool _dirty = false;
};

}  // namespace engine
