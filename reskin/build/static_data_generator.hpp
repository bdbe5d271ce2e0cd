#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/result.hpp"
#include "reskin/build/tooling_json.hpp"

namespace Core {

/// Turns a props file into a C++ header of one struct whose static constants carry the props'
/// names and values (the generated defaults are such a header).
class StaticDataGenerator {
  public:
    struct StaticStringPropJson {
        std::string prop_name;
        std::string value;

        static constexpr auto json_fields() {
            return engine::json_record_fields(
                "a string prop", engine::json_field{"prop_name", &StaticStringPropJson::prop_name},
                engine::json_field{"value", &StaticStringPropJson::value});
        }
    };

    struct StaticIntPropJson {
        std::string prop_name;
        std::int32_t value = 0;

        static constexpr auto json_fields() {
            return engine::json_record_fields(
                "an integer prop", engine::json_field{"prop_name", &StaticIntPropJson::prop_name},
                engine::json_field{"value", &StaticIntPropJson::value});
        }
    };

    struct StaticPropsJson {
        std::vector<StaticStringPropJson> string_props;
        std::vector<StaticIntPropJson> int_props;

        static constexpr auto json_fields() {
            return engine::json_record_fields(
                "the props record",
                engine::json_field{"string_props", &StaticPropsJson::string_props},
                engine::json_field{"int_props", &StaticPropsJson::int_props});
        }
    };

    /// The project's source extension, given to class paths.
    static constexpr const char* SOURCE_EXTENSION = ".hpp";

    /// Writes the header for the props file `json_path` to the data path joined with
    /// `class_path`, whose file stem is the class name. A props file that cannot be read, a
    /// prop or class name that cannot be a C++ name, a class path that leaves the data path
    /// (absolute, "..", through a link) or a failed write is an error line, and no file is
    /// written or changed.
    static void Generate(const std::filesystem::path& json_path,
                         const std::filesystem::path& class_path);

    /// The header's text for `props`, or the reason it cannot be generated.
    static result<std::string> GenerateText(const StaticPropsJson& props,
                                            const std::string& class_name);
};

}  // namespace Core
