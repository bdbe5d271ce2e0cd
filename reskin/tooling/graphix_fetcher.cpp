#include "reskin/tooling/graphix_fetcher.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/formats/json_record.hpp"
#include "engine/formats/picture.hpp"
#include "engine/formats/zip_archive.hpp"
#include "engine/io/file_io.hpp"
#include "reskin/tooling/package_check.hpp"
#include "reskin/tooling/static_data_generator.hpp"
#include "reskin/tooling/tooling_settings.hpp"
#include "reskin/tooling/utils.hpp"

namespace Core {
namespace {

namespace fs = std::filesystem;

constexpr const char* ASSETS_FOLDER = "Assets";
constexpr const char* PROPS_FILE = "props.json";
constexpr const char* PACKAGE_EXTENSION = ".reskin";
constexpr std::size_t picture_head_size = 16;  // bytes that tell a picture's format
// Bytes of a picture kept while it is staged, to read its size from its header: a PNG's IHDR
// ends at byte 33; a JPEG's frame header follows its APPn blocks (an EXIF block up to 64 KB).
constexpr std::size_t picture_header_bytes = 256 * 1024;

// The card pictures folder of the data path: the board deals every picture in it.
const std::vector<std::string>& card_folder() {
    static const std::vector<std::string> folder = {"Resources", "cards_front"};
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
    if (parts[0] != ASSETS_FOLDER) {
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

/// An entry under "Assets", with its place below the data path.
struct mapped_entry {
    const engine::zip_entry* entry;
    std::vector<std::string> target;  // below the data path
};

/// What a package brings, once every entry has been judged.
struct package_plan {
    std::vector<mapped_entry> assets;
    const engine::zip_entry* props = nullptr;
    bool has_cards = false;            // the package carries a card set
    std::set<std::string> card_names;  // the card set's pictures
};

bool in_card_folder(const std::vector<std::string>& target) {
    return target.size() >= card_folder().size() &&
           std::equal(card_folder().begin(), card_folder().end(), target.begin());
}

package_plan plan_package(const engine::zip_reader& reader) {
    package_plan plan;
    for (const engine::zip_entry& entry : reader.entries()) {
        if (entry.components[0] != ASSETS_FOLDER) {
            plan.props = &entry;
            continue;
        }
        std::vector<std::string> target(entry.components.begin() + 1, entry.components.end());
        if (target.empty()) {
            continue;  // the "Assets" folder itself is the data path
        }
        if (in_card_folder(target)) {
            plan.has_cards = true;
            if (!entry.is_folder && target.size() == card_folder().size() + 1) {
                plan.card_names.insert(target.back());
            }
        }
        plan.assets.push_back({&entry, std::move(target)});
    }
    return plan;
}

/// Judges the package's places in the data path before anything is written: no link on the
/// way, no picture where a folder stands and no folder where a picture goes.
std::string data_path_problem(const engine::file_transaction& data, const package_plan& plan) {
    for (const mapped_entry& mapped : plan.assets) {
        const std::string why = mapped.entry->is_folder ? data.folder_problem(mapped.target)
                                                        : data.file_problem(mapped.target);
        if (!why.empty()) {
            return fmt::format("refused entry \"{}\": {}", mapped.entry->name, why);
        }
    }
    if (plan.has_cards) {
        if (std::string why = data.folder_problem(card_folder()); !why.empty()) {
            return why;
        }
    }
    return {};
}

/// The project's card pictures that the package's set does not replace: they go at commit,
/// so the sets never mix. Links and files that are no pictures stay.
void remove_old_cards(engine::file_transaction& data, const package_plan& plan) {
    std::string error;
    const auto files =
        engine::list_files_below(data.root(), card_folder(), picture_head_size, error);
    if (!files) {
        return;  // no card folder yet: nothing to replace
    }
    for (const engine::folder_file& file : *files) {
        if (!plan.card_names.contains(file.name) &&
            engine::detect_picture_format(file.head) != engine::picture_format::unknown) {
            std::vector<std::string> target = card_folder();
            target.push_back(file.name);
            data.remove_on_commit(std::move(target));
        }
    }
}

/// Stages every picture and folder; each picture's size is read from the bytes as they pass.
bool stage_assets(engine::zip_reader& reader, engine::file_transaction& data,
                  const package_plan& plan, std::vector<PackageCheck::Picture>& pictures,
                  std::string& error) {
    std::vector<unsigned char> header;  // one buffer for all, so its pages are touched once
    for (const mapped_entry& mapped : plan.assets) {
        if (mapped.entry->is_folder) {
            if (!data.make_folders(mapped.target, error)) {
                return false;
            }
            continue;
        }
        // A PNG's size is in the entry's first bytes, already read; only a picture whose
        // header runs further (a JPEG) keeps its bytes as they pass.
        std::optional<engine::picture_size> size = engine::read_picture_size(mapped.entry->head);
        header.clear();
        const std::size_t wanted = size ? 0 : picture_header_bytes;
        const auto write = [&](int fd, std::string& why) {
            return reader.read(
                *mapped.entry,
                [&](std::span<const unsigned char> bytes, std::string& e) {
                    const std::size_t keep = std::min(bytes.size(), wanted - header.size());
                    header.insert(header.end(), bytes.begin(), bytes.begin() + keep);
                    return engine::write_all(fd, bytes, e);
                },
                why);
        };
        if (!data.stage(mapped.target, write, error)) {
            return false;
        }
        // The check names pictures by their place below the archive's root.
        std::string path = ASSETS_FOLDER;
        for (const std::string& part : mapped.target) {
            path += "/" + part;
        }
        if (!size) {
            size = engine::read_picture_size(header);
        }
        if (size) {
            pictures.push_back({std::move(path), size->width, size->height});
        } else {
            engine::log_info(fmt::format("warning: {}: its picture header is cut short or damaged",
                                         mapped.entry->name));
        }
    }
    return true;
}

/// The props that the generated defaults come from: every colour of the game form once, each a
/// colour text, or the header would not compile into the game (a missing member) or would
/// give it no colour. Each bad field is one error line; props the form does not know only warn.
bool colours_will_build(const StaticDataGenerator::StaticPropsJson& props,
                        const fs::path& package) {
    std::vector<PackageCheck::Finding> bad;
    std::vector<PackageCheck::Finding> unknown;
    PackageCheck::CheckColors(props, reskinScripts::game_record, bad, unknown);
    for (const PackageCheck::Finding& f : unknown) {
        engine::log_info(fmt::format("warning: {}: {}", f.entry, f.problem));
    }
    for (const PackageCheck::Finding& f : bad) {
        engine::log_error(
            fmt::format("can't extract {}: {}: {}", package.string(), f.entry, f.problem));
    }
    return bad.empty();
}

/// Pictures of another size than their slot's are laid over as they come, with a warning.
void warn_of_picture_sizes(const std::vector<PackageCheck::Picture>& pictures) {
    std::vector<PackageCheck::Finding> wrong;
    std::vector<PackageCheck::Finding> unused;
    PackageCheck::CheckPictures(pictures, reskinScripts::game_record, false, wrong, unused);
    for (const PackageCheck::Finding& f : wrong) {
        engine::log_info(fmt::format("warning: {}: {}", f.entry, f.problem));
    }
}

/// The props file's text, read out of the package within the JSON size limit.
bool read_props(engine::zip_reader& reader, const engine::zip_entry& props, std::string& text,
                std::string& error) {
    return reader.read(
        props,
        [&](std::span<const unsigned char> bytes, std::string& why) {
            if (text.size() + bytes.size() > engine::max_json_file_bytes) {
                why = fmt::format("{} is larger than the limit of {} bytes", PROPS_FILE,
                                  engine::max_json_file_bytes);
                return false;
            }
            text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            return true;
        },
        error);
}

/// The props record of the package's props file; nothing and `why` when it is not one.
std::optional<StaticDataGenerator::StaticPropsJson> parse_props(std::string_view text,
                                                                std::string& why) {
    const auto json = engine::parse_json(text, why);
    if (!json) {
        why = "it is not JSON: " + why;
        return std::nullopt;
    }
    try {
        StaticDataGenerator::StaticPropsJson props;
        from_json(*json, props);
        return props;
    } catch (const std::exception& failure) {
        why = "it is not a props record: " + engine::describe_json_failure(failure);
        return std::nullopt;
    }
}

/// Stages the generated defaults from the props; a package without props keeps the defaults
/// as they are, reported as the generator reports a missing props file. A header that cannot
/// be generated fails the whole fetch.
bool stage_defaults(engine::file_transaction& data,
                    const std::optional<StaticDataGenerator::StaticPropsJson>& props,
                    const fs::path& props_path, std::string& error) {
    const fs::path class_path =
        std::string("generated_reskinData") + StaticDataGenerator::SOURCE_EXTENSION;
    if (!props) {
        Utils::logReadFailure(props_path, "the package holds no " + std::string(PROPS_FILE));
        engine::log_error("can't parse:" + props_path.string());
        return true;
    }
    std::string text;
    std::string problem;
    if (!StaticDataGenerator::GenerateText(*props, class_path.stem().string(), text, problem)) {
        error = fmt::format("can't generate {}: {}", class_path.string(), problem);
        return false;
    }
    const std::vector<std::string> target = {class_path.string()};
    return data.stage_bytes(
        target, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()), error);
}

/// Opens the package for extraction, every entry judged as the check judges it; false and
/// `error` when it is refused. `total` follows the size the package declares as it is read.
bool open_package(const fs::path& package, const GraphixFetcher::Progress& progress,
                  std::uint64_t& total, engine::zip_reader& reader, std::string& error) {
    engine::zip_extract_options options;
    options.limits.max_bytes = package_size_limit();
    options.rule = package_entry_problem;
    if (progress) {
        options.progress = [&progress, &total](std::uint64_t done, std::uint64_t declared) {
            total = declared;
            progress(done, total);
        };
    }
    // libzip ends a name at a NUL byte: such an entry is refused as a control character is,
    // before the shortened name could be written.
    if (const std::string cut = PackageCheck::NulNamedEntry(package); !cut.empty()) {
        error = fmt::format("refused entry \"{}\": its name holds a control character", cut);
        return false;
    }
    return reader.open(package, options, error);
}

/// The package's colours, judged before anything is written, so that a package whose header
/// would not build the game is refused whole: none when it has no props file; false when it is
/// refused (the reason logged, naming the package's entry: the props live in the package).
bool package_colours(engine::zip_reader& reader, const package_plan& plan, const fs::path& package,
                     std::optional<StaticDataGenerator::StaticPropsJson>& props) {
    if (plan.props == nullptr) {
        return true;
    }
    const auto refuse = [&](const std::string& why) {
        engine::log_error(fmt::format("can't extract {}: {}", package.string(), why));
        return false;
    };
    std::string text;
    std::string error;
    if (!read_props(reader, *plan.props, text, error)) {
        return refuse(error);
    }
    std::string why;
    props = parse_props(text, why);
    if (!props) {
        return refuse(fmt::format("{}: {}; nothing is fetched", PROPS_FILE, why));
    }
    return colours_will_build(*props, package);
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
    const auto refuse = [&](const std::string& why) {
        engine::log_error(fmt::format("can't extract {}: {}", package->string(), why));
    };

    std::uint64_t total = 0;
    engine::zip_reader reader;
    std::string error;
    if (!open_package(*package, progress, total, reader, error)) {
        refuse(error);
        return;
    }
    const package_plan plan = plan_package(reader);

    // The package is applied as one transaction over the data path: every picture is written
    // beside its target and synced, and only then are they all moved into place and the old
    // cards removed. Any failure leaves the data path as it was.
    engine::file_transaction data(data_path());
    if (std::string why = data_path_problem(data, plan); !why.empty()) {
        refuse(why);
        return;
    }
    std::optional<StaticDataGenerator::StaticPropsJson> props;
    if (!package_colours(reader, plan, *package, props)) {
        return;
    }
    std::vector<PackageCheck::Picture> pictures;
    if (!stage_assets(reader, data, plan, pictures, error) ||
        !stage_defaults(data, props, graphix / PROPS_FILE, error)) {
        refuse(error);
        return;
    }
    warn_of_picture_sizes(pictures);
    if (plan.has_cards) {
        remove_old_cards(data, plan);
    }
    if (!data.commit(error)) {
        refuse(error);
        return;
    }
    if (progress && total > 0) {
        progress(total, total);
    }
}

}  // namespace Core
