#pragma once

#include <filesystem>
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

}  // namespace engine
