"""Buttons, icons, panels and lettering: the interface kit every screen shares."""

from . import palette as P
from .character import rounded_star_d
from .svg import TITLE_FONT, Svg, el, fit_size, fmt, group, label, text

# Glyphs are drawn in a 24 x 24 box centred on (0, 0), in white.
GLYPHS = {
    "home": '<path d="M-9,-1 L0,-9 L9,-1 L9,9 Q9,10 8,10 L3,10 L3,3 L-3,3 L-3,10 L-8,10 Q-9,10 -9,9 Z"/>'
            '<path d="M-11,0 L0,-10 L11,0" fill="none" stroke-width="3.2" stroke-linecap="round" stroke-linejoin="round"/>',
    "music": '<path d="M-2,-9 L9,-11 L9,4" fill="none" stroke-width="3" stroke-linejoin="round"/>'
             '<ellipse cx="-5.5" cy="6.5" rx="4.6" ry="3.6" transform="rotate(-20 -5.5 6.5)"/>'
             '<ellipse cx="5.5" cy="4.5" rx="4.6" ry="3.6" transform="rotate(-20 5.5 4.5)"/>'
             '<path d="M-2,-9 L-2,6" fill="none" stroke-width="3"/>',
    "star": f'<path d="{rounded_star_d(0, 0.8, 11.5, 5.2)}"/>',
    "camera": '<rect x="-11" y="-6" width="22" height="15" rx="4"/>'
              '<path d="M-5,-6 L-3,-10 L3,-10 L5,-6 Z"/>'
              '<circle cx="0" cy="1.5" r="5.2" fill="{face}" stroke="none"/>'
              '<circle cx="0" cy="1.5" r="3" stroke="none"/><circle cx="7" cy="-2.5" r="1.3" fill="{face}" stroke="none"/>',
    "mail": '<rect x="-11" y="-7.5" width="22" height="15" rx="3"/>'
            '<path d="M-10,-6 L0,1.5 L10,-6" fill="none" stroke="{face}" stroke-width="2.2" stroke-linejoin="round"/>',
    "reload": '<path d="M8.5,-3 A9,9 0 1 0 8,5.5" fill="none" stroke-width="3.4" stroke-linecap="round"/>'
              '<path d="M11.5,-9 L10.5,-1 L3,-3.5 Z" stroke-linejoin="round" stroke-width="1.5"/>',
    "next": '<path d="M-7,-3.5 L1,-3.5 L1,-9 L10,0 L1,9 L1,3.5 L-7,3.5 Z" stroke-linejoin="round" stroke-width="2"/>',
    "previous": '<path d="M7,-3.5 L-1,-3.5 L-1,-9 L-10,0 L-1,9 L-1,3.5 L7,3.5 Z" stroke-linejoin="round" stroke-width="2"/>',
    "stop": '<rect x="-7" y="-7" width="14" height="14" rx="3"/>',
    "close": '<path d="M-7,-7 L7,7 M7,-7 L-7,7" fill="none" stroke-width="4.2" stroke-linecap="round"/>',
    "expand": '<path d="M-8,-6 L8,-6 M-8,0 L8,0 M-8,6 L8,6" fill="none" stroke-width="3.4" stroke-linecap="round"/>',
    "backdrop": '<rect x="-11" y="-8.5" width="22" height="17" rx="3.5" fill="none" stroke-width="2.6"/>'
                '<path d="M-8,6 L-3,-0.5 L1,3.5 L4,0.5 L8,6 Z" stroke="none"/>'
                '<circle cx="4.5" cy="-3.5" r="2.2" stroke="none"/>',
    "store": '<path d="M-9,-3 L9,-3 L7.5,10 L-7.5,10 Z" stroke-linejoin="round" stroke-width="1.5"/>'
             '<path d="M-4.5,-3 L-4.5,-6 A4.5,4.5 0 0 1 4.5,-6 L4.5,-3" fill="none" stroke-width="2.6"/>'
             '<path d="M0,0.5 C-3,-2.5 -6.5,0.5 0,6.5 C6.5,0.5 3,-2.5 0,0.5 Z" fill="{face}" stroke="none"/>',
}


def glyph(name, cx, cy, size, face, shadow=None, glyphs=GLYPHS):
    body = glyphs[name].replace("{face}", face)
    s = size / 24
    inner = f'<g fill="{P.WHITE}" stroke="{P.WHITE}">{body}</g>'
    under = f'<g fill="{P.INK}" stroke="{P.INK}" opacity="0.22" transform="translate(0 1.2)">{body}</g>'
    return group([under, inner], transform=f"translate({fmt(cx)} {fmt(cy)}) scale({fmt(s)})")


