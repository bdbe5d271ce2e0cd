// ci/github/reskins.yml: it parses, and each reskin's job runs the line's one script.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/apps/program_runner.hpp"

namespace {

namespace fs = std::filesystem;

/// A YAML node of the subset the workflow uses: block mappings, block sequences, plain and
/// quoted scalars, literal blocks ("|") and comments. Flow collections stay scalars.
struct node {
    std::string scalar;
    std::vector<std::pair<std::string, node>> mapping;
    std::vector<node> sequence;

    // The search runs in file order, so the first of two equal keys wins. A missing key records a
    // failure without stopping the test and gives back one shared empty node, so a chain such as
    // root["jobs"]["x"]["y"] carries on and compares against empty text. The result is a reference
    // into this node's own vector, so the tree must outlive it.
    const node& operator[](const std::string& key) const {
        for (const auto& [k, v] : mapping) {
            if (k == key) {
                return v;
            }
        }
        static const node none;
        ADD_FAILURE() << "no key " << key;
        return none;
    }
    bool has(const std::string& key) const {
        for (const auto& entry : mapping) {
            if (entry.first == key) {
                return true;
            }
        }
        return false;
    }
};

// An indent of -1 marks a line that is blank or holds only a comment. Otherwise indent counts the
// leading spaces and text starts at the first character after them.
struct line {
    int indent;
    std::string text;
};

class yaml_reader {
  public:
    explicit yaml_reader(const std::string& text) {
        std::size_t at = 0;
        // The bound is inclusive, so text that ends in a newline yields one last blank line: "a\n"
        // gives "a" and then a blank. With no newline left, min() turns npos into the size, and at
        // = end + 1 then passes the bound and ends the loop.
        while (at <= text.size()) {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            std::string raw = text.substr(at, end - at);
            at = end + 1;
            const std::size_t first = raw.find_first_not_of(' ');
            if (first == std::string::npos || raw[first] == '#') {
                _lines.push_back({-1, ""});  // blank: kept for literal blocks
                continue;
            }
            _lines.push_back({static_cast<int>(first), raw.substr(first)});
        }
    }

    // The first line with content sets the root's indentation. block() stops at a shallower line
    // without taking it, so after trailing blanks are skipped an unread line means the text was
    // not one single block.
    node document() {
        _at = 0;
        skip_blank();
        node root = block(_lines[_at].indent);
        skip_blank();
        EXPECT_EQ(_at, _lines.size()) << "text left over at line " << _at + 1;
        return root;
    }

  private:
    void skip_blank() {
        while (_at < _lines.size() && _lines[_at].indent < 0) {
            ++_at;
        }
    }

    // A quoted value runs to the next quote of the same kind, which keeps a " #" inside it and
    // drops what follows the closing quote. A plain value loses its comment and then its trailing
    // spaces: "1  # x" is cut to "1 " and trimmed to "1".
    static std::string unquote(std::string value) {
        if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
            const std::size_t close = value.find(value.front(), 1);
            return value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        }
        // The space before the hash is part of the match, so a plain value such as a#b stays
        // whole.
        if (const std::size_t hash = value.find(" #"); hash != std::string::npos) {
            value.erase(hash);
        }
        while (!value.empty() && value.back() == ' ') {
            value.pop_back();
        }
        return value;
    }

