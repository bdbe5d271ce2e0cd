#pragma once

#include <cstdint>
#include <filesystem>

namespace engine::testing {

/// Makes writes fail as on a full disk, for root as for anyone: lowers this process's
/// file-size limit (RLIMIT_FSIZE) so that a write past `bytes` into any file fails with
/// EFBIG (SIGXFSZ ignored meanwhile). Processes started while it lives inherit the limit.
/// Restored when it goes.
class write_limit {
  public:
    explicit write_limit(std::uint64_t bytes);
    ~write_limit();
    write_limit(const write_limit&) = delete;
    write_limit& operator=(const write_limit&) = delete;

  private:
    std::uint64_t _old_soft = 0;
    void (*_old_handler)(int) = nullptr;
};

/// A small tmpfs of `bytes` mounted on the existing folder `at` when this process may mount
/// one (root, with the mount capability); `mounted()` says whether it is. Unmounted when it goes.
class small_tmpfs {
  public:
    small_tmpfs(const std::filesystem::path& at, std::uint64_t bytes);
    ~small_tmpfs();
    small_tmpfs(const small_tmpfs&) = delete;
    small_tmpfs& operator=(const small_tmpfs&) = delete;

    bool mounted() const { return _mounted; }
    /// Makes the mounted file system read-only; false when it cannot.
    bool make_read_only();

  private:
    std::filesystem::path _at;
    std::uint64_t _bytes;
    bool _mounted = false;
};

}  // namespace engine::testing
