"""The dress-up wardrobe: its room, the category bar, and every series of clothes, boards and
pets, each as a side-menu item and as what it puts on the model.

Clothes are drawn in the head units of character.py over the dressing pose all three models
share, so one image fits each of them. Each piece covers what the body image already wears in
its place (the body is drawn in a tee, trousers and sneakers), so the model's own clothes never
peek out beside it.
"""

import math
from types import SimpleNamespace

from . import character as C
from . import palette as P
from . import ui
from .svg import Svg, el, fmt, group, path_d

W, H = 450, 712
THUMB = 64   # side-menu items, square: as wide as the makeup table's, to fit the frame on a 2:1 phone

# The wardrobe's mapping of head units onto the canvas: the head's centre and the scale.
SCALE, HEAD_X, HEAD_Y = 1.2, 190, 185
VIEW = C.View(SCALE, HEAD_X, HEAD_Y)

ICON = 42    # nine of them, two apart, fill the 400 units of a phone
# The category bar's icons, in bar order: layout key, glyph, face.
CATEGORY_ICONS = [("icon_tops", "top", "pink"), ("icon_pants", "pants", "sky"), ("icon_shoes", "shoe", "coral"),
                  ("icon_tights", "tights", "lavender"), ("icon_wands", "board", "mint"),
                  ("icon_creature", "paw", "sun"), ("icon_crowns", "crown", "sun"),
                  ("icon_capes", "cape", "lavender"), ("icon_gloves", "glove", "pink")]

# Glyphs in the 24 x 24 box of ui.GLYPHS, white on the icon's face.
GLYPHS = {
    "top": '<path d="M-4,-9 Q0,-6 4,-9 L11,-6 L9,0 L6,-1 L6,10 L-6,10 L-6,-1 L-9,0 L-11,-6 Z" '
           'stroke-linejoin="round" stroke-width="1.6"/>',
    "pants": '<path d="M-7,-10 L7,-10 L8,10 L2,10 L0,-2 L-2,10 L-8,10 Z" stroke-linejoin="round" stroke-width="1.6"/>',
    "shoe": '<path d="M-10,2 L-9,-7 L-3,-7 Q-1,-2 4,-1 Q10,0 10,5 L10,7 L-10,7 Z" stroke-linejoin="round" '
            'stroke-width="1.6"/>',
    "tights": '<path d="M-7,-10 L7,-10 L6,4 L8,8 Q8,11 5,11 L2,11 L0,-1 L-2,11 L-5,11 Q-8,11 -8,8 L-6,4 Z" '
              'stroke-linejoin="round" stroke-width="1.4"/>',
    "board": '<path d="M-11,-2 Q-10,2 -7,2 L7,2 Q10,2 11,-2" fill="none" stroke-width="3.4" stroke-linecap="round"/>'
             '<circle cx="-6" cy="6.5" r="2.8" stroke="none"/><circle cx="6" cy="6.5" r="2.8" stroke="none"/>',
    "paw": '<ellipse cx="0" cy="4" rx="6.5" ry="5.5" stroke="none"/><circle cx="-7.5" cy="-3" r="2.8" stroke="none"/>'
           '<circle cx="-2.7" cy="-7.5" r="2.8" stroke="none"/><circle cx="2.7" cy="-7.5" r="2.8" stroke="none"/>'
           '<circle cx="7.5" cy="-3" r="2.8" stroke="none"/>',
    "crown": '<path d="M-10,7 L-11,-6 L-5,0 L0,-9 L5,0 L11,-6 L10,7 Z" stroke-linejoin="round" stroke-width="1.6"/>',
    "cape": '<path d="M-4,-9 L4,-9 L6,-6 Q9,4 11,10 L-11,10 Q-9,4 -6,-6 Z" stroke-linejoin="round" stroke-width="1.6"/>'
            '<circle cx="0" cy="-6" r="2" fill="{face}" stroke="none"/>',
    "glove": '<path d="M-6,10 L-6,-1 L-9,-5 Q-9,-7 -7,-7 L-4,-4 L-4,-9 Q-2,-11 0,-9 L0,-10 Q2,-12 4,-10 L4,-9 '
             'Q6,-10 7,-8 L7,10 Z" stroke-linejoin="round" stroke-width="1.4"/>',
}


# --- the room ---------------------------------------------------------------------------------

