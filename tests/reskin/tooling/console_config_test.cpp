/*
 * Checks how the console configuration is kept as a JSON file and what gets logged when reading it
 * fails. The fixture tests work on a project folder of their own, and most of them create the
 * configuration's folder first, because the code under test does not create it. Reading can also
 * write: if the file is missing but its folder exists, GetConfiguration stores an empty record and
 * returns it. The last two tests call the JSON reader directly and capture the log themselves.
 */
#include "reskin/build/console_config.hpp"

#include "reskin/build/console_script_pathes.hpp"
#include "reskin/build/utils.hpp"
#include "tooling_fixture.hpp"

using namespace tooling_testing;

namespace {

// Compared byte for byte, so the four-space indent, the key order and the final newline are all
// part of what is expected.
constexpr const char* fresh_configuration_text = R"({
    "current_reskin": "",
    "scenes_for_splash_screen": [],
    "scenes_for_build": [],
    "scenes_for_icon": [],
    "scenes_for_feature": [],
    "scenes_for_cp_image": []
}
)";

class console_config : public tooling_test {
  protected:
    // The same folder that getConfigurationPath reaches by going up from the data path.
    fs::path config_folder() const { return project / "Vorn" / "Reskin"; }
};

}  // namespace

TEST_F(console_config, the_file_lies_in_vorn_reskin_beside_the_data_path) {
    // Paths compare by their spelling, so the ".." has to be there: a normalised path to the same
    // file would not be equal.
    EXPECT_EQ(Core::ConsoleConfig::getConfigurationPath(),
              data / ".." / "Vorn" / "Reskin" / "config.json");
}

TEST_F(console_config, a_fresh_vorn_reskin_gets_a_file_with_an_empty_record_in_key_order) {
    fs::create_directories(config_folder());
    // There is no file yet, so this call creates it as well as returning the empty record.
    const auto config = Core::ConsoleConfig::GetConfiguration();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->current_reskin, "");
    EXPECT_TRUE(config->scenes_for_build.empty());
    EXPECT_EQ(read_text(config_folder() / "config.json"), fresh_configuration_text);
    EXPECT_TRUE(errors().empty());

    // The line is logged once, where it happens, and the caller gets it too.
    const auto reskin = Core::ConsoleScriptPathes::getReskin();
    // The record just created names no reskin, so asking for its path must give an error and not
    // an empty path.
    ASSERT_FALSE(reskin);
    EXPECT_EQ(reskin.error(), "Can't give path if no reskin choose first");
    EXPECT_EQ(errors(), std::vector<std::string>{"Can't give path if no reskin choose first"});
}

TEST_F(console_config, saving_writes_every_field_in_declaration_order_and_reads_back) {
    fs::create_directories(config_folder());
    Core::ConsoleConfig::Configuration config;
    config.current_reskin = "/reskins/zoo";
    config.scenes_for_splash_screen = {"splash"};
    config.scenes_for_build = {"start_scene", "6_cards"};
    config.scenes_for_icon = {"GameIcon"};
    // An empty list is written as [] on one line, while a filled one gets a line for each entry.
    config.scenes_for_feature = {};
    config.scenes_for_cp_image = {"cp"};
    ASSERT_TRUE(Core::ConsoleConfig::SaveConfiguration(config));
    EXPECT_EQ(read_text(config_folder() / "config.json"), R"({
    "current_reskin": "/reskins/zoo",
    "scenes_for_splash_screen": [
        "splash"
    ],
    "scenes_for_build": [
        "start_scene",
        "6_cards"
    ],
    "scenes_for_icon": [
        "GameIcon"
    ],
    "scenes_for_feature": [],
    "scenes_for_cp_image": [
        "cp"
    ]
}
)");
    const auto read = Core::ConsoleConfig::GetConfiguration();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->current_reskin, "/reskins/zoo");
    EXPECT_EQ(read->scenes_for_build, config.scenes_for_build);
    EXPECT_EQ(read->scenes_for_cp_image, config.scenes_for_cp_image);
}

