#include "engine/io/child_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

/// Runs `body` in a child process, since ending the running programs refuses every later start
/// in the process that does it; the child's exit status.
int in_a_child(int (*body)()) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

}  // namespace

TEST(child_process, ending_the_running_programs_signals_each_and_refuses_new_ones) {
    // Status 0 when all held; otherwise the number of the first check that failed.
    const int failed = in_a_child([] {
        engine::program_launch launch;
        launch.program = "/bin/sleep";
        launch.argv = {"sleep", "30"};
        std::string error;
        engine::running_program first = engine::running_program::start(launch, error);
        engine::running_program second = engine::running_program::start(launch, error);
        if (!first.started() || !second.started() || engine::running_program_count() != 2) {
            return 1;
        }
        // The signal mask of this process is not the child's: a blocked SIGTERM here still
        // ends it there.
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &term, nullptr);
        engine::program_launch blocked = launch;
        engine::running_program third = engine::running_program::start(blocked, error);
        if (!third.started()) {
            return 2;
        }
        if (first.wait_for(std::chrono::milliseconds(0)).has_value()) {
            return 3;
        }
        engine::end_running_programs(SIGTERM);
        if (first.wait() != 128 + SIGTERM || second.wait() != 128 + SIGTERM ||
            third.wait_for(std::chrono::seconds(10)) != 128 + SIGTERM) {
            return 4;
        }
        if (engine::running_program_count() != 0) {
            return 5;
        }
        engine::running_program late = engine::running_program::start(launch, error);
        if (late.started() || error != "this process is stopping") {
            return 6;
        }
        const engine::program_result run = engine::run_program("/bin/true", {"true"}, {});
        return run.start_error == "this process is stopping" ? 0 : 7;
    });
    EXPECT_EQ(failed, 0);
}
