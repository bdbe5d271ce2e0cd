// The captions of the store screenshots: the file's rules, and the shots and scripts they frame.

#include "reskin/store/store_captions.hpp"

#include "reskin/build/console_config.hpp"
#include "reskin/store/image_steps.hpp"
#include "tests/reskin/tooling/tooling_fixture.hpp"

namespace tooling_testing {
namespace {

// The scene names that the tests allow as top-level keys. Their order matters: the refusal of an
// unknown scene is expected to list them as "start_scene, 6_cards".
const std::vector<std::string> STORE_SCENES = {"start_scene", "6_cards"};

// Keeps its captions file inside the temporary folder that `tooling_test` makes, so no test finds
// the file of another.
class store_captions : public tooling_test {
  protected:
    // Writes `text` and reads it back through the real file path. `write_text` creates the missing
    // folders and truncates an older file, so a loop can call this once per case without leftovers
    // from the case before.
    std::optional<Core::StoreCaptions> read(std::string_view text) {
        write_text(file(), text);
        return Core::StoreCaptions::read(file(), STORE_SCENES);
    }
    fs::path file() const { return root / "reskins" / "zoo" / "captions.json"; }
};

TEST_F(store_captions, a_scene_takes_its_caption_in_each_language) {
    // In a raw string the \" stays a JSON escape. The parser turns it into a plain quote, which
    // the check of the English caption expects.
    const auto captions = read(R"({"6_cards": {"en": "Match \"pairs\"", "ru": "Найди пары",
                                              "ar": "طابق الأزواج"}})");
    ASSERT_TRUE(captions.has_value()) << testing::PrintToString(errors());
    // A failed ASSERT ends the test here, before the next line dereferences the pointer.
    ASSERT_NE(captions->captionOf("6_cards", "ru"), nullptr);
    EXPECT_EQ(*captions->captionOf("6_cards", "ru"), "Найди пары");
    EXPECT_EQ(*captions->captionOf("6_cards", "en"), "Match \"pairs\"");
    // An allowed scene may be left out of the file: the lookup then gives null and no error is
    // logged.
    EXPECT_EQ(captions->captionOf("start_scene", "en"), nullptr);
    EXPECT_TRUE(errors().empty());
}

TEST_F(store_captions, a_wrong_file_is_one_line_naming_the_file_and_the_key) {
    // Three valid captions, so that a case built with them has one fault alone: the scene name or
    // the extra language.
    const std::string all = R"("en": "a", "ru": "б", "ar": "ج")";
    struct bad_file {
        std::string text;
        std::string line;  // after "FILE: "
    };
    // In the ordinary literals "\\n" reaches the file as a JSON escape and becomes a real line
    // break in the parsed key, which the message must show as \x0A. The caption of 151 characters
    // is one past the limit.
    const std::vector<bad_file> cases = {
        {"{\"6_cards\": ", "it is not JSON: "},
        {"[]", "it must be an object of store screenshot scenes"},
        {"{\"12_cards\": {" + all + "}}",
         "\"12_cards\" is no store screenshot's scene (scenes_for_cp_image: start_scene, 6_cards)"},
        {R"({"6_cards": "Match"})", "\"6_cards\" must be an object of en, ru and ar captions"},
        {"{\"6_cards\": {" + all + ", \"fr\": \"x\"}}", "\"6_cards\": \"fr\" is not en, ru or ar"},
        // Keys are shown, not obeyed: a line break or an escape sequence cannot cut the line.
        {"{\"6_cards\": {" + all + ", \"fr\\n\\u001b[2J\": \"x\"}}",
         "\"6_cards\": \"fr\\x0A\\x1B[2J\" is not en, ru or ar"},
        {"{\"levels\\r\\n\": {}}", "\"levels\\x0D\\x0A\" is no store screenshot's scene"},
        {R"({"6_cards": {"en": "a", "ar": "ج"}})", "\"6_cards\" has no \"ru\" caption"},
        {R"({"6_cards": {"en": 3, "ru": "б", "ar": "ج"}})", "\"6_cards\".\"en\" must be a text"},
        {R"({"6_cards": {"en": "  ", "ru": "б", "ar": "ج"}})",
         "\"6_cards\".\"en\" must be a text of 1 to 150 characters"},
        {"{\"6_cards\": {\"en\": \"" + std::string(151, 'x') + "\", \"ru\": \"б\", \"ar\": \"ج\"}}",
         "\"6_cards\".\"en\" must be a text of 1 to 150 characters"},
        {R"({"6_cards": {"en": "two\nlines", "ru": "б", "ar": "ج"}})",
         "\"6_cards\".\"en\" holds the control character U+000A"},
    };
    for (const bad_file& c : cases) {
        // The log gathers errors over the whole test. Without clearing it, the count of one would
        // fail from the second case on.
        log.clear();
        EXPECT_FALSE(read(c.text).has_value()) << c.text;
        ASSERT_EQ(errors().size(), 1u) << c.text;
        // `rfind` with position 0 matches only at the start, so this is a prefix test: parser
        // details may follow the expected words.
        EXPECT_EQ(errors()[0].rfind(file().string() + ": " + c.line, 0), 0u) << errors()[0];
    }
    log.clear();
    // Calls the reader directly, because the `read` helper would first create the file.
    EXPECT_FALSE(Core::StoreCaptions::read(root / "none.json", STORE_SCENES).has_value());
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].rfind((root / "none.json").string() + ": it cannot be read", 0), 0u)
        << errors()[0];
}

