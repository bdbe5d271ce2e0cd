#pragma once

#include <cstddef>

namespace engine {

/// Gives SQLite an allocator that keeps freed blocks for reuse, so that a store's saves and
/// reads during play take nothing from the C heap once the first has run (Debian's SQLite is
/// built without its lookaside slots, so every statement would otherwise malloc). Blocks come
/// in power-of-two sizes up to 128 KB; larger ones go to the C heap directly. What is kept is
/// at most SQLite's peak use of each size, and is released when SQLite shuts down.
/// Must run before SQLite's first use in the process (or after `sqlite3_shutdown`); false when
/// SQLite was already initialised and keeps its own allocator. Further calls change nothing.
bool use_pooled_sqlite_memory();

/// How many blocks the pool has taken from the C heap since the process began (tests, the
/// benchmark): unchanged over a run of saves means they allocated nothing.
std::size_t sqlite_heap_blocks();

}  // namespace engine
