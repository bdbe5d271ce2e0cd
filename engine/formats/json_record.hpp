#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

/// JSON as it is read: objects look keys up in logarithmic time, whatever their number.
using json = nlohmann::json;
/// JSON as it is written: keys in declaration order.
using ordered_json = nlohmann::ordered_json;

/// Indentation of the readable JSON layout, in spaces; compact output uses no indentation.
inline constexpr int json_readable_indent = 4;

/// The largest JSON file that any reader takes, in bytes (16 MB).
inline constexpr std::uint64_t max_json_file_bytes = 16ULL << 20;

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
std::optional<json> parse_json(std::string_view text, std::string& error);

/// Writes JSON with `indent` spaces a level (negative: one compact line); text that is not
/// valid UTF-8 is written with replacement characters instead of failing.
std::string dump_json(const ordered_json& value, int indent);

/// Describes a failure of the field readers or of the JSON library without quoting any value.
std::string describe_json_failure(const std::exception& failure);

// Field readers: an absent or null key leaves the field as it is; a value of the wrong type
// throws json_record_error naming the key (never the value).
void read_json_field(const json& record, std::string_view key, std::string& field);
void read_json_field(const json& record, std::string_view key, std::int32_t& field);
void read_json_field(const json& record, std::string_view key, std::vector<std::string>& field);

/// Throws json_record_error unless `record` is a JSON object.
void require_json_object(const json& record, std::string_view what);

/// One field of a record: its key (the field's own name) and the member that holds it.
template <class Record, class Value>
struct json_field {
    std::string_view key;
    Value Record::*member;
};
template <class Record, class Value>
json_field(std::string_view, Value Record::*) -> json_field<Record, Value>;

/// A record's field list, in declaration order, and what the record is called in messages.
template <class... Fields>
struct json_layout {
    std::string_view what;
    std::tuple<Fields...> fields;
};

template <class... Fields>
constexpr json_layout<Fields...> json_record_fields(std::string_view what, Fields... fields) {
    return {what, std::tuple<Fields...>(fields...)};
}

/// A record that names its fields once, in a static `json_fields()`, for both directions.
template <class T>
concept json_record = requires {
    T::json_fields();
};

template <json_record T>
void to_json(ordered_json& json, const T& record);
template <json_record T>
void from_json(const json& json, T& record);

namespace detail {

template <class T>
struct is_record_list : std::false_type {};
template <json_record T>
struct is_record_list<std::vector<T>> : std::true_type {};

template <class Value>
ordered_json json_value_of(const Value& value) {
    if constexpr (json_record<Value>) {
        ordered_json out;
        to_json(out, value);
        return out;
    } else if constexpr (is_record_list<Value>::value) {
        ordered_json list = ordered_json::array();
        for (const auto& item : value) {
            list.push_back(json_value_of(item));
        }
        return list;
    } else {
        return ordered_json(value);
    }
}

}  // namespace detail

/// Reads a list of records, each through its own field list.
template <json_record T>
void read_json_field(const json& record, std::string_view key, std::vector<T>& field) {
    const auto found = record.find(key);
    if (found == record.end() || found->is_null()) {
        return;
    }
    if (!found->is_array()) {
        throw json_record_error("the key \"" + std::string(key) + "\" must be a list");
    }
    field.clear();
    field.reserve(found->size());
    for (const json& item : *found) {
        T value{};
        from_json(item, value);
        field.push_back(std::move(value));
    }
}

/// Writes every field, keys in declaration order.
template <json_record T>
void to_json(ordered_json& json, const T& record) {
    json = ordered_json::object();
    std::apply(
        [&](const auto&... field) {
            ((json[std::string(field.key)] = detail::json_value_of(record.*field.member)), ...);
        },
        T::json_fields().fields);
}

/// Fills the fields whose keys the object holds; other keys are ignored.
template <json_record T>
void from_json(const json& json, T& record) {
    constexpr auto layout = T::json_fields();
    require_json_object(json, layout.what);
    std::apply(
        [&](const auto&... field) {
            (read_json_field(json, field.key, record.*field.member), ...);
        },
        layout.fields);
}

}  // namespace engine
