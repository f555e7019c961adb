"""The three models, drawn by one parametric generator so every view of a model matches.

Everything is drawn in head units: the face is 100 wide, centred on (0, 0), the eyes sit on
y = 6 and the chin near y = 60. A view scales and moves that space into its image.
"""

import math
import random
from dataclasses import dataclass

from . import palette as P
from .svg import Svg, el, fmt, group, path_d


@dataclass(frozen=True)
class Face:
    cheek: float   # half width at the cheekbones
    jaw: float     # how far down the jaw stays wide
    chin: float    # half width of the chin's curve
    chin_y: float  # lowest point of the chin


@dataclass(frozen=True)
class Model:
    key: str
    name: str
    skin: str
    skin_shade: str
    face: Face
    eyes: str
    lips: str
    hair_style: str
    hair: str
    hair_light: str
    hair_dark: str
    top: str
    top_emblem: str
    pants: str
    shoes: str
    board: str
    board_stripe: str
    arms: tuple = ("down", "down")   # image-left arm, image-right arm: "down", "hip" or "wave"


MODELS = {
    "jessie": Model(
        key="jessie", name="Jessie", skin="#fcdcc6", skin_shade="#eab495",
        face=Face(cheek=47, jaw=28, chin=22, chin_y=62), eyes="#4aa3e8", lips="#f06d8f",
        hair_style="waves", hair="#f7c65a", hair_light="#ffe9a3", hair_dark="#d9973a",
        top=P.PINK, top_emblem="heart", pants=P.SKY_BLUE, shoes=P.WHITE,
        board=P.LAVENDER, board_stripe=P.SUN, arms=("wave", "down")),
    "ashley": Model(
        key="ashley", name="Ashley", skin="#e9b48c", skin_shade="#c98d64",
        face=Face(cheek=48, jaw=16, chin=11, chin_y=64), eyes="#3fae6f", lips="#e0566f",
        hair_style="bob", hair="#c2562f", hair_light="#ee8a55", hair_dark="#8f3520",
        top=P.MINT, top_emblem="flower", pants=P.LAVENDER, shoes=P.PINK,
        board=P.CORAL, board_stripe=P.WHITE, arms=("down", "hip")),
    "nicki": Model(
        key="nicki", name="Nicki", skin="#9a6342", skin_shade="#774a2f",
        face=Face(cheek=50, jaw=38, chin=30, chin_y=58), eyes="#8a5a2b", lips="#c94f72",
        hair_style="puffs", hair="#3b2a26", hair_light="#6b4a3e", hair_dark="#21160f",
        top=P.SUN, top_emblem="star", pants=P.CORAL, shoes=P.MINT,
        board=P.MINT, board_stripe=P.PINK, arms=("hip", "hip")),
}

EYE_Y = 6
EYE_X = 21
EYE_HALF = 13


# --- face -----------------------------------------------------------------------------------

def face_path(f):
    c, j, k, y = f.cheek, f.jaw, f.chin, f.chin_y
    return (f"M{-c},-6 C{-c},-58 {c},-58 {c},-6 "
            f"C{c},{j} {k},{y} 0,{y} C{-k},{y} {-c},{j} {-c},-6 Z")


def skin_fill(svg, m):
    """The face's gradient, in head units, so any shape filled with it matches the face exactly."""
    f = m.face
    top, bottom = -45, f.chin_y
    w, h = 2 * f.cheek, bottom - top
    return svg.radial([(0, P.tint(m.skin, 0.25)), (0.7, m.skin), (1, P.mix(m.skin, m.skin_shade, 0.5))],
                      cx=-f.cheek + 0.45 * w, cy=top + 0.4 * h, r=0.65 * max(w, h), user=True)



def eye_corners(side):
    """Inner and outer corner of the right (side 1) or left (side -1) eye, outer one a bit higher."""
    cx = EYE_X * side
    return (cx - EYE_HALF * side * 0.95, EYE_Y + 1.5), (cx + EYE_HALF * side, EYE_Y - 1.5)


def eye_curve(side, lift):
    """Cubic from inner to outer corner; lift 17 is the open upper lid, -9 the lower lid."""
    (ix, iy), (ox, oy) = eye_corners(side)
    cx = EYE_X * side
    return (ix, iy), (cx - 6 * side, EYE_Y - lift), (cx + 7 * side, EYE_Y - lift - 1), (ox, oy)


def curve_d(c, move=True):
    (ax, ay), (b1x, b1y), (b2x, b2y), (ex, ey) = c
    start = f"M{fmt(ax)},{fmt(ay)} " if move else ""
    return start + f"C{fmt(b1x)},{fmt(b1y)} {fmt(b2x)},{fmt(b2y)} {fmt(ex)},{fmt(ey)}"


def reversed_curve(c):
    return c[3], c[2], c[1], c[0]


UPPER_LIFT = 17
LOWER_LIFT = -10
LID_CREASE_LIFT = UPPER_LIFT + 4   # clear of the open lash line's 3-unit stroke


def eye_shape_d(side):
    top = eye_curve(side, UPPER_LIFT)
    bottom = reversed_curve(eye_curve(side, LOWER_LIFT))
    return curve_d(top) + " " + curve_d(bottom, move=False)[0:] + " Z"


