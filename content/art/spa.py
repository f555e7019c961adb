"""The spa room, its work table and the tools on it; the model's face pieces are in character.py."""

import math
import random

from . import palette as P
from .svg import Svg, el, fmt, group, path_d
from .ui import sparkle_d

W, H = 450, 712


def image(width, height, draw):
    svg = Svg(width, height)
    svg.add(draw(svg, width, height))
    return svg.render()


def reflection(width, height, tool_height, draw):
    """The tool mirrored in the glossy table top, squashed and fading away from it."""
    svg = Svg(width, height)
    fade = svg.linear([(0, P.WHITE, 0.45), (1, P.WHITE, 0)])
    mask = svg.mask(el("rect", x=0, y=0, width=width, height=height, fill=fade))
    s = height / tool_height
    svg.add(group([group([draw(svg, width, tool_height)],
                         transform=f"translate(0 {fmt(height)}) scale(1 {fmt(-s)})")], mask=mask))
    return svg.render()


def shadow(svg, cx, cy, rx, ry):
    return el("ellipse", cx=cx, cy=cy, rx=rx, ry=ry, fill=P.INK, opacity=0.22, filter=svg.blur(2))


# --- the room ---------------------------------------------------------------------------------

def background(width=W, height=H):
    """A tiled spa wall in the evening: a round window on the night sky, warm fairy lights, a
    shelf with candles and a plant, and the shower in the top right corner."""
    svg = Svg(width, height)
    wall = svg.linear([(0, "#cdbdff"), (0.45, "#e6dcff"), (1, "#ffd9e8")])
    svg.add(el("rect", x=0, y=0, width=width, height=height, fill=wall))
    # mint tiles on the lower wall
    tile = 38
    for row in range(int((height - 250) / tile) + 1):
        for col in range(int(width / tile) + 1):
            x, y = col * tile + (tile / 2 if row % 2 else 0) - tile / 2, 250 + row * tile
            svg.add(el("rect", x=x + 2, y=y + 2, width=tile - 4, height=tile - 4, rx=8,
                       fill=P.MINT_LIGHT if (row + col) % 3 else "#c7f5ef", stroke="#8fded3", stroke_width=1.2))
    svg.add(el("rect", x=0, y=238, width=width, height=14, rx=6, fill=P.CREAM, stroke="#e8cde0", stroke_width=1.5))
    # round window with the evening sky
    sky = svg.linear([(0, P.NIGHT_TOP), (0.55, P.NIGHT_MID), (1, P.NIGHT_LOW)])
    wx, wy, wr = 70, 120, 52
    svg.add(el("circle", cx=wx, cy=wy + 3, r=wr + 9, fill=P.INK, opacity=0.2, filter=svg.blur(3)))
    svg.add(el("circle", cx=wx, cy=wy, r=wr + 8, fill=P.CREAM, stroke="#e8cde0", stroke_width=2))
    svg.add(el("circle", cx=wx, cy=wy, r=wr, fill=sky))
    svg.add(el("circle", cx=wx + 18, cy=wy - 20, r=11, fill="#fff4d6"))
    svg.add(el("circle", cx=wx + 23, cy=wy - 24, r=10, fill=P.NIGHT_TOP))
    for sx, sy, r in ((-28, -8, 4), (-8, -32, 3), (24, 18, 3.5), (-20, 26, 2.5)):
        svg.add(el("path", d=sparkle_d(wx + sx, wy + sy, r), fill="#fff8dc"))
    svg.add(el("path", d=f"M{wx - wr},{wy} L{wx + wr},{wy} M{wx},{wy - wr} L{wx},{wy + wr}", stroke=P.CREAM,
               stroke_width=4))
    # fairy lights along the top
    svg.add(el("path", d="M-10,40 Q110,88 225,52 Q340,18 460,62", fill="none", stroke="#8d6fc9", stroke_width=1.6))
    glow = svg.radial([(0, "#fff3b0", 0.9), (1, "#fff3b0", 0)])
    for i in range(11):
        t = i / 10
        x = -10 + 470 * t
        y = (40 + 48 * math.sin(math.pi * t * 2 + 0.2) * 0.5 + 10) if t < 0.5 else (52 + 10 * math.sin(math.pi * t * 2))
        colour = (P.PINK, P.SUN, P.MINT, P.LAVENDER_LIGHT)[i % 4]
        svg.add(el("circle", cx=round(x, 2), cy=round(y + 6, 2), r=11, fill=glow))
        svg.add(el("ellipse", cx=round(x, 2), cy=round(y + 7, 2), rx=4, ry=5.5, fill=colour, stroke=P.shade(colour, 0.3),
                   stroke_width=1))
    # a shelf with candles and a little plant on the left
    svg.add(el("rect", x=-10, y=300, width=95, height=10, rx=5, fill=P.CREAM, stroke="#e8cde0", stroke_width=1.5))
    for cx, ch in ((22, 26), (48, 18)):
        svg.add(el("rect", x=cx - 8, y=300 - ch, width=16, height=ch, rx=4, fill="#fff1f6", stroke="#efc2d6",
                   stroke_width=1.2))
        svg.add(el("circle", cx=cx, cy=300 - ch - 8, r=12, fill=glow))
        svg.add(el("path", d=f"M{cx},{300 - ch - 13} Q{cx + 4},{300 - ch - 6} {cx},{300 - ch - 2} "
                             f"Q{cx - 4},{300 - ch - 6} {cx},{300 - ch - 13} Z", fill=P.SUN, stroke=P.SUN_DARK,
                   stroke_width=0.8))
    svg.add(el("path", d="M64,300 L66,284 L80,284 L82,300 Z", fill=P.CORAL, stroke=P.CORAL_DARK, stroke_width=1.2))
    for a in (-40, -10, 20, 50):
        x2, y2 = 73 + 16 * math.sin(math.radians(a)), 284 - 18 * math.cos(math.radians(a))
        svg.add(el("path", d=f"M73,284 Q{fmt(73 + 4 * math.sin(math.radians(a)))},272 {fmt(x2)},{fmt(y2)}",
                   fill="none", stroke="#5fb36a", stroke_width=5, stroke_linecap="round"))
    # the shower: a pipe down the wall and a big round head spraying down to the left
    metal = svg.linear([(0, "#ffffff"), (0.5, "#d9d3ea"), (1, "#a99bbd")], x1=0, y1=0, x2=1, y2=0)
    svg.add(el("path", d="M430,0 L430,44 Q430,58 416,60 L404,62", fill="none", stroke="#a99bbd", stroke_width=11,
               stroke_linecap="round"))
    svg.add(el("path", d="M430,0 L430,44 Q430,58 416,60 L404,62", fill="none", stroke=metal, stroke_width=8,
               stroke_linecap="round"))
    svg.add(el("ellipse", cx=392, cy=72, rx=30, ry=13, fill=metal, stroke="#8d7fa3", stroke_width=1.5,
               transform="rotate(-18 392 72)"))
    svg.add(el("ellipse", cx=390, cy=78, rx=25, ry=6, fill="#b9abcd", transform="rotate(-18 390 78)"))
    for i in range(7):
        svg.add(el("circle", cx=372 + i * 6.5, cy=86 - i * 2.1, r=1.3, fill="#6e6288"))
    return svg.render()


