/*
 * Writes game packages, icon packages and whole reskin folders to disk, runs PackageCheck on them
 * and compares what it reports. Most package tests start from a good package, change one thing
 * through `without`, `replaced` or `with_colour`, and pass the result to the fixture's `check`,
 * which zips it and returns the report. `pairs` then flattens the findings for comparison, mostly
 * with full texts in a fixed order, so a reworded message or a reordered check shows up here.
 * Problems make `clean()` false, while warnings leave it true. The folder tests rewrite files in
 * one folder between checks, so their steps build on each other.
 */
#include "reskin/intake/package_check.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <functional>

#include "frontend/levels.hpp"
#include "tooling_fixture.hpp"

using namespace tooling_testing;
using Core::PackageCheck;

namespace {

/// A PNG of one colour, so that the mean colour under a text is known.
std::string solid_png(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
    engine::picture pic{width, height, {}};
    // Four bytes a pixel with alpha 255, so the picture is opaque and its mean colour is exactly
    // r, g, b.
    for (int i = 0; i < width * height; ++i) {
        pic.rgba.insert(pic.rgba.end(), {r, g, b, 255});
    }
    std::vector<unsigned char> bytes;
    std::string error;
    // EXPECT does not leave the helper: if encoding fails, the calling test is marked as failed
    // but still goes on with the bytes returned here.
    EXPECT_TRUE(engine::encode_png(pic, bytes, error)) << error;
    return as_text(bytes);
}

/// A PNG signature and an IHDR chunk claiming `width` × `height`, nothing after it.
std::string png_header_claiming(std::uint32_t width, std::uint32_t height) {
    std::string bytes = "\x89PNG\r\n\x1a\n";
    // The length 8 is given because the literal starts with NUL bytes and would otherwise be read
    // as an empty string. 0x0d is 13, the size of the IHDR data: 4 bytes of width, 4 of height and
    // the 5 bytes added below.
    bytes += std::string("\0\0\0\x0dIHDR", 8);
    // PNG stores numbers with the highest byte first: 400 is 0x190 and is written as 00 00 01 90.
    // Width must come before height.
    for (const std::uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes += static_cast<char>((v >> shift) & 0xFF);
        }
    }
    // Bit depth 8 and colour type 6 (RGBA), then zeros for compression, filter and interlace. The
    // length is given for the same reason as above: three of the five bytes are NUL.
    bytes += std::string("\x08\x06\0\0\0", 5);
    bytes += std::string(4, '\0');  // CRC, not checked by a header reader
    return bytes;
}

// Holds pointers, not copies, so both texts must outlive the object. The tests pass string
// literals.
struct colour {
    const char* name;
    const char* value;
};

// Colours that read well against the captions and the dark test plates.
const std::vector<colour>& good_colours() {
    // The good packages are built from this list and the contrast tests change one colour of it,
    // so these values must raise no warning themselves. Callers get a reference to the shared list
    // and copy it before they change it.
    static const std::vector<colour> list = {
        {"MemmoryGameColor", "#EEE121FF"},     {"EasyBtnColor", "#EEE121FF"},
        {"MediumBtnColor", "#2B4A1CFF"},       {"HardBtnColor", "#4E2E4AFF"},
        {"WonTextColor", "#FFFFFFFF"},         {"ScoringColor", "#EEE121FF"},
        {"CardBackgroundColor", "#FAF7C6FF"},  {"Level6BackCardColor", "#EAD848FF"},
        {"Level12BackCardColor", "#7F943DFF"}, {"Level20BackCardColor", "#8F839EFF"},
    };
    return list;
}

// Writes the props.json text in the order given. Values are inserted without JSON escaping, so
// they must not hold quotes or backslashes.
std::string props_of(const std::vector<colour>& colours) {
    std::string text = R"({"string_props": [)";
    for (const colour& c : colours) {
        // The loop variable is a reference, so comparing its address with the front element's
        // finds the first item, which gets no comma before it. An empty list never enters the loop
        // and gives an empty array. The doubled braces are fmt's way to write one brace.
        text += fmt::format(R"({}{{"prop_name": "{}", "value": "{}"}})",
                            &c == &colours.front() ? "" : ", ", c.name, c.value);
    }
    return text + "]}";
}

/// A game package as the authoring form exports it, every slot filled at its size.
const std::vector<zip_item>& good_game_package() {
    // Built once, since encoding the pictures again for each case would be wasted work. The
    // helpers below take the list by value, so their changes do not reach this copy.
    static const std::vector<zip_item> items = [] {
        // score.png and you_won.png are one flat colour, 32 in each channel or #202020, so the
        // contrast tests know which plate colour is measured. The other pictures need only the
        // right size.
        std::vector<zip_item> list = {
            {"Assets/", ""},
            {"Assets/game_backround.png", jpeg_text(2048, 1000)},
            {"Assets/score.png", solid_png(345, 150, 32, 32, 32)},
            {"Assets/rate_us.png", png_text(400, 760, 1)},
            {"Assets/you_won.png", solid_png(600, 600, 32, 32, 32)},
            {"Assets/foot_print.png", png_text(250, 250, 2)},
        };
        // card_0 to card_9 get the seeds 10 to 19, so no two faces are alike. The test for equal
        // faces depends on this numbering: png_text(300, 300, 17) is card_7 again and 18 is
        // card_8.
        for (int i = 0; i < 10; ++i) {
            list.push_back({fmt::format("Assets/Resources/cards_front/card_{}.png", i),
                            png_text(300, 300, 10 + i)});
        }
        list.push_back({"props.json", props_of(good_colours())});
        return list;
    }();
    return items;
}

