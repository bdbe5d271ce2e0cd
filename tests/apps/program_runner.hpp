#pragma once

// Runs a built program as a child process and collects its exit status and output.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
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

/// Runs `program` with `args`, standard output and error captured through files in `dir`; the
/// variables named in `unset_env` are taken out of the child's environment.
inline run_result run(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& dir,
                      const std::vector<std::string>& unset_env = {}) {
    const auto out_path = dir / "stdout.txt";
    const auto err_path = dir / "stderr.txt";
    // Everything the child needs is built before the fork: it only opens, duplicates and execs.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const bool dropped = std::any_of(unset_env.begin(), unset_env.end(), [&](const auto& n) {
            return entry.size() > n.size() && entry.starts_with(n) && entry[n.size()] == '=';
        });
        if (!dropped) {
            envp.push_back(*e);
        }
    }
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    run_result r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = read_all(out_path);
    r.err = read_all(err_path);
    return r;
}

}  // namespace test_programs
