#!/usr/bin/env python3
"""Checks the documents a reader follows: README.md, CONTRIBUTING.md and docs/*.md.

1. Links. Every relative link and picture ([text](path#anchor), ![alt](path)) outside code
   names a file or folder inside the repository, and an #anchor names a heading of the Markdown
   file it points into, by GitHub's rule: the heading's text without its markup, lower case,
   every character but letters, digits, '_', '-' and spaces dropped, spaces made '-', and a
   heading whose anchor is taken already gets '-1', '-2', ... . Links with a scheme (https:)
   are not followed.
2. Options. Every --option a document names for one of the programs exists in that program's
   --help output (for reskin-tool also in each command's own --help). An option belongs to a
   program in one of two ways:
   - by its command: in a line of a code block or in an inline code span, the options after a
     word in command position (first of the line or span, or after |, &&, ||, ;, ( or {; past
     VAR=value words and xvfb-run, sudo, env, exec, time) that names the program, with or
     without a folder before it (build/apps/reskin-tool, scripts/build-reskin.sh), up to the
     next separator; a code block line that ends in '\\' goes on in the next. A program named
     as an argument (--game build/apps/memory-game) is no command, and a span or line whose
     command is another program (cmake, git) is not checked;
   - by its section: an inline code span that starts with an option (`--frame`,
     `--data-path DIR`) belongs to the program that the innermost heading around it names in a
     code span of its own (`# \`reskin-tool\``, `### Build numbers in the repository:
     \`scripts/reserve-build-number.sh\``); under no such heading, or under one that names a
     script (NAME.sh) the check was not given, it is not checked.
3. Help blocks. A code block whose first line is `$ PROGRAM --help` shows exactly what that
   program prints.
4. Room diagrams. In a Mermaid flowchart (a code block starting `flowchart`), each node is a
   folder of the repository, a room (its label's first word, else its id), and each arrow
   `A --> B` an include that a file of A makes of B (`#include "B/..."`; a file belongs to the
   innermost room drawn around it); every include a file of a drawn room makes of another drawn
   room is reached by a path of arrows.

Usage: check_docs.py ROOT NAME=PATH...   (the programs by name: memory-game=build/apps/...)
Prints one line a finding, FILE:LINE: WHAT, and exits with 1 when there is any.
"""
import os
import re
import subprocess
import sys
from pathlib import Path

WRAPPERS = {"xvfb-run", "sudo", "env", "exec", "time"}
OPTION = re.compile(r"(?<![\w-])--[a-z][a-z0-9-]*")
FENCE = re.compile(r"^\s*(```|~~~)")
CODE_SPAN = re.compile(r"(`+)(.+?)\1", re.S)
LINK = re.compile(r"!?\[((?:[^\[\]]|\[[^\]]*\])*)\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")
SEPARATORS = re.compile(r"\|\||&&|(?<=\s)\|(?=\s)|[;({]")


def documents(root):
    """The documents checked, as paths relative to root."""
    names = ["README.md", "CONTRIBUTING.md"]
    names += sorted(f"docs/{p.name}" for p in (root / "docs").glob("*.md"))
    return [n for n in names if (root / n).is_file()]


def split_blocks(text):
    """Yields (kind, first_line_number, text) for prose lines and fenced code blocks."""
    lines = text.split("\n")
    prose, prose_start = [], 1
    i = 0
    while i < len(lines):
        match = FENCE.match(lines[i])
        if match:
            if prose:
                yield "prose", prose_start, "\n".join(prose)
            fence, start, body = match.group(1), i + 1, []
            i += 1
            while i < len(lines) and not lines[i].strip().startswith(fence):
                body.append(lines[i])
                i += 1
            yield "code", start + 1, "\n".join(body)
            i += 1
            prose, prose_start = [], i + 1
            continue
        prose.append(lines[i])
        i += 1
    if prose:
        yield "prose", prose_start, "\n".join(prose)


