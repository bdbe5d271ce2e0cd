/*
 * Runs Core::GraphixFetcher::Fetch on .reskin packages built as zip archives and checks the data
 * path before and after. SetUp lays out a project with its own look, a test puts a package in the
 * reskin's graphix folder, and snapshots show what changed. The main rule under test is all or
 * nothing: a package is checked whole, and a refusal leaves the project as it was. Card pictures
 * are replaced as one set, which the last test checks by killing the tool at random moments. The
 * generated colour header comes from props.json, so full_props and full_header must be kept in
 * step.
 */
#include "reskin/intake/graphix_fetcher.hpp"

#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <thread>

#include "engine/formats/json_record.hpp"
#include "engine/testing/small_disk.hpp"
#include "tooling_fixture.hpp"

using namespace tooling_testing;

namespace {

// Every colour of the game form: the generated header must give the game each one.
constexpr const char* full_props = R"({"string_props": [
    {"prop_name": "MemmoryGameColor", "value": "#112233FF"},
    {"prop_name": "EasyBtnColor", "value": "#EEE121FF"},
    {"prop_name": "MediumBtnColor", "value": "#2B4A1CFF"},
    {"prop_name": "HardBtnColor", "value": "#4E2E4AFF"},
    {"prop_name": "WonTextColor", "value": "#EEE121FF"},
    {"prop_name": "ScoringColor", "value": "#EAD848FF"},
    {"prop_name": "CardBackgroundColor", "value": "#FAF7C6FF"},
    {"prop_name": "Level6BackCardColor", "value": "#EAD848FF"},
    {"prop_name": "Level12BackCardColor", "value": "#7F943DFF"},
    {"prop_name": "Level20BackCardColor", "value": "#445566FF"}]})";

// Compared whole with the generated file: one line for each prop, in the order of the list and
// with its value unchanged. A colour added to full_props needs its line here.
constexpr const char* full_header =
    "#pragma once\nstruct generated_reskinData {\n"
    "static constexpr const char* MemmoryGameColor = \"#112233FF\";\n"
    "static constexpr const char* EasyBtnColor = \"#EEE121FF\";\n"
    "static constexpr const char* MediumBtnColor = \"#2B4A1CFF\";\n"
    "static constexpr const char* HardBtnColor = \"#4E2E4AFF\";\n"
    "static constexpr const char* WonTextColor = \"#EEE121FF\";\n"
    "static constexpr const char* ScoringColor = \"#EAD848FF\";\n"
    "static constexpr const char* CardBackgroundColor = \"#FAF7C6FF\";\n"
    "static constexpr const char* Level6BackCardColor = \"#EAD848FF\";\n"
    "static constexpr const char* Level12BackCardColor = \"#7F943DFF\";\n"
    "static constexpr const char* Level20BackCardColor = \"#445566FF\";\n};\n";

/// What the JSON reader says of a text that does not parse.
std::string json_error(std::string_view text) {
    // The expected line is built from the parser's own words, so a change in them does not break
    // the test. A text that does parse fails the check below.
    std::string error;
    EXPECT_FALSE(engine::parse_json(text, error).has_value());
    return error;
}

class graphix_fetcher : public tooling_test {
  protected:
    void SetUp() override {
        tooling_test::SetUp();
        reskin = root / "reskins" / "zoo";
        graphix = reskin / "graphix";
        fs::create_directories(graphix);
        // The project as it ships: its own look and the shipped defaults.
        write_text(data / "score.png", png_text(8, 8, 1));
        // Two old cards, whose absence after a fetch shows that the set was replaced and not
        // merely added to.
        write_text(data / "Resources" / "cards_front" / "old_a.png", png_text(4, 4, 2));
        write_text(data / "Resources" / "cards_front" / "old_b.png", png_text(4, 4, 3));
        write_text(data / "Resources" / "Fonts" / "font.ttf", "font bytes");
        write_text(data / "generated_reskinData.hpp", "// shipped\n");
    }

    /// The package a designer exports: pictures under Assets and the props file.
    std::vector<zip_item> good_package() const {
        // The order matters to callers: props.json is last, so package.back() exchanges it, and
        // index 3 lies among the pictures, where a bad entry can be put. The seeds differ, so a
        // PNG's bytes tell which entry it came from.
        return {
            {"Assets/", ""},
            {"Assets/score.png", png_text(8, 8, 10)},
            {"Assets/game_backround.png", jpeg_text(16, 8)},
            {"Assets/Resources/cards_front/new_1.png", png_text(4, 4, 11)},
            {"Assets/Resources/cards_front/new_2.png", png_text(4, 4, 12)},
            {"Assets/GameIcon/Pics/TopLeft.png", png_text(2, 2, 13)},
            {"props.json", full_props},
        };
    }

