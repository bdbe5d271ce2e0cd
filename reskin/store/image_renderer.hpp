#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "reskin/store/image_steps.hpp"

namespace Core {

/// Draws the console's pictures with the game itself: `memory-game --headless` with the data
/// path's look. A first launch leaves the preferences that every picture starts from (on the
/// very first launch the easy level deals every attempt as a match). Then one game a language
/// reads the deals of the store screenshots' levels, and one game a language draws every
/// picture of that language in turn, each as a new launch would, from its own copy of those
/// preferences and the same seed, so that no picture changes another. Shots with the same
/// drawing (scene, size, language where the scene shows words, the pair turned) are drawn
/// once and written to each of their files.
class ImageRenderer {
  public:
    enum class Outcome {
        written,
        no_such_scene,  // the game does not know the scene; nothing written, no error line
        failed,         // an error line says why
    };

    /// `game`: the memory-game program; `work_folder`: an existing private folder for the
    /// scripts, the preferences and the pictures before they move into place.
    ImageRenderer(std::filesystem::path game, std::filesystem::path work_folder,
                  std::uint64_t seed);

    /// Draws `shots` into their files, each replaced in one rename, in the order given, and
    /// calls `written` after each file. On a failure the files before the shot that failed
    /// are written still; `failed` is that shot's index.
    Outcome render(const std::vector<ImageShot>& shots,
                   const std::function<void(const ImageShot&)>& written, std::size_t& failed);

  private:
    /// One launch in a game's script: what it draws or reads, and its script lines.
    struct segment {
        std::size_t shot;  // the first shot it serves, for the error lines
        std::string script;
    };
    /// What a game run of segments left: how many segments ended (each prints one state
    /// line), their state lines, and the run's failure if any.
    struct run_report {
        std::vector<std::string> dumps;
        Outcome outcome = Outcome::written;
        std::string error;  // the error line for Outcome::failed
    };

    /// A segment's place in its group's run: the group and the index there.
    struct slot {
        std::size_t group = 0;
        std::size_t index = 0;
    };
    /// The launches planned for the games of one pass (the deals, or the drawings): each
    /// language group's segments, the distinct items they draw or read with each one's slot,
    /// and each shot's item.
    struct run_plan {
        std::vector<std::vector<segment>> groups =
            std::vector<std::vector<segment>>(std::size(ImageSteps::LANGUAGES));
        std::vector<ImageDrawing> items;
        std::vector<slot> slots;           // one an item
        std::vector<std::size_t> of_shot;  // the item of each shot (0 for a shot without one)
    };

    /// Whether the segment at `at` ended on its state line.
    static bool finished(const std::vector<run_report>& reports, const slot& at);
    /// Reports what stopped a run at `shot` (its index into `failed`); the outcome to return.
    static Outcome stopped(const run_report& report, std::size_t shot, std::size_t& failed);
    /// Gives `drawing` a run of its own in its language's group, from a fresh copy of the
    /// first launch's preferences, followed by the script lines `then`; false when the copy
    /// failed (logged).
    bool plan_run(run_plan& plan, std::size_t shot, const ImageDrawing& drawing,
                  const std::string& then);
    /// Plans a deal to read for each distinct level of the shots that turn a pair up.
    bool plan_deals(const std::vector<ImageShot>& shots, run_plan& deals);
    /// The outcome to stop with when a deal was not read, else nothing.
    static std::optional<Outcome> first_unread_deal(const std::vector<ImageShot>& shots,
                                                    const run_plan& deals,
                                                    const std::vector<run_report>& reports,
                                                    std::size_t& failed);
    /// Plans each distinct drawing once, a shot that turns a pair up with the pair its deal
    /// showed.
    bool plan_drawings(const std::vector<ImageShot>& shots, const run_plan& deals,
                       const std::vector<run_report>& deal_reports, run_plan& draws);
    /// Rewrites without alpha each drawn picture that a store takes; the error of each drawing
    /// that could not be (empty for the others).
    std::vector<std::string> make_store_pictures_opaque(
        const std::vector<ImageShot>& shots, const run_plan& draws,
        const std::vector<run_report>& reports) const;
    /// Moves each shot's picture into its file, in the order of the shots, after its checks.
    Outcome place_all(const std::vector<ImageShot>& shots, const run_plan& draws,
                      const std::vector<run_report>& reports,
                      const std::vector<std::string>& opaque_errors,
                      const std::function<void(const ImageShot&)>& written, std::size_t& failed);

    /// Runs one game a language on the segments of that language, at the same time; a report
    /// per group, in the order of `groups`.
    std::vector<run_report> run_groups(const std::vector<ImageShot>& shots,
                                       const std::vector<std::vector<segment>>& groups,
                                       std::string_view name);
    run_report run_segments(const std::vector<ImageShot>& shots,
                            const std::vector<segment>& segments, const std::string& script_file,
                            const std::string& prefs);
    /// A fresh copy of the first launch's preferences under `name` in the work folder.
    bool copy_played_prefs(const std::string& name, std::string& error) const;
    std::string next_prefs();
    bool place(const ImageShot& shot, const std::filesystem::path& drawn);
    /// Launches the game once on the menu and keeps the preferences it leaves.
    bool play_once();

    std::filesystem::path _game;
    std::filesystem::path _work;
    std::uint64_t _seed;
    std::size_t _prefs_made = 0;
};

}  // namespace Core
