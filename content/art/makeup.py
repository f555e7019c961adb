"""The makeup table: its room, the tools on the eight pages of its desk, and the makeup the tools
paint onto the face, one image per design and side, laid over every model's head alike."""

import math

from . import character as C
from . import palette as P
from . import spa as S
from .svg import Svg, el, fmt, group, path_d
from .ui import sparkle_d

W, H = 450, 712
HEAD_SCALE, HEAD_X, HEAD_Y = 1.7, 198, 232   # the head's view: head units to canvas
SIDES = {1: "right", -1: "left"}

# Colours of every design; the side menu's swatches can be drawn from the same tables.
LIP_COLOURS = ["#ff5c93", "#e8324f", "#ff7f5c", "#b8326b", "#9a4fd0", "#f6a08a", "#ff3fb4", "#b9a2ff",
               "#f2b84b", "#c8102e"]
EYELINER_COLOURS = [P.INK, "#7a4a2a", P.SKY_BLUE_DARK, P.LAVENDER_DARK, P.MINT_DARK, P.PINK_DARK, "#d4a017",
                    "#8fa3bf"]
EYE_SHADOW_COLOURS = [P.PINK, P.LAVENDER, P.MINT, P.SUN, P.SKY_BLUE, P.CORAL]
BLUSH_COLOURS = ["#ff7d9c", "#ffa07a", "#ff6f61", "#d9577f", "#e88ad8", "#f7b267"]
MASCARA_COLOURS = [P.INK, "#6b3f22", P.SKY_BLUE_DARK, P.LAVENDER_DARK]
FACE_PAINT_DESIGNS = ["hearts", "butterfly", "stars", "rainbow", "flowers", "kitty"]


def piece(box, draw):
    """(svg, w, h, canvas cx, cy) of a head-unit box of the makeup table's head."""
    return C.View(HEAD_SCALE, HEAD_X, HEAD_Y).piece(box, draw)


def side_of(key):
    return 1 if key.endswith("_right") else -1


# --- the painted layers, in head units ---------------------------------------------------------

LIPS_BOX = (-14, 31, 28, 19)
# The mouth every model shares, a little fuller so the colour reaches its edge.
LIPS_D = "M-11,35 Q-5,32.2 0,34.4 Q5,32.2 11,35 Q0,46.5 -11,35 Z"


def lips(svg, colour):
    fill = svg.linear([(0, P.tint(colour, 0.25)), (0.6, colour), (1, P.shade(colour, 0.2))])
    return group([el("path", d=LIPS_D, fill=fill, opacity=0.92),
                  el("path", d="M-10.5,35.5 Q0,39.5 10.5,35.5", fill="none", stroke=P.shade(colour, 0.3),
                     stroke_width=0.9, stroke_linecap="round", opacity=0.8),
                  el("ellipse", cx=-3, cy=38.6, rx=3, ry=1.1, fill=P.WHITE, opacity=0.55)])


def lips_region(svg, side):
    return el("path", d=LIPS_D, fill=P.WHITE, stroke=P.WHITE, stroke_width=1.2, stroke_linejoin="round")


EYELINER_BOX = (5, -12, 41, 20)


def eyeliner(svg, colour, side):
    """A line along the upper lashes with a little wing at the outer corner."""
    lash = C.eye_curve(side, C.UPPER_LIFT)
    ox, oy = lash[3]
    wing = (f"M{fmt(ox - 7 * side)},{fmt(oy - 1.6)} L{fmt(ox + 6.5 * side)},{fmt(oy - 6)} "
            f"L{fmt(ox + 0.5 * side)},{fmt(oy + 0.6)} Z")
    return group([el("path", d=C.curve_d(lash), fill="none", stroke=colour, stroke_width=3.4,
                     stroke_linecap="round"),
                  el("path", d=wing, fill=colour, stroke=colour, stroke_width=1, stroke_linejoin="round")])


SHADOW_LIFT = 25
EYE_SHADOW_BOX = (4, -17, 40, 26)


def lid_d(side):
    """The lid between the lash line and the crease above it."""
    top = C.eye_curve(side, SHADOW_LIFT)
    lash = C.eye_curve(side, C.UPPER_LIFT - 1)
    return C.curve_d(top) + " " + C.curve_d(C.reversed_curve(lash), move=False) + " Z"


def eye_shadow(svg, colour, side):
    fill = svg.linear([(0, colour, 0.2), (0.55, colour, 0.75), (1, P.shade(colour, 0.1), 0.95)])
    glitter = "".join(el("circle", cx=(C.EYE_X + dx) * side, cy=C.EYE_Y + dy, r=0.55, fill=P.WHITE, opacity=0.8)
                      for dx, dy in ((-6, -11), (-1, -13), (4, -12), (8, -10), (1, -9.5), (-4, -9)))
    return group([el("path", d=lid_d(side), fill=fill), glitter])


def lid_region(svg, side):
    return el("path", d=lid_d(side), fill=P.WHITE, stroke=P.WHITE, stroke_width=1.5, stroke_linejoin="round")


BLUSH_BOX = (14, 14, 32, 22)


def blush(svg, colour, side):
    glow = svg.radial([(0, colour, 0.7), (0.6, colour, 0.4), (1, colour, 0)])
    return group([el("ellipse", cx=30 * side, cy=25, rx=15, ry=10, fill=glow),
                  el("path", d=sparkle_d(34 * side, 21, 1.6), fill=P.WHITE, opacity=0.7)])


