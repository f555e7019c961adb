"""Small SVG writer: one Svg per image, gradients and filters get ids unique in that image."""

from xml.sax.saxutils import escape

from . import fonts

TITLE_FONT = "Fredoka One"
SERIF_FONT = "Bree Serif"
OUTLINE_SHARE = 0.16   # a label's outline width, as a share of its size


def fmt(v):
    return f"{v:.2f}".rstrip("0").rstrip(".") if isinstance(v, float) else str(v)


def attrs(**kw):
    out = []
    for k, v in kw.items():
        if v is None:
            continue
        out.append(f'{k.rstrip("_").replace("_", "-")}="{fmt(v)}"')
    return " ".join(out)


def path_d(points, closed=True):
    """A smooth closed (or open) curve through the points (Catmull-Rom turned into cubics)."""
    n = len(points)
    if n < 3:
        return "M" + " L".join(f"{fmt(x)},{fmt(y)}" for x, y in points)
    d = [f"M{fmt(points[0][0])},{fmt(points[0][1])}"]
    last = n if closed else n - 1
    for i in range(last):
        p0 = points[(i - 1) % n] if closed or i > 0 else points[i]
        p1 = points[i]
        p2 = points[(i + 1) % n]
        p3 = points[(i + 2) % n] if closed or i + 2 < n else p2
        c1 = (p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6)
        c2 = (p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6)
        d.append(f"C{fmt(c1[0])},{fmt(c1[1])} {fmt(c2[0])},{fmt(c2[1])} {fmt(p2[0])},{fmt(p2[1])}")
    if closed:
        d.append("Z")
    return " ".join(d)


class Svg:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.defs = []
        self.body = []
        self._next = 0

    def _id(self, prefix):
        self._next += 1
        return f"{prefix}{self._next}"

    def linear(self, stops, x1=0, y1=0, x2=0, y2=1, user=None):
        """Gradient over the shape's box (0..1) or, with user=True, in user coordinates."""
        gid = self._id("l")
        units = ' gradientUnits="userSpaceOnUse"' if user else ""
        self.defs.append(
            f'<linearGradient id="{gid}" x1="{fmt(x1)}" y1="{fmt(y1)}" x2="{fmt(x2)}" y2="{fmt(y2)}"{units}>'
            + _stops(stops) + "</linearGradient>")
        return f"url(#{gid})"

    def radial(self, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None, user=None):
        gid = self._id("r")
        units = ' gradientUnits="userSpaceOnUse"' if user else ""
        focus = f' fx="{fmt(fx)}" fy="{fmt(fy)}"' if fx is not None else ""
        self.defs.append(
            f'<radialGradient id="{gid}" cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r)}"{focus}{units}>'
            + _stops(stops) + "</radialGradient>")
        return f"url(#{gid})"

    def blur(self, std):
        fid = self._id("b")
        self.defs.append(
            f'<filter id="{fid}" x="-50%" y="-50%" width="200%" height="200%">'
            f'<feGaussianBlur stdDeviation="{fmt(std)}"/></filter>')
        return f"url(#{fid})"

    def shadow(self, dy=3, std=2.5, color="#3d2b4f", opacity=0.35):
        """A soft drop shadow under whatever the filter is put on."""
        fid = self._id("s")
        self.defs.append(
            f'<filter id="{fid}" x="-30%" y="-30%" width="160%" height="170%">'
            f'<feGaussianBlur in="SourceAlpha" stdDeviation="{fmt(std)}"/>'
            f'<feOffset dy="{fmt(dy)}" result="o"/>'
            f'<feFlood flood-color="{color}" flood-opacity="{fmt(opacity)}"/>'
            '<feComposite in2="o" operator="in"/>'
            '<feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge></filter>')
        return f"url(#{fid})"

    def mask(self, inner):
        """A luminance mask in the user space of what it is put on: white shows, black hides."""
        mid = self._id("m")
        self.defs.append(f'<mask id="{mid}" maskUnits="userSpaceOnUse" x="-10000" y="-10000" width="20000" '
                         f'height="20000">{inner}</mask>')
        return f"url(#{mid})"

    def clip(self, inner):
        cid = self._id("c")
        self.defs.append(f'<clipPath id="{cid}">{inner}</clipPath>')
        return f"url(#{cid})"

    def add(self, *elements):
        self.body.extend(elements)

    def render(self):
        return (f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
                f'width="{fmt(self.width)}" height="{fmt(self.height)}" '
                f'viewBox="0 0 {fmt(self.width)} {fmt(self.height)}">'
                f'<defs>{"".join(self.defs)}</defs>{"".join(self.body)}</svg>')


def _stops(stops):
    out = []
    for stop in stops:
        offset, color = stop[0], stop[1]
        opacity = stop[2] if len(stop) > 2 else 1
        out.append(f'<stop offset="{fmt(offset)}" stop-color="{color}" stop-opacity="{fmt(opacity)}"/>')
    return "".join(out)


def el(tag, **kw):
    return f"<{tag} {attrs(**kw)}/>"


def group(children, **kw):
    return f"<g {attrs(**kw)}>{''.join(children)}</g>"


def text(x, y, content, size, fill, font=TITLE_FONT, anchor="middle", **kw):
    return (f'<text {attrs(x=x, y=y, font_family=font, font_size=size, fill=fill, text_anchor=anchor, **kw)}>'
            f"{escape(content)}</text>")


def label(svg, x, y, content, size, fill="#ffffff", outline="#3d2b4f", font=TITLE_FONT, outline_width=None):
    """Game lettering: a soft shadow, a coloured outline and the fill on top."""
    ow = outline_width if outline_width is not None else max(1.5, size * OUTLINE_SHARE)
    shadow = text(x, y + size * 0.08, content, size, outline, font, stroke=outline, stroke_width=ow,
                  stroke_linejoin="round", opacity=0.35)
    outline_el = text(x, y, content, size, outline, font, stroke=outline, stroke_width=ow,
                      stroke_linejoin="round")
    return shadow + outline_el + text(x, y, content, size, fill, font)


def fit_size(content, width, largest, font=TITLE_FONT):
    """The largest label size, up to `largest`, at which the content sets within width, outline included."""
    return min(largest, width / (fonts.text_width(font, content, 1) + OUTLINE_SHARE))