def eye(svg, m, side, lid=0.0):
    """One eye; lid 0 is open, 1 closed (the upper lid comes down to the lower lash line)."""
    cx = EYE_X * side
    shape = eye_shape_d(side)
    edge = eye_curve(side, UPPER_LIFT + (LOWER_LIFT - UPPER_LIFT) * lid)
    iris = svg.radial([(0, P.tint(m.eyes, 0.45)), (0.55, m.eyes), (1, P.shade(m.eyes, 0.45))],
                      cx=0.5, cy=0.62, r=0.55)
    parts = [el("path", d=shape, fill=P.WHITE)]
    if lid < 1:
        parts.append(group([
            el("circle", cx=cx + 0.5 * side, cy=EYE_Y + 2, r=10.5, fill=iris),
            el("circle", cx=cx + 0.5 * side, cy=EYE_Y + 2.5, r=5, fill=P.shade(m.eyes, 0.75)),
            el("circle", cx=cx + 4, cy=EYE_Y - 2.5, r=3.4, fill=P.WHITE),
            el("circle", cx=cx - 3, cy=EYE_Y + 6, r=1.6, fill=P.WHITE, opacity=0.9),
            el("path", d=curve_d(eye_curve(side, UPPER_LIFT - 3)), fill="none", stroke=P.shade(m.skin, 0.4),
               stroke_width=5, opacity=0.25),
        ], clip_path=svg.clip(f'<path d="{shape}"/>')))
    parts.append(el("path", d=curve_d(eye_curve(side, LOWER_LIFT)), fill="none", stroke=m.skin_shade,
                    stroke_width=1.2))
    if lid > 0:
        # The lid reaches from its crease, above the open eye's lash line, down to its edge, so no
        # white and no lash of the open eye shows above it.
        crease = eye_curve(side, LID_CREASE_LIFT)
        lid_fill = svg.linear([(0, P.mix(m.skin, m.skin_shade, 0.35)), (1, m.skin)])
        cover = curve_d(crease) + " " + curve_d(reversed_curve(edge), move=False) + " Z"
        parts.append(el("path", d=cover, fill=lid_fill))
        parts.append(el("path", d=curve_d(crease), fill="none", stroke=m.skin_shade, stroke_width=1.3,
                        stroke_linecap="round", opacity=0.7))
    parts.append(el("path", d=curve_d(edge), fill="none", stroke=P.INK, stroke_width=3, stroke_linecap="round"))
    tip = edge[3]
    if lid < 1:   # the flick at the outer corner, riding on the lid's edge
        parts += [el("path", d=f"M{fmt(tip[0] - side * dx)},{fmt(tip[1] + dy)} "
                             f"q{fmt(side * 4)},{fmt(-2)} {fmt(side * (6 + dx / 2))},{fmt(-5 - dy)}",
                     fill="none", stroke=P.INK, stroke_width=1.8, stroke_linecap="round")
                  for dx, dy in ((0, 0), (3.5, -1.8))]
    else:         # closed: lashes resting downward along the lid
        (ix, iy), (ox, oy) = eye_corners(side)
        for k in range(4):
            u = 0.4 + 0.17 * k
            x = ix + (ox - ix) * u
            y = iy + (oy - iy) * u - LOWER_LIFT * 0.75 * 4 * u * (1 - u) * 0.75
            parts.append(el("path", d=f"M{fmt(x)},{fmt(y)} l{fmt(side * (0.8 + k * 0.6))},3.2", stroke=P.INK,
                            stroke_width=1.5, stroke_linecap="round"))
    return group(parts)


def brow(m, side, raise_by=0):
    cx = EYE_X * side
    y = EYE_Y - 20 - raise_by
    inner, outer = cx - 10 * side, cx + 12 * side
    d = (f"M{fmt(inner)},{fmt(y + 2)} Q{fmt(cx)},{fmt(y - 5)} {fmt(outer)},{fmt(y + 1)} "
         f"Q{fmt(cx)},{fmt(y - 2.2)} {fmt(inner)},{fmt(y + 4.2)} Z")
    return el("path", d=d, fill=m.hair_dark, stroke=m.hair_dark, stroke_width=1.2, stroke_linejoin="round")


def cheeks(svg):
    blush = svg.radial([(0, "#ff7d9c", 0.55), (1, "#ff7d9c", 0)])
    return "".join(el("ellipse", cx=30 * s, cy=25, rx=11, ry=7, fill=blush) for s in (-1, 1))


def mouth(svg, m):
    lip = svg.linear([(0, P.tint(m.lips, 0.15)), (1, P.shade(m.lips, 0.2))])
    return group([
        el("path", d="M-10,35 Q0,47 10,35 Q0,39 -10,35 Z", fill=lip, stroke=P.shade(m.lips, 0.3),
           stroke_width=1.2, stroke_linejoin="round"),
        el("path", d="M-4,41.5 Q0,43.5 4,41.5", fill="none", stroke=P.WHITE, stroke_width=1.2,
           stroke_linecap="round", opacity=0.6),
    ])


def nose(m):
    return el("path", d="M-3.5,23 Q0,26.5 3.5,23", fill="none", stroke=m.skin_shade, stroke_width=2.2,
              stroke_linecap="round")


def ears(svg, m):
    out = []
    for s in (-1, 1):
        x = (m.face.cheek - 2) * s
        out.append(el("ellipse", cx=x, cy=10, rx=7, ry=10, fill=m.skin, stroke=m.skin_shade, stroke_width=1.5))
        out.append(el("path", d=f"M{fmt(x + s * 1)},5 q{fmt(s * 3)},5 0,10", fill="none", stroke=m.skin_shade,
                      stroke_width=1.5, stroke_linecap="round"))
    return "".join(out)


# --- hair -----------------------------------------------------------------------------------

def scallop_circle(cx, cy, r, bumps, depth, phase=0.0):
    pts = []
    for i in range(bumps * 2):
        a = phase + math.pi * i / bumps
        rr = r * (1 + (depth if i % 2 == 0 else -depth * 0.3))
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return path_d(pts)


HAIR_BACK = {
    "waves": [(0, -69), (38, -64), (61, -40), (67, -4), (63, 36), (71, 78), (66, 118), (72, 152),
              (54, 172), (40, 160), (26, 176), (10, 164), (-6, 176), (-22, 162), (-38, 176), (-54, 164),
              (-70, 150), (-66, 116), (-72, 78), (-64, 36), (-68, -4), (-62, -40), (-38, -64)],
    "bob": [(0, -71), (42, -66), (64, -44), (70, -12), (69, 22), (66, 46), (60, 62), (46, 66), (30, 58), (0, 56),
            (-30, 58), (-46, 66), (-60, 62), (-66, 46), (-69, 22), (-70, -12), (-64, -44), (-42, -66)],
    "puffs": [(0, -66), (42, -60), (58, -36), (58, -6), (52, 12), (-52, 12), (-58, -6), (-58, -36),
              (-42, -60)],
}

