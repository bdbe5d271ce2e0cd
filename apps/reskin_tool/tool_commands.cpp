/*
 * Reads the command line and carries out the command it names. run drives a chain of steps over
 * one shared invocation: the options before the command, the command itself, a possible handover
 * to the picture program, the command's arguments, then the data path; the first step that yields
 * a status ends the run. What a command accepts is data in the table of commands(), which the
 * parser and the commands' own help read. Operations report failure by returning false or by
 * logging an error line, and run_command turns either into the exit status.
 */
#include "apps/reskin_tool/tool_commands.hpp"

#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <system_error>

#include "apps/reskin_tool/picture_commands.hpp"
#include "apps/reskin_tool/progress_bar.hpp"
#include "apps/reskin_tool/tool_configuration.hpp"
#include "apps/source_assets.hpp"
#include "engine/core/log.hpp"
#include "engine/formats/json_record.hpp"
#include "engine/io/file_io.hpp"
#include "reskin/build/console_config.hpp"
#include "reskin/build/console_script_pathes.hpp"
#include "reskin/build/reskin_loader.hpp"
#include "reskin/build/static_data_generator.hpp"
#include "reskin/build/tooling_settings.hpp"
#include "reskin/intake/files_fetcher.hpp"
#include "reskin/intake/graphix_fetcher.hpp"

