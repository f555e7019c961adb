"""The one palette of the game (see STYLE.md); art modules take their colours only from here."""

INK = "#3d2b4f"          # outlines and dark text: a warm plum instead of black
CREAM = "#fff6ec"
WHITE = "#ffffff"

PINK = "#ff6fa8"
PINK_DARK = "#d94c88"
PINK_LIGHT = "#ffb3d1"
LAVENDER = "#9b7bff"
LAVENDER_DARK = "#6e55d6"
LAVENDER_LIGHT = "#cdbdff"
MINT = "#4fd1c5"
MINT_DARK = "#2aa79c"
MINT_LIGHT = "#a8f0e8"
SUN = "#ffd166"
SUN_DARK = "#f2a93b"
SUN_LIGHT = "#ffe9b0"
CORAL = "#ff8a65"
CORAL_DARK = "#e0603f"
SKY_BLUE = "#6ec3ff"
SKY_BLUE_DARK = "#3f8fe0"

NIGHT_TOP = "#221f5c"
NIGHT_MID = "#4a3a94"
NIGHT_LOW = "#b5679f"
NIGHT_GLOW = "#ffb59a"

# Button faces: (light, base, dark) triples so every button is shaded the same way.
FACES = {
    "pink": ("#ffa3c8", PINK, PINK_DARK),
    "lavender": ("#c3adff", LAVENDER, LAVENDER_DARK),
    "mint": ("#8ff0e4", MINT, MINT_DARK),
    "sun": ("#ffe39a", SUN, SUN_DARK),
    "coral": ("#ffb59a", CORAL, CORAL_DARK),
    "sky": ("#a8dcff", SKY_BLUE, SKY_BLUE_DARK),
}


def mix(a, b, t):
    """Colour between a and b (t = 0 gives a)."""
    ca = [int(a[i:i + 2], 16) for i in (1, 3, 5)]
    cb = [int(b[i:i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join(f"{round(x + (y - x) * t):02x}" for x, y in zip(ca, cb))


def shade(c, t=0.25):
    return mix(c, INK, t)


def tint(c, t=0.4):
    return mix(c, WHITE, t)
