#pragma once

namespace engine {

/// The name of an SQLite file system that is the platform's own but for these things: a log
/// (-wal) file that exists already is opened without asking to create it. SQLite syncs the
/// folder after the first write to any log it opened with creation allowed, so that a new
/// file's name is on disk; a log that was there before needs no such sync, and a store that
/// keeps its log between sessions would otherwise pay one at every opening. A log that SQLite
/// cuts to nothing (once it is folded into the file, at the last close) keeps its blocks and has
/// its header zeroed instead, which reads the same: no frame. Also, as root, the
/// platform's file system gives a file it opens to the database's owner only when another
/// owns it. Registered on first call; null when it cannot be (the platform's default is used
/// then).
const char* sqlite_vfs_for_kept_logs();

}  // namespace engine
