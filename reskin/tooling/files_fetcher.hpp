#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/platform/json_record.hpp"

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
    };

    struct FilesFetcherJson {
        std::vector<SingleDataJson> fetch;
    };

    /// Fetches the entries of the list file `files_fetch` from `cur_reskin`, in order; stops at
    /// a missing source, at an entry whose source lies outside the reskin folder or whose
    /// destination lies outside the data path, and after a failed fetch.
    static void Fetch(const std::filesystem::path& files_fetch,
                      const std::filesystem::path& cur_reskin);
    /// Copies the picture when its decoded size is the entry's; false with an error line if not.
    static bool FetchImage(const std::filesystem::path& source_full_path,
                           const std::filesystem::path& dest_full_path,
                           const SingleDataJson& singleData);
    /// Copies the file byte for byte, replacing the destination; its folder must exist.
    static bool FetchFile(const std::filesystem::path& source_full_path,
                          const std::filesystem::path& dest_full_path,
                          const SingleDataJson& singleData);
};

void to_json(engine::ordered_json& json, const FilesFetcher::SingleDataJson& entry);
void from_json(const engine::ordered_json& json, FilesFetcher::SingleDataJson& entry);
void to_json(engine::ordered_json& json, const FilesFetcher::FilesFetcherJson& list);
void from_json(const engine::ordered_json& json, FilesFetcher::FilesFetcherJson& list);

}  // namespace Core
