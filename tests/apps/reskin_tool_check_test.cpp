// reskin-tool check as a build job runs it: the built program, started from a fresh temporary
// folder, on packages it finds there by relative paths.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/formats/picture.hpp"
#include "engine/formats/zip_archive.hpp"
#include "engine/io/child_process.hpp"

namespace {

namespace fs = std::filesystem;

// MEMORY_BINARY_DIR has to be a string literal from the build, since the compiler joins it to the
// rest of the path.
const std::string tool = MEMORY_BINARY_DIR "/apps/reskin-tool";

// Reads in binary, so line ends reach the comparisons unchanged. A file that can't be opened gives
// an empty string and no error.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct outcome {
    // Stays -1 when the program couldn't be started, which matches none of the statuses 0, 1 and 2
    // that the tests expect.
    int status = -1;
    std::string out;
    std::string err;
};

/// A fresh temporary folder, removed with everything in it.
class scratch_folder {
  public:
    scratch_folder() {
        std::string name = (fs::temp_directory_path() / "reskin_check_XXXXXX").string();
        // mkdtemp writes the real name over the six X's, so it needs a writable buffer. On failure
        // _path stays empty, which the tests that write packages check before they write.
        if (::mkdtemp(name.data()) != nullptr) {
            _path = name;
        }
    }
    ~scratch_folder() {
        std::error_code code;
        // The overload with an error code reports a failure without throwing, as an exception
        // leaving a destructor would end the test program.
        fs::remove_all(_path, code);
    }
    const fs::path& path() const { return _path; }

  private:
    fs::path _path;
};

/// Runs reskin-tool with `args` in `folder`, without a shell.
outcome run_tool(const std::vector<std::string>& args, const fs::path& folder) {
    engine::program_launch launch;
    launch.program = tool;
    // The first argument is the program's own name by convention; `args` follow it further down.
    launch.argv = {tool};
    // Bare names such as "clean.reskin" are resolved here, and the tool's messages repeat them
    // without the temporary path.
    launch.working_folder = folder;
    launch.stdout_file = folder / ".out";
    launch.stderr_file = folder / ".err";
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    outcome result;
    std::string error;
    engine::running_program process = engine::running_program::start(launch, error);
    if (!process.started()) {
        // ADD_FAILURE marks the test as failed but doesn't leave the function, so the default
        // outcome is returned by hand.
        ADD_FAILURE() << "can't start " << tool << ": " << error;
        return result;
    }
    // Both output files are read after the program has ended, or they could still be incomplete.
    result.status = process.wait();
    result.out = read_text(launch.stdout_file);
    result.err = read_text(launch.stderr_file);
    return result;
}

/// A picture of one grey, `shade`; the card faces each take their own, as faces alike are a
/// problem.
std::vector<unsigned char> png(int width, int height, unsigned char shade = 40) {
    engine::picture pic{width, height, std::vector<unsigned char>(width * height * 4, shade)};
    // Byte 3 of each four is alpha. With shade 40 every pixel goes from (40, 40, 40, 40) to (40,
    // 40, 40, 255).
    for (std::size_t i = 3; i < pic.rgba.size(); i += 4) {
        pic.rgba[i] = 255;
    }
    std::vector<unsigned char> bytes;
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(engine::encode_png(pic, bytes, error)) << error;
    return bytes;
}

// A view, not a copy: `text` must outlive every use of the span.
std::span<const unsigned char> bytes_of(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

/// A game package with every slot filled; `props` is its props.json.
void write_package(const fs::path& path, const std::string& props) {
    // The writer is used in the order open, add, close. A failed ASSERT leaves this function
    // alone, and the calling test goes on.
    engine::zip_writer zip;
    std::string error;
    ASSERT_TRUE(zip.open(path, error)) << error;
    // The picture slots with the pixel sizes that the clean package passes the check with.
    const struct {
        const char* name;
        int width;
        int height;
    } pictures[] = {{"Assets/game_backround.png", 2048, 1000},
                    {"Assets/score.png", 345, 150},
                    {"Assets/rate_us.png", 400, 760},
                    {"Assets/you_won.png", 600, 600},
                    {"Assets/foot_print.png", 250, 250}};
    for (const auto& p : pictures) {
        ASSERT_TRUE(zip.add_bytes(p.name, png(p.width, p.height), error)) << error;
    }
    // The faces c0 to c9 get the shades 40 to 49, so no two of them are alike.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(zip.add_bytes("Assets/Resources/cards_front/c" + std::to_string(i) + ".png",
                                  png(300, 300, static_cast<unsigned char>(40 + i)), error))
            << error;
    }
    ASSERT_TRUE(zip.add_bytes("props.json", bytes_of(props), error)) << error;
    // A zip's directory stands at its end, so the package can't be read before it is closed.
    ASSERT_TRUE(zip.close(error)) << error;
}

// Builds a props.json with the ten colours except `left_out`. A name that isn't in the list, such
// as "", leaves nothing out.
std::string props_without(const std::string& left_out) {
    std::string text = R"({"string_props": [)";
    const char* names[] = {"MemmoryGameColor",    "EasyBtnColor",        "MediumBtnColor",
                           "HardBtnColor",        "WonTextColor",        "ScoringColor",
                           "CardBackgroundColor", "Level6BackCardColor", "Level12BackCardColor",
                           "Level20BackCardColor"};
    // Tells whether a comma is due. The loop index wouldn't do, as the first name may be the one
    // left out.
    bool first = true;
    for (const char* name : names) {
        if (name == left_out) {
            continue;
        }
        // Colours that read well: a light easy button under its dark caption, dark buttons
        // under white ones, white texts on the dark plate and ribbon.
        const std::string n(name);
        const char* value = n == "EasyBtnColor" || n == "MemmoryGameColor" ? "#EEE121FF"
                            : n == "ScoringColor" || n == "WonTextColor"   ? "#FFFFFFFF"
                                                                           : "#1C2A48FF";
        // Adds one object, for example {"prop_name": "EasyBtnColor", "value": "#EEE121FF"}.
        text += std::string(first ? "" : ", ") + R"({"prop_name": ")" + name + R"(", "value": ")" +
                value + R"("})";
        first = false;
    }
    return text + "]}";
}

}  // namespace

