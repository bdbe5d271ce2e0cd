// Runs the built reskin-tool program itself, as a build console or a CI job would.
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "engine/formats/json_record.hpp"
#include "engine/testing/small_disk.hpp"
#include "tooling_fixture.hpp"

using namespace tooling_testing;

namespace {

class reskin_tool : public tooling_test {
  protected:
    process_result tool(std::vector<std::string> args) {
        // The data path is an option of the program and not of a subcommand, so it goes in front
        // of the caller's arguments. The vector is taken by value, which leaves the caller's list
        // unchanged.
        args.insert(args.begin(), {RESKIN_TOOL_PATH, "--data-path", data.string()});
        return run_process(args, root / "run");
    }

    /// A graphics package in `reskin` with pictures of their slots' sizes and every colour, so
    /// that the fetch has nothing to say; the bytes of its score picture.
    static std::string make_clean_package(const fs::path& reskin) {
        std::string score = png_text(345, 150, 1);
        std::vector<zip_item> package = {{"Assets/score.png", score}};
        for (int i = 0; i < 10; ++i) {
            package.push_back({"Assets/Resources/cards_front/c" + std::to_string(i) + ".png",
                               png_text(300, 300, i)});
        }
        std::string props =
            R"({"string_props": [{"prop_name": "ScoringColor", "value": "#010203FF"})";
        for (const char* name :
             {"MemmoryGameColor", "EasyBtnColor", "MediumBtnColor", "HardBtnColor", "WonTextColor",
              "CardBackgroundColor", "Level6BackCardColor", "Level12BackCardColor",
              "Level20BackCardColor"}) {
            props += R"(, {"prop_name": ")" + std::string(name) + R"(", "value": "#EEE121FF"})";
        }
        package.push_back({"props.json", props + "]}"});
        make_zip(reskin / "graphix" / "zoo.reskin", package);
        return score;
    }

    /// The JSON object's keys, in the order they were written.
    static std::vector<std::string> keys_of(const std::string& text) {
        std::vector<std::string> keys;
        // Passing false turns parse exceptions off: bad text gives a discarded value that is not
        // an object, so the test records a failure and gets an empty list instead of being
        // aborted.
        const auto json = engine::ordered_json::parse(text, nullptr, false);
        EXPECT_TRUE(json.is_object()) << text;
        if (json.is_object()) {
            for (const auto& [key, value] : json.items()) {
                keys.push_back(key);
            }
        }
        return keys;
    }
};

}  // namespace

