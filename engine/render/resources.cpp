#include "engine/render/resources.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <fcntl.h>

#include <map>
#include <set>

#include "engine/core/log.hpp"
#include "engine/formats/picture.hpp"
#include "engine/io/file_io.hpp"
#include "engine/io/folder_swap.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/render/font.hpp"
#include "engine/render/resource_listing.hpp"

namespace engine::resources {
namespace {

// Pictures and fonts stay loaded for the process: levels reload often and share them.
std::map<std::string, sprite_ptr>& sprite_cache() {
    static std::map<std::string, sprite_ptr> cache;
    return cache;
}

std::map<std::string, std::shared_ptr<font>>& font_cache() {
    static std::map<std::string, std::shared_ptr<font>> cache;
    return cache;
}

sprite_ptr decode_file(const std::filesystem::path& path) {
    const std::string key = path.lexically_normal().string();
    if (auto it = sprite_cache().find(key); it != sprite_cache().end()) {
        return it->second;
    }
    auto bytes = read_file_bytes(path);
    if (!bytes) {
        log_error("Could not load picture '" + key + "': the file cannot be read");
        return nullptr;
    }
    std::string error;
    auto pic = decode_picture(*bytes, error);
    if (!pic) {
        log_error("Could not load picture '" + key + "': " + error);
        return nullptr;
    }
    auto s = make_sprite(pic->width, pic->height, std::move(pic->rgba), path.stem().string());
    // Once drawn, the picture lives in the renderer's copy; the file is read again if the pixels
    // are wanted later (or the renderer is made anew).
    s->get_texture()->set_reloadable([path, w = pic->width, h = pic->height] {
        std::string ignored;
        auto again = read_file_bytes(path);
        auto decoded = again ? decode_picture(*again, ignored) : std::nullopt;
        if (!decoded || decoded->width != w || decoded->height != h) {
            return std::vector<unsigned char>(static_cast<std::size_t>(w) * h * 4, 0);
        }
        return std::move(decoded->rgba);
    });
    sprite_cache()[key] = s;
    return s;
}

/// Removes what a killed replacement of the folder left in and beside it (a card set that
/// fetch-graphics stages apart and swaps in), once per folder in a process, before it is first
/// listed: the listing leaves such names out anyway, and this keeps them from piling up.
void sweep_once(const std::filesystem::path& folder) {
    static std::set<std::string> swept;
    if (!swept.insert(folder.lexically_normal().string()).second) {
        return;
    }
    const unique_fd parent(
        ::open(folder.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (parent) {
        sweep_unfinished_swaps(parent.get(), folder.filename().string());
    }
}

}  // namespace

void set_data_path(std::filesystem::path path) {
    engine::set_data_path(std::move(path));
}

const std::filesystem::path& data_path() {
    return engine::data_path();
}

std::optional<std::vector<unsigned char>> read_bytes(std::string_view relative_path) {
    return read_file_bytes(data_path() / relative_path);
}

sprite_ptr load_sprite(std::string_view relative_path) {
    return decode_file(data_path() / relative_path);
}

sprite_ptr load_sprite_file(const std::filesystem::path& path) {
    return decode_file(path);
}

std::vector<sprite_ptr> load_all_sprites(std::string_view folder) {
    std::vector<sprite_ptr> out;
    const std::filesystem::path dir = data_path() / "Resources" / folder;
    sweep_once(dir);
    for (const auto& file : list_resource_folder(dir)) {
        auto bytes = read_file_bytes(file);
        if (!bytes || detect_picture_format(*bytes) == picture_format::unknown) {
            continue;  // not a picture (a licence note, a stray file)
        }
        if (auto s = decode_file(file)) {
            out.push_back(std::move(s));
        }
    }
    return out;
}

std::shared_ptr<font> load_font(std::string_view resource_path, int point_size) {
    std::filesystem::path rel = std::filesystem::path("Resources") / resource_path;
    if (!rel.has_extension()) {
        rel += ".ttf";
    }
    const std::string key = rel.string() + "@" + std::to_string(point_size);
    if (auto it = font_cache().find(key); it != font_cache().end()) {
        return it->second;
    }
    if (TTF_WasInit() == 0 && TTF_Init() != 0) {
        log_error(std::string("Could not start the font engine: ") + TTF_GetError());
        return nullptr;
    }
    auto bytes = read_file_bytes(data_path() / rel);
    if (!bytes) {
        log_error("Could not load font '" + (data_path() / rel).string() + "'");
        return nullptr;
    }
    auto owned = std::make_shared<std::vector<unsigned char>>(std::move(*bytes));
    SDL_RWops* rw = SDL_RWFromConstMem(owned->data(), static_cast<int>(owned->size()));
    TTF_Font* handle = rw != nullptr ? TTF_OpenFontRW(rw, 1, point_size) : nullptr;
    if (handle == nullptr) {
        log_error("Could not load font '" + (data_path() / rel).string() + "': " + TTF_GetError());
        return nullptr;
    }
    auto f = std::make_shared<font>(handle, rel.stem().string(), point_size, owned);
    font_cache()[key] = f;
    return f;
}

// Fonts held elsewhere stay alive through their shared pointers; loading the same one again then
// makes a second object.
void clear_cache() {
    sprite_cache().clear();
    font_cache().clear();
}

}  // namespace engine::resources
