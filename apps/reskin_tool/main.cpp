#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "apps/reskin_tool/picture_commands.hpp"
#include "apps/reskin_tool/stop_signals.hpp"
#include "apps/reskin_tool/tool_commands.hpp"

int main(int argc, char* argv[]) {
#if defined(__GLIBC__)
    if (reskin_tool::local_picture_commands() != nullptr) {
        // reskin-tool-pictures decodes and frees pictures of megabytes one after another on
        // several threads: with fixed thresholds each goes back to the system when freed, where
        // glibc would otherwise raise them and keep the freed memory in each thread's arena.
        // Not in reskin-tool: fetch-files reuses its buffers, and a fresh mapping for each
        // costs it a fifth more time.
        mallopt(M_MMAP_THRESHOLD, 256 * 1024);
        mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    }
#endif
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