    // Gives the first entry of exactly this name. An unknown name gives an empty text and no
    // failure, so a misspelt one shows only in the comparison.
    std::string item(const std::vector<zip_item>& items, const std::string& name) const {
        for (const zip_item& i : items) {
            if (i.name == name) {
                return i.content;
            }
        }
        return {};
    }

    fs::path reskin;
    fs::path graphix;
};

}  // namespace

TEST_F(graphix_fetcher, unpacks_the_package_over_the_data_path_and_generates_the_defaults) {
    const auto package = good_package();
    make_zip(graphix / "zoo.reskin", package);
    write_text(graphix / "preview.png", png_text(3, 3));

    Core::GraphixFetcher::Fetch(reskin);

    EXPECT_TRUE(errors().empty()) << errors()[0];
    EXPECT_EQ(read_text(data / "score.png"), item(package, "Assets/score.png"));
    EXPECT_EQ(read_text(data / "game_backround.png"), item(package, "Assets/game_backround.png"));
    EXPECT_EQ(read_text(data / "GameIcon" / "Pics" / "TopLeft.png"),
              item(package, "Assets/GameIcon/Pics/TopLeft.png"));
    EXPECT_EQ(read_text(data / "generated_reskinData.hpp"), full_header);
    EXPECT_EQ(read_text(data / "Resources" / "Fonts" / "font.ttf"), "font bytes");
    // The package and the picture beside it stay; the staging folder and props file go.
    EXPECT_EQ(snapshot(graphix).size(), 2u);
    EXPECT_TRUE(fs::exists(graphix / "zoo.reskin"));
    EXPECT_TRUE(fs::exists(graphix / "preview.png"));
}

TEST_F(graphix_fetcher, the_packages_card_folder_replaces_the_card_set) {
    const auto package = good_package();
    make_zip(graphix / "zoo.reskin", package);
    // Pictures of the old set go, while a file that is no picture is kept and carried over.
    write_text(data / "Resources" / "cards_front" / "README.txt", "not a picture");

    Core::GraphixFetcher::Fetch(reskin);

    const auto cards = snapshot(data / "Resources" / "cards_front");
    std::vector<std::string> names;
    for (const auto& [name, content] : cards) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"README.txt", "new_1.png", "new_2.png"}));
    EXPECT_EQ(cards.at("new_1.png"), item(package, "Assets/Resources/cards_front/new_1.png"));
}

TEST_F(graphix_fetcher, a_package_without_cards_leaves_the_card_set_alone) {
    // Without an entry under cards_front there is no new set, so the old pictures are not cleared
    // away either.
    make_zip(graphix / "zoo.reskin",
             {{"Assets/score.png", png_text(8, 8, 10)}, {"props.json", full_props}});
    const auto before = snapshot(data / "Resources" / "cards_front");
    Core::GraphixFetcher::Fetch(reskin);
    EXPECT_EQ(snapshot(data / "Resources" / "cards_front"), before);
}

TEST_F(graphix_fetcher, a_second_fetch_gives_the_same_project_as_the_first) {
    make_zip(graphix / "zoo.reskin", good_package());
    Core::GraphixFetcher::Fetch(reskin);
    const auto first = snapshot(project);
    // A folder "Assets" in the graphics folder (a designer's unpacked copy, or one left by an
    // older tool) is not the tool's: it is neither used nor removed.
    write_text(graphix / "Assets" / "stale.png", png_text(2, 2, 99));
    ::chmod((graphix / "Assets" / "stale.png").c_str(), 0444);
    // The picture is changed and then made read-only, and the second fetch must still put the
    // package's version back.
    write_text(data / "score.png", "changed by hand");
    ::chmod((data / "score.png").c_str(), 0444);

    Core::GraphixFetcher::Fetch(reskin);

    EXPECT_TRUE(errors().empty()) << errors()[0];
    const auto second = snapshot(project);
    EXPECT_EQ(second, first);
    EXPECT_FALSE(second.contains("assets/stale.png"));
    EXPECT_EQ(read_text(graphix / "Assets" / "stale.png"), png_text(2, 2, 99));
}

TEST_F(graphix_fetcher, no_package_is_one_line_and_nothing_changes) {
    // The extension is matched with its case, so .RESKIN is no package.
    write_text(graphix / "zoo.zip", "not the extension");
    write_text(graphix / "zoo.RESKIN", "nor this");
    const auto before = snapshot(project);
    Core::GraphixFetcher::Fetch(reskin);
    EXPECT_EQ(errors(),
              std::vector<std::string>{"no graphix .reskin found at " + graphix.string()});
    EXPECT_EQ(snapshot(project), before);
}

TEST_F(graphix_fetcher, the_first_package_by_name_is_taken) {
    make_zip(graphix / "b.reskin", {{"Assets/score.png", png_text(8, 8, 21)}});
    make_zip(graphix / "a.reskin", {{"Assets/score.png", png_text(8, 8, 20)}});
    Core::GraphixFetcher::Fetch(reskin);
    EXPECT_EQ(read_text(data / "score.png"), png_text(8, 8, 20));
}