TEST_F(console_config, an_empty_object_or_unknown_keys_read_without_error) {
    fs::create_directories(config_folder());
    // Keys that are missing leave their fields at the default, so an empty object is a valid
    // configuration.
    write_text(config_folder() / "config.json", "{}");
    auto config = Core::ConsoleConfig::GetConfiguration();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->current_reskin, "");
    // The first three bytes are the UTF-8 byte order mark, which the reader has to skip. The key
    // that the record does not know is ignored.
    write_text(config_folder() / "config.json",
               "\xEF\xBB\xBF{\"current_reskin\": \"/r/zoo\", \"build_console_theme\": \"dark\"}");
    config = Core::ConsoleConfig::GetConfiguration();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->current_reskin, "/r/zoo");
    EXPECT_TRUE(errors().empty());
}

TEST_F(console_config, without_its_folder_the_configuration_is_not_created) {
    // The folder was left out on purpose: the attempt to store a fresh record fails with a single
    // error, and no folder is made to rescue it.
    EXPECT_FALSE(Core::ConsoleConfig::GetConfiguration());
    EXPECT_FALSE(fs::exists(project / "Vorn"));
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_TRUE(errors()[0].starts_with("can't write ")) << errors()[0];
}

TEST_F(console_config, a_malformed_file_gives_the_three_reader_lines) {
    fs::create_directories(config_folder());
    const fs::path file = Core::ConsoleConfig::getConfigurationPath();
    // Counted from 1, the first comma is byte 28 and the second, where a key should follow, is
    // byte 29, the position named in the error.
    write_text(file, R"({"current_reskin": "/r/zoo",, })");
    EXPECT_FALSE(Core::ConsoleConfig::GetConfiguration());
    // The whole list is compared, so the order and the number of the lines matter too.
    EXPECT_EQ(errors(), (std::vector<std::string>{
                            "somthing warng reasing json in path:" + file.string(),
                            "more data:", "json parse_error.101: syntax error at byte 29"}));
}

TEST(json_file_readers, an_empty_file_gives_nothing_without_a_line) {
    const engine::testing::temp_folder folder("reskin_tooling");
    const fs::path file = folder / "empty.json";
    write_text(file, "");
    engine::log_capture log;
    EXPECT_FALSE(Core::Utils::getJsonObj<Core::ConsoleConfig::Configuration>(file));
    // A file with nothing but a byte order mark counts as empty as well.
    write_text(file, "\xEF\xBB\xBF");
    EXPECT_FALSE(Core::Utils::getJsonObj<Core::ConsoleConfig::Configuration>(file));
    // Looks at the whole log and not just the errors, since an empty file is to pass in silence.
    EXPECT_TRUE(log.lines().empty());
}

TEST(json_file_readers, a_missing_folder_gives_three_lines_and_creates_nothing) {
    const engine::testing::temp_folder temporary("reskin_tooling");
    const fs::path folder = temporary / "no_such_folder";
    const fs::path file = folder / "config.json";
    engine::log_capture log;
    // The errors are expected, so they are kept off the test output. The switch goes back on
    // before the checks, because a failing ASSERT leaves the test at once and would skip it.
    engine::set_log_to_stderr(false);
    EXPECT_FALSE(Core::Utils::getJsonObj<Core::ConsoleConfig::Configuration>(file));
    engine::set_log_to_stderr(true);
    ASSERT_EQ(log.errors().size(), 3u);
    EXPECT_EQ(log.errors()[0], "somthing warng reasing json in path:" + file.string());
    EXPECT_EQ(log.errors()[1], "more data:");
    EXPECT_EQ(log.errors()[2], "file error: No such file or directory");
    // A failed read leaves the disk as it was, with neither the file nor its folder created.
    EXPECT_FALSE(fs::exists(folder));
}
