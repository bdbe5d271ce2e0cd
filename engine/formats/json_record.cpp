/*
 * Turns text into JSON values and back, and copies values out of a JSON object into C++ fields
 * with type and range checks. The field readers signal a misfit by throwing json_record_error,
 * while parse_json catches exceptions itself and hands back their description as text. Both kinds
 * of failure meet in describe_json_failure, which code that calls the field readers can use in its
 * own catch block.
 */
#include "engine/formats/json_record.hpp"

#include <fmt/format.h>

#include <limits>

namespace engine {
namespace {

// The library's parse errors quote the text last read; only the kind is taken from the id.
const char* parse_error_kind(int id) {
    switch (id) {
        case 101:
            return "syntax error";
        case 102:
            return "invalid \\u escape";
        case 103:
            return "invalid Unicode code point";
        default:
            return "parse error";
    }
}

// The name is a string literal inside the library, so the view outlives the value it describes.
std::string_view json_type_name(const json& value) {
    return value.type_name();
}

}  // namespace

std::string_view strip_utf8_bom(std::string_view text) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    // substr cuts its count to the text's length, so empty text or a two-byte fragment compares
    // unequal and comes back unchanged.
    if (text.substr(0, bom.size()) == bom) {
        text.remove_prefix(bom.size());
    }
    return text;
}

std::optional<json> parse_json(std::string_view text, std::string& error) {
    try {
        return json::parse(strip_utf8_bom(text));
    } catch (const std::exception& failure) {
        error = describe_json_failure(failure);
        return std::nullopt;
    }
}

std::string dump_json(const ordered_json& value, int indent) {
    return value.dump(indent, ' ', false, ordered_json::error_handler_t::replace);
}

std::string describe_json_failure(const std::exception& failure) {
    // Tested before the general library exception below, since parse_error derives from it and
    // would be caught there.
    if (const auto* parse = dynamic_cast<const nlohmann::json::parse_error*>(&failure)) {
        return fmt::format("json parse_error.{}: {} at byte {}", parse->id,
                           parse_error_kind(parse->id), parse->byte);
    }
    if (dynamic_cast<const json_record_error*>(&failure) != nullptr) {
        return fmt::format("json record error: {}", failure.what());
    }
    if (const auto* other = dynamic_cast<const nlohmann::json::exception*>(&failure)) {
        // Type, range and other library errors name types and keys, never values.
        return fmt::format("json error: {}", other->what());
    }
    return fmt::format("error: {}", failure.what());
}

void require_json_object(const json& record, std::string_view what) {
    if (!record.is_object()) {
        throw json_record_error(
            fmt::format("{} must be an object, but is {}", what, json_type_name(record)));
    }
}

void read_json_field(const json& record, std::string_view key, std::string& field) {
    // find returns end() for a missing key and also when record is not an object, so
    // require_json_object has to run first to reject the latter.
    const auto found = record.find(key);
    if (found == record.end() || found->is_null()) {
        return;
    }
    if (!found->is_string()) {
        throw json_record_error(
            fmt::format("the key \"{}\" must be a string, but is {}", key, json_type_name(*found)));
    }
    field = found->get<std::string>();
}

void read_json_field(const json& record, std::string_view key, std::int32_t& field) {
    const auto found = record.find(key);
    if (found == record.end() || found->is_null()) {
        return;
    }
    constexpr auto low = std::numeric_limits<std::int32_t>::min();
    constexpr auto high = std::numeric_limits<std::int32_t>::max();
    // Must come before the is_number_integer test, which is also true for unsigned values. For
    // example 2147483648 arrives as unsigned, exceeds high by one and drops to the throw, where
    // is_number_integer picks the wording "out of range".
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t>(high)) {
            field = static_cast<std::int32_t>(value);
            return;
        }
    } else if (found->is_number_integer()) {
        const auto value = found->get<std::int64_t>();
        if (value >= low && value <= high) {
            field = static_cast<std::int32_t>(value);
            return;
        }
    }
    throw json_record_error(
        fmt::format("the key \"{}\" must be a 32-bit integer, but is {}", key,
                    found->is_number_integer() ? "out of range" : json_type_name(*found)));
}

void read_json_field(const json& record, std::string_view key, std::vector<std::string>& field) {
    const auto found = record.find(key);
    if (found == record.end() || found->is_null()) {
        return;
    }
    if (!found->is_array()) {
        throw json_record_error(fmt::format("the key \"{}\" must be a list of strings, but is {}",
                                            key, json_type_name(*found)));
    }
    // The old contents go once the value is known to be an array, so the list replaces them and []
    // empties the field.
    field.clear();
    for (const json& item : *found) {
        if (!item.is_string()) {
            throw json_record_error(
                fmt::format("the key \"{}\" must be a list of strings, but holds {}", key,
                            json_type_name(item)));
        }
        field.push_back(item.get<std::string>());
    }
}

}  // namespace engine