TEST_F(graphix_fetcher, a_package_without_props_copies_pictures_and_keeps_the_defaults) {
    make_zip(graphix / "zoo.reskin", {{"Assets/score.png", png_text(8, 8, 10)}});
    Core::GraphixFetcher::Fetch(reskin);
    EXPECT_EQ(read_text(data / "score.png"), png_text(8, 8, 10));
    EXPECT_EQ(read_text(data / "generated_reskinData.hpp"), "// shipped\n");
    ASSERT_FALSE(errors().empty());
    // A missing props file is reported, but it does not stop the pictures; the shipped header
    // stays because there is nothing to generate from.
    EXPECT_EQ(errors().back(), "can't parse:" + (graphix / "props.json").string());
}

TEST_F(graphix_fetcher, a_package_made_with_the_zip_command_is_read) {
    const fs::path staging = root / "made_by_zip";
    write_text(staging / "Assets" / "score.png", png_text(8, 8, 30));
    write_text(staging / "Assets" / "Resources" / "cards_front" / "z.png", png_text(4, 4, 31));
    write_text(staging / "props.json", full_props);
    // zip has to run in staging: the names given are relative, and the entries must start with
    // Assets and props.json.
    const auto zipped =
        run_process({"zip", "-r", "-q", (graphix / "zoo.reskin").string(), "Assets", "props.json"},
                    root / "zip_run", staging);
    ASSERT_EQ(zipped.status, 0) << zipped.err;

    Core::GraphixFetcher::Fetch(reskin);

    EXPECT_TRUE(errors().empty()) << errors()[0];
    EXPECT_EQ(read_text(data / "score.png"), png_text(8, 8, 30));
    EXPECT_EQ(read_text(data / "Resources" / "cards_front" / "z.png"), png_text(4, 4, 31));
    EXPECT_FALSE(fs::exists(data / "Resources" / "cards_front" / "old_a.png"));
    EXPECT_EQ(read_text(data / "generated_reskinData.hpp"), full_header);
}

TEST_F(graphix_fetcher, a_package_with_one_unsafe_entry_is_refused_whole) {
    const std::string picture = png_text(4, 4, 40);
    struct unsafe {
        zip_item entry;
        const char* refusal;  // what the error line gives after the entry's name
    };
    const char* climbs = R"(: its path climbs out with "..")";
    const char* not_package =
        R"(: a graphics package holds only the folder "Assets" and "props.json")";
    const char* not_picture = ": it is not a PNG or JPEG picture";
    // Two cases show which reason wins. evil.hpp has a wrong name and no picture in it, and is
    // refused for its content; generated_reskinData.hpp holds a real picture and is refused for
    // its name. Backslashes count as separators, so the third name climbs out too. The link's
    // entry carries a file mode as its third member, and that is what marks it as a link.
    const std::vector<unsafe> cases = {
        {{"../escape.png", picture}, climbs},
        {{"Assets/../../escape.png", picture}, climbs},
        {{"Assets\\..\\..\\escape.png", picture}, climbs},
        {{"/tmp/escape.png", picture}, ": its path is absolute"},
        {{"C:\\escape.png", picture}, ": its path starts with a drive letter"},
        {{"Assets/link.png", "/etc/passwd", S_IFLNK | 0777}, ": it is a symbolic link"},
        {{"Assets/evil.hpp", "#pragma once\nint evil;\n"}, not_picture},
        {{"Assets/fake.png", "GIF89a not really"}, not_picture},
        {{"Assets/generated_reskinData.hpp", picture},
         ": a picture's name must end in .png, .jpg or .jpeg"},
        {{"readme.txt", "hello"}, not_package},
        {{"Other/props.json", full_props}, not_package},
        {{"__MACOSX/", ""}, not_package},
        // check refuses it by the same rule: the disk would refuse it only once it is written.
        {{"Assets/Resources/cards_front/" + std::string(300, 'c') + ".png", picture},
         ": its name \"cccccccccccccccccccccccccccccccc…\" is 304 bytes long, past the 255 bytes "
         "a file or folder name may have"},
    };
    const auto before = snapshot(project);
    for (const unsafe& c : cases) {
        auto items = good_package();
        // Placed after score.png and game_backround.png, so a fetcher that wrote entry by entry
        // would have changed the project before it met the bad one.
        items.insert(items.begin() + 3, c.entry);
        make_zip(graphix / "zoo.reskin", items);
        log.clear();

        Core::GraphixFetcher::Fetch(reskin);

        EXPECT_EQ(errors(),
                  std::vector<std::string>{"can't extract " + (graphix / "zoo.reskin").string() +
                                           ": refused entry \"" + c.entry.name + "\"" + c.refusal});
        EXPECT_EQ(snapshot(project), before) << c.entry.name;
        EXPECT_EQ(snapshot(graphix).size(), 1u) << "only the package stays";
        EXPECT_FALSE(fs::exists(root / "escape.png"));
        EXPECT_FALSE(fs::exists("/tmp/escape.png"));
    }
}