HAIR_FRONT = {
    # Side-swept bangs from a part on the left, long locks framing the face.
    "waves": [(-22, -66), (10, -68), (42, -56), (59, -32), (62, 0), (60, 34), (62, 64), (55, 78),
              (48, 56), (48, 24), (44, -6), (30, -24), (6, -30), (-16, -36), (-32, -26), (-44, -10),
              (-48, 20), (-50, 52), (-56, 70), (-62, 50), (-60, 14), (-60, -24), (-48, -52)],
    # Blunt fringe and two straight side sections.
    "bob": [(6, -73), (40, -67), (60, -46), (65, -18), (65, 14), (63, 40), (61, 58), (53, 67), (47, 58), (48, 36),
            (48, 10), (46, -10), (40, -22), (28, -21), (16, -26), (4, -23), (-8, -28), (-22, -25), (-34, -30),
            (-44, -22), (-48, -2), (-48, 30), (-47, 56), (-53, 67), (-61, 58), (-63, 40), (-65, 14), (-65, -18),
            (-60, -46), (-34, -68)],
    # A curly hairline.
    "puffs": [(0, -66), (40, -60), (56, -38), (58, -12), (52, 4), (50, -14), (44, -26), (36, -22),
              (28, -32), (18, -27), (8, -35), (-2, -29), (-12, -35), (-22, -28), (-32, -33), (-40, -22),
              (-48, -26), (-52, -10), (-54, 4), (-58, -12), (-56, -38), (-40, -60)],
}

STREAKS = {
    "waves": ["M-20,-62 C10,-60 40,-46 52,-20", "M8,-60 C36,-52 52,-30 54,4", "M-40,-54 C-52,-40 -54,-20 -54,0"],
    "bob": ["M-30,-60 C-10,-66 20,-64 40,-56", "M54,-36 C60,-14 59,14 56,44", "M-54,-36 C-60,-14 -59,14 -56,44",
            "M-6,-62 C4,-52 10,-40 8,-30", "M22,-60 C34,-50 38,-38 36,-28"],
    "puffs": ["M-30,-56 C-10,-62 14,-62 32,-56"],
}
# Strands on the long locks that fall behind the shoulders.
BACK_STREAKS = {"waves": ["M60,60 C56,80 62,100 64,130", "M-62,60 C-66,90 -62,120 -66,150"]}


def hair_fill(svg, m):
    return svg.linear([(0, m.hair_light), (0.45, m.hair), (1, m.hair_dark)], x1=0.2, y1=0, x2=0.8, y2=1)


def puffs(svg, m):
    fill = svg.radial([(0, m.hair_light), (0.6, m.hair), (1, m.hair_dark)], cx=0.4, cy=0.35, r=0.6)
    out = []
    for s in (-1, 1):
        out.append(el("path", d=scallop_circle(54 * s, -66, 31, 11, 0.07, phase=0.3 * s), fill=fill,
                      stroke=m.hair_dark, stroke_width=2, stroke_linejoin="round"))
        for a, r in ((0.9, 18), (2.4, 14), (4.0, 20), (5.3, 12)):
            x, y = 54 * s + r * math.cos(a), -66 + r * math.sin(a)
            out.append(el("path", d=f"M{fmt(x - 4)},{fmt(y)} q4,-5 8,0", fill="none", stroke=m.hair_light,
                          stroke_width=1.6, stroke_linecap="round", opacity=0.55))
    return "".join(out)


def hair_ties(m):
    out = []
    for s in (-1, 1):
        x = 36 * s
        out.append(el("ellipse", cx=x, cy=-52, rx=7, ry=10, fill=P.PINK, stroke=P.PINK_DARK, stroke_width=1.5,
                      transform=f"rotate({fmt(-40 * s)} {fmt(x)} -52)"))
        out.append(el("ellipse", cx=x - 1.5 * s, cy=-55, rx=2.5, ry=4, fill=P.PINK_LIGHT,
                      transform=f"rotate({fmt(-40 * s)} {fmt(x)} -52)"))
    return "".join(out)


def hair_back(svg, m):
    shape = path_d(HAIR_BACK[m.hair_style])
    parts = [el("path", d=shape, fill=hair_fill(svg, m), stroke=m.hair_dark, stroke_width=2,
                stroke_linejoin="round"), streaks(svg, m, shape, BACK_STREAKS.get(m.hair_style, []))]
    if m.hair_style == "puffs":
        parts.insert(0, puffs(svg, m))
    return "".join(parts)


def streaks(svg, m, shape, lines):
    """Light strands, kept inside the hair shape they shine on."""
    return group([el("path", d=d, fill="none", stroke=m.hair_light, stroke_width=3, stroke_linecap="round",
                     opacity=0.5) for d in lines], clip_path=svg.clip(f'<path d="{shape}"/>'))


def hair_front(svg, m):
    shape = path_d(HAIR_FRONT[m.hair_style])
    parts = [el("path", d=shape, fill=hair_fill(svg, m), stroke=m.hair_dark, stroke_width=2,
                stroke_linejoin="round"), streaks(svg, m, shape, STREAKS[m.hair_style])]
    if m.hair_style == "waves":
        parts.append(bow(46, -50, 0.9))
    if m.hair_style == "bob":
        parts.append(clip_star(-40, -36))
    if m.hair_style == "puffs":
        parts.append(hair_ties(m))
    return "".join(parts)


def bow(x, y, s):
    return group([
        el("path", d="M0,0 C-6,-10 -18,-9 -17,0 C-18,9 -6,10 0,0 Z", fill=P.PINK, stroke=P.PINK_DARK, stroke_width=1.4),
        el("path", d="M0,0 C6,-10 18,-9 17,0 C18,9 6,10 0,0 Z", fill=P.PINK, stroke=P.PINK_DARK, stroke_width=1.4),
        el("circle", cx=0, cy=0, r=4, fill=P.PINK_LIGHT, stroke=P.PINK_DARK, stroke_width=1.2),
    ], transform=f"translate({fmt(x)} {fmt(y)}) rotate(20) scale({fmt(s)})")


def star_d(cx, cy, r_out, r_in, points=5, rot=-90):
    pts = []
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + 180 * i / points)
        pts.append(f"{fmt(cx + r * math.cos(a))},{fmt(cy + r * math.sin(a))}")
    return "M" + " L".join(pts) + " Z"


