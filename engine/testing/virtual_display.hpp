#pragma once

// An Xvfb server of a test's or a benchmark's own, for running the game in a real window.

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/testing/program_runner.hpp"

namespace test_programs {

/// The full path of a program found on PATH, or nothing.
inline std::optional<std::string> on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string d; std::getline(dirs, d, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(d) / name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return std::nullopt;
}

/// An Xvfb server on a free display number, ended with the object.
class virtual_display {
  public:
    virtual_display() = default;
    virtual_display(const virtual_display&) = delete;
    virtual_display& operator=(const virtual_display&) = delete;

    /// Starts `xvfb` with one screen of `screen` ("1280x720x24"); false when it did not come up.
    bool start(const std::string& xvfb, const std::filesystem::path& dir,
               const std::string& screen = "1280x720x24") {
        int fds[2];
        if (::pipe(fds) != 0) {
            return false;
        }
        // Xvfb picks a free display and writes its number to the descriptor it is given. Keys do
        // not repeat: a busy machine can stretch a key's press past the repeat delay, and a test
        // typing text would then see it twice.
        const std::vector<std::string> args = {
            "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-r"};
        _server = spawn(xvfb, args, dir, {}, {}, "xvfb_");
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 20000) > 0) {
            char c = 0;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            number += c;
        }
        ::close(fds[0]);
        _name = ":" + number;
        return !number.empty();
    }
    ~virtual_display() {
        if (_server.pid() > 0) {
            _server.process.send(SIGTERM);
            _server.wait(std::chrono::seconds(10));
        }
    }
    /// The display name for DISPLAY (":N").
    const std::string& name() const { return _name; }

  private:
    child _server;
    std::string _name;
};

}  // namespace test_programs
