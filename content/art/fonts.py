"""The game's two fonts: where they come from, and what the art needs to know of them (how wide a
line of text sets, the notices they carry), read from the TrueType files themselves."""

import functools
import struct
from pathlib import Path

NODE_MODULES = Path(__file__).resolve().parent.parent / "node_modules"
FONTS = {  # family: (shipped name, npm package folder, file in it)
    "Fredoka One": ("fredokaone-regular.ttf", "@expo-google-fonts/fredoka-one", "FredokaOne_400Regular.ttf"),
    "Bree Serif": ("breeserif-regular.ttf", "@expo-google-fonts/bree-serif", "400Regular/BreeSerif_400Regular.ttf"),
}


def source(family):
    _, package, file = FONTS[family]
    return NODE_MODULES / package / file


def tables(data):
    count = struct.unpack(">H", data[4:6])[0]
    out = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        out[tag.decode("latin-1")] = data[offset:offset + length]
    return out


def name_table(ttf):
    """Copyright and licence notices embedded in a TrueType font (name ids 0 and 13)."""
    name = tables(Path(ttf).read_bytes()).get("name", b"")
    if not name:
        return {}
    _, records, strings = struct.unpack(">HHH", name[:6])
    found = {}
    for j in range(records):
        platform, _, _, name_id, length, start = struct.unpack(">6H", name[6 + 12 * j:18 + 12 * j])
        if platform == 3 and name_id in (0, 13):
            found[name_id] = name[strings + start:strings + start + length].decode("utf-16-be")
    return found


def unicode_map(cmap):
    """Character code to glyph index from the cmap's Windows Unicode subtable (format 4)."""
    count = struct.unpack(">H", cmap[2:4])[0]
    for i in range(count):
        platform, encoding, offset = struct.unpack(">HHI", cmap[4 + 8 * i:12 + 8 * i])
        if (platform, encoding) == (3, 1) and struct.unpack(">H", cmap[offset:offset + 2])[0] == 4:
            sub = cmap[offset:]
            segments = struct.unpack(">H", sub[6:8])[0] // 2
            ends = struct.unpack(f">{segments}H", sub[14:14 + 2 * segments])
            at = 16 + 2 * segments
            starts = struct.unpack(f">{segments}H", sub[at:at + 2 * segments])
            deltas = struct.unpack(f">{segments}h", sub[at + 2 * segments:at + 4 * segments])
            range_at = at + 4 * segments
            offsets = struct.unpack(f">{segments}H", sub[range_at:range_at + 2 * segments])
            out = {}
            for k in range(segments):
                for code in range(starts[k], ends[k] + 1):
                    if offsets[k] == 0:
                        glyph = (code + deltas[k]) & 0xFFFF
                    else:
                        where = range_at + 2 * k + offsets[k] + 2 * (code - starts[k])
                        glyph = struct.unpack(">H", sub[where:where + 2])[0]
                        glyph = (glyph + deltas[k]) & 0xFFFF if glyph else 0
                    out[code] = glyph
            return out
    raise ValueError("no Unicode character map")


@functools.cache
def metrics(family):
    """(units per em, advance width by character) of the family's font."""
    t = tables(source(family).read_bytes())
    units = struct.unpack(">H", t["head"][18:20])[0]
    long_metrics = struct.unpack(">H", t["hhea"][34:36])[0]
    advances = [struct.unpack(">H", t["hmtx"][4 * i:4 * i + 2])[0] for i in range(long_metrics)]
    return units, {chr(code): advances[min(glyph, long_metrics - 1)] for code, glyph in unicode_map(t["cmap"]).items()}


def text_width(family, content, size):
    """How wide the text sets at the size, from the glyphs' advances (kerning left out)."""
    units, advances = metrics(family)
    return sum(advances.get(c, units // 2) for c in content) * size / units
