"""Full-screen backdrops, the title and the home scene's pieces."""

import random

from . import character as C
from . import palette as P
from .character import rounded_star_d
from .svg import SERIF_FONT, TITLE_FONT, Svg, el, fit_size, fmt, group, label, text
from .ui import pill, sparkle_d

W, H = 450, 712
GAME_TITLE = "Ravella"
GAME_SUBTITLE = "BEAUTY SALON"


def night_sky(width=W, height=H):
    svg = Svg(width, height)
    sky = svg.linear([(0, P.NIGHT_TOP), (0.38, P.NIGHT_MID), (0.62, P.NIGHT_LOW), (0.8, P.NIGHT_GLOW)])
    svg.add(el("rect", x=0, y=0, width=width, height=height, fill=sky))
    glow = svg.radial([(0, "#ffe3c4", 0.7), (1, "#ffe3c4", 0)], cx=0.5, cy=0.5, r=0.5)
    svg.add(el("ellipse", cx=width / 2, cy=height * 0.7, rx=width * 0.8, ry=height * 0.18, fill=glow))
    # moon with its halo
    halo = svg.radial([(0, "#fff4d6", 0.55), (1, "#fff4d6", 0)])
    mx, my = width * 0.885, height * 0.105
    svg.add(el("circle", cx=mx, cy=my, r=58, fill=halo))
    moon = svg.radial([(0, "#fffbea"), (1, "#ffe7a8")], cx=0.4, cy=0.35, r=0.7)
    svg.add(el("circle", cx=mx, cy=my, r=24, fill=moon))
    for dx, dy, r in ((-8, -6, 4.5), (7, 5, 3), (-3, 10, 2.2)):
        svg.add(el("circle", cx=mx + dx, cy=my + dy, r=r, fill="#f5d98e", opacity=0.6))
    rng = random.Random("sky")
    for _ in range(70):
        x, y = rng.uniform(0, width), rng.uniform(0, height * 0.55)
        r = rng.choice((0.8, 1.0, 1.2, 1.6))
        svg.add(el("circle", cx=x, cy=y, r=r, fill=P.WHITE, opacity=round(rng.uniform(0.45, 0.95), 2)))
    for x, y, r in ((0.12, 0.3, 7), (0.6, 0.27, 5.5), (0.33, 0.42, 4.5), (0.94, 0.5, 5), (0.07, 0.52, 4)):
        svg.add(el("path", d=sparkle_d(width * x, height * y, r), fill="#fff8dc", opacity=0.9))
    # soft clouds low in the sky
    cloud = svg.linear([(0, "#f7c6dd", 0.85), (1, "#e8a3c6", 0.85)])
    for cx, cy, s in ((70, 0.58, 1.0), (300, 0.55, 1.3), (420, 0.62, 0.9)):
        svg.add(cloud_shape(cx, height * cy, s, cloud))
    return svg.render()


def sunset_sky(width=W, height=H):
    """The same evening an hour earlier: the sun going down, the first stars out."""
    svg = Svg(width, height)
    sky = svg.linear([(0, P.LAVENDER_DARK), (0.3, P.LAVENDER), (0.5, P.PINK), (0.66, P.CORAL), (0.8, P.SUN_LIGHT)])
    svg.add(el("rect", x=0, y=0, width=width, height=height, fill=sky))
    # Low on the left, between the title and the models, where every screen shows it.
    sx, sy = width * 0.2, height * 0.3
    halo = svg.radial([(0, P.SUN_LIGHT, 0.8), (1, P.SUN_LIGHT, 0)])
    svg.add(el("circle", cx=sx, cy=sy, r=90, fill=halo))
    sun = svg.radial([(0, P.SUN_LIGHT), (1, P.SUN)], cx=0.4, cy=0.35, r=0.7)
    svg.add(el("circle", cx=sx, cy=sy, r=34, fill=sun))
    rng = random.Random("sunset")
    for _ in range(24):
        x, y = rng.uniform(0, width), rng.uniform(0, height * 0.28)
        svg.add(el("circle", cx=x, cy=y, r=rng.choice((0.8, 1.0, 1.4)), fill=P.WHITE,
                   opacity=round(rng.uniform(0.4, 0.85), 2)))
    cloud = svg.linear([(0, P.SUN_LIGHT, 0.9), (1, P.PINK_LIGHT, 0.9)])
    for cx, cy, s in ((90, 0.4, 1.1), (330, 0.33, 1.4), (250, 0.52, 0.9), (430, 0.47, 0.8)):
        svg.add(cloud_shape(cx, height * cy, s, cloud))
    return svg.render()


