#!/usr/bin/python3
"""Merges the script subsets of one web font face back into a single TrueType file.

Web-font packages split a face into subsets (latin, cyrillic, arabic, ...) that each hold part of
the character map. The game needs one file per language, so the subsets are merged here; each
code point is kept from the first subset that has it, so no glyph is duplicated under a new name.

With --fill-arabic-forms, the Arabic presentation forms (U+FB50..U+FDFF, U+FE70..U+FEFC) that
the face can draw but does not map are added to the character map: the game draws Arabic text
already shaped into presentation forms, and the web subsets leave out most isolated forms
(an isolated form is the base letter's own glyph; initial, medial and final forms are found
through the face's own init/medi/fina substitutions).

Usage: merge_fonts.py [--fill-arabic-forms] [--require RANGES] OUT.ttf SUBSET [SUBSET ...]
Needs Debian's python3-fonttools (and python3-brotli when a subset is woff2).
"""

import argparse
import sys
import tempfile
import unicodedata
from pathlib import Path

from fontTools import subset
from fontTools.merge import Merger
from fontTools.ttLib import TTFont

FORM_FEATURES = {"<isolated>": "isol", "<initial>": "init", "<medial>": "medi", "<final>": "fina"}
ARABIC_FORM_RANGES = (range(0xFB50, 0xFE00), range(0xFE70, 0xFEFD))


def load_plain(path):
    """Opens a subset (ttf, woff or woff2) and makes it a plain TrueType font in memory."""
    font = TTFont(path, recalcTimestamp=False)
    font.flavor = None
    return font


def prune_to(font, keep_codepoints, hinting=True):
    """Subsets a font to the given code points, keeping every layout feature and name."""
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.name_legacy = True
    options.glyph_names = True
    options.notdef_glyph = True
    options.notdef_outline = True
    options.hinting = hinting
    options.legacy_kern = True
    options.recalc_timestamp = False
    subsetter = subset.Subsetter(options=options)
    subsetter.populate(unicodes=sorted(keep_codepoints))
    subsetter.subset(font)


def merge_subsets(paths, workdir):
    """Merges the subsets in order; a code point comes from the first subset that maps it."""
    covered = set()
    pruned_paths = []
    modified = None
    for index, path in enumerate(paths):
        font = load_plain(path)
        if modified is None:
            modified = font["head"].modified
        codepoints = set(font.getBestCmap())
        fresh = codepoints - covered
        if not fresh:
            print(f"  {Path(path).name}: adds nothing, skipped")
            continue
        if index > 0:
            prune_to(font, fresh)
        covered |= fresh
        out = Path(workdir) / f"part{index}.ttf"
        font.save(out)
        pruned_paths.append(str(out))
        print(f"  {Path(path).name}: {len(fresh)} code points")
    merged = Merger().merge(pruned_paths) if len(pruned_paths) > 1 else TTFont(pruned_paths[0])
    drop_duplicate_components(merged)
    # The merger cannot join the subsets' hinting programs and drops them, so the glyph
    # instructions that call into them must go too; the pass also drops unused glyphs.
    prune_to(merged, set(merged.getBestCmap()), hinting=False)
    # A fixed timestamp keeps the output byte-identical from one run to the next.
    merged["head"].modified = modified
    merged["head"].created = modified
    return merged


def drop_duplicate_components(font):
    """Points composite glyphs at the first subset's copy of a component glyph.

    A later subset brings its own copy of the glyphs that its accented letters are built from
    (the merger renames it "A.1"); where the copy draws the same as the original, composites
    are pointed back at the original so that the copy is left unused and dropped.
    """
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    names = set(font.getGlyphOrder())

    def same(a, b):
        ga, gb = glyf[a], glyf[b]
        if hmtx[a] != hmtx[b] or ga.isComposite() != gb.isComposite():
            return False
        if ga.isComposite():
            return [(c.glyphName, c.x, c.y) for c in ga.components] == [
                (c.glyphName, c.x, c.y) for c in gb.components]
        return ga.getCoordinates(glyf)[0] == gb.getCoordinates(glyf)[0]

    replacement = {}
    for name in names:
        original, dot, number = name.rpartition(".")
        if dot and number.isdigit() and original in names and same(original, name):
            replacement[name] = original
    for name in names:
        glyph = glyf[name]
        if glyph.isComposite():
            for component in glyph.components:
                component.glyphName = replacement.get(component.glyphName, component.glyphName)


