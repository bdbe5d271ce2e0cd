#pragma once

#include <filesystem>
#include <string>

#include "engine/core/color.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/result.hpp"
#include "engine/core/routine.hpp"
#include "engine/formats/picture.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"

/// The icon preview of the scene "GameIcon": lays the icon record's pictures and colours onto
/// the four quarters, holds the window at 512 × 512 pixels, and on request saves the window as a
/// PNG in which the mask colour has become transparent.
class MBGameIconEditor : public engine::component {
  public:
    /// The side of the icon, of the window that shows it and of the saved file, in pixels.
    static constexpr int ICON_SIZE = 512;

    // Set in the scene: a picture element and a colour element for each quarter.
    engine::image* LeftTopSprite = nullptr;
    engine::image* LeftTopColor = nullptr;
    engine::image* RightTopSprite = nullptr;
    engine::image* RightTopColor = nullptr;
    engine::image* LeftBottomSprite = nullptr;
    engine::image* LeftBottomColor = nullptr;
    engine::image* RightBottomSprite = nullptr;
    engine::image* RightBottomColor = nullptr;
    /// The capture button, hidden while a capture runs.
    engine::object* TakeShootBtn = nullptr;
    /// Its colour is the key colour that the capture turns transparent.
    engine::image* Mask = nullptr;
    /// One line telling what became of the last capture; may be null.
    engine::text* Message = nullptr;

    /// Applies the icon record to the quarters (an empty slot leaves its element as built).
    void start() override;
    /// Holds the window at 512 × 512, not full screen, while the mask is shown (hidden, the
    /// scene draws the unmasked square at any size); in reskin mode the back key returns to
    /// the icon form.
    void update() override;

    /// Button action: starts the capture routine, unless one is running.
    void TakeShoot();
    /// The file the last capture wrote; empty when none has.
    const std::string& lastSavedPath() const { return _last_saved; }

    /// True when `b` is approximately `a`: |b − a| below the larger of 0.000001 × max(|a|, |b|)
    /// and 8 × the float epsilon.
    static bool approximately_equal(float a, float b);
    /// The 512 × 512 rectangle at the frame's lower-left corner, top row first; what a frame
    /// smaller than that lacks is transparent.
    static engine::picture icon_from_frame(const engine::picture& frame);
    /// Sets every pixel whose four channels (0..255, read as 0..1) each approximately equal the
    /// key colour's to (0, 0, 0, 0).
    static void key_out(engine::picture& icon, engine::color key);

  private:
    /// Hides the button, asks where to save, waits for the frame to be drawn without it, reads
    /// it, keys out the mask colour, writes the PNG and shows the button again.
    engine::routine TakeShootAction();
    /// Writes the icon to `path` through a temporary file beside it, or says why it could not.
    static result<void> write_icon(const engine::picture& icon, const std::filesystem::path& path);
    void show_button(bool shown);
    void show_message(const std::string& line);

    bool _capturing = false;
    std::string _last_saved;
};
