#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/platform/json_record.hpp"

namespace Core {

/// Turns a props file into a C++ header of one struct whose static constants carry the props'
/// names and values (the generated defaults are such a header).
class StaticDataGenerator {
  public:
    struct StaticStringPropJson {
        std::string prop_name;
        std::string value;
    };

    struct StaticIntPropJson {
        std::string prop_name;
        std::int32_t value = 0;
    };

    struct StaticPropsJson {
        std::vector<StaticStringPropJson> string_props;
        std::vector<StaticIntPropJson> int_props;
    };

    /// The project's source extension, given to class paths.
    static constexpr const char* SOURCE_EXTENSION = ".hpp";

    /// Writes the header for the props file `json_path` to the data path joined with
    /// `class_path`, whose file stem is the class name. A props file that cannot be read, a
    /// prop or class name that cannot be a C++ name, or a failed write is an error line, and
    /// no file is written or changed.
    static void Generate(const std::filesystem::path& json_path,
                         const std::filesystem::path& class_path);

    /// The header's text for `props`, or the reason it cannot be generated.
    static bool GenerateText(const StaticPropsJson& props, const std::string& class_name,
                             std::string& text, std::string& problem);
};

void to_json(engine::ordered_json& json, const StaticDataGenerator::StaticStringPropJson& prop);
void from_json(const engine::ordered_json& json, StaticDataGenerator::StaticStringPropJson& prop);
void to_json(engine::ordered_json& json, const StaticDataGenerator::StaticIntPropJson& prop);
void from_json(const engine::ordered_json& json, StaticDataGenerator::StaticIntPropJson& prop);
void to_json(engine::ordered_json& json, const StaticDataGenerator::StaticPropsJson& props);
void from_json(const engine::ordered_json& json, StaticDataGenerator::StaticPropsJson& props);

}  // namespace Core
