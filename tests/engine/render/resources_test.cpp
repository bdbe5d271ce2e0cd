/*
 * Checks how sprites are loaded from a data folder: what is logged for a bad picture, the order
 * and filter of a folder listing, and the removal of what a dead process left. Each test writes
 * real files into its own temporary folder, points the resources at it, then loads. The cache and
 * data path are shared by the whole process, so the fixture resets the cache around each test.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/log.hpp"
#include "engine/formats/picture.hpp"
#include "engine/render/resources.hpp"

namespace {

namespace fs = std::filesystem;

// The folder name holds the process id and the test name, so tests running side by side do not
// touch each other's files.
struct temp_data_path : ::testing::Test {
    fs::path root;
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("memory_resources_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root / "Resources" / "cards");
        engine::resources::clear_cache();
        engine::resources::set_data_path(root);
    }
    void TearDown() override {
        engine::resources::clear_cache();
        fs::remove_all(root);
    }
    // An ASSERT leaves only this helper: if encoding fails, the test is marked failed but the
    // caller runs on without the file.
    void write_png(const fs::path& path, int w, int h) {
        engine::picture pic{w, h,
                            std::vector<unsigned char>(static_cast<std::size_t>(w) * h * 4, 200)};
        std::vector<unsigned char> bytes;
        std::string error;
        ASSERT_TRUE(engine::encode_png(pic, bytes, error)) << error;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(temp_data_path,
       a_missing_or_broken_picture_is_one_error_line_naming_it_and_an_empty_sprite) {
    // The bytes begin with the PNG signature, so a look at the first eight bytes is not enough to
    // turn the file down.
    std::ofstream(root / "broken.png") << "\x89PNG\r\n\x1a\n not really";
    engine::log_capture log;
    EXPECT_EQ(engine::resources::load_sprite("missing.png"), nullptr);
    EXPECT_EQ(engine::resources::load_sprite("broken.png"), nullptr);
    ASSERT_EQ(log.errors().size(), 2u);
    EXPECT_NE(log.errors()[0].find("missing.png"), std::string::npos);
    EXPECT_NE(log.errors()[1].find("broken.png"), std::string::npos);
}

TEST_F(temp_data_path, a_folder_lists_its_pictures_in_file_name_order_and_skips_other_files) {
    // Written as b, a, c so that creation order differs from name order; the widths 3, 2 and 4
    // tell the pictures apart.
    write_png(root / "Resources" / "cards" / "b.png", 3, 3);
    write_png(root / "Resources" / "cards" / "a.png", 2, 2);
    write_png(root / "Resources" / "cards" / "c.png", 4, 4);
    std::ofstream(root / "Resources" / "cards" / "LICENSE.txt") << "not a picture";
    const auto sprites = engine::resources::load_all_sprites("cards");
    ASSERT_EQ(sprites.size(), 3u);
    EXPECT_EQ(sprites[0]->name(), "a");
    EXPECT_EQ(sprites[1]->name(), "b");
    EXPECT_EQ(sprites[2]->size().x, 4.0f);
    EXPECT_TRUE(engine::resources::load_all_sprites("no_such_folder").empty());
}

}  // namespace

namespace {

TEST_F(temp_data_path, only_finished_pictures_are_dealt_and_a_killed_swaps_leftovers_go) {
    // What a killed fetch-graphics leaves: whole pictures under temporary names in the card
    // folder, and a half-built set beside it. Its process is gone.
    const pid_t child = ::fork();
    // The child leaves through _exit, which skips the exit handlers and buffered output copied
    // from the test process. Until waitpid collects it, its id would still be taken.
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    const std::string pid = std::to_string(child);
    const fs::path cards = root / "Resources" / "cards";
    write_png(cards / "a.png", 2, 2);
    // The content is a whole picture, so only the name can tell that it was not finished.
    write_png(cards / (".b.png." + pid + "-0.tmp"), 3, 3);
    write_png(cards / ".hidden.png", 3, 3);
    const fs::path staged = root / "Resources" / (".cards." + pid + "-1.set");
    fs::create_directories(staged);
    write_png(staged / "c.png", 4, 4);

    // This one call must do both jobs: list the folder, and clear leftovers inside it as well as
    // beside it.
    const auto sprites = engine::resources::load_all_sprites("cards");

    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0]->name(), "a");
    EXPECT_FALSE(fs::exists(cards / (".b.png." + pid + "-0.tmp")));
    EXPECT_FALSE(fs::exists(staged));
    EXPECT_TRUE(fs::exists(cards / ".hidden.png")) << "not a leftover: only never dealt";
}

}  // namespace