def background(width=W, height=H):
    """A dressing room in the evening: striped wallpaper, a lit mirror behind her, a rail of
    dresses, a round rug on the wooden floor she stands on."""
    svg = Svg(width, height)
    wall = svg.linear([(0, "#e6dcff"), (0.6, "#f5e6ff"), (1, "#ffe0ee")])
    svg.add(el("rect", x=0, y=0, width=width, height=height, fill=wall))
    for i in range(0, width + 40, 40):
        svg.add(el("rect", x=i, y=0, width=18, height=height, fill=P.WHITE, opacity=0.35))
    # fairy lights along the top, as in the other rooms
    svg.add(el("path", d="M-10,30 Q120,78 230,44 Q340,12 460,52", fill="none", stroke="#8d6fc9", stroke_width=1.6))
    glow = svg.radial([(0, "#fff3b0", 0.9), (1, "#fff3b0", 0)])
    for i in range(11):
        t = i / 10
        x = -10 + 470 * t
        y = 30 + 40 * math.sin(math.pi * t) - 20 * t
        colour = (P.PINK, P.SUN, P.MINT, P.LAVENDER_LIGHT)[i % 4]
        svg.add(el("circle", cx=round(x, 2), cy=round(y + 6, 2), r=11, fill=glow))
        svg.add(el("ellipse", cx=round(x, 2), cy=round(y + 7, 2), rx=4, ry=5.5, fill=colour,
                   stroke=P.shade(colour, 0.3), stroke_width=1))
    # the tall mirror with bulbs behind her
    mx, my, mw, mh = 120, 110, 140, 330
    svg.add(el("rect", x=mx - 6, y=my - 4, width=mw + 12, height=mh + 12, rx=70, fill=P.INK, opacity=0.18,
               filter=svg.blur(4)))
    svg.add(el("rect", x=mx - 8, y=my - 8, width=mw + 16, height=mh + 16, rx=74, fill=P.SUN_LIGHT,
               stroke=P.SUN_DARK, stroke_width=2))
    glass = svg.linear([(0, "#dff3ff"), (0.5, "#c7e6fb"), (1, "#e9dcff")], x1=0, y1=0, x2=1, y2=1)
    svg.add(el("rect", x=mx, y=my, width=mw, height=mh, rx=66, fill=glass))
    for d in ("M150,150 L200,120", "M146,190 L224,140", "M230,380 L252,366"):
        svg.add(el("path", d=d, stroke=P.WHITE, stroke_width=6, stroke_linecap="round", opacity=0.6))
    for k in range(9):
        a = math.pi * k / 8
        bx, by = mx + mw / 2 - (mw / 2 + 8) * math.cos(a), my + 70 - 74 * math.sin(a)
        svg.add(el("circle", cx=round(bx, 2), cy=round(by, 2), r=9, fill=glow))
        svg.add(el("circle", cx=round(bx, 2), cy=round(by, 2), r=4.5, fill="#fffbe6", stroke=P.SUN_DARK,
                   stroke_width=1))
    # a clothes rail on the right with dresses on hangers
    svg.add(el("path", d="M300,118 L440,118", stroke="#a99bbd", stroke_width=6, stroke_linecap="round"))
    for k, colour in enumerate((P.PINK, P.MINT, P.SUN, P.LAVENDER, P.SKY_BLUE)):
        x = 314 + k * 27
        svg.add(el("path", d=f"M{x},118 q0,-8 6,-8 M{x},118 L{x - 11},128 L{x + 11},128 Z", fill="none",
                   stroke="#8d7fa3", stroke_width=1.6, stroke_linejoin="round"))
        svg.add(el("path", d=f"M{x - 9},127 L{x + 9},127 L{x + 15},198 Q{x},204 {x - 15},198 Z", fill=colour,
                   stroke=P.shade(colour, 0.3), stroke_width=1.4, stroke_linejoin="round"))
        svg.add(el("path", d=f"M{x - 12},176 Q{x},181 {x + 12},176", fill="none", stroke=P.WHITE, stroke_width=2,
                   opacity=0.6))
    # floor and rug
    wood = svg.linear([(0, "#f2c7a8"), (1, "#d99b7f")])
    svg.add(el("rect", x=0, y=470, width=width, height=height - 470, fill=wood))
    for y in range(494, height, 30):
        svg.add(el("path", d=f"M0,{y} L{width},{y}", stroke="#c88a70", stroke_width=1.5, opacity=0.6))
    svg.add(el("rect", x=0, y=462, width=width, height=12, rx=4, fill=P.CREAM, stroke="#e8cde0", stroke_width=1.5))
    rug = svg.radial([(0, P.PINK_LIGHT), (0.8, "#ff9cc4"), (1, P.PINK)])
    # deep enough that her board stays on it where a tall screen stretches the room down
    svg.add(el("ellipse", cx=HEAD_X, cy=568, rx=155, ry=50, fill=rug, stroke=P.PINK_DARK, stroke_width=2))
    svg.add(el("ellipse", cx=HEAD_X, cy=568, rx=132, ry=39, fill="none", stroke=P.WHITE, stroke_width=2.5,
               stroke_dasharray="7 6", opacity=0.8))
    return svg.render()


# --- drawing helpers --------------------------------------------------------------------------

def fabric(svg, colour):
    return svg.linear([(0, P.tint(colour, 0.35)), (0.5, colour), (1, P.shade(colour, 0.15))], x1=0, y1=0, x2=1, y2=1)


def edge(colour):
    return P.shade(colour, 0.35)


def limb(d, colour, width):
    """A rounded stroke with its darker rim: sleeves, tights, gloves."""
    return "".join(el("path", d=d, fill="none", stroke=c, stroke_width=w, stroke_linecap="round",
                      stroke_linejoin="round") for c, w in ((edge(colour), width + 3), (colour, width)))


def thumbnail(box, draw, size=THUMB):
    """The piece as the side menu lists it: as large as fits a size x size tile with a margin."""
    inner = size * 0.86
    view = C.View.fitted(box, inner, inner)
    svg = Svg(size, size)
    margin = (size - inner) / 2
    svg.add(group([draw(svg)], transform=f"translate({fmt(margin)} {fmt(margin)}) {view.transform()}"))
    return svg.render()


