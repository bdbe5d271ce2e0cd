#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reskin/build/console_config.hpp"
#include "reskin/store/store_captions.hpp"

namespace Core {

/// One picture the console's image steps make: a scene rendered by the game in one language
/// at one window size, written as `SCENE_LANG_WxH.png` into its output folder.
struct ImageShot {
    std::string list;  // the configuration's list it comes from ("scenes_for_feature", …)
    std::string scene;
    std::string language;  // "en", "ru" or "ar"
    int width = 0;         // pixels
    int height = 0;        // pixels
    std::filesystem::path file;
    bool turn_a_pair = false;  // a level is shown dealt with one pair turned face up
    /// Drawn in a band across the top of the picture; empty for a picture without one.
    std::string caption;
    /// For the icon preview: the preferences file (in the game's working folder) holding the
    /// icon form's choices of the reskin's icon package, through whose Play the scene is
    /// opened; empty for the scene as the data path builds it.
    std::string icon_choices;
};

/// What decides the pixels of a picture: two shots with equal drawings are the same picture,
/// drawn once and written to both files.
struct ImageDrawing {
    std::string scene;
    std::string language;  // the language it is drawn in
    int width = 0;
    int height = 0;
    /// The two cards turned face up before the capture, for a dealt level's store screenshot.
    std::optional<std::pair<std::string, std::string>> pair;
    /// The caption of the band above the scene, and the band's height in pixels (0: none);
    /// the scene is drawn in the height below it.
    std::string caption;
    int band = 0;
    /// The icon form's choices the icon preview is opened with (ImageShot::icon_choices).
    std::string icon_choices;

    bool operator==(const ImageDrawing&) const = default;
};

/// The console's image steps: which pictures the configuration's scene lists ask for, and the
/// scripts that the game runs headless to draw them.
class ImageSteps {
  public:
    static constexpr const auto& LANGUAGES = StoreCaptions::LANGUAGES;
    /// Game time in seconds before a capture: a level deals its cards after 1.5 s and has
    /// faded in by then; the menu has too.
    static constexpr double SETTLE_SECONDS = 2.0;
    /// Game time in seconds after the second card of a pair is clicked: a card turns to its
    /// face in 0.4 s, and a matched pair starts fading out 0.5 s after the click.
    static constexpr double PAIR_SECONDS = 0.45;
    /// Game time in seconds the menu is given before one of its buttons is pressed.
    static constexpr double MENU_SECONDS = 1.0;
    /// The list whose pictures are the store screenshots, the ones that may have a caption.
    static constexpr const char* STORE_LIST = "scenes_for_cp_image";
    /// The icon form's button that opens the icon preview with the form's choices.
    static constexpr const char* ICON_FORM_PLAY = "reskin_canvas/actions/Play";
    /// The window, in pixels, the icon form is laid out in before its Play (the game's own).
    static constexpr int FORM_WIDTH = 1280;
    static constexpr int FORM_HEIGHT = 720;
    /// A caption band's height as a share of its picture's height.
    static constexpr double BAND_SHARE = 0.15;

    /// The sizes (width, height) in pixels of the pictures of the list `list_name`; none for
    /// a list that is not the configuration's.
    static std::vector<std::pair<int, int>> sizesOf(std::string_view list_name);
    /// True for the pictures of `list_name` that the stores take as they are (the feature
    /// graphic, the store screenshots, the splash screens), which they want opaque: written
    /// without alpha (PNG colour type 2). The icon keeps its alpha: its corners are cut out.
    static bool isOpaque(std::string_view list_name);
    /// The list's scene names, or its default when it is empty.
    static std::vector<std::string> scenesOf(const std::vector<std::string>& list,
                                             std::string_view list_name);
    /// Every picture of the feature, store screenshot, splash and icon lists, in that order,
    /// each scene in English, Russian and Arabic; nothing (with an error line) when an output
    /// folder cannot be had or a scene name cannot make a file name.
    static std::optional<std::vector<ImageShot>> plan(const ConsoleConfig::Configuration& config);

    /// Gives each store screenshot whose scene `captions` names its caption in its language.
    static void frame(std::vector<ImageShot>& shots, const StoreCaptions& captions);
    /// The height in pixels of the caption band of a picture `height` pixels high.
    static int bandHeightOf(int height);

    /// The start menu's button that opens `scene`, for the levels; nothing for other scenes.
    /// A level is reached through the menu as a player reaches it, because the menu's boot is
    /// what gives the level the reskin's colours.
    static std::optional<std::string> menuButtonOf(std::string_view scene);
    /// The button of `scene` that saves its own capture (the icon preview's, which keys its
    /// mask colour out and leaves itself out of the picture), or none.
    static std::optional<std::string> captureButtonOf(std::string_view scene);
    /// The script that waits for the scene to settle, answers the save dialog with
    /// `screenshot`, presses `capture_button` and prints the state.
    static std::string captureScript(std::string_view screenshot, std::string_view capture_button);
    /// The script that (through `menu_button` when given) waits for the scene to settle,
    /// writes `screenshot` and prints the state.
    static std::string stillScript(std::string_view screenshot,
                                   const std::optional<std::string>& menu_button);
    /// The script that waits for the deal, turns the two cards at `pair`, writes `screenshot`
    /// while both show their faces, and prints the state.
    static std::string pairScript(std::string_view screenshot,
                                  const std::optional<std::string>& menu_button,
                                  const std::pair<std::string, std::string>& pair);
    /// False for a scene that draws no words, so that its picture is the same in every
    /// language: the icon preview, whose only text is a message shown when saving fails.
    static bool showsWords(std::string_view scene);
    /// The drawing of `shot`, with `pair` turned when the shot turns one, under its caption's
    /// band when it has one.
    static ImageDrawing drawingOf(const ImageShot& shot,
                                  const std::optional<std::pair<std::string, std::string>>& pair);

    /// Gives each icon preview shot (a scene with a capture button) the icon form's choices
    /// kept in the preferences file `prefs`, so that it shows the reskin's own icon.
    static void chooseIcon(std::vector<ImageShot>& shots, std::string_view prefs);

    /// The lines that start a picture of `drawing` in a game that has drawn others before, as a
    /// new launch of it with `--window`, `--lang`, `--prefs PREFS`, `--seed SEED` and
    /// `--scene` would: the scene is the start menu for a level, which the script then opens.
    /// The window leaves out the height of the drawing's band. An icon preview with the icon
    /// form's choices is opened from the form, launched with those choices in place of PREFS,
    /// by its Play, as a designer opens it.
    static std::string launchScript(const ImageDrawing& drawing, std::string_view prefs,
                                    std::uint64_t seed);
    /// The script that (through `menu_button` when given) waits for the scene to settle and
    /// prints the state, whose deal `pickPair` reads: the still script without its picture.
    static std::string dealScript(const std::optional<std::string>& menu_button);
    /// The script that draws `drawing` into `screenshot` once it has been launched, and prints
    /// the state; a drawing with a caption is written under its band.
    static std::string drawScript(const ImageDrawing& drawing, std::string_view screenshot);

    /// The paths of two face-down cards of one tag in a state dump, the first such tag in the
    /// dump's order; nothing when the scene holds no such pair (it is not a dealt level).
    static std::optional<std::pair<std::string, std::string>> pickPair(std::string_view dump);
    /// How many cards of a state dump rest on their face; -1 when the dump does not parse.
    static int facesUp(std::string_view dump);
};

}  // namespace Core
