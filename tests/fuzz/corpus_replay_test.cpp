// Replays each fuzz target's seed corpus (tests/fuzz/corpus/TARGET), so that every finding
// kept there stays fixed. Longer runs: build with MEMORY_FUZZ=ON and clang (see README).
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "engine/io/file_io.hpp"
#include "fuzz_targets.hpp"

namespace {

namespace fs = std::filesystem;

struct fuzz_target {
    const char* name;
    int (*run)(const std::uint8_t* data, std::size_t size);
};

/// A case is shown by its target's name.
void PrintTo(const fuzz_target& target, std::ostream* out) {
    *out << target.name;
}

const fuzz_target targets[] = {
    {"json_records", fuzz::json_records},
    {"html_color", fuzz::html_color},
    {"picture", fuzz::picture},
    {"zip_archive", fuzz::zip_archive},
    {"static_data", fuzz::static_data},
    {"package_check", fuzz::package_check},
    {"relative_path", fuzz::relative_path},
    {"store_captions", fuzz::store_captions},
};

class corpus_replay : public ::testing::TestWithParam<fuzz_target> {};

TEST_P(corpus_replay, every_seed_runs_through_its_target) {
    const fs::path folder = fs::path(FUZZ_CORPUS_DIR) / GetParam().name;
    std::size_t seeds = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string error;
        const auto bytes = engine::read_file_bytes(entry.path(), error);
        ASSERT_TRUE(bytes) << entry.path() << ": " << error;
        EXPECT_EQ(GetParam().run(bytes->data(), bytes->size()), 0) << entry.path();
        ++seeds;
    }
    EXPECT_GT(seeds, 0u) << "no seeds in " << folder;
}

INSTANTIATE_TEST_SUITE_P(fuzz, corpus_replay, ::testing::ValuesIn(targets),
                         [](const ::testing::TestParamInfo<fuzz_target>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