def cloud_shape(cx, cy, s, fill):
    parts = []
    for dx, dy, r in ((-30, 4, 16), (-10, -6, 22), (14, -2, 19), (34, 6, 13), (0, 8, 18)):
        parts.append(el("circle", cx=cx + dx * s, cy=cy + dy * s, r=r * s, fill=fill))
    return group(parts, opacity=0.75)


def plane(width=120, height=56):
    """A little propeller plane facing right; the game mirrors it to fly right to left."""
    svg = Svg(width, height)
    s = width / 120
    body = svg.linear([(0, P.WHITE), (1, "#d9cdee")])
    wing = svg.linear([(0, P.PINK_LIGHT), (1, P.PINK)])
    parts = [
        el("path", d="M18,22 L8,8 L20,8 L34,22 Z", fill=wing, stroke=P.PINK_DARK, stroke_width=1.5, stroke_linejoin="round"),
        el("path", d="M14,24 C14,17 60,14 86,18 C100,20 106,24 106,28 C106,33 98,36 84,37 C60,38 20,36 14,30 Z",
           fill=body, stroke="#a898c4", stroke_width=1.8),
        el("path", d="M40,27 L70,27 L60,46 L48,46 Z", fill=wing, stroke=P.PINK_DARK, stroke_width=1.5,
           stroke_linejoin="round"),
        el("path", d="M76,20 C80,16 92,17 96,22 L80,24 Z", fill=P.SKY_BLUE, stroke=P.SKY_BLUE_DARK, stroke_width=1.2),
        el("circle", cx=52, cy=24, r=2.6, fill=P.SKY_BLUE),
        el("circle", cx=62, cy=24, r=2.6, fill=P.SKY_BLUE),
        el("circle", cx=42, cy=24, r=2.6, fill=P.SKY_BLUE),
        el("path", d="M16,30 C40,34 80,34 104,29", fill="none", stroke=P.PINK, stroke_width=2.2),
        el("circle", cx=107, cy=28, r=3.5, fill=P.SUN, stroke=P.SUN_DARK, stroke_width=1),
        el("ellipse", cx=110, cy=28, rx=2.2, ry=14, fill="#ffffff", opacity=0.55),
        el("circle", cx=8, cy=26, r=2, fill="#fff3b0"),
    ]
    glow = svg.radial([(0, "#fff3b0", 0.9), (1, "#fff3b0", 0)])
    parts.insert(0, el("circle", cx=8, cy=26, r=8, fill=glow))
    svg.add(group(parts, transform=f"scale({fmt(s)})"))
    return svg.render()


# The salon's own colours: its wall, the wall's edge, the awning's stripes and their edge, the sign's
# edge and its heart.
SALON_COLOURS = {
    "pink": {"wall": ("#ffd9e8", "#f3b3cf"), "wall_edge": "#d98cb0", "stripe": P.PINK, "stripe_edge": "#e06a9c",
             "sign_edge": P.PINK_DARK, "heart": P.PINK},
    "mint": {"wall": (P.tint(P.MINT_LIGHT, 0.6), P.MINT_LIGHT), "wall_edge": P.MINT_DARK, "stripe": P.MINT,
             "stripe_edge": P.MINT_DARK, "sign_edge": P.MINT_DARK, "heart": P.MINT},
}