def single_substitutions(font, feature_tag):
    """The glyph-to-glyph map of a GSUB feature's single substitutions (any script)."""
    mapping = {}
    if "GSUB" not in font:
        return mapping
    table = font["GSUB"].table
    if not table.FeatureList or not table.LookupList:
        return mapping
    lookup_indices = set()
    for record in table.FeatureList.FeatureRecord:
        if record.FeatureTag == feature_tag:
            lookup_indices.update(record.Feature.LookupListIndex)
    for lookup_index in sorted(lookup_indices):
        lookup = table.LookupList.Lookup[lookup_index]
        for sub in lookup.SubTable:
            if lookup.LookupType == 7:
                sub = sub.ExtSubTable
            if getattr(sub, "LookupType", lookup.LookupType) == 1 and hasattr(sub, "mapping"):
                for source, target in sub.mapping.items():
                    mapping.setdefault(source, target)
    return mapping


def fill_arabic_forms(font):
    """Maps each missing single-letter presentation form to the glyph that draws it."""
    cmap = font.getBestCmap()
    by_feature = {tag: single_substitutions(font, tag) for tag in FORM_FEATURES.values()}
    added = {}
    for form_range in ARABIC_FORM_RANGES:
        for codepoint in form_range:
            if codepoint in cmap:
                continue
            decomposition = unicodedata.decomposition(chr(codepoint)).split()
            if len(decomposition) != 2 or decomposition[0] not in FORM_FEATURES:
                continue
            base = int(decomposition[1], 16)
            if base not in cmap:
                continue
            base_glyph = cmap[base]
            feature = FORM_FEATURES[decomposition[0]]
            glyph = by_feature[feature].get(base_glyph)
            if glyph is None:
                if feature != "isol":
                    # A joining form the face has no glyph for is better left out than drawn
                    # as the unjoined letter.
                    continue
                glyph = base_glyph
            added[codepoint] = glyph
    for table in font["cmap"].tables:
        if table.isUnicode():
            for codepoint, glyph in added.items():
                if table.format != 0 and (codepoint <= 0xFFFF or table.format in (12, 13)):
                    table.cmap[codepoint] = glyph
    return added


def parse_ranges(text):
    """Code points from "0x20-0x7E,0x401": ranges and single values, inclusive."""
    codepoints = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        codepoints.update(range(int(first, 16), int(last or first, 16) + 1))
    return codepoints


def check_required(font, codepoints):
    """Fails when one of the code points is not in the font's character map."""
    cmap = font.getBestCmap()
    missing = sorted(cp for cp in codepoints if cp not in cmap)
    if missing:
        names = ", ".join(f"U+{cp:04X} {unicodedata.name(chr(cp), '?')}" for cp in missing)
        sys.exit(f"missing characters: {names}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fill-arabic-forms", action="store_true")
    parser.add_argument("--require", help="code points that must be mapped: 0x20-0x7E,0x401")
    parser.add_argument("out")
    parser.add_argument("subsets", nargs="+")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as workdir:
        font = merge_subsets(args.subsets, workdir)
        if args.fill_arabic_forms:
            added = fill_arabic_forms(font)
            print(f"  filled {len(added)} Arabic presentation forms")
        if args.require:
            check_required(font, parse_ranges(args.require))
        font.recalcTimestamp = False
        font.save(args.out)
    saved = TTFont(args.out)
    print(f"{args.out}: {len(saved.getBestCmap())} code points, "
          f"{len(saved.getGlyphOrder())} glyphs, {Path(args.out).stat().st_size} bytes")


if __name__ == "__main__":
    main()