TEST(reskin_tool_check, a_clean_package_exits_zero_and_a_broken_one_one_naming_each_problem) {
    const scratch_folder folder;
    // With an empty path the packages would be written to the folder the tests run in, so the test
    // stops here.
    ASSERT_FALSE(folder.path().empty());
    // The two packages differ in this one property, so the broken one has exactly one problem to
    // report.
    write_package(folder.path() / "broken.reskin", props_without("WonTextColor"));
    write_package(folder.path() / "clean.reskin", props_without(""));

    outcome run = run_tool({"check", "clean.reskin"}, folder.path());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // The whole output is compared, so an extra line of any kind fails the test.
    EXPECT_EQ(run.out, "clean.reskin: 0 problems, 0 warnings\n");
    EXPECT_EQ(run.err, "");

    run = run_tool({"check", "broken.reskin"}, folder.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "props.json: WonTextColor is missing\nbroken.reskin: 1 problem, 0 warnings\n");

    // --json changes the form of the report but not the exit status, which is still 1 for a
    // problem.
    run = run_tool({"check", "--json", "broken.reskin"}, folder.path());
    EXPECT_EQ(run.status, 1);
    const auto report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["path"], "broken.reskin");
    EXPECT_EQ(report["kind"], "reskin");
    EXPECT_EQ(report["problems"],
              nlohmann::json::parse(
                  R"([{"entry": "props.json", "problem": "WonTextColor is missing"}])"));
    // No warnings are reported as an empty array, not as null or a missing key.
    EXPECT_EQ(report["warnings"], nlohmann::json::array());
}

TEST(reskin_tool_check, a_wrong_command_line_exits_two) {
    const scratch_folder folder;
    // In turn: no path, two paths, an unknown option, and an option without a path. No a.reskin
    // exists here, yet the status is 2 and not the 1 of a missing package, so the command line is
    // judged first.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"check"},
                                                 {"check", "a.reskin", "b.reskin"},
                                                 {"check", "a.reskin", "--xml"},
                                                 {"check", "--json"}}) {
        const outcome run = run_tool(args, folder.path());
        EXPECT_EQ(run.status, 2) << args.back();
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("Usage: reskin-tool check PATH [--json]"), std::string::npos)
            << run.err;
    }
    // Help that was asked for goes to standard output with status 0, while the usage text after a
    // mistake goes to standard error.
    const outcome help = run_tool({"check", "--help"}, folder.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--json"), std::string::npos);
    // What is there to check but is no package is a problem of the check, not of its usage.
    const outcome missing = run_tool({"check", "nothing.reskin"}, folder.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out,
              "nothing.reskin: no package or reskin folder there\n"
              "nothing.reskin: 1 problem, 0 warnings\n");
}

TEST(reskin_tool_check, a_reskin_folder_s_captions_are_drawn_in_the_game_s_fonts) {
    const scratch_folder folder;
    ASSERT_FALSE(folder.path().empty());
    // The folder is laid out as a reskin: the package under graphix, and the names, key data,
    // keystore and captions beside it.
    const fs::path reskin = folder.path() / "zoo";
    fs::create_directories(reskin / "graphix");
    write_package(reskin / "graphix" / "zoo.reskin", props_without(""));
    const auto write = [](const fs::path& path, const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the tool reads it.
        std::ofstream(path, std::ios::binary) << text;
    };
    write(reskin / "app_names.js",
          R"({"app_name": "Memory Zoo", "company_name": "Vorn", "bundle_id": "com.vorn.zoo"})");
    write(reskin / "key_stroe_data.js",
          R"({"keystore_pass": "a", "keyalias_pass": "b", "alias_name": "zoo"})");
    write(reskin / "user.keystore", "keystore bytes");
    // One caption each in Latin, Cyrillic and Arabic letters; the run below expects all three to
    // pass without a warning.
    write(
        reskin / "captions.json",
        R"({"6_cards": {"en": "Find every pair", "ru": "Найди все пары", "ar": "اعثر على كل زوج"}})");
    outcome run = run_tool({"check", "zoo"}, folder.path());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "zoo: 0 problems, 0 warnings\n");

    // An emoji no font of the game has, which `images --frame` would stop at.
    write(
        reskin / "captions.json",
        R"({"6_cards": {"en": "Find every pair \ud83d\ude00", "ru": "Найди все пары", "ar": "اعثر على كل زوج"}})");
    run = run_tool({"check", "zoo"}, folder.path());
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // The text is matched in two parts around the font's file name, so the test doesn't depend on
    // which font is reported.
    EXPECT_NE(run.out.find("captions.json: \"6_cards\".\"en\" in the band of 1080 × 1920: the "
                           "font Fonts/"),
              std::string::npos)
        << run.out;
    // The raw string hands the escapes to the JSON parser as they are. The pair D83D DE00 stands
    // for 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, the code point named here.
    EXPECT_NE(run.out.find("has no glyph for U+1F600 of the caption\nzoo: 1 problem, 0 warnings\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "");
}
