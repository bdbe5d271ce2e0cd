#include "engine/io/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

extern char** environ;

namespace engine {
namespace {

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

/// Reads both pipes together until both close, so that a chatty standard error cannot stall
/// the child while it writes its standard output.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_count = 2;
    char buffer[4096];
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close_fd(fds[i].fd);
                --open_count;
            }
        }
    }
    for (pollfd& f : fds) {
        close_fd(f.fd);
    }
}

/// The environment with the launch's changes: its unset names and the names it sets dropped
/// from this process's, then its own entries. The pointers live as long as `launch` does.
std::vector<char*> child_environment(const program_launch& launch) {
    auto named = [](std::string_view entry, std::string_view name) {
        return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
    };
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const bool unset = std::any_of(launch.unset_env.begin(), launch.unset_env.end(),
                                       [&](const std::string& n) { return named(entry, n); });
        const bool replaced =
            std::any_of(launch.set_env.begin(), launch.set_env.end(), [&](const std::string& s) {
                return named(entry, std::string_view(s).substr(0, s.find('=')));
            });
        if (!unset && !replaced) {
            envp.push_back(*e);
        }
    }
    for (const std::string& s : launch.set_env) {
        envp.push_back(const_cast<char*>(s.c_str()));
    }
    envp.push_back(nullptr);
    return envp;
}

/// A standard stream's target: the descriptor given, else the file named, else /dev/null.
void add_stream(posix_spawn_file_actions_t& actions, int stream, int fd,
                const std::filesystem::path& file, bool keep) {
    if (keep) {
        return;
    }
    if (fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, fd, stream);
    } else if (!file.empty()) {
        posix_spawn_file_actions_addopen(&actions, stream, file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else {
        posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", O_WRONLY, 0);
    }
}

/// The programs started and not reaped yet. Never freed: a thread that ends them may run while
/// the process exits.
struct child_list {
    std::mutex mutex;
    std::vector<pid_t> pids;
    bool ending = false;
};

child_list& children() {
    static auto* list = new child_list;
    return *list;
}

/// Reaps `pid` once it has ended (waited for without the list's lock), taking it off the list
/// under the lock, so a signal sent by `end_running_programs` never reaches a process number
/// the system has handed on. With WNOHANG in `options` it only looks. What wait4 returns.
pid_t reap(pid_t pid, int& wstatus, int options, rusage* usage) {
    if ((options & WNOHANG) == 0) {
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 &&
               errno == EINTR) {
        }
    }
    child_list& list = children();
    const std::lock_guard lock(list.mutex);
    pid_t done = 0;
    while ((done = ::wait4(pid, &wstatus, options, usage)) < 0 && errno == EINTR) {
    }
    if (done != 0) {
        list.pids.erase(std::remove(list.pids.begin(), list.pids.end(), pid), list.pids.end());
    }
    return done;
}

/// The one place that starts a program: standard input from /dev/null, standard output and error
/// to `out_fd` and `err_fd` when they are open descriptors, else as the launch says. 0 or errno.
int spawn(const program_launch& launch, int out_fd, int err_fd, pid_t& pid) {
    child_list& list = children();
    const std::lock_guard lock(list.mutex);
    if (list.ending) {
        return ECANCELED;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    add_stream(actions, 1, out_fd, launch.stdout_file, launch.keep_stdout && out_fd < 0);
    add_stream(actions, 2, err_fd, launch.stderr_file, false);
    if (!launch.working_folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, launch.working_folder.c_str());
    }
    std::vector<char*> args;
    for (const std::string& a : launch.argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> envp = child_environment(launch);
    // The child starts with no signal blocked and the stop signals at their defaults, whatever
    // this process (a tool that waits for its stop signals on a thread of its own) set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t stops;
    sigemptyset(&stops);
    for (const int stop : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&stops, stop);
    }
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &stops);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int spawned = launch.search_path ? ::posix_spawnp(&pid, launch.program.c_str(), &actions,
                                                            &attributes, args.data(), envp.data())
                                           : ::posix_spawn(&pid, launch.program.c_str(), &actions,
                                                           &attributes, args.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) {
        list.pids.push_back(pid);
    }
    return spawned;
}

/// Why a start failed, as a line says it.
std::string spawn_error(int spawned) {
    return spawned == ECANCELED ? "this process is stopping" : std::strerror(spawned);
}

int shell_status(int wstatus) {
    if (WIFEXITED(wstatus)) {
        return WEXITSTATUS(wstatus);
    }
    return WIFSIGNALED(wstatus) ? 128 + WTERMSIG(wstatus) : -1;
}

}  // namespace

program_result run_program(const std::filesystem::path& program,
                           const std::vector<std::string>& argv,
                           const std::filesystem::path& working_folder) {
    program_result result;
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        result.start_error = std::strerror(errno);
        close_fd(out_pipe[0]);
        close_fd(out_pipe[1]);
        return result;
    }
    program_launch launch;
    launch.program = program;
    launch.argv = argv;
    launch.working_folder = working_folder;
    pid_t pid = 0;
    const int spawned = spawn(launch, out_pipe[1], err_pipe[1], pid);
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);
    if (spawned != 0) {
        result.start_error = spawn_error(spawned);
        close_fd(out_pipe[0]);
        close_fd(err_pipe[0]);
        return result;
    }
    drain(out_pipe[0], err_pipe[0], result.out, result.err);
    int status = 0;
    if (reap(pid, status, 0, nullptr) < 0) {
        return result;
    }
    if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    }
    return result;
}

running_program running_program::start(const program_launch& launch, std::string& error) {
    pid_t pid = -1;
    if (const int spawned = spawn(launch, -1, -1, pid); spawned != 0) {
        error = spawn_error(spawned);
        return {};
    }
    return running_program(pid);
}

running_program::running_program(running_program&& other) noexcept : _pid(other._pid) {
    other._pid = -1;
}

running_program& running_program::operator=(running_program&& other) noexcept {
    if (this != &other) {
        if (started()) {
            send(SIGKILL);
            wait();
        }
        _pid = other._pid;
        other._pid = -1;
    }
    return *this;
}

running_program::~running_program() {
    if (started()) {
        send(SIGKILL);
        wait();
    }
}

std::optional<int> running_program::wait_for(std::chrono::milliseconds limit) {
    if (!started()) {
        return -1;
    }
    const auto until = std::chrono::steady_clock::now() + limit;
    while (true) {
        int wstatus = 0;
        const pid_t done = reap(_pid, wstatus, WNOHANG, nullptr);
        if (done == _pid) {
            _pid = -1;
            return shell_status(wstatus);
        }
        if (done < 0 && errno != EINTR) {
            _pid = -1;
            return -1;
        }
        if (std::chrono::steady_clock::now() >= until) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int running_program::wait(rusage* usage) {
    if (!started()) {
        return -1;
    }
    int wstatus = 0;
    const pid_t done = reap(_pid, wstatus, 0, usage);
    _pid = -1;
    return done < 0 ? -1 : shell_status(wstatus);
}

void end_running_programs(int signal) {
    child_list& list = children();
    const std::lock_guard lock(list.mutex);
    list.ending = true;
    for (const pid_t pid : list.pids) {
        ::kill(pid, signal);
    }
}

std::size_t running_program_count() {
    child_list& list = children();
    const std::lock_guard lock(list.mutex);
    return list.pids.size();
}

void running_program::send(int signal) const {
    if (started()) {
        ::kill(_pid, signal);
    }
}

}  // namespace engine