def round_face(svg, cx, cy, r, face):
    """The candy-button look: rim, gradient face, glossy top, soft shadow."""
    light, base, dark = P.FACES[face]
    fill = svg.radial([(0, light), (0.65, base), (1, dark)], cx=0.45, cy=0.3, r=0.75)
    gloss = svg.linear([(0, P.WHITE, 0.75), (1, P.WHITE, 0)])
    return "".join([
        el("circle", cx=cx, cy=cy + r * 0.06, r=r, fill=P.INK, opacity=0.25),
        el("circle", cx=cx, cy=cy, r=r, fill=P.WHITE),
        el("circle", cx=cx, cy=cy, r=r * 0.86, fill=fill, stroke=dark, stroke_width=max(1, r * 0.05)),
        el("ellipse", cx=cx, cy=cy - r * 0.42, rx=r * 0.56, ry=r * 0.3, fill=gloss),
    ])


def round_icon(size, glyph_name, face, muted=False, glyphs=GLYPHS):
    svg = Svg(size, size)
    c = size / 2
    r = size / 2 - size * 0.05
    svg.add(round_face(svg, c, c - size * 0.01, r, face))
    svg.add(glyph(glyph_name, c, c, size * 0.52, P.FACES[face][1], glyphs=glyphs))
    if muted:
        svg.add(el("path", d=f"M{fmt(c - r * 0.55)},{fmt(c + r * 0.55)} L{fmt(c + r * 0.55)},{fmt(c - r * 0.55)}",
                   stroke=P.FACES[face][2], stroke_width=size * 0.13, stroke_linecap="round"))
        svg.add(el("path", d=f"M{fmt(c - r * 0.55)},{fmt(c + r * 0.55)} L{fmt(c + r * 0.55)},{fmt(c - r * 0.55)}",
                   stroke=P.WHITE, stroke_width=size * 0.07, stroke_linecap="round"))
    return svg.render()


def digit_button(size, digit, face):
    """A round candy key with a digit on it, for the grown-ups' number pad."""
    svg = Svg(size, size)
    c = size / 2
    svg.add(round_face(svg, c, c - size * 0.01, size / 2 - size * 0.05, face))
    fs = size * 0.5
    svg.add(label(svg, c, c + fs * 0.36, str(digit), fs, outline=P.FACES[face][2]))
    return svg.render()


def pill(svg, x, y, w, h, face, rim=True):
    light, base, dark = P.FACES[face]
    r = h / 2
    fill = svg.linear([(0, light), (0.55, base), (1, dark)])
    gloss = svg.linear([(0, P.WHITE, 0.7), (1, P.WHITE, 0)])
    parts = [el("rect", x=x, y=y + h * 0.07, width=w, height=h, rx=r, fill=P.INK, opacity=0.25)]
    if rim:
        parts.append(el("rect", x=x, y=y, width=w, height=h, rx=r, fill=P.WHITE))
    inset = h * 0.08 if rim else 0
    parts.append(el("rect", x=x + inset, y=y + inset, width=w - 2 * inset, height=h - 2 * inset, rx=r - inset,
                    fill=fill, stroke=dark, stroke_width=1.5))
    parts.append(el("rect", x=x + h * 0.3, y=y + inset + h * 0.06, width=w - h * 0.6, height=h * 0.3, rx=h * 0.15,
                    fill=gloss))
    return "".join(parts)


def text_button(width, height, caption, face, glyph_name=None):
    """A pill button with a caption, optionally led by a glyph; the caption shrinks to fit."""
    svg = Svg(width, height)
    pad = height * 0.04
    svg.add(pill(svg, pad, pad, width - 2 * pad, height - 2 * pad - height * 0.06, face))
    left, right = height * 0.32, width - height * 0.32
    if glyph_name:
        gx = pad + height * 0.46
        svg.add(glyph(glyph_name, gx, height * 0.46, height * 0.42, P.FACES[face][1]))
        left = gx + height * 0.28
    size = fit_size(caption, right - left, height * 0.4)
    svg.add(label(svg, (left + right) / 2, height * 0.46 + size * 0.36, caption, size, outline=P.FACES[face][2]))
    return svg.render()


def sparkle_d(cx, cy, r):
    k = r * 0.22
    return (f"M{fmt(cx)},{fmt(cy - r)} Q{fmt(cx + k)},{fmt(cy - k)} {fmt(cx + r)},{fmt(cy)} "
            f"Q{fmt(cx + k)},{fmt(cy + k)} {fmt(cx)},{fmt(cy + r)} Q{fmt(cx - k)},{fmt(cy + k)} {fmt(cx - r)},{fmt(cy)} "
            f"Q{fmt(cx - k)},{fmt(cy - k)} {fmt(cx)},{fmt(cy - r)} Z")


