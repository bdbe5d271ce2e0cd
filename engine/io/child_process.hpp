#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine {

/// What a program run by `run_program` left.
struct program_result {
    int status = -1;  // the exit status, -1 when it did not exit normally
    std::string out;
    std::string err;
    std::string start_error;  // why it could not be started, empty when it was
};

/// Runs `program` with `argv` (argv[0] included) in the folder `working_folder` (the current
/// one when empty), standard input from /dev/null, and collects both outputs; blocks until it
/// ends. The arguments go to the program as they are: no shell reads them.
program_result run_program(const std::filesystem::path& program,
                           const std::vector<std::string>& argv,
                           const std::filesystem::path& working_folder);

/// Sends `signal` to every program that `run_program` or `running_program` started in this
/// process and that has not been waited for, and from then on refuses to start any (a tool told
/// to stop ends its children with it). Any thread may call it, not a signal handler.
void end_running_programs(int signal);

/// How many of those programs have not been waited for yet.
std::size_t running_program_count();

/// How `running_program::start` starts a program. No shell reads any of it.
struct program_launch {
    std::filesystem::path program;         // a path, or a name looked up on PATH when `search_path`
    std::vector<std::string> argv;         // argv[0] included
    std::filesystem::path working_folder;  // empty: the current one
    std::vector<std::string> unset_env;    // names of variables taken out of the environment
    std::vector<std::string> set_env;      // "NAME=value" entries put in, replacing the name's
    std::filesystem::path stdout_file;     // created or truncated; empty: /dev/null
    std::filesystem::path stderr_file;     // created or truncated; empty: /dev/null
    bool keep_stdout = false;              // the child writes to this process's own output
    bool search_path = false;
};

/// A program started in the background. Move-only; a handle that still owns a running program
/// when it goes kills and reaps it, so that no test or benchmark leaves a process behind.
class running_program {
  public:
    /// Starts it; on failure the handle is empty and `error` says why.
    static running_program start(const program_launch& launch, std::string& error);

    running_program() = default;
    running_program(running_program&& other) noexcept;
    running_program& operator=(running_program&& other) noexcept;
    running_program(const running_program&) = delete;
    running_program& operator=(const running_program&) = delete;
    ~running_program();

    bool started() const { return _pid > 0; }
    pid_t pid() const { return _pid; }
    /// Waits up to `limit` for the end: the status as a shell reports it (the exit status, or
    /// 128 + the signal that ended it), or nothing when it still runs.
    std::optional<int> wait_for(std::chrono::milliseconds limit);
    /// Waits for the end, however long: the status as `wait_for` gives it (-1 if not started);
    /// `usage`, when given, receives what the child used (its peak memory among it).
    int wait(rusage* usage = nullptr);
    /// Sends `signal` to a program still running.
    void send(int signal) const;

  private:
    explicit running_program(pid_t pid) : _pid(pid) {}
    pid_t _pid = -1;
};

}  // namespace engine
