#pragma once

#include <array>
#include <cstddef>
#include <mutex>

namespace engine {

/// Freed blocks of memory kept by size class for reuse, so that a pool's next allocation of a
/// class it has served before does not call the heap. The classes and their sizes are the
/// pool's own; a kept block's first bytes hold the list, so a block must be at least a pointer
/// large. Safe from any thread.
class spare_blocks {
  public:
    static constexpr std::size_t most_classes = 32;

    /// `most_a_class` bounds the spares of each class, so that a burst does not hold its
    /// memory for good.
    explicit spare_blocks(std::size_t most_a_class) : _most_a_class(most_a_class) {}

    /// A kept block of class `size_class` (below `most_classes`), or null when there is none.
    void* take(std::size_t size_class);
    /// Keeps `block` as a spare of `size_class`; false when the class holds its most already,
    /// and the caller frees the block itself.
    bool keep(std::size_t size_class, void* block);
    /// Hands every kept block to `release` and keeps none.
    void release_all(void (*release)(void*));

  private:
    struct spare {
        spare* next;
    };

    std::mutex _lock;
    std::array<spare*, most_classes> _heads{};
    std::array<std::size_t, most_classes> _counts{};
    std::size_t _most_a_class;
};

}  // namespace engine
