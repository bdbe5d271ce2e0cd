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

std::string shown_name(const std::string& name) {
    return "\"" + escape_cpp_string(name) + "\"";
}

}  // namespace

bool StaticDataGenerator::GenerateText(const StaticPropsJson& props, const std::string& class_name,
                                       std::string& text, std::string& problem) {
    if (std::string why = cpp_name_problem(class_name); !why.empty()) {
        problem = fmt::format("the class name {} {}", shown_name(class_name), why);
        return false;
    }
    std::set<std::string> names;
    const auto check = [&](const std::string& name) {
        std::string why = cpp_name_problem(name);
        if (why.empty() && name == class_name) {
            why = "is the class name";
        }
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
        text += fmt::format("static constexpr const char* {} = \"{}\";\n", prop.prop_name,
                            escape_cpp_string(prop.value));
    }
    for (const StaticIntPropJson& prop : props.int_props) {
        if (!check(prop.prop_name)) {
            return false;
        }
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
    const std::string class_name = class_path.stem().string();
    std::string text;
    std::string problem;
    if (!GenerateText(*props, class_name, text, problem)) {
        engine::log_error(fmt::format("can't generate {}: {}", class_path.string(), problem));
        return;
    }
    const std::filesystem::path target = data_path() / class_path;
    const auto fail = [&](const std::string& why) {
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
    const auto folder = std::span<const std::string>(*parts).first(parts->size() - 1);
    if (!engine::open_folder_below(data_path(), folder, nullptr, error)) {
        fail(error);
        return;
    }
    engine::file_transaction files(data_path());
    if (!files.stage_bytes(
            *parts, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()),
            error) ||
        !files.commit(error)) {
        fail(error);
    }
}

}  // namespace Core