def along(a, b, t):
    return a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t


# The dressing pose's image-right arm (the other mirrors it): shoulder, elbow, wrist, hand.
SHOULDER, ELBOW, WRIST, HAND = C.SHOULDER, C.ARM_POSES["down"][0], (49.5, 156), C.ARM_POSES["down"][1]


# --- tops: the torso reaches over the trousers' waist, sleeves over the body's short ones -------

TOP_BOX = (-64, 66, 128, 116)
TORSO = "M-15,72 Q0,88 15,72 L31,77 Q40,83 38,100 L36,170 Q0,178 -36,170 L-38,100 Q-40,83 -31,77 Z"


def sleeve_path(side, length):
    """From the shoulder down the arm, `length` of the way to the wrist (0.5 is the elbow)."""
    sx, sy = SHOULDER
    if length <= 0.5:
        x, y = along(SHOULDER, ELBOW, length * 2)
        return f"M{fmt(sx * side)},{sy} L{fmt(x * side)},{fmt(y)}"
    x, y = along(ELBOW, WRIST, length * 2 - 1)
    return f"M{fmt(sx * side)},{sy} L{fmt(ELBOW[0] * side)},{ELBOW[1]} L{fmt(x * side)},{fmt(y)}"


SLEEVES = {"tee": 0.32, "long": 1.0, "puff": 0.3, "hoodie": 1.0, "sailor": 0.34, "ruffle": 0.32, "sweater": 1.0,
           "sparkle": 0.32}


def top_details(svg, style, colour, trim):
    out = []
    if style == "tee":
        out.append(C.emblem("heart", 0, 120, 1.5))
    elif style == "long":
        out += [el("path", d=f"M-37,{y} Q0,{y + 6} 37,{y}", fill="none", stroke=trim, stroke_width=5, opacity=0.85)
                for y in (104, 122, 140, 158)]
    elif style == "puff":
        out.append(el("path", d="M-15,72 Q-10,90 0,84 Q10,90 15,72", fill=trim, stroke=edge(trim), stroke_width=1.4))
        out += [el("circle", cx=0, cy=y, r=2.6, fill=trim, stroke=edge(trim), stroke_width=1) for y in (100, 118, 136)]
    elif style == "hoodie":
        out.append(el("path", d="M-26,76 Q-24,96 0,98 Q24,96 26,76 Q14,90 0,88 Q-14,90 -26,76 Z", fill=trim,
                      stroke=edge(colour), stroke_width=1.6))
        out.append(el("path", d="M-22,130 L22,130 L18,152 L-18,152 Z", fill=P.shade(colour, 0.08),
                      stroke=edge(colour), stroke_width=1.4, stroke_linejoin="round"))
        out += [el("path", d=f"M{6 * s},92 L{7 * s},110", stroke=P.WHITE, stroke_width=1.6, stroke_linecap="round")
                for s in (-1, 1)]
    elif style == "sailor":
        out.append(el("path", d="M-31,77 L-15,72 L0,104 L15,72 L31,77 L26,96 L0,118 L-26,96 Z", fill=trim,
                      stroke=edge(trim), stroke_width=1.6, stroke_linejoin="round"))
        out.append(el("path", d="M-24,92 L0,112 L24,92", fill="none", stroke=P.WHITE, stroke_width=2))
        out.append(el("path", d="M0,112 L-8,126 L0,121 L8,126 Z", fill=P.CORAL, stroke=P.CORAL_DARK, stroke_width=1.2))
    elif style == "ruffle":
        out += [el("path", d=path_d([(-34 + 8.5 * k, y + (3 if k % 2 else 0)) for k in range(9)], closed=False),
                   fill="none", stroke=trim, stroke_width=4, stroke_linecap="round") for y in (96, 112)]
        out.append(C.emblem("flower", 0, 138, 1.3))
    elif style == "sweater":
        out.append(el("path", d="M-15,72 Q0,88 15,72 L15,79 Q0,95 -15,79 Z", fill=trim, stroke=edge(trim),
                      stroke_width=1.4))
        out.append(el("path", d=C.rounded_star_d(0, 124, 15, 7), fill=trim, stroke=edge(trim), stroke_width=1.4))
        out.append(el("path", d="M-36,162 Q0,170 36,162 L36,170 Q0,178 -36,170 Z", fill=trim, opacity=0.9))
    elif style == "sparkle":
        for k in range(26):   # sequins spread evenly over the chest
            a, r = k * 2.399, 30 * math.sqrt((k + 0.5) / 26)
            out.append(el("circle", cx=round(r * math.cos(a), 2), cy=round(124 + r * math.sin(a) * 1.3, 2), r=1.8,
                          fill=trim, opacity=0.9))
        out.append(el("path", d=ui.sparkle_d(14, 104, 7), fill=P.WHITE))
    return out


