#pragma once

#include <cstddef>

namespace engine {

/// Storage for routine frames. A game starts the same few routines over and over (a card's
/// turn back, a fade); their frames come from free lists by size, so that starting one in the
/// middle of play does not call the heap once a frame of its size has been used before.
/// Safe from any thread; frames larger than the pool's biggest size go to the heap.
void* allocate_routine_frame(std::size_t size);
void free_routine_frame(void* frame, std::size_t size) noexcept;

}  // namespace engine
