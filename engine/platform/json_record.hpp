#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

/// JSON records keep their keys in declaration order, so they all use the ordered variant.
using ordered_json = nlohmann::ordered_json;

/// Indentation of the readable JSON layout, in spaces; compact output uses no indentation.
inline constexpr int json_readable_indent = 4;

/// A record that does not fit its JSON: thrown by the field readers, caught by the file readers.
class json_record_error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// Drops a leading UTF-8 byte-order mark.
std::string_view strip_utf8_bom(std::string_view text);

/// Parses JSON text (a leading byte-order mark allowed). On failure returns nullopt and sets
/// `error` to the failure's kind and byte position only: never the text around it, which may
/// hold a password.
std::optional<ordered_json> parse_json(std::string_view text, std::string& error);

/// Writes JSON with `indent` spaces a level (negative: one compact line); text that is not
/// valid UTF-8 is written with replacement characters instead of failing.
std::string dump_json(const ordered_json& value, int indent);

/// Describes a failure of the field readers or of the JSON library without quoting any value.
std::string describe_json_failure(const std::exception& failure);

// Field readers for hand-written from_json functions: an absent or null key leaves the field as
// it is; a value of the wrong type throws json_record_error naming the key (never the value).
void read_json_field(const ordered_json& record, std::string_view key, std::string& field);
void read_json_field(const ordered_json& record, std::string_view key, std::int32_t& field);
void read_json_field(const ordered_json& record, std::string_view key,
                     std::vector<std::string>& field);

/// Throws json_record_error unless `record` is a JSON object.
void require_json_object(const ordered_json& record, std::string_view what);

/// Reads a list of records, each through its own from_json.
template <class T>
void read_json_field(const ordered_json& record, std::string_view key, std::vector<T>& field) {
    const auto found = record.find(key);
    if (found == record.end() || found->is_null()) {
        return;
    }
    if (!found->is_array()) {
        throw json_record_error("the key \"" + std::string(key) + "\" must be a list");
    }
    field.clear();
    field.reserve(found->size());
    for (const ordered_json& item : *found) {
        T value{};
        from_json(item, value);
        field.push_back(std::move(value));
    }
}

}  // namespace engine
