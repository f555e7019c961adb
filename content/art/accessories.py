"""What the makeup table's side menu offers and what each choice puts on the model: hair, contacts,
necklaces, earrings, gems and crowns, and the pickers of the painted makeup's colours and designs.

Worn pieces are drawn in the models' head units (character.py), so one picture fits all three
heads: the hair behind the head shows only where none of her face, ears and body is in front of
it, the hair over the face is drawn whole, as on her standing figure.
"""

import math
from dataclasses import dataclass, replace

from . import character as C
from . import makeup as M
from . import palette as P
from .svg import Svg, el, fmt, group, path_d
from .ui import sparkle_d

# --- hair -----------------------------------------------------------------------------------

# (base, light, dark): the first three are the models' own.
HAIR_COLOURS = {
    "golden": ("#f7c65a", "#ffe9a3", "#d9973a"),
    "dark": ("#3b2a26", "#6b4a3e", "#21160f"),
    "lavender": ("#a98bff", "#dccfff", "#6e55d6"),
    "pink": ("#ff8fc0", "#ffc9e0", "#d9588f"),
    "copper": ("#c2562f", "#ee8a55", "#8f3520"),
}


@dataclass(frozen=True)
class Cut:
    back: object        # (svg, m) -> the hair behind her head
    front: object       # (svg, m) -> the hair over her face
    front_shape: list   # outline of the hair over the face, which shades her forehead
    box: tuple          # head units the worn picture covers
    fits: str = None    # the model whose face and ears it leaves free; None: what all three share


def hair_shape(svg, m, points, lines=()):
    shape = path_d(points)
    return (el("path", d=shape, fill=C.hair_fill(svg, m), stroke=m.hair_dark, stroke_width=2, stroke_linejoin="round")
            + C.streaks(svg, m, shape, list(lines)))


def scrunchie(x, y, rx, ry, colour, angle=0):
    light, base, dark = P.FACES[colour]
    return group([el("ellipse", cx=0, cy=0, rx=rx, ry=ry, fill=base, stroke=dark, stroke_width=1.5),
                  el("path", d=f"M{fmt(-rx * 0.6)},{fmt(-ry * 0.3)} Q0,{fmt(-ry * 0.9)} {fmt(rx * 0.6)},{fmt(-ry * 0.3)}",
                     fill="none", stroke=light, stroke_width=1.6, stroke_linecap="round")],
                 transform=f"translate({fmt(x)} {fmt(y)}) rotate({fmt(angle)})")


def heart_d(x, y, s):
    return (f"M{fmt(x)},{fmt(y + 4 * s)} C{fmt(x - 9 * s)},{fmt(y - 3 * s)} {fmt(x - 6 * s)},{fmt(y - 10 * s)} "
            f"{fmt(x)},{fmt(y - 6 * s)} C{fmt(x + 6 * s)},{fmt(y - 10 * s)} {fmt(x + 9 * s)},{fmt(y - 3 * s)} "
            f"{fmt(x)},{fmt(y + 4 * s)} Z")


def heart_clip(x, y):
    return group([el("path", d=heart_d(0, 0, 1.1), fill=P.CORAL, stroke=P.CORAL_DARK, stroke_width=1.4,
                     stroke_linejoin="round"),
                  el("circle", cx=-3, cy=-4, r=1.5, fill=P.WHITE, opacity=0.8)],
                 transform=f"translate({fmt(x)} {fmt(y)}) rotate(-15)")


def bumpy(cx, cy, rx, ry, bumps, depth, start=0.0, end=math.tau):
    """Points round an ellipse with curly bumps, from angle start to end."""
    steps = bumps * 2
    return [(cx + rx * (1 + (depth if i % 2 == 0 else -depth * 0.4)) * math.cos(a),
             cy + ry * (1 + (depth if i % 2 == 0 else -depth * 0.4)) * math.sin(a))
            for i in range(steps) for a in [start + (end - start) * i / steps]]


# A sleek cap swept back from a hairline high on the forehead, ears free below it.
SLEEK_CAP = [(0, -73), (38, -67), (56, -46), (59, -20), (55, -3), (50, -12), (44, -27), (26, -38), (0, -42),
             (-26, -38), (-44, -27), (-50, -12), (-55, -3), (-59, -20), (-56, -46), (-38, -67)]
SLEEK_STREAKS = ["M-30,-60 C-10,-68 14,-68 34,-60", "M-48,-42 C-52,-30 -54,-18 -54,-8",
                 "M48,-42 C52,-30 54,-18 54,-8"]
SHORT_BACK = [(0, -73), (44, -66), (60, -44), (62, -16), (58, 6), (50, 12), (-50, 12), (-58, 6), (-62, -16),
              (-60, -44), (-44, -66)]
PONYTAIL = [(38, -66), (58, -80), (80, -68), (88, -38), (85, 0), (80, 38), (70, 72), (64, 48), (68, 12),
            (68, -22), (60, -48), (46, -56)]
PIXIE_FRONT = [(-30, -70), (10, -74), (44, -62), (60, -38), (61, -10), (56, 6), (52, -8), (48, -22), (36, -30),
               (20, -27), (2, -34), (-14, -29), (-28, -35), (-42, -26), (-50, -12), (-54, 4), (-58, -10),
               (-61, -34), (-50, -58)]
PARTED_FRONT = [(0, -73), (36, -67), (56, -46), (60, -18), (58, 8), (52, 4), (48, -16), (38, -31), (20, -38),
                (5, -46), (0, -43), (-5, -46), (-20, -38), (-38, -31), (-48, -16), (-52, 4), (-58, 8), (-60, -18),
                (-56, -46), (-36, -67)]
CURLY_FRONT = [(0, -76), (40, -68), (59, -44), (63, -10), (61, 24), (57, 46), (50, 30), (50, 2), (46, -18),
               (38, -25), (30, -34), (20, -28), (10, -36), (0, -30), (-10, -36), (-20, -28), (-30, -34),
               (-38, -25), (-46, -18), (-50, 2), (-50, 30), (-57, 46), (-61, 24), (-63, -10), (-59, -44),
               (-40, -68)]
CURLY_BACK = bumpy(0, 14, 80, 92, 16, 0.06)