TEST_F(reskin_tool, takes_a_reskin_from_nothing_to_a_build) {
    const fs::path reskin = make_reskin("zoo");

    // This has to come before dirs below, which takes no reskin argument and relies on the one
    // saved here.
    auto run = tool({"config", "set-reskin", reskin.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, reskin.string() + "\n");

    run = tool({"config", "show"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(
        keys_of(run.out),
        (std::vector<std::string>{"current_reskin", "scenes_for_splash_screen", "scenes_for_build",
                                  "scenes_for_icon", "scenes_for_feature", "scenes_for_cp_image"}));
    EXPECT_NE(run.out.find("\n    \"current_reskin\": \"" + reskin.string() + "\""),
              std::string::npos)
        << run.out;

    run = tool({"dirs"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The output folder takes the last component of the current reskin's path, so .../zoo gives
    // output/zoo.
    const std::string output = (project / "output" / "zoo").string();
    EXPECT_EQ(run.out, "CpOutputDir\t" + output + "/cp_image\n" + "FeatureImageDir\t" + output +
                           "/feature_image\n" + "SplashScreenDir\t" + output + "/splashscreen\n" +
                           "IconOutputDir\t" + output + "/icons\n" + "ApkDir\t" + output +
                           "/apks\n" + "ReskinIconDir\t" + (reskin / "icons").string() + "\n" +
                           "ProjIconDir\t" + (data / "generated_icons").string() + "\n");
    // The command creates the folders as well as printing them.
    EXPECT_TRUE(fs::is_directory(output + "/apks"));

    // No build record exists yet, so the number goes from 0 to 1 and the new version is printed as
    // 1.1. The load that follows runs in another process and must find the same number on disk.
    run = tool({"update-version", reskin.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "1.1\n");

    run = tool({"load", reskin.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // Standard output carries the whole record with both passwords masked, so a console log can
    // keep it.
    EXPECT_EQ(run.out,
              "{\n"
              "    \"app_name\": \"Memory Zoo\",\n"
              "    \"company_name\": \"Vorn\",\n"
              "    \"bundle_id\": \"com.vorn.zoo\",\n"
              "    \"keystore_path\": \"" +
                  (reskin / "user.keystore").string() +
                  "\",\n"
                  "    \"alias_name\": \"zoo\",\n"
                  "    \"keystore_pass\": \"***\",\n"
                  "    \"keyalias_pass\": \"***\",\n"
                  "    \"version\": \"1.1\",\n"
                  "    \"build_id\": 1\n"
                  "}\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(reskin_tool, the_passwords_go_to_the_secrets_file_alone) {
    const fs::path reskin = make_reskin("zoo");
    const fs::path secrets = root / "secrets.json";
    auto run = tool({"load", reskin.string(), "--secrets-file", secrets.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("secret-"), std::string::npos);
    EXPECT_EQ(run.err.find("secret-"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(secrets.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: 0600 lets the owner read and
    // write and gives group and others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string text = read_text(secrets);
    EXPECT_NE(text.find("\"keystore_pass\": \"store-secret-1\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"keyalias_pass\": \"alias-secret-2\""), std::string::npos) << text;
    // The file holds the same record as standard output, with the same keys in the same order.
    // Only the masking differs.
    EXPECT_EQ(keys_of(text), keys_of(run.out));

    // An existing file is never overwritten: it may be somebody else's.
    write_text(secrets, "keep me");
    run = tool({"load", reskin.string(), "--secrets-file", secrets.string()});
    // Refusing the file fails the whole command, so a calling script can't go on with stale
    // secrets.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(read_text(secrets), "keep me");
    EXPECT_NE(run.err.find("can't create " + secrets.string()), std::string::npos) << run.err;

    // Nothing under the tool's own folders holds a password either.
    for (const auto& [name, content] : snapshot(project)) {
        EXPECT_EQ(content.find("secret-"), std::string::npos) << name;
    }
}

TEST_F(reskin_tool, a_secrets_file_that_cannot_be_written_whole_is_not_left_behind) {
    const fs::path reskin = make_reskin("zoo");
    // Passwords long enough that the secrets file passes the limit while the printed
    // configuration, which shows them as "***", stays below it.
    const std::string password(4096, 'p');
    write_text(reskin / "key_stroe_data.js", R"({"keystore_pass": ")" + password +
                                                 R"(", "keyalias_pass": "alias-secret-2", )"
                                                 R"("alias_name": "zoo"})");
    const fs::path secrets = root / "secrets.json";
    process_result run;
    {
        const engine::testing::write_limit full_disk(2048);
        run = tool({"load", reskin.string(), "--secrets-file", secrets.string()});
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("can't create " + secrets.string() + ": File too large"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(secrets))) << "a cut secrets file stayed";

    // The retry, with room, writes it whole.
    run = tool({"load", reskin.string(), "--secrets-file", secrets.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(read_text(secrets).find(password), std::string::npos);
}

TEST_F(reskin_tool, an_error_line_makes_the_exit_status_one) {
    const fs::path reskin = make_reskin("zoo", false);
    auto run = tool({"load", reskin.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "missing key store in path:" + (reskin / "user.keystore").string() + "\n");
    // The record is still printed although the status is 1. A caller has to check the status and
    // not just whether there was output.
    EXPECT_NE(run.out.find("\"version\": \"1.0\""), std::string::npos);

    // The folder exists but is empty, so the error is about the missing package and names the
    // folder that was searched.
    fs::create_directories(reskin / "graphix");
    run = tool({"fetch-graphics", reskin.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "no graphix .reskin found at " + (reskin / "graphix").string() + "\n");

    fs::create_directories(project / "Vorn" / "Reskin");
    run = tool({"dirs"});
    EXPECT_EQ(run.status, 1);
    // No reskin was set in this test. The other six folders depend on the current reskin, while
    // this one comes from the data path alone, so it is still listed.
    EXPECT_EQ(run.out, "ProjIconDir\t" + (data / "generated_icons").string() + "\n");
}

TEST_F(reskin_tool, fetches_graphics_files_and_generates_a_header) {
    const fs::path reskin = make_reskin("zoo");
    const std::string score = make_clean_package(reskin);
    auto run = tool({"fetch-graphics", reskin.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "no progress bar when standard error is not a terminal";
    EXPECT_EQ(read_text(data / "score.png"), score);
    EXPECT_NE(read_text(data / "generated_reskinData.hpp").find("ScoringColor = \"#010203FF\""),
              std::string::npos);

    write_text(reskin / "store" / "icon.png", png_text(16, 16, 3));
    write_text(reskin / "fetch.json", R"({"fetch": [{"type": "image", "width": 16, "height": 16,)"
                                      R"( "source": "store/icon.png", "dest": "icon.png"}]})");
    run = tool({"fetch-files", (reskin / "fetch.json").string(), reskin.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_text(data / "icon.png"), png_text(16, 16, 3));

    fs::create_directories(data / "generated");
    write_text(root / "core_props.json",
               R"({"string_props": [{"prop_name": "store", "value": "play"}],)"
               R"( "int_props": [{"prop_name": "count", "value": -3}]})");
    run = tool({"generate", (root / "core_props.json").string(), "generated/core_data.hpp"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_text(data / "generated" / "core_data.hpp"),
              "#pragma once\nstruct core_data {\n"
              "static constexpr const char* store = \"play\";\n"
              "static constexpr int count = -3;\n};\n");

    run = tool({"fetch-graphics", reskin.string(), "--size-limit", "100"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("more than the limit of 100 bytes"), std::string::npos) << run.err;
    EXPECT_EQ(read_text(data / "score.png"), score);

    run = tool({"generate", (root / "core_props.json").string(), "generated/bad-name.hpp"});
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(data / "generated" / "bad-name.hpp"));
}

TEST_F(reskin_tool, usage_errors_exit_with_two_and_help_with_zero) {
    const std::vector<std::vector<std::string>> usage_errors = {
        {},
        {"frobnicate"},
        {"config"},
        {"config", "delete"},
        {"load"},
        {"load", "a", "b"},
        {"load", "a", "--secrets-file"},
        {"fetch-files", "only-one"},
        {"generate", "--force", "a", "b"},
        {"dirs", "extra"},
        {"fetch-graphics", "r", "--size-limit", "12k"},
        {"fetch-graphics", "r", "--size-limit", "0"},
        {"fetch-files", "list", "r", "--size-limit", "10"},
    };
    for (const auto& args : usage_errors) {
        const auto run = tool(args);
        EXPECT_EQ(run.status, 2) << (args.empty() ? "(none)" : args[0]);
        EXPECT_NE(run.err.find("Usage:"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    const auto no_folder = run_process(
        {RESKIN_TOOL_PATH, "--data-path", (root / "none").string(), "dirs"}, root / "r");
    EXPECT_EQ(no_folder.status, 2);

    const std::vector<std::vector<std::string>> helps = {
        {"--help"},
        {"-h"},
        {"config", "--help"},
        {"config", "show", "--help"},
        {"dirs", "--help"},
        {"load", "--help"},
        {"fetch-graphics", "-h"},
        {"generate", "--help"},
        // Answered by reskin-tool-pictures, which reskin-tool hands them to.
        {"check", "--help"},
        {"images", "-h"},
        {"icons", "--help"},
    };
    for (const auto& args : helps) {
        const auto run = tool(args);
        EXPECT_EQ(run.status, 0) << args[0];
        EXPECT_TRUE(run.out.starts_with("Usage: reskin-tool")) << run.out;
    }
}

TEST_F(reskin_tool, an_installed_copy_needs_the_data_path) {
    // A copy outside the build tree behaves as an installed program.
    const fs::path installed = root / "bin" / "reskin-tool";
    fs::create_directories(installed.parent_path());
    fs::copy_file(RESKIN_TOOL_PATH, installed);
    fs::permissions(installed, fs::perms::owner_all);
    // Without the option the copy has no data folder to fall back on, so it stops with a usage
    // error that names what to pass.
    auto run = run_process({installed.string(), "dirs"}, root / "run");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--data-path"), std::string::npos) << run.err;
    // The relative header path is resolved against the data path, not against the working folder,
    // which is why the result is read from there.
    run = run_process({installed.string(), "--data-path", data.string(), "generate",
                       RESKIN_TOOLING_TEST_DATA "/shipped_props.json", "generated_reskinData.hpp"},
                      root / "run");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_text(data / "generated_reskinData.hpp"),
              read_text(RESKIN_TOOLING_TEST_DATA "/shipped_header.txt"));
}

TEST_F(reskin_tool, the_commands_that_draw_nothing_start_without_any_sdl_library) {
    const fs::path reskin = make_reskin("zoo");
    make_clean_package(reskin);
    write_text(root / "props.json", R"({"string_props": [{"prop_name": "store", "value": "x"}]})");
    const std::vector<std::vector<std::string>> commands = {
        {"--help"},
        {"config", "set-reskin", reskin.string()},
        {"config", "show"},
        {"dirs"},
        {"load", reskin.string()},
        {"update-version", reskin.string()},
        {"fetch-graphics", reskin.string()},
        {"generate", (root / "props.json").string(), "generated_data.hpp"},
    };
    for (std::vector<std::string> args : commands) {
        args.insert(args.begin(), {RESKIN_TOOL_PATH, "--data-path", data.string()});
        // The loader names every shared object it opens, at the start and later alike.
        const auto run = run_process(args, root / "run", {}, {"LD_DEBUG=files"});
        EXPECT_EQ(run.status, 0) << args[3] << ": " << run.err;
        // Every build of the tool loads libzip (libfmt may be compiled in, as libc++'s is).
        EXPECT_NE(run.err.find("file=libzip"), std::string::npos) << "no loader trace: " << run.err;
        EXPECT_EQ(run.err.find("libSDL2"), std::string::npos) << args[3];
    }
}

TEST_F(reskin_tool, a_picture_command_names_the_program_it_cannot_start) {
    // An installed copy without reskin-tool-pictures beside it.
    const fs::path installed = root / "bin" / "reskin-tool";
    fs::create_directories(installed.parent_path());
    fs::copy_file(RESKIN_TOOL_PATH, installed);
    fs::permissions(installed, fs::perms::owner_all);
    const auto run = run_process(
        {installed.string(), "--data-path", data.string(), "check", "x.reskin"}, root / "run");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "can't start " + (root / "bin" / "reskin-tool-pictures").string() +
                           ": No such file or directory\n");
}

TEST_F(reskin_tool, update_version_and_load_refuse_what_is_not_a_reskin_folder) {
    const fs::path file = root / "reskins" / "zoo.txt";
    write_text(file, "not a folder");
    const fs::path secrets = root / "secrets.json";
    // The cases are a missing folder, the same with a trailing separator, a plain file and an
    // empty path. The separator is dropped in the message, and the empty path is shown as a pair
    // of quotes so that the line still names something.
    const struct {
        std::string path;
        std::string named;  // the path as the error line names it
    } paths[] = {
        {(root / "none").string(), (root / "none").string()},
        {(root / "none" / "").string(), (root / "none").string()},
        {file.string(), file.string()},
        {"", "\"\""},
    };
    for (const auto& [path, named] : paths) {
        const std::vector<std::vector<std::string>> commands = {
            {"update-version", path},
            {"load", path},
            {"load", path, "--secrets-file", secrets.string()},
            {"config", "set-reskin", path},
        };
        for (const auto& args : commands) {
            const auto run = tool(args);
            EXPECT_EQ(run.status, 1) << args[0] << " " << path;
            EXPECT_EQ(run.out, "") << args[0] << " " << path;
            EXPECT_EQ(run.err, "not a reskin folder: " + named + "\n") << args[0];
            // No build record, tool configuration or secrets file for a folder that is not.
            EXPECT_EQ(snapshot(project), (std::map<std::string, std::string>{{"assets", "<dir>"}}))
                << args[0] << " " << path;
            EXPECT_FALSE(fs::exists(secrets)) << path;
        }
    }
}

TEST_F(reskin_tool, config_help_describes_each_subcommand_as_its_own_help_does) {
    for (const char* flag : {"--help", "-h"}) {
        const auto group = tool({"config", flag});
        ASSERT_EQ(group.status, 0) << group.err;
        EXPECT_TRUE(
            group.out.starts_with("Usage: reskin-tool [--data-path DIR] config show\n"
                                  "       reskin-tool [--data-path DIR] config set-reskin "
                                  "PATH\n"))
            << group.out;
        for (const std::string subcommand : {"show", "set-reskin"}) {
            const auto own = tool({"config", subcommand, "--help"});
            ASSERT_EQ(own.status, 0) << own.err;
            // Its usage, then its whole description indented under it.
            const std::size_t body = own.out.find("\n\n");
            ASSERT_NE(body, std::string::npos) << own.out;
            // Cuts away everything before the subcommand, so that "Usage: reskin-tool [--data-path
            // DIR] config show" becomes "config show". The next line keeps just that first line
            // with its newline.
            std::string described = own.out.substr(own.out.find("config " + subcommand));
            described = described.substr(0, described.find('\n') + 1);
            // Skips the two newlines of the blank line, so the loop starts at the description's
            // first line.
            std::istringstream lines(own.out.substr(body + 2));
            for (std::string line; std::getline(lines, line);) {
                described += "  " + line + "\n";
            }
            // The leading blank line ties the match to the start of a section, so text in the
            // middle of another section can't satisfy it.
            EXPECT_NE(group.out.find("\n\n" + described), std::string::npos)
                << group.out << "\nlacks\n"
                << described;
        }
    }
    // Asking for help is what makes the status 0. The bare group name remains a usage error.
    EXPECT_EQ(tool({"config"}).status, 2);
}

TEST_F(reskin_tool, concurrent_update_versions_lose_no_advance_and_share_no_number) {
    const fs::path reskin = make_reskin("zoo");
    constexpr int processes = 8;
    constexpr int rounds = 25;
    std::vector<std::string> versions;
    for (int round = 0; round < rounds; ++round) {
        // The whole batch is started before any process is waited for, so the updates overlap.
        // tool() would wait for each one and they would never compete.
        std::vector<running_process> batch;
        for (int p = 0; p < processes; ++p) {
            batch.push_back(start_process(
                {RESKIN_TOOL_PATH, "--data-path", data.string(), "update-version", reskin.string()},
                root / "runs" / std::to_string(p)));
        }
        for (running_process& process : batch) {
            const process_result run = process.wait();
            EXPECT_EQ(run.status, 0) << run.err;
            versions.push_back(run.out);
        }
    }
    // Sorting puts equal strings side by side for adjacent_find. The order is textual, with 1.10
    // before 1.2, which doesn't matter when only duplicates are sought.
    std::sort(versions.begin(), versions.end());
    EXPECT_EQ(std::adjacent_find(versions.begin(), versions.end()), versions.end())
        << "a version was handed out twice";
    // Eight processes over 25 rounds make 200 advances, so the record must read 200. Two processes
    // that read the same old number would leave it lower. The doubled braces are how fmt writes a
    // literal brace.
    EXPECT_EQ(read_text(project / "Vorn" / "Reskin" / "reskins_builds" / "zoo" / "data.json"),
              fmt::format(R"({{"last_build_number":{}}})", processes * rounds));
    // Only the record itself is left in its folder: no temporary survives a run.
    EXPECT_EQ(snapshot(project / "Vorn" / "Reskin" / "reskins_builds" / "zoo").size(), 1u);
}

TEST_F(reskin_tool, dirs_on_a_read_only_file_system_names_the_cause_once) {
    // The project on a read-only disk where this process may mount one; elsewhere a file named
    // like the tool's folder blocks it in the same way.
    const fs::path readonly = root / "readonly_project";
    fs::create_directories(readonly);
    // The mount hides whatever the folder held before, so assets is created after it, and before
    // the disk is made read-only.
    engine::testing::small_tmpfs disk(readonly, 64 * 1024);
    fs::create_directories(readonly / "assets");
    std::string cause = "Read-only file system";
    // The second call runs only if the mount worked. If either fails, the folder is still
    // writable, so the blocking file can be created.
    if (!disk.mounted() || !disk.make_read_only()) {
        write_text(readonly / "Vorn", "a file where the tool's folder goes");
        // A plain file in the middle of a path gives this error when something is to be created
        // below it.
        cause = "Not a directory";
    }
    const auto run = run_process(
        {RESKIN_TOOL_PATH, "--data-path", (readonly / "assets").string(), "dirs"}, root / "run");
    EXPECT_EQ(run.status, 1);
    const std::string first_line = run.err.substr(0, run.err.find('\n') + 1);
    // The path is printed as it was joined, with the ".." still in it, so the expected text must
    // not be normalized.
    EXPECT_EQ(first_line, "can't create " +
                              (readonly / "assets" / ".." / "Vorn" / "Reskin").string() + ": " +
                              cause + "\n");
    const bool read_only = cause == "Read-only file system";
    // On the read-only disk generated_icons can't be created either and gets its own line. In the
    // other case assets is writable, so the first line is the only one.
    EXPECT_EQ(run.err,
              first_line + (read_only ? "can't create " +
                                            (readonly / "assets" / "generated_icons").string() +
                                            ": " + cause + "\n"
                                      : ""));
    // A folder is listed only if it could be made, so the read-only case prints nothing.
    EXPECT_EQ(run.out, read_only ? ""
                                 : "ProjIconDir\t" +
                                       (readonly / "assets" / "generated_icons").string() + "\n");
}

TEST_F(reskin_tool, a_record_file_that_is_a_fifo_or_a_device_is_an_error_not_a_hang_or_a_crash) {
    const fs::path reskin = make_reskin("zoo");
    fs::remove(reskin / "app_names.js");
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // A loader that simply opened the file would hang.
    ASSERT_EQ(::mkfifo((reskin / "app_names.js").c_str(), 0644), 0);
    auto run = tool({"load", reskin.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("file error: it is a FIFO, not a regular file"), std::string::npos)
        << run.err;

    fs::remove(reskin / "key_stroe_data.js");
    // Reading /dev/zero never reaches an end, so a loader that read until the end of the file
    // would fill memory. The link is followed, and the message describes its target.
    fs::create_symlink("/dev/zero", reskin / "key_stroe_data.js");
    run = tool({"load", reskin.string()});
    EXPECT_EQ(run.status, 1);
    // app_names.js is still the FIFO from the first half, so finding this line also shows that the
    // second file is examined after the first has failed.
    EXPECT_NE(run.err.find("file error: it is a device, not a regular file"), std::string::npos)
        << run.err;
}