// A name that is not in the list changes nothing and raises no failure, so a mistyped name leaves
// the package good.
std::vector<zip_item> without(std::vector<zip_item> items, const std::string& name) {
    std::erase_if(items, [&](const zip_item& i) { return i.name == name; });
    return items;
}

// The new entry goes to the end of the archive, not to the place of the old one, and tests that
// depend on archive order count on that. A name the list did not hold is simply added, which is
// how the stray "Assets/notes.txt" gets in.
std::vector<zip_item> replaced(std::vector<zip_item> items, const std::string& name,
                               std::string content) {
    // The old entry goes first; otherwise the archive would hold two entries of one name.
    items = without(std::move(items), name);
    items.push_back({name, std::move(content)});
    return items;
}

std::vector<zip_item> with_colour(const char* name, const char* value) {
    std::vector<colour> colours = good_colours();
    for (colour& c : colours) {
        // Both sides are C strings, so a plain == would compare addresses. The string_view makes
        // it a comparison of the text.
        if (std::string_view(c.name) == name) {
            c.value = value;
        }
    }
    return replaced(good_game_package(), "props.json", props_of(colours));
}

// Turns findings into plain pairs of entry and problem, in report order, which gtest can compare
// and print.
std::vector<std::pair<std::string, std::string>> pairs(
    const std::vector<PackageCheck::Finding>& findings) {
    std::vector<std::pair<std::string, std::string>> list;
    for (const PackageCheck::Finding& f : findings) {
        list.emplace_back(f.entry, f.problem);
    }
    return list;
}

using findings = std::vector<std::pair<std::string, std::string>>;

/// ", 6_cards, 12_cards, 20_cards": the levels' scenes, which the store screenshots show after
/// the start scene.
std::string level_scene_list() {
    // Read from the `levels` table, so the expected message follows when a level is added. Each
    // scene has its comma in front, so the result can be joined directly to "start_scene".
    std::string list;
    for (const level_row& row : levels) {
        list += ", " + std::string(row.scene);
    }
    return list;
}

class package_check : public tooling_test {
  protected:
    // The file name matters: its extension selects the form, with ".reskin" judged as a game
    // package and ".icon" as an icon package.
    PackageCheck::Report check(const std::vector<zip_item>& items,
                               const std::string& name = "zoo.reskin") {
        const fs::path package = root / name;
        // Loops check many packages under one name, so the archive of the previous case is removed
        // before the next one is written.
        fs::remove(package);
        make_zip(package, items);
        return PackageCheck::Check(package);
    }
};

}  // namespace

