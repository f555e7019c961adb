"""The host app's own content: its store screen, its sounds and its music.

The host runs from a resource folder of its own; the shared dialog documents, fonts and emitters
are the game's, copied beside them, since a game inside the host reads its shared files there.
Run as `python3 -m art.host music OUT.wav` for the store's music.
"""

import sys

from . import palette as P
from . import sounds, ui
from .svg import Svg, el, fit_size, fmt, label
from .synth import Mix

W, H = 450, 712
DOCUMENT = "store"

# The card of a game the host can install and run, in canvas units; the screen fills in its
# status line, its progress bar and the button of its state.
CARD = (350, 220, 225, 300)        # width, height, centre
ICON = (96, 96, 112, 264)
TITLE = (206, 40, 276, 232)
STATUS = (206, 28, 276, 268)
BAR = (206, 22, 276, 298)
BUTTON = (170, 56, 225, 364)
# The other games of the remote configuration, a row each in the well below.
MORE_HEADING = (260, 56, 225, 446)
MORE_LIST = (350, 172, 225, 562)
MORE_ROW = (330, 48)
MORE_ROW_STEP = 52
HOSTED_GAMES = {"ravella": "Salon Makeover"}


def backdrop():
    """The evening sky of the game behind a candy shop front: a striped awning with a scalloped
    edge at the top and a lavender counter at the bottom, over which the cards stand."""
    svg = Svg(W, H)
    sky = svg.linear([(0, P.NIGHT_TOP), (0.45, P.NIGHT_MID), (0.8, P.NIGHT_LOW), (1, P.NIGHT_GLOW)])
    svg.add(el("rect", x=0, y=0, width=W, height=H, fill=sky))
    twinkle = svg.radial([(0, P.WHITE, 0.9), (1, P.WHITE, 0)])
    for i, (x, y, r) in enumerate(((70, 170, 5), (390, 150, 6), (40, 420, 4), (410, 390, 5), (120, 640, 4),
                                   (330, 660, 5), (250, 150, 3), (20, 280, 3), (430, 520, 4))):
        svg.add(el("circle", cx=x, cy=y, r=r * 2.2, fill=twinkle))
        svg.add(el("path", d=ui.sparkle_d(x, y, r), fill=P.SUN_LIGHT if i % 2 else P.WHITE))
    # The awning: stripes of pink and cream down to a scalloped edge.
    top, depth, stripe = 0, 118, 30
    svg.add(el("rect", x=0, y=top + 6, width=W, height=depth, fill=P.INK, opacity=0.25))
    for i in range(W // stripe + 1):
        svg.add(el("rect", x=i * stripe, y=top, width=stripe, height=depth,
                   fill=P.PINK if i % 2 == 0 else P.CREAM))
    scallops = "".join(f"A{fmt(stripe / 2)},{fmt(stripe / 2)} 0 0 1 {fmt((i + 1) * stripe)},{fmt(top + depth)} "
                       for i in range(W // stripe + 1))
    svg.add(el("path", d=f"M0,{fmt(top + depth)} {scallops}Z", fill=P.PINK_DARK, stroke=P.shade(P.PINK_DARK, 0.2),
               stroke_width=2))
    gloss = svg.linear([(0, P.WHITE, 0.35), (1, P.WHITE, 0)])
    svg.add(el("rect", x=0, y=top, width=W, height=depth * 0.45, fill=gloss))
    # The counter the game cards lean on.
    counter = svg.linear([(0, P.LAVENDER_LIGHT), (0.3, P.LAVENDER), (1, P.LAVENDER_DARK)])
    svg.add(el("rect", x=-10, y=626, width=W + 20, height=96, rx=18, fill=counter, stroke=P.LAVENDER_DARK,
               stroke_width=2))
    svg.add(el("rect", x=10, y=632, width=W - 20, height=14, rx=7, fill=P.WHITE, opacity=0.3))
    return svg.render()


def game_icon(size):
    """The salon game's icon: a hand mirror with a sparkle on the game's pink."""
    svg = Svg(size, size)
    r = size * 0.22
    fill = svg.linear([(0, P.PINK_LIGHT), (1, P.PINK_DARK)], x1=0, y1=0, x2=1, y2=1)
    svg.add(el("rect", x=size * 0.03, y=size * 0.06, width=size * 0.94, height=size * 0.94, rx=r, fill=P.INK,
               opacity=0.22))
    svg.add(el("rect", x=size * 0.03, y=size * 0.02, width=size * 0.94, height=size * 0.94, rx=r, fill=fill,
               stroke=P.PINK_DARK, stroke_width=size * 0.02))
    cx, cy, mr = size * 0.46, size * 0.4, size * 0.25
    handle = f"M{fmt(cx + mr * 0.55)},{fmt(cy + mr * 0.8)} L{fmt(size * 0.8)},{fmt(size * 0.84)}"
    svg.add(el("path", d=handle, stroke=P.SUN_DARK, stroke_width=size * 0.12, stroke_linecap="round", fill="none"))
    svg.add(el("path", d=handle, stroke=P.SUN, stroke_width=size * 0.07, stroke_linecap="round", fill="none"))
    svg.add(el("circle", cx=cx, cy=cy, r=mr + size * 0.05, fill=P.SUN, stroke=P.SUN_DARK, stroke_width=size * 0.025))
    glass = svg.linear([(0, "#e6f6ff"), (1, P.SKY_BLUE)], x1=0, y1=0, x2=1, y2=1)
    svg.add(el("circle", cx=cx, cy=cy, r=mr, fill=glass))
    svg.add(el("path", d=ui.sparkle_d(cx - mr * 0.3, cy - mr * 0.3, mr * 0.45), fill=P.WHITE))
    svg.add(el("ellipse", cx=size / 2, cy=size * 0.14, rx=size * 0.32, ry=size * 0.07, fill=P.WHITE, opacity=0.3))
    return svg.render()


def title(width, height, caption):
    svg = Svg(width, height)
    size = fit_size(caption, width - 8, height * 0.7)
    svg.add(label(svg, width / 2, height / 2 + size * 0.36, caption, size, outline=P.PINK_DARK))
    return svg.render()


def row(width, height):
    """A cream strip for one of the other games in the well: its icon sits at the left end."""
    svg = Svg(width, height)
    svg.add(el("rect", x=2, y=4, width=width - 4, height=height - 6, rx=height * 0.3, fill=P.INK, opacity=0.18))
    svg.add(el("rect", x=2, y=2, width=width - 4, height=height - 6, rx=height * 0.3, fill=P.WHITE,
               stroke=P.LAVENDER_LIGHT, stroke_width=1.5))
    return svg.render()


def document(catalogue):
    d = catalogue.Document(DOCUMENT, shared=False)
    d.add("background", W, H, 50, 50, backdrop())
    d.add_at("heading", 300, 64, 225, 150, ui.heading(300, 64, "Lumora Games", "pink"))
    w, h, x, y = CARD
    d.add_at("card", w, h, x, y, ui.panel(w, h, top="pink"))
    for key, caption in HOSTED_GAMES.items():
        d.add_at("icon_" + key, ICON[0], ICON[1], ICON[2], ICON[3], game_icon(ICON[0]))
        d.add_at("title_" + key, *TITLE, title(TITLE[0], TITLE[1], caption))
    d.add_at("status_text", *STATUS, ui.placeholder(STATUS[0], STATUS[1], "sky"))
    d.add_at("progress_bar", *BAR, ui.placeholder(BAR[0], BAR[1], "mint"))
    for key, caption, face, glyph_name in (("btn_get", "Get", "mint", None), ("btn_play", "Play", "pink", "next"),
                                           ("btn_retry", "Try again", "coral", "reload")):
        d.add_at(key, *BUTTON, ui.text_button(BUTTON[0], BUTTON[1], caption, face, glyph_name))
    d.add_at("more_heading", *MORE_HEADING, ui.heading(MORE_HEADING[0], MORE_HEADING[1], "More games", "lavender"))
    d.add_at("more_list", *MORE_LIST, ui.list_area(MORE_LIST[0], MORE_LIST[1]))
    top = MORE_LIST[3] - MORE_LIST[1] / 2 + 8 + MORE_ROW[1] / 2
    d.add_at("more_row", MORE_ROW[0], MORE_ROW[1], MORE_LIST[2], top, row(*MORE_ROW))
    return d


# --- sounds ---------------------------------------------------------------------------------

BEAT = 0.5  # 120 beats a minute: livelier than the salon's
CHORDS = {"F": (41, 57, 65, 69), "Dm": (38, 57, 62, 65), "Bb": (46, 58, 62, 65), "C": (48, 55, 64, 67)}
PROGRESSION = ["F", "Dm", "Bb", "C", "F", "Dm", "Bb", "C"]   # a bar of four beats each
MELODY = [(0, 77, 1), (1, 81, 1), (2, 84, 2), (4, 81, 1), (5, 77, 1), (6, 74, 2), (8, 74, 1), (9, 77, 1),
          (10, 82, 2), (12, 79, 1), (13, 76, 1), (14, 72, 2), (16, 77, 1), (17, 81, 1), (18, 84, 1), (19, 86, 1),
          (20, 84, 2), (22, 81, 2), (24, 82, 1), (25, 81, 1), (26, 79, 1), (27, 76, 1), (28, 77, 4)]


def music():
    mix = Mix(4 * len(PROGRESSION) * BEAT, circular=True)
    for i, name in enumerate(PROGRESSION):
        start = i * 4 * BEAT
        for k, note in enumerate(CHORDS[name]):
            mix.note(start, note, 4 * BEAT, 0.06, "pad", "swell", ring=0.6, detune=0.002 * (k % 2 * 2 - 1))
        for beat in range(4):
            mix.note(start + beat * BEAT, CHORDS[name][0] + (12 if beat % 2 else 0), BEAT * 0.5, 0.16, "bass",
                     "pluck", ring=0.3)
    for beat, note, beats in MELODY:
        mix.note(beat * BEAT, note, beats * BEAT, 0.26, "bell", "pluck")
    return mix


def sound_recipes():
    """Sound key to recipe for the host's own sounds: its music, a tap, and a chime for a game
    that finished installing."""
    loop_samples = round(4 * len(PROGRESSION) * BEAT * 44100)
    return {
        "music": [["{python}", "-m", "art.host", "music", "{tmp}"],
                  ["sox", "{tmp}", "{tmp}", "{out}", "channels", "2", "rate", "44100", "highpass", "40",
                   "reverb", "40", "50", "80", "100", "8", "-3", "trim", f"{loop_samples}s", f"{loop_samples}s",
                   "gain", "-n", "-5"]],
        "store_tap": sounds.synth("tap", *sounds.SOFT),
        "installed": sounds.synth("sparkles", "reverb", "50", "50", "60", "gain", "-n", "-6"),
    }


if __name__ == "__main__":
    {"music": music}[sys.argv[1]]().write(sys.argv[2])
