#include "reskin/intake/graphix_fetcher.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/result.hpp"
#include "engine/formats/json_record.hpp"
#include "engine/formats/picture.hpp"
#include "engine/formats/zip_archive.hpp"
#include "engine/io/file_io.hpp"
#include "engine/io/folder_swap.hpp"
#include "reskin/build/static_data_generator.hpp"
#include "reskin/build/tooling_settings.hpp"
#include "reskin/build/utils.hpp"
#include "reskin/intake/package_check.hpp"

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

// Nothing when the folder holds no package: the caller says so in its own words.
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

// A graphics package carries pictures under "Assets" and its props file, nothing else. The
// archive reader takes its rule as a text, empty for an entry it may unpack.
std::string package_entry_problem(const engine::zip_entry& entry) {
    const auto& parts = entry.components;
    if (std::string why = PackageCheck::NameProblem(parts); !why.empty()) {
        return why;
    }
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

/// Removes what a killed fetch left beside and in the card folder (a staging folder, an old set
/// renamed aside, temporaries), so that no run builds on it and the game never sees it.
void sweep_card_folder_leftovers() {
    std::string ignored;
    const std::vector<std::string> parent(card_folder().begin(), card_folder().end() - 1);
    if (const engine::unique_fd folder =
            engine::open_folder_below(data_path(), parent, nullptr, ignored)) {
        engine::sweep_unfinished_swaps(folder.get(), card_folder().back());
    }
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

/// Removes the temporaries a killed fetch left beside the files this package replaces (the card
/// folder is swept with its set), so that they do not pile up run after run.
void sweep_package_folders(const package_plan& plan) {
    std::set<std::vector<std::string>> folders = {{}};  // the data path: the generated header
    for (const mapped_entry& mapped : plan.assets) {
        if (!in_card_folder(mapped.target)) {
            folders.insert(
                mapped.entry->is_folder
                    ? mapped.target
                    : std::vector<std::string>(mapped.target.begin(), mapped.target.end() - 1));
        }
    }
    for (const std::vector<std::string>& folder : folders) {
        std::string ignored;
        if (const engine::unique_fd fd =
                engine::open_folder_below(data_path(), folder, nullptr, ignored)) {
            engine::sweep_dead_temporaries(fd.get());
        }
    }
}

/// Judges the package's places in the data path before anything is written: no link on the
/// way, no picture where a folder stands and no folder where a picture goes.
result<void> check_data_path_places(const engine::file_transaction& data,
                                    const package_plan& plan) {
    for (const mapped_entry& mapped : plan.assets) {
        const std::string why = mapped.entry->is_folder ? data.folder_problem(mapped.target)
                                                        : data.file_problem(mapped.target);
        if (!why.empty()) {
            return fail_with(fmt::format("refused entry \"{}\": {}", mapped.entry->name, why));
        }
    }
    if (plan.has_cards) {
        if (std::string why = data.folder_problem(card_folder()); !why.empty()) {
            return fail_with(why);
        }
    }
    return {};
}

/// The names in an open folder; none when it cannot be listed.
std::vector<std::string> names_in(int folder) {
    return engine::names_in_folder(folder).value_or(std::vector<std::string>{});
}

/// A temporary or backup a killed run of a writer left (".NAME.PID-N.tmp" or ".old").
bool is_leftover(std::string_view name) {
    return name.starts_with('.') && (name.ends_with(".tmp") || name.ends_with(".old"));
}

/// Puts the entry `name` of `from` into `to` under the same name without copying: a hard link
/// (of a link itself, never followed); a copy of the bytes, or of the link's text, where the
/// file system refuses hard links.
result<void> keep_entry(int from, int to, const std::string& name) {
    if (::linkat(from, name.c_str(), to, name.c_str(), 0) == 0) {
        return {};
    }
    if (errno != EPERM && errno != EMLINK && errno != EXDEV && errno != EOPNOTSUPP) {
        return fail_with(fmt::format("can't keep {}: {}", name, std::strerror(errno)));
    }
    struct stat info {};
    if (::fstatat(from, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail_with(fmt::format("can't keep {}: {}", name, std::strerror(errno)));
    }
    if (S_ISLNK(info.st_mode)) {
        std::string text(PATH_MAX, '\0');
        const ssize_t got = ::readlinkat(from, name.c_str(), text.data(), text.size());
        if (got < 0 || ::symlinkat(text.substr(0, static_cast<std::size_t>(got)).c_str(), to,
                                   name.c_str()) != 0) {
            return fail_with(fmt::format("can't keep {}: {}", name, std::strerror(errno)));
        }
        return {};
    }
    if (!S_ISREG(info.st_mode)) {
        return {};  // a FIFO or a device is no part of a card set
    }
    const engine::unique_fd in(
        ::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    engine::unique_fd out(::openat(to, name.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                   info.st_mode & 07777));
    if (!in || !out) {
        return fail_with(fmt::format("can't keep {}: {}", name, std::strerror(errno)));
    }
    if (std::string error; !engine::copy_all(in.get(), out.get(), error) || !out.close(error)) {
        return fail_with(error);
    }
    return {};
}

/// Puts the tree of `from` into `to` (both open folders): sub-folders made anew, everything
/// else kept as `keep_entry` keeps it.
result<void> keep_tree(int from, int to) {
    for (const std::string& name : names_in(from)) {
        struct stat info {};
        if (is_leftover(name) || ::fstatat(from, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            if (auto kept = keep_entry(from, to, name); !kept) {
                return kept;
            }
            continue;
        }
        constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        const engine::unique_fd inner_from(::openat(from, name.c_str(), flags));
        if (!inner_from || ::mkdirat(to, name.c_str(), info.st_mode & 07777) != 0) {
            return fail_with(fmt::format("can't keep {}: {}", name, std::strerror(errno)));
        }
        const engine::unique_fd inner_to(::openat(to, name.c_str(), flags));
        if (!inner_to) {
            return fail_with(fmt::format("can't keep {}: {}", name, std::strerror(errno)));
        }
        if (auto kept = keep_tree(inner_from.get(), inner_to.get()); !kept) {
            return kept;
        }
    }
    return {};
}

/// What the new card set keeps of the old one: everything in the old card folder but its
/// pictures (a licence note, a link, a sub-folder stay), unless the package brings a file of
/// that name. Kept as hard links, so the old set stays untouched until the swap.
result<void> keep_old_card_folder_entries(int old_cards, int staged, const package_plan& plan) {
    for (const std::string& name : names_in(old_cards)) {
        struct stat info {};
        if (is_leftover(name) || plan.card_names.contains(name) ||
            ::fstatat(old_cards, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISREG(info.st_mode)) {
            const engine::unique_fd file(
                ::openat(old_cards, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            std::vector<unsigned char> head(picture_head_size);
            const ssize_t got = file ? ::read(file.get(), head.data(), head.size()) : -1;
            head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
            if (engine::detect_picture_format(head) != engine::picture_format::unknown) {
                continue;  // an old card: the new set replaces them all
            }
        }
        if (S_ISDIR(info.st_mode)) {
            constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
            const engine::unique_fd from(::openat(old_cards, name.c_str(), flags));
            if (!from || ::mkdirat(staged, name.c_str(), info.st_mode & 07777) != 0) {
                return fail_with(fmt::format("can't keep {}: {}", name, std::strerror(errno)));
            }
            const engine::unique_fd to(::openat(staged, name.c_str(), flags));
            if (!to) {
                return fail_with(std::string());
            }
            if (auto kept = keep_tree(from.get(), to.get()); !kept) {
                return kept;
            }
            continue;
        }
        if (auto kept = keep_entry(old_cards, staged, name); !kept) {
            return kept;
        }
    }
    return {};
}

/// Builds the new card set apart, in a staging folder beside the card folder, and has the
/// transaction swap it in at commit in one exchange of names: the game lists either set whole,
/// and a kill leaves the staging folder, which the next run (or the game) sweeps. The package's
/// card entries are aimed at the staging folder, which the caller keeps until the commit.
result<engine::staged_folder> stage_card_set(engine::file_transaction& data, package_plan& plan) {
    const std::vector<std::string> parent(card_folder().begin(), card_folder().end() - 1);
    std::string error;
    if (!data.make_folders(parent, error)) {
        return fail_with(error);
    }
    const engine::unique_fd parent_fd =
        engine::open_folder_below(data.root(), parent, nullptr, error);
    if (!parent_fd) {
        return fail_with(error);
    }
    std::optional<engine::staged_folder> staging =
        engine::staged_folder::create(parent_fd.get(), card_folder().back(), error);
    if (!staging) {
        return fail_with(fmt::format("can't stage the card set in {}: {}",
                                     (data.root() / parent.front()).string(), error));
    }
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    if (const engine::unique_fd old_cards(
            ::openat(parent_fd.get(), card_folder().back().c_str(), flags));
        old_cards) {
        if (auto kept = keep_old_card_folder_entries(old_cards.get(), staging->fd(), plan); !kept) {
            return fail_with(fmt::format("can't stage the card set: {}", kept.error()));
        }
    }
    std::vector<std::string> staged = parent;
    staged.push_back(staging->name());
    for (mapped_entry& mapped : plan.assets) {
        if (in_card_folder(mapped.target)) {
            std::vector<std::string> target = staged;
            target.insert(target.end(), mapped.target.begin() + card_folder().size(),
                          mapped.target.end());
            mapped.target = std::move(target);
        }
    }
    data.swap_folder_on_commit(staged, card_folder());
    return *std::move(staging);
}

/// Stages every picture and folder; each picture's size is read from the bytes as they pass.
/// Gives the pictures staged, with their sizes.
result<std::vector<PackageCheck::Picture>> stage_assets(engine::zip_reader& reader,
                                                        engine::file_transaction& data,
                                                        const package_plan& plan) {
    std::vector<PackageCheck::Picture> pictures;
    std::string error;
    std::vector<unsigned char> header;  // one buffer for all, so its pages are touched once
    for (const mapped_entry& mapped : plan.assets) {
        if (mapped.entry->is_folder) {
            if (!data.make_folders(mapped.target, error)) {
                return fail_with(error);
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
            return fail_with(error);
        }
        // The check names pictures by their place below the archive's root.
        std::string path = ASSETS_FOLDER;
        for (auto part = mapped.entry->components.begin() + 1;
             part != mapped.entry->components.end(); ++part) {
            path += "/" + *part;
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
    return pictures;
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
result<std::string> read_props(engine::zip_reader& reader, const engine::zip_entry& props) {
    std::string text;
    std::string error;
    const bool read = reader.read(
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
    if (!read) {
        return fail_with(error);
    }
    return text;
}

/// The props record of the package's props file, or why it is not one.
result<StaticDataGenerator::StaticPropsJson> parse_props(std::string_view text) {
    std::string why;
    const auto json = engine::parse_json(text, why);
    if (!json) {
        return fail_with("it is not JSON: " + why);
    }
    try {
        StaticDataGenerator::StaticPropsJson props;
        from_json(*json, props);
        return props;
    } catch (const std::exception& failure) {
        return fail_with("it is not a props record: " + engine::describe_json_failure(failure));
    }
}

/// Stages the generated defaults from the props; a package without props keeps the defaults
/// as they are, reported as the generator reports a missing props file. A header that cannot
/// be generated fails the whole fetch.
result<void> stage_defaults(engine::file_transaction& data,
                            const std::optional<StaticDataGenerator::StaticPropsJson>& props,
                            const fs::path& props_path) {
    const fs::path class_path =
        std::string("generated_reskinData") + StaticDataGenerator::SOURCE_EXTENSION;
    if (!props) {
        Utils::logReadFailure(props_path, "the package holds no " + std::string(PROPS_FILE));
        engine::log_error("can't parse:" + props_path.string());
        return {};
    }
    const result<std::string> generated =
        StaticDataGenerator::GenerateText(*props, class_path.stem().string());
    if (!generated) {
        return fail_with(
            fmt::format("can't generate {}: {}", class_path.string(), generated.error()));
    }
    const std::string& text = *generated;
    const std::vector<std::string> target = {class_path.string()};
    if (std::string error; !data.stage_bytes(
            target, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()),
            error)) {
        return fail_with(error);
    }
    return {};
}

/// Opens the package in `reader` for extraction, every entry judged as the check judges it, or
/// says why it is refused. `total` follows the size the package declares as it is read.
result<void> open_package(const fs::path& package, const GraphixFetcher::Progress& progress,
                          std::uint64_t& total, engine::zip_reader& reader) {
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
        return fail_with(
            fmt::format("refused entry \"{}\": its name holds a control character", cut));
    }
    if (std::string error; !reader.open(package, options, error)) {
        return fail_with(error);
    }
    return {};
}

/// The package's colours, judged before anything is written, so that a package whose header
/// would not build the game is refused whole: none when it has no props file; false when it is
/// refused (the reason logged here, naming the package's entry: the props live in the package,
/// and a refusal of the colours is one line for each bad field).
bool package_colours(engine::zip_reader& reader, const package_plan& plan, const fs::path& package,
                     std::optional<StaticDataGenerator::StaticPropsJson>& props) {
    if (plan.props == nullptr) {
        return true;
    }
    const auto refuse = [&](const std::string& why) {
        engine::log_error(fmt::format("can't extract {}: {}", package.string(), why));
        return false;
    };
    const auto text = read_props(reader, *plan.props);
    if (!text) {
        return refuse(text.error());
    }
    auto parsed = parse_props(*text);
    if (!parsed) {
        return refuse(fmt::format("{}: {}; nothing is fetched", PROPS_FILE, parsed.error()));
    }
    props = *std::move(parsed);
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

    sweep_card_folder_leftovers();
    std::uint64_t total = 0;
    engine::zip_reader reader;
    if (auto opened = open_package(*package, progress, total, reader); !opened) {
        refuse(opened.error());
        return;
    }
    package_plan plan = plan_package(reader);
    sweep_package_folders(plan);

    // The package is applied as one transaction over the data path: every picture is written
    // beside its target and synced, and only then are they all moved into place and the old
    // cards removed. Any failure leaves the data path as it was.
    engine::file_transaction data(data_path());
    if (auto placed = check_data_path_places(data, plan); !placed) {
        refuse(placed.error());
        return;
    }
    std::optional<StaticDataGenerator::StaticPropsJson> props;
    if (!package_colours(reader, plan, *package, props)) {
        return;
    }
    // Declared after the transaction, so that on a failure it goes first, with what was staged
    // in it, and the transaction's rollback then finds the folders it made empty.
    std::optional<engine::staged_folder> card_staging;
    if (plan.has_cards) {
        auto staged = stage_card_set(data, plan);
        if (!staged) {
            refuse(staged.error());
            return;
        }
        card_staging.emplace(*std::move(staged));
    }
    const auto pictures = stage_assets(reader, data, plan);
    if (!pictures) {
        refuse(pictures.error());
        return;
    }
    if (auto staged = stage_defaults(data, props, graphix / PROPS_FILE); !staged) {
        refuse(staged.error());
        return;
    }
    warn_of_picture_sizes(*pictures);
    if (std::string error; !data.commit(error)) {
        refuse(error);
        return;
    }
    if (progress && total > 0) {
        progress(total, total);
    }
}

}  // namespace Core