TEST_F(package_check, a_game_package_is_judged_by_the_slot_table_reporting_every_problem) {
    struct broken {
        const char* name;
        std::vector<zip_item> items;
        findings problems;
    };
    std::vector<colour> without_hard = good_colours();
    std::erase_if(without_hard,
                  [](const colour& c) { return c.name == std::string("HardBtnColor"); });
    std::vector<colour> with_unknown = good_colours();
    with_unknown.push_back({"Sparkle", "#FFFFFFFF"});
    std::vector<zip_item> eight_cards = good_game_package();
    // Leaves card_0 to card_7: 8 faces where at least 10 are needed. The pictures themselves are
    // fine, so the finding is on the folder and not on an entry.
    std::erase_if(eight_cards, [](const zip_item& i) {
        return i.name.ends_with("card_8.png") || i.name.ends_with("card_9.png");
    });
    const std::string wrong_score_size = "it is 300 × 150, ScoreBackground needs 345 × 150";
    // The header cut to 20 bytes ends after the signature (8), chunk length and type (8) and width
    // (4), so the height is missing. The 60000 × 60000 file has a header and no pixels, so its
    // size must be judged from the header. The broken JSON has 18 characters, which puts the error
    // at byte 19. In the last case score.png lies after props.json in the archive but is reported
    // before it: the report does not follow archive order.
    const std::vector<broken> cases = {
        {"a clean package", good_game_package(), {}},
        {"a missing colour",
         replaced(good_game_package(), "props.json", props_of(without_hard)),
         {{"props.json", "HardBtnColor is missing"}}},
        {"a bad colour text",
         with_colour("EasyBtnColor", "#GGHHII"),
         {{"props.json", R"(EasyBtnColor "#GGHHII" is not a colour text (#RRGGBBAA))"}}},
        {"an unknown field",
         replaced(good_game_package(), "props.json", props_of(with_unknown)),
         {{"props.json", R"("Sparkle" is no colour field of the form)"}}},
        {"a picture of the wrong size",
         replaced(good_game_package(), "Assets/score.png", png_text(300, 150, 3)),
         {{"Assets/score.png", wrong_score_size}}},
        {"a missing picture",
         without(good_game_package(), "Assets/foot_print.png"),
         {{"Assets/foot_print.png", "missing: CardBackStamp needs a 250 × 250 picture"}}},
        {"too few cards",
         eight_cards,
         {{"Assets/Resources/cards_front",
           "it holds 8 pictures of 300 × 300, Cards needs at least 10"}}},
        {"a card of the wrong size among ten",
         replaced(good_game_package(), "Assets/Resources/cards_front/card_3.png",
                  png_text(200, 300)),
         {{"Assets/Resources/cards_front/card_3.png",
           "it is 200 × 300, Cards needs pictures of 300 × 300"},
          {"Assets/Resources/cards_front",
           "it holds 9 pictures of 300 × 300, Cards needs at least 10"}}},
        {"an entry that is not a picture",
         replaced(good_game_package(), "Assets/notes.txt", "hello"),
         {{"Assets/notes.txt", "it is not a PNG or JPEG picture"}}},
        {"an entry outside Assets",
         replaced(good_game_package(), "readme.txt", "hello"),
         {{"readme.txt", R"(a package holds only the folder "Assets" and "props.json")"}}},
        {"a truncated header",
         replaced(good_game_package(), "Assets/rate_us.png",
                  png_header_claiming(400, 760).substr(0, 20)),
         {{"Assets/rate_us.png", "its picture header is cut short or damaged"}}},
        {"a header claiming a huge picture",
         replaced(good_game_package(), "Assets/you_won.png", png_header_claiming(60000, 60000)),
         {{"Assets/you_won.png",
           "it is 60000 × 60000, past the limits of 16384 pixels a side and "
           "64 megapixels that the game decodes"}}},
        {"no props file",
         without(good_game_package(), "props.json"),
         {{"props.json", "missing: the package's colours are in it"}}},
        {"a props file that is not JSON",
         replaced(good_game_package(), "props.json", "{\"string_props\": ["),
         {{"props.json", "it is not JSON: json parse_error.101: syntax error at byte 19"}}},
        {"two problems at once",
         replaced(with_colour("ScoringColor", "yellowish"), "Assets/score.png", png_text(10, 10)),
         {{"Assets/score.png", "it is 10 × 10, ScoreBackground needs 345 × 150"},
          {"props.json", R"(ScoringColor "yellowish" is not a colour text (#RRGGBBAA))"}}},
    };
    for (const broken& c : cases) {
        const PackageCheck::Report report = check(c.items);
        EXPECT_EQ(report.kind, "reskin") << c.name;
        EXPECT_EQ(pairs(report.problems), c.problems) << c.name;
        // `clean()` has to agree with the list of problems in every case, the good package
        // included.
        EXPECT_EQ(report.clean(), c.problems.empty()) << c.name;
        // The good colours and the replacement pictures must raise no warning, or the cases would
        // test more than the one change they name.
        EXPECT_EQ(report.warnings.size(), 0u) << c.name;
    }
}

TEST_F(package_check, card_faces_of_the_same_picture_are_one_problem_naming_them_all) {
    const std::string face = "Assets/Resources/cards_front/card_";
    const auto card = [&](int i) { return fmt::format("{}{}.png", face, i); };
    // The text is filled in at run time, so the calls below wrap it in fmt::runtime: fmt accepts a
    // bare format string only if it is known at compile time.
    const std::string text =
        "it is the same picture as {}: two of the game's pairs would look alike";
    // Starts as the picture of card_7, seed 10 + 7.
    std::string one_pixel_apart = png_text(300, 300, 17);
    {
        std::vector<unsigned char> bytes(one_pixel_apart.begin(), one_pixel_apart.end());
        std::string error;
        auto pic = engine::decode_picture(bytes, error);
        ASSERT_TRUE(pic) << error;
        // Flips the lowest bit of the first pixel's red, a difference of 1 in one channel. The
        // faces then look the same but are not the same picture, and the check must let them pass.
        pic->rgba[0] ^= 1;
        // The buffer held the encoded input and is now reused for the output.
        bytes.clear();
        ASSERT_TRUE(engine::encode_png(*pic, bytes, error)) << error;
        one_pixel_apart = as_text(bytes);
    }
    struct faces {
        const char* name;
        std::vector<zip_item> items;
        findings problems;
    };
    // `replaced` puts the new face last, so the face it copies comes first.
    const std::vector<faces> cases = {
        {"two faces of the same bytes",
         replaced(good_game_package(), card(3), png_text(300, 300, 17)),
         {{card(7), fmt::format(fmt::runtime(text), "\"" + card(3) + "\"")}}},
        {"three faces alike",
         replaced(replaced(good_game_package(), card(3), png_text(300, 300, 17)), card(5),
                  png_text(300, 300, 17)),
         {{card(7), fmt::format(fmt::runtime(text), "\"" + card(3) + "\", \"" + card(5) + "\"")}}},
        {"two sets of alike faces",
         replaced(replaced(good_game_package(), card(3), png_text(300, 300, 17)), card(2),
                  png_text(300, 300, 18)),
         {{card(7), fmt::format(fmt::runtime(text), "\"" + card(3) + "\"")},
          {card(8), fmt::format(fmt::runtime(text), "\"" + card(2) + "\"")}}},
        {"faces a pixel apart", replaced(good_game_package(), card(3), one_pixel_apart), {}},
        {"a face alike a picture of another slot",
         replaced(good_game_package(), "Assets/foot_print.png", png_text(300, 300, 17)),
         {{"Assets/foot_print.png", "it is 300 × 300, CardBackStamp needs 250 × 250"}}},
    };
    // One finding covers a whole set of equal faces: it sits on the face that comes first in the
    // archive, and its text names the rest. That is why card_7 is reported for the copy in card_3.
    // The last case shows that faces are compared among themselves only: foot_print.png equals
    // card_7, yet just its size is reported.
    for (const faces& c : cases) {
        const PackageCheck::Report report = check(c.items);
        EXPECT_EQ(pairs(report.problems), c.problems) << c.name;
        EXPECT_EQ(report.warnings.size(), 0u) << c.name;
    }
}

TEST_F(package_check, a_colour_hard_to_read_is_a_warning_and_the_package_stays_clean) {
    // The plate is #202020 in the package itself, so its own picture gives the contrast.
    PackageCheck::Report report = check(with_colour("ScoringColor", "#303030FF"));
    EXPECT_TRUE(report.clean());
    // By the WCAG formula #303030 has a luminance of about 0.0296 and #202020 about 0.0144. With
    // 0.05 added to both, 0.0796 / 0.0644 gives 1.23.
    EXPECT_EQ(pairs(report.warnings),
              (findings{{"props.json",
                         "ScoringColor against the score plate (#202020FF) has a "
                         "contrast of 1.23:1, below 3:1"}}));

    // The medium button's caption is white, drawn on the button colour over a light plate.
    report = check(with_colour("MediumBtnColor", "#A2C82BFF"));
    EXPECT_TRUE(report.clean());
    ASSERT_EQ(report.warnings.size(), 1u);
    // Only the start of the text is compared, so the test does not depend on the exact ratio for
    // this green.
    EXPECT_TRUE(report.warnings[0].problem.starts_with(
        "MediumBtnColor against its caption (#FFFFFFFF) has a contrast of"))
        << report.warnings[0].problem;
}

TEST_F(package_check, the_contrast_ratio_is_the_wcag_one) {
    // The largest possible ratio: (1 + 0.05) / (0 + 0.05) = 21 for white and black. The darker
    // colour is passed first here, so the order of the arguments must not matter.
    EXPECT_DOUBLE_EQ(PackageCheck::ContrastRatio({0, 0, 0, 1}, {1, 1, 1, 1}), 21.0);
    // The second white is fully transparent and the ratio is still 1: alpha plays no part in it.
    EXPECT_DOUBLE_EQ(PackageCheck::ContrastRatio({1, 1, 1, 1}, {1, 1, 1, 0}), 1.0);
    // Mid grey #777777 is the usual example just under 4.5:1 against white.
    const float grey = 0x77 / 255.0f;
    // #777777 has a luminance of about 0.184, and 1.05 / 0.234 is about 4.48. The tolerance covers
    // the rounding of that figure.
    EXPECT_NEAR(PackageCheck::ContrastRatio({grey, grey, grey, 1}, {1, 1, 1, 1}), 4.48, 0.01);
}

TEST_F(package_check, an_icon_package_is_judged_by_the_icon_form) {
    std::vector<zip_item> items = {
        {"Assets/GameIcon/Pics/TopLeftdSprite.png", png_text(300, 300, 1)},
        {"Assets/GameIcon/Pics/TopRightSprite.png", png_text(300, 300, 2)},
        {"Assets/GameIcon/Pics/BottomRightSprite.png", png_text(300, 300, 3)},
        {"Assets/GameIcon/Pics/BottomLeftSprite.png", png_text(300, 300, 4)}};
    const auto props = [](const std::vector<colour>& c) {
        return zip_item{"props.json", props_of(c)};
    };
    // Plain data for the four quarters. "RightLeftColor" is the name the form expects for the
    // top-right one, odd as it reads, and must not be tidied up here.
    const std::vector<colour> icon_colours = {{"TopLeftColor", "#112233FF"},
                                              {"RightLeftColor", "#223344FF"},
                                              {"BottomRightColor", "#334455FF"},
                                              {"BottomLeftColor", "#445566FF"}};
    // props.json has to stay the last item: the second half of the test replaces it through
    // items.back().
    items.push_back(props(icon_colours));
    PackageCheck::Report report = check(items, "zoo.icon");
    EXPECT_EQ(report.kind, "icon");
    EXPECT_EQ(pairs(report.problems), findings{});

    // The top-right colour is exported as "RightLeftColor": its field's name is unknown there.
    std::vector<colour> field_named = icon_colours;
    // One renamed field gives two findings, the expected name as missing and the new name as
    // unknown.
    field_named[1].name = "TopRightColor";
    items.back() = props(field_named);
    // items[1] is the top-right picture, so the order of the list above matters here too.
    items[1] = {"Assets/GameIcon/Pics/TopRightSprite.png", png_text(256, 256)};
    report = check(items, "zoo.icon");
    EXPECT_EQ(pairs(report.problems),
              (findings{{"Assets/GameIcon/Pics/TopRightSprite.png",
                         "it is 256 × 256, TopRightSprite needs 300 × 300"},
                        {"props.json", "RightLeftColor is missing"},
                        {"props.json", R"("TopRightColor" is no colour field of the form)"}}));
}

TEST_F(package_check, a_reskin_folder_needs_its_files_and_never_shows_a_password) {
    const fs::path reskin = make_reskin("zoo", false);
    make_zip(reskin / "graphix" / "zoo.reskin", with_colour("HardBtnColor", "#12"));
    // An empty "keyalias_pass" counts the same as a missing one. The other password is filled in
    // so that there is a secret the reports could show.
    write_text(reskin / "key_stroe_data.js",
               R"({"keystore_pass": "store-secret-1", "keyalias_pass": "", "alias_name": "zoo"})");

    const PackageCheck::Report report = PackageCheck::Check(reskin);

    EXPECT_EQ(report.kind, "reskin_folder");
    // The folder's own files are reported before the package inside it. Findings from the package
    // carry its path within the folder in front of the entry name.
    EXPECT_EQ(pairs(report.problems),
              (findings{{"key_stroe_data.js", R"(the field "keyalias_pass" is missing or empty)"},
                        {"user.keystore", "missing: the build is signed with it"},
                        {"graphix/zoo.reskin/props.json",
                         R"(HardBtnColor "#12" is not a colour text (#RRGGBBAA))"}}));
    // Both output formats are searched, since each writes the findings in its own way.
    for (const std::string& shown : {PackageCheck::ToText(report), PackageCheck::ToJson(report)}) {
        EXPECT_EQ(shown.find("store-secret-1"), std::string::npos) << shown;
    }

    // Unreadable JSON files and a graphics folder without a package.
    write_text(reskin / "app_names.js", R"({"app_name": "Zoo", "company_name": "Vorn",)");
    // The password is now inside an array, a value of the wrong type. A message that quoted the
    // bad value would print the secret, which the last line of the test rules out.
    write_text(reskin / "key_stroe_data.js", R"({"keystore_pass": ["store-secret-1"]})");
    write_text(reskin / "user.keystore", "keystore bytes");
    // The folder stays but holds no package, so the finding is on "graphix" itself.
    fs::remove(reskin / "graphix" / "zoo.reskin");
    const PackageCheck::Report second = PackageCheck::Check(reskin);
    // app_names.js, key_stroe_data.js and graphix. The keystore file exists by now and is no
    // longer reported. ASSERT protects the indexed reads that follow.
    ASSERT_EQ(second.problems.size(), 3u) << PackageCheck::ToText(second);
    EXPECT_EQ(second.problems[0].entry, "app_names.js");
    EXPECT_TRUE(second.problems[0].problem.starts_with("it is not JSON: "))
        << second.problems[0].problem;
    EXPECT_EQ(second.problems[1].entry, "key_stroe_data.js");
    EXPECT_EQ(second.problems[2].entry, "graphix");
    EXPECT_EQ(PackageCheck::ToText(second).find("store-secret-1"), std::string::npos);
}

TEST_F(package_check, a_fetch_list_path_that_fetch_files_would_refuse_is_a_problem) {
    const fs::path reskin = make_reskin("zoo", true);
    make_zip(reskin / "graphix" / "zoo.reskin", good_game_package());
    // A lambda, so that each call checks the folder as it is at that moment.
    const auto folder_problems = [&] { return pairs(PackageCheck::Check(reskin).problems); };
    // The starting point must be free of problems, so that whatever is found later comes from
    // fetch.json.
    ASSERT_TRUE(folder_problems().empty());

    write_text(reskin / "fetch.json", R"({"fetch": [
        {"type": "file", "source": "ok.txt", "dest": "icons/ok.txt"},
        {"type": "file", "source": "ok.txt", "dest": "..\u0000x"},
        {"type": "image", "source": "a\u0000b.png", "dest": "icons/./b.png"},
        {"type": "file", "source": "/etc/passwd", "dest": "C:\\x"}]})");
    // Entries are counted from 1, and a source and a dest are judged separately, so entries 3 and
    // 4 give two findings apiece. The dest of entry 2 is reported for its NUL byte alone, and that
    // byte is shown as the visible text \x00.
    EXPECT_EQ(
        folder_problems(),
        (findings{
            {"fetch.json", R"(fetch entry 2 ("dest": "..\x00x"): its path holds a NUL byte)"},
            {"fetch.json", R"(fetch entry 3 ("source": "a\x00b.png"): its path holds a NUL byte)"},
            {"fetch.json", R"(fetch entry 3 ("dest": "icons/./b.png"): its path has a "." part)"},
            {"fetch.json", R"(fetch entry 4 ("source": "/etc/passwd"): its path is absolute)"},
            {"fetch.json",
             R"(fetch entry 4 ("dest": "C:\x"): its path starts with a drive letter)"}}));

    // A list that is no fetch list is a problem too; a folder without one is not.
    write_text(reskin / "fetch.json", R"({"fetch": "all"})");
    // Here "fetch" is a text where a list is needed, which makes one finding for the whole file.
    const findings not_a_list = folder_problems();
    ASSERT_EQ(not_a_list.size(), 1u);
    EXPECT_EQ(not_a_list[0].first, "fetch.json");
    fs::remove(reskin / "fetch.json");
    EXPECT_TRUE(folder_problems().empty());
}

TEST_F(package_check, what_is_neither_a_package_nor_a_folder_is_one_problem) {
    write_text(root / "zoo.zip", "zip bytes");
    // The first file exists but has an extension the check does not take. The second has the right
    // extension but does not exist, so a name alone does not make the kind "reskin".
    for (const fs::path& path : {root / "zoo.zip", root / "nothing.reskin"}) {
        const PackageCheck::Report report = PackageCheck::Check(path);
        EXPECT_EQ(report.kind, "unknown");
        EXPECT_EQ(report.problems.size(), 1u) << path;
    }
    // A package that is no zip archive at all.
    write_text(root / "broken.reskin", "PK not really");
    const PackageCheck::Report report = PackageCheck::Check(root / "broken.reskin");
    // The file exists and ends in ".reskin", so the kind is known although the content cannot be
    // opened.
    EXPECT_EQ(report.kind, "reskin");
    ASSERT_EQ(report.problems.size(), 1u);
    // Only the prefix is compared; the reason that follows it is left open.
    EXPECT_TRUE(report.problems[0].problem.starts_with("it cannot be read as a package: "))
        << report.problems[0].problem;
}

TEST_F(package_check, the_json_report_holds_path_kind_problems_and_warnings) {
    // One colour for a warning and one missing picture for a problem, so both lists in the report
    // have an entry.
    auto items = with_colour("ScoringColor", "#303030FF");
    items = without(items, "Assets/foot_print.png");
    const PackageCheck::Report report = check(items);

    // Compared as parsed values, so spacing and key order do not count here. nlohmann::json sorts
    // its keys, which is why the order is tested separately below.
    const auto json = nlohmann::json::parse(PackageCheck::ToJson(report));
    // The path goes through dump() to be quoted and escaped, since a backslash in it would
    // otherwise break the expected JSON.
    const auto expected = nlohmann::json::parse(fmt::format(
        R"({{"path": {}, "kind": "reskin",
            "problems": [{{"entry": "Assets/foot_print.png",
                           "problem": "missing: CardBackStamp needs a 250 × 250 picture"}}],
            "warnings": [{{"entry": "props.json",
                           "problem": "ScoringColor against the score plate (#202020FF) has a contrast of 1.23:1, below 3:1"}}]}})",
        nlohmann::json((root / "zoo.reskin").string()).dump()));
    EXPECT_EQ(json, expected);
    // Keys in this order, for people reading it.
    std::vector<std::string> keys;
    // ordered_json keeps the keys in the order of the text, which the plain json type would lose.
    const nlohmann::ordered_json ordered =
        nlohmann::ordered_json::parse(PackageCheck::ToJson(report));
    for (auto it = ordered.begin(); it != ordered.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"path", "kind", "problems", "warnings"}));

    // Problems come first, then warnings with their prefix, then a summary line with the counts. A
    // count of one takes the singular.
    EXPECT_EQ(PackageCheck::ToText(report),
              "Assets/foot_print.png: missing: CardBackStamp needs a 250 × 250 picture\n"
              "warning: props.json: ScoringColor against the score plate (#202020FF) has a "
              "contrast of 1.23:1, below 3:1\n" +
                  (root / "zoo.reskin").string() + ": 1 problem, 1 warning\n");
}