def rounded_star_d(cx, cy, r_out, r_in, points=5, rot=-90):
    pts = []
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + 180 * i / points)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return path_d(pts)


def clip_star(x, y):
    return group([
        el("path", d=star_d(0, 0, 9, 4.2), fill=P.SUN, stroke=P.SUN_DARK, stroke_width=1.4, stroke_linejoin="round"),
        el("circle", cx=-2, cy=-2, r=1.6, fill=P.WHITE, opacity=0.8),
    ], transform=f"translate({fmt(x)} {fmt(y)}) rotate(-12)")


def fringe_shadow(svg, m):
    """The hair's soft shadow on the forehead, kept inside the face."""
    clip = svg.clip(f'<path d="{face_path(m.face)}"/>')
    blur = svg.blur(3)
    return group([el("path", d=path_d(HAIR_FRONT[m.hair_style]), fill=m.skin_shade, opacity=0.55, filter=blur,
                     transform="translate(0 5)")], clip_path=clip)


# --- head -----------------------------------------------------------------------------------

def head_back(svg, m):
    return hair_back(svg, m)


def head_front(svg, m, hair=True):
    """Her face, and with hair the hair over it; without, for the views that wear a chosen hair."""
    f = m.face
    parts = [ears(svg, m),
             el("path", d=face_path(f), fill=skin_fill(svg, m), stroke=m.skin_shade, stroke_width=2),
             fringe_shadow(svg, m) if hair else "", cheeks(svg), nose(m), mouth(svg, m), eye(svg, m, 1),
             eye(svg, m, -1)]
    parts += [brow(m, 1), brow(m, -1), hair_front(svg, m) if hair else ""]
    return "".join(parts)


def head(svg, m):
    return head_back(svg, m) + head_front(svg, m)


# --- eyelids for the spa close-up ---------------------------------------------------------

EYELID_CLOSURE = {1: 0.0, 2: 0.3, 3: 0.58, 4: 0.82, 5: 1.0}
EYE_PATCH = (-44, -12, 88, 29)   # head-unit box around both eyes, their lashes and lid creases
# Around the right eye and its lashes, below the brow and inside the hair: what a frame repaints.
EYE_OUTLINE = [(3, 6), (6, -3), (14, -7.5), (26, -8), (36, -6), (42, -4.5), (43, 2), (40, 10), (28, 15),
               (14, 15), (5, 12)]


def eyelids(svg, m, frame):
    """Both eyes with their lids lowered by the frame's share (frame 1 open ... 5 closed), on a
    patch of the face drawn exactly as in the face image, so a frame covers the eyes seamlessly."""
    t = EYELID_CLOSURE[frame]
    outline = "".join(f'<path d="{path_d([(x * side, y) for x, y in EYE_OUTLINE])}"/>' for side in (1, -1))
    face = group([el("path", d=face_path(m.face), fill=skin_fill(svg, m)), fringe_shadow(svg, m)],
                 clip_path=svg.clip(outline))
    # A barely there rim of skin around the patch: the pixels just outside it carry the skin's
    # colour instead of black, so a scaled frame shows no dark seam on the face.
    rim = "".join(el("path", d=path_d([(x * side, y) for x, y in EYE_OUTLINE]), fill="none",
                     stroke=skin_fill(svg, m), stroke_width=1.5, opacity=0.03) for side in (1, -1))
    return rim + face + eye(svg, m, 1, t) + eye(svg, m, -1, t)


def eyebrow_hairs(m, count=40):
    """Stray hairs around the brows, (x, y, angle, length) in head units, spaced apart so each can
    be plucked on its own; seeded by the model so every build places them alike."""
    rng = random.Random(m.key)
    hairs = []
    while len(hairs) < count:
        side = 1 if len(hairs) % 2 == 0 else -1
        zone = rng.random()
        if zone < 0.2:      # between the brows
            x, y = rng.uniform(-7, 7), rng.uniform(-16, -7)
        elif zone < 0.55:   # just above the brow, below the hairline
            x, y = side * rng.uniform(12, 30), rng.uniform(-22, -18)
        else:               # below the brow, above the lid
            x, y = side * rng.uniform(10, 32), rng.uniform(-11, -7.5)
        if all((x - hx) ** 2 + (y - hy) ** 2 > 2.6 ** 2 for hx, hy, _, _ in hairs):
            angle = rng.uniform(-40, 40) + (90 if rng.random() < 0.5 else 20 * side)
            hairs.append((x, y, angle, rng.uniform(3.0, 4.2)))
    return hairs


def hair_stroke(m, length, angle, cx=0.0, cy=0.0, width=0.85):
    a = math.radians(angle)
    dx, dy = math.cos(a) * length / 2, math.sin(a) * length / 2
    bend = 0.6
    return el("path", d=f"M{fmt(cx - dx)},{fmt(cy - dy)} Q{fmt(cx + bend)},{fmt(cy - bend)} {fmt(cx + dx)},{fmt(cy + dy)}",
              fill="none", stroke=m.hair_dark, stroke_width=width, stroke_linecap="round")


# --- body -----------------------------------------------------------------------------------

def emblem(kind, x, y, s):
    if kind == "heart":
        d = "M0,4 C-9,-3 -6,-10 0,-6 C6,-10 9,-3 0,4 Z"
        return el("path", d=d, fill=P.WHITE, opacity=0.9, transform=f"translate({fmt(x)} {fmt(y)}) scale({fmt(s)})")
    if kind == "star":
        return el("path", d=rounded_star_d(x, y, 8 * s, 3.8 * s), fill=P.WHITE, opacity=0.9)
    petals = "".join(el("circle", cx=x + 4.5 * s * math.cos(a * math.pi / 2.5), cy=y + 4.5 * s * math.sin(a * math.pi / 2.5),
                        r=3.6 * s, fill=P.WHITE, opacity=0.9) for a in range(5))
    return petals + el("circle", cx=x, cy=y, r=2.6 * s, fill=P.SUN)


SHOULDER = (33, 86)
ARM_POSES = {  # elbow and hand of the image-right arm; the other arm mirrors them
    "down": ((46, 124), (50, 164)),
    "hip": ((62, 120), (41, 152)),
    "wave": ((60, 106), (72, 68)),
}