def braid(svg, m, side):
    """A plait hanging in front of her shoulder from behind the ear, tied with a bow."""
    out = []
    x0, y0 = 53 * side, 14
    for i in range(8):
        x, y = x0 + side * i * 0.8, y0 + i * 14
        out.append(el("ellipse", cx=fmt(x), cy=y, rx=9, ry=10, fill=C.hair_fill(svg, m), stroke=m.hair_dark,
                      stroke_width=1.8, transform=f"rotate({fmt(18 * side * (1 if i % 2 else -1))} {fmt(x)} {y})"))
        out.append(el("path", d=f"M{fmt(x - 5)},{fmt(y - 3)} q5,-4 10,0", fill="none", stroke=m.hair_light,
                      stroke_width=1.6, stroke_linecap="round", opacity=0.55))
    tip_x, tip_y = x0 + side * 6, y0 + 8 * 14 + 2
    out.append(el("path", d=f"M{fmt(tip_x - 6)},{fmt(tip_y)} Q{fmt(tip_x)},{fmt(tip_y + 18)} {fmt(tip_x + 6)},{fmt(tip_y)} Z",
                  fill=C.hair_fill(svg, m), stroke=m.hair_dark, stroke_width=1.6, stroke_linejoin="round"))
    out.append(group([C.bow(0, 0, 0.55)], transform=f"translate({fmt(tip_x)} {fmt(tip_y - 2)})"))
    return "".join(out)


def ponytail_back(svg, m):
    return hair_shape(svg, m, PONYTAIL, ["M62,-60 C80,-50 82,-10 76,30"]) + hair_shape(svg, m, SHORT_BACK)


def bun_back(svg, m):
    bun = C.scallop_circle(0, -86, 23, 9, 0.08, phase=0.2)
    return (el("path", d=bun, fill=C.hair_fill(svg, m), stroke=m.hair_dark, stroke_width=2, stroke_linejoin="round")
            + el("path", d="M-12,-96 Q0,-104 12,-96", fill="none", stroke=m.hair_light, stroke_width=3,
                 stroke_linecap="round", opacity=0.5)
            + hair_shape(svg, m, SHORT_BACK))


def curly_front(svg, m):
    band = [el("path", d="M-54,-42 Q0,-96 54,-42", fill="none", stroke=c, stroke_width=w, stroke_linecap="round")
            for c, w in ((P.MINT_DARK, 8.5), (P.MINT, 6), (P.MINT_LIGHT, 1.6))]
    curls = "".join(el("path", d=f"M{fmt(x - 4)},{fmt(y)} q4,-5 8,0", fill="none", stroke=m.hair_light,
                       stroke_width=1.6, stroke_linecap="round", opacity=0.55)
                    for x, y in ((54, 0), (56, 30), (-54, 0), (-56, 30), (30, -54), (-30, -54)))
    return hair_shape(svg, m, CURLY_FRONT, ["M-30,-62 C-10,-70 14,-70 32,-62"]) + curls + "".join(band)


def curly_back(svg, m):
    curls = "".join(el("path", d=f"M{fmt(x - 5)},{fmt(y)} q5,-6 10,0", fill="none", stroke=m.hair_light,
                       stroke_width=1.8, stroke_linecap="round", opacity=0.5)
                    for x, y in ((66, 0), (64, 40), (50, 76), (-66, 0), (-64, 40), (-50, 76)))
    return hair_shape(svg, m, CURLY_BACK) + curls


def signature(style):
    return Cut(C.hair_back, C.hair_front, C.HAIR_FRONT[style], BOXES[style],
               {"waves": "jessie", "bob": "ashley", "puffs": "nicki"}[style])


BOXES = {"waves": (-76, -80, 152, 260), "bob": (-74, -80, 148, 150), "puffs": (-90, -102, 180, 118)}

CUTS = {
    "ponytail": Cut(ponytail_back, lambda svg, m: hair_shape(svg, m, SLEEK_CAP, SLEEK_STREAKS)
                    + scrunchie(48, -62, 7, 9, "mint", 40), SLEEK_CAP, (-66, -84, 158, 162)),
    "puffs": signature("puffs"),
    "pixie": Cut(lambda svg, m: hair_shape(svg, m, SHORT_BACK),
                 lambda svg, m: hair_shape(svg, m, PIXIE_FRONT, ["M-20,-64 C10,-66 38,-54 50,-32"])
                 + heart_clip(-40, -42), PIXIE_FRONT, (-66, -80, 132, 96)),
    "braids": Cut(lambda svg, m: hair_shape(svg, m, SHORT_BACK),
                  lambda svg, m: braid(svg, m, -1) + braid(svg, m, 1)
                  + hair_shape(svg, m, PARTED_FRONT, ["M-6,-64 C-24,-60 -44,-48 -52,-20",
                                                      "M6,-64 C24,-60 44,-48 52,-20"]),
                  PARTED_FRONT, (-70, -80, 140, 220)),
    "bun": Cut(bun_back, lambda svg, m: hair_shape(svg, m, SLEEK_CAP, SLEEK_STREAKS)
               + scrunchie(0, -67, 16, 5.5, "sun"), SLEEK_CAP, (-66, -114, 132, 130)),
    "waves": signature("waves"),
    "curls": Cut(curly_back, curly_front, CURLY_FRONT, (-90, -84, 180, 206)),
    "bob": signature("bob"),
}
CUT_ORDER = list(CUTS)
COLOUR_ORDER = list(HAIR_COLOURS)


def hair_series():
    """(cut, colour) of every hair by its number: a row of the eight cuts per colour, so each
    model's own hair falls on the number her reset gives her; jessie's first-start hair 6 and her
    reset hair 31 are both her golden waves."""
    series = [(cut, colour) for colour in COLOUR_ORDER for cut in CUT_ORDER]
    series[31 - 1] = ("waves", "golden")
    return series


def hair_model(cut_name, colour):
    cut = CUTS[cut_name]
    base, light, dark = HAIR_COLOURS[colour]
    m = C.MODELS[cut.fits or "jessie"]
    return replace(m, hair_style=cut_name, hair=base, hair_light=light, hair_dark=dark)