def salon_front(width=W, height=H, colours="pink"):
    """Hills, the lit salon and the plaza the models stand on; the sky shows through above."""
    c = SALON_COLOURS[colours]
    svg = Svg(width, height)
    hills_far = svg.linear([(0, "#8a5fa8"), (1, "#6b4a94")])
    hills_near = svg.linear([(0, "#6f4f9e"), (1, "#54407f")])
    svg.add(el("path", d=f"M0,430 C60,395 120,405 170,420 C230,380 320,390 360,412 C400,398 430,400 {W},410 L{W},520 L0,520 Z",
               fill=hills_far))
    svg.add(el("path", d=f"M0,455 C80,430 140,445 200,452 C280,430 360,440 {W},450 L{W},520 L0,520 Z", fill=hills_near))
    # little houses with warm windows on the hills
    for x, y, s in ((40, 430, 0.8), (392, 436, 0.75), (420, 425, 0.6)):
        svg.add(group([el("rect", x=-12, y=-14, width=24, height=18, fill="#4a3870"),
                       el("path", d="M-15,-13 L0,-26 L15,-13 Z", fill="#3d2d60"),
                       el("rect", x=-6, y=-9, width=6, height=6, fill="#ffd98a")],
                      transform=f"translate({x} {y}) scale({fmt(s)})"))
    # the salon
    wall = svg.linear([(0, c["wall"][0]), (1, c["wall"][1])])
    roof = svg.linear([(0, P.LAVENDER), (1, P.LAVENDER_DARK)])
    x0, x1, top, floor = 55, 395, 330, 492
    svg.add(el("rect", x=x0, y=top, width=x1 - x0, height=floor - top, fill=wall, stroke=c["wall_edge"], stroke_width=2))
    svg.add(el("path", d=f"M{x0 - 14},{top} L{x0 + 10},{top - 38} L{x1 - 10},{top - 38} L{x1 + 14},{top} Z", fill=roof,
               stroke=P.LAVENDER_DARK, stroke_width=2, stroke_linejoin="round"))
    # sign board with a heart on the roof
    svg.add(el("rect", x=185, y=top - 64, width=80, height=34, rx=12, fill=P.CREAM, stroke=c["sign_edge"], stroke_width=2.5))
    svg.add(el("path", d="M225,286 C215,277 217,268 225,273 C233,268 235,277 225,286 Z", fill=c["heart"]))
    # awning
    stripes = []
    n = 10
    wdt = (x1 - x0 + 20) / n
    for i in range(n):
        color = c["stripe"] if i % 2 == 0 else P.WHITE
        xa = x0 - 10 + i * wdt
        stripes.append(el("path", d=f"M{fmt(xa)},{top + 2} L{fmt(xa + wdt)},{top + 2} L{fmt(xa + wdt)},{top + 30} "
                                    f"Q{fmt(xa + wdt / 2)},{top + 42} {fmt(xa)},{top + 30} Z",
                          fill=color, stroke=c["stripe_edge"], stroke_width=1.2))
    svg.add(group(stripes))
    # glowing windows and door
    light = svg.linear([(0, "#fff3c9"), (1, "#ffc98f")])
    for wx in (75, 305):
        svg.add(el("rect", x=wx, y=top + 52, width=70, height=70, rx=10, fill=light, stroke=P.CREAM, stroke_width=4))
        svg.add(el("path", d=f"M{wx + 35},{top + 52} L{wx + 35},{top + 122} M{wx},{top + 87} L{wx + 70},{top + 87}",
                   stroke=P.CREAM, stroke_width=3))
        svg.add(el("ellipse", cx=wx + 35, cy=top + 124, rx=40, ry=7, fill="#a5d66f", stroke="#7fb44c", stroke_width=1.5))
        for fx in (wx + 8, wx + 22, wx + 48, wx + 62):
            svg.add(el("circle", cx=fx, cy=top + 119, r=4, fill=P.PINK_LIGHT if fx % 2 else P.SUN_LIGHT))
    svg.add(el("path", d=f"M195,{floor} L195,{top + 60} Q225,{top + 40} 255,{top + 60} L255,{floor} Z", fill=light,
               stroke=P.CREAM, stroke_width=4))
    # street lamps
    for lx in (22, 428):
        lamp_glow = svg.radial([(0, "#fff1b8", 0.8), (1, "#fff1b8", 0)])
        svg.add(el("circle", cx=lx, cy=388, r=30, fill=lamp_glow))
        svg.add(el("rect", x=lx - 2.5, y=392, width=5, height=100, fill="#4b3a78"))
        svg.add(el("circle", cx=lx, cy=388, r=9, fill="#fff6cf", stroke="#4b3a78", stroke_width=2.5))
    # the plaza
    floor_fill = svg.linear([(0, "#c79ad6"), (0.35, "#e7b9d9"), (1, "#f6d3e0")])
    svg.add(el("rect", x=0, y=floor, width=width, height=height - floor, fill=floor_fill))
    for i in range(1, 7):
        y = floor + (height - floor) * (i / 7) ** 1.6
        svg.add(el("path", d=f"M0,{fmt(y)} L{width},{fmt(y)}", stroke=P.WHITE, stroke_width=1.2, opacity=0.35))
    for i in range(-6, 7):
        svg.add(el("path", d=f"M{fmt(width / 2 + i * 22)},{floor} L{fmt(width / 2 + i * 90)},{height}", stroke=P.WHITE,
                   stroke_width=1.2, opacity=0.3))
    svg.add(el("path", d=f"M0,{floor} L{width},{floor}", stroke="#b583c6", stroke_width=3))
    # bushes along the wall
    bush = svg.linear([(0, "#9fe0a0"), (1, "#5fb27a")])
    for bx in (40, 170, 280, 410):
        for dx, dy, r in ((-14, 4, 14), (0, -4, 18), (14, 4, 14)):
            svg.add(el("circle", cx=bx + dx, cy=floor - 8 + dy, r=r, fill=bush, stroke="#4f9a68", stroke_width=1.5))
        svg.add(el("circle", cx=bx - 4, cy=floor - 16, r=3, fill=P.PINK_LIGHT))
    return svg.render()