def top(style, colour, trim):
    def draw(svg):
        body = fabric(svg, colour)
        length = SLEEVES[style]
        out = []
        for side in (-1, 1):
            out.append(limb(sleeve_path(side, length), colour, 20 if length > 0.5 else 25))
            if length > 0.5:   # a cuff at the wrist, where gloves begin
                x, y = along(ELBOW, WRIST, 0.96)
                out.append(el("ellipse", cx=fmt(x * side), cy=fmt(y), rx=11, ry=5, fill=trim, stroke=edge(trim),
                              stroke_width=1.4, transform=f"rotate({fmt(-5 * side)} {fmt(x * side)} {fmt(y)})"))
            if style == "puff":
                out.append(el("circle", cx=37 * side, cy=95, r=17, fill=body, stroke=edge(colour), stroke_width=2))
                out.append(el("path", d=f"M{27 * side},107 Q{37 * side},114 {49 * side},104", fill="none",
                              stroke=trim, stroke_width=3, stroke_linecap="round"))
        out.append(el("path", d=TORSO, fill=body, stroke=edge(colour), stroke_width=2, stroke_linejoin="round"))
        out.append(el("path", d="M-35,160 Q0,168 35,160", fill="none", stroke=P.shade(colour, 0.2), stroke_width=2,
                      opacity=0.5))
        return "".join(out + top_details(svg, style, colour, trim))
    return draw


TOPS = [("tee", P.PINK, P.WHITE), ("long", P.MINT, P.WHITE), ("puff", P.LAVENDER_LIGHT, P.PINK),
        ("hoodie", P.SKY_BLUE, P.WHITE), ("tee", P.SUN, P.WHITE), ("sailor", P.WHITE, P.SKY_BLUE_DARK),
        ("ruffle", P.CORAL, P.SUN_LIGHT), ("sweater", P.LAVENDER, P.SUN), ("sparkle", P.INK, P.SUN)]


# --- trousers and skirts: each hides the body's own trousers, waist to below their hem --------

PANTS_BOX = (-58, 150, 116, 140)
LEG_STYLES = {"long": (280, 34, 4), "flare": (282, 41, 2), "capri": (264, 35, 3)}   # hem, outer and inner x


def trousers(svg, style, colour, trim):
    hem, out_x, in_x = LEG_STYLES[style]
    cloth = svg.linear([(0, P.tint(colour, 0.3)), (1, P.shade(colour, 0.2))], x1=0, y1=0, x2=1, y2=0)
    line = edge(colour)
    d = f"M-33,156 L33,156 L36,200 L{out_x},{hem} L{in_x},{hem} L1,208 L-1,208 L-{in_x},{hem} L-{out_x},{hem} L-36,200 Z"
    out = [el("path", d=d, fill=cloth, stroke=line, stroke_width=2, stroke_linejoin="round"),
           el("path", d="M0,166 L0,206", stroke=line, stroke_width=1.5, opacity=0.6),
           el("rect", x=-33, y=154, width=66, height=9, rx=3, fill=P.shade(colour, 0.1), stroke=line,
              stroke_width=1.5)]
    for s in (-1, 1):
        out.append(el("path", d=f"M{(in_x + 1) * s},{hem - 7} L{(out_x - 1) * s},{hem - 7}", stroke=trim,
                      stroke_width=3, stroke_linecap="round", opacity=0.85))
        if style == "flare":   # stitched seams down the legs
            out.append(el("path", d=f"M{18 * s},214 L{20 * s},262", stroke=trim, stroke_width=1.5,
                          stroke_dasharray="3 3", opacity=0.8))
    return out


SKIRT_HEM = 266


def skirt(svg, style, colour, trim):
    cloth = svg.linear([(0, P.tint(colour, 0.3)), (1, P.shade(colour, 0.2))], x1=0, y1=0, x2=1, y2=0)
    line, hem = edge(colour), SKIRT_HEM
    out = []
    if style == "aline":
        out.append(el("path", d=f"M-33,156 L33,156 L50,{hem} Q0,{hem + 10} -50,{hem} Z", fill=cloth, stroke=line,
                      stroke_width=2, stroke_linejoin="round"))
        out += [el("path", d=f"M{x * 0.6},162 L{x},{hem + 2}", stroke=line, stroke_width=1.2, opacity=0.45)
                for x in (-24, -8, 8, 24)]
        out.append(el("path", d=f"M-49,{hem - 8} Q0,{hem + 2} 49,{hem - 8}", fill="none", stroke=trim,
                      stroke_width=3.5))
    else:   # "tutu": three layers of tulle
        for k, (w, y) in enumerate(((56, hem), (50, hem - 22), (44, hem - 46))):
            scallops = [(x, y + (6 if i % 2 else 0)) for i, x in enumerate(range(-w, w + 1, 8))]
            d = "M-30,156 L30,156 " + " ".join(f"L{x},{yy}" for x, yy in reversed(scallops)) + " Z"
            out.append(el("path", d=d, fill=P.tint(colour, 0.15 * k), stroke=line, stroke_width=1.6,
                          stroke_linejoin="round", opacity=0.96))
    out.append(el("rect", x=-33, y=153, width=66, height=10, rx=4, fill=trim, stroke=edge(trim), stroke_width=1.5))
    return out


def pants(style, colour, trim):
    def draw(svg):
        return "".join((trousers if style in LEG_STYLES else skirt)(svg, style, colour, trim))
    return draw