TEST_F(package_check, a_name_cut_by_a_nul_byte_is_a_problem_and_names_apart_by_case_warn) {
    // libzip reads the name as "Assets/café.png NUL~.png", a picture no slot uses (only a
    // warning), which is not the name the archive holds.
    auto items = good_game_package();
    // The first "~" holds the place of the NUL byte. A name passed as a C string would end at a
    // NUL, so the byte is put into the finished archive, and as one byte replaces another the
    // lengths stored there stay right.
    items.push_back({"Assets/café.png~NUL~.png", png_text(8, 8, 3)});
    make_zip(root / "cut.reskin", items);
    put_nul_bytes_in_names(root / "cut.reskin");
    const PackageCheck::Report cut = PackageCheck::Check(root / "cut.reskin");
    // The name is reported in full, with the NUL written as the four characters \x00, and not cut
    // off where the byte stands.
    EXPECT_EQ(pairs(cut.problems),
              (findings{{"Assets/café.png\\x00NUL~.png", "its name holds a control character"}}));

    // Two card pictures that are one file where the disk ignores case.
    items = good_game_package();
    // Seed 40 is used by no other face, so the two cards are different pictures and only their
    // names clash. With equal pictures there would be a problem as well.
    items.push_back({"Assets/Resources/cards_front/CARD_0.PNG", png_text(300, 300, 40)});
    const PackageCheck::Report cased = check(items);
    EXPECT_TRUE(cased.clean()) << PackageCheck::ToText(cased);
    EXPECT_EQ(pairs(cased.warnings),
              (findings{{"Assets/Resources/cards_front/CARD_0.PNG",
                         "its name differs from \"Assets/Resources/cards_front/card_0.png\" only "
                         "in case: they are one file on a case-insensitive disk"}}));
}

