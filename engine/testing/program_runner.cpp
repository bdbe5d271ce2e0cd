/*
 * Starts child processes and turns their end into a status, with output either kept in files or
 * thrown away. spawn() sends both streams to files and returns at once; wait() ends the child's
 * run and only then reads those files back. run() chains the two, while run_quietly() goes its own
 * way, without files or a time limit.
 */
#include "engine/testing/program_runner.hpp"

#include <signal.h>

#include <fstream>
#include <sstream>

namespace test_programs {

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

run_result child::wait(std::chrono::milliseconds limit) {
    run_result r;
    if (!process.started()) {
        r.status = -1;
    } else if (const auto status = process.wait_for(limit)) {
        r.status = *status;
    } else {
        // SIGKILL cannot be caught or ignored, so the unlimited wait that follows is for a process
        // already ending; it also collects the child before its output files are read.
        process.send(SIGKILL);
        process.wait();
        r.status = -2;
    }
    r.out = read_all(out_path);
    r.err = read_all(err_path);
    return r;
}

child spawn(const std::string& program, const std::vector<std::string>& args,
            const std::filesystem::path& dir, const std::vector<std::string>& unset_env,
            const std::vector<std::string>& set_env, const std::string& name) {
    child c;
    // The name is a plain prefix: "xvfb_" gives "xvfb_stdout.txt". Children sharing a folder need
    // different names to keep their output apart.
    c.out_path = dir / (name + "stdout.txt");
    c.err_path = dir / (name + "stderr.txt");
    engine::program_launch launch;
    launch.program = program;
    // By convention argv[0] is the program itself, so `args` holds only what follows it.
    launch.argv.push_back(program);
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.unset_env = unset_env;
    launch.set_env = set_env;
    launch.stdout_file = c.out_path;
    launch.stderr_file = c.err_path;
    std::string error;
    c.process = engine::running_program::start(launch, error);
    if (!c.process.started()) {
        // As a shell says it: the test sees status -1 and the reason in the error text.
        std::ofstream(c.err_path) << program << ": " << error << "\n";
        std::ofstream(c.out_path).flush();
    }
    return c;
}

run_result run(const std::string& program, const std::vector<std::string>& args,
               const std::filesystem::path& dir, const std::vector<std::string>& unset_env) {
    return spawn(program, args, dir, unset_env).wait();
}

int run_quietly(const std::vector<std::string>& argv, const quiet_run& how) {
    if (argv.empty()) {
        return -1;
    }
    engine::program_launch launch;
    launch.program = argv[0];
    launch.argv = argv;
    launch.working_folder = how.folder;
    launch.keep_stdout = how.keep_stdout;
    launch.search_path = true;
    std::string error;
    engine::running_program process = engine::running_program::start(launch, error);
    // Zeroed first, so that the peak reads 0 if the wait fills nothing in.
    rusage usage{};
    const int status = process.wait(&usage);
    if (how.peak_kib != nullptr) {
        *how.peak_kib = usage.ru_maxrss;
    }
    return status;
}

}  // namespace test_programs