def heading(width, height, caption, face="pink", size=None):
    """Dialog heading on a ribbon."""
    svg = Svg(width, height)
    light, base, dark = P.FACES[face]
    h = height * 0.74
    y = (height - h) / 2
    fill = svg.linear([(0, light), (1, dark)])
    tail = width * 0.09
    for s in (-1, 1):
        x0 = width / 2 + s * (width / 2 - tail * 1.2)
        x1 = width / 2 + s * (width / 2)
        svg.add(el("path", d=f"M{fmt(x0)},{fmt(y + h * 0.25)} L{fmt(x1)},{fmt(y + h * 0.25)} "
                             f"L{fmt(x1 - s * tail * 0.5)},{fmt(y + h * 0.7)} L{fmt(x1)},{fmt(y + h * 1.15)} "
                             f"L{fmt(x0)},{fmt(y + h * 1.15)} Z", fill=dark, stroke=P.shade(dark, 0.2),
                   stroke_width=1.5, stroke_linejoin="round"))
    svg.add(el("rect", x=tail, y=y + 3, width=width - 2 * tail, height=h, rx=h * 0.3, fill=P.INK, opacity=0.2))
    svg.add(el("rect", x=tail, y=y, width=width - 2 * tail, height=h, rx=h * 0.3, fill=fill, stroke=dark,
               stroke_width=2))
    svg.add(el("rect", x=tail + 8, y=y + 4, width=width - 2 * tail - 16, height=h * 0.35, rx=h * 0.17,
               fill=P.WHITE, opacity=0.3))
    fs = size or h * 0.58
    svg.add(label(svg, width / 2, y + h / 2 + fs * 0.36, caption, fs, outline=dark))
    return svg.render()


def caption_image(width, height, caption, color=P.INK, size=None, anchor="middle"):
    svg = Svg(width, height)
    fs = size or height * 0.62
    x = {"start": 4, "middle": width / 2, "end": width - 4}[anchor]
    svg.add(text(x, height / 2 + fs * 0.36, caption, fs, color, TITLE_FONT, anchor=anchor))
    return svg.render()


def panel(width, height, top="pink"):
    """Dialog background: a cream card with a soft coloured top and a dotted inner seam."""
    svg = Svg(width, height)
    light, base, dark = P.FACES[top]
    r = 34
    card = svg.linear([(0, P.tint(light, 0.45)), (0.22, P.CREAM), (1, "#fdeee6")])
    svg.add(el("rect", x=6, y=10, width=width - 12, height=height - 14, rx=r, fill=P.INK, opacity=0.25,
               filter=svg.blur(5)))
    svg.add(el("rect", x=4, y=4, width=width - 8, height=height - 12, rx=r, fill=card))
    dots = svg.radial([(0, P.WHITE, 0.6), (1, P.WHITE, 0)])
    for i, (x, y, rr) in enumerate(((0.18, 0.06, 60), (0.75, 0.04, 80), (0.5, 0.1, 40))):
        svg.add(el("circle", cx=width * x, cy=height * y, r=rr, fill=dots))
    return svg.render()


def frame(width, height, color="lavender"):
    """Border that goes over the panel: a thick candy rim with a dashed stitch."""
    svg = Svg(width, height)
    light, base, dark = P.FACES[color]
    rim = svg.linear([(0, light), (1, dark)], x1=0, y1=0, x2=1, y2=1)
    r = 34
    svg.add(el("rect", x=7, y=7, width=width - 14, height=height - 20, rx=r - 3, fill="none", stroke=rim,
               stroke_width=12))
    svg.add(el("rect", x=7, y=7, width=width - 14, height=height - 20, rx=r - 3, fill="none", stroke=dark,
               stroke_width=1.5, opacity=0.6))
    svg.add(el("rect", x=19, y=19, width=width - 38, height=height - 44, rx=r - 14, fill="none", stroke=light,
               stroke_width=2.2, stroke_dasharray="7 6", stroke_linecap="round"))
    for x, y in ((7, 7), (width - 7, 7), (7, height - 13), (width - 7, height - 13)):
        svg.add(el("circle", cx=x + (10 if x < width / 2 else -10), cy=y + (10 if y < height / 2 else -10), r=9,
                   fill=P.SUN, stroke=P.SUN_DARK, stroke_width=1.5))
        svg.add(el("circle", cx=x + (8 if x < width / 2 else -12), cy=y + (8 if y < height / 2 else -12), r=3,
                   fill=P.WHITE, opacity=0.8))
    return svg.render()


