"""Every document the game ships: members in drawing order, their base size and canvas place."""

from dataclasses import dataclass, field
from pathlib import Path

from . import accessories, character as C
from . import effects, makeup as M, scenes, sounds, spa as S, ui, wardrobe

CANVAS_W, CANVAS_H = 450, 712


@dataclass
class Member:
    file: str            # member name, with extension
    width: int
    height: int
    cx: float            # centre, percent of the canvas
    cy: float
    svg: str


@dataclass
class Document:
    name: str
    shared: bool
    members: list = field(default_factory=list)

    @property
    def json_path(self):
        return ("shared/json/" if self.shared else "json/") + self.name + ".json"

    @property
    def image_dir(self):
        return ("shared/images/" if self.shared else "images/") + self.name

    def add(self, key, width, height, cx, cy, svg):
        self.members.append(Member(key + ".png", width, height, round(cx, 2), round(cy, 2), svg))

    def add_at(self, key, width, height, x, y, svg):
        """Place by canvas units instead of percent."""
        self.add(key, width, height, x * 100 / CANVAS_W, y * 100 / CANVAS_H, svg)

    def layout(self):
        out = {}
        for m in self.members:
            entry = {"img_width_px": m.width, "img_height_px": m.height,
                     "center_x_perc": m.cx, "center_y_perc": m.cy}
            if self.shared:
                entry["is_shared"] = True
            out[m.file] = entry
        return out


MODEL_FACES = {"jessie": "pink", "ashley": "mint", "nicki": "sun"}


def home():
    d = Document("home", shared=False)
    d.add("sky", 450, 712, 50, 50, scenes.night_sky())
    d.add_at("plane", 120, 56, 340, 125, scenes.plane())
    d.add("background", 450, 712, 50, 50, scenes.salon_front())
    # The three of them, rocking, fit the 356 units of a 2:1 phone side by side; Ashley stands a
    # step in front, her board over the tips of theirs.
    places = {"jessie": (26.2, 52.25), "ashley": (50, 54.5), "nicki": (73.8, 52.25)}
    for key in ("jessie", "nicki", "ashley"):   # back to front, as the scene draws them
        d.add("model_" + key, 136, 342, *places[key], C.standing(C.MODELS[key], 136, 342))
    # Tap targets stay inside the 356 units that a 2:1 phone shows of the canvas (x 47 to 403).
    button_x = {"jessie": 24.5, "ashley": 50, "nicki": 75.5}
    label_size = scenes.model_button_label_size(C.MODELS.values(), 110, 56)
    for key in ("ashley", "nicki", "jessie"):
        d.add("button_" + key, 110, 56, button_x[key], 86,
              scenes.model_button(C.MODELS[key], MODEL_FACES[key], 110, 56, label_size))
    # Title and more-games button share the band that every screen shows at the top (a tablet
    # from y 56, a 2:1 phone from x 47); the scene draws the button at 1.5 times its size.
    d.add("title", 234, 98, 50, 15, scenes.title(234, 98))
    button, w, h = ui.more_games_button(1.5)
    d.add("more_games_lumora", w, h, 18.7, 13.5, button)
    return d