def cheek_region(svg, side):
    soft = svg.radial([(0, P.WHITE), (0.8, P.WHITE), (1, "#000000")])
    return el("ellipse", cx=30 * side, cy=25, rx=16, ry=11, fill=soft)


LASHES_BOX = (5, -18, 42, 21)


def bezier(c, u):
    (ax, ay), (bx, by), (cx, cy), (dx, dy) = c
    k = (1 - u) ** 3, 3 * (1 - u) ** 2 * u, 3 * (1 - u) * u ** 2, u ** 3
    return k[0] * ax + k[1] * bx + k[2] * cx + k[3] * dx, k[0] * ay + k[1] * by + k[2] * cy + k[3] * dy


def eyelashes(svg, colour, kind, side):
    """Lashes above the upper lid: 1 natural, 2 long and curled, 3 a bold wing, 4 doll-like tufts."""
    lash = C.eye_curve(side, C.UPPER_LIFT)
    count, length, curl, width = {1: (7, 4.5, 1.2, 1.3), 2: (8, 7.5, 3.2, 1.4), 3: (9, 6, 1.8, 1.8),
                                  4: (5, 6.5, 0.6, 2.6)}[kind]
    parts = [el("path", d=C.curve_d(lash), fill="none", stroke=colour, stroke_width=2.4, stroke_linecap="round")]
    for k in range(count):
        u = 0.12 + 0.8 * k / (count - 1)
        x, y = bezier(lash, u)
        grow = length * ((0.6 + 0.7 * u) if kind == 3 else 1)
        angle = math.radians(-90 + side * (10 + 55 * u))
        ex, ey = x + grow * math.cos(angle), y + grow * math.sin(angle)
        mx, my = x + grow * 0.5 * math.cos(angle) - curl * side * 0.3, y + grow * 0.5 * math.sin(angle) - curl * 0.2
        parts.append(el("path", d=f"M{fmt(x)},{fmt(y)} Q{fmt(mx)},{fmt(my)} {fmt(ex + curl * side * 0.4)},{fmt(ey)}",
                        fill="none", stroke=colour, stroke_width=width, stroke_linecap="round"))
    return group(parts)


FACE_PAINT_BOX = (-52, -42, 104, 112)


def heart_d(x, y, s):
    return (f"M{fmt(x)},{fmt(y + 4 * s)} C{fmt(x - 9 * s)},{fmt(y - 3 * s)} {fmt(x - 5 * s)},{fmt(y - 10 * s)} "
            f"{fmt(x)},{fmt(y - 5 * s)} C{fmt(x + 5 * s)},{fmt(y - 10 * s)} {fmt(x + 9 * s)},{fmt(y - 3 * s)} "
            f"{fmt(x)},{fmt(y + 4 * s)} Z")


def face_paint(svg, design):
    """A whole face-paint design; the face shows it only where the brush has passed."""
    parts = []
    if design == "hearts":
        for x, y, s, c in ((31, 26, 1.1, P.PINK), (-31, 26, 1.1, P.PINK), (40, 8, 0.5, P.LAVENDER),
                           (-40, 8, 0.5, P.LAVENDER), (22, 40, 0.45, P.CORAL), (-22, 40, 0.45, P.CORAL)):
            parts.append(el("path", d=heart_d(x, y, s), fill=c, stroke=P.shade(c, 0.25), stroke_width=0.8))
    elif design == "butterfly":
        wings = (([(6, -4), (30, -30), (48, -12), (40, 6)], P.LAVENDER), ([(6, 12), (40, 14), (40, 34), (16, 30)], P.PINK))
        for s in (1, -1):
            for wing, c in wings:
                parts.append(el("path", d=path_d([(x * s, y) for x, y in wing]), fill=c, opacity=0.85,
                                stroke=P.shade(c, 0.3), stroke_width=1))
            parts.append(el("circle", cx=36 * s, cy=-14, r=3, fill=P.SUN))
            parts.append(el("circle", cx=30 * s, cy=25, r=2.4, fill=P.WHITE))
        parts.append(el("path", d="M0,-6 L0,20", stroke=P.INK, stroke_width=2.2, stroke_linecap="round"))
    elif design == "stars":
        for x, y, r, c in ((32, 24, 8, P.SUN), (42, 8, 4.5, P.SUN_LIGHT), (24, 40, 4, P.SUN),
                           (-30, 28, 5, P.SUN), (-40, 12, 3, P.SUN_LIGHT), (38, -22, 3.5, P.SUN)):
            parts.append(el("path", d=C.rounded_star_d(x, y, r, r * 0.46), fill=c, stroke=P.SUN_DARK, stroke_width=0.8))
        parts += [el("path", d=sparkle_d(x, y, 2.5), fill=P.WHITE) for x, y in ((44, 30), (-42, 22), (28, 2))]
    elif design == "rainbow":
        for i, c in enumerate((P.CORAL, P.SUN, P.MINT, P.SKY_BLUE, P.LAVENDER)):
            r = 15 - i * 2.6
            parts.append(el("path", d=f"M{fmt(30 - r)},32 A{fmt(r)},{fmt(r)} 0 0 1 {fmt(30 + r)},32", fill="none",
                            stroke=c, stroke_width=2.6))
        for cx, cy, r in ((16, 32, 4), (21, 33, 4.6), (39, 33, 4.6), (44, 32, 4)):
            parts.append(el("circle", cx=cx, cy=cy, r=r, fill=P.WHITE, stroke="#dcd0f0", stroke_width=0.6))
        parts.append(el("path", d=heart_d(-30, 28, 0.7), fill=P.PINK))
    elif design == "flowers":
        for x, y, c in ((34, 22, P.PINK), (42, 8, P.LAVENDER), (26, 36, P.MINT), (-34, 22, P.PINK), (-42, 8, P.MINT)):
            for a in range(5):
                ang = a * math.tau / 5
                parts.append(el("circle", cx=round(x + 3.6 * math.cos(ang), 2), cy=round(y + 3.6 * math.sin(ang), 2),
                                r=3, fill=c, stroke=P.shade(c, 0.25), stroke_width=0.5))
            parts.append(el("circle", cx=x, cy=y, r=2.2, fill=P.SUN))
    else:   # "kitty": a pink nose and whiskers
        parts.append(el("path", d="M-5,19 Q0,16.5 5,19 Q2,26 0,26 Q-2,26 -5,19 Z", fill=P.PINK, stroke=P.PINK_DARK,
                        stroke_width=0.8))
        for s in (1, -1):
            for dy in (-3, 2, 7):
                parts.append(el("path", d=f"M{fmt(12 * s)},{fmt(26 + dy * 0.4)} Q{fmt(26 * s)},{fmt(22 + dy)} "
                                          f"{fmt(42 * s)},{fmt(20 + dy * 1.6)}", fill="none", stroke=P.INK,
                                stroke_width=1.4, stroke_linecap="round"))
            parts.append(el("circle", cx=16 * s, cy=30, r=1, fill=P.INK))
    return C.on_shared_skin(svg, "".join(parts))


