#include "engine/render/resource_listing.hpp"

#include <algorithm>
#include <system_error>

namespace engine::resources {

std::vector<std::filesystem::path> list_resource_folder(const std::filesystem::path& dir) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // A name starting with '.' is never a finished file: a writer's temporary, a backup.
        if (it->is_regular_file(ec) && !it->path().filename().string().starts_with('.')) {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.filename() < b.filename(); });
    return files;
}

}  // namespace engine::resources
