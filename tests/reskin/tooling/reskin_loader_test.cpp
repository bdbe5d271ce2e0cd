#include "reskin/build/reskin_loader.hpp"

#include <functional>

#include "tooling_fixture.hpp"

using namespace tooling_testing;

namespace {

class reskin_loader : public tooling_test {
  protected:
    // Only joins the path. The loader itself creates the folder, which lets the tests check when
    // it first appears.
    fs::path builds() const { return project / "Vorn" / "Reskin" / "reskins_builds"; }

    /// Every log line so far, joined, to look for secrets in.
    std::string all_log_text() const {
        std::string text;
        for (const auto& line : log.lines()) {
            text += line.text + "\n";
        }
        return text;
    }
};

}  // namespace

TEST_F(reskin_loader, a_new_reskin_loads_as_version_1_0_and_advances_by_one) {
    const fs::path reskin = make_reskin("zoo");
    auto config = Core::ReskinLoader::Load(reskin);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->app_name, "Memory Zoo");
    EXPECT_EQ(config->company_name, "Vorn");
    EXPECT_EQ(config->bundle_id, "com.vorn.zoo");
    EXPECT_EQ(config->keystore_path, (reskin / "user.keystore").string());
    EXPECT_EQ(config->alias_name, "zoo");
    EXPECT_EQ(config->keystore_pass, "store-secret-1");
    EXPECT_EQ(config->keyalias_pass, "alias-secret-2");
    EXPECT_EQ(config->version, "1.0");
    EXPECT_EQ(config->build_id, 0);
    EXPECT_TRUE(fs::is_directory(builds() / "zoo"));
    // Loading makes the reskin's build folder but takes no number: without a record the build
    // number counts as 0, which gives version 1.0.
    EXPECT_FALSE(fs::exists(builds() / "zoo" / "data.json"));

    Core::ReskinLoader::UpdateVersion(reskin);
    EXPECT_EQ(read_text(builds() / "zoo" / "data.json"), R"({"last_build_number":1})");
    config = Core::ReskinLoader::Load(reskin);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->version, "1.1");
    EXPECT_EQ(config->build_id, 1);

    // Ten more advances take the number from 1 to 11. The part after the dot is that whole number,
    // so 1.9 is followed by 1.10 and not by 2.0.
    for (int i = 0; i < 10; ++i) {
        Core::ReskinLoader::UpdateVersion(reskin);
    }
    config = Core::ReskinLoader::Load(reskin);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->version, "1.11");
    EXPECT_EQ(config->build_id, 11);
    EXPECT_TRUE(errors().empty());
}

TEST_F(reskin_loader, a_missing_key_store_is_one_line_and_the_configuration_still_comes) {
    const fs::path reskin = make_reskin("zoo", false);
    const auto config = Core::ReskinLoader::Load(reskin);
    ASSERT_TRUE(config);
    // Comparing the whole vector fixes the count as well as the text, so a second error line would
    // fail here too.
    EXPECT_EQ(errors(), std::vector<std::string>{"missing key store in path:" +
                                                 (reskin / "user.keystore").string()});
    EXPECT_EQ(config->app_name, "Memory Zoo");
    EXPECT_EQ(config->keystore_pass, "store-secret-1");
    EXPECT_EQ(config->version, "1.0");
}

TEST_F(reskin_loader, a_reskin_path_ending_with_a_separator_keeps_its_number_in_reskins_builds) {
    const fs::path reskin = make_reskin("zoo");
    // With a trailing separator the path's last component is empty, so the record lands in
    // reskins_builds/data.json and not in reskins_builds/zoo/data.json. The same reskin named
    // without the separator therefore counts separately.
    Core::ReskinLoader::UpdateVersion(reskin.string() + "/");
    EXPECT_EQ(read_text(builds() / "data.json"), R"({"last_build_number":1})");
    const auto config = Core::ReskinLoader::Load(reskin.string() + "/");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->version, "1.1");
    EXPECT_EQ(config->keystore_path, reskin.string() + "/user.keystore");
}

