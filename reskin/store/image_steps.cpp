/*
 * Turns the console's lists of scenes into shots, and each shot into the script lines that make
 * the game draw it. ImageSteps::plan expands a fixed table of lists into one shot per scene,
 * language and size; frame and chooseIcon then fill in captions and icon preferences, and must run
 * before drawingOf, which copies both. A drawing becomes a launch script that opens the right
 * scene, followed by a draw script that takes the picture. For a turned pair, the state dump of a
 * deal script goes through pickPair first, and the two card paths it finds become clicks. Only the
 * constant table is shared between calls.
 */
#include "reskin/store/image_steps.hpp"

#include <fmt/format.h>

#include <cmath>
#include <map>

#include "engine/core/log.hpp"
#include "engine/formats/json_record.hpp"
#include "frontend/levels.hpp"
#include "reskin/build/console_script_pathes.hpp"

namespace Core {
namespace {

using folder_operation = result<std::filesystem::path> (*)();

struct size {
    int width;
    int height;
};

/// One list of the configuration and what it becomes.
struct list_rule {
    const char* name;
    std::vector<std::string> ConsoleConfig::Configuration::*list;
    // Kept as a function and called by plan, so a folder that cannot be had is an error of the
    // planning and not of building the table.
    folder_operation folder;
    std::vector<size> sizes;
    bool turn_a_pair;
};

// Built on the first call and constant afterwards. The order of the rows is the order of the shots
// that plan returns, and the names are the keys that sizesOf, isOpaque and scenesOf compare
// against.
const std::vector<list_rule>& rules() {
    static const std::vector<list_rule> table = {
        {"scenes_for_feature",
         &ConsoleConfig::Configuration::scenes_for_feature,
         ConsoleScriptPathes::FeatureImageDir,
         {{1024, 500}},
         false},
        {"scenes_for_cp_image",
         &ConsoleConfig::Configuration::scenes_for_cp_image,
         ConsoleScriptPathes::CpOutputDir,
         {{1080, 1920}, {1920, 1080}},
         true},
        {"scenes_for_splash_screen",
         &ConsoleConfig::Configuration::scenes_for_splash_screen,
         ConsoleScriptPathes::SplashScreenDir,
         {{1080, 1920}, {1920, 1080}},
         false},
        {"scenes_for_icon",
         &ConsoleConfig::Configuration::scenes_for_icon,
         ConsoleScriptPathes::IconOutputDir,
         {{512, 512}},
         false},
    };
    return table;
}

/// A scene name becomes part of a file name and a command-line value: letters, digits, '_'
/// and '-' only, so that no name can reach outside the output folder.
bool is_safe_scene_name(std::string_view scene) {
    if (scene.empty() || scene.size() > 128) {
        return false;
    }
    for (const char c : scene) {
        // Explicit ranges keep the test independent of the locale and turn down each byte of a
        // non-ASCII letter. A name such as "../menu" fails at its first dot.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

/// The cards of a state dump: path, tag and side, in the dump's order.
struct dumped_card {
    std::string path;
    int tag = 0;
    std::string side;
    double angle = 0.0;
};

// Nothing means that the dump could not be read; an empty list means a readable dump without
// usable cards. facesUp passes that difference on, pickPair does not.
std::optional<std::vector<dumped_card>> cards_of(std::string_view dump) try {
    std::string error;
    const std::optional<engine::json> state = engine::parse_json(dump, error);
    // The order of the tests matters: each one makes the next lookup valid, the object before its
    // key and the key before its type.
    if (!state || !state->is_object() || !state->contains("objects") ||
        !(*state)["objects"].is_array()) {
        return std::nullopt;
    }
    std::vector<dumped_card> cards;
    for (const engine::json& object : (*state)["objects"]) {
        if (!object.is_object() || !object.contains("card") || !object["card"].is_object()) {
            continue;
        }
        const engine::json& card = object["card"];
        // A missing flag counts as false, so a card is kept only when the dump states that it is
        // active and takes presses. The later clicks need such cards.
        if (!object.value("active", false) || !object.value("takes_presses", false)) {
            continue;
        }
        dumped_card c;
        c.path = object.value("path", "");
        c.tag = card.value("tag", -1);
        // A card without a side matches neither "Back" nor "Front", so pickPair and facesUp both
        // pass over it.
        c.side = card.value("side", "");
        c.angle = card.value("angle", 0.0);
        cards.push_back(std::move(c));
    }
    return cards;
} catch (const std::exception&) {
    // A field of another type than the game writes: not a dump of this game.
    return std::nullopt;
}

/// A path goes into a script line as one word.
bool is_script_word(std::string_view word) {
    // A space would split the path into two words and a line break would begin another script
    // line. pickPair skips a card with such a path and goes on looking.
    return !word.empty() && word.find_first_of(" \t\r\n#") == std::string_view::npos;
}

}  // namespace

std::vector<std::pair<int, int>> ImageSteps::sizesOf(std::string_view list_name) {
    std::vector<std::pair<int, int>> sizes;
    for (const list_rule& rule : rules()) {
        if (list_name == rule.name) {
            for (const size s : rule.sizes) {
                sizes.emplace_back(s.width, s.height);
            }
        }
    }
    return sizes;
}

bool ImageSteps::isOpaque(std::string_view list_name) {
    return list_name != "scenes_for_icon";
}

// A configured list is used as it stands, with no defaults added. An empty one falls back by name:
// the menu and then the scene of each level, in the order of `levels`, for scenes_for_cp_image;
// the icon scene for scenes_for_icon; the menu alone otherwise.
std::vector<std::string> ImageSteps::scenesOf(const std::vector<std::string>& list,
                                              std::string_view list_name) {
    if (!list.empty()) {
        return list;
    }
    if (list_name == "scenes_for_cp_image") {
        std::vector<std::string> scenes{"start_scene"};
        for (const level_row& level : levels) {
            scenes.emplace_back(level.scene);
        }
        return scenes;
    }
    if (list_name == "scenes_for_icon") {
        return {"GameIcon"};
    }
    return {"start_scene"};
}

// All or nothing: one missing folder or one bad scene name drops the shots already gathered. Shots
// come out by list, then scene, then language, then size, so one scene with two sizes gives two
// neighbouring shots for each language.
std::optional<std::vector<ImageShot>> ImageSteps::plan(const ConsoleConfig::Configuration& config) {
    std::vector<ImageShot> shots;
    for (const list_rule& rule : rules()) {
        const result<std::filesystem::path> folder = rule.folder();
        if (!folder) {
            engine::log_error(fmt::format("no output folder for {}", rule.name));
            return std::nullopt;
        }
        for (const std::string& scene : scenesOf(config.*rule.list, rule.name)) {
            if (!is_safe_scene_name(scene)) {
                engine::log_error(
                    fmt::format("{}: the scene name \"{}\" is not letters, digits, '_' and '-'",
                                rule.name, scene));
                return std::nullopt;
            }
            for (const char* language : LANGUAGES) {
                for (const size s : rule.sizes) {
                    ImageShot shot;
                    shot.list = rule.name;
                    shot.scene = scene;
                    shot.language = language;
                    shot.width = s.width;
                    shot.height = s.height;
                    // The language and the size in the name keep the shots of one scene apart: the
                    // feature picture of start_scene ends in "_1024x500.png" after its language.
                    shot.file = *folder /
                                fmt::format("{}_{}_{}x{}.png", scene, language, s.width, s.height);
                    shot.turn_a_pair = rule.turn_a_pair;
                    shots.push_back(std::move(shot));
                }
            }
        }
    }
    return shots;
}

// A shot without a caption for its scene and language keeps an empty one, which drawingOf takes to
// mean no band.
void ImageSteps::frame(std::vector<ImageShot>& shots, const StoreCaptions& captions) {
    for (ImageShot& shot : shots) {
        if (shot.list != STORE_LIST) {
            continue;
        }
        if (const std::string* caption = captions.captionOf(shot.scene, shot.language)) {
            shot.caption = *caption;
        }
    }
}

// Rounded to whole pixels once, here. launchScript subtracts the same number that capture_line
// writes, so window and band add up to the full height.
int ImageSteps::bandHeightOf(int height) {
    return static_cast<int>(std::lround(height * BAND_SHARE));
}

// Nothing means that the scene is launched directly. launchScript and drawScript both ask here, so
// a launch on the menu is always followed by the click that leaves it.
std::optional<std::string> ImageSteps::menuButtonOf(std::string_view scene) {
    const level_row* level = level_of_scene(scene);
    return level ? std::optional("main_canvas/" + std::string(level->button.name)) : std::nullopt;
}

std::optional<std::string> ImageSteps::captureButtonOf(std::string_view scene) {
    if (scene == "GameIcon") {
        return "icon_canvas/TakeShootBtn";
    }
    return std::nullopt;
}

namespace {

std::string through_menu(const std::optional<std::string>& menu_button) {
    return menu_button ? fmt::format("wait {}\nclick {}\n", ImageSteps::MENU_SECONDS, *menu_button)
                       : std::string();
}

/// A caption as one double-quoted word of a script line.
std::string script_quoted(std::string_view text) {
    // Quotes and backslashes each get a backslash in front, so the caption Say "hi" is written as
    // "Say \"hi\"" and its inner quotes do not end the word.
    std::string word = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            word.push_back('\\');
        }
        word.push_back(c);
    }
    return word + "\"";
}

/// The line that writes the drawing's picture: under its band when it has a caption.
std::string capture_line(const ImageDrawing& drawing, std::string_view screenshot) {
    if (drawing.caption.empty()) {
        return fmt::format("screenshot {}\n", screenshot);
    }
    return fmt::format("framed-screenshot {} {} {}\n", screenshot, drawing.band,
                       script_quoted(drawing.caption));
}

// `capture` brings its own line break, so "dump" starts on a new line. The dump comes last because
// its state line marks the end of the segment.
std::string still_script(std::string_view capture, const std::optional<std::string>& menu_button) {
    return fmt::format("{}wait {}\n{}dump\n", through_menu(menu_button), ImageSteps::SETTLE_SECONDS,
                       capture);
}

// The cards are clicked only after the settling wait, and the picture waits PAIR_SECONDS more for
// them to turn. Dumping after the capture records the cards in the state that was drawn.
std::string pair_script(std::string_view capture, const std::optional<std::string>& menu_button,
                        const std::pair<std::string, std::string>& pair) {
    return fmt::format("{}wait {}\nclick {}\nclick {}\nwait {}\n{}dump\n",
                       through_menu(menu_button), ImageSteps::SETTLE_SECONDS, pair.first,
                       pair.second, ImageSteps::PAIR_SECONDS, capture);
}

}  // namespace

std::string ImageSteps::stillScript(std::string_view screenshot,
                                    const std::optional<std::string>& menu_button) {
    return still_script(fmt::format("screenshot {}\n", screenshot), menu_button);
}

// There is no screenshot line here: the click on the button makes the picture, so its path is
// given in the dialog line beforehand. Two frames run before the state is dumped.
std::string ImageSteps::captureScript(std::string_view screenshot,
                                      std::string_view capture_button) {
    return fmt::format("wait {}\ndialog {}\nclick {}\nframes 2\ndump\n", SETTLE_SECONDS, screenshot,
                       capture_button);
}

std::string ImageSteps::pairScript(std::string_view screenshot,
                                   const std::optional<std::string>& menu_button,
                                   const std::pair<std::string, std::string>& pair) {
    return pair_script(fmt::format("screenshot {}\n", screenshot), menu_button, pair);
}

// Takes the same menu steps and settling wait that pair_script begins with, so the deal is read at
// the point where the pair will later be clicked.
std::string ImageSteps::dealScript(const std::optional<std::string>& menu_button) {
    return fmt::format("{}wait {}\ndump\n", through_menu(menu_button), SETTLE_SECONDS);
}

bool ImageSteps::showsWords(std::string_view scene) {
    return scene != "GameIcon";
}

// Keeps only what changes the picture and leaves out the list and the file, so that shots from
// different lists can share a drawing. A pair passed for a shot that does not turn one is ignored.
ImageDrawing ImageSteps::drawingOf(const ImageShot& shot,
                                   const std::optional<std::pair<std::string, std::string>>& pair) {
    ImageDrawing drawing;
    drawing.scene = shot.scene;
    // A scene without words gets the first language whatever the shot says: the GameIcon shots of
    // all languages, at one size and with the same icon choices, come down to one drawing.
    drawing.language = showsWords(shot.scene) ? shot.language : std::string(LANGUAGES[0]);
    drawing.width = shot.width;
    drawing.height = shot.height;
    if (shot.turn_a_pair) {
        drawing.pair = pair;
    }
    if (!shot.caption.empty()) {
        drawing.caption = shot.caption;
        drawing.band = bandHeightOf(shot.height);
    }
    if (captureButtonOf(shot.scene)) {
        drawing.icon_choices = shot.icon_choices;
    }
    return drawing;
}

// Sets the preferences on icon shots only. A non-empty value sends launchScript through the icon
// form; an empty one leaves the plain launch.
void ImageSteps::chooseIcon(std::vector<ImageShot>& shots, std::string_view prefs) {
    for (ImageShot& shot : shots) {
        if (captureButtonOf(shot.scene)) {
            shot.icon_choices = std::string(prefs);
        }
    }
}

std::string ImageSteps::launchScript(const ImageDrawing& drawing, std::string_view prefs,
                                     std::uint64_t seed) {
    // In this branch the `prefs` argument is not used: the icon's own preferences take its place.
    // The drawing's scene is not named either, since the form's Play button opens the preview.
    if (!drawing.icon_choices.empty()) {
        // The form at the game's own first window, whose Play the preview then holds at its
        // size: the form lays its buttons out for a window of that shape.
        return fmt::format(
            "size {} {}\nlanguage {}\nprefs {}\nseed {}\nscene GameIconGenerator\nframes "
            "2\nclick {}\nframes 2\nsize {} {}\n",
            FORM_WIDTH, FORM_HEIGHT, drawing.language, drawing.icon_choices, seed, ICON_FORM_PLAY,
            drawing.width, drawing.height);
    }
    // A level starts from the menu, and the draw script's first click then opens it. The view may
    // point into `drawing`, which outlives its use here.
    const std::string_view scene =
        menuButtonOf(drawing.scene) ? std::string_view("start_scene") : drawing.scene;
    // The window is shorter by the band: with a band of 200, a 1080x1920 drawing runs at
    // 1080x1720, and the framed screenshot makes up the rest.
    return fmt::format("size {} {}\nlanguage {}\nprefs {}\nseed {}\nscene {}\n", drawing.width,
                       drawing.height - drawing.band, drawing.language, prefs, seed, scene);
}

std::string ImageSteps::drawScript(const ImageDrawing& drawing, std::string_view screenshot) {
    const std::optional<std::string> menu_button = menuButtonOf(drawing.scene);
    if (drawing.pair) {
        return pair_script(capture_line(drawing, screenshot), menu_button, *drawing.pair);
    }
    // The icon preview saves its own capture and is never a store screenshot: no band.
    if (const std::optional<std::string> capture_button = captureButtonOf(drawing.scene)) {
        return captureScript(screenshot, *capture_button);
    }
    return still_script(capture_line(drawing, screenshot), menu_button);
}

// Finds the first card that completes a pair, in the dump's order: for face-down tags 3, 5, 5, 3
// it returns the second and third cards. An unreadable dump and a deal without a pair both give
// nothing.
std::optional<std::pair<std::string, std::string>> ImageSteps::pickPair(std::string_view dump) {
    const std::optional<std::vector<dumped_card>> cards = cards_of(dump);
    if (!cards) {
        return std::nullopt;
    }
    // Points into `cards`, which must stay unchanged while the map is in use.
    std::map<int, const dumped_card*> first_of_tag;
    for (const dumped_card& card : *cards) {
        if (card.side != "Back" || !is_script_word(card.path)) {
            continue;
        }
        // try_emplace leaves an existing entry alone, so the earlier card of the tag stays and is
        // returned first.
        const auto [seen, fresh] = first_of_tag.try_emplace(card.tag, &card);
        if (!fresh) {
            return std::pair{seen->second->path, card.path};
        }
    }
    return std::nullopt;
}

// Returns -1 for an unreadable dump, apart from 0 for one with no face up. A card still turning,
// say at 90 degrees, is not counted; the limit of 179 leaves room for an angle that ends just
// short of 180.
int ImageSteps::facesUp(std::string_view dump) {
    const std::optional<std::vector<dumped_card>> cards = cards_of(dump);
    if (!cards) {
        return -1;
    }
    int up = 0;
    for (const dumped_card& card : *cards) {
        // A card resting on its face shows it at 180 degrees.
        if (card.side == "Front" && card.angle > 179.0) {
            ++up;
        }
    }
    return up;
}

}  // namespace Core