PANTS = [("long", P.SKY_BLUE, P.WHITE), ("flare", "#5b7fd6", P.SUN), ("aline", P.PINK, P.WHITE),
         ("tutu", P.PINK_LIGHT, P.PINK), ("capri", P.MINT, P.WHITE), ("long", P.LAVENDER, P.PINK_LIGHT),
         ("aline", P.SUN, P.CORAL), ("tutu", P.LAVENDER_LIGHT, P.LAVENDER), ("long", P.CORAL, P.SUN_LIGHT),
         ("flare", P.INK, P.PINK)]


# --- shoes cover the body's sneakers; boots reach over the trousers' hem ----------------------

SHOES_BOX = (-34, 226, 68, 80)


def shoe(svg, x, style, colour, trim):
    line = edge(colour)
    out = []
    if style == "boots":
        out.append(el("path", d=f"M{x - 10},236 L{x + 10},236 L{x + 11},284 Q{x + 15},284 {x + 15},292 L{x + 15},299 "
                                f"L{x - 12},299 L{x - 12},284 Z", fill=fabric(svg, colour), stroke=line, stroke_width=2,
                      stroke_linejoin="round"))
        out.append(el("rect", x=x - 11, y=234, width=22, height=7, rx=3, fill=trim, stroke=edge(trim),
                      stroke_width=1.2))
    elif style == "flats":
        out.append(el("path", d=f"M{x - 12},299 Q{x - 13},282 {x},281 Q{x + 14},282 {x + 14},299 Z",
                      fill=fabric(svg, colour), stroke=line, stroke_width=2, stroke_linejoin="round"))
        out.append(el("path", d=f"M{x - 9},286 L{x + 10},286", stroke=trim, stroke_width=2.4, stroke_linecap="round"))
        out.append(el("circle", cx=x + 9 * (1 if x > 0 else -1), cy=286, r=2.2, fill=trim))
    else:   # "sneakers" and "sparkle"
        out.append(el("path", d=f"M{x - 12},297 Q{x - 12},280 {x},280 Q{x + 14},280 {x + 14},297 Z",
                      fill=fabric(svg, colour), stroke=line, stroke_width=2, stroke_linejoin="round"))
        if style == "sparkle":
            out.append(el("path", d=ui.sparkle_d(x + 2, 288, 5), fill=trim))
        else:
            out.append(el("path", d=f"M{x - 4},284 L{x + 6},284 M{x - 5},289 L{x + 7},289", stroke=trim,
                          stroke_width=1.8, stroke_linecap="round"))
    out.append(el("rect", x=x - 13, y=294, width=29, height=6, rx=3,
                  fill=P.shade(colour, 0.3) if style == "boots" else P.WHITE, stroke=line, stroke_width=1.4))
    return "".join(out)


def shoes(style, colour, trim):
    return lambda svg: "".join(shoe(svg, 15 * s, style, colour, trim) for s in (-1, 1))


SHOES = [("sneakers", P.PINK, P.WHITE), ("boots", P.CORAL, P.SUN_LIGHT), ("flats", P.LAVENDER, P.PINK),
         ("sparkle", P.SUN, P.WHITE), ("sneakers", P.MINT, P.WHITE), ("boots", P.WHITE, P.SKY_BLUE),
         ("flats", P.PINK_DARK, P.SUN)]


# --- tights show on the calves below the hems, and under skirts --------------------------------

TIGHTS_BOX = (-28, 196, 56, 104)


def tights_pattern(pattern, trim):
    if pattern == "stripes":
        return [el("rect", x=-30, y=y, width=60, height=5, fill=trim) for y in range(206, 296, 12)]
    if pattern == "dots":
        return [el("circle", cx=15 * s + dx, cy=y, r=2, fill=trim) for s in (-1, 1)
                for i, y in enumerate(range(208, 296, 9)) for dx in ((-4, 3) if i % 2 else (0,))]
    if pattern == "hearts":
        return [el("path", d="M0,3 C-5,-1 -4,-5 0,-3 C4,-5 5,-1 0,3 Z", fill=trim,
                   transform=f"translate({15 * s + (3 if i % 2 else -3)} {y})")
                for s in (-1, 1) for i, y in enumerate(range(212, 296, 13))]
    if pattern == "diamonds":
        return [el("path", d=f"M{15 * s},{y - 5} L{15 * s + 5},{y} L{15 * s},{y + 5} L{15 * s - 5},{y} Z", fill=trim)
                for s in (-1, 1) for y in range(210, 296, 12)]
    return []


def tights(pattern, colour, trim):
    def draw(svg):
        legs = " ".join(f"M{15 * s},204 L{15 * s},291" for s in (-1, 1))
        marks = tights_pattern(pattern, trim)
        out = [limb(legs, colour, 16)]
        if marks:
            shape = svg.clip("".join(el("rect", x=15 * s - 8, y=196, width=16, height=104, rx=8) for s in (-1, 1)))
            out.append(group(marks, clip_path=shape))
        return "".join(out)
    return draw


