#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/color.hpp"
#include "engine/core/result.hpp"
#include "engine/formats/picture.hpp"
#include "reskin/store/icon_art.hpp"

namespace Core {

/// The launcher and store icons of a build, made from the icon's art (drawn by the icon scene,
/// or one square picture of at least 512 × 512): the Android launcher icons (legacy square and
/// round, and the adaptive icon's layers at every density), the store icon as a full opaque
/// square, an iOS-style `AppIcon.appiconset` with no alpha channel at all, and the desktop's
/// hicolor sizes.
class IconSet {
  public:
    /// An Android launcher icon: its folder and side in pixels.
    struct AndroidIcon {
        std::string folder;
        int pixels = 0;
    };
    /// One entry of the asset catalogue's Contents.json.
    struct IosIcon {
        std::string idiom;  // "iphone", "ipad", "ios-marketing"
        std::string size;   // points, "20x20", "83.5x83.5"
        std::string scale;  // "1x", "2x", "3x"
        int pixels = 0;     // side of the file
    };

    /// The least side of a source picture, in pixels.
    static constexpr int MIN_SOURCE_SIDE = 512;
    static constexpr const char* ANDROID_ICON_NAME = "ic_launcher.png";
    static constexpr const char* ANDROID_ROUND_NAME = "ic_launcher_round.png";
    static constexpr const char* BACKGROUND_LAYER_NAME = "ic_launcher_background.png";
    static constexpr const char* FOREGROUND_LAYER_NAME = "ic_launcher_foreground.png";
    static constexpr const char* MONOCHROME_LAYER_NAME = "ic_launcher_monochrome.png";
    /// The adaptive icon's descriptions, ic_launcher.xml and ic_launcher_round.xml.
    static constexpr const char* ADAPTIVE_FOLDER = "mipmap-anydpi-v26";
    /// The desktop's icon theme folder; its pictures are named as the desktop entries' icon.
    static constexpr const char* DESKTOP_FOLDER = "hicolor";
    static constexpr const char* DESKTOP_ICON_NAME = "memory-game.png";
    static constexpr const char* STORE_ICON_NAME = "playstore-icon.png";
    static constexpr int STORE_ICON_SIDE = 512;
    static constexpr const char* IOS_SET_NAME = "AppIcon.appiconset";

    static const std::vector<AndroidIcon>& AndroidIcons();
    /// The side of the adaptive icon's layers (108 dp) in the folder of `icon` (48 dp).
    static int LayerPixels(const AndroidIcon& icon);
    static const std::vector<int>& DesktopSizes();
    /// The desktop icon of `pixels` a side, relative to the set's folder.
    static std::string DesktopFile(int pixels);
    static const std::vector<IosIcon>& IosIcons();
    /// The file name of an iOS icon of `pixels` a side ("Icon-40.png"); entries of one size
    /// share it.
    static std::string IosFileName(int pixels);

    /// Checks and decodes the source: a PNG or JPEG, square, at least 512 × 512; otherwise the
    /// error is one line naming the file and the problem.
    static result<engine::picture> ReadSource(const std::filesystem::path& path);

    /// Decodes a picture as the icon steps take one: a PNG, and a CMYK or YCCK JPEG (whose inks
    /// stb_image turns into RGB, as Adobe's tools store them), with stb_image; any other JPEG as
    /// the game decodes it; the error is the decoder's reason when it does not decode. The
    /// caller checks the size from the header first.
    static result<engine::picture> DecodePicture(std::span<const unsigned char> bytes);
    /// True for a JPEG of four colour components (CMYK or YCCK), which the game's own decoder
    /// hands over as red, green, blue and alpha, and so draws in other colours.
    static bool IsInkJpeg(std::span<const unsigned char> bytes);

    /// PNG bytes of `pixels` of `channels` (3: colour type 2, 4: colour type 6) a pixel.
    static result<void> EncodePng(const unsigned char* pixels, int side, int channels,
                                  std::vector<unsigned char>& out);

    /// Writes the whole set for `art` into `output` (made or replaced whole): everything is
    /// written into a fresh folder beside it, which then takes its place in one exchange, so a
    /// failure leaves the previous set as it was. What a store wants opaque is flattened over
    /// `background`. Returns the files written (relative to `output`), or why it failed;
    /// `sheet`, when given, receives the pictures written, in groups, for a contact sheet.
    static result<std::vector<std::string>> Write(
        const IconArt& art, const std::filesystem::path& output, engine::color background,
        std::vector<std::vector<engine::picture>>* sheet = nullptr);
    /// The set of one picture, which is the whole icon and its foreground over `background`.
    static result<std::vector<std::string>> Write(const engine::picture& source,
                                                  const std::filesystem::path& output,
                                                  engine::color background);
    /// The two adaptive icon descriptions, naming the layers of every density.
    static std::string AdaptiveXml();

    // These three answer nothing when there is nothing to find, which is no failure.
    /// The newest PNG file directly in `folder` (by modification time, then name); nothing
    /// when it holds none.
    static std::optional<std::filesystem::path> NewestPng(const std::filesystem::path& folder);
    /// The newest icon package (`.icon`) directly in `folder`; nothing when it holds none.
    static std::optional<std::filesystem::path> NewestPackage(const std::filesystem::path& folder);
    /// The top-left quarter's colour of the icon props kept in the reskin's icons folder: its
    /// `props.json`, else the one inside its newest `.icon` package. Nothing when there are no
    /// icon props or they hold no valid `TopLeftColor`.
    static std::optional<engine::color> IconPropsBackground(const std::filesystem::path& icons);
};

}  // namespace Core
