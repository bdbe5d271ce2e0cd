/*
 * Defines the interface's defaulted virtual destructor out of line.
 */
#include "game/IShuffleStrategy.hpp"

IShuffleStrategy::~IShuffleStrategy() = default;
