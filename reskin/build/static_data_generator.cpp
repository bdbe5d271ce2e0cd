/*
 * Turns a JSON props file into the text of a C++ header and puts it below the data path. The text
 * is built completely in memory first, with each name checked on the way, so a refused name ends
 * the run before the target is touched. Only then is the class path split, its folder opened and
 * the file staged and committed. Generate returns nothing, so its failures show only in the log.
 */
#include "reskin/build/static_data_generator.hpp"

#include <fmt/format.h>

#include <set>

#include "engine/core/log.hpp"
#include "engine/io/file_io.hpp"
#include "reskin/build/cpp_source.hpp"
#include "reskin/build/tooling_settings.hpp"
#include "reskin/build/utils.hpp"

namespace Core {
namespace {

// Escaping keeps a refused name, which may hold quotes or line breaks, on one line of the message.
std::string shown_name(const std::string& name) {
    return "\"" + escape_cpp_string(name) + "\"";
}

}  // namespace

result<std::string> StaticDataGenerator::GenerateText(const StaticPropsJson& props,
                                                      const std::string& class_name) {
    if (auto named = check_cpp_name(class_name); !named) {
        return fail_with(
            fmt::format("the class name {} {}", shown_name(class_name), named.error()));
    }
    // One set serves both lists because their props become members of the same struct: a string
    // prop "speed" followed by an integer prop "speed" is refused.
    std::set<std::string> names;
    const auto check = [&](const std::string& name) -> result<void> {
        std::string why;
        if (auto named = check_cpp_name(name); !named) {
            why = named.error();
        } else if (name == class_name) {
            // C++ does not let a static data member bear the name of its class.
            why = "is the class name";
        } else if (!names.insert(name).second) {
            // The insert runs only for names that passed the tests before it, and its `second` is
            // false when the name is already in the set.
            why = "repeats an earlier prop";
        }
        if (!why.empty()) {
            return fail_with(fmt::format("the prop name {} {}", shown_name(name), why));
        }
        return {};
    };
    std::string text = "#pragma once\n";
    text += fmt::format("struct {} {{\n", class_name);
    for (const StaticStringPropJson& prop : props.string_props) {
        if (auto named = check(prop.prop_name); !named) {
            return fail_with(named.error());
        }
        // The name goes in as it is, having passed the check, but the value may hold any bytes:
        // say "hi" with its quotes becomes say \"hi\" inside the literal.
        text += fmt::format("static constexpr const char* {} = \"{}\";\n", prop.prop_name,
                            escape_cpp_string(prop.value));
    }
    for (const StaticIntPropJson& prop : props.int_props) {
        if (auto named = check(prop.prop_name); !named) {
            return fail_with(named.error());
        }
        text += fmt::format("static constexpr int {} = {};\n", prop.prop_name, prop.value);
    }
    text += "};\n";
    return text;
}

void StaticDataGenerator::Generate(const std::filesystem::path& json_path,
                                   const std::filesystem::path& class_path) {
    const std::optional<StaticPropsJson> props = Utils::getJsonObj<StaticPropsJson>(json_path);
    if (!props) {
        engine::log_error("can't parse:" + json_path.string());
        return;
    }
    // "config/defaults.hpp" gives the class name "defaults"; "a.b.hpp" gives "a.b", which is
    // refused as no identifier.
    const std::string class_name = class_path.stem().string();
    const result<std::string> generated = GenerateText(*props, class_name);
    if (!generated) {
        engine::log_error(
            fmt::format("can't generate {}: {}", class_path.string(), generated.error()));
        return;
    }
    const std::string& text = *generated;
    const std::filesystem::path target = data_path() / class_path;
    const auto fail = [&](const std::string& why) {
        // A reason that already starts this way is logged as it is, so the words don't appear
        // twice.
        engine::log_error(why.starts_with("can't write ")
                              ? why
                              : fmt::format("can't write {}: {}", target.string(), why));
    };
    // The header goes below the data path only, never through a link, and its folder must be
    // there already; it replaces the old header whole or not at all.
    std::string error;
    const std::optional<std::vector<std::string>> parts =
        engine::split_relative(class_path.string(), error);
    if (!parts) {
        fail(error);
        return;
    }
    // The parts before the file name: "a/b/c.hpp" leaves "a" and "b", and a bare file name leaves
    // an empty span.
    const auto folder = std::span<const std::string>(*parts).first(parts->size() - 1);
    if (!engine::open_folder_below(data_path(), folder, nullptr, error)) {
        fail(error);
        return;
    }
    engine::file_transaction files(data_path());
    // The commit is tried only after staging succeeded; whichever fails, its reason is in `error`.
    if (!files.stage_bytes(
            *parts, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()),
            error) ||
        !files.commit(error)) {
        fail(error);
    }
}

}  // namespace Core