def face_region(svg, side):
    return C.shared_skin(svg, holes=True)


def layer_pieces():
    """(layout key, head-unit box, draw, region or None) of every painted design; the region is where
    its paint mask lets it show: lipstick only on the lips, eyeshadow on the lids, blush on the
    cheeks, face paint on the skin the three faces share."""
    out = [(f"lips_makeup_{n}", LIPS_BOX, lambda svg, c=c: lips(svg, c), lips_region)
           for n, c in enumerate(LIP_COLOURS, 1)]
    out += [(f"face_paint_makeup_{n}", FACE_PAINT_BOX, lambda svg, d=d: face_paint(svg, d), face_region)
            for n, d in enumerate(FACE_PAINT_DESIGNS, 1)]
    for side, name in SIDES.items():
        out += [(f"eyeliner_makeup_{n}_{name}", C.mirrored(side, EYELINER_BOX),
                 lambda svg, c=c, s=side: eyeliner(svg, c, s), None) for n, c in enumerate(EYELINER_COLOURS, 1)]
        out += [(f"eye_shadow_makeup_{n}_{name}", C.mirrored(side, EYE_SHADOW_BOX),
                 lambda svg, c=c, s=side: eye_shadow(svg, c, s), lid_region) for n, c in enumerate(EYE_SHADOW_COLOURS, 1)]
        out += [(f"blush_makeup_{n}_{name}", C.mirrored(side, BLUSH_BOX), lambda svg, c=c, s=side: blush(svg, c, s),
                 cheek_region) for n, c in enumerate(BLUSH_COLOURS, 1)]
        out += [(f"eyelashes_makeup_color_{c}_type_{t}_{name}", C.mirrored(side, LASHES_BOX),
                 lambda svg, col=col, t=t, s=side: eyelashes(svg, col, t, s), None)
                for c, col in enumerate(MASCARA_COLOURS, 1) for t in range(1, 5)]
    return out


def paint_mask_pieces():
    """(image name, (svg, w, h, x, y)) of every design that keeps to a region."""
    black = el("rect", x=-200, y=-200, width=400, height=400, fill="#000000")
    return [(key, piece(box, lambda svg, r=region, s=side_of(key): group([black, r(svg, s)])))
            for key, box, _, region in layer_pieces() if region]


# --- the room -----------------------------------------------------------------------------------

