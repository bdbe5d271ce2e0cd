#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/result.hpp"
#include "engine/formats/picture.hpp"
#include "reskin/store/icon_art.hpp"

namespace Core {

/// Draws the icon scene "GameIcon" with the game itself, headless and without its mask, from an
/// icon package: the package's pictures and colours become the icon form's remembered choices,
/// and the form's Play opens the scene, drawn at 1024 × 1024 four times in one run: whole; with
/// transparent pictures (the colours alone); and the pictures over black and over white, from
/// which their own transparency comes back.
class IconRenderer {
  public:
    /// The side of every drawing, the largest icon of any store.
    static constexpr int SIDE = 1024;

    /// `game`: the memory-game program; `work`: an existing private folder for its scripts,
    /// preferences and pictures; `package`: the icon package, or nothing for the scene as the
    /// data path builds it. The error is one line when it could not.
    static result<IconArt> Render(const std::filesystem::path& game,
                                  const std::optional<std::filesystem::path>& package,
                                  const std::filesystem::path& work);

    /// Writes the icon form's remembered choices of `package` (its pictures, as files in `work`,
    /// and its colours) into the preferences database `prefs`, so that a game launched with it
    /// opens the icon form, and the form's Play the scene, with the package's icon. The one
    /// line that says why when the package is refused or the choices cannot be written.
    static result<void> WriteFormChoices(const std::filesystem::path& package,
                                         const std::filesystem::path& work,
                                         const std::filesystem::path& prefs);

    /// The pixels of a drawing over black and the same over white, as straight-alpha RGBA.
    static engine::picture RecoverAlpha(const engine::picture& over_black,
                                        const engine::picture& over_white);
};

}  // namespace Core
