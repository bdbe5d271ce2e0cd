#!/usr/bin/env python3
"""Runs check_docs.py on small documents of its own, with stand-in programs, and compares what
it finds with what each case must find: broken links and unknown options found, good ones and
what the rules leave out passed."""
import os
import stat
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import check_docs  # noqa: E402

# Stand-in programs: reskin-tool's commands have a help of their own, as the real one's do.
PROGRAMS = {
    "tool": 'echo "Usage: tool [--known] [--other N]"',
    "reskin-tool": '''if [ "$1" = sub ]; then echo "Usage: reskin-tool sub [--deep]"; exit 0; fi
printf 'Usage: reskin-tool [--data-path DIR] COMMAND\\n\\nCommands:\\n  sub  a command\\n' ''',
}

OTHER = """# Other

## A heading: with `code`, and punctuation!

## Same

## Same

## Café × 2
"""

# (name, README.md's text, the findings, without the file name and line where they repeat)
CASES = [
    ("a_link_to_a_file_and_headings_by_github_s_rule",
     "[a](docs/other.md) [b](docs/other.md#a-heading-with-code-and-punctuation)\n"
     "[c](docs/other.md#same-1) [d](docs/other.md#café--2) [e](#here) ![p](docs/pic.png)\n"
     "[f](docs/)\n\n## Here\n", []),
    ("a_missing_file", "text\n[gone](docs/gone.md)\n",
     ['README.md:2: link "docs/gone.md" names no file']),
    ("a_missing_heading", "[x](docs/other.md#same-2)\n",
     ['README.md:1: link "docs/other.md#same-2": docs/other.md has no heading "#same-2"']),
    ("a_missing_heading_of_the_same_file", "[x](#nowhere)\n",
     ['README.md:1: link "#nowhere": README.md has no heading "#nowhere"']),
    ("a_link_out_of_the_repository", "[x](../../outside.md)\n",
     ['README.md:1: link "../../outside.md" leaves the repository']),
    ("an_anchor_into_a_picture", "[x](docs/pic.png#top)\n",
     ['README.md:1: link "docs/pic.png#top" has an anchor into a file that is not Markdown']),
    ("links_in_code_and_with_a_scheme_are_not_followed",
     "`[x](gone.md)` [w](https://example.com/gone.md)\n\n```\n[x](gone.md)\n# not a heading\n```\n",
     []),
    ("options_of_commands_in_code_blocks",
     "```sh\n$ build/tool --known --other=3 --unknown\ntool --known \\\n    --late\n"
     "cmake --build x && tool --gone   # a comment --not-an-option\n"
     "other --game build/tool --nope\n```\n",
     ["README.md:2: --unknown is not an option of tool (not in its --help)",
      "README.md:3: --late is not an option of tool (not in its --help)",
      "README.md:5: --gone is not an option of tool (not in its --help)"]),
    ("options_of_commands_in_code_spans",
     "Run `tool --known`, `tool --bad`, `cmake --bad`, `reskin-tool sub --deep`,\n"
     "`reskin-tool [--data-path DIR] sub [--deeper]`.\n",
     ["README.md:1: --bad is not an option of tool (not in its --help)",
      "README.md:2: --deeper is not an option of reskin-tool (not in its --help)"]),
    ("bare_options_belong_to_the_program_of_their_section",
     "`--bad0`\n\n# The `tool` program\n\n`--known`\n\n## Options\n\n`--bad1 N`\n\n"
     "# Elsewhere\n\n`--bad2`\n\n# `tool` again\n\n## Its script `scripts/other.sh`\n\n`--bad3`\n",
     ["README.md:9: --bad1 is not an option of tool (not in its --help)"]),
    ("a_help_block_shows_the_program_s_output",
     "```\n$ tool --help\nUsage: tool [--known] [--other N]\n```\n", []),
    ("a_help_block_that_differs",
     "```\n$ tool --help\nUsage: tool [--known]\n```\n",
     ["README.md:2: the block differs from what `tool --help` prints"]),
    ("a_diagram_of_the_includes_the_rooms_make",
     '```mermaid\nflowchart TD\n    up["ra (the top)"] --> rb\n    rb --> rb_low["rb/low"]\n```\n', []),
    ("an_arrow_that_no_include_makes_and_an_include_no_arrow_reaches",
     "```mermaid\nflowchart TD\n    ra --> rc\n    rb --> ra\n```\n",
     ["README.md:2: the diagram's room rc is no folder",
      "README.md:3: the arrow ra --> rc names no include: no file of ra includes rc",
      "README.md:4: the arrow rb --> ra names no include: no file of rb includes ra",
      "README.md:2: ra includes rb (ra/one.cpp:2), which no path of the diagram's arrows reaches"]),
]


class check_docs_test(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        base = Path(self.scratch.name)
        self.root = base / "repo"
        (self.root / "docs").mkdir(parents=True)
        (self.root / "docs" / "other.md").write_text(OTHER, encoding="utf-8")
        (self.root / "docs" / "pic.png").write_bytes(b"\x89PNG")
        (base / "outside.md").write_text("# Outside\n")
        # Rooms: ra includes rb, rb its own room rb/low, and rb/low nothing.
        for folder, text in [("ra/one.cpp", '#include "ra/one.hpp"\n#include "rb/two.hpp"\n'),
                             ("rb/two.hpp", '#include "rb/low/three.hpp"\n'),
                             ("rb/low/three.hpp", "#include <vector>\n")]:
            (self.root / folder).parent.mkdir(parents=True, exist_ok=True)
            (self.root / folder).write_text(text)
        self.programs = {}
        for name, body in PROGRAMS.items():
            path = base / name
            path.write_text("#!/bin/sh\n" + body + "\n")
            path.chmod(path.stat().st_mode | stat.S_IXUSR)
            self.programs[name] = str(path)

    def tearDown(self):
        self.scratch.cleanup()

    def test_cases(self):
        for name, readme, expected in CASES:
            with self.subTest(name):
                (self.root / "README.md").write_text(readme, encoding="utf-8")
                self.assertEqual(check_docs.check(self.root, self.programs), expected)


if __name__ == "__main__":
    unittest.main(verbosity=2)