TEST_F(reskin_loader, the_build_data_folder_brings_the_tool_configuration_folder_with_it) {
    EXPECT_FALSE(fs::exists(project / "Vorn"));
    const auto data_record = Core::ReskinLoader::loadBuildData(make_reskin("zoo"), false);
    ASSERT_TRUE(data_record);
    EXPECT_EQ(data_record->last_build_number, 0);
    EXPECT_TRUE(fs::is_directory(project / "Vorn" / "Reskin"));
}

TEST_F(reskin_loader, missing_or_broken_files_give_no_configuration) {
    struct broken {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        // How many error lines Load must log. Empty files expect 0: they give no configuration,
        // but silently.
        std::size_t lines;
    };
    const std::vector<broken> cases = {
        {"no names", [](const fs::path& r) { fs::remove(r / "app_names.js"); }, 3},
        {"no key store data", [](const fs::path& r) { fs::remove(r / "key_stroe_data.js"); }, 3},
        {"empty names", [](const fs::path& r) { write_text(r / "app_names.js", ""); }, 0},
        {"malformed build data",
         [this](const fs::path&) { write_text(builds() / "zoo" / "data.json", "{\"last_"); }, 3},
        {"empty build data",
         [this](const fs::path&) { write_text(builds() / "zoo" / "data.json", ""); }, 0},
    };
    for (const broken& c : cases) {
        std::string ignored;
        // Both trees go before each case, since a spoiled build record left under Vorn would make
        // the next case fail for the wrong reason.
        engine::remove_tree(root / "reskins", ignored);
        engine::remove_tree(project / "Vorn", ignored);
        const fs::path reskin = make_reskin("zoo");
        c.spoil(reskin);
        log.clear();
        EXPECT_FALSE(Core::ReskinLoader::Load(reskin)) << c.name;
        EXPECT_EQ(errors().size(), c.lines) << c.name;
    }
}

TEST_F(reskin_loader, the_passwords_never_reach_the_log) {
    const fs::path reskin = make_reskin("zoo");
    // Broken just after each password, as a hand edit might leave it.
    const std::string broken[] = {
        R"({"keystore_pass": "store-secret-1" "keyalias_pass": "alias-secret-2"})",
        R"({"keystore_pass": "store-secret-1", "keyalias_pass": alias-secret-2})",
        R"({"keystore_pass": "store-secret-1", "keyalias_pass": ["alias-secret-2"]})",
        R"({"keystore_pass": "store-secret-1\x", "keyalias_pass": "alias-secret-2"})",
    };
    // The four texts are a missing comma, an unquoted value, an array where a string belongs and
    // an invalid escape, so both syntax and type errors are covered.
    for (const std::string& text : broken) {
        write_text(reskin / "key_stroe_data.js", text);
        EXPECT_FALSE(Core::ReskinLoader::Load(reskin));
    }
    write_text(reskin / "key_stroe_data.js", R"({"keystore_pass": "store-secret-1"})");
    fs::remove(reskin / "user.keystore");
    EXPECT_TRUE(Core::ReskinLoader::Load(reskin));
    const std::string text = all_log_text();
    // Without this, an empty log would let the search below pass without proving anything.
    EXPECT_FALSE(text.empty());
    // Both test passwords contain this word, so one search covers them.
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

TEST_F(reskin_loader, the_configuration_record_writes_its_fields_in_order) {
    Core::ReskinLoader::Config config;
    config.app_name = "a";
    config.version = "1.4";
    config.build_id = 4;
    engine::ordered_json json;
    to_json(json, config);
    // An indent of -1 writes everything on one line. The ordered JSON type keeps insertion order,
    // and unset strings are written as empty, not left out.
    EXPECT_EQ(engine::dump_json(json, -1),
              R"({"app_name":"a","company_name":"","bundle_id":"","keystore_path":"",)"
              R"("alias_name":"","keystore_pass":"","keyalias_pass":"","version":"1.4",)"
              R"("build_id":4})");
}
