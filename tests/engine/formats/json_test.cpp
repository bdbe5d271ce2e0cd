/*
 * Checks the mapping between JSON text and plain structs whose fields are declared once, in a
 * static list that serves reading and writing alike. Text is first parsed into a JSON value and
 * then copied into a record; the first step reports errors through a string, the second by
 * throwing. Two helpers wrap that path, one for text that should be read and one for text that
 * should fail. The remaining tests cover the output side: key order, indentation and bytes that
 * are not UTF-8.
 */
#include "engine/formats/json_record.hpp"

#include <gtest/gtest.h>

namespace {

// The initial values matter: a key that is absent or null leaves its field untouched, so count
// stays 0 when the text does not mention it.
struct sample {
    std::string name;
    std::int32_t count = 0;
    std::vector<std::string> tags;

    // Each entry ties a key to a member pointer. The order here is the order in which keys are
    // written, and the first argument is what error messages call the record, as in "the sample
    // must be an object".
    static constexpr auto json_fields() {
        return engine::json_record_fields("the sample", engine::json_field{"name", &sample::name},
                                          engine::json_field{"count", &sample::count},
                                          engine::json_field{"tags", &sample::tags});
    }
};

/// A record holding a list of records, as the fetch list and the props file do.
struct sample_list {
    std::vector<sample> items;
    std::string after;

    // Fields that are themselves records need no extra code here: the items are converted through
    // the field list of their own type.
    static constexpr auto json_fields() {
        return engine::json_record_fields("the list",
                                          engine::json_field{"items", &sample_list::items},
                                          engine::json_field{"after", &sample_list::after});
    }
};

sample read_sample(std::string_view text) {
    std::string error;
    const auto json = engine::parse_json(text, error);
    EXPECT_TRUE(json) << error;
    sample record;
    engine::from_json(*json, record);
    return record;
}

// Returns the message of whichever step fails, parsing or filling the record, and an empty string
// when both succeed. Callers can therefore treat an empty result as "no error".
std::string failure_of(std::string_view text) {
    std::string error;
    const auto json = engine::parse_json(text, error);
    if (!json) {
        return error;
    }
    // A value of the wrong type is reported by an exception, which is turned into text here so
    // that both kinds of failure can be compared as strings.
    try {
        sample record;
        engine::from_json(*json, record);
    } catch (const std::exception& failure) {
        return engine::describe_json_failure(failure);
    }
    return {};
}

}  // namespace

// Parse errors may end up in logs, and the text being parsed can hold passwords. The message must
// therefore say where parsing stopped without quoting what stood there.
TEST(json_record, a_parse_error_gives_its_kind_and_byte_but_never_the_text) {
    const std::string cases[] = {
        R"({"keystore_pass": "hunter2)",
        R"({"keystore_pass": hunter2})",
        R"({"keystore_pass": "hunter2" "keyalias_pass": "x"})",
        "{\"keystore_pass\": \"hunter2\\q\"}",
    };
    for (const std::string& text : cases) {
        const std::string error = failure_of(text);
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_EQ(error.find("hunter"), std::string::npos) << error;
        EXPECT_NE(error.find("at byte"), std::string::npos) << error;
        EXPECT_NE(error.find("error"), std::string::npos) << error;
    }
    // Bytes are counted from 1: {"name": and the space after it take bytes 1 to 9, so the h of
    // hunter2 is byte 10.
    EXPECT_EQ(failure_of(R"({"name": hunter2})"), "json parse_error.101: syntax error at byte 10");
}

TEST(json_record, a_byte_order_mark_is_honoured) {
    EXPECT_EQ(read_sample("\xEF\xBB\xBF{\"name\": \"bom\"}").name, "bom");
    EXPECT_EQ(engine::strip_utf8_bom("\xEF\xBB\xBF"), "");
    // Two of the three mark bytes are not a mark, so the text has to come back unchanged.
    EXPECT_EQ(engine::strip_utf8_bom("\xEF\xBBx"), "\xEF\xBBx");
}

// An unknown key is skipped without an error, and null counts as absent, even for a string field
// that could not hold it.
TEST(json_record, absent_and_unknown_keys_leave_fields_alone) {
    const sample record = read_sample(R"({"other": 5, "count": -3, "name": null})");
    EXPECT_EQ(record.name, "");
    EXPECT_EQ(record.count, -3);
    EXPECT_TRUE(record.tags.empty());
    EXPECT_EQ(read_sample("{}").count, 0);
}