def misc():
    """Top-menu icons, placed where the opened menu shows them on a 450-wide screen."""
    d = Document("misc", shared=False)
    menu = 25
    icon = 46
    for key, glyph, face, x, y in (
            ("icon_main_menu", "home", "pink", 50, 0),
            ("icon_rate", "star", "sun", 150, 0),
            ("icon_take_photo", "camera", "mint", 0, 50),
            ("icon_send_email", "mail", "sky", 0, 100),
            ("icon_reload", "reload", "coral", 0, 150),
            ("icon_stop", "stop", "coral", 150, 50),
            ("icon_music_on", "music", "lavender", 100, 0),
            ("icon_music_off", "music", "lavender", 100, 0),
            ("icon_expand", "expand", "pink", 0, 0),
            ("icon_close", "close", "pink", 0, 0)):
        d.add_at(key, icon, icon, menu + x, menu + y, ui.round_icon(icon, glyph, face, muted=key == "icon_music_off"))
    d.add_at("icon_more_games", 40, 40, menu + 50, menu + 50, ui.more_games_icon(40))
    d.add_at("icon_previous_scene", 40, 40, menu + 450 - 100, menu, ui.round_icon(40, "previous", "sun"))
    d.add_at("icon_next_scene", 40, 40, menu + 450 - 50, menu, ui.round_icon(40, "next", "sun"))
    d.add_at("icon_change_background", icon, icon, menu + 450 - 55, menu + 55, ui.round_icon(icon, "backdrop", "lavender"))
    return d


def show():
    d = Document("show", shared=False)
    d.add("background", 450, 712, 50, 50, scenes.stage())
    d.add("girl", 190, 464, 50, 50, C.standing(C.MODELS["jessie"], 190, 464))
    # A pet a scene may set beside her, on the stage floor at her right.
    for frame in range(1, 6):
        d.add_at(f"creature_{frame}", 96, 88, 338, 560, scenes.creature(frame))
    return d


SPA_BOX = (420, 470, 50, 35)   # the close-up: width, height and centre in percent
SPA_LAYERS = ("cleanser_mask", "exfoliator_mask", "gel_mask", "mist")
HOSE = [("hose_table", 130, 76, 322, 562, S.resting_hose, 24), ("hose", 130, 120, 322, 562, S.hand_shower, None)]
# The six pages of the spa's desk, each drawn on the makeup document's table: (key, size, canvas
# centre, drawing, height of its reflection in the table or None), back to front.
SPA_PAGES = {
    "cleanser_hose": [("cleanser_table", 84, 76, 105, 555, S.jar("mint", "mint"), None),
                      ("cleanser_cloth", 68, 64, 205, 560, S.applicator("mint"), 22)] + HOSE,
    "exfoliator_hose": [("exfoliator_table", 84, 76, 105, 555, S.jar("pink", "pink"), None),
                        ("exfoliator_cloth", 66, 72, 205, 558, S.applicator("pink", bristles=True), 22)] + HOSE,
    "tweezers_eye_strips": [("tweezers_table", 140, 34, 118, 566, S.tweezers("table"), 14),
                            ("tweezers_open", 140, 40, 118, 566, S.tweezers("open"), None),
                            ("tweezers_closed", 140, 40, 118, 566, S.tweezers("closed"), None),
                            ("eye_strip_plate_table", 190, 70, 300, 576, S.plate, None)],
    "gel_hose": [("gel_table", 84, 76, 105, 555, S.jar("lavender", "lavender"), None),
                 ("gel_cloth", 66, 72, 205, 558, S.applicator("lavender", bristles=True), 22)] + HOSE,
    "cucumbers_mist": [("mist_table", 62, 110, 105, 548, S.spray_bottle, 30),
                       ("cucumber_plate_table", 180, 68, 292, 580, S.plate, None)],
    "powder": [("powder_table", 112, 76, 150, 560, S.compact, None),
               ("powder_cloth", 84, 68, 290, 560, S.puff, 22)],
}
# Where the eye strips and the cucumbers lie on their plates, on the page after the plate.
ON_PLATES = {"tweezers_eye_strips": [("eye_strip_left_table", "strip", -1, 262, 570),
                                     ("eye_strip_right_table", "strip", 1, 338, 570)],
             "cucumbers_mist": [("cucumber_left_eye_table", "cucumber", -1, 255, 574),
                                ("cucumber_right_eye_table", "cucumber", 1, 329, 574)]}
SIDES = {1: "right", -1: "left"}