TEST_F(package_check, names_apart_only_by_their_unicode_form_or_a_non_ascii_case_warn) {
    // Both names look the same on screen, but the first holds é as one character (U+00E9) and the
    // second as e followed by a combining accent (U+0301), so their bytes differ.
    const std::string composed = "Assets/Resources/cards_front/caf\u00e9.png";     // é
    const std::string decomposed = "Assets/Resources/cards_front/cafe\u0301.png";  // e + ´
    const std::string upper_decomposed = "Assets/Resources/cards_front/CAFE\u0301.png";
    struct twin_case {
        std::string second;
        std::string warning;  // empty: none
    };
    const std::string unicode_form =
        "only in its Unicode form (NFC, NFD): they are one file on "
        "a disk that normalises names";
    const std::string in_case = "only in case: they are one file on a case-insensitive disk";
    // The third name differs from the composed one in case and in Unicode form, and is reported as
    // a difference in case. The last name has a plain e, which is another letter and not another
    // form, so it gives no warning.
    const std::vector<twin_case> cases = {
        {decomposed, unicode_form},
        {"Assets/Resources/cards_front/CAF\u00c9.png", in_case},  // É, beyond ASCII
        {upper_decomposed, in_case},
        {"Assets/Resources/cards_front/cafe.png", ""},
    };
    for (const twin_case& c : cases) {
        auto items = good_game_package();
        // The seeds 41 and 42 differ from each other and from those of the good cards, so the
        // equal-picture check stays out of the result.
        items.push_back({composed, png_text(300, 300, 41)});
        items.push_back({c.second, png_text(300, 300, 42)});
        const PackageCheck::Report report = check(items);
        EXPECT_TRUE(report.clean()) << PackageCheck::ToText(report);
        if (c.warning.empty()) {
            EXPECT_TRUE(report.warnings.empty()) << PackageCheck::ToText(report);
            continue;
        }
        // The name that comes later in the archive carries the finding and the earlier one is
        // quoted in it, so the order of the two push_back calls matters.
        EXPECT_EQ(pairs(report.warnings),
                  (findings{{c.second, "its name differs from \"" + composed + "\" " + c.warning}}))
            << c.second;
    }
}