TITLE_SIZE = (300, 126)   # the units the title is drawn in


def title(width, height):
    """The game's name over its ribbon, drawn in TITLE_SIZE and scaled to fit width x height."""
    svg = Svg(width, height)
    w, h = TITLE_SIZE
    s = min(width / w, height / h)
    place = f"translate({fmt((width - w * s) / 2)} {fmt((height - h * s) / 2)}) scale({fmt(s)})"
    svg.add(group([title_art(svg)], transform=place))
    return svg.render()


def title_art(svg):
    width = TITLE_SIZE[0]
    out = []
    fill = svg.linear([(0, "#ffd1e6"), (0.5, P.PINK), (1, P.PINK_DARK)])
    size = 70
    y = 66
    out.append(text(width / 2, y + 5, GAME_TITLE, size, P.INK, TITLE_FONT, stroke=P.INK, stroke_width=14,
                    stroke_linejoin="round", opacity=0.3))
    out.append(text(width / 2, y, GAME_TITLE, size, P.WHITE, TITLE_FONT, stroke=P.WHITE, stroke_width=14,
                    stroke_linejoin="round"))
    out.append(text(width / 2, y, GAME_TITLE, size, fill, TITLE_FONT, stroke=P.PINK_DARK, stroke_width=2))
    out.append(el("path", d=rounded_star_d(width / 2 + 118, 18, 12, 5.5), fill=P.SUN, stroke=P.SUN_DARK, stroke_width=1.5))
    out.append(el("path", d=sparkle_d(width / 2 - 122, 22, 8), fill=P.WHITE))
    # ribbon
    rw, rh, ry = 196, 32, 84
    rx = (width - rw) / 2
    ribbon = svg.linear([(0, P.LAVENDER_LIGHT), (1, P.LAVENDER)])
    for s in (-1, 1):
        ex = width / 2 + s * (rw / 2 + 16)
        out.append(el("path", d=f"M{fmt(width / 2 + s * (rw / 2 - 6))},{ry + 6} L{fmt(ex)},{ry + 6} "
                                f"L{fmt(ex - s * 9)},{ry + 21} L{fmt(ex)},{ry + 36} L{fmt(width / 2 + s * (rw / 2 - 6))},{ry + 36} Z",
                      fill=P.LAVENDER_DARK, stroke=P.shade(P.LAVENDER_DARK, 0.2), stroke_width=1.5, stroke_linejoin="round"))
    out.append(el("rect", x=rx, y=ry, width=rw, height=rh, rx=9, fill=ribbon, stroke=P.LAVENDER_DARK, stroke_width=2))
    out.append(text(width / 2, ry + 22.5, GAME_SUBTITLE, 18, P.WHITE, SERIF_FONT, letter_spacing=3))
    return "".join(out)