def spa():
    """The spa's close-up of the chosen model with her eyelid frames and stray eyebrow hairs, the
    blemishes and treatments that fit every model's face, the room and the desk's six pages."""
    d = Document("spa", shared=False)
    width, height, cx, cy = SPA_BOX
    left, top = cx * CANVAS_W / 100 - width / 2, cy * 7.12 - height / 2
    d.add("background", 450, 712, 50, 50, S.background())
    d.add_at("shower_position", 60, 20, 388, 96, S.shower_spray(60, 20))
    for key, m in C.MODELS.items():
        view = C.Closeup(m, width, height)
        d.add("model_" + key, width, height, cx, cy, view.face())
        for frame in range(1, 6):
            svg, w, h, x, y = view.eyelids(frame)
            d.add_at(f"{key}_eyelids_{frame}", w, h, left + x, top + y, svg)
        for i, (svg, w, h, x, y) in enumerate(view.eyebrow_hairs(), start=1):
            d.add_at(f"{key}_eyebrow_hair_{i}", w, h, left + x, top + y, svg)
    face = C.SpaFace(width, height)
    pieces = [(f"eye_puffy_{SIDES[s]}", face.puffy_eye(s)) for s in (1, -1)]
    pieces += [(f"eye_strip_{SIDES[s]}", face.eye_strip(s)) for s in (1, -1)]
    pieces += [(f"eye_{SIDES[s]}_cucumber", face.cucumber(s)) for s in (1, -1)]
    pieces += [("dirt", face.dirt()), ("freckles", face.freckles())]
    pieces += [(kind, face.layer(kind)) for kind in SPA_LAYERS]
    for key, (svg, w, h, x, y) in pieces:
        d.add_at(key, w, h, left + x, top + y, svg)
    drawn = set()
    for page, tools in SPA_PAGES.items():
        for key, w, h, x, y, draw, reflection_height in tools:
            if key in drawn:   # the pages with a hose share its images
                continue
            drawn.add(key)
            d.add_at(key, w, h, x, y, S.image(w, h, draw))
            if reflection_height:
                d.add_at(key + "_reflection", w, reflection_height, x, y + h / 2 + reflection_height / 2 - 2,
                         S.reflection(w, reflection_height, h, draw))
        for key, kind, side, x, y in ON_PLATES.get(page, []):
            svg, w, h, _, _ = face.eye_strip(side) if kind == "strip" else face.cucumber(side)
            d.add_at(key, w, h, x, y, svg)
    return d


def spa_paint_mask():
    """Where each face-mask layer of the spa may show: the skin the three faces share."""
    width, height, _, _ = SPA_BOX
    face = C.SpaFace(width, height)
    return PaintMaskDocument("spa_paint_mask", [(kind, face.paint_mask(kind)) for kind in SPA_LAYERS])


@dataclass
class PaintMaskDocument:
    """A paint-mask document: one entry per layer image and image suffix, each naming a mask file
    drawn at that variant's pixel size (masks carry no variants of their own)."""
    name: str
    masks: list   # (image name, (svg, width, height, x, y)) at base size

    json_path = property(lambda self: "json/" + self.name + ".json")
    image_dir = property(lambda self: "images/" + self.name)

    def files(self):
        """(member, pixel width, pixel height, svg) of every variant."""
        return [(f"{image}{suffix}.png", w * scale, h * scale, svg)
                for image, (svg, w, h, _, _) in self.masks for suffix, scale in (("", 1), ("@2x", 2), ("@4x", 4))]

    def layout(self):
        return {member: {"img_width_px": w, "img_height_px": h} for member, w, h, _ in self.files()}


class MaskTable(PaintMaskDocument):
    """A scene's mask table: per image and image suffix, the mask that clips the image and, where
    the scene asks, limits its touches; its files in the folder of the table's name."""

    def layout(self):
        return {member: {"mask_filename": member, "mask_width": w, "mask_height": h, "adjust_x": 0, "adjust_y": 0}
                for member, w, h, _ in self.files()}


