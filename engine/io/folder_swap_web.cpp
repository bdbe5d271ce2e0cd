// The web's back-end of folder swaps: its file system is the data package, which nothing
// replaces while the game runs, so there is nothing to exchange or sweep.

#include <cerrno>

#include "engine/io/folder_swap.hpp"

namespace engine {

bool exchange_entries(int, const std::string&, const std::string&, int& failure) {
    failure = ENOSYS;
    return false;
}

void sweep_unfinished_swaps(int, const std::string&) {}

void sweep_dead_temporaries(int) {}

}  // namespace engine