def background(width=W, height=H):
    """A dressing room in the evening: striped lilac wallpaper, a big vanity mirror ringed with warm
    bulbs behind her, a shelf of bottles, and a curtain at the right edge behind the side menu."""
    svg = Svg(width, height)
    wall = svg.linear([(0, "#e9dcff"), (0.6, "#f6e3f3"), (1, "#ffd9e8")])
    svg.add(el("rect", x=0, y=0, width=width, height=height, fill=wall))
    for x in range(0, width + 30, 30):
        svg.add(el("rect", x=x, y=0, width=14, height=height, fill=P.WHITE, opacity=0.28))
    for i in range(12):
        svg.add(el("path", d=sparkle_d(20 + (i * 83) % width, 30 + (i * 47) % 330, 3 + i % 3), fill=P.WHITE,
                   opacity=0.7))
    mx, my, rx, ry = 198, 222, 150, 176
    frame = svg.linear([(0, P.SUN_LIGHT), (1, P.SUN_DARK)])
    glass = svg.linear([(0, "#f8f4ff"), (0.5, "#dcd0f5"), (1, "#c7b8ee")], x1=0, y1=0, x2=1, y2=1)
    svg.add(el("ellipse", cx=mx, cy=my + 6, rx=rx + 14, ry=ry + 14, fill=P.INK, opacity=0.18, filter=svg.blur(5)))
    svg.add(el("ellipse", cx=mx, cy=my, rx=rx + 12, ry=ry + 12, fill=frame, stroke=P.SUN_DARK, stroke_width=2))
    svg.add(el("ellipse", cx=mx, cy=my, rx=rx, ry=ry, fill=glass, stroke="#b9a3e0", stroke_width=2))
    svg.add(el("path", d=f"M{mx - 110},{my - 60} Q{mx - 70},{my - 150} {mx + 10},{my - 166}", fill="none",
               stroke=P.WHITE, stroke_width=10, stroke_linecap="round", opacity=0.55))
    bulb = svg.radial([(0, "#fffbe8"), (0.6, "#fff0b8"), (1, P.SUN)])
    glow = svg.radial([(0, "#fff3b0", 0.8), (1, "#fff3b0", 0)])
    for i in range(14):
        a = -math.pi + (i + 0.5) * 2 * math.pi / 14
        bx, by = mx + (rx + 12) * math.cos(a), my + (ry + 12) * math.sin(a)
        svg.add(el("circle", cx=round(bx, 2), cy=round(by, 2), r=15, fill=glow))
        svg.add(el("circle", cx=round(bx, 2), cy=round(by, 2), r=7, fill=bulb, stroke=P.SUN_DARK, stroke_width=1.2))
    svg.add(el("rect", x=372, y=180, width=90, height=10, rx=5, fill=P.CREAM, stroke="#e8cde0", stroke_width=1.5))
    for x, h, c in ((388, 34, P.PINK), (406, 24, P.MINT), (424, 40, P.LAVENDER)):
        svg.add(el("rect", x=x - 7, y=180 - h, width=14, height=h, rx=5, fill=P.tint(c, 0.3), stroke=P.shade(c, 0.3),
                   stroke_width=1.3))
        svg.add(el("rect", x=x - 4, y=180 - h - 7, width=8, height=8, rx=2, fill=P.shade(c, 0.2)))
    curtain = svg.linear([(0, P.LAVENDER), (1, P.LAVENDER_DARK)], x1=0, y1=0, x2=1, y2=0)
    svg.add(el("path", d=f"M{width},0 L{width - 40},0 Q{width - 14},200 {width - 36},470 L{width},470 Z",
               fill=curtain, opacity=0.9))
    svg.add(el("path", d=f"M{width - 28},0 Q{width - 8},220 {width - 22},460", fill="none", stroke=P.WHITE,
               stroke_width=2, opacity=0.35))
    return svg.render()


# --- the tools: each draws itself into a (w, h) box ----------------------------------------------

def upright_shine(cx, y, h):
    return el("rect", x=cx - 4.5, y=y, width=2.4, height=h, rx=1.2, fill=P.WHITE, opacity=0.45)


def pencil(colour):
    """An eyeliner pencil standing on its end, its sharpened tip at the top."""
    def draw(svg, w, h):
        cx = w / 2
        body = svg.linear([(0, P.tint(colour, 0.35)), (0.5, colour), (1, P.shade(colour, 0.3))], x1=0, y1=0, x2=1, y2=0)
        wood = svg.linear([(0, "#fff1dc"), (1, "#e9c79e")], x1=0, y1=0, x2=1, y2=0)
        return "".join([
            S.shadow(svg, cx, h - 4, w * 0.5, 3),
            el("path", d=f"M{fmt(cx - 7)},30 L{fmt(cx)},6 L{fmt(cx + 7)},30 Z", fill=wood, stroke="#c9a27a",
               stroke_width=1),
            el("path", d=f"M{fmt(cx - 2.4)},14 L{fmt(cx)},3 L{fmt(cx + 2.4)},14 Z", fill=colour),
            el("rect", x=cx - 7, y=29, width=14, height=h - 34, rx=3, fill=body, stroke=P.shade(colour, 0.45),
               stroke_width=1.2),
            el("rect", x=cx - 7, y=h - 30, width=14, height=6, fill=P.SUN, stroke=P.SUN_DARK, stroke_width=0.8),
            upright_shine(cx, 34, h - 70),
        ])
    return draw


def lipstick(colour):
    """A lipstick standing open, its slanted bullet at the top."""
    def draw(svg, w, h):
        cx = w / 2
        case = svg.linear([(0, P.SUN_LIGHT), (0.5, P.SUN), (1, P.SUN_DARK)], x1=0, y1=0, x2=1, y2=0)
        sleeve = svg.linear([(0, P.WHITE), (1, "#cfc4e4")], x1=0, y1=0, x2=1, y2=0)
        bullet = svg.linear([(0, P.tint(colour, 0.3)), (1, P.shade(colour, 0.2))], x1=0, y1=0, x2=1, y2=0)
        return "".join([
            S.shadow(svg, cx, h - 4, w * 0.5, 3),
            el("path", d=f"M{fmt(cx - 8)},44 L{fmt(cx - 8)},12 Q{fmt(cx - 8)},4 {fmt(cx + 8)},2 L{fmt(cx + 8)},44 Z",
               fill=bullet, stroke=P.shade(colour, 0.4), stroke_width=1.2),
            el("rect", x=cx - 10, y=42, width=20, height=16, rx=2, fill=sleeve, stroke="#a898c4", stroke_width=1.2),
            el("rect", x=cx - 12, y=56, width=24, height=h - 60, rx=4, fill=case, stroke=P.SUN_DARK, stroke_width=1.4),
            upright_shine(cx - 4, 60, h - 70),
            el("path", d=f"M{fmt(cx - 5)},14 L{fmt(cx - 5)},38", stroke=P.WHITE, stroke_width=2, stroke_linecap="round",
               opacity=0.5),
        ])
    return draw