def shower_spray(width, height):
    """Where the shower's drops start: a fan of drops under the head, as the running water shows."""
    svg = Svg(width, height)
    rng = random.Random("spray")
    for _ in range(16):
        x, y = rng.uniform(4, width - 4), rng.uniform(3, height - 3)
        svg.add(el("ellipse", cx=round(x, 2), cy=round(y, 2), rx=1.6, ry=3, fill=P.SKY_BLUE, opacity=0.6))
    return svg.render()


# --- the work table and its dots (shared with the makeup table) ---------------------------------

def table(width=450, height=240):
    """A glossy candy-pink counter seen from above its front edge."""
    svg = Svg(width, height)
    top = svg.linear([(0, "#fff0f6"), (0.5, "#ffd9e8"), (1, "#f7c3da")])
    svg.add(el("rect", x=-6, y=4, width=width + 12, height=height, rx=26, fill=P.INK, opacity=0.18,
               filter=svg.blur(4)))
    svg.add(el("rect", x=-6, y=12, width=width + 12, height=height, rx=24, fill=top, stroke=P.PINK_DARK,
               stroke_width=2))
    svg.add(el("rect", x=-6, y=12, width=width + 12, height=16, rx=8, fill=P.LAVENDER_LIGHT, stroke=P.LAVENDER,
               stroke_width=1.5))
    sheen = svg.linear([(0, P.WHITE, 0.55), (1, P.WHITE, 0)])
    svg.add(el("path", d=f"M30,40 Q{width / 2},30 {width - 30},40 L{width - 60},70 Q{width / 2},62 60,70 Z", fill=sheen))
    front = svg.linear([(0, P.PINK), (1, P.PINK_DARK)])
    svg.add(el("rect", x=-6, y=height - 34, width=width + 12, height=40, fill=front))
    svg.add(el("path", d=f"M-6,{height - 34} L{width + 6},{height - 34}", stroke=P.WHITE, stroke_width=3,
               opacity=0.7))
    return svg.render()


