#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.hpp"
#include "engine/render/texture.hpp"

namespace authoring {

/// How one picture file measured up against a required size.
struct picture_verdict {
    enum class kind { accepted, missing, unloadable, wrong_size };
    kind result = kind::missing;
    /// The size found (from the header, or decoded), for a wrong size.
    int width = 0;   // pixels
    int height = 0;  // pixels
    /// Why the file does not load as a picture, for the log.
    std::string reason;
    /// Accepted: the whole picture, as the game draws it.
    engine::sprite_ptr sprite;
    /// Accepted and asked for: a small copy to show in a list of many.
    engine::sprite_ptr thumbnail;
};

struct picture_check_options {
    /// Keeps the decoded pixels in the sprite (one picture), or lets the sprite read them from
    /// its file again when it is first drawn (a folder of many: memory stays small).
    bool keep_pixels = true;
    /// The longer side of the thumbnail in texels; 0 makes none.
    int thumbnail_side = 0;
};

/// Checks a picture file against a size. Only PNG and JPEG count, told by their bytes; the size
/// is read from the header first, so a picture of the wrong size (or one that claims a size too
/// large to decode) is refused without decoding it; a file that is not a picture, is cut short
/// or does not decode is unloadable. Anything but a regular file (a folder, a pipe) is
/// unloadable without being read.
picture_verdict check_picture(const std::filesystem::path& path, engine::vec2 required,
                              const picture_check_options& options);

/// The verdicts of many files, checked on worker threads but judged in their order: the first
/// file that is not accepted stops the check, and the files after it are not judged.
struct folder_verdict {
    std::vector<picture_verdict> verdicts;  // one per file up to and including the failure
    std::optional<std::size_t> first_failure;
};
folder_verdict check_pictures(const std::vector<std::filesystem::path>& files,
                              engine::vec2 required, const picture_check_options& options);

/// The threads check_pictures decodes `files` files on (the main thread meanwhile turns the
/// decoded pictures into sprites).
unsigned picture_check_threads(std::size_t files);

}  // namespace authoring