namespace {

/// An icon package as the icon form exports it, or with `broken_quarter` not decoding.
std::vector<zip_item> icon_package(bool broken_quarter = false) {
    std::vector<zip_item> items = {
        {"Assets/GameIcon/Pics/TopLeftdSprite.png", png_text(300, 300, 1)},
        {"Assets/GameIcon/Pics/TopRightSprite.png", png_text(300, 300, 2)},
        {"Assets/GameIcon/Pics/BottomRightSprite.png", png_text(300, 300, 3)},
        {"Assets/GameIcon/Pics/BottomLeftSprite.png", png_text(300, 300, 4)},
        {"props.json", props_of({{"TopLeftColor", "#112233FF"},
                                 {"RightLeftColor", "#223344FF"},
                                 {"BottomRightColor", "#334455FF"},
                                 {"BottomLeftColor", "#445566FF"}})}};
    // Cutting at 60 bytes keeps the 8-byte signature and the 25-byte IHDR chunk. The size check
    // therefore still passes, and the fault appears only when the picture is decoded. Index 2 is
    // the bottom-right quarter.
    if (broken_quarter) {
        // The header says 300 × 300; the picture data after it is gone.
        items[2].content = png_text(300, 300, 3).substr(0, 60);
    }
    return items;
}

}  // namespace