def arm(m, side, pose):
    (ex, ey), (hx, hy) = ARM_POSES[pose]
    sx, sy = SHOULDER
    d = f"M{fmt(sx * side)},{sy} L{fmt(ex * side)},{ey} L{fmt(hx * side)},{hy}"
    limb = "".join(el("path", d=d, fill="none", stroke=c, stroke_width=w, stroke_linecap="round",
                      stroke_linejoin="round") for c, w in ((m.skin_shade, 16), (m.skin, 13)))
    waving = pose == "wave"
    hand = el("ellipse", cx=hx * side, cy=hy + (-3 if waving else 2), rx=8.5 if waving else 8, ry=9.5 if waving else 9,
              fill=m.skin, stroke=m.skin_shade, stroke_width=1.5)
    # a short sleeve along the upper arm, whichever way it points
    length = math.hypot(ex - sx, ey - sy)
    ux, uy = (ex - sx) / length, (ey - sy) / length
    tip = (sx + ux * 20, sy + uy * 20)
    sleeve_d = f"M{fmt(sx * side)},{sy} L{fmt(tip[0] * side)},{fmt(tip[1])}"
    sleeve = "".join(el("path", d=sleeve_d, fill="none", stroke=c, stroke_width=w, stroke_linecap="round")
                     for c, w in ((P.shade(m.top, 0.35), 22), (m.top, 18)))
    return limb + hand, sleeve


def body(svg, m, arms=None):
    """Neck to feet, standing, in the model's pose (or the arms given); y from 50 (neck) to about 300 (soles)."""
    skin = svg.linear([(0, P.tint(m.skin, 0.15)), (1, P.mix(m.skin, m.skin_shade, 0.4))], x1=0, y1=0, x2=1, y2=0)
    top = svg.linear([(0, P.tint(m.top, 0.35)), (0.5, m.top), (1, P.shade(m.top, 0.15))], x1=0, y1=0, x2=1, y2=1)
    pants = svg.linear([(0, P.tint(m.pants, 0.3)), (1, P.shade(m.pants, 0.2))], x1=0, y1=0, x2=1, y2=0)
    arms = [arm(m, side, pose) for side, pose in zip((-1, 1), arms or m.arms)]
    out = [limb for limb, _ in arms]
    # legs
    for s in (-1, 1):
        out.append(el("path", d=f"M{fmt(15 * s)},230 L{fmt(15 * s)},290", stroke=m.skin_shade, stroke_width=17,
                      stroke_linecap="round"))
        out.append(el("path", d=f"M{fmt(15 * s)},230 L{fmt(15 * s)},290", stroke=m.skin, stroke_width=14,
                      stroke_linecap="round"))
    # neck
    out.append(el("path", d="M-9,50 L-9,80 L9,80 L9,50 Z", fill=skin, stroke=m.skin_shade, stroke_width=1.5))
    out.append(el("path", d="M-9,62 Q0,70 9,62 L9,58 Q0,64 -9,58 Z", fill=m.skin_shade, opacity=0.5))
    # trousers that end mid-calf
    pants_d = ("M-31,160 L31,160 L34,200 L32,258 L3,258 L1,206 L-1,206 L-3,258 L-32,258 L-34,200 Z")
    out.append(el("path", d=pants_d, fill=pants, stroke=P.shade(m.pants, 0.35), stroke_width=2, stroke_linejoin="round"))
    out.append(el("path", d="M0,168 L0,204", stroke=P.shade(m.pants, 0.35), stroke_width=1.5, opacity=0.6))
    for s in (-1, 1):
        out.append(el("path", d=f"M{fmt(4 * s)},250 L{fmt(31 * s)},250", stroke=P.tint(m.pants, 0.5), stroke_width=3,
                      stroke_linecap="round", opacity=0.8))
    # the top's body with a rounded neckline; sleeves go on after it
    top_d = "M-14,74 Q0,86 14,74 L30,79 Q38,84 36,100 L33,162 Q0,170 -33,162 L-36,100 Q-38,84 -30,79 Z"
    out.append(el("path", d=top_d, fill=top, stroke=P.shade(m.top, 0.35), stroke_width=2, stroke_linejoin="round"))
    out.append(el("path", d="M-14,74 Q0,86 14,74", fill="none", stroke=P.tint(m.top, 0.55), stroke_width=3,
                  stroke_linecap="round"))
    out.append(el("path", d="M-31,150 Q0,158 31,150", fill="none", stroke=P.shade(m.top, 0.2), stroke_width=2, opacity=0.5))
    out.append(emblem(m.top_emblem, 0, 118, 1.4))
    out += [sleeve for _, sleeve in arms]
    # shoes
    sole = P.shade(m.shoes, 0.35) if m.shoes != P.WHITE else "#c9bcd9"
    for s in (-1, 1):
        out.append(el("path", d=f"M{fmt(15 * s - 11)},296 Q{fmt(15 * s - 11)},282 {fmt(15 * s)},282 "
                                f"Q{fmt(15 * s + 13)},282 {fmt(15 * s + 13)},296 Z",
                      fill=m.shoes, stroke=sole, stroke_width=2, stroke_linejoin="round"))
        out.append(el("rect", x=15 * s - 12.5, y=294, width=27, height=5, rx=2.5, fill=P.WHITE, stroke=sole,
                      stroke_width=1.5))
    return "".join(out)


