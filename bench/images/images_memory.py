#!/usr/bin/env python3
"""The memory of `reskin-tool images` for a whole reskin, as a build job runs it.

Sets up a project in a temporary folder (a copy of the assets, a configuration whose scene lists
are empty, so each list draws its default scenes in en, ru and ar), runs the built reskin-tool's
images step with the built memory-game, and samples every 5 ms the resident memory (VmRSS) of
the tool and of each process it started. Prints the peak of the whole tree (the sum of its
processes at one moment), the peak of each game process, the tool's own peak, and one SHA-256
over every picture written (name and bytes), so that a change can show its output byte for
byte the same. ROUNDS runs (3 unless given) are made; the medians and ranges are printed.

Usage: bench/images/images_memory.py [--build BUILD_DIR] [--frame] [ROUNDS]
"""
import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]


def rss_kb(pid):
    try:
        with open(f"/proc/{pid}/status", encoding="ascii", errors="replace") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def children_of():
    """Each process's parent, for the whole system, read once a sample."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="ascii", errors="replace") as stat:
                text = stat.read()
            # The name may hold spaces and parentheses: the fields start after the last ')'.
            fields = text[text.rindex(")") + 2:].split()
            parents[int(entry)] = int(fields[1])
        except (OSError, ValueError):
            continue
    return parents


def tree_of(root, parents):
    tree = [root]
    for pid in tree:
        tree.extend(child for child, parent in parents.items() if parent == pid)
    return tree


def one_run(build, frame):
    with tempfile.TemporaryDirectory(prefix="images_memory_") as work:
        root = Path(work)
        data = root / "project" / "assets"
        shutil.copytree(REPO / "assets", data)
        (root / "project" / "Vorn" / "Reskin").mkdir(parents=True)
        reskin = root / "reskins" / "bench"
        reskin.mkdir(parents=True)
        (root / "project" / "Vorn" / "Reskin" / "config.json").write_text(
            '{"current_reskin": "%s"}' % reskin)
        if frame:
            shutil.copy(REPO / "tests" / "fixtures" / "reskins" / "meadow" / "captions.json",
                        reskin / "captions.json")
        args = [str(build / "apps" / "reskin-tool"), "--data-path", str(data), "images",
                "--game", str(build / "apps" / "memory-game")] + (["--frame"] if frame else [])
        tool = subprocess.Popen(args, cwd=root, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        tree_peak = tool_peak = 0
        game_peaks = {}
        began = time.monotonic()
        while tool.poll() is None:
            parents = children_of()
            total = 0
            for pid in tree_of(tool.pid, parents):
                kb = rss_kb(pid)
                total += kb
                if pid == tool.pid:
                    tool_peak = max(tool_peak, kb)
                else:
                    game_peaks[pid] = max(game_peaks.get(pid, 0), kb)
            tree_peak = max(tree_peak, total)
            time.sleep(0.005)
        seconds = time.monotonic() - began
        err = tool.stderr.read().decode(errors="replace")
        if tool.returncode != 0:
            sys.exit(f"images_memory: reskin-tool images failed ({tool.returncode}): {err}")
        digest = hashlib.sha256()
        pictures = sorted(p for p in (root / "project" / "output").rglob("*") if p.is_file())
        for picture in pictures:
            digest.update(str(picture.relative_to(root)).encode() + b"\0" + picture.read_bytes())
        return {"tree": tree_peak / 1024, "tool": tool_peak / 1024,
                "game": max(game_peaks.values(), default=0) / 1024, "seconds": seconds,
                "files": len(pictures), "sha256": digest.hexdigest()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, default=REPO / "build")
    parser.add_argument("--frame", action="store_true", help="store screenshots with captions")
    parser.add_argument("rounds", type=int, nargs="?", default=3)
    options = parser.parse_args()
    options.build = options.build.resolve()
    runs = [one_run(options.build, options.frame) for _ in range(options.rounds)]
    for key, target in (("tree", 150), ("game", 70), ("tool", None), ("seconds", None)):
        values = [run[key] for run in runs]
        unit = "s" if key == "seconds" else "MB"
        shown = f"(target <= {target} MB) " + ("ok" if statistics.median(values) <= target
                                               else "OVER TARGET") if target else ""
        print(f"{key}: median {statistics.median(values):.1f} {unit} "
              f"(range {min(values):.1f}-{max(values):.1f} over {len(runs)} runs) {shown}")
    digests = {run["sha256"] for run in runs}
    print(f"pictures: {runs[0]['files']} files, sha256 {runs[0]['sha256']}"
          + ("" if len(digests) == 1 else " (the runs differ!)"))


if __name__ == "__main__":
    main()