def stars_overlay(width, height, points):
    """Decorative sparkles along the top of a dialog; points are (x, y, size, colour) in 0..1 of the image."""
    svg = Svg(width, height)
    for x, y, s, c in points:
        fill = {"sun": P.SUN, "pink": P.PINK_LIGHT, "white": P.WHITE, "mint": P.MINT_LIGHT}[c]
        edge = {"sun": P.SUN_DARK, "pink": P.PINK, "white": P.LAVENDER_LIGHT, "mint": P.MINT}[c]
        if s > 12:
            svg.add(el("path", d=rounded_star_d(width * x, height * y, s, s * 0.46), fill=fill, stroke=edge,
                       stroke_width=1.5))
            svg.add(el("circle", cx=width * x - s * 0.25, cy=height * y - s * 0.25, r=s * 0.15, fill=P.WHITE, opacity=0.8))
        else:
            svg.add(el("path", d=sparkle_d(width * x, height * y, s), fill=fill, stroke=edge, stroke_width=0.8))
    return svg.render()


def photo_frame(width, height):
    """The place of the preview picture: a tilted-free instant-photo card with tape."""
    svg = Svg(width, height)
    svg.add(el("rect", x=2, y=4, width=width - 4, height=height - 6, rx=10, fill=P.INK, opacity=0.2,
               filter=svg.blur(3)))
    svg.add(el("rect", x=2, y=2, width=width - 4, height=height - 6, rx=10, fill=P.WHITE))
    inner = svg.linear([(0, P.LAVENDER_LIGHT), (1, P.PINK_LIGHT)])
    svg.add(el("rect", x=12, y=12, width=width - 24, height=height - 26, rx=6, fill=inner))
    svg.add(glyph("camera", width / 2, height / 2 - 6, 60, P.LAVENDER_LIGHT))
    svg.add(el("rect", x=width / 2 - 36, y=-2, width=72, height=20, rx=3, fill=P.SUN_LIGHT, opacity=0.85,
               transform=f"rotate(-4 {fmt(width / 2)} 8)"))
    return svg.render()


def text_field(width, height):
    svg = Svg(width, height)
    svg.add(el("rect", x=2, y=3, width=width - 4, height=height - 5, rx=height / 2 - 2, fill=P.LAVENDER_DARK, opacity=0.2))
    svg.add(el("rect", x=2, y=2, width=width - 4, height=height - 6, rx=height / 2 - 3, fill=P.WHITE,
               stroke=P.LAVENDER_LIGHT, stroke_width=2.5))
    svg.add(glyph("mail", height * 0.55, height / 2 - 2, height * 0.45, P.WHITE).replace(P.WHITE, P.LAVENDER_LIGHT, 2))
    return svg.render()


def paper(width, height):
    """E-mail preview: a sheet of note paper with a pink header strip."""
    svg = Svg(width, height)
    svg.add(el("rect", x=3, y=5, width=width - 6, height=height - 7, rx=14, fill=P.INK, opacity=0.15,
               filter=svg.blur(3)))
    svg.add(el("rect", x=3, y=3, width=width - 6, height=height - 8, rx=14, fill=P.WHITE, stroke="#eadff2",
               stroke_width=2))
    clip = svg.clip(f'<rect x="3" y="3" width="{fmt(width - 6)}" height="{fmt(height - 8)}" rx="14"/>')
    # The strip is tall enough to hold the subject line the game writes 20 units below the top.
    svg.add(group([el("rect", x=0, y=0, width=width, height=38, fill=P.PINK_LIGHT)], clip_path=clip))
    for y in range(62, int(height) - 14, 24):
        svg.add(el("path", d=f"M18,{y} L{fmt(width - 18)},{y}", stroke="#e6ecfa", stroke_width=1.5))
    svg.add(el("path", d=rounded_star_d(width - 30, height - 30, 10, 4.6), fill=P.SUN, stroke=P.SUN_DARK,
               stroke_width=1.2))
    return svg.render()


def list_area(width, height):
    """Where the more-games list scrolls: a soft inset well."""
    svg = Svg(width, height)
    fill = svg.linear([(0, "#f4ecff"), (1, "#fde8f1")])
    svg.add(el("rect", x=1, y=1, width=width - 2, height=height - 2, rx=22, fill=fill, stroke="#e4d6f5",
               stroke_width=2))
    svg.add(el("rect", x=6, y=6, width=width - 12, height=18, rx=9, fill=P.LAVENDER_DARK, opacity=0.06))
    return svg.render()