def circle(active, size=11):
    svg = Svg(size, size)
    c = size / 2
    if active:
        svg.add(el("circle", cx=c, cy=c, r=c - 0.5, fill=P.PINK, stroke=P.WHITE, stroke_width=1.5))
        svg.add(el("circle", cx=c - 1.4, cy=c - 1.4, r=1.3, fill=P.WHITE, opacity=0.8))
    else:
        svg.add(el("circle", cx=c, cy=c, r=c - 1, fill=P.WHITE, opacity=0.75, stroke=P.LAVENDER, stroke_width=1.2))
    return svg.render()


# --- tools: each draws itself into a (w, h) box --------------------------------------------------

def jar(face, label_face):
    def draw(svg, w, h):
        light, base, dark = P.FACES[face]
        body = svg.linear([(0, P.tint(light, 0.4)), (1, base)], x1=0, y1=0, x2=1, y2=0)
        cream = svg.radial([(0, P.WHITE), (1, P.FACES[label_face][0])], cx=0.4, cy=0.4, r=0.7)
        return "".join([
            shadow(svg, w / 2, h - 6, w * 0.42, 5),
            el("rect", x=w * 0.1, y=h * 0.3, width=w * 0.8, height=h * 0.62, rx=14, fill=body, stroke=dark,
               stroke_width=2),
            el("ellipse", cx=w / 2, cy=h * 0.3, rx=w * 0.4, ry=h * 0.13, fill=cream, stroke=dark, stroke_width=2),
            el("path", d=f"M{fmt(w * 0.3)},{fmt(h * 0.28)} q{fmt(w * 0.12)},{fmt(-h * 0.14)} {fmt(w * 0.22)},0",
               fill=cream, stroke=P.FACES[label_face][2], stroke_width=1.2),
            el("rect", x=w * 0.22, y=h * 0.5, width=w * 0.56, height=h * 0.26, rx=8, fill=P.CREAM,
               stroke=P.FACES[label_face][2], stroke_width=1.2),
            el("path", d=sparkle_d(w / 2, h * 0.63, h * 0.09), fill=P.FACES[label_face][1]),
            el("rect", x=w * 0.16, y=h * 0.36, width=w * 0.1, height=h * 0.45, rx=4, fill=P.WHITE, opacity=0.45),
        ])
    return draw


