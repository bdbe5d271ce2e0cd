#include "reskin/tooling/graphix_fetcher.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/platform/file_io.hpp"
#include "engine/platform/picture.hpp"
#include "engine/platform/zip_archive.hpp"
#include "reskin/tooling/static_data_generator.hpp"
#include "reskin/tooling/tooling_settings.hpp"

namespace Core {
namespace {

namespace fs = std::filesystem;

constexpr const char* STAGING_FOLDER = "Assets";
constexpr const char* PROPS_FILE = "props.json";
constexpr const char* PACKAGE_EXTENSION = ".reskin";

// The card pictures folder of the data path: the board deals every picture in it.
const fs::path& card_folder() {
    static const fs::path folder = fs::path("Resources") / "cards_front";
    return folder;
}

std::optional<fs::path> find_package(const fs::path& graphix) {
    std::vector<fs::path> packages;
    std::error_code code;
    for (fs::directory_iterator it(graphix, code), end; !code && it != end; it.increment(code)) {
        if (it->is_regular_file(code) && it->path().extension() == PACKAGE_EXTENSION) {
            packages.push_back(it->path());
        }
    }
    if (packages.empty()) {
        return std::nullopt;
    }
    // Listing order is the file system's; the first by name makes the choice repeatable.
    return *std::min_element(packages.begin(), packages.end());
}

// A graphics package carries pictures under "Assets" and its props file, nothing else.
std::string package_entry_problem(const engine::zip_entry& entry) {
    const auto& parts = entry.components;
    if (parts.size() == 1 && parts[0] == PROPS_FILE && !entry.is_folder) {
        return {};
    }
    if (parts[0] != STAGING_FOLDER) {
        return "a graphics package holds only the folder \"Assets\" and \"props.json\"";
    }
    if (entry.is_folder) {
        return {};
    }
    if (engine::detect_picture_format(entry.head) == engine::picture_format::unknown) {
        return "it is not a PNG or JPEG picture";
    }
    // Picture bytes under another name (a header, a script) would replace a file that is no
    // picture, so the name must say picture too.
    std::string extension = fs::path(parts.back()).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".png" && extension != ".jpg" && extension != ".jpeg") {
        return "a picture's name must end in .png, .jpg or .jpeg";
    }
    return {};
}

void remove_or_report(const fs::path& path) {
    std::string error;
    if (!engine::remove_tree(path, error)) {
        engine::log_error(fmt::format("can't remove {}: {}", path.string(), error));
    }
}

void make_normal(const fs::path& file) {
    std::error_code ignored;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                    ignored);
}

// The project's card pictures go before the package's set is copied, so the sets never mix.
void clear_card_pictures(const fs::path& folder) {
    std::error_code code;
    std::vector<fs::path> pictures;
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        if (!it->is_regular_file(code)) {
            continue;
        }
        std::string error;
        const auto bytes = engine::read_file_bytes(it->path(), error);
        if (bytes && engine::detect_picture_format(*bytes) != engine::picture_format::unknown) {
            pictures.push_back(it->path());
        }
    }
    for (const fs::path& picture : pictures) {
        if (!fs::remove(picture, code)) {
            engine::log_error(fmt::format("can't remove {}: {}", picture.string(), code.message()));
        }
    }
}

}  // namespace

void GraphixFetcher::Fetch(const fs::path& cur_reskin) {
    Fetch(cur_reskin, Progress{});
}

void GraphixFetcher::Fetch(const fs::path& cur_reskin, const Progress& progress) {
    const fs::path graphix = cur_reskin / "graphix";
    const std::optional<fs::path> package = find_package(graphix);
    if (!package) {
        engine::log_error("no graphix .reskin found at " + graphix.string());
        return;
    }
    const fs::path staging = graphix / STAGING_FOLDER;
    remove_or_report(staging);

    std::uint64_t total = 0;
    engine::zip_extract_options options;
    options.limits.max_bytes = package_size_limit();
    options.rule = package_entry_problem;
    if (progress) {
        // Extracting and copying each move every byte once: half of the work each.
        options.progress = [&](std::uint64_t done, std::uint64_t declared) {
            total = 2 * declared;
            progress(done, total);
        };
    }
    const engine::zip_extract_result extracted = engine::extract_zip(*package, graphix, options);
    if (!extracted.ok) {
        engine::log_error(fmt::format("can't extract {}: {}", package->string(), extracted.error));
        remove_or_report(staging);
        return;
    }

    const fs::path data = data_path();
    std::error_code code;
    if (fs::is_directory(staging / card_folder(), code)) {
        clear_card_pictures(data / card_folder());
    }
    std::uint64_t copied = total / 2;
    for (fs::recursive_directory_iterator it(staging, code), end; !code && it != end;
         it.increment(code)) {
        const fs::path target = data / fs::relative(it->path(), staging);
        std::error_code step;
        if (it->is_directory(step)) {
            if (!fs::is_directory(target, step)) {
                fs::create_directories(target, step);
                if (step) {
                    engine::log_error(
                        fmt::format("can't create {}: {}", target.string(), step.message()));
                }
            }
            continue;
        }
        if (fs::exists(target, step)) {
            make_normal(target);  // a read-only project file is still replaced
        }
        if (!fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, step)) {
            engine::log_error(fmt::format("can't replace {} to {}: {}", it->path().string(),
                                          target.string(), step.message()));
            continue;
        }
        make_normal(target);
        if (progress) {
            copied += it->file_size(step);
            progress(std::min(copied, total), total);
        }
    }

    if (progress && total > 0) {
        progress(total, total);  // the props file counted in the total is not copied
    }
    StaticDataGenerator::Generate(graphix / PROPS_FILE, std::string("generated_reskinData") +
                                                            StaticDataGenerator::SOURCE_EXTENSION);
    remove_or_report(staging);
    const fs::path props = graphix / PROPS_FILE;
    if (fs::exists(fs::symlink_status(props, code))) {
        make_normal(props);
        remove_or_report(props);
    }
}

}  // namespace Core