def add_body_and_head(d, s, x, y):
    """Every model's body and head, at scale s with the head's centre at canvas (x, y)."""
    for key, m in C.MODELS.items():
        for part, (svg, w, h, cx, cy) in zip(("body", "head"), C.body_and_head(m, s, x, y, bottom=CANVAS_H)):
            d.add_at(f"{part}_{key}", w, h, cx, cy, svg)


# Scale and canvas centre of the head at the makeup table and in the wardrobe.
MAKEUP_HEAD = (M.HEAD_SCALE, M.HEAD_X, M.HEAD_Y)
DRESSUP_HEAD = (wardrobe.SCALE, wardrobe.HEAD_X, wardrobe.HEAD_Y)


def makeup():
    """The makeup table shows her from the waist up, the face large enough to paint; left of
    centre, clear of the side menu at the right edge. The spa's desk stands on the same table."""
    d = Document("makeup", shared=False)
    d.add("background", 450, 712, 50, 50, M.background())
    add_body_and_head(d, *MAKEUP_HEAD)
    M.layers(d)
    d.add("table", 450, 240, 50, 592 * 100 / CANVAS_H, S.table())
    d.add("circle_active", 11, 11, 50, 97, S.circle(True))
    d.add("circle_inactive", 11, 11, 52, 97, S.circle(False))
    M.desk(d)
    accessories.makeup(d, *MAKEUP_HEAD)
    return d


def makeup_paint_mask():
    """Where each painted design of the makeup table may show."""
    return PaintMaskDocument("makeup_paint_mask", M.paint_mask_pieces())


def dressup():
    """The wardrobe shows all of her, head under the top menu, feet above the category bar."""
    d = Document("dressup", shared=False)
    d.add("background", 450, 712, 50, 50, wardrobe.background())
    add_body_and_head(d, *DRESSUP_HEAD)
    # She wears again what was chosen at the makeup table; the contacts are in her head's picture.
    accessories.add_worn(d, *DRESSUP_HEAD, series=("hair", "necklace", "earrings", "crown"))
    wardrobe.add_wardrobe(d)
    return d


def brushes():
    d = Document("brushes", shared=False)
    for size in (120, 200):
        d.add(f"white_brush_{size}", size, size, 50, 50, effects.brush(size))
    return d


DIALOG_STARS = [(0.13, 0.075, 14, "sun"), (0.08, 0.15, 6, "white"), (0.9, 0.16, 7, "white"),
                (0.2, 0.14, 5, "pink"), (0.8, 0.12, 8, "sun"), (0.06, 0.3, 5, "white"), (0.94, 0.36, 6, "mint"),
                (0.06, 0.62, 6, "pink"), (0.94, 0.74, 5, "white"), (0.86, 0.935, 12, "pink"), (0.14, 0.94, 6, "sun")]


def dialogs_common():
    d = Document("dialogs_common", shared=True)
    d.add("background", 430, 640, 50, 50, ui.panel(430, 640))
    d.add("stars", 430, 640, 50, 50, ui.stars_overlay(430, 640, DIALOG_STARS))
    d.add("frame", 430, 640, 50, 50, ui.frame(430, 640))
    d.add("btn_close", 56, 56, 91, 8, ui.round_icon(56, "close", "coral"))
    return d


def picture_taking():
    d = Document("picture_taking", shared=True)
    d.add("picture", 210, 360, 50, 38, ui.photo_frame(210, 360))
    d.add("btn_picture", 210, 62, 50, 72, ui.text_button(210, 62, "Save photo", "mint", "camera"))
    d.add("btn_cancel", 150, 54, 31, 84, ui.text_button(150, 54, "Cancel", "lavender"))
    d.add("btn_rate", 150, 54, 69, 84, ui.text_button(150, 54, "Rate us", "sun", "star"))
    return d