def applicator(face, bristles=False):
    """A round sponge on a short handle, its top loaded with the treatment."""
    def draw(svg, w, h):
        light, base, dark = P.FACES[face]
        sponge = svg.radial([(0, P.tint(light, 0.5)), (1, base)], cx=0.4, cy=0.35, r=0.7)
        handle = svg.linear([(0, P.WHITE), (1, "#d9cdee")], x1=0, y1=0, x2=1, y2=0)
        cx = w / 2
        parts = [
            el("rect", x=cx - 7, y=h * 0.5, width=14, height=h * 0.46, rx=7, fill=handle, stroke="#a898c4",
               stroke_width=1.5),
            el("ellipse", cx=cx, cy=h * 0.34, rx=w * 0.44, ry=h * 0.28, fill=sponge, stroke=dark, stroke_width=2),
        ]
        if bristles:
            for i in range(9):
                x = cx - w * 0.34 + i * w * 0.085
                parts.append(el("path", d=f"M{fmt(x)},{fmt(h * 0.2)} l0,{fmt(-h * 0.14)}", stroke=dark,
                                stroke_width=2.2, stroke_linecap="round"))
        parts.append(el("ellipse", cx=cx - w * 0.12, cy=h * 0.24, rx=w * 0.16, ry=h * 0.07, fill=P.WHITE, opacity=0.6))
        return "".join(parts)
    return draw


def hand_shower(svg, w, h):
    """The hose in the hand: a round head at the upper left facing the face, the handle and the hose
    running down to the right."""
    metal = svg.linear([(0, P.WHITE), (0.5, "#ddd6ee"), (1, "#a99bbd")])
    hx, hy = w / 2 - 40, h / 2 - 20
    parts = [
        el("path", d=f"M{fmt(hx + 20)},{fmt(hy + 16)} L{fmt(w * 0.78)},{fmt(h * 0.66)} Q{fmt(w * 0.9)},{fmt(h * 0.8)} "
                     f"{fmt(w * 0.8)},{fmt(h - 4)}", fill="none", stroke="#8d7fa3", stroke_width=13,
           stroke_linecap="round"),
        el("path", d=f"M{fmt(hx + 20)},{fmt(hy + 16)} L{fmt(w * 0.78)},{fmt(h * 0.66)} Q{fmt(w * 0.9)},{fmt(h * 0.8)} "
                     f"{fmt(w * 0.8)},{fmt(h - 4)}", fill="none", stroke=metal, stroke_width=9, stroke_linecap="round"),
        el("circle", cx=hx, cy=hy, r=23, fill=metal, stroke="#8d7fa3", stroke_width=2),
        el("circle", cx=hx, cy=hy, r=16, fill=P.SKY_BLUE, stroke=P.SKY_BLUE_DARK, stroke_width=1.5),
    ]
    for i in range(7):
        a = i * math.tau / 7
        parts.append(el("circle", cx=round(hx + 9 * math.cos(a), 2), cy=round(hy + 9 * math.sin(a), 2), r=1.8,
                        fill=P.WHITE))
    parts.append(el("circle", cx=hx, cy=hy, r=2, fill=P.WHITE))
    return "".join(parts)


def resting_hose(svg, w, h):
    """The hand shower lying on the table, its hose in a loose coil."""
    metal = svg.linear([(0, P.WHITE), (0.5, "#ddd6ee"), (1, "#a99bbd")])
    coil = f"M{fmt(w * 0.3)},{fmt(h * 0.55)} C{fmt(w * 0.45)},{fmt(h * 0.95)} {fmt(w * 0.95)},{fmt(h * 0.95)} " \
           f"{fmt(w * 0.92)},{fmt(h * 0.5)} C{fmt(w * 0.9)},{fmt(h * 0.15)} {fmt(w * 0.55)},{fmt(h * 0.2)} " \
           f"{fmt(w * 0.62)},{fmt(h * 0.55)} C{fmt(w * 0.68)},{fmt(h * 0.8)} {fmt(w * 0.86)},{fmt(h * 0.72)} " \
           f"{fmt(w + 4)},{fmt(h * 0.62)}"
    hx, hy = w * 0.2, h * 0.45
    parts = [shadow(svg, w / 2, h - 8, w * 0.46, 6),
             el("path", d=coil, fill="none", stroke="#8d7fa3", stroke_width=11, stroke_linecap="round"),
             el("path", d=coil, fill="none", stroke=metal, stroke_width=7, stroke_linecap="round"),
             el("path", d=f"M{fmt(hx)},{fmt(hy)} L{fmt(w * 0.33)},{fmt(h * 0.57)}", stroke="#8d7fa3",
                stroke_width=15, stroke_linecap="round"),
             el("path", d=f"M{fmt(hx)},{fmt(hy)} L{fmt(w * 0.33)},{fmt(h * 0.57)}", stroke=metal, stroke_width=11,
                stroke_linecap="round"),
             el("ellipse", cx=hx, cy=hy, rx=21, ry=17, fill=metal, stroke="#8d7fa3", stroke_width=2),
             el("ellipse", cx=hx, cy=hy, rx=14, ry=11, fill=P.SKY_BLUE, stroke=P.SKY_BLUE_DARK, stroke_width=1.5)]
    for i in range(6):
        a = i * math.tau / 6
        parts.append(el("circle", cx=round(hx + 7 * math.cos(a), 2), cy=round(hy + 5.5 * math.sin(a), 2), r=1.5,
                        fill=P.WHITE))
    return "".join(parts)