def model_button_label_size(models, width, height):
    """One label size for the row of model buttons: the largest at which every name fits its pill."""
    _, free = model_button_label_place(width, height)
    return min(fit_size(m.name, free, 19) for m in models)


def model_button_label_place(width, height):
    """Centre and width of the pill's part right of the portrait, where the name goes."""
    left = height - 2            # the portrait's right edge, and a little air
    right = width - height * 0.1  # before the pill's round end narrows below the letters
    return (left + right) / 2, right - left


def model_button(m, face, width, height, label_size):
    """The model's badge and name on a pill; the whole button is one big tap target."""
    svg = Svg(width, height)
    pad = 2
    svg.add(pill(svg, pad + 12, pad + 6, width - 2 * pad - 12, height - 2 * pad - 10, face))
    r = height / 2 - 2
    cx, cy = r + 2, height / 2 - 1
    clip = svg.clip(f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r - 3)}"/>')
    bg = svg.radial([(0, P.WHITE), (1, P.tint(P.FACES[face][1], 0.5))], cx=0.5, cy=0.35, r=0.7)
    s = (r * 2) / 175
    bust = group([C.head_back(svg, m),
                  el("path", d="M-14,50 L-14,78 Q-50,80 -64,110 L64,110 Q50,80 14,78 L14,50 Z", fill=m.skin,
                     stroke=m.skin_shade, stroke_width=2),
                  el("path", d="M-70,120 Q-56,84 -20,80 Q0,92 20,80 Q56,84 70,120 Z", fill=m.top,
                     stroke=P.shade(m.top, 0.3), stroke_width=2),
                  C.head_front(svg, m)],
                 transform=f"translate({fmt(cx)} {fmt(cy + r * 0.12)}) scale({fmt(s)})")
    svg.add(el("circle", cx=cx, cy=cy + 2, r=r, fill=P.INK, opacity=0.25))
    svg.add(el("circle", cx=cx, cy=cy, r=r, fill=P.WHITE))
    svg.add(el("circle", cx=cx, cy=cy, r=r - 3, fill=bg))
    svg.add(group([bust], clip_path=clip))
    svg.add(el("circle", cx=cx, cy=cy, r=r - 3, fill="none", stroke=P.FACES[face][2], stroke_width=1.5))
    tx, _ = model_button_label_place(width, height)
    svg.add(label(svg, tx, height / 2 + label_size * 0.36, m.name, label_size, outline=P.FACES[face][2]))
    return svg.render()


