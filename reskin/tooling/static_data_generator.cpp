/*
 * Turns a JSON list of named strings and integers into the source of a C++ struct of constants.
 * Generate parses the props file, takes the class name from the target's file name, has
 * GenerateText build the whole text in memory, and replaces the target only when that succeeds.
 * The JSON functions at the end define the record's shape in both directions.
 */
#include "reskin/tooling/static_data_generator.hpp"

#include <fmt/format.h>

#include <set>

#include "engine/core/log.hpp"
#include "engine/platform/file_io.hpp"
#include "reskin/tooling/cpp_source.hpp"
#include "reskin/tooling/tooling_settings.hpp"
#include "reskin/tooling/utils.hpp"

namespace Core {
namespace {

// Quotes and escapes a rejected name for a message, so a quote inside it can't be taken for the
// closing one.
std::string shown_name(const std::string& name) {
    return "\"" + escape_cpp_string(name) + "\"";
}

}  // namespace

// On false, problem holds the reason and text may hold a half-built header, so use text only after
// true.
bool StaticDataGenerator::GenerateText(const StaticPropsJson& props, const std::string& class_name,
                                       std::string& text, std::string& problem) {
    // An empty answer means the name is usable; otherwise it is worded to follow the name in the
    // message.
    if (std::string why = cpp_name_problem(class_name); !why.empty()) {
        problem = fmt::format("the class name {} {}", shown_name(class_name), why);
        return false;
    }
    // One set serves both lists, because string and integer props become members of the same
    // struct: a string prop and an integer prop both called speed are refused.
    std::set<std::string> names;
    const auto check = [&](const std::string& name) {
        std::string why = cpp_name_problem(name);
        // C++ forbids a static data member with the name of its own class.
        if (why.empty() && name == class_name) {
            why = "is the class name";
        }
        // The insert both tests and records the name; it runs only for names that passed the
        // checks before it.
        if (why.empty() && !names.insert(name).second) {
            why = "repeats an earlier prop";
        }
        if (!why.empty()) {
            problem = fmt::format("the prop name {} {}", shown_name(name), why);
            return false;
        }
        return true;
    };
    text = "#pragma once\n";
    text += fmt::format("struct {} {{\n", class_name);
    for (const StaticStringPropJson& prop : props.string_props) {
        if (!check(prop.prop_name)) {
            return false;
        }
        // The value lands between quotes in the source, so it is escaped to keep a quote or
        // backslash from breaking the literal.
        text += fmt::format("static constexpr const char* {} = \"{}\";\n", prop.prop_name,
                            escape_cpp_string(prop.value));
    }
    for (const StaticIntPropJson& prop : props.int_props) {
        if (!check(prop.prop_name)) {
            return false;
        }
        // A prop lives with value 3 becomes: static constexpr int lives = 3;
        text += fmt::format("static constexpr int {} = {};\n", prop.prop_name, prop.value);
    }
    text += "};\n";
    return true;
}

void StaticDataGenerator::Generate(const std::filesystem::path& json_path,
                                   const std::filesystem::path& class_path) {
    const std::optional<StaticPropsJson> props = Utils::getJsonObj<StaticPropsJson>(json_path);
    if (!props) {
        engine::log_error("can't parse:" + json_path.string());
        return;
    }
    // For config/Defaults.hpp the struct is named Defaults.
    const std::string class_name = class_path.stem().string();
    std::string text;
    std::string problem;
    if (!GenerateText(*props, class_name, text, problem)) {
        engine::log_error(fmt::format("can't generate {}: {}", class_path.string(), problem));
        return;
    }
    // Joining keeps a relative class path under the data path; an absolute one would replace the
    // data path altogether.
    const std::filesystem::path target = data_path() / class_path;
    std::string error;
    if (!engine::replace_file_contents(target, text, error)) {
        engine::log_error(fmt::format("can't write {}: {}", target.string(), error));
    }
}

void to_json(engine::ordered_json& json, const StaticDataGenerator::StaticStringPropJson& prop) {
    json = engine::ordered_json::object();
    json["prop_name"] = prop.prop_name;
    json["value"] = prop.value;
}

void from_json(const engine::ordered_json& json, StaticDataGenerator::StaticStringPropJson& prop) {
    engine::require_json_object(json, "a string prop");
    engine::read_json_field(json, "prop_name", prop.prop_name);
    engine::read_json_field(json, "value", prop.value);
}

void to_json(engine::ordered_json& json, const StaticDataGenerator::StaticIntPropJson& prop) {
    json = engine::ordered_json::object();
    json["prop_name"] = prop.prop_name;
    json["value"] = prop.value;
}

void from_json(const engine::ordered_json& json, StaticDataGenerator::StaticIntPropJson& prop) {
    engine::require_json_object(json, "an integer prop");
    engine::read_json_field(json, "prop_name", prop.prop_name);
    engine::read_json_field(json, "value", prop.value);
}

void to_json(engine::ordered_json& json, const StaticDataGenerator::StaticPropsJson& props) {
    // Starting from a fresh object drops whatever json held before.
    json = engine::ordered_json::object();
    json["string_props"] = engine::ordered_json::array();
    for (const auto& prop : props.string_props) {
        engine::ordered_json item;
        to_json(item, prop);
        json["string_props"].push_back(std::move(item));
    }
    // Set up before the loop so that an empty list is written as [] and its key is still present.
    json["int_props"] = engine::ordered_json::array();
    for (const auto& prop : props.int_props) {
        engine::ordered_json item;
        to_json(item, prop);
        json["int_props"].push_back(std::move(item));
    }
}

void from_json(const engine::ordered_json& json, StaticDataGenerator::StaticPropsJson& props) {
    // The shape is checked before any field is looked up by key.
    engine::require_json_object(json, "the props record");
    engine::read_json_field(json, "string_props", props.string_props);
    engine::read_json_field(json, "int_props", props.int_props);
}

}  // namespace Core