def blacked(svg, grow):
    """A filter that paints what it is put on black, grown by `grow` units: holes in a mask."""
    fid = svg._id("k")
    svg.defs.append(f'<filter id="{fid}" x="-20%" y="-20%" width="140%" height="140%">'
                    f'<feMorphology in="SourceAlpha" operator="dilate" radius="{fmt(grow)}" result="a"/>'
                    f'<feFlood flood-color="#000000"/><feComposite in2="a" operator="in"/></filter>')
    return f"url(#{fid})"


def in_all(svg, shape_of, models):
    """Black where the shape of every one of the models is: what all of them share."""
    inner = el("rect", x=-200, y=-200, width=400, height=400, fill="#000000")
    for m in models:
        inner = group([inner], clip_path=svg.clip(shape_of(m)))
    return inner


def face_and_ears(m):
    ears = "".join(f'<ellipse cx="{fmt((m.face.cheek - 2) * s)}" cy="10" rx="7" ry="10"/>' for s in (-1, 1))
    return f'<path d="{C.face_path(m.face)}"/>' + ears


def uncovered(svg, fits):
    """Luminance: white where the hair behind her head shows, black over her face, ears and body."""
    models = [C.MODELS[fits]] if fits else list(C.MODELS.values())
    body = C.body(svg, C.MODELS["jessie"], C.DRESSING_POSE)
    return group([el("rect", x=-200, y=-200, width=400, height=500, fill=P.WHITE),
                  group([in_all(svg, lambda m: face_and_ears(m), models)], filter=blacked(svg, 1.2)),
                  group([body], filter=blacked(svg, 0.5))])


def forehead_shadow(svg, cut):
    """The hair's soft shadow on the forehead, inside the face all three share."""
    shadow = el("path", d=path_d(cut.front_shape), fill="#7a4a3a", opacity=0.3, filter=svg.blur(3),
                transform="translate(0 5)")
    for m in C.MODELS.values():
        shadow = group([shadow], clip_path=svg.clip(f'<path d="{C.face_path(m.face)}"/>'))
    return shadow


def worn_hair(svg, cut_name, colour):
    cut, m = CUTS[cut_name], hair_model(cut_name, colour)
    return (group([cut.back(svg, m)], mask=svg.mask(uncovered(svg, cut.fits))) + forehead_shadow(svg, cut)
            + cut.front(svg, m))


MANNEQUIN = "#fbe6d9"


def hair_on_mannequin(svg, cut_name, colour):
    """The menu's look at a hair: on a plain smiling face, as a standing figure wears it."""
    cut, m = CUTS[cut_name], hair_model(cut_name, colour)
    face = C.MODELS["jessie"].face
    edge = "#e7c3ad"
    ears = "".join(el("ellipse", cx=45 * s, cy=10, rx=7, ry=10, fill=MANNEQUIN, stroke=edge, stroke_width=2)
                   for s in (-1, 1))
    eyes = "".join(el("path", d=f"M{fmt(21 * s - 8)},8 Q{fmt(21 * s)},0 {fmt(21 * s + 8)},8", fill="none",
                      stroke=P.INK, stroke_width=3.5, stroke_linecap="round") for s in (-1, 1))
    features = (eyes + el("path", d="M-10,34 Q0,44 10,34", fill="none", stroke=P.PINK_DARK, stroke_width=3.5,
                          stroke_linecap="round")
                + "".join(el("ellipse", cx=30 * s, cy=24, rx=8, ry=5, fill=P.PINK_LIGHT, opacity=0.7)
                          for s in (-1, 1)))
    neck = el("path", d="M-12,50 L-12,120 L12,120 L12,50 Z", fill=MANNEQUIN, stroke=edge, stroke_width=2)
    head = el("path", d=C.face_path(face), fill=MANNEQUIN, stroke=edge, stroke_width=2)
    return cut.back(svg, m) + neck + ears + head + features + forehead_shadow(svg, cut) + cut.front(svg, m)


# --- contacts -------------------------------------------------------------------------------

# Iris colours; 1, 10 and 12 are nicki's, ashley's and jessie's own eyes, 5 jessie's too (her
# first-start default).
CONTACTS = ["#8a5a2b", "#b0803a", "#e0a02a", "#8c9bb0", "#4aa3e8", "#9a6ee8", "#f06d9f", "#2fb3a6",
            "#58c8e8", "#3fae6f", "#3a5bd6", "#4aa3e8"]
CONTACTS_BOX = (-38, -9, 76, 29)   # both eyes, head units


def iris(svg, colour, x, y, r):
    fill = svg.radial([(0, P.tint(colour, 0.45)), (0.55, colour), (1, P.shade(colour, 0.45))], cx=0.5, cy=0.62,
                      r=0.55)
    spokes = "".join(el("path", d=f"M{fmt(x + r * 0.55 * math.cos(a))},{fmt(y + r * 0.55 * math.sin(a))} "
                                  f"L{fmt(x + r * 0.9 * math.cos(a))},{fmt(y + r * 0.9 * math.sin(a))}",
                        stroke=P.tint(colour, 0.5), stroke_width=r * 0.08, stroke_linecap="round", opacity=0.5)
                     for a in (i * math.tau / 12 for i in range(12)))
    return (el("circle", cx=x, cy=y, r=r, fill=fill) + spokes
            + el("circle", cx=x, cy=y + r * 0.05, r=r * 0.48, fill=P.shade(colour, 0.75)))


def worn_contacts(svg, colour):
    """Both irises as every model's eyes show them, inside the lids, the lash line drawn again
    over their edge."""
    out = []
    for side in (-1, 1):
        cx = C.EYE_X * side
        top = C.eye_curve(side, C.UPPER_LIFT)
        bottom = C.reversed_curve(C.eye_curve(side, C.LOWER_LIFT + 0.8))
        inside = C.curve_d(top) + " " + C.curve_d(bottom, move=False) + " Z"
        out.append(group([
            iris(svg, colour, cx + 0.5 * side, C.EYE_Y + 2, 10.5),
            el("circle", cx=cx + 4, cy=C.EYE_Y - 2.5, r=3.4, fill=P.WHITE),
            el("circle", cx=cx - 3, cy=C.EYE_Y + 6, r=1.6, fill=P.WHITE, opacity=0.9),
            el("path", d=C.curve_d(C.eye_curve(side, C.UPPER_LIFT - 3)), fill="none", stroke=P.INK, stroke_width=5,
               opacity=0.15),
        ], clip_path=svg.clip(f'<path d="{inside}"/>')))
        out.append(el("path", d=C.curve_d(top), fill="none", stroke=P.INK, stroke_width=3, stroke_linecap="round"))
    return "".join(out)