TEST_F(store_captions, a_caption_of_blanks_alone_is_refused_as_its_band_would_be) {
    struct caption_case {
        std::string caption;
        // The code points the message must name, each once and in ascending order: U+00A0 stands
        // at both ends of the sixth caption but is listed once.
        std::string blanks;  // empty: accepted
    };
    const std::vector<caption_case> cases = {
        {"\u00A0", "U+00A0"},
        {"\u3000", "U+3000"},
        {"\u200B", "U+200B"},
        {"\uFEFF", "U+FEFF"},
        {"\u2800", "U+2800"},
        {"\u00A0 \u2009\u202F\u205F\u00A0", "U+0020, U+00A0, U+2009, U+202F, U+205F"},
        {"\u00A0Match\u00A0", ""},
        {"\u3000\u0436\u200B", ""},
        {"\u2060!", ""},
    };
    for (const caption_case& c : cases) {
        SCOPED_TRACE(c.caption);
        log.clear();
        const auto captions =
            read("{\"6_cards\": {\"en\": \"" + c.caption + "\", \"ru\": \"б\", \"ar\": \"ج\"}}");
        if (c.blanks.empty()) {
            ASSERT_TRUE(captions.has_value()) << testing::PrintToString(errors());
            // One visible character is enough, and the blanks around it are kept: the caption
            // comes back untrimmed.
            EXPECT_EQ(*captions->captionOf("6_cards", "en"), c.caption);
            continue;
        }
        EXPECT_FALSE(captions.has_value());
        ASSERT_EQ(errors().size(), 1u);
        EXPECT_EQ(errors()[0], file().string() +
                                   ": \"6_cards\".\"en\" must be a text of 1 to 150 characters, "
                                   "one of them visible: it holds only blanks (" +
                                   c.blanks + ")");
    }
}

// Needs no fixture: `judgeText` takes the text itself and puts its findings in `problems`, without
// the file name that `read` puts before them.
TEST(store_captions_text, the_text_is_judged_as_the_file_is) {
    std::vector<std::string> problems;
    const auto captions = Core::StoreCaptions::judgeText(
        R"({"6_cards": {"en": "Pairs", "ru": "\u00A0", "ar": "ج"}, "levels": {}})", STORE_SCENES,
        problems);
    EXPECT_FALSE(captions.has_value());
    // Judging goes on after the first fault, so one pass reports both the blank Russian caption
    // and the unknown scene.
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0],
              "\"6_cards\".\"ru\" must be a text of 1 to 150 characters, one of them "
              "visible: it holds only blanks (U+00A0)");
    EXPECT_TRUE(problems[1].starts_with("\"levels\" is no store screenshot's scene"))
        << problems[1];
    problems.clear();
    EXPECT_TRUE(Core::StoreCaptions::judgeText(R"({"6_cards": {"en": "a", "ru": "б", "ar": "ج"}})",
                                               STORE_SCENES, problems)
                    .has_value());
    EXPECT_TRUE(problems.empty());
}

