#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/formats/zip_archive.hpp"
#include "engine/io/file_io.hpp"
#include "engine/testing/temp_folder.hpp"
#include "fuzz_targets.hpp"

namespace fuzz {
namespace {

namespace fs = std::filesystem;

/// The graphics package's rule, as small as the fetcher's: only "Assets" and "props.json".
std::string package_rule(const engine::zip_entry& entry) {
    if (entry.components.size() == 1 && entry.components[0] == "props.json") {
        return {};
    }
    return entry.components[0] == "Assets" ? std::string() : std::string("not in Assets");
}

}  // namespace

int zip_archive(const std::uint8_t* data, std::size_t size) {
    // One folder for the whole run: libzip reads archives from files.
    static const auto scratch = std::make_unique<engine::testing::temp_folder>("zip_fuzz");
    const fs::path archive = *scratch / "input.zip";
    const fs::path out = *scratch / "out";
    std::string error;
    if (!engine::write_file_bytes(archive, std::span(data, size), error)) {
        return 0;
    }
    engine::remove_tree(out, error);
    fs::create_directory(out);
    engine::zip_extract_options options;
    options.limits.max_bytes = 1 << 20;  // small, so that a run stays fast
    options.limits.max_entries = 256;
    engine::extract_zip(archive, out, options);
    options.rule = package_rule;
    engine::extract_zip(archive, out, options);
    // Whatever was written stays inside the folder.
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        if (entry.is_symlink() || !engine::path_is_inside(entry.path(), out)) {
            __builtin_trap();
        }
    }
    return 0;
}

}  // namespace fuzz