TEST_F(graphix_fetcher, a_package_past_the_size_limit_is_refused_and_removed) {
    make_zip(graphix / "zoo.reskin", good_package());
    // Far below the size of the pictures and props together, so the package is refused on size and
    // not on content.
    Core::set_package_size_limit(200);
    const auto before = snapshot(project);
    Core::GraphixFetcher::Fetch(reskin);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(errors()[0].find("limit of 200 bytes"), std::string::npos) << errors()[0];
    EXPECT_EQ(snapshot(project), before);
    EXPECT_EQ(snapshot(graphix).size(), 1u);
}

TEST_F(graphix_fetcher, progress_runs_up_to_the_whole_work) {
    make_zip(graphix / "zoo.reskin", good_package());
    std::uint64_t last_done = 0;
    std::uint64_t last_total = 0;
    // done may not go back or pass total. A callback that is never called leaves last_total at 0,
    // which the check after the fetch catches; the final call must report the work as complete.
    Core::GraphixFetcher::Fetch(reskin, [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_GE(done, last_done);
        EXPECT_LE(done, total);
        last_done = done;
        last_total = total;
    });
    EXPECT_GT(last_total, 0u);
    EXPECT_EQ(last_done, last_total);
}

namespace {

/// A PNG of random pixels, which does not compress: its file is about 4 bytes a pixel.
std::string noise_png(int side, unsigned seed) {
    // A fixed seed gives the same pixels in every run, so the file sizes the small disk test
    // relies on do not vary.
    std::mt19937 random(seed);
    engine::picture pic{side, side, std::vector<unsigned char>(side * side * 4)};
    for (unsigned char& byte : pic.rgba) {
        byte = static_cast<unsigned char>(random());
    }
    std::vector<unsigned char> bytes;
    std::string error;
    EXPECT_TRUE(engine::encode_png(pic, bytes, error)) << error;
    return as_text(bytes);
}

}  // namespace

TEST_F(graphix_fetcher, a_link_in_the_data_path_is_never_written_through) {
    // Another project's files, which links in the data path lead to.
    const fs::path other = root / "other_project";
    write_text(other / "victim.png", "not to be touched");
    ::chmod((other / "victim.png").c_str(), 0400);
    write_text(other / "Resources" / "cards_front" / "theirs.png", png_text(4, 4, 50));
    struct linked {
        const char* name;
        fs::path in_data;  // replaced by a link to `to`
        fs::path to;
        std::string refusal;
    };
    // In the second case the link stands two folders above the picture, and the line names both:
    // the entry refused and the link on its way. new_1.png is the first entry of the package to
    // pass Resources, hence its name here.
    const std::vector<linked> cases = {
        {"a linked picture", data / "score.png", other / "victim.png",
         "refused entry \"Assets/score.png\": " + (data / "score.png").string() +
             " is a symbolic link"},
        {"a linked folder", data / "Resources", other / "Resources",
         "refused entry \"Assets/Resources/cards_front/new_1.png\": " +
             (data / "Resources").string() + " is a symbolic link"},
    };
    make_zip(graphix / "zoo.reskin", good_package());
    for (const linked& c : cases) {
        const fs::path kept = root / "kept";
        fs::rename(c.in_data, kept);
        fs::create_symlink(c.to, c.in_data);
        // Taken once the link is in place, so the comparison also shows that the link was not
        // replaced by a file.
        const auto project_before = snapshot(project);
        const auto other_before = snapshot(other);
        log.clear();

        Core::GraphixFetcher::Fetch(reskin);

        EXPECT_EQ(errors(),
                  std::vector<std::string>{"can't extract " + (graphix / "zoo.reskin").string() +
                                           ": " + c.refusal})
            << c.name;
        EXPECT_EQ(snapshot(other), other_before) << c.name;
        EXPECT_EQ(snapshot(project), project_before) << c.name;
        struct stat info {};
        ASSERT_EQ(::stat((other / "victim.png").c_str(), &info), 0);
        // The content alone would not show a change of mode, such as one made to get past the
        // write protection.
        EXPECT_EQ(info.st_mode & 0777, 0400u) << c.name;
        // fs::remove takes away the link and not what it leads to. The name has to be free before
        // the real entry is renamed back.
        fs::remove(c.in_data);
        fs::rename(kept, c.in_data);
    }
}