def lens(svg, colour):
    """A contact lens for the menu: the iris in a glassy rim."""
    glass = svg.radial([(0, P.WHITE, 0.2), (0.8, P.WHITE, 0.35), (1, P.SKY_BLUE, 0.6)])
    return (el("circle", cx=0, cy=0, r=25, fill=glass, stroke="#b9d9f2", stroke_width=1.5)
            + iris(svg, colour, 0, 0, 19)
            + el("ellipse", cx=-8, cy=-10, rx=8, ry=5, fill=P.WHITE, opacity=0.75, transform="rotate(-30 -8 -10)")
            + el("circle", cx=9, cy=8, r=2.5, fill=P.WHITE, opacity=0.7))


# --- necklaces, earrings, crowns --------------------------------------------------------------

def bezier(p0, p1, p2, p3, n):
    return [tuple((1 - t) ** 3 * a + 3 * (1 - t) ** 2 * t * b + 3 * (1 - t) * t * t * c + t ** 3 * d
                  for a, b, c, d in zip(p0, p1, p2, p3)) for t in (i / (n - 1) for i in range(n))]


# Round her neck, resting on the collarbones: the points of one half, neck side to the middle.
CHAIN_HALF = ((-11, 60), (-14, 80), (-8, 92), (0, 92))
CHAIN_D = "M-11,60 C-14,80 -8,92 0,92 C8,92 14,80 11,60"
NECKLACE_BOX = (-26, 52, 52, 62)


def chain_points(n):
    half = bezier(*CHAIN_HALF, n)
    return half + [(-x, y) for x, y in reversed(half[:-1])]


def shades(colour):
    """(light, base, dark) of a button face's name or of a colour."""
    return P.FACES[colour] if colour in P.FACES else (P.tint(colour, 0.5), colour, P.shade(colour, 0.35))


def bead(svg, x, y, r, colour):
    light, base, dark = shades(colour)
    fill = svg.radial([(0, P.WHITE), (0.35, light), (1, base)], cx=0.35, cy=0.3, r=0.8)
    return el("circle", cx=fmt(x), cy=fmt(y), r=r, fill=fill, stroke=dark, stroke_width=0.6)


def gem_shape(svg, kind, colour, x, y, r):
    """A faceted jewel: round, heart, star, drop, diamond or flower."""
    light, base, dark = shades(colour)
    fill = svg.radial([(0, P.WHITE), (0.3, light), (0.75, base), (1, dark)], cx=0.38, cy=0.3, r=0.8)
    if kind == "heart":
        d = heart_d(x, y + r * 0.15, r / 7.5)
    elif kind == "star":
        d = C.rounded_star_d(x, y, r * 1.1, r * 0.5)
    elif kind == "drop":
        d = (f"M{fmt(x)},{fmt(y - r * 1.2)} C{fmt(x + r * 0.5)},{fmt(y - r * 0.4)} {fmt(x + r)},{fmt(y)} "
             f"{fmt(x + r)},{fmt(y + r * 0.35)} A{fmt(r)},{fmt(r)} 0 0 1 {fmt(x - r)},{fmt(y + r * 0.35)} "
             f"C{fmt(x - r)},{fmt(y)} {fmt(x - r * 0.5)},{fmt(y - r * 0.4)} {fmt(x)},{fmt(y - r * 1.2)} Z")
    elif kind == "diamond":
        d = path_d([(x, y - r * 1.1), (x + r * 0.95, y), (x, y + r * 1.1), (x - r * 0.95, y)])
    elif kind == "flower":
        petals = "".join(el("circle", cx=fmt(x + r * 0.55 * math.cos(a)), cy=fmt(y + r * 0.55 * math.sin(a)),
                            r=r * 0.5, fill=fill, stroke=dark, stroke_width=max(0.6, r * 0.08))
                         for a in (math.radians(-90 + 72 * i) for i in range(5)))
        return petals + el("circle", cx=x, cy=y, r=r * 0.35, fill=P.SUN, stroke=P.SUN_DARK, stroke_width=0.6)
    else:
        d = f"M{fmt(x - r)},{fmt(y)} A{fmt(r)},{fmt(r)} 0 1 1 {fmt(x + r)},{fmt(y)} A{fmt(r)},{fmt(r)} 0 1 1 {fmt(x - r)},{fmt(y)} Z"
    facet = f"M{fmt(x - r * 0.45)},{fmt(y - r * 0.2)} L{fmt(x)},{fmt(y - r * 0.55)} L{fmt(x + r * 0.45)},{fmt(y - r * 0.2)}"
    return (el("path", d=d, fill=fill, stroke=dark, stroke_width=max(0.6, r * 0.09), stroke_linejoin="round")
            + el("path", d=facet, fill="none", stroke=P.WHITE, stroke_width=max(0.5, r * 0.08), opacity=0.7,
                 stroke_linecap="round", stroke_linejoin="round")
            + el("path", d=sparkle_d(x - r * 0.35, y - r * 0.35, r * 0.35), fill=P.WHITE, opacity=0.9))


def gold_chain(width=1.3, colour=P.SUN_DARK):
    return (el("path", d=CHAIN_D, fill="none", stroke=colour, stroke_width=width + 0.8, stroke_linecap="round")
            + el("path", d=CHAIN_D, fill="none", stroke=P.SUN_LIGHT, stroke_width=width * 0.5, stroke_linecap="round",
                 stroke_dasharray="1.2 1.6"))