def email_invite():
    d = Document("email_invite", shared=True)
    d.add("send_email", 300, 64, 50, 12, ui.heading(300, 64, "Invite a friend", "pink"))
    d.add("address_label", 300, 30, 50, 22, ui.caption_image(300, 30, "Your friend's e-mail:"))
    d.add("email_address", 340, 52, 50, 29.5, ui.text_field(340, 52))
    d.add("preview_label", 300, 30, 50, 37.5, ui.caption_image(300, 30, "Preview"))
    d.add("email_preview", 340, 260, 50, 58, ui.paper(340, 260))
    d.add("btn_cancel", 150, 56, 31, 85, ui.text_button(150, 56, "Cancel", "lavender"))
    d.add("btn_send", 150, 56, 69, 85, ui.text_button(150, 56, "Send", "mint", "mail"))
    return d


def more_games():
    d = Document("more_games", shared=True)
    d.add("more_games", 300, 64, 50, 12, ui.heading(300, 64, "More games", "lavender"))
    d.add("more_games_background", 370, 480, 50, 55.5, ui.list_area(370, 480))
    return d


def ingame_ad():
    d = Document("ingame_ad", shared=True)
    d.add("ad_picture", 400, 600, 50, 50, ui.placeholder(400, 600))
    d.add("btn_close", 56, 56, 90, 10, ui.round_icon(56, "close", "coral"))
    return d


def confirm():
    d = Document("confirm", shared=True)
    d.add("background", 420, 320, 50, 50, ui.panel(420, 320, top="lavender"))
    d.add("frame", 420, 320, 50, 50, ui.frame(420, 320, color="pink"))
    d.add("confirm_panel", 360, 160, 50, 45.5, ui.list_area(360, 160))
    d.add("question_text", 320, 120, 50, 45.5, ui.placeholder(320, 120, "sky"))
    d.add("btn_yes", 130, 56, 33, 64, ui.text_button(130, 56, "Yes", "mint"))
    d.add("btn_no", 130, 56, 67, 64, ui.text_button(130, 56, "No", "coral"))
    d.add("btn_ok", 130, 56, 50, 64, ui.text_button(130, 56, "OK", "mint"))
    return d