    /// The value after "key:" on a line at `indent`: inline, a literal block or a nested block.
    node value(const std::string& rest, int indent) {
        node n;
        if (rest == "|") {
            std::string text;
            int block_indent = -1;
            // Blank lines have indent -1 and would otherwise look like the end of the block, so
            // they are let through. The block ends at the first line with content that is no
            // deeper than its key.
            while (_at < _lines.size() && (_lines[_at].indent < 0 || _lines[_at].indent > indent)) {
                if (_lines[_at].indent >= 0) {
                    // The first line with content fixes the block's own indentation, and later
                    // lines keep only what they have beyond it. With lines at 6 and 8 the second
                    // gets two spaces, giving "one\n  two\n".
                    block_indent = block_indent < 0 ? _lines[_at].indent : block_indent;
                    text += std::string(_lines[_at].indent - block_indent, ' ') + _lines[_at].text;
                }
                text += '\n';
                ++_at;
            }
            // The loop also takes the blank lines between the block and the next key, so the
            // newlines at the end are folded into one.
            n.scalar = text.substr(0, text.find_last_not_of('\n') + 1) + "\n";
            return n;
        }
        if (!rest.empty()) {
            n.scalar = unquote(rest);
            return n;
        }
        skip_blank();
        if (_at < _lines.size() && _lines[_at].indent > indent) {
            return block(_lines[_at].indent);
        }
        // A sequence may sit at its key's own indentation.
        if (_at < _lines.size() && _lines[_at].indent == indent &&
            _lines[_at].text.starts_with("- ")) {
            return block(indent);
        }
        // A key with nothing beneath it becomes an empty node, which reads as an empty scalar.
        return n;
    }

    /// The mapping entry "key: value" that starts `text`, a line at `indent`.
    void entry(node& mapping, const std::string& text, int indent) {
        // The first ": " splits the entry, so later ones stay in the value. Without one the colon
        // must be the last character, as in "jobs:", and the check below reports a line where it
        // is not.
        const std::size_t colon =
            text.find(": ") != std::string::npos ? text.find(": ") : text.size() - 1;
        EXPECT_EQ(text[colon], ':') << "not a mapping entry: " << text;
        const std::string key = unquote(text.substr(0, colon));
        // For "b:" the colon is at 1 and the size is 2, so 3 <= 2 fails and the value is empty.
        // Without the test substr() would throw.
        const std::string rest = colon + 2 <= text.size() ? text.substr(colon + 2) : "";
        mapping.mapping.emplace_back(key, value(rest, indent));
    }

    // Reads the lines at one indentation into a single node and recurses through entry() and
    // value() for what lies deeper. It returns at the first shallower line and leaves it unread
    // for the caller.
    node block(int indent) {
        node n;
        while (true) {
            skip_blank();
            if (_at >= _lines.size() || _lines[_at].indent < indent) {
                return n;
            }
            // The cursor moves past the line before entry() runs, because value() looks for nested
            // content from the next line on.
            const line current = _lines[_at++];
            EXPECT_EQ(current.indent, indent) << "bad indentation: " << current.text;
            if (current.text.starts_with("- ")) {
                // A sequence item: a scalar, or a mapping whose first entry shares the line.
                const std::string item = current.text.substr(2);
                // The "- " takes two columns, so in "  - k: v" the key k stands at column 4, where
                // the item's later keys line up. Both its value and the block() call below measure
                // from there.
                const int item_indent = indent + 2;
                if (item.find(": ") == std::string::npos && !item.ends_with(":")) {
                    node scalar;
                    scalar.scalar = unquote(item);
                    n.sequence.push_back(scalar);
                    continue;
                }
                node mapping;
                entry(mapping, item, item_indent);
                // This picks up the item's remaining keys. When the next line is already another
                // "- " at the outer indentation, it returns an empty node and takes nothing.
                node more = block(item_indent);
                for (auto& e : more.mapping) {
                    mapping.mapping.push_back(std::move(e));
                }
                n.sequence.push_back(std::move(mapping));
            } else {
                entry(n, current.text, indent);
            }
        }
    }

    std::vector<line> _lines;
    std::size_t _at = 0;
};

node workflow() {
    const fs::path file =
        fs::path(MEMORY_SOURCE_ASSETS).parent_path() / "ci" / "github" / "reskins.yml";
    return yaml_reader(test_programs::read_all(file)).document();
}