def board(svg, m, y=298):
    """Her skateboard, seen from the side: a deck with kicked-up ends, trucks and fat wheels."""
    dark = P.shade(m.board, 0.4)
    wheel = svg.radial([(0, P.WHITE), (0.6, P.CREAM), (1, "#c9bcd9")])
    deck = f"M-76,{y - 4} Q-70,{y + 6} -58,{y + 6} L58,{y + 6} Q70,{y + 6} 76,{y - 4}"
    out = [el("ellipse", cx=0, cy=y + 30, rx=70, ry=7, fill=P.INK, opacity=0.22)]
    for x in (-46, 46):
        out.append(el("path", d=f"M{x - 10},{y + 10} L{x + 10},{y + 10} L{x + 5},{y + 17} L{x - 5},{y + 17} Z",
                      fill="#a99bbd", stroke="#8d7fa3", stroke_width=1.2, stroke_linejoin="round"))
        for dx in (-8, 8):
            out.append(el("circle", cx=x + dx, cy=y + 21, r=7, fill=wheel, stroke="#8d7fa3", stroke_width=1.5))
            out.append(el("circle", cx=x + dx, cy=y + 21, r=2.2, fill="#b9abcd"))
    out.append(el("path", d=deck, fill="none", stroke=dark, stroke_width=15, stroke_linecap="round"))
    out.append(el("path", d=deck, fill="none", stroke=m.board, stroke_width=11, stroke_linecap="round"))
    out.append(el("path", d=f"M-62,{y + 8} L62,{y + 8}", stroke=P.shade(m.board, 0.15), stroke_width=3,
                  stroke_linecap="round"))
    out.append(el("path", d=f"M-50,{y + 4} L50,{y + 4}", stroke=m.board_stripe, stroke_width=3.5, stroke_linecap="round"))
    out.append(el("path", d=f"M-72,{y - 3} Q-68,{y + 2} -60,{y + 3}", fill="none", stroke=P.WHITE, stroke_width=2,
                  stroke_linecap="round", opacity=0.6))
    return "".join(out)


# --- views ----------------------------------------------------------------------------------

class View:
    """Head units mapped into a frame (an image, or the canvas): scaled by s, then moved by (tx, ty)."""

    def __init__(self, s, tx, ty):
        self.s, self.tx, self.ty = s, tx, ty

    @classmethod
    def fitted(cls, box, width, height):
        """The head-unit box (x, y, w, h) as large as it fits, centred in a width x height frame."""
        bx, by, bw, bh = box
        s = min(width / bw, height / bh)
        return cls(s, width / 2 - (bx + bw / 2) * s, height / 2 - (by + bh / 2) * s)

    def to_frame(self, hx, hy):
        return self.tx + hx * self.s, self.ty + hy * self.s

    def transform(self):
        return f"translate({fmt(self.tx)} {fmt(self.ty)}) scale({fmt(self.s)})"

    def piece(self, box, draw):
        """An image of just the head-unit box (x, y, w, h); gives its svg, size and centre in the frame."""
        bx, by, bw, bh = box
        w, h = max(1, round(bw * self.s)), max(1, round(bh * self.s))
        svg = Svg(w, h)
        place = f"translate({fmt(-bx * self.s)} {fmt(-by * self.s)}) scale({fmt(self.s)})"
        svg.add(group([draw(svg)], transform=place))
        cx, cy = self.to_frame(bx + bw / 2, by + bh / 2)
        return svg.render(), w, h, cx, cy


STANDING_BOX = (-89, -104, 178, 448)   # x, y, w, h in head units: just wide enough for Nicki's puffs and the boards


def standing(m, width, height):
    """The model standing on her board, feet at the bottom, centred so she rocks about her middle."""
    view = View.fitted(STANDING_BOX, width, height)
    svg = Svg(width, height)
    figure = [board(svg, m), head_back(svg, m), body(svg, m), head_front(svg, m)]
    svg.add(group(figure, transform=view.transform()))
    return svg.render()


# Where a scene paints or dresses her, body and head are separate images that stack into the
# standing figure without its board and without hair: she wears the hair chosen at the makeup
# table, a layer of its own (accessories.py). Every model takes the same pose there, so that one
# piece of clothing and one hair fit all three.
DRESSING_POSE = ("down", "down")
HEAD_BOX = (-92, -106, 184, 188)
BODY_BOX = (-92, -106, 184, 410)


def body_and_head(m, s, x, y, bottom):
    """Body and head at scale s with the head's centre at canvas (x, y); the body is cut at canvas y
    `bottom`, below which the scene never shows her. Each is (svg, width, height, canvas cx, cy)."""
    view = View(s, x, y)
    bx, by, bw, bh = BODY_BOX
    body_box = (bx, by, bw, min(bh, (bottom - y) / s - by))
    return (view.piece(body_box, lambda svg: jaw_shade(svg) + body(svg, m, DRESSING_POSE)),
            view.piece(HEAD_BOX, lambda svg: head_front(svg, m, hair=False)))


def jaw_shade(svg):
    """The shade behind the jaw, where the hair behind the head, one picture for all three heads,
    leaves the narrower jaws a sliver: the outlines of all three, below the cheekbones, in soft
    plum; her own face covers hers."""
    faces = "".join(el("path", d=face_path(m.face)) for m in MODELS.values())
    return group([group([faces], fill=P.INK, opacity=0.25, filter=svg.blur(1.5))],
                 clip_path=svg.clip('<rect x="-100" y="4" width="200" height="100"/>'))


FACE_BOX = (-100, -104, 200, 224)   # head and shoulders, puffs included


class Closeup:
    """The spa's face close-up: the face image and the pieces laid over it, all placed from one
    mapping of head units into the image."""

    def __init__(self, m, width, height):
        self.m, self.width, self.height = m, width, height
        self.view = View.fitted(FACE_BOX, width, height)

    def face(self):
        m = self.m
        svg = Svg(self.width, self.height)
        neck_skin = svg.linear([(0, m.skin_shade), (0.4, m.skin)])
        shoulders = el("path", d="M-16,50 L-16,80 Q-64,84 -84,120 L84,120 Q64,84 16,80 L16,50 Z", fill=neck_skin,
                       stroke=m.skin_shade, stroke_width=2)
        towel = svg.linear([(0, P.WHITE), (1, "#efe4f5")])
        wrap = el("path", d="M-96,100 Q-40,88 0,92 Q40,88 96,100 L96,120 L-96,120 Z", fill=towel,
                  stroke="#d8c8e6", stroke_width=2)
        fold = el("path", d="M-60,100 Q-20,96 0,104 Q20,96 60,100", fill="none", stroke="#e3d6ee", stroke_width=2)
        svg.add(group([head_back(svg, m), shoulders, wrap, fold, head_front(svg, m)], transform=self.view.transform()))
        return svg.render()

    def eyelids(self, frame):
        return self.view.piece(EYE_PATCH, lambda svg: eyelids(svg, self.m, frame))

    def eyebrow_hairs(self):
        out = []
        for x, y, angle, length in eyebrow_hairs(self.m):
            out.append(self.view.piece((x - 3.5, y - 3.5, 7, 7), lambda svg, a=angle, n=length, px=x, py=y:
                                       hair_stroke(self.m, n, a, px, py)))
        return out


