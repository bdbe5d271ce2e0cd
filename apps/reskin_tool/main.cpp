/*
 * Hands the arguments after the program name to run and returns its status.
 */
#include <string>
#include <vector>

#include "apps/reskin_tool/tool_commands.hpp"

int main(int argc, char* argv[]) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    return reskin_tool::run(args);
}