TEST(json_record, a_value_of_the_wrong_type_names_the_key_and_not_the_value) {
    struct bad {
        const char* text;
        const char* expected;
    };
    const bad cases[] = {
        {R"({"name": 12345})",
         "json record error: the key \"name\" must be a string, but is number"},
        {R"({"count": "seven"})", "the key \"count\" must be a 32-bit integer, but is string"},
        {R"({"count": 2147483648})",
         "the key \"count\" must be a 32-bit integer, but is out of range"},
        {R"({"count": -2147483649})", "must be a 32-bit integer, but is out of range"},
        {R"({"count": 1.5})", "must be a 32-bit integer, but is number"},
        {R"({"tags": ["a", 7]})", "the key \"tags\" must be a list of strings, but holds number"},
        {R"({"tags": "a"})", "the key \"tags\" must be a list of strings, but is string"},
        {R"(["not", "an", "object"])", "the sample must be an object, but is array"},
    };
    // The expected text is looked for as a part of the message, so a case may give only the piece
    // it is about. The keys and the type found are named, but the value itself is not.
    for (const bad& c : cases) {
        const std::string error = failure_of(c.text);
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " -> " << error;
    }
    // Both ends of the 32-bit range are still accepted, while the table above refuses the numbers
    // one step beyond them.
    EXPECT_EQ(read_sample(R"({"count": 2147483647})").count, 2147483647);
    // The LL suffix makes the literal 64 bits wide, because 2147483648 does not fit an int before
    // the minus is applied.
    EXPECT_EQ(read_sample(R"({"count": -2147483648})").count, -2147483648LL);
}

TEST(json_record, dumps_keep_declaration_order_and_four_space_indentation) {
    engine::ordered_json json;
    json["zeta"] = "first";
    json["alpha"] = engine::ordered_json::array({"x"});
    json["middle"] = 1;
    EXPECT_EQ(engine::dump_json(json, engine::json_readable_indent),
              "{\n    \"zeta\": \"first\",\n    \"alpha\": [\n        \"x\"\n    ],\n"
              "    \"middle\": 1\n}");
    // A negative indent writes everything on one line without spaces. The keys stay in the order
    // they were added, where a sorted object would put alpha first.
    EXPECT_EQ(engine::dump_json(json, -1), R"({"zeta":"first","alpha":["x"],"middle":1})");
}

TEST(json_record, text_that_is_not_utf8_is_written_with_replacement_characters) {
    engine::ordered_json json;
    // The byte FF cannot occur in UTF-8. It is replaced by U+FFFD, whose three bytes are EF BF BD,
    // so one bad name does not make the whole dump fail.
    json["name"] = std::string("bad\xFF");
    EXPECT_EQ(engine::dump_json(json, -1), "{\"name\":\"bad\xEF\xBF\xBD\"}");
}

TEST(json_record, one_field_list_writes_in_declaration_order_and_reads_back) {
    sample_list list;
    list.items = {{"b", 2, {"x", "y"}}, {"a", -1, {}}};
    list.after = "end";
    engine::ordered_json written;
    engine::to_json(written, list);
    // The exact text is compared, so a field moved within its list or an empty list left out would
    // show up here.
    const std::string text = engine::dump_json(written, -1);
    EXPECT_EQ(text, R"({"items":[{"name":"b","count":2,"tags":["x","y"]},)"
                    R"({"name":"a","count":-1,"tags":[]}],"after":"end"})");

    std::string error;
    const auto parsed = engine::parse_json(text, error);
    // Has to stop the test on failure, since the parsed value is dereferenced below.
    ASSERT_TRUE(parsed) << error;
    sample_list read;
    engine::from_json(*parsed, read);
    ASSERT_EQ(read.items.size(), 2u);
    EXPECT_EQ(read.items[0].tags, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(read.items[1].count, -1);
    EXPECT_EQ(read.after, "end");
}

TEST(json_record, an_object_with_a_hundred_thousand_keys_is_read_with_its_own_fields) {
    // Lookups in such an object stay logarithmic: it is read into the library's sorted object.
    std::string text = "{";
    for (int i = 0; i < 100000; ++i) {
        text += "\"key" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    }
    // The two known keys come last, behind 100000 unknown ones that all have to be passed over.
    // Each generated pair ends in a comma, so these can follow directly.
    text += "\"name\": \"last\", \"count\": 7}";
    const sample record = read_sample(text);
    EXPECT_EQ(record.name, "last");
    EXPECT_EQ(record.count, 7);
}