def necklace(svg, n):
    if n == 1:   # pearls
        return "".join(bead(svg, x, y, 2.5, "#f3ecf7") for x, y in chain_points(9))
    if n == 2:   # a heart on a gold chain
        return gold_chain() + gem_shape(svg, "heart", "pink", 0, 98, 6)
    if n == 3:   # a star on a gold chain
        return gold_chain() + gem_shape(svg, "star", "sun", 0, 98, 6)
    if n == 4:   # rainbow beads
        faces = ("pink", "sun", "mint", "sky", "lavender", "coral")
        return "".join(bead(svg, x, y, 2.8, faces[i % len(faces)]) for i, (x, y) in enumerate(chain_points(8)))
    if n == 5:   # a velvet choker with a drop
        band = "M-10,58 Q0,64 10,58"
        return (el("path", d=band, fill="none", stroke=P.LAVENDER_DARK, stroke_width=6, stroke_linecap="round")
                + el("path", d=band, fill="none", stroke=P.LAVENDER, stroke_width=4, stroke_linecap="round")
                + gem_shape(svg, "drop", "pink", 0, 68, 3.6))
    return gold_chain(colour="#a99bbd") + gem_shape(svg, "drop", "mint", 0, 99, 5.5)


EARRING_X, EARRING_Y = 46.5, 18   # the lobes: between the three models' ears
EARRINGS_BOX = (-58, 12, 116, 30)


def earring(svg, n, x):
    y = EARRING_Y
    stud = el("circle", cx=x, cy=y, r=1.8, fill=P.SUN, stroke=P.SUN_DARK, stroke_width=0.8)
    if n == 1:   # gold hoops
        return "".join(el("circle", cx=x, cy=y + 7, r=7, fill="none", stroke=c, stroke_width=w)
                       for c, w in ((P.SUN_DARK, 3.2), (P.SUN, 2), (P.SUN_LIGHT, 0.6)))
    if n == 2:   # hearts
        return stud + gem_shape(svg, "heart", "pink", x, y + 9, 4.5)
    if n == 3:   # stars on a short chain
        return (stud + el("path", d=f"M{fmt(x)},{y} L{fmt(x)},{y + 8}", stroke=P.SUN_DARK, stroke_width=1)
                + gem_shape(svg, "star", "sun", x, y + 12, 4.5))
    if n == 4:   # pearls
        return bead(svg, x, y + 1, 3.4, "#f3ecf7")
    if n == 5:   # mint drops
        return stud + gem_shape(svg, "drop", "mint", x, y + 9, 4)
    return gem_shape(svg, "flower", "lavender", x, y + 1, 5)


def earrings(svg, n):
    return "".join(earring(svg, n, EARRING_X * s) for s in (-1, 1))


CROWN_BASE = -62   # where a crown sits on the hair
CROWN_BOX = (-38, -104, 76, 48)


def crown(svg, n):
    y = CROWN_BASE
    if n in (1, 6):   # a gold crown, five rounded points; the rainbow one studded all round
        points = [(-30, y), (-32, y - 26), (-17, y - 14), (-9, y - 33), (0, y - 18), (9, y - 33), (17, y - 14),
                  (32, y - 26), (30, y)]
        body = path_d(points)
        fill = svg.linear([(0, P.SUN_LIGHT), (0.5, P.SUN), (1, P.SUN_DARK)])
        out = [el("path", d=body, fill=fill, stroke=P.SUN_DARK, stroke_width=1.8, stroke_linejoin="round"),
               el("rect", x=-31, y=y - 7, width=62, height=9, rx=4.5, fill=P.SUN, stroke=P.SUN_DARK, stroke_width=1.5)]
        out += [el("circle", cx=x, cy=y - 29 if abs(x) == 9 else y - 23, r=2.6, fill=P.WHITE, stroke=P.SUN_DARK,
                   stroke_width=0.8) for x in (-32, -9, 9, 32)]
        if n == 1:
            out.append(gem_shape(svg, "heart", "pink", 0, y - 3, 5))
        else:
            out += [gem_shape(svg, "round", c, x, y - 3, 3.2)
                    for x, c in ((-22, "pink"), (-11, "sun"), (0, "mint"), (11, "sky"), (22, "lavender"))]
        return "".join(out)
    if n == 2:   # a silver tiara with pearls
        arc = "M-30,{0} Q0,{1} 30,{0}".format(y, y - 30)
        return (el("path", d=arc, fill="none", stroke="#8d7fa3", stroke_width=5, stroke_linecap="round")
                + el("path", d=arc, fill="none", stroke="#e6e0ef", stroke_width=3, stroke_linecap="round")
                + "".join(bead(svg, x, yy - 3, 2.6, "#f3ecf7")
                          for x, yy in bezier((-30, y), (-10, y - 20), (10, y - 20), (30, y), 7))
                + gem_shape(svg, "diamond", "sky", 0, y - 24, 6))
    if n == 3:   # a band of pink hearts
        return (el("rect", x=-30, y=y - 6, width=60, height=8, rx=4, fill=P.PINK, stroke=P.PINK_DARK, stroke_width=1.5)
                + "".join(gem_shape(svg, "heart", "pink", x, y - 14 - (6 if x == 0 else 0), 7 if x == 0 else 5.5)
                          for x in (-18, 0, 18)))
    if n == 4:   # a lavender tiara with a star
        arc = "M-30,{0} Q0,{1} 30,{0}".format(y, y - 22)
        return (el("path", d=arc, fill="none", stroke=P.LAVENDER_DARK, stroke_width=5, stroke_linecap="round")
                + el("path", d=arc, fill="none", stroke=P.LAVENDER_LIGHT, stroke_width=2.5, stroke_linecap="round")
                + gem_shape(svg, "star", "sun", 0, y - 22, 10)
                + "".join(gem_shape(svg, "round", "lavender", x, y - 10, 2.6) for x in (-18, 18)))
    # a flower wreath
    leaves = "".join(el("ellipse", cx=fmt(x), cy=fmt(yy), rx=6, ry=3, fill=P.MINT, stroke=P.MINT_DARK, stroke_width=1,
                        transform=f"rotate({fmt(-30 + i * 12)} {fmt(x)} {fmt(yy)})")
                     for i, (x, yy) in enumerate(bezier((-32, y), (-12, y - 14), (12, y - 14), (32, y), 6)))
    flowers = "".join(gem_shape(svg, "flower", c, x, yy - 2, 6)
                      for (x, yy), c in zip(bezier((-26, y - 2), (-9, y - 13), (9, y - 13), (26, y - 2), 4),
                                            ("pink", "sun", "pink", "sun")))
    return leaves + flowers