def shadow_brush(svg, w, h):
    """A fluffy eyeshadow brush, its tip up at the left where it paints."""
    handle = svg.linear([(0, P.LAVENDER_LIGHT), (1, P.LAVENDER_DARK)])
    tx, ty = w / 2 - 20, h / 2 - 25
    stem = f"M{fmt(tx + 10)},{fmt(ty + 12)} L{fmt(w - 8)},{fmt(h - 10)}"
    return "".join([
        S.shadow(svg, w / 2 + 6, h - 6, w * 0.34, 3),
        el("path", d=stem, stroke=P.LAVENDER_DARK, stroke_width=9, stroke_linecap="round"),
        el("path", d=stem, stroke=handle, stroke_width=6.5, stroke_linecap="round"),
        el("path", d=f"M{fmt(tx + 7)},{fmt(ty + 9)} L{fmt(tx + 17)},{fmt(ty + 19)}", stroke="#d9d3ea",
           stroke_width=10, stroke_linecap="round"),
        el("ellipse", cx=tx + 2, cy=ty + 3, rx=8, ry=11, fill=P.PINK_LIGHT, stroke=P.PINK_DARK, stroke_width=1.3,
           transform=f"rotate(-45 {fmt(tx + 2)} {fmt(ty + 3)})"),
        el("ellipse", cx=tx - 1, cy=ty, rx=3, ry=5, fill=P.WHITE, opacity=0.5,
           transform=f"rotate(-45 {fmt(tx - 1)} {fmt(ty)})"),
    ])


def blush_brush(svg, w, h):
    """A round kabuki brush, its dome facing the viewer."""
    cx, cy = w / 2, h / 2
    dome = svg.radial([(0, P.WHITE), (0.5, "#ffd0dd"), (1, "#f08fb5")], cx=0.4, cy=0.35, r=0.7)
    return "".join([
        el("rect", x=cx - 7, y=cy + 12, width=14, height=h / 2 - 14, rx=5, fill=P.PINK, stroke=P.PINK_DARK,
           stroke_width=1.4),
        el("circle", cx=cx, cy=cy, r=w * 0.4, fill=dome, stroke=P.PINK_DARK, stroke_width=1.5),
        el("ellipse", cx=cx - 6, cy=cy - 7, rx=8, ry=4, fill=P.WHITE, opacity=0.7),
    ])


def paint_brush(svg, w, h):
    """A face-paint brush standing on its end, the wet pointed tip at the top."""
    cx = w / 2
    handle = svg.linear([(0, P.MINT_LIGHT), (1, P.MINT_DARK)], x1=0, y1=0, x2=1, y2=0)
    tip = svg.linear([(0, P.CORAL), (0.5, P.SUN), (1, P.PINK)])
    return "".join([
        S.shadow(svg, cx, h - 4, w * 0.5, 3),
        el("path", d=f"M{fmt(cx)},8 Q{fmt(cx + 8)},22 {fmt(cx + 6)},34 L{fmt(cx - 6)},34 Q{fmt(cx - 8)},22 {fmt(cx)},8 Z",
           fill=tip, stroke=P.CORAL_DARK, stroke_width=1),
        el("rect", x=cx - 6.5, y=33, width=13, height=14, rx=2, fill="#e6e0f2", stroke="#a898c4", stroke_width=1),
        el("path", d=f"M{fmt(cx - 6)},46 L{fmt(cx - 3)},{h - 6} L{fmt(cx + 3)},{h - 6} L{fmt(cx + 6)},46 Z", fill=handle,
           stroke=P.MINT_DARK, stroke_width=1.2, stroke_linejoin="round"),
    ])


def tube_fill(svg, colour):
    return svg.linear([(0, P.tint(colour, 0.4)), (0.5, colour), (1, P.shade(colour, 0.3))], x1=0, y1=0, x2=1, y2=0)


def mascara_closed(colour):
    def draw(svg, w, h):
        cx = w / 2
        cap = svg.linear([(0, P.WHITE), (1, "#cfc4e4")], x1=0, y1=0, x2=1, y2=0)
        return "".join([
            S.shadow(svg, cx, h - 4, w * 0.5, 3),
            el("rect", x=cx - 7, y=4, width=14, height=h * 0.45, rx=6, fill=cap, stroke="#a898c4", stroke_width=1.2),
            el("rect", x=cx - 8, y=h * 0.45, width=16, height=h * 0.52, rx=6, fill=tube_fill(svg, colour),
               stroke=P.shade(colour, 0.45), stroke_width=1.2),
            el("path", d=sparkle_d(cx, h * 0.7, 4), fill=P.WHITE, opacity=0.85),
        ])
    return draw


WAND_HALF_WIDTH = {1: lambda t: 4, 2: lambda t: 3 + 2.5 * math.sin(t * math.pi), 3: lambda t: 6.5 - 4 * t,
                   4: lambda t: 5 if int(t * 8) % 2 == 0 else 2}