def tweezers(state):
    """Tweezers lying across, tips at the left; the tips sit 60 units left of the centre."""
    def draw(svg, w, h):
        metal = svg.linear([(0, P.WHITE), (0.5, P.PINK_LIGHT), (1, P.PINK)])
        cy = h / 2
        back = (w / 2 + 62, cy + 3)
        gap = {"open": 6, "closed": 0.6, "table": 4}[state]
        tip_x = w / 2 - 64
        parts = [] if state != "table" else [shadow(svg, w / 2, cy + 9, w * 0.44, 4)]
        for s in (-1, 1):
            tip_y = cy - 10 + s * gap
            d = f"M{fmt(back[0])},{fmt(back[1] + s * 2)} L{fmt(tip_x + 14)},{fmt(tip_y + s * 1.5)} L{fmt(tip_x)},{fmt(tip_y)}"
            parts.append(el("path", d=d, fill="none", stroke=P.PINK_DARK, stroke_width=7, stroke_linecap="round",
                            stroke_linejoin="round"))
            parts.append(el("path", d=d, fill="none", stroke=metal, stroke_width=4.5, stroke_linecap="round",
                            stroke_linejoin="round"))
        parts.append(el("circle", cx=back[0] - 4, cy=back[1], r=5, fill=P.PINK, stroke=P.PINK_DARK, stroke_width=1.5))
        parts.append(el("path", d=f"M{fmt(w / 2 - 20)},{fmt(cy - 6)} L{fmt(w / 2 + 40)},{fmt(cy - 1)}", stroke=P.WHITE,
                        stroke_width=1.4, stroke_linecap="round", opacity=0.8))
        return "".join(parts)
    return draw


def plate(svg, w, h):
    rim = svg.radial([(0, P.WHITE), (0.8, "#f6f0ff"), (1, "#dcd0f0")])
    return "".join([shadow(svg, w / 2, h / 2 + 6, w * 0.47, h * 0.4),
                    el("ellipse", cx=w / 2, cy=h / 2, rx=w / 2 - 2, ry=h / 2 - 3, fill=rim, stroke="#b9abcd",
                       stroke_width=2),
                    el("ellipse", cx=w / 2, cy=h / 2 + 1, rx=w * 0.36, ry=h * 0.3, fill="none", stroke="#e3daf2",
                       stroke_width=2)])


