// The web's back-end of the resource listing: the data package cannot be listed (nor can a
// phone's app bundle), so each folder's index, written when the package is made, names its files.

#include <SDL.h>

#include <algorithm>
#include <string>

#include "engine/render/resource_listing.hpp"

namespace engine::resources {

std::vector<std::filesystem::path> list_resource_folder(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    SDL_RWops* rw = SDL_RWFromFile((dir / folder_index_name).string().c_str(), "rb");
    if (rw == nullptr) {
        return files;
    }
    std::string text(static_cast<std::size_t>(std::max<Sint64>(0, SDL_RWsize(rw))), '\0');
    const std::size_t got = text.empty() ? 0 : SDL_RWread(rw, text.data(), 1, text.size());
    SDL_RWclose(rw);
    text.resize(got);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string name = text.substr(start, end - start);
        // Only plain names: an index never points outside its folder, nor names a hidden file.
        if (!name.empty() && name.find('/') == std::string::npos && !name.starts_with('.')) {
            files.push_back(dir / name);
        }
        start = end + 1;
    }
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.filename() < b.filename(); });
    return files;
}

}  // namespace engine::resources