TEST_F(package_check, a_reskin_folder_is_judged_whole_with_its_icon_package_and_captions) {
    const fs::path reskin = make_reskin("zoo", true);
    make_zip(reskin / "graphix" / "zoo.reskin", good_game_package());
    fs::create_directories(reskin / "icons");
    make_zip(reskin / "icons" / "zoo.icon", icon_package());
    // Captions for one scene are enough: scenes without captions are no problem, but a scene that
    // is listed needs all three languages.
    write_text(reskin / "captions.json", R"({
        "6_cards": {"en": "Find every pair", "ru": "Найди все пары", "ar": "اعثر على كل زوج"}})");
    const PackageCheck::Report whole = PackageCheck::Check(reskin);
    EXPECT_TRUE(whole.clean()) << PackageCheck::ToText(whole);
    EXPECT_TRUE(whole.warnings.empty()) << PackageCheck::ToText(whole);

    // Every problem of the captions, not the first: `images --frame` would stop at each.
    write_text(reskin / "captions.json", R"({
        "6_cards": {"en": "Find every pair", "ru": "Найди все пары"},
        "12_cards": {"en": "", "ru": "Ещё", "ar": "زوج", "de": "Paare"},
        "levels": {"en": "Three"}})");
    // A quarter that does not decode, in the newest package, the one `icons` draws from.
    make_zip(reskin / "icons" / "zoo-2.icon", icon_package(true));
    // The newer time is set by hand, because two files written one right after the other may get
    // the same time stamp, and then neither would be the newest.
    fs::last_write_time(reskin / "icons" / "zoo-2.icon",
                        fs::last_write_time(reskin / "icons" / "zoo.icon") + std::chrono::hours(1));
    const PackageCheck::Report broken = PackageCheck::Check(reskin);
    const findings problems = pairs(broken.problems);
    ASSERT_EQ(problems.size(), 5u) << PackageCheck::ToText(broken);
    // The entry is built from three parts: the folder, the package and the name inside the
    // package. zoo.icon is intact, so the finding also shows that the newer package was the one
    // judged.
    EXPECT_EQ(problems[0].first, "icons/zoo-2.icon/Assets/GameIcon/Pics/BottomRightSprite.png");
    EXPECT_TRUE(problems[0].second.starts_with("it does not decode")) << problems[0].second;
    // The captions follow in the sorted order of their keys, not in the order written: "12_cards"
    // before "6_cards" before "levels". The unknown scene "levels" gives one finding, with none
    // added for the languages it lacks.
    EXPECT_EQ(
        std::vector(problems.begin() + 1, problems.end()),
        (findings{{"captions.json", R"("12_cards": "de" is not en, ru or ar)"},
                  {"captions.json", R"("12_cards"."en" must be a text of 1 to 150 characters)"},
                  {"captions.json", R"("6_cards" has no "ar" caption)"},
                  {"captions.json",
                   "\"levels\" is no store screenshot's scene "
                   "(scenes_for_cp_image: start_scene" +
                       level_scene_list() + ")"}}));

    // An icon package that is no archive at all; captions that are not JSON.
    write_text(reskin / "icons" / "zoo-2.icon", "PK not really");
    write_text(reskin / "captions.json", R"({"6_cards": )");
    const findings unreadable = pairs(PackageCheck::Check(reskin).problems);
    ASSERT_EQ(unreadable.size(), 2u);
    // A finding on the package as a whole has no inner entry name, so its path ends in the slash.
    EXPECT_EQ(unreadable[0].first, "icons/zoo-2.icon/");
    EXPECT_TRUE(unreadable[0].second.starts_with("it cannot be read as a package"))
        << unreadable[0].second;
    EXPECT_EQ(unreadable[1].first, "captions.json");
    EXPECT_TRUE(unreadable[1].second.starts_with("it is not JSON: ")) << unreadable[1].second;
}

