"""The game's two fonts: where they come from, and what the art needs to know of them (how wide a
line of text sets, the notices they carry), read from the TrueType files themselves."""

import functools
from pathlib import Path

from fontTools.ttLib import TTFont

NODE_MODULES = Path(__file__).resolve().parent.parent / "node_modules"
FONTS = {  # family: (shipped name, npm package folder, file in it)
    "Fredoka One": ("fredokaone-regular.ttf", "@expo-google-fonts/fredoka-one", "FredokaOne_400Regular.ttf"),
    "Bree Serif": ("breeserif-regular.ttf", "@expo-google-fonts/bree-serif", "400Regular/BreeSerif_400Regular.ttf"),
}


def source(family):
    _, package, file = FONTS[family]
    return NODE_MODULES / package / file


@functools.cache
def font(family):
    return TTFont(source(family))


def name_table(ttf):
    """Copyright and licence notices embedded in a TrueType font (name ids 0 and 13)."""
    names = TTFont(ttf)["name"]
    found = {}
    for name_id in (0, 13):
        record = names.getName(name_id, 3, 1, 0x409)
        if record is not None:
            found[name_id] = record.toUnicode()
    return found


def kerning(family):
    """(left glyph, right glyph): advance adjustment, from the font's "kern" feature; the first
    subtable that holds a pair decides it, as a text shaper does."""
    gpos = font(family)["GPOS"].table
    lookups = {i for record in gpos.FeatureList.FeatureRecord if record.FeatureTag == "kern"
               for i in record.Feature.LookupListIndex}

    def adjust(left, right):
        for index in sorted(lookups):
            for sub in gpos.LookupList.Lookup[index].SubTable:
                if sub.LookupType == 9:   # an extension wraps the real subtable
                    sub = sub.ExtSubTable
                if left not in sub.Coverage.glyphs:
                    continue
                if sub.Format == 1:
                    pairs = sub.PairSet[sub.Coverage.glyphs.index(left)].PairValueRecord
                    value = next((p.Value1 for p in pairs if p.SecondGlyph == right), None)
                    if value is None:
                        continue
                else:
                    first = sub.ClassDef1.classDefs.get(left, 0)
                    second = sub.ClassDef2.classDefs.get(right, 0)
                    value = sub.Class1Record[first].Class2Record[second].Value1
                return getattr(value, "XAdvance", 0) or 0
        return 0

    return functools.cache(adjust)


@functools.cache
def metrics(family):
    """(units per em, glyph by character, advance width by glyph, kerning of a glyph pair)."""
    f = font(family)
    return (f["head"].unitsPerEm, f.getBestCmap(), {g: m[0] for g, m in f["hmtx"].metrics.items()},
            kerning(family))


def text_width(family, content, size):
    """How wide the text sets at the size: the glyphs' advances and the kerning between them."""
    units, glyphs, advances, kern = metrics(family)
    names = [glyphs.get(ord(c)) for c in content]
    width = sum(advances[g] if g else units // 2 for g in names)
    width += sum(kern(a, b) for a, b in zip(names, names[1:]) if a and b)
    return width * size / units