GEMS = [("round", "pink"), ("heart", "#e0475f"), ("star", "sun"), ("drop", "sky"), ("diamond", "mint"),
        ("flower", "lavender"), ("round", "coral"), ("heart", "#f3ecf7")]
GEM_SIZE = 30


# --- the painted makeup's pickers -------------------------------------------------------------

def pan(svg, colour, emboss=None):
    """A pressed colour in a silver compact pan."""
    rim = svg.linear([(0, "#f4f0f8"), (1, "#a99bbd")], x1=0, y1=0, x2=1, y2=1)
    fill = svg.radial([(0, P.tint(colour, 0.45)), (0.7, colour), (1, P.shade(colour, 0.25))], cx=0.4, cy=0.35)
    out = [el("circle", cx=0, cy=0, r=23, fill=rim, stroke="#8d7fa3", stroke_width=1.2),
           el("circle", cx=0, cy=0, r=18, fill=fill, stroke=P.shade(colour, 0.3), stroke_width=1)]
    if emboss:
        out.append(el("path", d=heart_d(0, 2, 1.1), fill=P.tint(colour, 0.3), opacity=0.8))
    out += [el("path", d=sparkle_d(x, y, r), fill=P.WHITE, opacity=0.85) for x, y, r in ((-7, -7, 4), (8, 5, 2.5))]
    return "".join(out)


def motif(svg, design):
    """A face-paint design as its swatch in the menu shows it, in the colours it paints."""
    line = dict(stroke_width=1.6, stroke_linejoin="round")
    if design == "hearts":
        return (el("path", d=heart_d(-3, 2, 1.9), fill=P.PINK, stroke=P.PINK_DARK, **line)
                + el("path", d=heart_d(12, -10, 0.8), fill=P.LAVENDER, stroke=P.LAVENDER_DARK, **line)
                + el("path", d=heart_d(12, 14, 0.7), fill=P.CORAL, stroke=P.CORAL_DARK, **line))
    if design == "stars":
        return (el("path", d=C.rounded_star_d(-3, 2, 15, 7), fill=P.SUN, stroke=P.SUN_DARK, **line)
                + el("path", d=C.rounded_star_d(13, -12, 6, 2.8), fill=P.SUN_LIGHT, stroke=P.SUN_DARK, **line)
                + el("path", d=sparkle_d(12, 12, 4), fill=P.SUN_DARK))
    if design == "butterfly":
        out = []
        for s in (-1, 1):
            out.append(el("path", d=path_d([(3 * s, -3), (14 * s, -19), (22 * s, -8), (18 * s, 2)]), fill=P.LAVENDER,
                          stroke=P.LAVENDER_DARK, **line))
            out.append(el("path", d=path_d([(3 * s, 6), (18 * s, 7), (18 * s, 17), (8 * s, 15)]), fill=P.PINK,
                          stroke=P.PINK_DARK, **line))
        return "".join(out) + el("path", d="M0,-8 L0,14", stroke=P.INK, stroke_width=2.6, stroke_linecap="round")
    if design == "rainbow":
        return "".join(el("path", d=f"M{-r},8 A{r},{r} 0 0 1 {r},8", fill="none", stroke=c, stroke_width=3.6,
                          stroke_linecap="round")
                       for r, c in ((19, P.CORAL), (15, P.SUN), (11, P.MINT), (7, P.SKY_BLUE), (3, P.LAVENDER)))
    if design == "flowers":
        return (gem_shape(svg, "flower", "pink", -5, 2, 13) + gem_shape(svg, "flower", "mint", 13, -12, 7)
                + gem_shape(svg, "flower", "lavender", 13, 14, 6))
    whiskers = "".join(el("path", d=f"M{fmt(5 * s)},{fmt(5 + dy * 0.3)} Q{fmt(12 * s)},{fmt(2 + dy)} "
                                    f"{fmt(21 * s)},{fmt(1 + dy * 1.5)}", fill="none", stroke=P.INK,
                          stroke_width=1.8, stroke_linecap="round") for s in (-1, 1) for dy in (-4, 1, 6))
    return whiskers + el("path", d="M-6,-4 Q0,-7 6,-4 Q2,5 0,5 Q-2,5 -6,-4 Z", fill=P.PINK, stroke=P.PINK_DARK, **line)


# --- the side menu --------------------------------------------------------------------------

ITEM = 64          # menu items: a card this wide, fitting the frame on a 2:1 phone
FRAME = (116, 380, 392, 330)   # the side menu's frame: size and canvas centre, its right edge on the canvas edge
FRAME_MASK = (120, 420)


def card(svg, content_box, draw, width=ITEM, height=ITEM + 2):
    """A menu item: a cream card with a soft shadow below, and the thing on it fitted inside."""
    side = width - 4
    face = svg.linear([(0, P.WHITE), (1, P.CREAM)])
    clip = svg.clip(f'<rect x="2" y="1" width="{side}" height="{side}" rx="18"/>')
    view = C.View.fitted(content_box, side - 8, side - 8)
    inner = group([draw(svg)], transform=f"translate({fmt(6)} {fmt(5)}) " + view.transform())
    return "".join([
        el("rect", x=3, y=4, width=side - 2, height=side - 2, rx=18, fill=P.INK, opacity=0.22, filter=svg.blur(1.5)),
        el("rect", x=2, y=1, width=side, height=side, rx=18, fill=face, stroke=P.LAVENDER_LIGHT, stroke_width=2),
        group([inner], clip_path=clip),
        el("path", d=f"M14,6 Q{fmt(width / 2)},2 {fmt(side - 10)},6", fill="none", stroke=P.WHITE, stroke_width=2.5,
           stroke_linecap="round", opacity=0.8),
    ])


def card_image(content_box, draw):
    svg = Svg(ITEM, ITEM + 2)
    svg.add(card(svg, content_box, draw))
    return svg.render()