TIGHTS = [("plain", P.PINK_LIGHT, None), ("stripes", P.WHITE, P.PINK), ("dots", P.LAVENDER, P.WHITE),
          ("hearts", P.MINT_LIGHT, P.PINK), ("stripes", P.SUN_LIGHT, P.MINT), ("diamonds", P.INK, P.LAVENDER_LIGHT)]


# --- boards lie behind her, under the soles, as on the home screen -----------------------------

BOARD_BOX = (-82, 288, 164, 52)


def board(deck, stripe):
    return lambda svg: C.board(svg, SimpleNamespace(board=deck, board_stripe=stripe))


BOARDS = [(P.PINK, P.WHITE), (P.SKY_BLUE, P.SUN), (P.SUN, P.CORAL), (P.LAVENDER, P.MINT_LIGHT), (P.CORAL, P.WHITE),
          (P.MINT, P.PINK), (P.INK, P.SUN), (P.PINK_LIGHT, P.LAVENDER), (P.SKY_BLUE_DARK, P.WHITE),
          (P.LAVENDER, P.SUN)]


# --- pets sit at her left, beside her feet ------------------------------------------------------

PET_BOX = (-118, 226, 56, 80)
PET_X, PET_Y = -90, 268


def pet_ears(svg, kind, fur, line, accent):
    x, y = PET_X, PET_Y
    out = []
    for s in (-1, 1):
        if kind == "bunny":
            out.append(el("ellipse", cx=x + 7 * s, cy=y - 30, rx=5.5, ry=15, fill=fur, stroke=line, stroke_width=2,
                          transform=f"rotate({10 * s} {x + 7 * s} {y - 30})"))
            out.append(el("ellipse", cx=x + 7 * s, cy=y - 29, rx=2.5, ry=10, fill=accent,
                          transform=f"rotate({10 * s} {x + 7 * s} {y - 29})"))
    if kind == "pony":
        out.append(el("path", d=f"M{x - 2},{y - 20} L{x + 2},{y - 38} L{x + 6},{y - 19} Z", fill=P.SUN,
                      stroke=P.SUN_DARK, stroke_width=1.4, stroke_linejoin="round"))
        out.append(el("path", d=f"M{x - 10},{y - 18} Q{x - 22},{y - 8} {x - 15},{y + 6} Q{x - 18},{y - 6} "
                                f"{x - 8},{y - 14} Z", fill=accent, stroke=P.shade(accent, 0.3), stroke_width=1.4))
    return out


def pet_head_pieces(kind, fur, line, accent):
    x, y = PET_X, PET_Y
    out = []
    for s in (-1, 1):
        if kind in ("cat", "fox"):
            out.append(el("path", d=f"M{x + 6 * s},{y - 19} L{x + 14 * s},{y - 30} L{x + 15 * s},{y - 12} Z", fill=fur,
                          stroke=line, stroke_width=2, stroke_linejoin="round"))
            out.append(el("path", d=f"M{x + 9 * s},{y - 19} L{x + 13 * s},{y - 25} L{x + 13 * s},{y - 16} Z",
                          fill=accent))
        elif kind == "puppy":
            out.append(el("ellipse", cx=x + 15 * s, cy=y - 4, rx=6, ry=12, fill=accent, stroke=line, stroke_width=1.6,
                          transform=f"rotate({-20 * s} {x + 15 * s} {y - 4})"))
        elif kind == "bear":
            out.append(el("circle", cx=x + 12 * s, cy=y - 19, r=6, fill=fur, stroke=line, stroke_width=1.8))
            out.append(el("circle", cx=x + 12 * s, cy=y - 19, r=3, fill=accent))
    if kind == "fox":
        out.append(el("path", d=f"M{x - 13},{y - 2} Q{x},{y + 12} {x + 13},{y - 2} Q{x},{y + 4} {x - 13},{y - 2} Z",
                      fill=P.WHITE, opacity=0.9))
    return out


def pet_face(colour, accent):
    x, y = PET_X, PET_Y
    out = [el("ellipse", cx=x, cy=y + 2, rx=7, ry=5, fill=P.tint(colour, 0.6))]
    for s in (-1, 1):
        out.append(el("circle", cx=x + 6 * s, cy=y - 8, r=2.6, fill=P.INK))
        out.append(el("circle", cx=x + 6.8 * s, cy=y - 9, r=0.9, fill=P.WHITE))
        out.append(el("ellipse", cx=x + 10 * s, cy=y - 1, rx=3, ry=2, fill="#ff7d9c", opacity=0.6))
    out.append(el("ellipse", cx=x, cy=y, rx=2.4, ry=1.8, fill=P.INK))
    out.append(el("path", d=f"M{x - 3},{y + 3} Q{x},{y + 6} {x + 3},{y + 3}", fill="none", stroke=P.INK,
                  stroke_width=1.2, stroke_linecap="round"))
    return out


