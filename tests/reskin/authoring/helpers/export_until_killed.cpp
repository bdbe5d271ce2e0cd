// Runs one package export and stops at a chosen step, waiting there until it is killed: the
// tests kill it with SIGKILL to see what a killed export leaves and what a later one removes.
//
//   export_until_killed DESTINATION STEP CARD_FOLDER [FROM=TO]...
//
// STEP is "copied" (the first file copied), "zipped" or "synced" (just before the rename);
// each step is printed on its own line as it ends.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "reskin/authoring/MBPropsToFiles.hpp"
#include "reskin/authoring/reskin_package.hpp"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: export_until_killed DESTINATION STEP CARD_FOLDER [FROM=TO]...\n");
        return 2;
    }
    authoring::package_plan plan;
    plan.destination = argv[1];
    const std::string stop = argv[2];
    plan.folders.push_back({"Cards folder:", std::string(argv[3]), "Assets/Resources/cards_front"});
    for (int i = 4; i < argc; ++i) {
        const std::string pair = argv[i];
        const std::size_t split = pair.find('=');
        plan.pictures.push_back({"picture", pair.substr(0, split),
                                 split == std::string::npos ? "" : pair.substr(split + 1)});
    }
    plan.step_done = [&](const char* step) {
        std::printf("%s\n", step);
        std::fflush(stdout);
        if (stop == step) {
            for (;;) {
                ::pause();
            }
        }
    };
    const auto written = authoring::write_reskin_package(plan, MBPropsToFiles::copyFile);
    std::printf("%s\n", written ? "done" : written.error().c_str());
    return written ? 0 : 1;
}