# --- what the spa lays on every model's face ----------------------------------------------
# One image serves all three models, so these pieces keep to the skin the three faces share:
# inside each face outline and below each fringe.

LAYER_BOX = (-52, -42, 104, 112)   # the face-mask layers and their paint masks
EYE_HOLE = (22, 3, 16.5, 12.5)     # centre x (right eye), y, radii: the masks leave the eyes free
MOUTH_HOLE = (0, 40, 13, 8)


def shared_skin(svg, holes):
    """Luminance content, in head units: white on the skin of all three faces, black elsewhere
    and, with holes, over the eyes and the mouth; edges softened a little."""
    white = el("rect", x=-120, y=-120, width=240, height=240, fill=P.WHITE)
    for m in MODELS.values():
        white = group([white], clip_path=svg.clip(f'<path d="{face_path(m.face)}"/>'))
    cuts = [el("path", d=path_d(HAIR_FRONT[m.hair_style]), fill="#000000", stroke="#000000", stroke_width=3,
               stroke_linejoin="round") for m in MODELS.values()]
    if holes:
        x, y, rx, ry = EYE_HOLE
        cuts += [el("ellipse", cx=x * s, cy=y, rx=rx, ry=ry, fill="#000000") for s in (1, -1)]
        x, y, rx, ry = MOUTH_HOLE
        cuts.append(el("ellipse", cx=x, cy=y, rx=rx, ry=ry, fill="#000000"))
    return group([el("rect", x=-120, y=-120, width=240, height=240, fill="#000000"), white] + cuts,
                 filter=svg.blur(0.6))


def on_shared_skin(svg, content, holes=True):
    return group([content], mask=svg.mask(shared_skin(svg, holes)))


def speckles(seed, count, box, radii, colours, opacity):
    rng = random.Random(seed)
    x0, y0, x1, y1 = box
    return "".join(el("circle", cx=round(rng.uniform(x0, x1), 2), cy=round(rng.uniform(y0, y1), 2),
                      r=round(rng.uniform(*radii), 2), fill=rng.choice(colours), opacity=opacity)
                   for _ in range(count))


def face_layer(svg, kind):
    """The fully applied treatment a face-mask layer reveals stroke by stroke."""
    x, y, w, h = LAYER_BOX
    area = (x, y, x + w, y + h)
    if kind == "cleanser_mask":     # mint clay with little air bubbles
        fill = svg.linear([(0, P.MINT_LIGHT), (1, "#7fdcd0")])
        body = [el("rect", x=x, y=y, width=w, height=h, fill=fill, opacity=0.96),
                speckles("cleanser", 70, area, (0.6, 1.6), [P.WHITE], 0.55),
                speckles("cleanser-dark", 40, area, (0.4, 1.0), [P.MINT_DARK], 0.35)]
    elif kind == "exfoliator_mask":  # pink scrub full of grains
        fill = svg.linear([(0, "#ffd0e2"), (1, P.PINK_LIGHT)])
        body = [el("rect", x=x, y=y, width=w, height=h, fill=fill, opacity=0.95),
                speckles("scrub", 260, area, (0.35, 0.8), [P.PINK_DARK, "#f08fb5", P.WHITE, P.SUN_LIGHT], 0.8)]
    elif kind == "gel_mask":         # glossy lavender jelly
        fill = svg.linear([(0, "#e6dcff"), (1, P.LAVENDER_LIGHT)])
        gloss = "".join(el("path", d=d, fill="none", stroke=P.WHITE, stroke_width=2.4, stroke_linecap="round",
                           opacity=0.7) for d in ("M-34,-14 Q-26,-20 -16,-18", "M18,24 Q28,20 34,12",
                                                  "M-30,30 Q-24,38 -14,40", "M-6,-16 Q2,-19 10,-17"))
        body = [el("rect", x=x, y=y, width=w, height=h, fill=fill, opacity=0.82), gloss,
                speckles("gel", 30, area, (0.8, 1.8), [P.WHITE], 0.45)]
    else:                            # "mist": a cool veil of fine drops, thin: each stamp adds to it
        body = [el("rect", x=x, y=y, width=w, height=h, fill="#e9f8ff", opacity=0.25),
                speckles("mist", 120, area, (0.4, 1.1), [P.WHITE, "#bfe6ff"], 0.7)]
    return on_shared_skin(svg, "".join(body), holes=kind != "mist")


def paint_mask(svg, kind):
    """Where the layer may show: the shared skin, with the eyes and mouth free except for the mist."""
    return shared_skin(svg, holes=kind != "mist")


def dirt(svg):
    smudge = svg.radial([(0, "#6f665a", 0.62), (0.6, "#7d7468", 0.42), (1, "#7d7468", 0)])
    blobs = [(0, -15, 9, 4.5), (-31, 25, 11, 8), (30, 27, 10, 7), (0, 15, 4.5, 6), (0, 49, 9, 5), (-38, 2, 5, 6),
             (37, 4, 5, 7)]
    parts = [el("ellipse", cx=x, cy=y, rx=rx, ry=ry, fill=smudge) for x, y, rx, ry in blobs]
    parts.append(speckles("dirt", 40, (-42, -18, 42, 52), (0.35, 0.9), ["#4e4538", "#5f5546"], 0.7))
    return on_shared_skin(svg, "".join(parts))


def freckles(svg):
    rng = random.Random("freckles")
    dots = []
    while len(dots) < 28:
        side = rng.choice((-1, 1))
        x, y = side * rng.uniform(7, 36), rng.uniform(13, 27)
        if rng.random() < 0.18:
            x, y = rng.uniform(-5, 5), rng.uniform(12, 20)   # over the nose
        if all((x - a) ** 2 + (y - b) ** 2 > 3.2 ** 2 for a, b, _ in dots):
            dots.append((x, y, rng.uniform(0.6, 1.05)))
    body = "".join(el("circle", cx=round(x, 2), cy=round(y, 2), r=round(r, 2), fill="#6b3a20", opacity=0.62)
                   for x, y, r in dots)
    return on_shared_skin(svg, body)


