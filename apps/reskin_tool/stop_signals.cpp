/*
 * Turns a stop signal into an orderly end of the command, using two atomics between the main
 * thread and one detached waiting thread. `received` carries the signal out to main, which derives
 * its exit status from it; `finished` goes the other way and tells the waiter to leave the exit to
 * main.
 */
#include "apps/reskin_tool/stop_signals.hpp"

#include <signal.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "engine/io/child_process.hpp"
#include "reskin/store/image_work_folders.hpp"

namespace reskin_tool {
namespace {

std::atomic<int> received{0};
std::atomic<bool> finished{false};

sigset_t stop_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int stop : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&set, stop);
    }
    return set;
}

/// Waits until the command has ended or `limit` has passed; true when it has ended.
bool finished_within(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!finished.load()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void wait_for_stop() {
    const sigset_t set = stop_set();
    int signal = 0;
    while (::sigwait(&set, &signal) != 0) {
    }
    // Stored before any program is ended, so that a command failing because its game was stopped
    // already finds the signal in stop_signal().
    received.store(signal);
    const char* name = signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "SIGHUP";
    const std::string line = fmt::format("reskin-tool: stopped by {}\n", name);
    std::fputs(line.c_str(), stderr);
    engine::end_running_programs(SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (engine::running_program_count() > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    engine::end_running_programs(SIGKILL);
    if (finished_within(std::chrono::seconds(2))) {
        return;  // `main` exits with the signal's status
    }
    Core::LockedWorkFolder::RemoveAllLive();
    // _exit flushes no streams and runs no destructors, so the work folders and the buffered
    // output are dealt with first.
    std::fflush(stdout);
    ::_exit(128 + signal);
}

}  // namespace

void install_stop_signals() {
    const sigset_t set = stop_set();
    // Blocking comes before the thread is created because a new thread inherits the mask, and
    // sigwait needs its signals blocked.
    if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) {
        return;
    }
    try {
        std::thread(wait_for_stop).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the signals act as they would have, and are unblocked again.
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
}

int stop_signal() {
    return received.load();
}

void mark_finished() {
    finished.store(true);
}

}  // namespace reskin_tool
