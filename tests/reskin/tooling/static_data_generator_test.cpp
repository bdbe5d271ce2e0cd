#include "reskin/build/static_data_generator.hpp"

#include <fmt/format.h>

#include "tooling_fixture.hpp"

using namespace tooling_testing;

namespace {

class static_data_generator : public tooling_test {
  protected:
    /// Writes `props` as the props file and generates `class_path` from it.
    void generate(std::string_view props, const fs::path& class_path) {
        write_text(root / "props.json", props);
        Core::StaticDataGenerator::Generate(root / "props.json", class_path);
    }
};

}  // namespace

TEST_F(static_data_generator, the_shipped_props_give_the_shipped_header_byte_for_byte) {
    Core::StaticDataGenerator::Generate(RESKIN_TOOLING_TEST_DATA "/shipped_props.json",
                                        "generated_reskinData.hpp");
    EXPECT_TRUE(errors().empty());
    const std::string generated = read_text(data / "generated_reskinData.hpp");
    // The shipped look's header as committed, kept beside its props: assets/ may hold a reskin.
    EXPECT_EQ(generated, read_text(RESKIN_TOOLING_TEST_DATA "/shipped_header.txt"));
    EXPECT_EQ(std::count(generated.begin(), generated.end(), '\n'), 13);
    EXPECT_NE(generated.substr(0, 3), "\xEF\xBB\xBF");
}

TEST_F(static_data_generator, both_lists_empty_give_the_struct_lines_alone) {
    generate(R"({"string_props": [], "int_props": []})", "empty_data.hpp");
    EXPECT_EQ(read_text(data / "empty_data.hpp"), "#pragma once\nstruct empty_data {\n};\n");
    generate("{}", "empty_data.hpp");
    EXPECT_EQ(read_text(data / "empty_data.hpp"), "#pragma once\nstruct empty_data {\n};\n");
}

TEST_F(static_data_generator, integers_keep_their_sign_and_strings_come_first) {
    generate(R"({"int_props": [{"prop_name": "count", "value": -3}],
                 "string_props": [{"prop_name": "title", "value": "Zoo"}]})",
             "numbers.hpp");
    EXPECT_EQ(read_text(data / "numbers.hpp"),
              "#pragma once\nstruct numbers {\n"
              "static constexpr const char* title = \"Zoo\";\n"
              "static constexpr int count = -3;\n};\n");
}

TEST_F(static_data_generator, a_class_path_in_a_sub_folder_names_the_class_by_the_file) {
    fs::create_directories(data / "generated" / "core");
    generate(R"({"string_props": [{"prop_name": "a", "value": "b"}]})",
             fs::path("generated") / "core" / "generated_coreReskinData.hpp");
    const std::string text =
        read_text(data / "generated" / "core" / "generated_coreReskinData.hpp");
    EXPECT_TRUE(text.starts_with("#pragma once\nstruct generated_coreReskinData {\n")) << text;
}

TEST_F(static_data_generator, a_missing_sub_folder_is_an_error_line_and_no_file) {
    generate(R"({"string_props": []})", fs::path("missing") / "x.hpp");
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_TRUE(errors()[0].starts_with("can't write " + (data / "missing" / "x.hpp").string()))
        << errors()[0];
    EXPECT_FALSE(fs::exists(data / "missing"));
}

TEST_F(static_data_generator, values_are_escaped_as_cpp_string_literals) {
    generate(R"({"string_props": [
        {"prop_name": "q", "value": "a\"b\\c"},
        {"prop_name": "n", "value": "1\n2\r3\t4"},
        {"prop_name": "t", "value": "??="},
        {"prop_name": "u", "value": "\u00e9"},
        {"prop_name": "d", "value": "\u00017"},
        {"prop_name": "e", "value": "\u007f"}]})",
             "escaped.hpp");
    EXPECT_EQ(read_text(data / "escaped.hpp"),
              "#pragma once\nstruct escaped {\n"
              "static constexpr const char* q = \"a\\\"b\\\\c\";\n"
              "static constexpr const char* n = \"1\\n2\\r3\\t4\";\n"
              "static constexpr const char* t = \"\\?\\?=\";\n"
              "static constexpr const char* u = \"\\303\\251\";\n"
              "static constexpr const char* d = \"\\0017\";\n"
              "static constexpr const char* e = \"\\177\";\n"
              "};\n");
}

TEST_F(static_data_generator, a_name_that_cannot_be_a_cpp_member_is_refused_and_nothing_written) {
    struct bad_name {
        const char* props;
        const char* line;
    };
    const bad_name cases[] = {
        {R"({"string_props": [{"prop_name": "for", "value": "x"}]})",
         "the prop name \"for\" is a C++ keyword"},
        {R"({"int_props": [{"prop_name": "1st", "value": 1}]})",
         "the prop name \"1st\" is not a C++ identifier"},
        {R"({"string_props": [{"prop_name": "a b", "value": "x"}]})",
         "the prop name \"a b\" is not a C++ identifier"},
        {R"({"string_props": [{"prop_name": "x\";}; int evil = 1; //", "value": "x"}]})",
         "the prop name \"x\\\";}; int evil = 1; //\" is not a C++ identifier"},
        {R"({"string_props": [{"value": "x"}]})", "the prop name \"\" is not a C++ identifier"},
        {R"({"string_props": [{"prop_name": "a__b", "value": "x"}]})",
         "the prop name \"a__b\" is a reserved identifier"},
        {R"({"string_props": [{"prop_name": "_Big", "value": "x"}]})",
         "the prop name \"_Big\" is a reserved identifier"},
        {R"({"string_props": [{"prop_name": "same", "value": "x"}],
             "int_props": [{"prop_name": "same", "value": 1}]})",
         "the prop name \"same\" repeats an earlier prop"},
        {R"({"string_props": [{"prop_name": "target", "value": "x"}]})",
         "the prop name \"target\" is the class name"},
        {R"({"string_props": [{"prop_name": "caf\u00e9", "value": "x"}]})",
         "the prop name \"caf\\303\\251\" is not a C++ identifier"},
    };
    write_text(data / "target.hpp", "// the previous header\n");
    for (const bad_name& c : cases) {
        log.clear();
        generate(c.props, "target.hpp");
        EXPECT_EQ(errors(),
                  std::vector<std::string>{std::string("can't generate target.hpp: ") + c.line});
        EXPECT_EQ(read_text(data / "target.hpp"), "// the previous header\n");
    }
    log.clear();
    generate(R"({"string_props": []})", "not-a-name.hpp");
    EXPECT_EQ(errors(), std::vector<std::string>{"can't generate not-a-name.hpp: the class name "
                                                 "\"not-a-name\" is not a C++ identifier"});
    EXPECT_FALSE(fs::exists(data / "not-a-name.hpp"));
}