PUFFY_BOX = (4, 6, 36, 22)          # right eye; the left one mirrors it
STRIP_BOX = (2, 7, 40, 25)
CUCUMBER_R = 15.5


def mirrored(side, box):
    x, y, w, h = box
    return box if side == 1 else (-x - w, y, w, h)


def puffy_eye(svg, side):
    """Swollen bags under the lower lid."""
    (ix, iy), (ox, oy) = eye_corners(side)
    bag = svg.radial([(0, "#9b6f98", 0.85), (0.7, "#a97fa6", 0.6), (1, "#b48fb0", 0)], cx=0.5, cy=0.4, r=0.6)
    cx = EYE_X * side
    d = (f"M{fmt(ix)},{fmt(iy + 3)} C{fmt(cx - 8 * side)},{fmt(EYE_Y + 21)} {fmt(cx + 9 * side)},{fmt(EYE_Y + 21)} "
         f"{fmt(ox + 2 * side)},{fmt(oy + 4)} C{fmt(cx + 6 * side)},{fmt(EYE_Y + 14)} {fmt(cx - 6 * side)},"
         f"{fmt(EYE_Y + 14)} {fmt(ix)},{fmt(iy + 3)} Z")
    ridge = (f"M{fmt(ix + 2 * side)},{fmt(iy + 7)} Q{fmt(cx)},{fmt(EYE_Y + 20)} {fmt(ox - side)},{fmt(oy + 8)}")
    return group([el("path", d=d, fill=bag, filter=svg.blur(0.7)),
                  el("path", d=ridge, fill="none", stroke="#9c7399", stroke_width=1, stroke_linecap="round",
                     opacity=0.55)])


def eye_strip(svg, side):
    """A crescent gel patch that sits under the eye."""
    (ix, iy), (ox, oy) = eye_corners(side)
    cx = EYE_X * side
    gel = svg.linear([(0, "#ffd6e6"), (1, P.PINK_LIGHT)])
    d = (f"M{fmt(ix - side)},{fmt(iy + 2)} C{fmt(cx - 7 * side)},{fmt(EYE_Y + 14)} {fmt(cx + 8 * side)},"
         f"{fmt(EYE_Y + 14)} {fmt(ox + 5 * side)},{fmt(oy + 3)} C{fmt(ox + 7 * side)},{fmt(oy + 16)} "
         f"{fmt(cx - 4 * side)},{fmt(EYE_Y + 28)} {fmt(ix - side)},{fmt(iy + 2)} Z")
    shine = f"M{fmt(cx - 3 * side)},{fmt(EYE_Y + 20)} Q{fmt(cx + 5 * side)},{fmt(EYE_Y + 20)} {fmt(cx + 10 * side)},{fmt(EYE_Y + 14)}"
    return group([el("path", d=d, fill=gel, stroke=P.PINK_DARK, stroke_width=1.1, stroke_linejoin="round",
                     opacity=0.95),
                  el("path", d=shine, fill="none", stroke=P.WHITE, stroke_width=1.6, stroke_linecap="round",
                     opacity=0.8)])


def cucumber(svg, side):
    """A fresh slice resting on the eye."""
    cx, cy, r = (EYE_X + 0.5) * side, EYE_Y - 2, CUCUMBER_R
    flesh = svg.radial([(0, "#f2fbd6"), (0.7, "#d6efa0"), (1, "#b5dc7a")])
    seeds = "".join(el("ellipse", cx=round(cx + 5.2 * math.cos(a), 2), cy=round(cy + 5.2 * math.sin(a), 2), rx=1.5,
                       ry=0.8, fill="#fffbe6", stroke="#c7e39a", stroke_width=0.4,
                       transform=f"rotate({fmt(math.degrees(a))} {fmt(cx + 5.2 * math.cos(a))} "
                                 f"{fmt(cy + 5.2 * math.sin(a))})")
                    for a in (i * math.pi / 4 for i in range(8)))
    return group([el("circle", cx=cx, cy=cy + 1.2, r=r, fill=P.INK, opacity=0.18),
                  el("circle", cx=cx, cy=cy, r=r, fill="#4f9a3a", stroke="#3b7a2c", stroke_width=1),
                  el("circle", cx=cx, cy=cy, r=r - 2.2, fill="#9bd26a"),
                  el("circle", cx=cx, cy=cy, r=r - 3.4, fill=flesh),
                  el("circle", cx=cx, cy=cy, r=7.5, fill="#e6f6b8", opacity=0.8), seeds,
                  el("path", d=f"M{fmt(cx - 8)},{fmt(cy - 8)} Q{fmt(cx - 3)},{fmt(cy - 11)} {fmt(cx + 3)},{fmt(cy - 10)}",
                     fill="none", stroke=P.WHITE, stroke_width=1.4, stroke_linecap="round", opacity=0.7)])


class SpaFace:
    """The pieces the spa lays over any model's close-up, placed by the close-up's mapping."""

    def __init__(self, width, height):
        self.view = View.fitted(FACE_BOX, width, height)

    def layer(self, kind):
        return self.view.piece(LAYER_BOX, lambda svg: face_layer(svg, kind))

    def paint_mask(self, kind):
        """The layer's paint mask: its size and centre, black outside the shared skin."""
        return self.view.piece(LAYER_BOX, lambda svg: paint_mask(svg, kind))

    def dirt(self):
        return self.view.piece(LAYER_BOX, dirt)

    def freckles(self):
        return self.view.piece(LAYER_BOX, freckles)

    def puffy_eye(self, side):
        return self.view.piece(mirrored(side, PUFFY_BOX), lambda svg: puffy_eye(svg, side))

    def eye_strip(self, side):
        return self.view.piece(mirrored(side, STRIP_BOX), lambda svg: eye_strip(svg, side))

    def cucumber(self, side):
        r = CUCUMBER_R + 1.5
        cx, cy = (EYE_X + 0.5) * side, EYE_Y - 2
        return self.view.piece((cx - r, cy - r, 2 * r, 2 * r), lambda svg: cucumber(svg, side))
