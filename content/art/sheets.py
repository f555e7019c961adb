"""Contact sheets: every member of a document at its layout place, and all of them in a grid."""

import base64
from pathlib import Path

from . import palette as P
from .svg import TITLE_FONT, el, fmt, text

CANVAS_W, CANVAS_H = 450, 712
PHONE_W, TABLET_H = 356, 600   # the narrowest (a 2:1 phone) and the shortest (a tablet) content areas


def data_uri(path):
    return "data:image/png;base64," + base64.b64encode(Path(path).read_bytes()).decode()


def image(path, x, y, w, h):
    return (f'<image x="{fmt(x)}" y="{fmt(y)}" width="{fmt(w)}" height="{fmt(h)}" '
            f'preserveAspectRatio="none" xlink:href="{data_uri(path)}"/>')


def checker(pid, size=12):
    return (f'<pattern id="{pid}" width="{size * 2}" height="{size * 2}" patternUnits="userSpaceOnUse">'
            f'<rect width="{size * 2}" height="{size * 2}" fill="#f1ecf6"/>'
            f'<rect width="{size}" height="{size}" fill="#e2daec"/><rect x="{size}" y="{size}" width="{size}" '
            f'height="{size}" fill="#e2daec"/></pattern>')


def document(width, height, scale, defs, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            f'width="{fmt(width * scale)}" height="{fmt(height * scale)}" viewBox="0 0 {fmt(width)} {fmt(height)}">'
            f'<defs>{defs}</defs>{body}</svg>')


def layout_sheet(placed):
    """The 450 x 712 canvas with the members drawn back to front; dashed lines show where a 2:1
    phone (356 wide) and a tablet (600 tall) cut it. placed: (member, png path) pairs."""
    body = [el("rect", x=0, y=0, width=CANVAS_W, height=CANVAS_H, fill="url(#chk)")]
    for m, path in placed:
        x = m.cx * CANVAS_W / 100 - m.width / 2
        y = m.cy * 7.12 - m.height / 2
        body.append(image(path, x, y, m.width, m.height))
    cut_x = (CANVAS_W - PHONE_W) / 2
    cut_y = (CANVAS_H - TABLET_H) / 2
    guide = dict(fill="none", stroke="#ff3d7f", stroke_width=1, stroke_dasharray="6 5", opacity=0.8)
    body.append(el("rect", x=cut_x, y=0, width=PHONE_W, height=CANVAS_H, **guide))
    body.append(el("rect", x=0, y=cut_y, width=CANVAS_W, height=TABLET_H, **guide))
    return document(CANVAS_W, CANVAS_H, 2, checker("chk"), "".join(body))


def grid_sheet(doc, images, columns=4, cell=200, caption=34):
    rows = (len(doc.members) + columns - 1) // columns
    head = 56
    width = columns * (cell + 16) + 16
    height = head + rows * (cell + caption + 16) + 16
    body = [el("rect", x=0, y=0, width=width, height=height, fill=P.CREAM),
            text(16, 38, ("shared/" if doc.shared else "") + doc.name, 26, P.INK, TITLE_FONT, anchor="start")]
    for i, m in enumerate(doc.members):
        cx = 16 + (i % columns) * (cell + 16)
        cy = head + (i // columns) * (cell + caption + 16)
        body.append(el("rect", x=cx, y=cy, width=cell, height=cell, rx=10, fill="url(#chk)", stroke="#d9cfe6"))
        s = min((cell - 16) / m.width, (cell - 16) / m.height, 2)
        w, h = m.width * s, m.height * s
        body.append(image(images[m.file], cx + (cell - w) / 2, cy + (cell - h) / 2, w, h))
        key = Path(m.file).stem
        body.append(text(cx + cell / 2, cy + cell + 16, key, 13 if len(key) < 26 else 11, P.INK, TITLE_FONT))
        body.append(text(cx + cell / 2, cy + cell + 30, f"{m.width} x {m.height} at {fmt(m.cx)}%, {fmt(m.cy)}%", 10,
                         "#7a6a8c", TITLE_FONT))
    return document(width, height, 1, checker("chk"), "".join(body))