# The grown-ups' number pad: 1 to 9 in rows of three, 0 under the 8, in canvas units.
GATE_KEY = 64
GATE_KEYS = {d: (225 + ((d - 1) % 3 - 1) * 78, 352 + (d - 1) // 3 * 74) for d in range(1, 10)}
GATE_KEYS[0] = (225, 352 + 3 * 74)


def parental_gate():
    """The question a grown-up answers before anything leaves the game: its own card, a heading,
    the place of the question and of the digits typed so far, the pad and a close button."""
    d = Document("parental_gate", shared=True)
    d.add_at("background", 400, 560, 225, 356, ui.panel(400, 560, top="sky"))
    d.add_at("frame", 400, 560, 225, 356, ui.frame(400, 560, color="sky"))
    d.add_at("heading", 300, 64, 225, 128, ui.heading(300, 64, "Ask a grown-up", "sky"))
    d.add_at("question_text", 320, 64, 225, 196, ui.placeholder(320, 64, "sky"))
    d.add_at("answer_text", 150, 50, 225, 262, ui.list_area(150, 50))
    for digit, (x, y) in GATE_KEYS.items():
        d.add_at(f"btn_digit_{digit}", GATE_KEY, GATE_KEY, x, y, ui.digit_button(GATE_KEY, digit, "lavender"))
    d.add_at("btn_close", 56, 56, 392, 112, ui.round_icon(56, "close", "coral"))
    return d


# The gallery's grid of kept looks: three cards a row in its well, as the scene lays them out.
GALLERY_GRID = (340, 480, 225, 392)   # width, height and centre in canvas units
LOOK_CARD = (100, 168)


def gallery():
    """The kept looks: home's button that opens them, the grid's heading, well and cards, and the
    buttons under a look opened large on the stage (which stands where the show's girl does)."""
    d = Document("gallery", shared=False)
    # Right of the title, under the moon: the model buttons fill the row at the bottom of a tablet,
    # and a hosted game's return to the store takes the top corner.
    d.add_at("btn_gallery", 56, 56, 372, 170, ui.round_icon(56, "gallery", "pink"))
    d.add_at("heading", 240, 64, 240, 98, ui.heading(240, 64, "My looks", "pink"))
    d.add_at("btn_back", 46, 46, 80, 98, ui.round_icon(46, "previous", "sun"))
    w, h, x, y = GALLERY_GRID
    d.add_at("grid", w, h, x, y, ui.list_area(w, h))
    d.add_at("look_card", *LOOK_CARD, x - w / 2 + 14 + LOOK_CARD[0] / 2, y - h / 2 + 14 + LOOK_CARD[1] / 2,
             ui.look_card(*LOOK_CARD))
    d.add_at("empty_text", 300, 90, x, y, ui.placeholder(300, 90, "pink"))
    d.add_at("btn_save", 184, 56, 136, 626, ui.text_button(184, 56, "Save photo", "mint", "camera"))
    d.add_at("btn_delete", 150, 56, 324, 626, ui.text_button(150, 56, "Delete", "coral", "trash"))
    return d


def store_misc():
    d = Document("store_misc", shared=True)
    d.add("return_to_store", 70, 70, 88, 7, ui.round_icon(70, "store", "sun"))
    return d


# Dialogs drawn on the shared panel: its background, stars and frame under them, its close button over.
ON_DIALOG_PANEL = {"picture_taking", "email_invite", "more_games"}
# What the spa's sheets show of each page with the model: the treatment it puts on her face.
SPA_PAGE_ON_FACE = {"cleanser_hose": ["cleanser_mask"], "exfoliator_hose": ["freckles", "exfoliator_mask"],
                    "tweezers_eye_strips": ["eye_strip_right", "eye_strip_left"], "gel_hose": ["gel_mask"],
                    "cucumbers_mist": ["mist", "eye_right_cucumber", "eye_left_cucumber"], "powder": []}
IN_HAND = {"hose", "tweezers_open", "tweezers_closed"}
# Frames that take turns in one place: the layout sheet shows the first (the grid shows them all).
LATER_FRAMES = {"show": {f"creature_{frame}.png" for frame in range(2, 6)},
                # the host's store card shows one of its buttons at a time
                "store": {"btn_play.png", "btn_retry.png"}}


def spa_views(doc, docs):
    """One sheet per model with her blemishes over the first page of the desk, and one per page
    with what that page puts on a face (the models take turns)."""
    makeup = next(d for d in docs if d.name == "makeup")
    table = [(makeup, m) for m in makeup.members if m.file == "table.png"]
    dots = [(makeup, m) for m in makeup.members if m.file.startswith("circle_")]
    member = {m.file[:-4]: m for m in doc.members}

    def page(name):
        keys = [k for tool in SPA_PAGES[name] for k in (tool[0], tool[0] + "_reflection") if k in member]
        keys += [k for k, *_ in ON_PLATES.get(name, [])]
        return [(doc, member[k]) for k in keys if k not in IN_HAND]

    def face(key, extra):
        hairs = [m for m in doc.members if m.file.startswith(f"{key}_eyebrow_hair_")]
        # her eyes are closed under a face mask
        frame = 5 if any(k.endswith("_mask") for k in extra) else 1
        return ([(doc, member[k]) for k in ("background", "shower_position", "model_" + key,
                                            f"{key}_eyelids_{frame}")]
                + [(doc, m) for m in hairs] + [(doc, member[k]) for k in extra])

    blemishes = ["eye_puffy_right", "eye_puffy_left", "dirt", "freckles"]
    views = [(f"spa_{key}", face(key, blemishes) + table + page("cleanser_hose") + dots) for key in C.MODELS]
    models = list(C.MODELS)
    for n, name in enumerate(SPA_PAGES, start=1):
        key = models[(n - 1) % len(models)]
        views.append((f"spa_page_{n}_{name}", face(key, SPA_PAGE_ON_FACE[name]) + table + page(name) + dots))
    return views


# A fully made-up face for the makeup table's sheets: one design of every painted item, both sides.
MADE_UP = ["face_paint_makeup_1", "blush_makeup_1_right", "blush_makeup_1_left", "eye_shadow_makeup_2_right",
           "eye_shadow_makeup_2_left", "eyeliner_makeup_1_right", "eyeliner_makeup_1_left",
           "eyelashes_makeup_color_1_type_2_right", "eyelashes_makeup_color_1_type_2_left", "lips_makeup_1"]
# What each page's sheet shows of its makeup on her face.
MAKEUP_PAGE_ON_FACE = {"eyeliner": MADE_UP[5:7], "eyeshadow_blush": MADE_UP[1:5], "mascara": MADE_UP[7:9],
                       "lipstick": MADE_UP[9:], "face_paint": MADE_UP[:1]}


def makeup_views(doc):
    """One sheet per model, made up, over the first page of the desk with the side menu open, and
    one per page with what that page paints on her face (the models take turns)."""
    member = {m.file[:-4]: m for m in doc.members}

    def sheet(key, on_face, page):
        hair, contacts = accessories.own_keys(key)
        # the contacts lie over the face paint and blush, under the painted eyes and lips
        under = [k for k in on_face if k.startswith(("face_paint", "blush"))]
        face = under + [contacts] + [k for k in on_face if k not in under]
        keys = ["background", "body_" + key, "head_" + key] + face + [hair, "table"]
        keys += [k for tool in M.PAGES[page] for k in (M.reflection_key(tool[0]), tool[0]) if k in member]
        if page == "lipstick":
            keys.insert(-len(M.LIPSTICK_X), "lipstick_table_reflection")
        if page == "mascara":
            keys += [f"mascara_table_color_1_type_{t}" for t in range(1, 5)] + ["mascara_table_open_reflection"]
        return [(doc, member[k]) for k in keys + ["circle_active", "accessory_menu_frame"]]

    models = list(C.MODELS)
    views = [(f"makeup_{key}", sheet(key, MADE_UP, "hair_contacts")) for key in models]
    for n, page in enumerate(M.PAGES, start=1):
        key = models[(n - 1) % len(models)]
        views.append((f"makeup_page_{n}_{page}", sheet(key, MAKEUP_PAGE_ON_FACE.get(page, []), page)))
    for key in models:
        under = [(doc, member[k]) for k in ("background", "body_" + key, "head_" + key)]
        views += accessories.look_views(doc, key, under, [(doc, member["table"])], MAKEUP_HEAD[1:], own=False)
    return views + accessories.menu_views(doc, [(doc, member[k]) for k in ("background", "body_jessie", "head_jessie")
                                                + accessories.own_keys("jessie")[::-1] + ("table",)])


def gallery_views(doc, docs):
    """Home with its gallery button; the grid with a row of cards; a look opened on the stage."""
    member = {m.file[:-4]: m for m in doc.members}
    home_doc, show_doc = (next(d for d in docs if d.name == name) for name in ("home", "show"))
    stage = [(show_doc, m) for m in show_doc.members if m.file == "background.png"]
    girl = [(show_doc, m) for m in show_doc.members if m.file == "girl.png"]
    home_view = [(home_doc, m) for m in home_doc.members] + [(doc, member["btn_gallery"])]
    grid = stage + [(doc, member[k]) for k in ("heading", "btn_back", "grid", "look_card")]
    look = stage + girl + [(doc, member[k]) for k in ("btn_back", "btn_save", "btn_delete")]
    return [("gallery_home", home_view), ("gallery", grid), ("gallery_look", look)]


def dressup_views(doc):
    """Each model in her own hair in each of the wardrobe's sheet outfits, over the room and the
    category bar, and in the makeup table's looks in her default clothes."""
    member = {m.file[:-4]: m for m in doc.members}
    bar = [(doc, member[key]) for key, _, _ in wardrobe.CATEGORY_ICONS]
    views = []
    for key in C.MODELS:
        hair = accessories.own_keys(key)[0]
        views += [(f"dressup_{key}_outfit_{n}", [(doc, member["background"])] + [
            (doc, member[k]) for k in wardrobe.outfit_keys(key, hair, outfit)] + bar)
            for n, outfit in enumerate(wardrobe.OUTFITS, start=1)]
        under = [(doc, member["background"])] + [
            (doc, member[k]) for k in wardrobe.outfit_keys(key, None, wardrobe.OUTFITS[0])]
        views += accessories.look_views(doc, key, under, bar, DRESSUP_HEAD[1:], own=False)
    return views


def layout_views(doc, docs):
    """(sheet name, [(document, member)] back to front) for the layout contact sheets. A document
    that holds each model's own images gets one sheet per model; dialogs sit on the shared panel."""
    if doc.name == "spa":
        return spa_views(doc, docs)
    if doc.name == "dressup":
        return dressup_views(doc)
    if doc.name == "makeup":
        return makeup_views(doc)
    if doc.name == "gallery":
        return gallery_views(doc, docs)
    own = [(doc, m) for m in doc.members if m.file not in LATER_FRAMES.get(doc.name, ())]
    if doc.name not in ON_DIALOG_PANEL:
        return [(doc.name, own)]
    common = next(d for d in docs if d.name == "dialogs_common")
    under = [(common, m) for m in common.members if m.file != "btn_close.png"]
    over = [(common, m) for m in common.members if m.file == "btn_close.png"]
    return [(doc.name, under + own + over)]


def documents():
    return [home(), misc(), show(), spa(), makeup(), dressup(), brushes(), dialogs_common(), picture_taking(),
            email_invite(), more_games(), ingame_ad(), confirm(), parental_gate(), store_misc(),
            gallery()]


def mask_tables():
    return [MaskTable("makeup_mask", accessories.opener_masks())]


def paint_mask_documents():
    return [spa_paint_mask(), makeup_paint_mask()]


def loose_images():
    """Images outside any document: (path without extension, width, height, svg)."""
    out = [("shared/images/default_icon", 100, 100, ui.app_icon(100))]
    for name, (w, h, make) in effects.TEXTURES.items():
        out.append(("particle_effects/" + name, w, h, make()))
    out.append(("shared/particle_effects/glow", 64, 64, effects.glow_texture()))
    return out


def loose_masks():
    """Masks outside any document, drawn at their own pixel size: (path, width, height, svg)."""
    return accessories.loose_masks()


def emitter_documents():
    out = {"particle_effects/" + k: v for k, v in effects.game_emitters().items()}
    out.update({"shared/particle_effects/" + k: v for k, v in effects.shared_emitters().items()})
    return out


def sound_recipes():
    return sounds.recipes()


# The maker's demo server hands out these pictures (other games' icons, an in-game advert) from
# its content folder, which has one folder per store beside the one for stores without.
DEMO_SOURCES = Path(__file__).resolve().parent / "demo"
DEMO_STORE_FOLDERS = ("", "apple", "google")
DEMO_WIDTHS = {"more_games_pony_club": 200, "more_games_cake_shop": 200, "more_games_pet_vet": 200,
               "ingame_ad_pony_club": 600}


def demo_pictures():
    """(path in the demo content folder, width, svg) of every picture, its height following the svg."""
    return [(f"{store}/{name}.png".lstrip("/"), width, (DEMO_SOURCES / f"{name}.svg").read_text())
            for store in DEMO_STORE_FOLDERS for name, width in DEMO_WIDTHS.items()]