namespace reskin_tool {
namespace {

namespace fs = std::filesystem;

// Written by hand, unlike the help of a group, which is built from the table: a change to an entry
// of commands() has to be repeated here.
constexpr const char* program_help = R"(Usage: reskin-tool [--data-path DIR] COMMAND [ARGS...]

Turns a reskin folder into a build of the game: keeps the tool configuration and the output
folders, loads a reskin's build configuration, advances its build number, fetches its
graphics package and listed files into the data path, and generates C++ headers from props.

Options:
  --data-path DIR   the game's data path (asset folder); the default is the repository's
                    assets/ when run from the build tree, and required when installed
  --builds-dir DIR  the folder of the build numbers (reskins_builds/NAME/data.json);
                    RESKIN_BUILDS_DIR when not given, else DATA/../Vorn/Reskin
  -h, --help        show this help (COMMAND --help shows a command's own)

Commands:
  config show                  print the tool configuration as JSON
  config set-reskin PATH       make the reskin folder PATH the current reskin
  dirs                         create and print the output folders, NAME<TAB>PATH a line
  load RESKIN [--secrets-file FILE] [--build-number N]
                               print the build configuration of RESKIN as JSON
  update-version RESKIN        advance the build number of RESKIN and print the version
  fetch-graphics RESKIN [--size-limit BYTES]
                               unpack RESKIN/graphix/*.reskin over the data path
  fetch-files LIST RESKIN      copy the files the fetch list LIST names from RESKIN
  generate PROPS CLASS_PATH    write the C++ header CLASS_PATH (relative to the data path)
                               from the props file PROPS
  check PATH [--json]          check a package (.reskin, .icon) or a reskin folder, every
                               problem one line (status 1), contrast warnings (status 0)
  images --game MEMORY_GAME [--frame]
                               draw the scene lists' pictures into the output folders
                               (--frame: store screenshots under the reskin's captions)
  icons [ICON] [--background COLOUR] [--game MEMORY_GAME] [--sheet FILE.png]
                               make the launcher and store icons from the icon
                               scene (or ICON.png)

Exit status: 0 on success, 1 when the operation reported an error line, 2 for a usage error.
Log lines go to standard error.
)";

/// Takes a command's option value before the command runs: empty text, or the usage error.
using option_check = std::string (*)(const std::string& value);

// One entry of the table in commands(). Entries are filled by position, so a field added in the
// middle would shift the values of each entry; a new one belongs at the end, with a default.
// `option` and `flag` share one text on the way to `run`, where an empty text means not given.
struct command {
    // One word, or two with a single space between them: find_command splits the name at its first
    // space and compares each part with one argument.
    const char* name;
    // For a member of a group this must contain `name`, because group_help cuts the usage where
    // the name begins; substr would throw if it were not found.
    const char* usage;
    const char* help;
    // These limits count operands alone. The pairs from `more_options` are appended after the
    // test, so `run` can receive more than max_args entries.
    std::size_t min_args;
    std::size_t max_args;
    const char* option;  // the command's one option taking a value, or nullptr
    // Called with at least min_args operands, which is why the functions below use args[0] or
    // args[1] without a test of their own. Returning true is not enough for success: a logged
    // error line also makes the status 1.
    std::function<bool(const std::vector<std::string>& args, const std::string& option)> run;
    option_check check_option = nullptr;  // none: any value is taken as it is
    // The command's one option without a value, or nullptr; when given, `run` gets its name as
    // the option text (a command has either this or `option`).
    const char* flag = nullptr;
    bool needs_data_path = true;  // false: the command reads nothing of the data path
    // Further options taking a value: each given one reaches `run` after the operands, as its
    // name followed by its value.
    std::vector<const char*> more_options = {};
    // True for the commands of reskin-tool-pictures (see picture_commands.hpp).
    bool draws_pictures = false;
};

void print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

int usage_error(std::string_view message, std::string_view usage) {
    // A string_view need not end in a null byte, so each text is printed with its length as the
    // precision. Handing back the status lets a step end with a single return statement.
    std::fprintf(stderr, "reskin-tool: %.*s\nUsage: %.*s\nTry 'reskin-tool --help'.\n",
                 static_cast<int>(message.size()), message.data(), static_cast<int>(usage.size()),
                 usage.data());
    return exit_usage;
}

/// The tool configuration's folder is made here, not by the library, so that a fresh
/// checkout can be configured from the command line.
bool ensure_configuration_folder() {
    const fs::path folder = Core::ConsoleConfig::getConfigurationPath().parent_path();
    std::error_code code;
    if (fs::is_directory(folder, code)) {
        return true;
    }
    // Makes missing parent folders too. It clears `code` when it succeeds, so an error left there
    // by the test above does not count as a failure.
    fs::create_directories(folder, code);
    if (code) {
        engine::log_error(fmt::format("can't create {}: {}", folder.string(), code.message()));
        return false;
    }
    return true;
}

bool config_show(const std::vector<std::string>&, const std::string&) {
    if (!ensure_configuration_folder()) {
        return false;
    }
    const auto config = read_tool_configuration();
    if (!config) {
        return false;
    }
    engine::ordered_json json;
    to_json(json, *config);
    print(engine::dump_json(json, engine::json_readable_indent) + "\n");
    return true;
}

/// The commands that take a reskin folder refuse anything else before they create a thing
/// for it (a build record, a configuration naming it).
bool is_reskin_folder(const std::string& path) {
    if (path.empty()) {
        engine::log_error("not a reskin folder: \"\"");
        return false;
    }
    const fs::path reskin = engine::normal_absolute(path);
    // With an error code passed in, a path that cannot be examined counts as no folder instead of
    // throwing.
    std::error_code code;
    if (!fs::is_directory(reskin, code)) {
        engine::log_error("not a reskin folder: " + reskin.string());
        return false;
    }
    return true;
}

bool config_set_reskin(const std::vector<std::string>& args, const std::string&) {
    if (!is_reskin_folder(args[0])) {
        return false;
    }
    const fs::path reskin = engine::normal_absolute(args[0]);
    if (!ensure_configuration_folder()) {
        return false;
    }
    // The whole configuration is read, one field is changed and all of it is saved, so its other
    // settings, such as the scene lists, are kept. When the read fails nothing is saved.
    auto config = read_tool_configuration();
    if (!config) {
        return false;
    }
    config->current_reskin = reskin.string();
    if (!Core::ConsoleConfig::SaveConfiguration(*config)) {
        return false;
    }
    print(reskin.string() + "\n");
    return true;
}

bool dirs(const std::vector<std::string>&, const std::string&) {
    using folder_operation = result<fs::path> (*)();
    struct folder {
        const char* name;
        folder_operation operation;
        bool needs_reskin;
    };
    const folder folders[] = {
        {"CpOutputDir", Core::ConsoleScriptPathes::CpOutputDir, true},
        {"FeatureImageDir", Core::ConsoleScriptPathes::FeatureImageDir, true},
        {"SplashScreenDir", Core::ConsoleScriptPathes::SplashScreenDir, true},
        {"IconOutputDir", Core::ConsoleScriptPathes::IconOutputDir, true},
        {"ApkDir", Core::ConsoleScriptPathes::ApkDir, true},
        {"ReskinIconDir", Core::ConsoleScriptPathes::ReskinIconDir, true},
        {"ProjIconDir", Core::ConsoleScriptPathes::ProjIconDir, false},
    };
    // The configuration is made readable once, so that a folder or file that cannot be made
    // (a read-only file system) is one line naming the cause, not one line a folder.
    const bool configured =
        ensure_configuration_folder() && Core::ConsoleConfig::GetConfiguration().has_value();
    // Starts as false when the configuration is not usable: ProjIconDir, which needs no reskin, is
    // still made and printed, but the command fails.
    bool all = configured;
    for (const folder& f : folders) {
        if (f.needs_reskin && !configured) {
            continue;
        }
        if (const result<fs::path> path = f.operation()) {
            print(fmt::format("{}\t{}\n", f.name, path->lexically_normal().string()));
        } else {
            // One folder that fails does not end the loop; the remaining ones are still tried and
            // printed, and the result stays false.
            all = false;
        }
    }
    return all;
}

/// The build number given with --build-number: a whole number from 1 up, or nothing.
std::optional<std::int32_t> given_build_number(const std::vector<std::string>& args) {
    // args[0] is the reskin folder, so option names stand at the odd places with their values
    // behind them. For {"r", "--build-number", "42"} the loop matches at i = 1 and parses args[2].
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] != "--build-number") {
            continue;
        }
        const std::string& text = args[i + 1];
        std::int32_t number = 0;
        const char* end = text.data() + text.size();
        const auto parsed = std::from_chars(text.data(), end, number);
        // The whole text has to be the number. "12x" stops before `end`, "3000000000" does not fit
        // 32 bits and sets `ec`, and "0" and "-4" parse but fall below 1; each gives nothing.
        if (parsed.ec != std::errc() || parsed.ptr != end || number < 1) {
            return std::nullopt;
        }
        return number;
    }
    return std::nullopt;
}

bool load(const std::vector<std::string>& args, const std::string& secrets_file) {
    if (!is_reskin_folder(args[0])) {
        return false;
    }
    auto config = Core::ReskinLoader::Load(args[0]);
    if (!config) {
        engine::log_error("no build configuration for " + args[0]);
        return false;
    }
    // A job takes the number its own update-version printed: the stored one may already be
    // another job's.
    if (args.size() > 1) {
        // --build-number is the one further option of load, so entries after args[0] mean that it
        // was given. An empty result therefore stands for a bad number, not for a missing option.
        const std::optional<std::int32_t> number = given_build_number(args);
        if (!number) {
            engine::log_error(fmt::format("--build-number takes a whole number from 1 up, not '{}'",
                                          args.back()));
            return false;
        }
        // Both fields change together, and before either JSON text is made, so the secrets file
        // and the printed configuration name the same build: 42 gives build_id 42 and version
        // 1.42.
        config->build_id = *number;
        config->version = fmt::format("1.{}", *number);
    }
    bool ok = true;
    if (!secrets_file.empty()) {
        engine::ordered_json secrets;
        to_json(secrets, *config);
        std::string error;
        if (!engine::create_private_file(
                secrets_file, engine::dump_json(secrets, engine::json_readable_indent) + "\n",
                error)) {
            engine::log_error(fmt::format("can't create {}: {}", secrets_file, error));
            // The command goes on after this failure: the configuration with its passwords hidden
            // is still printed, and the result is false.
            ok = false;
        }
    }
    // The passwords go to the secrets file alone.
    Core::ReskinLoader::Config shown = *config;
    // Masking is done on a copy, field by field. A further secret added to the configuration has
    // to be masked here as well before `shown` is printed.
    shown.keystore_pass = "***";
    shown.keyalias_pass = "***";
    engine::ordered_json json;
    to_json(json, shown);
    print(engine::dump_json(json, engine::json_readable_indent) + "\n");
    return ok;
}

bool update_version(const std::vector<std::string>& args, const std::string&) {
    if (!is_reskin_folder(args[0])) {
        return false;
    }
    const auto data = Core::ReskinLoader::loadBuildData(args[0], true);
    if (!data) {
        engine::log_error("can't advance the build number of " + args[0]);
        return false;
    }
    // Prints the version, while --build-number of load takes the bare number: for build 7 this
    // line reads 1.7, which load would refuse because parsing stops at the dot.
    print(fmt::format("1.{}\n", data->last_build_number));
    return true;
}

bool fetch_graphics(const std::vector<std::string>& args, const std::string&) {
    // Nothing is taken from Fetch here, and the same holds for fetch_files and generate below: a
    // failure shows in the exit status only through an error line that run_command captures. The
    // bar goes to standard error, which keeps standard output free of it.
    progress_bar bar(stderr);
    Core::GraphixFetcher::Fetch(
        args[0], [&](std::uint64_t done, std::uint64_t total) { bar.update(done, total); });
    bar.finish();
    return true;
}

bool fetch_files(const std::vector<std::string>& args, const std::string&) {
    Core::FilesFetcher::Fetch(args[0], args[1]);
    return true;
}

bool generate(const std::vector<std::string>& args, const std::string&) {
    Core::StaticDataGenerator::Generate(args[0], args[1]);
    return true;
}

// Serves as the check of --size-limit and also does the option's work: it stores the limit for the
// later unpacking, and fetch_graphics ignores its option text. Without the option it is not
// called, and the default limit stays.
std::string take_size_limit(const std::string& value) {
    std::uint64_t limit = 0;
    const char* end = value.data() + value.size();
    const auto parsed = std::from_chars(value.data(), end, limit);
    // "2G" is refused because parsing stops before `end`, "-1" because an unsigned number takes no
    // sign, and a number past 64 bits through `ec`. Zero is refused by its own test.
    if (parsed.ec != std::errc() || parsed.ptr != end || limit == 0) {
        return "--size-limit needs a whole number of bytes";
    }
    Core::set_package_size_limit(limit);
    return {};
}

const std::vector<command>& commands() {
    // Built on the first call and constant afterwards, so the pointer to an entry that
    // find_command stores in the invocation stays valid until the program ends.
    static const std::vector<command> list = {
        {"config show", "reskin-tool [--data-path DIR] config show",
         "Prints the tool configuration (DATA/../Vorn/Reskin/config.json) as JSON, creating\n"
         "the file with an empty configuration when there is none.\n",
         0, 0, nullptr, config_show},
        {"config set-reskin", "reskin-tool [--data-path DIR] config set-reskin PATH",
         "Makes the reskin folder PATH (stored as an absolute path) the current reskin and\n"
         "prints it.\n",
         1, 1, nullptr, config_set_reskin},
        {"dirs", "reskin-tool [--data-path DIR] dirs",
         "Creates the output folders of the current reskin and prints one NAME<TAB>PATH a line:\n"
         "CpOutputDir, FeatureImageDir, SplashScreenDir, IconOutputDir, ApkDir, ReskinIconDir\n"
         "and ProjIconDir. Without a current reskin only ProjIconDir is printed.\n",
         0, 0, nullptr, dirs},
        {"load",
         "reskin-tool [--data-path DIR] load RESKIN [--secrets-file FILE] [--build-number N]",
         "Prints the build configuration of the reskin folder RESKIN as JSON, the two passwords\n"
         "shown as \"***\". With --secrets-file, the whole configuration, passwords included, is\n"
         "also written to FILE, created new with mode 0600 (an existing FILE is refused; one\n"
         "that cannot be written whole is removed again). With\n"
         "--build-number, the configuration names build N (version 1.N) in place of the stored\n"
         "number: a job passes the number its own update-version printed.\n",
         1,
         1,
         "--secrets-file",
         load,
         nullptr,
         nullptr,
         true,
         {"--build-number"}},
        {"update-version", "reskin-tool [--data-path DIR] update-version RESKIN",
         "Advances the build number of the reskin folder RESKIN by one, stores it and prints the\n"
         "new version.\n",
         1, 1, nullptr, update_version},
        {"fetch-graphics",
         "reskin-tool [--data-path DIR] fetch-graphics RESKIN [--size-limit BYTES]",
         "Unpacks the graphics package RESKIN/graphix/*.reskin over the data path and generates\n"
         "DATA/generated_reskinData.hpp from its props.json. A package that would expand past\n"
         "--size-limit BYTES (2 GiB unless given) is refused. Shows a progress bar on standard\n"
         "error when it is a terminal.\n",
         1, 1, "--size-limit", fetch_graphics, take_size_limit},
        {"fetch-files", "reskin-tool [--data-path DIR] fetch-files LIST RESKIN",
         "Copies each entry of the fetch list file LIST from the reskin folder RESKIN into the\n"
         "data path; pictures only at their required size.\n",
         2, 2, nullptr, fetch_files},
        {"generate", "reskin-tool [--data-path DIR] generate PROPS CLASS_PATH",
         "Writes the C++ header DATA/CLASS_PATH from the props file PROPS; the class is named\n"
         "after the file's stem.\n",
         2, 2, nullptr, generate},
        {"check",
         "reskin-tool check PATH [--json]",
         "Checks a game package (.reskin), an icon package (.icon) or a reskin folder against\n"
         "the rules of the authoring form: each picture at its path and size (read from its\n"
         "header), the card folder's least count, every colour in props.json as a colour text\n"
         "and no unknown field; a reskin folder's app_names.js, key_stroe_data.js and key\n"
         "store, its newest icons/*.icon, and its captions.json, each caption drawn in its\n"
         "bands in the game's fonts (those of --data-path, else the build tree's assets/).\n"
         "Prints one line a problem, ENTRY: PROBLEM, and one a warning (a colour below a\n"
         "contrast of 3:1 against what is drawn with it), or with --json one JSON report.\n"
         "Status 0 when it has no problem (warnings allowed), 1 when it has.\n",
         1,
         1,
         nullptr,
         [](const std::vector<std::string>& args, const std::string& flag) {
             // The table pointer is null in reskin-tool itself. It can be used here without a test
             // because run hands over the entries marked `draws_pictures` before `run` is called;
             // a picture command added without that mark would dereference null.
             return local_picture_commands()->check(args, flag);
         },
         nullptr,
         "--json",
         false,
         {},
         true},
        {"images",
         "reskin-tool [--data-path DIR] images --game MEMORY_GAME [--frame]",
         "Draws the pictures of the configuration's scene lists with the game MEMORY_GAME,\n"
         "headless, with the data path's look, in en, ru and ar, into the current reskin's\n"
         "output folders as SCENE_LANG_WxH.png: scenes_for_feature at 1024x500 into\n"
         "FeatureImageDir; scenes_for_cp_image at 1080x1920 and 1920x1080 into CpOutputDir (a\n"
         "level dealt with a pair turned up); scenes_for_splash_screen at 1080x1920 and\n"
         "1920x1080 into SplashScreenDir; scenes_for_icon at 512x512 into IconOutputDir (skipped\n"
         "with one line while the game has no such scene). An empty list draws start_scene\n"
         "(store screenshots: start_scene, 6_cards, 12_cards, 20_cards; icon: GameIcon).\n"
         "With --frame, each store screenshot of a scene that the current reskin's\n"
         "captions.json names ({\"6_cards\": {\"en\": \"...\", \"ru\": \"...\", \"ar\": "
         "\"...\"}})\n"
         "keeps its size and has a band across its top, 15% of its height, holding its\n"
         "caption in its language's font on the reskin's title colour, the scene drawn below;\n"
         "a wrong or missing captions.json is an error line and nothing is drawn.\n"
         "Prints each file written.\n",
         0,
         0,
         nullptr,
         [](const std::vector<std::string>& args, const std::string& flag) {
             return local_picture_commands()->images(args, flag);
         },
         nullptr,
         "--frame",
         true,
         {"--game"},
         true},
        {"icons",
         "reskin-tool [--data-path DIR] icons [ICON.png|ICON.icon] [--background \"#RRGGBBAA\"]\n"
         "       [--game MEMORY_GAME] [--sheet FILE.png]",
         "Makes the launcher and store icons of the current reskin in its IconOutputDir. Without\n"
         "ICON.png the game (--game, else the memory-game beside this program) draws its icon\n"
         "scene headless without the mask at 1024x1024, from the icon package ICON.icon, else\n"
         "the newest .icon in the reskin's icons folder, else the data path's own icon. ICON.png\n"
         "is a square picture of at least 512x512 made by a studio, resized. Written:\n"
         "playstore-icon.png (512, opaque, 32-bit sRGB); AppIcon.appiconset (Contents.json and\n"
         "every size it lists, 1024 included, opaque RGB); mipmap-*/ic_launcher.png and\n"
         "ic_launcher_round.png (48 to 192, the launcher's shapes); mipmap-*/ic_launcher_\n"
         "background.png, _foreground.png and _monochrome.png (108 dp layers, the pictures in\n"
         "the 72 dp safe zone) and mipmap-anydpi-v26/ic_launcher.xml and ic_launcher_round.xml;\n"
         "hicolor/NxN/apps/memory-game.png (16 to 512). What must be opaque is flattened over\n"
         "--background, else TopLeftColor of the icon props in the reskin's icons folder, else\n"
         "white. --sheet also writes a contact sheet of the set to FILE.png. The set is written\n"
         "beside the old one and renamed into place: a failed run leaves the old set whole.\n"
         "Prints each file written.\n",
         0,
         1,
         "--background",
         [](const std::vector<std::string>& args, const std::string& background) {
             return local_picture_commands()->icons(args, background);
         },
         [](const std::string& value) {
             // Called while the arguments are being read, earlier than `run`. This is why the
             // handover has to come before that step and not just before the command.
             return local_picture_commands()->check_icon_background(value);
         },
         nullptr,
         true,
         {"--game", "--sheet"},
         true},
    };
    return list;
}

