#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "reskin/tooling/image_steps.hpp"

namespace Core {

/// Draws the console's pictures with the game itself: `memory-game --headless` with the data
/// path's look, one run a picture (two for a store screenshot of a level: one to read the
/// deal, one to turn a pair of it), each run from the same preferences, those of a game
/// launched once, so that no run changes the deal of another.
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

    /// Draws `shot` into its file, replacing what is there in one rename.
    Outcome render(const ImageShot& shot);

  private:
    /// Runs the game on the script text for `shot`; the run's outputs, or nothing with an
    /// error line (or quietly for an unknown scene, with `unknown_scene` set).
    bool run_game(const ImageShot& shot, const std::string& script, std::string& out,
                  bool& unknown_scene);
    bool place(const ImageShot& shot);
    /// Launches the game once on the menu and keeps the preferences it leaves.
    bool play_once();

    std::filesystem::path _game;
    std::filesystem::path _work;
    std::uint64_t _seed;
    bool _played = false;  // the preferences of one launch are kept in the work folder
};

}  // namespace Core
