#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "frontend/user_data.hpp"

/// The dialog that asks the player to rate the app in the store. It lives on the object that
/// carries its own canvas (one unit per window pixel): the canvas's enabled state is the
/// dialog's visibility. Its panel is the child "bg", fitted to 80 % of the screen every time
/// the window size changes. Whether it opens on its own is decided by pacing rules over the
/// stored history, the launch count, the level counters and the connectivity probe; its answers
/// are recorded in `user_data`. Main thread only.
class rate_us : public engine::component {
  public:
    /// What the dialog's caller is told when the dialog closes.
    using closed_callback = std::function<void()>;
    /// The answers, as the stored data records them (Never = 0, Later = 1).
    using RateUsParam = user_data::RateUsParam;

    /// Smallest wait between two prompts after an answer other than Never, in days.
    static constexpr double WAIT_DAYS = 3.0;
    /// Share of the screen's width and height the panel may fill, 0..1.
    static constexpr float SCREEN_SHARE = 0.8f;

    // Set in the scene.
    /// Background picture of the panel; replaced at start by the `RateUsBackground` slot when
    /// that slot holds a sprite. May be null (nothing to replace).
    engine::image* backGround = nullptr;

    /// Screen size in pixels seen on the last frame (0 until the first frame).
    std::int32_t lastWidth = 0;
    std::int32_t lastHeight = 0;
    /// The panel is fitted to the screen on the next frame.
    bool update_size = false;

    /// Opens the dialog when `force` is set or the pacing rules allow it; true when the dialog
    /// is now shown. `closed_action` is called once when the dialog closes through an answer
    /// (a forced call replaces a stored callback, which is then never called). Stores nothing.
    bool Show(closed_callback closed_action, bool force);
    /// Closes the dialog, then calls the stored callback (if any) once and forgets it.
    void Hide();

    /// Answer handlers: each records its answer in `user_data`, then hides the dialog.
    /// Rate records Later and then opens the store page.
    void RateClicked();
    void NeverClicked();
    void LaterClicked();
    /// A press on the backdrop around the panel.
    void OutsideClicked();
    /// The board calls this when the back key goes down while its dialog is shown.
    void BackClicked();

    /// True while a caller's callback is stored, which is what the pacing rules take as shown.
    bool is_shown() const { return static_cast<bool>(_closed_action); }

    /// The store page of this app: https on the store host (a setting), path
    /// "/store/apps/details", query `id` = the percent-encoded bundle identifier.
    static std::string store_page_link();
    /// Opens `store_page_link()` through the app services; false when it could not be opened.
    static bool open_store_page();

    void start() override;
    void update() override;

  private:
    /// Enables or disables the canvas on the dialog's own object (asserts that one is there).
    void set_canvas_enabled(bool enabled);
    /// Scales "bg" uniformly to the largest size within 80 % of the screen, from its authored
    /// size, so repeated fits do not compound.
    void fit_panel_to_screen();
    /// The pacing rules, in their order; true when the dialog may open on its own.
    bool pacing_allows_showing() const;

    closed_callback _closed_action;
};