def slug(heading):
    """GitHub's anchor of a heading's text."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)
    text = text.replace("`", "").strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


HEADING = re.compile(r"^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$")


def section_programs(text, programs):
    """For each heading, (its line, the program its own or the innermost heading around it
    names in a code span, or None), in order."""
    found, stack = [], []
    for kind, first, block in split_blocks(text):
        if kind != "prose":
            continue
        for number, line in enumerate(block.split("\n"), first):
            match = HEADING.match(line)
            if not match:
                continue
            level = len(match.group(1))
            named = None
            for span in CODE_SPAN.finditer(match.group(2)):
                base = span.group(2).split()[0].rsplit("/", 1)[-1]
                if base in programs or base.endswith(".sh"):
                    # A script the check was not given stops its section's options being
                    # taken for the program of the section around it.
                    named = base if base in programs else ""
                    break
            while stack and stack[-1][0] >= level:
                stack.pop()
            stack.append((level, named))
            found.append((number, next((p for _, p in reversed(stack) if p is not None), None)))
    return found


def program_at(sections, number):
    """The program of the section that holds line `number`."""
    program = None
    for line, named in sections:
        if line > number:
            break
        program = named
    return program


def anchors(path):
    """Every anchor that the headings of a Markdown file make."""
    found, taken = set(), {}
    for kind, _, text in split_blocks(path.read_text(encoding="utf-8")):
        if kind != "prose":
            continue
        for line in text.split("\n"):
            match = HEADING.match(line)
            if not match:
                continue
            base = slug(match.group(2))
            count = taken.get(base, 0)
            taken[base] = count + 1
            found.add(base if count == 0 else f"{base}-{count}")
    return found


def line_of(text, offset, first_line):
    return first_line + text.count("\n", 0, offset)


def check_links(root, name, text):
    findings = []
    here = (root / name).parent
    for kind, first, block in split_blocks(text):
        if kind != "prose":
            continue
        # Code spans hold no links; blank them, keeping the offsets.
        visible = CODE_SPAN.sub(lambda m: " " * len(m.group(0)), block)
        for match in LINK.finditer(visible):
            target = match.group(2)
            where = f"{name}:{line_of(visible, match.start(), first)}"
            if not target or SCHEME.match(target):
                continue
            path_part, _, anchor = target.partition("#")
            file = (here / path_part).resolve() if path_part else (root / name).resolve()
            try:
                file.relative_to(root.resolve())
            except ValueError:
                findings.append(f'{where}: link "{target}" leaves the repository')
                continue
            if not file.exists():
                findings.append(f'{where}: link "{target}" names no file')
                continue
            if anchor:
                if file.suffix != ".md":
                    findings.append(f'{where}: link "{target}" has an anchor into a file that is '
                                    "not Markdown")
                elif anchor not in anchors(file):
                    findings.append(f'{where}: link "{target}": {file.relative_to(root.resolve())} '
                                    f'has no heading "#{anchor}"')
    return findings


def command_options(words, programs):
    """(program, option) for each option after a program word in command position."""
    found = []
    program, at_start = None, True
    for word in words:
        if SEPARATORS.fullmatch(word) or word == "|":
            program, at_start = None, True
            continue
        if at_start:
            bare = word.strip("\"'$")
            if re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*=.*", word) or bare in WRAPPERS or word == "$":
                continue
            base = bare.rsplit("/", 1)[-1]
            program = base if base in programs else None
            at_start = False
            continue
        if program:
            found += [(program, o) for o in OPTION.findall(word)]
    return found


def words_of(text):
    """The words of a command line, with its separators as words of their own."""
    return SEPARATORS.sub(lambda m: f" {m.group(0)} ", text).split()


def check_options(name, text, programs, helps):
    findings = []
    seen = set()

    def judge(where, program, option):
        if option not in helps[program] and (where, program, option) not in seen:
            seen.add((where, program, option))
            findings.append(f"{where}: {option} is not an option of {program} (not in its --help)")

    sections = section_programs(text, programs)
    for kind, first, block in split_blocks(text):
        if kind == "code":
            lines = block.split("\n")
            if lines and re.fullmatch(r"\$ (\S+) --help", lines[0].strip()):
                program = lines[0].split()[1]
                if program in programs and "\n".join(lines[1:]).rstrip("\n") != helps[
                        program + " --help"].rstrip("\n"):
                    findings.append(f"{name}:{first}: the block differs from what "
                                    f"`{program} --help` prints")
                continue
            joined, start = "", None
            for number, line in enumerate(lines, first):
                stripped = re.sub(r"^\s*\$\s+", "", line)
                if start is None:
                    start = number
                if stripped.rstrip().endswith("\\"):
                    joined += stripped.rstrip()[:-1] + " "
                    continue
                joined += re.sub(r"\s#.*$", "", stripped) if not stripped.lstrip().startswith(
                    "#") else ""
                for program, option in command_options(words_of(joined), programs):
                    judge(f"{name}:{start}", program, option)
                joined, start = "", None
            continue
        for match in CODE_SPAN.finditer(block):
            span = " ".join(match.group(2).split())
            where = f"{name}:{line_of(block, match.start(), first)}"
            if span.startswith("--"):
                own = program_at(sections, line_of(block, match.start(), first)) or None
                if own:
                    for option in OPTION.findall(span):
                        judge(where, own, option)
                continue
            for program, option in command_options(words_of(span), programs):
                judge(where, program, option)
    return findings


def check_rooms(root, name, text):
    findings = []
    for kind, first, block in split_blocks(text):
        lines = block.split("\n")
        if kind != "code" or not lines[0].startswith("flowchart"):
            continue
        rooms, arrows = {}, []
        for number, line in enumerate(lines, first):
            for node, label in re.findall(r"(\w+)\[\"([^\"]+)\"\]", line):
                rooms[node] = label.split()[0]
            for a, b in re.findall(r"(\w+)(?:\[\"[^\"]*\"\])?\s*-->\s*(\w+)", line):
                arrows.append((number, a, b))
        for _, a, b in arrows:
            rooms.setdefault(a, a)
            rooms.setdefault(b, b)
        folders = sorted(set(rooms.values()), key=len, reverse=True)
        for room in folders:
            if not (root / room).is_dir():
                findings.append(f"{name}:{first}: the diagram's room {room} is no folder")

        def room_of(path):
            return next((r for r in folders if path == r or path.startswith(r + "/")), None)

        includes = {}
        for room in folders:
            for file in sorted((root / room).rglob("*")):
                relative = file.relative_to(root).as_posix()
                if file.suffix not in (".cpp", ".hpp", ".h") or room_of(relative) != room:
                    continue
                for number, line in enumerate(file.read_text(errors="replace").split("\n"), 1):
                    match = re.match(r'\s*#\s*include\s*"([^"]+)"', line)
                    target = room_of(match.group(1)) if match else None
                    if target and target != room:
                        includes.setdefault((room, target), f"{relative}:{number}")
        below = {}
        for _, a, b in arrows:
            below.setdefault(rooms[a], set()).add(rooms[b])
        for number, a, b in arrows:
            if (rooms[a], rooms[b]) not in includes:
                findings.append(f"{name}:{number}: the arrow {rooms[a]} --> {rooms[b]} names no "
                                f"include: no file of {rooms[a]} includes {rooms[b]}")
        for (a, b), where in sorted(includes.items()):
            reached, todo = set(), [a]
            while todo:
                for next_room in below.get(todo.pop(), ()):
                    if next_room not in reached:
                        reached.add(next_room)
                        todo.append(next_room)
            if b not in reached:
                findings.append(f"{name}:{first}: {a} includes {b} ({where}), which no path of "
                                "the diagram's arrows reaches")
    return findings


def help_text(path, *args):
    """What `PATH ARGS... --help` prints on standard output."""
    result = subprocess.run([path, *args, "--help"], capture_output=True, text=True, timeout=60,
                            env={**os.environ, "SDL_AUDIODRIVER": "dummy"})
    return result.stdout


def load_helps(programs):
    """Each program's options (every --word of its help texts), and its plain --help output."""
    helps = {}
    for program, path in programs.items():
        text = help_text(path)
        helps[program + " --help"] = text
        texts = [text]
        if program == "reskin-tool":
            commands = re.findall(r"^  ([a-z][a-z-]*)", text.split("Commands:", 1)[-1], re.M)
            texts += [help_text(path, c) for c in dict.fromkeys(commands)]
        helps[program] = set(OPTION.findall("\n".join(texts)))
    return helps


def check(root, programs):
    helps = load_helps(programs)
    findings = []
    for name in documents(root):
        text = (root / name).read_text(encoding="utf-8")
        findings += check_links(root, name, text)
        findings += check_options(name, text, programs, helps)
        findings += check_rooms(root, name, text)
    return findings


def main(argv):
    if len(argv) < 2 or any("=" not in a for a in argv[2:]):
        print(__doc__.strip().split("\n\n")[-2], file=sys.stderr)
        return 2
    root = Path(argv[1])
    programs = dict(a.split("=", 1) for a in argv[2:])
    findings = check(root, programs)
    for finding in findings:
        print(finding)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