def frame():
    """The panel the side menu slides in on: a lavender candy rim round a soft window, open to
    the right where it meets the screen's edge."""
    w, h = FRAME[0], FRAME[1]
    svg = Svg(w, h)
    rim = svg.linear([(0, P.LAVENDER_LIGHT), (0.5, P.LAVENDER), (1, P.LAVENDER_DARK)], x1=0, y1=0, x2=1, y2=1)
    window = svg.linear([(0, "#f3eeff"), (1, P.LAVENDER_LIGHT)])
    svg.add(el("rect", x=1, y=1, width=w + 40, height=h - 2, rx=30, fill=rim, stroke=P.LAVENDER_DARK, stroke_width=2))
    svg.add(el("rect", x=13, y=15, width=w + 20, height=h - 30, rx=20, fill=window, stroke=P.LAVENDER_DARK,
               stroke_width=1.5))
    svg.add(el("rect", x=7, y=8, width=w + 30, height=h - 16, rx=25, fill="none", stroke=P.LAVENDER_LIGHT,
               stroke_width=1.8, stroke_dasharray="7 6", stroke_linecap="round"))
    svg.add(el("rect", x=13, y=15, width=10, height=h - 30, rx=5, fill=P.INK, opacity=0.08))
    for y in (18, h - 18):
        svg.add(el("circle", cx=16, cy=y, r=7, fill=P.SUN, stroke=P.SUN_DARK, stroke_width=1.5))
        svg.add(el("circle", cx=14.5, cy=y - 1.5, r=2.4, fill=P.WHITE, opacity=0.8))
    return svg.render()


def frame_mask():
    """Where the listed items show: inside the frame's window. The menu centres the mask on the
    list's origin, left of the frame's right edge, moves it 10 up and squeezes it to 0.96, so the
    window sits lower and more to the right in the picture."""
    w, h = FRAME_MASK
    inner_half = (FRAME[1] - 34) / 2
    top, bottom = h / 2 + (-inner_half + 10) / 0.96, h / 2 + (inner_half + 10) / 0.96
    svg = Svg(w, h)
    svg.add(el("rect", x=0, y=0, width=w, height=h, fill="#000000"))
    svg.add(el("rect", x=14, y=fmt(top), width=w - 14, height=fmt(bottom - top), rx=14, fill=P.WHITE))
    return svg.render()


# --- documents ------------------------------------------------------------------------------

MENU_PLACE = (FRAME[2], FRAME[3])   # where the layout puts the items; the menu lists them itself


def worn():
    """(layout key, head-unit box, drawing) of everything worn on the head."""
    out = [(f"hair_makeup_{n}", CUTS[cut].box, lambda svg, c=cut, k=colour: worn_hair(svg, c, k))
           for n, (cut, colour) in enumerate(hair_series(), start=1)]
    out += [(f"contacts_makeup_{n}", CONTACTS_BOX, lambda svg, k=colour: worn_contacts(svg, k))
            for n, colour in enumerate(CONTACTS, start=1)]
    out += [(f"necklace_makeup_{n}", NECKLACE_BOX, lambda svg, k=n: necklace(svg, k)) for n in range(1, 7)]
    out += [(f"earrings_makeup_{n}", EARRINGS_BOX, lambda svg, k=n: earrings(svg, k)) for n in range(1, 7)]
    out += [(f"crown_makeup_{n}", CROWN_BOX, lambda svg, k=n: crown(svg, k)) for n in range(1, 7)]
    return out


def add_worn(d, s, x, y, series=("hair", "contacts", "necklace", "earrings", "crown")):
    """The worn pictures of the series, for a view of the head at scale s centred on canvas (x, y)."""
    view = C.View(s, x, y)
    for key, box, draw in worn():
        if key.split("_makeup_")[0] in series:
            svg, w, h, cx, cy = view.piece(box, draw)
            d.add_at(key, w, h, cx, cy, svg)


def menu_items():
    """(layout key, width, height, svg) of every side-menu item."""
    mannequin_box = (-84, -104, 168, 168)
    out = [(f"hair_accessory_{n}", ITEM, ITEM + 2,
            card_image(mannequin_box, lambda svg, c=cut, k=colour: hair_on_mannequin(svg, c, k)))
           for n, (cut, colour) in enumerate(hair_series(), start=1)]
    out += [(f"contacts_accessory_{n}", ITEM, ITEM + 2, card_image((-27, -27, 54, 54), lambda svg, k=c: lens(svg, k)))
            for n, c in enumerate(CONTACTS, start=1)]
    out += [(f"necklace_accessory_{n}", ITEM, ITEM + 2, card_image((-20, 54, 40, 52), lambda svg, k=n: necklace(svg, k)))
            for n in range(1, 7)]
    out += [(f"earrings_accessory_{n}", ITEM, ITEM + 2, card_image((-14, 12, 28, 28), lambda svg, k=n: earring(svg, k, 0)))
            for n in range(1, 7)]
    out += [(f"crown_accessory_{n}", ITEM, ITEM + 2, card_image((-36, -100, 72, 44), lambda svg, k=n: crown(svg, k)))
            for n in range(1, 7)]
    # The pickers show the colours and designs the makeup table paints.
    pickers = [("eye_shadow", lambda svg, k=c: pan(svg, k)) for c in M.EYE_SHADOW_COLOURS]
    pickers += [("blush", lambda svg, k=c: pan(svg, k, emboss=True)) for c in M.BLUSH_COLOURS]
    pickers += [("face_paint", lambda svg, k=design: paint_dab(svg) + motif(svg, k)) for design in M.FACE_PAINT_DESIGNS]
    counts = {}
    for series, draw in pickers:
        counts[series] = counts.get(series, 0) + 1
        out.append((f"{series}_accessory_{counts[series]}", ITEM, ITEM + 2, card_image((-25, -25, 50, 50), draw)))
    for n, (kind, colour) in enumerate(GEMS, start=1):
        svg = Svg(GEM_SIZE, GEM_SIZE)
        svg.add(el("ellipse", cx=GEM_SIZE / 2, cy=GEM_SIZE - 3, rx=9, ry=2, fill=P.INK, opacity=0.2))
        svg.add(gem_shape(svg, kind, colour, GEM_SIZE / 2, GEM_SIZE / 2 - 1, 11))
        out.append((f"gem_accessory_{n}", GEM_SIZE, GEM_SIZE, svg.render()))
    return out