TEST(reskins_workflow, the_reskin_job_runs_exactly_the_line_script_once_a_reskin) {
    const node root = workflow();
    const node& jobs = root["jobs"];
    // These stop the test at once, so the lookups below do not go on with the empty node.
    ASSERT_TRUE(jobs.has("list"));
    ASSERT_TRUE(jobs.has("reskin"));
    const node& reskin = jobs["reskin"];
    EXPECT_EQ(reskin["needs"].scalar, "list");
    EXPECT_EQ(reskin["strategy"]["matrix"]["reskin"].scalar,
              "${{ fromJSON(needs.list.outputs.reskins) }}");
    // The group holds the reskin's name, so runs for different reskins do not wait for each other,
    // and a run in progress is left to finish.
    EXPECT_EQ(reskin["concurrency"]["group"].scalar, "reskin-${{ matrix.reskin }}");
    EXPECT_EQ(reskin["concurrency"]["cancel-in-progress"].scalar, "false");

    std::vector<std::string> line_runs;
    std::vector<std::string> uses;
    for (const node& step : reskin["steps"].sequence) {
        if (step.has("uses")) {
            uses.push_back(step["uses"].scalar);
        }
        // The step is found by the script's name and not by its position, so steps around it may
        // move.
        if (step.has("run") && step["run"].scalar.find("build-reskin.sh") != std::string::npos) {
            line_runs.push_back(step["run"].scalar);
            // The reskin's name comes in as a variable: pasted into the text, a folder's name
            // would be shell code.
            EXPECT_EQ(step["env"]["RESKIN"].scalar, "${{ matrix.reskin }}");
        }
    }
    ASSERT_EQ(line_runs.size(), 1u);
    // One command, the script itself, and nothing else in that step.
    EXPECT_TRUE(line_runs[0].starts_with("scripts/build-reskin.sh \"reskins/$RESKIN\" "))
        << line_runs[0];
    std::string bare = line_runs[0];
    // The one expansion allowed is taken out first, so that a "$" still left in the text counts as
    // a failure below.
    for (std::size_t at; (at = bare.find("$RESKIN")) != std::string::npos;) {
        bare.erase(at, std::string_view("$RESKIN").size());
    }
    // The newline in this set also rules out a literal block, since value() ends each of those
    // with one. The command has to stand on the "run:" line itself.
    EXPECT_EQ(bare.find_first_of("\n;&|`$<>{}"), std::string::npos) << line_runs[0];
    for (const char* option : {" --builds-dir ", " --out ", " --build-dir "}) {
        EXPECT_NE(line_runs[0].find(option), std::string::npos) << option;
    }
    for (const char* action :
         {"actions/checkout@v4", "actions/cache@v4", "actions/upload-artifact@v4"}) {
        EXPECT_NE(std::find(uses.begin(), uses.end(), action), uses.end()) << action;
    }
}

TEST(reskins_workflow, the_builds_folder_is_cached_and_the_output_uploaded_per_reskin) {
    const node root = workflow();
    const node& steps = root["jobs"]["reskin"]["steps"];
    bool cached = false;
    bool uploaded = false;
    for (const node& step : steps.sequence) {
        if (step.has("uses") && step["uses"].scalar == "actions/cache@v4") {
            // One cache step with this path is enough, but the key is checked on each cache step,
            // so that reskins do not share an entry.
            cached = cached || step["with"]["path"].scalar == "line/builds";
            EXPECT_NE(step["with"]["key"].scalar.find("${{ matrix.reskin }}"), std::string::npos);
        }
        if (step.has("uses") && step["uses"].scalar == "actions/upload-artifact@v4") {
            uploaded = step["with"]["path"].scalar == "line/out/${{ matrix.reskin }}";
        }
    }
    EXPECT_TRUE(cached);
    EXPECT_TRUE(uploaded);
}

TEST(reskins_workflow, the_reader_takes_the_subset_it_claims) {
    const node n = yaml_reader(
                       "a: 1\n"
                       "b:\n"
                       "  - x\n"
                       "  - k: v\n"
                       "    m: |\n"
                       "      one\n"
                       "        two\n"
                       "c: \"q # not a comment\"  # a comment\n")
                       .document();
    EXPECT_EQ(n["a"].scalar, "1");
    ASSERT_EQ(n["b"].sequence.size(), 2u);
    EXPECT_EQ(n["b"].sequence[0].scalar, "x");
    EXPECT_EQ(n["b"].sequence[1]["k"].scalar, "v");
    EXPECT_EQ(n["b"].sequence[1]["m"].scalar, "one\n  two\n");
    EXPECT_EQ(n["c"].scalar, "q # not a comment");
}

}  // namespace
