#include "engine/core/routine_frames.hpp"

#include <new>

#include "engine/core/spare_blocks.hpp"

namespace engine {
namespace {

// Frames are kept in classes 64 bytes apart, up to 2 KB; a class keeps at most this many
// spare frames, so a burst of routines does not hold its memory for good.
constexpr std::size_t class_step = 64;  // bytes
constexpr std::size_t class_count = 32;
constexpr std::size_t spares_a_class = 64;
static_assert(class_count <= spare_blocks::most_classes);

spare_blocks& spares() {
    // Never destroyed: a routine held by a static can end after the pool would be gone.
    static auto* const kept = new spare_blocks(spares_a_class);
    return *kept;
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
    if (void* frame = spares().take(c)) {
        return frame;
    }
    return ::operator new((c + 1) * class_step);
}

void free_routine_frame(void* frame, std::size_t size) noexcept {
    if (frame == nullptr) {
        return;
    }
    const std::size_t c = class_of(size);
    if (size == 0 || c >= class_count || !spares().keep(c, frame)) {
        ::operator delete(frame);
    }
}

}  // namespace engine