TEST_F(package_check, a_title_colour_hard_to_read_on_its_plate_is_a_warning) {
    // Dark greens on the shipped purple plate read at 1.0 to 1.4:1.
    for (const char* green : {"#1B5E20FF", "#2E7D32FF", "#004000FF"}) {
        const PackageCheck::Report report = check(with_colour("MemmoryGameColor", green));
        EXPECT_TRUE(report.clean()) << green;
        ASSERT_EQ(report.warnings.size(), 1u) << green;
        EXPECT_EQ(report.warnings[0].entry, "props.json");
        // The text stops after "1.", which holds the ratio to the range from 1.00 up to 2 without
        // fixing its decimals.
        EXPECT_TRUE(report.warnings[0].problem.starts_with(
            "MemmoryGameColor against the title plate (#6E4D5BFF) has a contrast of 1."))
            << report.warnings[0].problem;
    }
    // The good title colour on the same plate, to show that the warning comes from the greens and
    // not from the plate.
    EXPECT_TRUE(check(with_colour("MemmoryGameColor", "#EEE121FF")).warnings.empty());
}

TEST_F(package_check, each_caption_is_tried_in_the_band_of_each_store_screenshot_size) {
    const fs::path reskin = make_reskin("zoo", true);
    make_zip(reskin / "graphix" / "zoo.reskin", good_game_package());
    write_text(reskin / "captions.json", R"({
        "6_cards": {"en": "Find every pair", "ru": "Найди все пары", "ar": "زوج"},
        "start_scene": {"en": "Three levels", "ru": "Три уровня", "ar": "ثلاثة"}})");
    std::vector<std::string> tried;
    // Takes the place of the real fitting so that no font is needed. It answers with the reason a
    // caption fails, or with an empty text if it fits. The width and height it gets are those of
    // the band, not of the screenshot.
    const PackageCheck::CaptionFit fit = [&](std::string_view caption, std::string_view language,
                                             int width, int height) -> std::string {
        // Recorded before an answer is chosen, so the list holds the failed tries too.
        tried.push_back(fmt::format("{} {} {}x{}", caption, language, width, height));
        // Fails at the second size only. This caption is therefore tried twice, while the Russian
        // one below fails at the first size and is tried once.
        if (caption == "Three levels" && width == 1920) {
            return "the caption does not fit a band of 1920x162";
        }
        return caption == "Найди все пары" ? "the font has no glyph for U+0439" : "";
    };
    const PackageCheck::Report report = PackageCheck::Check(reskin, fit);
    // The message gives the size of the screenshot, while the fit was asked about the band: 1080 ×
    // 288 is 15 % of a height of 1920, and 1920 × 162 is 15 % of 1080.
    EXPECT_EQ(pairs(report.problems),
              (findings{{"captions.json",
                         "\"6_cards\".\"ru\" in the band of 1080 × 1920: the font "
                         "has no glyph for U+0439"},
                        {"captions.json",
                         "\"start_scene\".\"en\" in the band of 1920 × 1080: the "
                         "caption does not fit a band of 1920x162"}}));
    // Bands of 15 % of the height; a caption that fails is not tried again at the next size.
    EXPECT_EQ(tried,
              (std::vector<std::string>{
                  "زوج ar 1080x288", "زوج ar 1920x162", "Find every pair en 1080x288",
                  "Find every pair en 1920x162", "Найди все пары ru 1080x288", "ثلاثة ar 1080x288",
                  "ثلاثة ar 1920x162", "Three levels en 1080x288", "Three levels en 1920x162",
                  "Три уровня ru 1080x288", "Три уровня ru 1920x162"}));
}

TEST_F(package_check, a_name_longer_than_a_disk_takes_is_a_problem_as_fetch_graphics_refuses_it) {
    struct named {
        std::string name;
        bool refused;
    };
    // Two bytes in UTF-8 but one character, which tells a limit in bytes from a limit in
    // characters.
    const std::string e_acute = "\u00e9";  // two bytes
    std::string accents;
    for (int i = 0; i < 126; ++i) {
        accents += e_acute;
    }
    // The limit is on a single part of the path and not on the whole: 251 + 4 = 255 bytes pass
    // although the folders in front make the full name longer. In the last case the file name is
    // short and the folder name is too long.
    const std::vector<named> cases = {
        {std::string(251, 'c') + ".png", false},  // 255 bytes
        {std::string(252, 'c') + ".png", true},
        {std::string(300, 'c') + ".png", true},
        {accents + ".png", true},  // 126 characters, 256 bytes
        {std::string(256, 'd') + "/card.png", true},
    };
    for (const named& c : cases) {
        auto items = good_game_package();
        const std::string entry = "Assets/Resources/cards_front/" + c.name;
        items.push_back({entry, png_text(300, 300, 50)});
        const PackageCheck::Report report = check(items);
        // One finding and no more for a refused name, although the entry is otherwise a valid card
        // picture. As an ASSERT it also guards the read of problems[0] below.
        ASSERT_EQ(report.problems.size(), c.refused ? 1u : 0u)
            << c.name.size() << PackageCheck::ToText(report);
        if (c.refused) {
            EXPECT_EQ(report.problems[0].entry, entry);
            // Searched for and not compared whole, because the message also holds the long name in
            // shortened form.
            EXPECT_NE(report.problems[0].problem.find(
                          "bytes long, past the 255 bytes a file or folder name may have"),
                      std::string::npos)
                << report.problems[0].problem;
            // The report is still whole JSON, the name's start cut between characters.
            EXPECT_TRUE(nlohmann::json::accept(PackageCheck::ToJson(report)));
        }
    }
}