/// The help of a command group such as "config": each member's usage, then each one's own
/// help, so the group's help never drifts from its members'.
std::string group_help(std::string_view group, std::string_view summary) {
    std::string usages;
    std::string helps;
    for (const command& member : commands()) {
        const std::string_view name = member.name;
        // The name has to go on with a space right after the group: for "config", "config show"
        // has one at index 6 and is kept, while a name such as "configure" would be passed over.
        // The size test comes first so that the index is in range.
        if (!name.starts_with(group) || name.size() <= group.size() || name[group.size()] != ' ') {
            continue;
        }
        const std::string_view usage = member.usage;
        // Seven spaces, the width of "Usage: ", line the later usages up under the first.
        usages += fmt::format("{}{}\n", usages.empty() ? "Usage: " : "       ", usage);
        // Drops what stands before the name: "reskin-tool [--data-path DIR] config show" leaves
        // "config show" as the heading of this member's help.
        helps += fmt::format("\n{}\n", usage.substr(usage.find(name)));
        std::string_view help = member.help;
        while (!help.empty()) {
            const std::size_t end = help.find('\n');
            helps += fmt::format("  {}\n", help.substr(0, end));
            // When the last line has no newline, `end` is npos and end + 1 would wrap to 0,
            // removing nothing and repeating for ever; the whole rest is removed instead.
            help.remove_prefix(end == std::string_view::npos ? help.size() : end + 1);
        }
    }
    return fmt::format("{}\n{}{}", usages, summary, helps);
}

