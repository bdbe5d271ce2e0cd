#include "engine/core/routine_frames.hpp"

#include <array>
#include <mutex>
#include <new>

namespace engine {
namespace {

// Frames are kept in classes 64 bytes apart, up to 2 KB; a class keeps at most this many
// spare frames, so a burst of routines does not hold its memory for good.
constexpr std::size_t class_step = 64;  // bytes
constexpr std::size_t class_count = 32;
constexpr std::size_t spares_a_class = 64;

struct free_frame {
    free_frame* next;
};

struct frame_pool {
    std::mutex lock;
    std::array<free_frame*, class_count> heads{};
    std::array<std::size_t, class_count> counts{};
};

frame_pool& pool() {
    // Never destroyed: a routine held by a static can end after the pool would be gone.
    static auto* const p = new frame_pool;
    return *p;
}

std::size_t class_of(std::size_t size) {
    return (size + class_step - 1) / class_step - 1;
}

}  // namespace

void* allocate_routine_frame(std::size_t size) {
    const std::size_t c = class_of(size);
    if (size == 0 || c >= class_count) {
        return ::operator new(size);
    }
    frame_pool& p = pool();
    {
        std::lock_guard guard(p.lock);
        if (free_frame* f = p.heads[c]) {
            p.heads[c] = f->next;
            --p.counts[c];
            return f;
        }
    }
    return ::operator new((c + 1) * class_step);
}

void free_routine_frame(void* frame, std::size_t size) noexcept {
    if (frame == nullptr) {
        return;
    }
    const std::size_t c = class_of(size);
    if (size == 0 || c >= class_count) {
        ::operator delete(frame);
        return;
    }
    frame_pool& p = pool();
    {
        std::lock_guard guard(p.lock);
        if (p.counts[c] < spares_a_class) {
            p.heads[c] = new (frame) free_frame{p.heads[c]};
            ++p.counts[c];
            return;
        }
    }
    ::operator delete(frame);
}

}  // namespace engine
