#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/texture.hpp"

namespace engine {

class font;

/// The game's data path: assets are read only through these functions.
namespace resources {

/// The app services' data path (one setting for the whole program).
void set_data_path(std::filesystem::path path);
const std::filesystem::path& data_path();

/// The bytes of a file under the data path (through SDL_RWops), or nullopt.
std::optional<std::vector<unsigned char>> read_bytes(std::string_view relative_path);

/// A picture under the data path ("game_backround.png"); an error line naming the file and an
/// empty sprite when it is missing or does not decode.
sprite_ptr load_sprite(std::string_view relative_path);
/// A picture file anywhere (the authoring tool's picks); same failure rule.
sprite_ptr load_sprite_file(const std::filesystem::path& path);
/// Every PNG and JPEG of `Resources/<folder>/`, in file-name order, never one whose name starts
/// with '.' (a writer's unfinished file); undecodable files are skipped with an error line each.
/// The first call for a folder first removes what a killed replacement of it left (see
/// `sweep_unfinished_swaps`).
std::vector<sprite_ptr> load_all_sprites(std::string_view folder);
/// A TrueType font by resource path ("Fonts/Oswald"), ".ttf" added when it has no extension.
std::shared_ptr<font> load_font(std::string_view resource_path, int point_size);

/// Forgets every cached picture and font (tests measuring cold loads).
void clear_cache();

}  // namespace resources
}  // namespace engine