class store_captions_frame : public store_captions {
  protected:
    void SetUp() override {
        // Must come first: it sets `root` and `project`, which the next lines use, and the data
        // path.
        store_captions::SetUp();
        fs::create_directories(project / "Vorn" / "Reskin");
        // The same folder that `file()` writes captions.json into.
        config.current_reskin = (root / "reskins" / "zoo").string();
        Core::ConsoleConfig::SaveConfiguration(config);
    }
    Core::ConsoleConfig::Configuration config;
};

TEST_F(store_captions_frame, only_the_store_screenshots_of_a_named_scene_get_a_caption) {
    config.scenes_for_cp_image = STORE_SCENES;
    auto shots = Core::ImageSteps::plan(config);
    ASSERT_TRUE(shots.has_value());
    const auto captions = read(R"({"start_scene": {"en": "Play", "ru": "Играй", "ar": "العب"}})");
    ASSERT_TRUE(captions.has_value());
    // Fills in the captions of the planned shots in place, so the loop below looks at `shots`
    // again.
    Core::ImageSteps::frame(*shots, *captions);
    std::size_t framed = 0;
    for (const Core::ImageShot& shot : *shots) {
        // Both conditions count: a shot of this scene from another list must stay without a
        // caption, and so must a store shot of 6_cards, which the file doesn't name.
        const bool store_menu = shot.list == "scenes_for_cp_image" && shot.scene == "start_scene";
        EXPECT_EQ(!shot.caption.empty(), store_menu) << shot.file;
        if (store_menu) {
            // Counted because the loop alone would also pass if the plan held no matching shot.
            ++framed;
            EXPECT_EQ(shot.caption, *captions->captionOf("start_scene", shot.language));
        }
    }
    EXPECT_EQ(framed, 6u) << "three languages at two sizes";
}

TEST(store_captions_scripts, a_framed_picture_draws_its_scene_below_its_band) {
    Core::ImageShot shot;
    shot.list = "scenes_for_cp_image";
    shot.scene = "6_cards";
    shot.language = "en";
    shot.width = 1080;
    shot.height = 1920;
    shot.turn_a_pair = true;
    shot.caption = R"(Say "hi" \ wave)";
    const Core::ImageDrawing drawing = Core::ImageSteps::drawingOf(shot, {{"a/#0", "a/#3"}});
    // The band takes 288 of the 1920 rows, which leaves 1920 - 288 = 1632 for the window in the
    // launch script.
    EXPECT_EQ(drawing.band, 288);
    // The window is the height below the band, so that the picture keeps the store's size.
    EXPECT_EQ(Core::ImageSteps::launchScript(drawing, "p", 1),
              "size 1080 1632\nlanguage en\nprefs p\nseed 1\nscene start_scene\n");
    // The launch opens start_scene, so the script clicks its way to the cards, then clicks the two
    // given cards before it takes the picture. The band height goes along with the caption.
    EXPECT_EQ(Core::ImageSteps::drawScript(drawing, "draw-1.png"),
              "wait 1\nclick main_canvas/easy\nwait 2\nclick a/#0\nclick a/#3\nwait 0.45\n"
              "framed-screenshot draw-1.png 288 \"Say \\\"hi\\\" \\\\ wave\"\ndump\n");
    // The deal is read at the window the picture is drawn at.
    EXPECT_EQ(Core::ImageSteps::drawingOf(shot, std::nullopt).band, 288);
    // Without a caption there is no band, and the scene keeps the full height.
    shot.caption.clear();
    EXPECT_EQ(Core::ImageSteps::drawingOf(shot, std::nullopt).band, 0);
}

}  // namespace
}  // namespace tooling_testing
