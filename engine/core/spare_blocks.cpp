/*
 * Keeps one last-in, first-out list of blocks per size class, with a count that moves with its
 * list under one lock.
 */
#include "engine/core/spare_blocks.hpp"

#include <cassert>
#include <new>

namespace engine {

void* spare_blocks::take(std::size_t size_class) {
    assert(size_class < most_classes && "a size class past the spare lists");
    std::lock_guard guard(_lock);
    spare* block = _heads[size_class];
    if (block != nullptr) {
        _heads[size_class] = block->next;
        --_counts[size_class];
    }
    return block;
}

bool spare_blocks::keep(std::size_t size_class, void* block) {
    assert(size_class < most_classes && "a size class past the spare lists");
    std::lock_guard guard(_lock);
    // With a bound of 2, the third block in a row is refused and stays the caller's.
    if (_counts[size_class] >= _most_a_class) {
        return false;
    }
    _heads[size_class] = new (block) spare{_heads[size_class]};
    ++_counts[size_class];
    return true;
}

void spare_blocks::release_all(void (*release)(void*)) {
    // The lock is held across the callbacks, so `release` must not call back into this object.
    std::lock_guard guard(_lock);
    for (std::size_t c = 0; c < most_classes; ++c) {
        while (_heads[c] != nullptr) {
            // Read the link first: it lies inside the block that `release` may free.
            spare* next = _heads[c]->next;
            release(_heads[c]);
            _heads[c] = next;
        }
        _counts[c] = 0;
    }
}

}  // namespace engine