/// True when this program runs from a CMake build tree, where the repository's assets apply.
bool runs_from_build_tree() {
    std::error_code code;
    const fs::path program = fs::read_symlink("/proc/self/exe", code);
    if (code) {
        return false;
    }
    // Climbs from the program's folder towards the root: for /w/build/apps/reskin-tool it looks in
    // /w/build/apps, then in /w/build, and stops at the first folder holding the cache file.
    for (fs::path folder = program.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (fs::exists(folder / "CMakeCache.txt", code)) {
            return true;
        }
        // The root is its own parent, so without this test the loop would not end for a program
        // outside a build tree.
        if (folder == folder.root_path()) {
            break;
        }
    }
    return false;
}

bool is_help(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

/// What the command line asks for, filled step by step.
struct invocation {
    // Empty when the option was not given. An option given with an empty text is kept as such and
    // refused in choose_data_path, as it is no folder.
    std::optional<std::string> data_path;
    std::optional<std::string> builds_dir;
    std::size_t at = 0;  // the first argument not taken yet
    // Points into the static table of commands(). It is set once find_command has succeeded, and
    // the later steps use it without a test.
    const command* chosen = nullptr;
    std::vector<std::string> operands;
    // The value of the command's `option`, or the name of its `flag`. Empty means that neither was
    // given, so an empty value is refused during reading and cannot be mistaken for that.
    std::string option_value;
};

/// A step of the command line's reading: nothing to go on, or the exit status to end with.
using step_result = std::optional<int>;

/// The options before the command: --data-path and --help.
step_result read_program_options(const std::vector<std::string>& args, invocation& call) {
    // Ends at the first argument without a leading dash, which is taken as the command. The
    // options read here are known only before it: --data-path behind a command is an unknown
    // option.
    while (call.at < args.size() && args[call.at].starts_with("-")) {
        const std::string& arg = args[call.at];
        if (is_help(arg)) {
            print(program_help);
            // The status is wrapped in an engaged optional, so help ends the run although nothing
            // failed.
            return exit_ok;
        }
        if (arg == "--data-path") {
            if (call.at + 1 >= args.size()) {
                return usage_error("--data-path needs a folder", "reskin-tool --help");
            }
            call.data_path = args[call.at + 1];
            call.at += 2;
        } else if (arg.starts_with("--data-path=")) {
            call.data_path = arg.substr(std::string_view("--data-path=").size());
            ++call.at;
        } else if (arg == "--builds-dir" || arg.starts_with("--builds-dir=")) {
            if (arg == "--builds-dir" && call.at + 1 >= args.size()) {
                return usage_error("--builds-dir needs a folder", "reskin-tool --help");
            }
            call.builds_dir = arg == "--builds-dir"
                                  ? args[call.at + 1]
                                  : arg.substr(std::string_view("--builds-dir=").size());
            call.at += arg == "--builds-dir" ? 2 : 1;
            // One test covers both spellings, "--builds-dir X" and "--builds-dir=X".
            if (call.builds_dir->empty()) {
                return usage_error("--builds-dir needs a folder", "reskin-tool --help");
            }
        } else {
            return usage_error("unknown option " + arg, "reskin-tool [--data-path DIR] COMMAND");
        }
    }
    if (call.at >= args.size()) {
        return usage_error("no command given", "reskin-tool [--data-path DIR] COMMAND");
    }
    return std::nullopt;
}

/// The command, matched by its longest name ("config show" before a lone "config").
step_result find_command(const std::vector<std::string>& args, invocation& call) {
    // How many arguments the matched name takes up. For "config show" it becomes 2, which moves
    // call.at past both words to the first argument of the command.
    std::size_t words = 0;
    for (const command& candidate : commands()) {
        const std::string_view name = candidate.name;
        const std::size_t space = name.find(' ');
        if (space == std::string_view::npos) {
            if (args[call.at] == name) {
                call.chosen = &candidate;
                words = 1;
            }
        } else if (args[call.at] == name.substr(0, space) && call.at + 1 < args.size() &&
                   args[call.at + 1] == name.substr(space + 1)) {
            call.chosen = &candidate;
            words = 2;
        }
    }
    if (call.chosen != nullptr) {
        call.at += words;
        return std::nullopt;
    }
    // Reached when no member of the group matched, so this is "config" alone, followed by a help
    // option, or followed by a word the table does not have.
    if (args[call.at] == "config") {
        if (call.at + 1 < args.size() && is_help(args[call.at + 1])) {
            print(group_help("config",
                             "Keeps the tool configuration: the current reskin and the build "
                             "console's scene lists.\n"));
            return exit_ok;
        }
        return usage_error("config needs show or set-reskin",
                           "reskin-tool [--data-path DIR] config show|set-reskin PATH");
    }
    return usage_error("unknown command " + args[call.at], "reskin-tool [--data-path DIR] COMMAND");
}

/// The command's operands and its option; --help shows its help.
step_result read_command_arguments(const std::vector<std::string>& args, invocation& call) {
    const command& chosen = *call.chosen;
    std::vector<std::string> named;
    for (std::size_t i = call.at; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Arguments are read from left to right, so help wins over what follows it and over the
        // count of operands: "load --help" succeeds without a reskin folder. A usage error further
        // left is reported first.
        if (is_help(arg)) {
            print(fmt::format("Usage: {}\n\n{}", chosen.usage, chosen.help));
            return exit_ok;
        }
        const auto more = std::find_if(chosen.more_options.begin(), chosen.more_options.end(),
                                       [&arg](const char* name) { return arg == name; });
        if (more != chosen.more_options.end()) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return usage_error(fmt::format("{} needs a value", arg), chosen.usage);
            }
            // The pair is held back until the operands are complete: "icons --sheet out.png
            // art.png" reaches `run` as art.png, --sheet, out.png. `arg` is bound to the name's
            // element, so it still names the option after i has moved on.
            named.insert(named.end(), {arg, args[++i]});
        } else if (chosen.flag != nullptr && arg == chosen.flag) {
            call.option_value = chosen.flag;
        } else if (chosen.option != nullptr && arg == chosen.option) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return usage_error(fmt::format("{} needs a value", chosen.option), chosen.usage);
            }
            // The value is taken as it stands, even with a leading dash, and the increment keeps
            // the loop from reading it again as an operand. A repeated option keeps the last
            // value.
            call.option_value = args[++i];
        } else if (arg == "--") {
            // Behind "--" nothing is read as an option any more, so an operand may start with a
            // dash.
            call.operands.insert(call.operands.end(),
                                 args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        } else if (arg.starts_with("-") && arg.size() > 1) {
            return usage_error("unknown option " + arg, chosen.usage);
        } else {
            // A lone "-" ends up here too, as an ordinary operand.
            call.operands.push_back(arg);
        }
    }
    if (call.operands.size() < chosen.min_args || call.operands.size() > chosen.max_args) {
        // Naming max_args alone is enough: it equals min_args in each entry except icons, whose
        // minimum is 0, so that icons can only be given too many.
        return usage_error(fmt::format("{} takes {} argument{}", chosen.name, chosen.max_args,
                                       chosen.max_args == 1 ? "" : "s"),
                           chosen.usage);
    }
    // Must follow the count above, or the option names and values would be counted as operands.
    call.operands.insert(call.operands.end(), named.begin(), named.end());
    // The check comes last because it may already act on the value, as take_size_limit does; by
    // now the rest of the arguments has been accepted.
    if (chosen.check_option != nullptr && !call.option_value.empty()) {
        if (const std::string problem = chosen.check_option(call.option_value); !problem.empty()) {
            return usage_error(problem, chosen.usage);
        }
    }
    return std::nullopt;
}