TEST_F(graphix_fetcher, a_graphics_folder_that_is_a_link_has_nothing_removed_through_it) {
    // The reskin's graphics folder is another project's, which holds files of the same names
    // as a package's parts.
    const fs::path theirs = root / "other_project" / "graphix";
    make_zip(theirs / "zoo.reskin", good_package());
    // These bear the names of a package's parts, so unpacking into the graphics folder or clearing
    // it afterwards would destroy them.
    write_text(theirs / "Assets" / "work_in_progress.png", png_text(4, 4, 60));
    write_text(theirs / "props.json", "their own props");
    fs::remove_all(graphix);
    fs::create_directory_symlink(theirs, graphix);
    const auto theirs_before = snapshot(theirs);

    // Unlike a link in the data path, this one is allowed, since the folder is only read.
    Core::GraphixFetcher::Fetch(reskin);

    EXPECT_TRUE(errors().empty()) << errors()[0];
    EXPECT_EQ(snapshot(theirs), theirs_before);
    EXPECT_EQ(read_text(data / "generated_reskinData.hpp"), full_header);
}

TEST_F(graphix_fetcher, a_disk_that_fills_during_the_fetch_leaves_the_data_path_as_it_was) {
    // A data path on a small disk of its own where this process may mount one; elsewhere a
    // file-size limit makes the large picture fail to write in the same way.
    const fs::path small = root / "small_data";
    fs::create_directories(small);
    // 160 KB is 163840 bytes. The three noise pictures added below need about 3 × 65536 = 196608,
    // so they can't all fit, whatever else is on the disk.
    engine::testing::small_tmpfs disk(small, 160 * 1024);
    Core::set_data_path(small);
    write_text(small / "score.png", png_text(8, 8, 1));
    write_text(small / "Resources" / "cards_front" / "old_a.png", png_text(4, 4, 2));
    write_text(small / "Resources" / "cards_front" / "old_b.png", png_text(4, 4, 3));
    write_text(small / "generated_reskinData.hpp", "// shipped\n");
    auto package = good_package();
    for (unsigned i = 0; i < 3; ++i) {
        package.push_back(
            {fmt::format("Assets/Resources/cards_front/big_{}.png", i), noise_png(128, 70 + i)});
    }
    make_zip(graphix / "zoo.reskin", package);
    const auto before = snapshot(small);

    std::optional<engine::testing::write_limit> full_disk;
    if (!disk.mounted()) {
        // Less than one noise picture of about 65536 bytes, so the first of them fails. The limit
        // is set only now, after the archive, itself larger than this, has been written.
        full_disk.emplace(40000);
    }
    Core::GraphixFetcher::Fetch(reskin);
    full_disk.reset();

    ASSERT_EQ(errors().size(), 1u);
    EXPECT_TRUE(errors()[0].starts_with("can't extract " + (graphix / "zoo.reskin").string() +
                                        ": can't write " + small.string()))
        << errors()[0];
    // The two ways of running out give different system texts; what must hold in both is that
    // nothing changed.
    EXPECT_NE(errors()[0].find(disk.mounted() ? "No space left on device" : "File too large"),
              std::string::npos)
        << errors()[0];
    EXPECT_EQ(snapshot(small), before) << "the old cards, pictures and defaults stay whole";
}

TEST_F(graphix_fetcher, a_package_that_clashes_with_the_data_path_or_itself_is_refused_whole) {
    fs::create_directories(data / "banner.png");
    struct clash {
        zip_item entry;
        std::string refusal;
    };
    // font.ttf is a shipped file which the first entry uses as a folder. The third entry differs
    // from Assets/score.png only in its separator, and once that is read as a slash both name one
    // file.
    const std::vector<clash> cases = {
        {{"Assets/Resources/Fonts/font.ttf/inner.png", png_text(2, 2, 70)},
         "refused entry \"Assets/Resources/Fonts/font.ttf/inner.png\": " +
             (data / "Resources" / "Fonts" / "font.ttf").string() + " is a file, not a folder"},
        {{"Assets/banner.png", png_text(2, 2, 71)},
         "refused entry \"Assets/banner.png\": " + (data / "banner.png").string() + " is a folder"},
        {{"Assets\\score.png", png_text(8, 8, 72)},
         "refused entry \"Assets\\score.png\": it names the same file as entry "
         "\"Assets/score.png\""},
        {{"./props.json", full_props}, "refused entry \"./props.json\": its path has a \".\" part"},
    };
    const auto before = snapshot(project);
    for (const clash& c : cases) {
        auto items = good_package();
        // Added at the end, so it is the later of two entries for one file, and that one is
        // refused.
        items.push_back(c.entry);
        make_zip(graphix / "zoo.reskin", items);
        log.clear();

        Core::GraphixFetcher::Fetch(reskin);

        EXPECT_EQ(errors(),
                  std::vector<std::string>{"can't extract " + (graphix / "zoo.reskin").string() +
                                           ": " + c.refusal});
        EXPECT_EQ(snapshot(project), before) << c.entry.name;
    }
}

