#include "engine/testing/small_disk.hpp"

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <string>

namespace engine::testing {

write_limit::write_limit(std::uint64_t bytes) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    _old_soft = limit.rlim_cur;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Without this the kernel ends the writing process instead of failing the write.
    _old_handler = ::signal(SIGXFSZ, SIG_IGN);
}

write_limit::~write_limit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(_old_soft);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, _old_handler);
}

small_tmpfs::small_tmpfs(const std::filesystem::path& at, std::uint64_t bytes)
    : _at(at), _bytes(bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    _mounted = ::mount("tmpfs", _at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

small_tmpfs::~small_tmpfs() {
    if (_mounted) {
        // Detached, so that a file still open somewhere cannot keep the mount alive.
        ::umount2(_at.c_str(), MNT_DETACH);
    }
}

bool small_tmpfs::make_read_only() {
    if (!_mounted) {
        return false;
    }
    const std::string options = "size=" + std::to_string(_bytes);
    return ::mount("tmpfs", _at.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                   options.c_str()) == 0;
}

}  // namespace engine::testing
