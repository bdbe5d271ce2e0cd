#pragma once

// Runs a program as a child process for a test or a benchmark, through the engine's one
// process runner, and collects its exit status and output.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/io/child_process.hpp"

namespace test_programs {

struct run_result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string read_all(const std::filesystem::path& p);

/// A started program whose output goes to files in its folder.
struct child {
    engine::running_program process;
    std::filesystem::path out_path;
    std::filesystem::path err_path;

    /// Its process id, -1 once it has ended or when it did not start.
    pid_t pid() const { return process.pid(); }
    /// Waits up to `limit` for the child to end; on a time-out it is killed and the status is
    /// -2. A child killed by a signal has status 128 + the signal, as a shell reports it.
    run_result wait(std::chrono::milliseconds limit = std::chrono::minutes(2));
};

/// Starts `program` with `args`, standard output and error going to files in `dir` (named
/// `name` + "stdout.txt" and "stderr.txt"); the variables named in `unset_env` are taken out of
/// the child's environment and the "NAME=value" entries of `set_env` put in.
child spawn(const std::string& program, const std::vector<std::string>& args,
            const std::filesystem::path& dir, const std::vector<std::string>& unset_env = {},
            const std::vector<std::string>& set_env = {}, const std::string& name = "");

/// Runs `program` with `args` to its end (two minutes at most), standard output and error
/// captured through files in `dir`; the variables named in `unset_env` are taken out of the
/// child's environment.
run_result run(const std::string& program, const std::vector<std::string>& args,
               const std::filesystem::path& dir, const std::vector<std::string>& unset_env = {});

/// How `run_quietly` runs a program.
struct quiet_run {
    std::filesystem::path folder;  // where it runs; empty: the current folder
    bool keep_stdout = false;      // its standard output goes to this process's
    long* peak_kib = nullptr;      // receives the child's peak resident memory in KiB
};

/// Runs `argv` (argv[0] a path, or a name found on PATH) to its end with its output thrown
/// away: its status as a shell reports it, or -1 when it could not start.
int run_quietly(const std::vector<std::string>& argv, const quiet_run& how = {});

}  // namespace test_programs