/// The data path: the one given, or the repository's assets/ from the build tree.
step_result choose_data_path(invocation& call) {
    // check is the one entry that does without a data path. A path given to it is still tested and
    // set below, since its help lets --data-path choose the fonts.
    if (!call.data_path && !call.chosen->needs_data_path) {
        return std::nullopt;
    }
    if (!call.data_path) {
        if (!runs_from_build_tree()) {
            return usage_error("an installed reskin-tool needs --data-path DIR",
                               "reskin-tool --data-path DIR COMMAND");
        }
        call.data_path = app::source_assets_path();
    }
    std::error_code code;
    if (!fs::is_directory(*call.data_path, code)) {
        return usage_error("the data path " + *call.data_path + " is not a folder",
                           call.chosen->usage);
    }
    Core::set_data_path(*call.data_path);
    // The option wins over the environment; an empty variable counts as unset.
    if (!call.builds_dir) {
        // An option value is already in `call.builds_dir` at this point, so the environment is
        // asked only without one. If neither names a folder, set_builds_dir is not called and the
        // default place applies.
        if (const char* from_environment = std::getenv(Core::BUILDS_DIR_VARIABLE);
            from_environment != nullptr && *from_environment != '\0') {
            call.builds_dir = from_environment;
        }
    }
    if (call.builds_dir) {
        Core::set_builds_dir(*call.builds_dir);
    }
    return std::nullopt;
}

