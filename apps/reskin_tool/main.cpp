#include <string>
#include <vector>

#include "apps/reskin_tool/stop_signals.hpp"
#include "apps/reskin_tool/tool_commands.hpp"

int main(int argc, char* argv[]) {
    reskin_tool::install_stop_signals();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    int status = reskin_tool::run(args);
    if (reskin_tool::stop_signal() != 0) {
        status = 128 + reskin_tool::stop_signal();
    }
    reskin_tool::mark_finished();
    return status;
}