def stage(width=W, height=H):
    """The show stage: velvet curtains, spotlights and a glossy floor."""
    svg = Svg(width, height)
    back = svg.linear([(0, "#3a1f5e"), (0.6, "#5a2d7a"), (1, "#7a3c86")])
    svg.add(el("rect", x=0, y=0, width=width, height=height, fill=back))
    # a starry backdrop cloth
    rng = random.Random("stage")
    for _ in range(40):
        x, y = rng.uniform(60, width - 60), rng.uniform(80, 460)
        svg.add(el("path", d=sparkle_d(x, y, rng.uniform(2, 4.5)), fill="#ffe9b0", opacity=round(rng.uniform(0.35, 0.8), 2)))
    # spotlight cones
    beam = svg.linear([(0, "#fff4d6", 0.5), (1, "#fff4d6", 0)])
    svg.add(el("path", d=f"M200,0 L250,0 L{width - 40},560 L40,560 Z", fill=beam))
    # floor
    floor = svg.linear([(0, "#ff9cc6"), (0.4, "#e56aa6"), (1, "#b84a8c")])
    svg.add(el("path", d=f"M0,520 L{width},520 L{width},{height} L0,{height} Z", fill=floor))
    svg.add(el("ellipse", cx=width / 2, cy=560, rx=170, ry=30, fill="#fff0f7", opacity=0.45))
    svg.add(el("ellipse", cx=width / 2, cy=560, rx=120, ry=18, fill="#ffffff", opacity=0.35))
    svg.add(el("rect", x=0, y=512, width=width, height=14, fill=P.SUN, stroke=P.SUN_DARK, stroke_width=2))
    for i in range(12):
        svg.add(el("circle", cx=20 + i * 37.5, cy=519, r=3.5, fill="#fffbe6"))
    # curtains
    curtain = svg.linear([(0, "#e0457f"), (0.5, "#c22a66"), (1, "#8e1c4d")], x1=0, y1=0, x2=1, y2=0)
    for s in (-1, 1):
        x_edge = 0 if s < 0 else width
        inner = 95 if s < 0 else width - 95
        d = (f"M{x_edge},0 L{inner},0 C{inner - s * 10},180 {inner + s * 30},360 {inner - s * 5},520 "
             f"L{x_edge},520 Z")
        svg.add(el("path", d=d, fill=curtain, stroke="#7a1640", stroke_width=2))
        for k in range(1, 4):
            fx = x_edge - s * k * 22
            svg.add(el("path", d=f"M{fx},0 C{fx - s * 6},200 {fx + s * 10},380 {fx},520", fill="none",
                       stroke="#ff7aa8", stroke_width=3, opacity=0.4))
        tie_x = 42 if s < 0 else width - 42
        svg.add(el("rect", x=tie_x - 46, y=292, width=92, height=14, rx=7, fill=P.SUN, stroke=P.SUN_DARK,
                   stroke_width=2))
        svg.add(el("circle", cx=tie_x - s * 40, cy=299, r=9, fill=P.SUN_LIGHT, stroke=P.SUN_DARK, stroke_width=2))
    valance = svg.linear([(0, "#ef5a92"), (1, "#b8235d")])
    scallops = " ".join(f"Q{fmt(i * 45 + 22.5)},{fmt(98)} {fmt((i + 1) * 45)},70" for i in range(10))
    svg.add(el("path", d=f"M0,0 L{width},0 L{width},70 L0,70 Z", fill=valance))
    svg.add(el("path", d=f"M0,70 {scallops} L{width},60 L0,60 Z", fill=valance, stroke="#7a1640", stroke_width=2))
    svg.add(el("path", d=f"M0,64 L{width},64", stroke=P.SUN, stroke_width=4))
    # bulbs along the valance
    for i in range(10):
        svg.add(el("circle", cx=22.5 + i * 45, cy=86, r=4, fill="#fff6cf", stroke=P.SUN_DARK, stroke_width=1))
    return svg.render()

