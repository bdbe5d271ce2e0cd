#pragma once

// Runs a built program as a child process and collects its exit status and output.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace test_programs {

struct run_result {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// A started program whose output goes to files in its folder.
struct child {
    pid_t pid = -1;
    std::filesystem::path out_path;
    std::filesystem::path err_path;

    /// Waits up to `limit` for the child to end; on a time-out it is killed and the status is
    /// -2. A child killed by a signal has status 128 + the signal, as a shell reports it.
    run_result wait(std::chrono::milliseconds limit = std::chrono::minutes(2)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        int wstatus = 0;
        run_result r;
        while (true) {
            const pid_t done = ::waitpid(pid, &wstatus, WNOHANG);
            if (done == pid) {
                r.status = WIFEXITED(wstatus)     ? WEXITSTATUS(wstatus)
                           : WIFSIGNALED(wstatus) ? 128 + WTERMSIG(wstatus)
                                                  : -1;
                break;
            }
            if (done < 0 || std::chrono::steady_clock::now() > until) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &wstatus, 0);
                r.status = -2;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid = -1;
        r.out = read_all(out_path);
        r.err = read_all(err_path);
        return r;
    }
};

/// Starts `program` with `args`, standard output and error going to files in `dir`; the
/// variables named in `unset_env` are taken out of the child's environment and the
/// "NAME=value" entries of `set_env` put in.
inline child spawn(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& dir, const std::vector<std::string>& unset_env = {},
                   const std::vector<std::string>& set_env = {}, const std::string& name = "") {
    child c;
    c.out_path = dir / (name + "stdout.txt");
    c.err_path = dir / (name + "stderr.txt");
    // Everything the child needs is built before the fork: it only opens, duplicates and execs.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    auto named = [](std::string_view entry, std::string_view n) {
        return entry.size() > n.size() && entry.starts_with(n) && entry[n.size()] == '=';
    };
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const bool dropped = std::any_of(unset_env.begin(), unset_env.end(),
                                         [&](const auto& n) { return named(entry, n); }) ||
                             std::any_of(set_env.begin(), set_env.end(), [&](const auto& s) {
                                 return named(entry, std::string_view(s).substr(0, s.find('=')));
                             });
        if (!dropped) {
            envp.push_back(*e);
        }
    }
    for (const auto& s : set_env) {
        envp.push_back(const_cast<char*>(s.c_str()));
    }
    envp.push_back(nullptr);
    const std::string out_path = c.out_path.string(), err_path = c.err_path.string();
    c.pid = ::fork();
    if (c.pid == 0) {
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    return c;
}

/// Runs `program` with `args` to its end, standard output and error captured through files in
/// `dir`; the variables named in `unset_env` are taken out of the child's environment.
inline run_result run(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& dir,
                      const std::vector<std::string>& unset_env = {}) {
    return spawn(program, args, dir, unset_env).wait();
}

}  // namespace test_programs