TEST_F(graphix_fetcher, a_package_whose_colours_would_not_build_the_game_is_refused_whole) {
    // The generated header gives the game every colour by name: one missing is a compiler
    // error in the build, one that is no colour text a colour the game cannot show.
    std::string props = full_props;
    // The whole object goes together with the comma after it, so the text stays valid JSON and
    // only the colour is missing.
    props.replace(
        props.find("{\"prop_name\": \"HardBtnColor\", \"value\": \"#4E2E4AFF\"},"),
        std::string_view("{\"prop_name\": \"HardBtnColor\", \"value\": \"#4E2E4AFF\"},").size(),
        "");
    // find meets EasyBtnColor first; WonTextColor has the same value further on and keeps it. The
    // new text has 5 digits where 8 are asked for.
    props.replace(props.find("#EEE121FF"), 9, "#EEE12");
    auto package = good_package();
    package.back() = {"props.json", props};
    make_zip(graphix / "zoo.reskin", package);
    const auto before = snapshot(project);

    Core::GraphixFetcher::Fetch(reskin);

    const std::string lead =
        "can't extract " + (graphix / "zoo.reskin").string() + ": props.json: ";
    // Both problems are reported in one run. The missing colour comes before the malformed one,
    // although EasyBtnColor stands earlier in the file.
    EXPECT_EQ(errors(), (std::vector<std::string>{
                            lead + "HardBtnColor is missing",
                            lead + R"(EasyBtnColor "#EEE12" is not a colour text (#RRGGBBAA))"}));
    EXPECT_EQ(snapshot(project), before) << "nothing is written";
    EXPECT_EQ(snapshot(graphix).size(), 1u);
}

TEST_F(graphix_fetcher, a_picture_of_another_size_or_an_unknown_prop_only_warns) {
    std::string props = full_props;
    // rfind finds the "]}" that closes the list, whose 2 characters are replaced by an eleventh
    // prop and a new end.
    props.replace(props.rfind("]}"), 2, R"(, {"prop_name": "Sparkle", "value": "#FFFFFFFF"}]})");
    auto package = good_package();
    package.back() = {"props.json", props};
    make_zip(graphix / "zoo.reskin", package);

    Core::GraphixFetcher::Fetch(reskin);

    EXPECT_TRUE(errors().empty()) << errors()[0];
    EXPECT_EQ(read_text(data / "score.png"), item(package, "Assets/score.png"));
    EXPECT_NE(read_text(data / "generated_reskinData.hpp").find("Sparkle"), std::string::npos);
    // The order is fixed: props, single pictures, each card, then the number of cards that fit.
    // The background comes before the score though the package has them the other way round. Both
    // cards are 4 × 4, so none of the 10 needed are counted.
    EXPECT_EQ(log.infos(),
              (std::vector<std::string>{
                  R"(warning: props.json: "Sparkle" is no colour field of the form)",
                  "warning: Assets/game_backround.png: it is 16 × 8, BackgroundSprite needs "
                  "2048 × 1000",
                  "warning: Assets/score.png: it is 8 × 8, ScoreBackground needs 345 × 150",
                  "warning: Assets/Resources/cards_front/new_1.png: it is 4 × 4, Cards needs "
                  "pictures of 300 × 300",
                  "warning: Assets/Resources/cards_front/new_2.png: it is 4 × 4, Cards needs "
                  "pictures of 300 × 300",
                  "warning: Assets/Resources/cards_front: it holds 0 pictures of 300 × 300, Cards "
                  "needs at least 10"}));
}

TEST_F(graphix_fetcher, a_props_file_that_does_not_parse_is_refused_and_nothing_is_written) {
    auto package = good_package();
    package.back() = {"props.json", R"({"string_props": [)"};
    make_zip(graphix / "zoo.reskin", package);
    const auto before = snapshot(project);

    Core::GraphixFetcher::Fetch(reskin);

    // One line, naming the package's entry: no file of that name is on the disk.
    EXPECT_EQ(errors(), std::vector<std::string>{
                            "can't extract " + (graphix / "zoo.reskin").string() +
                            ": props.json: it is not JSON: " + json_error(R"({"string_props": [)") +
                            "; nothing is fetched"});
    EXPECT_EQ(snapshot(project), before);
}

TEST_F(graphix_fetcher, an_entry_whose_name_holds_a_nul_byte_is_refused_whole) {
    // libzip reads the name as "Assets/café.png NUL~.png" and would write a file of that name,
    // which is not the name the archive holds.
    auto package = good_package();
    package.insert(package.begin() + 1, {"Assets/café.png~NUL~.png", png_text(4, 4, 20)});
    make_zip(graphix / "zoo.reskin", package);
    // make_zip writes the marker as plain text; here its first tilde becomes the NUL, one byte for
    // one, so the archive's recorded lengths still hold. The line expected below shows it: \x00
    // and then NUL~.
    put_nul_bytes_in_names(graphix / "zoo.reskin");
    const auto before = snapshot(project);

    Core::GraphixFetcher::Fetch(reskin);

    EXPECT_EQ(errors(), std::vector<std::string>{
                            "can't extract " + (graphix / "zoo.reskin").string() +
                            R"(: refused entry "Assets/café.png\x00NUL~.png": its name holds )"
                            "a control character"});
    EXPECT_EQ(snapshot(project), before);
}

namespace {

/// A package whose card set is `count` pictures named PREFIX_NN.png, each its own content.
std::vector<zip_item> card_package(const std::string& prefix, int count, unsigned seed) {
    // Two digits keep up to 100 names in order, and seed + i gives each card its own content.
    // Callers must keep their seeds apart by at least count, as 100 and 200 are for 40 cards.
    std::vector<zip_item> items = {{"props.json", full_props}};
    for (int i = 0; i < count; ++i) {
        items.push_back({fmt::format("Assets/Resources/cards_front/{}_{:02}.png", prefix, i),
                         png_text(4, 4, seed + static_cast<unsigned>(i))});
    }
    return items;
}

/// The card set a package brings, by name, as the card folder would hold it.
std::map<std::string, std::string> cards_of(const std::vector<zip_item>& package) {
    std::map<std::string, std::string> cards;
    for (const zip_item& item : package) {
        const std::string folder = "Assets/Resources/cards_front/";
        if (item.name.starts_with(folder)) {
            // The folder is cut off, so the keys match those of a snapshot of the card folder.
            // props.json does not start with it and is left out.
            cards[item.name.substr(folder.size())] = item.content;
        }
    }
    return cards;
}

}  // namespace

TEST_F(graphix_fetcher, a_card_folders_old_entries_that_are_no_pictures_stay_in_the_new_set) {
    const fs::path cards = data / "Resources" / "cards_front";
    write_text(cards / "README.txt", "not a picture");
    // A picture in a folder of its own is not one of the cards: only those lying directly in the
    // card folder are replaced.
    write_text(cards / "notes" / "sketch.png", png_text(2, 2, 7));
    fs::create_symlink("README.txt", cards / "LICENSE");
    make_zip(graphix / "zoo.reskin", good_package());

    Core::GraphixFetcher::Fetch(reskin);

    EXPECT_TRUE(errors().empty()) << errors()[0];
    // (The snapshot names a link by its target: the link is looked at apart.)
    EXPECT_EQ(snapshot(cards),
              (std::map<std::string, std::string>{{"README.txt", "not a picture"},
                                                  {"new_1.png", png_text(4, 4, 11)},
                                                  {"new_2.png", png_text(4, 4, 12)},
                                                  {"notes", "<dir>"},
                                                  {"notes/sketch.png", png_text(2, 2, 7)}}));
    ASSERT_TRUE(fs::is_symlink(cards / "LICENSE"));
    EXPECT_EQ(fs::read_symlink(cards / "LICENSE"), "README.txt");
    // The set was built apart and swapped in: nothing of the staging is left beside it.
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(data / "Resources")) {
        beside.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no set order, so the names are sorted before they are compared.
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"Fonts", "cards_front"}));
}

TEST_F(graphix_fetcher, a_fetch_sweeps_what_a_killed_fetch_left_beside_the_files_it_replaces) {
    // The child ends at once, and waitpid reaps it, so its number belongs to no process; without
    // that it would remain as a zombie and still count as present. It leaves by _exit, which runs
    // none of the parent's exit handlers and flushes none of its buffers.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child);
    const std::string live = std::to_string(::getpid());
    // Each name is built as .NAME.PID-N with an ending, beside the NAME it belongs to, and each
    // NAME is one the package replaces or generates.
    const std::vector<fs::path> left = {
        data / (".score.png." + dead + "-0.tmp"),
        data / (".generated_reskinData.hpp." + dead + "-1.tmp"),
        data / "GameIcon" / "Pics" / (".TopLeft.png." + dead + "-2.old"),
        data / "Resources" / "cards_front" / (".new_1.png." + dead + "-3.tmp"),
        data / "Resources" / (".cards_front." + dead + "-4.set") / "half.png",
    };
    for (const fs::path& path : left) {
        write_text(path, png_text(4, 4, 30));
    }
    // The number is this test's own process, which is alive, so this file may still be in use and
    // has to survive the sweep.
    const fs::path running = data / (".score.png." + live + "-5.tmp");
    write_text(running, "a live writer's");
    make_zip(graphix / "zoo.reskin", good_package());

    Core::GraphixFetcher::Fetch(reskin);

    EXPECT_TRUE(errors().empty()) << errors()[0];
    for (const fs::path& path : left) {
        EXPECT_FALSE(fs::exists(path)) << path;
    }
    EXPECT_FALSE(fs::exists(data / "Resources" / (".cards_front." + dead + "-4.set")));
    EXPECT_EQ(read_text(running), "a live writer's");
}

TEST_F(graphix_fetcher, a_kill_at_any_moment_leaves_one_whole_card_set_and_no_temporary_in_it) {
    // Two reskins whose packages bring card sets of their own; fetches of one then the other
    // are killed at random moments, from before the program starts to after it has ended.
    const auto first = card_package("first", 40, 100);
    // The prefixes and the seeds both differ, so a mix of the two sets can be told from either by
    // names and by content.
    const auto second = card_package("second", 40, 200);
    const fs::path reskins[] = {root / "reskins" / "first", root / "reskins" / "second"};
    make_zip(reskins[0] / "graphix" / "first.reskin", first);
    make_zip(reskins[1] / "graphix" / "second.reskin", second);
    const std::map<std::string, std::string> sets[] = {cards_of(first), cards_of(second)};
    const fs::path cards = data / "Resources" / "cards_front";
    write_text(cards / "README.txt", "not a picture");
    std::map<std::string, std::string> whole = {{"old_a.png", png_text(4, 4, 2)},
                                                {"old_b.png", png_text(4, 4, 3)}};

    // Runs the tool as a process of its own, since a kill has to end the fetch and not the test.
    // The caller gets it still running and waits for it.
    const auto fetch = [&](int which) {
        engine::program_launch launch;
        launch.program = RESKIN_TOOL_PATH;
        launch.argv = {RESKIN_TOOL_PATH, "--data-path", data.string(), "fetch-graphics",
                       reskins[which].string()};
        fs::create_directories(root / "runs");
        launch.stdout_file = root / "runs" / "stdout.txt";
        launch.stderr_file = root / "runs" / "stderr.txt";
        std::string error;
        engine::running_program process = engine::running_program::start(launch, error);
        EXPECT_TRUE(process.started()) << error;
        return process;
    };
    // One whole run tells how long a fetch takes, so the kills land across all of it.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(fetch(1).wait(), 0) << read_text(root / "runs" / "stderr.txt");
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    // whole is the set known to be in place, and this run has just put the second there.
    whole = sets[1];

    // The seed is new in each run and printed with a failure, so the same delays can be tried
    // again, though the timing of the process itself may vary.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    // The range runs a quarter past the measured time: for 40000 us it is 0 to 50000, so some
    // kills can come after the tool has finished.
    std::uniform_int_distribution<long> delay(0, span.count() * 5 / 4);
    int left_something = 0;
    for (int attempt = 0; attempt < 24; ++attempt) {
        // The two sets take turns from 0, and set 1 is in place, so the first attempt already has
        // a different set to swap in.
        const int which = attempt % 2;
        engine::running_program run = fetch(which);
        const long after = delay(random);
        std::this_thread::sleep_for(std::chrono::microseconds(after));
        // SIGKILL can't be caught, so the tool has no chance to tidy up; what is left is what its
        // own order of steps guarantees.
        run.send(SIGKILL);
        run.wait();
        const std::string where = fmt::format("seed {}, attempt {}, kill after {} us of {} us",
                                              seed, attempt, after, span.count());

        std::map<std::string, std::string> found = snapshot(cards);
        // If the file were gone, [] would add it as an empty text, and the comparison would fail
        // without an exception.
        ASSERT_EQ(found["README.txt"], "not a picture") << where;
        found.erase("README.txt");
        for (const auto& [name, content] : found) {
            ASSERT_FALSE(name.starts_with('.')) << where << ": " << name << " in the card folder";
        }
        // Either the kill came before the swap and the earlier set is whole, or after it and the
        // new one is. Part of one or a mix of both fails.
        ASSERT_TRUE(found == whole || found == sets[which])
            << where << ": the card folder holds " << found.size() << " pictures, "
            << (found.empty() ? std::string("none") : found.begin()->first) << " first";
        whole = found;
        for (const auto& entry : fs::directory_iterator(data / "Resources")) {
            // Counts staging folders for the closing message only; how many kills leave one
            // depends on chance, so nothing is asserted about it.
            left_something += entry.path().filename().string().starts_with(".cards_front.");
        }
    }
    // The next run sweeps what the killed ones left, and swaps its own set in.
    const int next = whole == sets[0] ? 1 : 0;
    ASSERT_EQ(fetch(next).wait(), 0) << read_text(root / "runs" / "stderr.txt");
    // The snapshot covers Resources and not only the cards, so a staging folder left beside them
    // would be an extra key.
    std::map<std::string, std::string> found = snapshot(data / "Resources");
    std::map<std::string, std::string> expected = {{"Fonts", "<dir>"},
                                                   {"Fonts/font.ttf", "font bytes"},
                                                   {"cards_front", "<dir>"},
                                                   {"cards_front/README.txt", "not a picture"}};
    for (const auto& [name, content] : sets[next]) {
        expected["cards_front/" + name] = content;
    }
    EXPECT_EQ(found, expected) << "seed " << seed << "; " << left_something
                               << " kills left a staging folder";
}