def spray_bottle(svg, w, h):
    glass = svg.linear([(0, "#d9f2ff"), (1, P.SKY_BLUE)], x1=0, y1=0, x2=1, y2=0)
    water = svg.linear([(0, "#a8dcff"), (1, P.SKY_BLUE_DARK)])
    cx = w / 2
    return "".join([
        shadow(svg, cx, h - 5, w * 0.4, 4),
        el("rect", x=cx - w * 0.36, y=h * 0.34, width=w * 0.72, height=h * 0.62, rx=12, fill=glass,
           stroke=P.SKY_BLUE_DARK, stroke_width=2),
        el("rect", x=cx - w * 0.3, y=h * 0.56, width=w * 0.6, height=h * 0.36, rx=9, fill=water, opacity=0.7),
        el("rect", x=cx - 8, y=h * 0.2, width=16, height=h * 0.16, rx=3, fill=P.WHITE, stroke="#a898c4",
           stroke_width=1.5),
        el("path", d=f"M{fmt(cx - 12)},{fmt(h * 0.2)} L{fmt(cx + 8)},{fmt(h * 0.2)} L{fmt(cx + 8)},{fmt(h * 0.08)} "
                     f"L{fmt(cx - 16)},{fmt(h * 0.08)} Q{fmt(cx - 20)},{fmt(h * 0.08)} {fmt(cx - 20)},{fmt(h * 0.13)} Z",
           fill=P.MINT, stroke=P.MINT_DARK, stroke_width=1.5, stroke_linejoin="round"),
        el("path", d=f"M{fmt(cx + 6)},{fmt(h * 0.22)} q10,6 6,20", fill="none", stroke=P.MINT_DARK, stroke_width=3,
           stroke_linecap="round"),
        el("path", d=sparkle_d(cx, h * 0.7, 7), fill=P.WHITE, opacity=0.9),
        el("rect", x=cx - w * 0.28, y=h * 0.38, width=6, height=h * 0.4, rx=3, fill=P.WHITE, opacity=0.5),
    ])


def compact(svg, w, h):
    """An open powder compact: the lid with its mirror behind, the pressed powder in front."""
    case = svg.linear([(0, P.SUN_LIGHT), (1, P.SUN_DARK)])
    powder = svg.radial([(0, "#ffe6da"), (1, "#f6c3b0")], cx=0.4, cy=0.4, r=0.7)
    mirror = svg.linear([(0, "#ffffff"), (1, "#cdbdff")], x1=0, y1=0, x2=1, y2=1)
    cx = w / 2
    return "".join([
        shadow(svg, cx, h - 6, w * 0.44, 5),
        el("ellipse", cx=cx, cy=h * 0.3, rx=w * 0.38, ry=h * 0.26, fill=case, stroke=P.SUN_DARK, stroke_width=2),
        el("ellipse", cx=cx, cy=h * 0.3, rx=w * 0.31, ry=h * 0.2, fill=mirror),
        el("ellipse", cx=cx, cy=h * 0.68, rx=w * 0.44, ry=h * 0.26, fill=case, stroke=P.SUN_DARK, stroke_width=2),
        el("ellipse", cx=cx, cy=h * 0.66, rx=w * 0.36, ry=h * 0.19, fill=powder, stroke="#e8a890", stroke_width=1),
        el("path", d=sparkle_d(cx - w * 0.1, h * 0.25, 6), fill=P.WHITE),
    ])


def puff(svg, w, h):
    """A fluffy powder puff with a ribbon loop."""
    fluff = svg.radial([(0, P.WHITE), (0.6, "#ffe9f2"), (1, P.PINK_LIGHT)], cx=0.4, cy=0.35, r=0.7)
    cx, cy = w / 2, h * 0.56
    bumps = [(cx + math.cos(a) * w * 0.36, cy + math.sin(a) * h * 0.32) for a in (i * math.tau / 14 for i in range(14))]
    return "".join([
        el("path", d=f"M{fmt(cx - 9)},{fmt(h * 0.3)} Q{fmt(cx)},{fmt(h * 0.02)} {fmt(cx + 9)},{fmt(h * 0.3)}",
           fill="none", stroke=P.PINK_DARK, stroke_width=5, stroke_linecap="round"),
        el("path", d=path_d(bumps), fill=fluff, stroke=P.PINK, stroke_width=2),
        el("path", d=f"M{fmt(cx - w * 0.3)},{fmt(cy)} Q{fmt(cx)},{fmt(cy + 7)} {fmt(cx + w * 0.3)},{fmt(cy)}",
           fill="none", stroke=P.PINK, stroke_width=4, opacity=0.6),
        el("ellipse", cx=cx - w * 0.12, cy=cy - h * 0.12, rx=w * 0.12, ry=h * 0.06, fill=P.WHITE, opacity=0.8),
    ])
