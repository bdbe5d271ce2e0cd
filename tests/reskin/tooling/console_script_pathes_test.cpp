/*
 * Checks the functions that turn the configured reskin into folder paths and create each folder as
 * they give it. A test saves a reskin path with choose_reskin, then calls the operations; the
 * table output_folders lets one loop cover those that share a shape: project output, reskin name,
 * leaf. The icon folder inside the reskin and the one for the project's icons are checked apart,
 * since the first needs no reskin name and the second no configuration.
 */
#include "reskin/build/console_script_pathes.hpp"

#include "reskin/build/console_config.hpp"
#include "tooling_fixture.hpp"

using namespace tooling_testing;

namespace {

class console_script_pathes : public tooling_test {
  protected:
    // A failed ASSERT returns only from this helper, so the calling test still goes on to its own
    // checks.
    void choose_reskin(const std::string& path) {
        fs::create_directories(project / "Vorn" / "Reskin");
        Core::ConsoleConfig::Configuration config;
        config.current_reskin = path;
        ASSERT_TRUE(Core::ConsoleConfig::SaveConfiguration(config));
    }
};

using folder_operation = result<fs::path> (*)();

struct output_folder {
    folder_operation operation;
    const char* leaf;
};

const output_folder output_folders[] = {
    {Core::ConsoleScriptPathes::CpOutputDir, "cp_image"},
    {Core::ConsoleScriptPathes::FeatureImageDir, "feature_image"},
    {Core::ConsoleScriptPathes::SplashScreenDir, "splashscreen"},
    {Core::ConsoleScriptPathes::IconOutputDir, "icons"},
    {Core::ConsoleScriptPathes::ApkDir, "apks"},
};

}  // namespace

TEST_F(console_script_pathes, apk_dir_after_saving_a_reskin_is_made_under_output) {
    const fs::path reskin = root / "reskins" / "zoo";
    choose_reskin(reskin.string());
    const auto apks = Core::ConsoleScriptPathes::ApkDir();
    ASSERT_TRUE(apks);
    // Paths compare part by part without resolving, so the expected value must keep the ".."; the
    // next check looks at the same folder by its resolved place.
    EXPECT_EQ(*apks, data / ".." / "output" / "zoo" / "apks");
    EXPECT_TRUE(fs::is_directory(project / "output" / "zoo" / "apks"));
    EXPECT_TRUE(errors().empty());
}

TEST_F(console_script_pathes, every_output_folder_follows_the_reskin_name) {
    choose_reskin((root / "reskins" / "zoo").string());
    for (const output_folder& folder : output_folders) {
        const auto path = folder.operation();
        ASSERT_TRUE(path) << folder.leaf;
        EXPECT_EQ(*path, data / ".." / "output" / "zoo" / folder.leaf);
        EXPECT_TRUE(fs::is_directory(*path));
    }
    EXPECT_EQ(Core::ConsoleScriptPathes::ReskinIconDir(), root / "reskins" / "zoo" / "icons");
    EXPECT_TRUE(fs::is_directory(root / "reskins" / "zoo" / "icons"));
    EXPECT_EQ(Core::ConsoleScriptPathes::getReskinName(), "zoo");
}

TEST_F(console_script_pathes, without_a_reskin_each_folder_gives_nothing_and_one_line) {
    fs::create_directories(project / "Vorn" / "Reskin");
    for (const output_folder& folder : output_folders) {
        // Clearing inside the loop makes each operation answer for exactly one line of its own.
        log.clear();
        EXPECT_FALSE(folder.operation()) << folder.leaf;
        EXPECT_EQ(errors(), std::vector<std::string>{"Can't give path if no reskin choose first"});
    }
    log.clear();
    EXPECT_FALSE(Core::ConsoleScriptPathes::ReskinIconDir());
    EXPECT_EQ(errors(), std::vector<std::string>{"Can't give path if no reskin choose first"});
    EXPECT_FALSE(fs::exists(project / "output"));
}

TEST_F(console_script_pathes, a_reskin_ending_with_a_separator_has_no_name_but_an_icon_dir) {
    const fs::path reskin = root / "reskins" / "zoo";
    // With the slash the last path component is empty, so the name is "" and no output folder can
    // be formed, while joining "icons" to the path still works. The lack of a name is silent,
    // unlike a missing configuration.
    choose_reskin(reskin.string() + "/");
    EXPECT_EQ(Core::ConsoleScriptPathes::getReskinName(), "");
    for (const output_folder& folder : output_folders) {
        EXPECT_FALSE(folder.operation()) << folder.leaf;
    }
    EXPECT_TRUE(errors().empty());
    EXPECT_FALSE(fs::exists(project / "output"));
    const auto icons = Core::ConsoleScriptPathes::ReskinIconDir();
    ASSERT_TRUE(icons);
    EXPECT_TRUE(fs::is_directory(reskin / "icons"));
}

TEST_F(console_script_pathes, proj_icon_dir_needs_no_configuration) {
    const auto icons = Core::ConsoleScriptPathes::ProjIconDir();
    ASSERT_TRUE(icons);
    EXPECT_EQ(*icons, data / "generated_icons");
    EXPECT_TRUE(fs::is_directory(data / "generated_icons"));
    EXPECT_FALSE(fs::exists(project / "Vorn"));
    EXPECT_TRUE(errors().empty());
}