def paint_dab(svg):
    return el("circle", cx=0, cy=0, r=24, fill=P.WHITE, stroke="#efe4f5", stroke_width=1.5)


def add_side_menu(d):
    w, h, x, y = FRAME
    d.add_at("accessory_menu_frame", w, h, x, y, frame())
    for key, iw, ih, svg in menu_items():
        d.add_at(key, iw, ih, *MENU_PLACE, svg)


def makeup(d, s, x, y):
    """Everything the makeup table's side menu shows and puts on the model, the menu's frame included."""
    add_worn(d, s, x, y)
    add_side_menu(d)


# The desk items that open the side menu and take touches only where they are drawn; the comb
# and the stands take them anywhere in their rectangle.
MASKED_OPENERS = ("contacts_container_table", "eyeshadow_box_table", "blush_table", "face_paint_table",
                  "earing_box_table")


def silhouette(w, h, draw):
    """White where the drawing shows, black elsewhere: its mask."""
    svg = Svg(w, h)
    fid = svg._id("w")
    svg.defs.append(f'<filter id="{fid}" x="0" y="0" width="100%" height="100%"><feColorMatrix type="matrix" '
                    'values="0 0 0 0 1  0 0 0 0 1  0 0 0 0 1  0 0 0 12 0"/></filter>')
    svg.add(el("rect", x=0, y=0, width=w, height=h, fill="#000000"))
    svg.add(group([draw(svg, w, h)], filter=f"url(#{fid})"))
    return svg.render()


def opener_masks():
    """(image name, (svg, width, height, x, y)) of the openers' masks at base size."""
    out = []
    for key in MASKED_OPENERS:
        w, h, x, y, draw = M.OPENERS[key]
        out.append((key, (silhouette(w, h, draw), w, h, x, y)))
    return out


def loose_masks():
    """(path, width, height, svg) of the masks drawn at their own pixel size."""
    return [("images/makeup/accessory_menu_frame_mask.png", *FRAME_MASK, frame_mask())]


# --- contact sheets -------------------------------------------------------------------------

WORN_SERIES = ("contacts", "necklace", "hair", "earrings", "crown")   # back to front on the model
# Each model in her own hair and contacts, and in three other looks: (hair, contacts, necklace,
# earrings, crown) and gems at canvas offsets from the head's centre.
DEFAULT_LOOKS = {"jessie": (31, 12), "ashley": (40, 10), "nicki": (10, 1)}
LOOKS = {
    "jessie": [(10, 7, 1, 4, 2, [(1, -40, -60), (3, 30, -70)]), (20, 9, 2, 1, 4, []), (39, 3, 6, 5, 5, [(6, 0, -80)])],
    "ashley": [(1, 10, 3, 2, 1, [(2, -30, -40)]), (15, 6, 4, 6, 3, []), (27, 8, 5, 3, 6, [(4, 40, -50), (7, -44, -56)])],
    "nicki": [(22, 1, 4, 1, 6, [(5, 36, -46)]), (29, 11, 1, 2, 2, []), (40, 2, 3, 4, 1, [(8, -38, -60), (2, 20, -90)])],
}


def own_keys(key):
    """Layout keys of the model's own hair and contacts."""
    hair, contacts = DEFAULT_LOOKS[key]
    return f"hair_makeup_{hair}", f"contacts_makeup_{contacts}"


def look_views(doc, key, under, over, head_centre, own=True):
    """The model's sheets in her own hair and contacts (when `own`) and in three more looks: the
    worn pieces between what is drawn under them (her head) and over them (the desk)."""
    by_key = {m.file[:-4]: m for m in doc.members}

    def wearing(numbers, gems=()):
        keys = sorted((f"{s}_makeup_{n}" for s, n in zip(WORN_SERIES, numbers)),
                      key=lambda k: WORN_SERIES.index(k.split("_makeup_")[0]))
        x, y = head_centre
        worn = [(doc, by_key[k]) for k in keys if k in by_key]
        worn += [(doc, replace(by_key[f"gem_accessory_{n}"], cx=(x + dx) * 100 / 450, cy=(y + dy) * 100 / 712))
                 for n, dx, dy in gems if f"gem_accessory_{n}" in by_key]
        return under + worn + over

    hair, contacts = DEFAULT_LOOKS[key]
    views = [(f"{doc.name}_{key}", wearing((contacts, 0, hair)))] if own else []
    for i, (hair, contacts, necklace_n, earrings_n, crown_n, gems) in enumerate(LOOKS[key], start=1):
        views.append((f"{doc.name}_{key}_look_{i}", wearing((contacts, necklace_n, hair, earrings_n, crown_n), gems)))
    return views


MENU_SERIES = ("hair", "contacts", "eye_shadow", "blush", "face_paint", "necklace", "earrings", "gem", "crown")


def menu_views(doc, backdrop):
    """The side menu open on each series as a tablet shows it: the list's origin 0.7 of the way
    from the frame's left edge to the screen's right edge, the first item 140 above the frame's
    centre, each next one its height and 40 further down, as far as the frame's window reaches."""
    by_key = {m.file[:-4]: m for m in doc.members}
    if "accessory_menu_frame" not in by_key:
        return []
    w, h, fx, fy = FRAME
    list_x = fx - w / 2 + (450 - (fx - w / 2)) * 0.7 - 10
    views = []
    for series in MENU_SERIES:
        items = [by_key[f"{series}_accessory_{n}"] for n in range(1, 201) if f"{series}_accessory_{n}" in by_key]
        if not items:
            continue
        tallest = max(m.height for m in items)
        y = fy - 140 + tallest / 2
        shown = []
        for m in items:
            if y + m.height / 2 > fy + h / 2 - 17:
                break
            shown.append((doc, replace(m, cx=list_x * 100 / 450, cy=y * 100 / 712)))
            y += m.height + 40
        views.append((f"{doc.name}_menu_{series}", backdrop + [(doc, by_key["accessory_menu_frame"])] + shown))
    return views