def mascara_wand(colour, kind):
    """The open wand of a colour: its brush at the top, shaped for its lash type."""
    def draw(svg, w, h):
        cx = w / 2
        parts = [S.shadow(svg, cx, h - 4, w * 0.5, 3),
                 el("path", d=f"M{fmt(cx)},20 L{fmt(cx)},{fmt(h * 0.5)}", stroke="#b9abcd", stroke_width=2.4),
                 el("rect", x=cx - 7, y=h * 0.5, width=14, height=h * 0.47, rx=6, fill=tube_fill(svg, colour),
                    stroke=P.shade(colour, 0.45), stroke_width=1.2),
                 upright_shine(cx, h * 0.54, h * 0.36)]
        for i in range(12):
            t = i / 11
            r = WAND_HALF_WIDTH[kind](t)
            parts.append(el("path", d=f"M{fmt(cx - r)},{fmt(1.5 + t * 19)} L{fmt(cx + r)},{fmt(1.5 + t * 19)}",
                            stroke=colour, stroke_width=1.6, stroke_linecap="round"))
        return "".join(parts)
    return draw


def remover_pad(svg, w, h):
    cotton = svg.radial([(0, P.WHITE), (0.8, "#f3f0fb"), (1, "#d9d3ea")], cx=0.45, cy=0.4, r=0.6)
    return "".join([S.shadow(svg, w / 2, h - 6, w * 0.42, 3),
                    el("ellipse", cx=w / 2, cy=h / 2 - 2, rx=w / 2 - 3, ry=h / 2 - 5, fill=cotton, stroke="#b9abcd",
                       stroke_width=1.5),
                    el("ellipse", cx=w / 2, cy=h / 2 - 2, rx=w / 2 - 10, ry=h / 2 - 11, fill="none", stroke="#e3daf2",
                       stroke_width=1.5, stroke_dasharray="3 3")])


def remover_bottle(svg, w, h):
    glass = svg.linear([(0, "#e8fbf8"), (1, P.MINT)], x1=0, y1=0, x2=1, y2=0)
    cx = w / 2
    return "".join([
        S.shadow(svg, cx, h - 4, w * 0.44, 3),
        el("rect", x=cx - w * 0.4, y=h * 0.25, width=w * 0.8, height=h * 0.72, rx=10, fill=glass, stroke=P.MINT_DARK,
           stroke_width=1.8),
        el("rect", x=cx - 7, y=h * 0.08, width=14, height=h * 0.18, rx=3, fill=P.PINK, stroke=P.PINK_DARK,
           stroke_width=1.3),
        el("rect", x=cx - w * 0.28, y=h * 0.5, width=w * 0.56, height=h * 0.26, rx=6, fill=P.CREAM,
           stroke=P.MINT_DARK, stroke_width=1),
        el("path", d=f"M{fmt(cx - 7)},{fmt(h * 0.63)} q7,-8 14,0", fill="none", stroke=P.PINK, stroke_width=2,
           stroke_linecap="round"),
    ])


def comb(svg, w, h):
    body = svg.linear([(0, P.PINK_LIGHT), (1, P.PINK)])
    teeth = "".join(el("rect", x=14 + i * 6.2, y=h * 0.42, width=3.4, height=h * 0.42, rx=1.7, fill=body,
                       stroke=P.PINK_DARK, stroke_width=0.8) for i in range(int((w - 30) / 6.2)))
    return "".join([S.shadow(svg, w / 2, h - 5, w * 0.46, 3), teeth,
                    el("rect", x=8, y=h * 0.16, width=w - 16, height=h * 0.32, rx=h * 0.16, fill=body,
                       stroke=P.PINK_DARK, stroke_width=1.5),
                    el("path", d=sparkle_d(w - 22, h * 0.32, 4), fill=P.WHITE)])


def contacts_case(svg, w, h):
    parts = [S.shadow(svg, w / 2, h - 5, w * 0.46, 3),
             el("rect", x=w / 2 - 8, y=h * 0.42, width=16, height=h * 0.2, rx=4, fill=P.MINT_DARK)]
    for cx, c in ((w * 0.27, P.SKY_BLUE), (w * 0.73, P.MINT)):
        lens = svg.radial([(0, P.WHITE), (0.5, P.tint(c, 0.3)), (1, c)])
        parts += [el("circle", cx=cx, cy=h * 0.52, r=h * 0.4, fill=P.MINT_LIGHT, stroke=P.MINT_DARK, stroke_width=1.8),
                  el("circle", cx=cx, cy=h * 0.52, r=h * 0.26, fill=lens, stroke=P.shade(c, 0.3), stroke_width=1)]
    return "".join(parts)