def pet(kind, colour, accent):
    def draw(svg):
        fur = svg.radial([(0, P.tint(colour, 0.45)), (0.7, colour), (1, P.shade(colour, 0.2))], cx=0.4, cy=0.35)
        line = edge(colour)
        x, y = PET_X, PET_Y
        out = [el("ellipse", cx=x, cy=y + 33, rx=24, ry=4, fill=P.INK, opacity=0.22)]
        if kind == "cat":   # the tail curls up behind her
            out.append(limb(f"M{x + 14},{y + 28} Q{x + 30},{y + 20} {x + 24},{y + 4}", colour, 4.5))
        out.append(el("ellipse", cx=x, cy=y + 16, rx=17, ry=17, fill=fur, stroke=line, stroke_width=2))
        out += pet_ears(svg, kind, fur, line, accent)
        out.append(el("circle", cx=x, cy=y - 6, r=16, fill=fur, stroke=line, stroke_width=2))
        out += pet_head_pieces(kind, fur, line, accent) + pet_face(colour, accent)
        out += [el("ellipse", cx=x + 8 * s, cy=y + 31, rx=6, ry=4, fill=fur, stroke=line, stroke_width=1.6)
                for s in (-1, 1)]
        out.append(el("path", d=f"M{x - 11},{y + 8} Q{x},{y + 14} {x + 11},{y + 8}", fill="none", stroke=accent,
                      stroke_width=3.5, stroke_linecap="round"))
        out.append(el("circle", cx=x, cy=y + 13, r=2.6, fill=P.SUN, stroke=P.SUN_DARK, stroke_width=1))
        return "".join(out)
    return draw


PETS = [("cat", "#f6b26b", P.PINK_LIGHT), ("puppy", "#e8d5c0", "#b9865f"), ("bunny", P.WHITE, P.PINK_LIGHT),
        ("pony", P.LAVENDER_LIGHT, P.PINK), ("bear", "#c58b5c", "#f2d3b5"), ("fox", P.CORAL, P.CREAM)]


# --- capes hang behind her: the back shows only around her, the mantle lies on her shoulders ---

CAPE_BOX = (-86, 66, 172, 222)


def around_her(svg):
    """A mask white around her and black on her torso, arms, hands and legs."""
    hidden = [el("rect", x=-120, y=40, width=240, height=280, fill=P.WHITE),
              el("path", d=TORSO, fill="#000000", stroke="#000000", stroke_width=4),
              el("path", d="M-36,156 L36,156 L38,262 L-38,262 Z", fill="#000000")]
    for s in (-1, 1):
        hidden.append(el("path", d=f"M{SHOULDER[0] * s},{SHOULDER[1]} L{ELBOW[0] * s},{ELBOW[1]} "
                                   f"L{HAND[0] * s},{HAND[1]}", fill="none", stroke="#000000", stroke_width=22,
                         stroke_linecap="round", stroke_linejoin="round"))
        hidden.append(el("ellipse", cx=HAND[0] * s, cy=HAND[1] + 2, rx=11, ry=12, fill="#000000"))
        hidden.append(el("path", d=f"M{15 * s},200 L{15 * s},292", stroke="#000000", stroke_width=22,
                         stroke_linecap="round"))
    return svg.mask("".join(hidden))


def cape(colour, lining, clasp, worn=True):
    """Worn, the back shows only around her; in the side menu it is whole."""
    def draw(svg):
        back = svg.linear([(0, P.shade(colour, 0.1)), (1, P.shade(colour, 0.35))])
        inner = svg.linear([(0, lining), (1, P.shade(lining, 0.2))])
        line = edge(colour)
        out = [group([
            el("path", d="M-30,80 Q-62,150 -82,268 Q0,290 82,268 Q62,150 30,80 Z", fill=back, stroke=line,
               stroke_width=2, stroke_linejoin="round"),
            el("path", d="M-38,100 Q-62,170 -72,262 Q0,280 72,262 Q62,170 38,100 Z", fill=inner, opacity=0.9),
        ], mask=around_her(svg) if worn else None)]
        out.append(el("path", d="M-14,73 Q0,84 14,73 L34,80 Q46,88 44,104 Q22,98 0,104 Q-22,98 -44,104 "
                                "Q-46,88 -34,80 Z", fill=fabric(svg, colour), stroke=line, stroke_width=2,
                      stroke_linejoin="round"))
        out.append(el("path", d="M-40,100 Q-22,94 0,100 Q22,94 40,100", fill="none", stroke=lining, stroke_width=2.5))
        out.append(el("circle", cx=0, cy=84, r=5.5, fill=clasp, stroke=P.shade(clasp, 0.35), stroke_width=1.4))
        out.append(el("circle", cx=-1.5, cy=82.5, r=1.6, fill=P.WHITE, opacity=0.8))
        return "".join(out)
    return draw


CAPES = [(P.PINK_DARK, P.PINK_LIGHT, P.SUN), (P.LAVENDER_DARK, P.LAVENDER_LIGHT, P.SUN),
         (P.SKY_BLUE_DARK, P.SUN_LIGHT, P.PINK), (P.MINT_DARK, P.MINT_LIGHT, P.SUN), (P.CORAL_DARK, P.CREAM, P.MINT)]


# --- gloves go over the sleeves' cuffs: short ones from the wrist, long ones from the elbow -----

GLOVES_BOX = (-64, 112, 128, 70)
# The side menu shows the pair laid side by side: worn, the hands lie too far apart for a tile.
GLOVES_PAIR_SHIFT = 33
GLOVES_PAIR_BOX = (-30, 112, 60, 70)