def app_icon(size):
    """Stand-in icon of a listed game until its own icon arrives."""
    svg = Svg(size, size)
    fill = svg.linear([(0, "#ffa3c8"), (1, P.LAVENDER)], x1=0, y1=0, x2=1, y2=1)
    r = size * 0.22
    svg.add(el("rect", x=size * 0.03, y=size * 0.05, width=size * 0.94, height=size * 0.94, rx=r, fill=P.INK, opacity=0.2))
    svg.add(el("rect", x=size * 0.03, y=size * 0.02, width=size * 0.94, height=size * 0.94, rx=r, fill=fill))
    svg.add(el("ellipse", cx=size / 2, cy=size * 0.22, rx=size * 0.34, ry=size * 0.13, fill=P.WHITE, opacity=0.3))
    svg.add(el("path", d=rounded_star_d(size / 2, size * 0.53, size * 0.3, size * 0.14), fill=P.SUN,
               stroke=P.SUN_DARK, stroke_width=size * 0.025))
    svg.add(el("circle", cx=size * 0.42, cy=size * 0.45, r=size * 0.05, fill=P.WHITE, opacity=0.8))
    return svg.render()


def more_games_icon(size):
    """Four bright tiles: the maker's other games."""
    svg = Svg(size, size)
    svg.add(more_games_tiles(svg, 0, 0, size))
    return svg.render()


def more_games_tiles(svg, x0, y0, size):
    m = size * 0.06
    out = [el("rect", x=x0 + m, y=y0 + m + size * 0.04, width=size - 2 * m, height=size - 2 * m, rx=size * 0.22,
              fill=P.INK, opacity=0.22),
           el("rect", x=x0 + m, y=y0 + m, width=size - 2 * m, height=size - 2 * m, rx=size * 0.22, fill=P.WHITE)]
    t = (size - 2 * m) * 0.36
    gap = (size - 2 * m) * 0.08
    start = size / 2 - t - gap / 2
    for i, face in enumerate(("pink", "sun", "mint", "lavender")):
        x = x0 + start + (i % 2) * (t + gap)
        y = y0 + start + (i // 2) * (t + gap)
        light, base, dark = P.FACES[face]
        fill = svg.linear([(0, light), (1, dark)])
        out.append(el("rect", x=x, y=y, width=t, height=t, rx=t * 0.3, fill=fill))
        out.append(el("rect", x=x + t * 0.18, y=y + t * 0.12, width=t * 0.64, height=t * 0.26, rx=t * 0.13,
                      fill=P.WHITE, opacity=0.45))
    return "".join(out)


# The more-games button as the game draws it, in its own units: a 40-unit icon centred on the
# button's place, on a card 6 wider and 14 taller reaching 4 lower, labelled along the card's foot.
MORE_GAMES_ICON = 40
MORE_GAMES_CARD = (MORE_GAMES_ICON + 6, MORE_GAMES_ICON + 14, 4)   # width, height, drop of its centre


def more_games_button(scale):
    """The more-games button drawn at scale, as (svg, width, height), centred on the button's place
    like the button. A scene reads only the centre of such a member, so the image is the button's
    stand-in on the contact sheets, as large as it will show (the game draws the button itself)."""
    w, h, drop = MORE_GAMES_CARD
    width, height = round(w * scale), round((h + 2 * drop) * scale)
    svg = Svg(width, height)
    cx, cy = width / 2, height / 2
    svg.add(el("rect", x=cx - w * scale / 2, y=cy + (drop - h / 2) * scale, width=w * scale, height=h * scale,
               rx=5 * scale, fill="#94bcff", fill_opacity=0.32, stroke="#808080", stroke_width=scale))
    icon = MORE_GAMES_ICON * scale
    svg.add(more_games_tiles(svg, cx - icon / 2, cy - icon / 2, icon))
    svg.add(text(cx, cy + (drop + h / 2 - 4) * scale, "More games", 7 * scale, P.WHITE, TITLE_FONT))
    return svg.render(), width, height


def placeholder(width, height, tint_face="lavender"):
    """An area that code fills at run time (text, a downloaded picture): drawn faintly so it can be seen."""
    svg = Svg(width, height)
    light, base, dark = P.FACES[tint_face]
    svg.add(el("rect", x=1, y=1, width=width - 2, height=height - 2, rx=min(18, height / 4), fill=light, opacity=0.35,
               stroke=base, stroke_width=2, stroke_dasharray="8 6"))
    return svg.render()