def palette_box(colours, pans_across):
    """An open box of round pans in the colours."""
    def draw(svg, w, h):
        case = svg.linear([(0, P.CREAM), (1, "#f0dce8")])
        parts = [S.shadow(svg, w / 2, h - 5, w * 0.46, 4),
                 el("rect", x=4, y=6, width=w - 8, height=h - 14, rx=12, fill=case, stroke=P.PINK_DARK, stroke_width=1.8)]
        rows = math.ceil(len(colours) / pans_across)
        pw, ph = (w - 16) / pans_across, (h - 24) / rows
        r = min(pw, ph) * 0.38
        for i, c in enumerate(colours):
            x, y = 8 + pw * (i % pans_across + 0.5), 11 + ph * (i // pans_across + 0.5)
            pan = svg.radial([(0, P.tint(c, 0.45)), (1, c)], cx=0.4, cy=0.35, r=0.7)
            parts += [el("circle", cx=round(x, 2), cy=round(y, 2), r=round(r + 1.8, 2), fill="#d9d3ea"),
                      el("circle", cx=round(x, 2), cy=round(y, 2), r=round(r, 2), fill=pan, stroke=P.shade(c, 0.3),
                         stroke_width=0.8)]
        return "".join(parts)
    return draw


def blush_compact(svg, w, h):
    case = svg.linear([(0, P.PINK_LIGHT), (1, P.PINK_DARK)])
    powder = svg.radial([(0, "#ffd0dd"), (1, BLUSH_COLOURS[0])], cx=0.4, cy=0.4, r=0.7)
    cx = w / 2
    return "".join([S.shadow(svg, cx, h - 5, w * 0.44, 4),
                    el("ellipse", cx=cx, cy=h * 0.5, rx=w * 0.46, ry=h * 0.42, fill=case, stroke=P.PINK_DARK,
                       stroke_width=1.8),
                    el("ellipse", cx=cx, cy=h * 0.48, rx=w * 0.36, ry=h * 0.32, fill=powder),
                    el("path", d=heart_d(cx, h * 0.52, 1.2), fill=P.WHITE, opacity=0.5)])


def necklace_stand(svg, w, h):
    """A velvet bust wearing a string of pearls."""
    velvet = svg.linear([(0, P.LAVENDER_LIGHT), (1, P.LAVENDER_DARK)])
    cx = w / 2
    bust = (f"M{fmt(cx - 12)},8 L{fmt(cx + 12)},8 L{fmt(cx + 12)},{fmt(h * 0.35)} Q{fmt(w - 6)},{fmt(h * 0.42)} "
            f"{fmt(w - 8)},{fmt(h * 0.86)} L8,{fmt(h * 0.86)} Q6,{fmt(h * 0.42)} {fmt(cx - 12)},{fmt(h * 0.35)} Z")
    pearls = "".join(el("circle", cx=round(cx + w * 0.3 * math.sin(a), 2), cy=round(h * 0.4 + h * 0.24 * math.cos(a), 2),
                        r=3.2, fill=P.WHITE, stroke="#cfc4e4", stroke_width=0.8)
                     for a in (i * math.pi / 14 - math.pi / 2 for i in range(15)))
    return "".join([S.shadow(svg, cx, h - 6, w * 0.44, 4),
                    el("path", d=bust, fill=velvet, stroke=P.LAVENDER_DARK, stroke_width=1.8),
                    el("rect", x=cx - 30, y=h * 0.84, width=60, height=h * 0.12, rx=4, fill=P.SUN, stroke=P.SUN_DARK,
                       stroke_width=1.3), pearls])


def jewel_box(colours):
    """An open box lined in pink with jewels in it."""
    def draw(svg, w, h):
        box = svg.linear([(0, P.CORAL), (1, P.CORAL_DARK)])
        parts = [S.shadow(svg, w / 2, h - 5, w * 0.46, 4),
                 el("path", d=f"M8,{fmt(h * 0.3)} L{w - 8},{fmt(h * 0.3)} L{w - 12},4 L12,4 Z",
                    fill=P.shade(P.CORAL, 0.15), stroke=P.CORAL_DARK, stroke_width=1.5, stroke_linejoin="round"),
                 el("rect", x=6, y=h * 0.3, width=w - 12, height=h * 0.6, rx=8, fill=box, stroke=P.CORAL_DARK,
                    stroke_width=1.8),
                 el("rect", x=12, y=h * 0.34, width=w - 24, height=h * 0.3, rx=6, fill=P.PINK_LIGHT)]
        for i, c in enumerate(colours):
            x = 22 + (w - 44) * i / max(1, len(colours) - 1)
            shape = (C.rounded_star_d(round(x, 2), h * 0.49, 7, 3.5, points=4) if i % 2
                     else f"M{fmt(x)},{fmt(h * 0.38)} l6,8 l-6,8 l-6,-8 Z")
            parts.append(el("path", d=shape, fill=c, stroke=P.shade(c, 0.35), stroke_width=0.9))
        return "".join(parts)
    return draw


def crown_stand(svg, w, h):
    gold = svg.linear([(0, P.SUN_LIGHT), (1, P.SUN_DARK)])
    cushion = svg.radial([(0, P.PINK_LIGHT), (1, P.PINK)], cx=0.4, cy=0.35, r=0.7)
    cx = w / 2
    crown = (f"M{fmt(cx - 30)},{fmt(h * 0.55)} L{fmt(cx - 34)},{fmt(h * 0.18)} L{fmt(cx - 16)},{fmt(h * 0.36)} "
             f"L{fmt(cx)},{fmt(h * 0.1)} L{fmt(cx + 16)},{fmt(h * 0.36)} L{fmt(cx + 34)},{fmt(h * 0.18)} "
             f"L{fmt(cx + 30)},{fmt(h * 0.55)} Z")
    return "".join([S.shadow(svg, cx, h - 6, w * 0.46, 4),
                    el("ellipse", cx=cx, cy=h * 0.7, rx=w * 0.46, ry=h * 0.2, fill=cushion, stroke=P.PINK_DARK,
                       stroke_width=1.6),
                    el("path", d=crown, fill=gold, stroke=P.SUN_DARK, stroke_width=1.8, stroke_linejoin="round"),
                    el("circle", cx=cx, cy=h * 0.42, r=4.5, fill=P.PINK, stroke=P.PINK_DARK, stroke_width=1),
                    el("circle", cx=cx - 20, cy=h * 0.46, r=3, fill=P.MINT),
                    el("circle", cx=cx + 20, cy=h * 0.46, r=3, fill=P.SKY_BLUE)])


# --- the desk's pages ----------------------------------------------------------------------------

OPENERS = {   # the desk items that open the side menu: size, canvas centre, drawing
    "hair_comb_table": (140, 48, 150, 570, comb),
    "contacts_container_table": (96, 60, 300, 570, contacts_case),
    "eyeshadow_box_table": (108, 70, 162, 590, palette_box(EYE_SHADOW_COLOURS, 3)),
    "blush_table": (78, 62, 300, 600, blush_compact),
    "face_paint_table": (132, 74, 196, 590, palette_box([P.CORAL, P.SUN, P.MINT, P.SKY_BLUE, P.LAVENDER, P.PINK,
                                                         P.WHITE, P.INK], 4)),
    "necklace_table": (96, 120, 150, 566, necklace_stand),
    "earing_box_table": (104, 74, 300, 590, jewel_box([P.PINK, P.MINT, P.SUN, P.SKY_BLUE])),
    "gem_box_table": (110, 74, 150, 590, jewel_box([P.SKY_BLUE, P.PINK, P.MINT, P.LAVENDER, P.SUN])),
    "crown_table": (100, 108, 300, 566, crown_stand),
}


def opener(key):
    return (key, *OPENERS[key], None)


# (key, size, canvas centre, drawing, height of its reflection in the table or None), back to front.
REMOVER = [("makeup_remover_bottle", 40, 78, 74, 540, remover_bottle, None),
           ("makeup_remover", 52, 40, 78, 606, remover_pad, None)]
PENCIL_X = [142 + 35 * i for i in range(8)]
LIPSTICK_X = [128 + 29 * i for i in range(10)]
MASCARA_X = [140 + 32 * i for i in range(4)]
WAND_X = [282 + 34 * i for i in range(4)]
WAND = (20, 136, 560)   # size and centre y of every open wand
LIPSTICK = (24, 100, 576)
REFLECTION_HEIGHT = 18
PAGES = {
    "hair_contacts": [opener("hair_comb_table"), opener("contacts_container_table")],
    "eyeliner": REMOVER + [(f"eyeliner_table_{n}", 22, 140, x, 556, pencil(c), REFLECTION_HEIGHT)
                           for n, (x, c) in enumerate(zip(PENCIL_X, EYELINER_COLOURS), 1)],
    "eyeshadow_blush": REMOVER + [opener("eyeshadow_box_table"),
                                  ("eyeshadow_brush_table", 64, 86, 230, 566, shadow_brush, REFLECTION_HEIGHT),
                                  opener("blush_table"),
                                  ("blush_table_cloth", 58, 66, 368, 570, blush_brush, REFLECTION_HEIGHT)],
    "mascara": REMOVER + [(f"mascara_table_closed_{c}", 22, 84, x, 588, mascara_closed(col), None)
                          for c, (x, col) in enumerate(zip(MASCARA_X, MASCARA_COLOURS), 1)],
    "lipstick": REMOVER + [(f"lipstick_table_{n}", *LIPSTICK[:2], x, LIPSTICK[2], lipstick(c), None)
                           for n, (x, c) in enumerate(zip(LIPSTICK_X, LIP_COLOURS), 1)],
    "face_paint": REMOVER + [opener("face_paint_table"),
                             ("face_paint_brush_table", 26, 112, 320, 570, paint_brush, REFLECTION_HEIGHT)],
    "necklace_earrings": [opener("necklace_table"), opener("earing_box_table")],
    "crown": [opener("gem_box_table"), opener("crown_table")],
}


def reflection_key(key):
    """The pencils number their reflections after the word; every other tool's is its key and a suffix."""
    return key.replace("_table_", "_table_reflection_") if key.startswith("eyeliner_table_") else key + "_reflection"


def add_reflection(d, key, w, h, x, y, draw):
    d.add_at(key, w, REFLECTION_HEIGHT, x, y + h / 2 + REFLECTION_HEIGHT / 2 - 2,
             S.reflection(w, REFLECTION_HEIGHT, h, draw))


def desk(d):
    """Every desk item of the eight pages, with the reflections the tools stand in."""
    drawn = set()
    for items in PAGES.values():
        for key, w, h, x, y, draw, reflection in items:
            if key in drawn:   # every page with paint shares the remover
                continue
            drawn.add(key)
            d.add_at(key, w, h, x, y, S.image(w, h, draw))
            if reflection:
                add_reflection(d, reflection_key(key), w, h, x, y, draw)
    # One reflection serves every lipstick and one every open wand: the scene moves it under each.
    w, h, y = LIPSTICK
    add_reflection(d, "lipstick_table_reflection", w, h, LIPSTICK_X[0], y, lipstick(P.PINK))
    w, h, y = WAND
    add_reflection(d, "mascara_table_open_reflection", w, h, WAND_X[0], y, mascara_wand(P.INK, 1))
    for c, colour in enumerate(MASCARA_COLOURS, 1):
        for t, x in enumerate(WAND_X, 1):
            d.add_at(f"mascara_table_color_{c}_type_{t}", w, h, x, y, S.image(w, h, mascara_wand(colour, t)))


def layers(d):
    """Every painted design, at its place on the head."""
    for key, box, draw, _ in layer_pieces():
        svg, w, h, x, y = piece(box, draw)
        d.add_at(key, w, h, x, y, svg)