TEST_F(static_data_generator, an_unreadable_props_file_is_reported_and_nothing_changes) {
    write_text(data / "generated_reskinData.hpp", "old\n");
    Core::StaticDataGenerator::Generate(root / "missing.json", "generated_reskinData.hpp");
    ASSERT_EQ(errors().size(), 4u);
    EXPECT_EQ(errors()[0],
              "somthing warng reasing json in path:" + (root / "missing.json").string());
    EXPECT_EQ(errors()[3], "can't parse:" + (root / "missing.json").string());

    log.clear();
    generate("", "generated_reskinData.hpp");
    EXPECT_EQ(errors(), std::vector<std::string>{"can't parse:" + (root / "props.json").string()});

    log.clear();
    generate(R"({"int_props": [{"prop_name": "big", "value": 4294967296}]})",
             "generated_reskinData.hpp");
    ASSERT_EQ(errors().size(), 4u);
    EXPECT_EQ(errors()[2],
              "json record error: the key \"value\" must be a 32-bit integer, but is out of range");
    EXPECT_EQ(read_text(data / "generated_reskinData.hpp"), "old\n");
}

TEST_F(static_data_generator, a_name_that_a_standard_header_defines_as_a_macro_is_refused) {
    // The game's sources include the standard headers, where these names are macros: the
    // generated line would not compile there.
    write_text(data / "target.hpp", "// the previous header\n");
    for (const char* name : {"NULL", "EOF", "errno", "INT32_MAX", "SIZE_MAX", "CHAR_BIT",
                             "EXIT_SUCCESS", "RAND_MAX", "assert", "offsetof", "stdin", "ENOENT",
                             "SIGINT", "FLT_MAX", "PRId64", "LC_ALL", "CLOCKS_PER_SEC", "M_PI"}) {
        log.clear();
        generate(fmt::format(R"({{"int_props": [{{"prop_name": "{}", "value": 1}}]}})", name),
                 "target.hpp");
        EXPECT_EQ(errors(), std::vector<std::string>{fmt::format(
                                "can't generate target.hpp: the prop name \"{}\" is a macro of "
                                "the C or C++ standard headers",
                                name)});
        EXPECT_EQ(read_text(data / "target.hpp"), "// the previous header\n");
    }
    // Names that merely look like macros stay fine.
    log.clear();
    generate(R"({"int_props": [{"prop_name": "NULL_COLOR", "value": 1},
                               {"prop_name": "eof", "value": 2}]})",
             "target.hpp");
    EXPECT_TRUE(errors().empty()) << errors()[0];
}

TEST_F(static_data_generator, a_props_file_past_the_size_limit_is_not_read) {
    write_text(data / "generated_reskinData.hpp", "old\n");
    // Valid JSON, padded past 16 MB.
    generate(R"({"string_props": [{"prop_name": "a", "value": "b"}]})" +
                 std::string(engine::max_json_file_bytes, ' '),
             "generated_reskinData.hpp");
    ASSERT_EQ(errors().size(), 4u);
    EXPECT_EQ(errors()[2], fmt::format("file error: it is larger than the limit of {} bytes",
                                       engine::max_json_file_bytes));
    EXPECT_EQ(read_text(data / "generated_reskinData.hpp"), "old\n");
}

TEST_F(static_data_generator, a_class_path_that_leaves_the_data_path_is_refused) {
    fs::create_directories(root / "outside");
    fs::create_directory_symlink(root / "outside", data / "linked");
    struct refused {
        fs::path class_path;
        std::string line;
    };
    const std::vector<refused> cases = {
        {root / "outside" / "abs.hpp",
         "can't write " + (root / "outside" / "abs.hpp").string() + ": its path is absolute"},
        {fs::path("..") / "outside" / "up.hpp", "can't write " +
                                                    (data / ".." / "outside" / "up.hpp").string() +
                                                    ": its path climbs out with \"..\""},
        {fs::path("linked") / "through.hpp",
         "can't write " + (data / "linked" / "through.hpp").string() + ": " +
             (data / "linked").string() + " is a symbolic link"},
    };
    for (const refused& c : cases) {
        log.clear();
        generate(R"({"string_props": [{"prop_name": "a", "value": "b"}]})", c.class_path);
        EXPECT_EQ(errors(), std::vector<std::string>{c.line});
    }
    EXPECT_TRUE(fs::is_empty(root / "outside"));
}
