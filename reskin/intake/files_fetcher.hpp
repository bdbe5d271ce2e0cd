#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "reskin/build/tooling_json.hpp"

namespace Core {

/// Copies the files and pictures a fetch list names from a reskin folder into the data path,
/// pictures only at their required size.
class FilesFetcher {
  public:
    struct SingleDataJson {
        std::string type;         // "image", "file"; anything else is skipped
        std::int32_t width = 0;   // pixels, for "image"
        std::int32_t height = 0;  // pixels, for "image"
        std::string source;       // relative to the reskin folder
        std::string dest;         // relative to the data path

        static constexpr auto json_fields() {
            return engine::json_record_fields("a fetch entry",
                                              engine::json_field{"type", &SingleDataJson::type},
                                              engine::json_field{"width", &SingleDataJson::width},
                                              engine::json_field{"height", &SingleDataJson::height},
                                              engine::json_field{"source", &SingleDataJson::source},
                                              engine::json_field{"dest", &SingleDataJson::dest});
        }
    };

    struct FilesFetcherJson {
        std::vector<SingleDataJson> fetch;

        static constexpr auto json_fields() {
            return engine::json_record_fields(
                "the fetch list", engine::json_field{"fetch", &FilesFetcherJson::fetch});
        }
    };

    /// Fetches the entries of the list file `files_fetch` from `cur_reskin`, in order; stops at
    /// a missing source, at an entry whose source lies outside the reskin folder or whose
    /// destination lies outside the data path or is reached through a symbolic link, and after
    /// a failed fetch. Pictures are read, decoded and written beside their destinations on
    /// worker threads within the decode memory budget, never opened past an entry whose header
    /// shows that the list may stop there, and never written before every picture ahead of them
    /// has passed its check and every file ahead is copied; each copy's write-back starts on
    /// its worker as it is written, and at its turn, in list order, it is synced to the disk and
    /// renamed into place (a copy after a failed one is removed, never renamed), and each folder
    /// is synced once after its last rename.
    /// Only regular files are read.
    static void Fetch(const std::filesystem::path& files_fetch,
                      const std::filesystem::path& cur_reskin);
    /// Copies the picture when its decoded size is the entry's; false with an error line if not.
    static bool FetchImage(const std::filesystem::path& source_full_path,
                           const std::filesystem::path& dest_full_path,
                           const SingleDataJson& singleData);
    /// Copies the file byte for byte through a new file beside the destination, renamed over it
    /// (a link there is never written through); the destination's folder must exist.
    static bool FetchFile(const std::filesystem::path& source_full_path,
                          const std::filesystem::path& dest_full_path,
                          const SingleDataJson& singleData);
};

}  // namespace Core
