#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace Core {

/// Unpacks a reskin's graphics package over the project's data path and turns its props file
/// into the generated defaults header.
class GraphixFetcher {
  public:
    /// Called while fetching with the work done so far and the whole work, in bytes.
    using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

    /// The package is the first file (by name) directly in `cur_reskin`/"graphix" whose
    /// extension is exactly ".reskin". A package holding anything but pictures under "Assets"
    /// and the root "props.json", an entry whose path leaves the folder, a link, a name twice,
    /// or more bytes than the package size limit is refused whole, with one error line, before
    /// anything reaches the data path; so is one that would write through a link in the data
    /// path, put a picture where a folder stands or a folder where a file stands. A package's
    /// "Assets/Resources/cards_front" replaces the project's card pictures as a set: built in a
    /// staging folder beside the card folder (with what of the old folder is no picture) and
    /// swapped in with one exchange of names, so a kill leaves either set whole. The package is
    /// applied as a whole or not at all: a failure on the way (a full disk) leaves the data
    /// path as it was. What a killed run left (a staging folder, temporaries beside the files
    /// the package replaces) is removed first. Nothing is written into the graphics folder.
    static void Fetch(const std::filesystem::path& cur_reskin);
    static void Fetch(const std::filesystem::path& cur_reskin, const Progress& progress);
};

}  // namespace Core