/// Runs reskin-tool-pictures, found beside this program, on the same command line in place of
/// this process; returns only when it cannot start, with the exit status after an error line.
int hand_to_picture_program(const std::vector<std::string>& args) {
    std::error_code code;
    const fs::path self = fs::read_symlink("/proc/self/exe", code);
    const fs::path program = self.parent_path() / picture_program_name;
    // Tested after the path is put together, which touches no file; `program` is not used when the
    // link could not be read.
    if (code) {
        engine::log_error(fmt::format("can't find {}: {}", picture_program_name, code.message()));
        return exit_reported_error;
    }
    // The arguments go over unchanged, --data-path included, because the other program reads them
    // again from the start. All strings are in `words` before their data() pointers are collected;
    // adding one later could move them and leave those pointers dangling.
    std::vector<std::string> words = {program.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    // execv finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    // A successful execv discards this process's memory, and output still in the buffer would be
    // lost with it.
    std::fflush(stdout);
    // An absolute path, run without a shell or a search of PATH.
    ::execv(program.c_str(), argv.data());
    // Copied at once, as formatting and logging may change errno.
    const int why = errno;
    engine::log_error(
        fmt::format("can't start {}: {}", program.string(), std::generic_category().message(why)));
    return exit_reported_error;
}

/// Runs the command; every operation reports through error lines, and any such line makes
/// the exit status 1.
int run_command(const invocation& call) {
    // Has to exist before the command starts, so that the lines logged during it are seen. The
    // result alone would not do: fetch_files, for one, returns true whatever was logged.
    engine::log_capture capture;
    const bool ok = call.chosen->run(call.operands, call.option_value);
    std::fflush(stdout);
    return ok && capture.errors().empty() ? exit_ok : exit_reported_error;
}

}  // namespace

int run(const std::vector<std::string>& args) {
    invocation call;
    for (const auto& step : {
             // The order of the steps matters: each relies on what earlier ones put into `call`.
             // The handover needs the chosen command and comes before its arguments are read, as
             // their check may need the picture commands; the data path comes last, so that help
             // and usage errors of a command do not require one.
             std::function<step_result()>([&] { return read_program_options(args, call); }),
             std::function<step_result()>([&] { return find_command(args, call); }),
             std::function<step_result()>([&]() -> step_result {
                 if (call.chosen->draws_pictures && local_picture_commands() == nullptr) {
                     // Returns only when the other program could not be started; otherwise this
                     // process has been replaced and the remaining steps run over there.
                     return hand_to_picture_program(args);
                 }
                 return std::nullopt;
             }),
             std::function<step_result()>([&] { return read_command_arguments(args, call); }),
             std::function<step_result()>([&] { return choose_data_path(call); }),
         }) {
        // Asks whether there is a status, not what it is, so the success status that help returns
        // also ends the run here.
        if (const step_result ended = step()) {
            return *ended;
        }
    }
    return run_command(call);
}

}  // namespace reskin_tool