def gloves(style, colour, trim, worn=True):
    def draw(svg):
        pair = []
        for s in (-1, 1):
            out = []
            start = along(ELBOW, WRIST, 0.05 if style == "long" else 0.6)
            out.append(limb(f"M{fmt(start[0] * s)},{fmt(start[1])} L{fmt(WRIST[0] * s)},{WRIST[1]} "
                            f"L{HAND[0] * s},{HAND[1] - 4}", colour, 15))
            out.append(el("ellipse", cx=HAND[0] * s, cy=HAND[1] + 2, rx=9.5, ry=10.5, fill=fabric(svg, colour),
                          stroke=edge(colour), stroke_width=1.8))
            if style == "mittens":
                out.append(el("ellipse", cx=(HAND[0] - 7) * s, cy=HAND[1] - 2, rx=3.5, ry=5, fill=colour,
                              stroke=edge(colour), stroke_width=1.4))
            cuff = along(ELBOW, WRIST, 0.1 if style == "long" else 0.62)
            out.append(el("ellipse", cx=fmt(cuff[0] * s), cy=fmt(cuff[1]), rx=10, ry=4.5, fill=trim, stroke=edge(trim),
                          stroke_width=1.2))
            if style == "lace":
                out += [el("circle", cx=HAND[0] * s + (k - 1.5) * 4, cy=HAND[1] + 4, r=1.4, fill=trim)
                        for k in range(4)]
            pair.append(group(out, transform=f"translate({-GLOVES_PAIR_SHIFT * s} 0)") if not worn
                        else "".join(out))
        return "".join(pair)
    return draw


GLOVES = [("short", P.WHITE, P.PINK_LIGHT), ("long", P.PINK, P.WHITE), ("mittens", P.MINT, P.WHITE),
          ("lace", P.LAVENDER_LIGHT, P.WHITE), ("long", P.INK, P.SUN), ("short", P.SUN, P.CORAL)]


# Series name: (head-unit box of every piece, the pieces in series order); and the side menu's
# box and pictures of the pieces where they differ.
MENU_PICTURES = {"cape": (CAPE_BOX, [cape(*c, worn=False) for c in CAPES]),
                 "gloves": (GLOVES_PAIR_BOX, [gloves(*g, worn=False) for g in GLOVES])}
SERIES = {
    "top": (TOP_BOX, [top(*t) for t in TOPS]),
    "pants": (PANTS_BOX, [pants(*p) for p in PANTS]),
    "shoes": (SHOES_BOX, [shoes(*s) for s in SHOES]),
    "tights": (TIGHTS_BOX, [tights(*t) for t in TIGHTS]),
    "wand": (BOARD_BOX, [board(*b) for b in BOARDS]),
    "creature": (PET_BOX, [pet(*p) for p in PETS]),
    "cape": (CAPE_BOX, [cape(*c) for c in CAPES]),
    "gloves": (GLOVES_BOX, [gloves(*g) for g in GLOVES]),
}

# Where the sheets show the side-menu items: down the right edge, five to a column.
MENU_X, MENU_TOP, MENU_STEP = 408, 120, 92


def add_wardrobe(d):
    """The category bar and every series, onto the wardrobe document `d` whose body and head are
    placed by VIEW."""
    for k, (key, glyph, face) in enumerate(CATEGORY_ICONS):
        # where the bar puts them on a tablet, for the contact sheets
        d.add_at(key, ICON, ICON, ICON / 2 + 5 + k * (ICON + 2), H - 56 - ICON + 20,
                 ui.round_icon(ICON, glyph, face, glyphs=GLYPHS))
    for series, (box, drawings) in SERIES.items():
        menu_box, pictures = MENU_PICTURES.get(series, (box, drawings))
        for n, (draw, pictured) in enumerate(zip(drawings, pictures), start=1):
            svg, w, h, cx, cy = VIEW.piece(box, draw)
            d.add_at(f"{series}_makeup_{n}", w, h, cx, cy, svg)
            d.add_at(f"{series}_accessory_{n}", THUMB, THUMB, MENU_X - (n - 1) // 5 * MENU_STEP,
                     MENU_TOP + MENU_STEP * ((n - 1) % 5), thumbnail(menu_box, pictured))


# Each model's contact sheets: three complete outfits, by series number.
OUTFITS = [
    {"wand": 10, "pants": 9, "top": 5},
    {"wand": 2, "tights": 2, "pants": 3, "shoes": 2, "top": 2, "gloves": 1, "creature": 1},
    {"wand": 7, "tights": 6, "pants": 4, "shoes": 4, "top": 3, "gloves": 4, "cape": 2, "creature": 4},
]
# Back to front as the scene layers them: the body and head between the board and the tights, her
# hair from the makeup table over the cape.
LAYERS = ["wand", "body", "head", "tights", "pants", "shoes", "top", "gloves", "cape", "hair", "creature"]


def outfit_keys(model, hair, outfit):
    """The layout keys of one outfit on one model with that hair (or none), back to front."""
    keys = []
    for layer in LAYERS:
        if layer in ("body", "head"):
            keys.append(f"{layer}_{model}")
        elif layer == "hair":
            keys += [hair] if hair else []
        elif layer in outfit:
            keys.append(f"{layer}_makeup_{outfit[layer]}")
    return keys
