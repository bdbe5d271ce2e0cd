#include "engine/platform/sqlite_vfs.hpp"

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

namespace engine {
namespace {

sqlite3_vfs* base_vfs = nullptr;

bool is_existing_file(const char* name) {
    struct stat info {};
    return name != nullptr && ::stat(name, &info) == 0 && S_ISREG(info.st_mode);
}

// SQLite running as root hands each log it opens to the database's owner. A change of owner
// that changes nothing still stamps the file, and the next sync then writes that stamp too:
// about half a sync more at every opening. The owner is only changed when it differs.
int change_owner_if_needed(int fd, uid_t owner, gid_t group) {
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_uid == owner && info.st_gid == group) {
        return 0;
    }
    return ::fchown(fd, owner, group);
}

// The platform's methods of a log file, and the same with `empty_log` for cutting it.
const sqlite3_io_methods* base_log_methods = nullptr;
sqlite3_io_methods log_methods{};

// SQLite cuts a log to nothing only once every frame in it is in the database file and synced
// there, and no other connection uses it (the last close, a truncating checkpoint). Zeros over
// the log's header say the same: a log whose header is not valid is read as holding no frame,
// and the next commit writes a new header (with new salts, so the old frames never count
// again). The file keeps its blocks, so the next session's saves write over them rather than
// growing it, and the cut itself, which frees blocks, costs nothing. Without a sync, as SQLite's
// own cut: a crash before the zeros reach the disk leaves frames the file already holds.
int empty_log(sqlite3_file* file, sqlite3_int64 size) {
    if (size != 0) {
        return base_log_methods->xTruncate(file, size);
    }
    constexpr int log_header_bytes = 32;
    static const char zeros[log_header_bytes] = {};
    sqlite3_int64 current = 0;
    if (base_log_methods->xFileSize(file, &current) == SQLITE_OK && current < log_header_bytes) {
        return base_log_methods->xTruncate(file, 0);
    }
    return base_log_methods->xWrite(file, zeros, log_header_bytes, 0);
}

int open_file(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    int rc = SQLITE_CANTOPEN;
    if ((flags & SQLITE_OPEN_WAL) != 0 && (flags & SQLITE_OPEN_CREATE) != 0 &&
        is_existing_file(name)) {
        rc = base_vfs->xOpen(base_vfs, name, file, flags & ~SQLITE_OPEN_CREATE, out_flags);
    }
    // Another program may have removed the log since: then it is made anew, with its sync.
    if (rc == SQLITE_CANTOPEN) {
        rc = base_vfs->xOpen(base_vfs, name, file, flags, out_flags);
    }
    if (rc == SQLITE_OK && (flags & SQLITE_OPEN_WAL) != 0 && file->pMethods != nullptr) {
        if (base_log_methods == nullptr) {
            base_log_methods = file->pMethods;
            log_methods = *file->pMethods;
            log_methods.xTruncate = empty_log;
        }
        if (file->pMethods == base_log_methods) {
            file->pMethods = &log_methods;
        }
    }
    return rc;
}

sqlite3_vfs* register_vfs() {
    base_vfs = sqlite3_vfs_find(nullptr);
    if (base_vfs == nullptr) {
        return nullptr;
    }
    if (base_vfs->iVersion >= 3 && base_vfs->xSetSystemCall != nullptr) {
        base_vfs->xSetSystemCall(base_vfs, "fchown",
                                 reinterpret_cast<sqlite3_syscall_ptr>(change_owner_if_needed));
    }
    static sqlite3_vfs vfs = *base_vfs;
    vfs.zName = "memory-game-kept-logs";
    vfs.pNext = nullptr;
    vfs.xOpen = open_file;
    return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? &vfs : nullptr;
}

}  // namespace

const char* sqlite_vfs_for_kept_logs() {
    static sqlite3_vfs* vfs = register_vfs();
    return vfs != nullptr ? vfs->zName : nullptr;
}

}  // namespace engine
