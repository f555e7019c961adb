#!/usr/bin/env python3
"""Checks a built resource folder: documents, image sizes, emitters, sounds, fonts and the keys
the game's code asks for.

    check_content.py RESOURCE_DIR     check a build; exit 1 and list every problem
    check_content.py --self-test      prove the checks catch broken content
"""

import json
import math
import struct
import subprocess
import sys
import tempfile
import wave
import zlib
from array import array
from pathlib import Path

LAYOUT_FIELDS = ("img_width_px", "img_height_px", "center_x_perc", "center_y_perc")
VARIANTS = (("", 1), ("@2x", 2), ("@4x", 4))
MODELS = ("jessie", "ashley", "nicki")

SIDES = ("right", "left")
# The spa's desk: tools that lie in their reflection, and everything else its pages show.
SPA_DESK_TOOLS = ["cleanser_cloth", "exfoliator_cloth", "gel_cloth", "mist_table", "powder_cloth", "hose_table",
                  "tweezers_table"]
SPA_DESK_IMAGES = ["cleanser_table", "exfoliator_table", "gel_table", "powder_table", "hose", "tweezers_open",
                   "tweezers_closed", "eye_strip_plate_table", "cucumber_plate_table"] + [
    f"eye_strip_{side}_table" for side in SIDES] + [f"cucumber_{side}_eye_table" for side in SIDES]
# The paintable layers of the spa, each clipped to the face by its paint mask.
SPA_LAYERS = ["cleanser_mask", "exfoliator_mask", "gel_mask", "mist"]
# The makeup table's painted designs, each side of the two-sided ones its own image.
LIPS = [f"lips_makeup_{n}" for n in range(1, 11)]
FACE_PAINTS = [f"face_paint_makeup_{n}" for n in range(1, 7)]
EYE_SHADOWS = [f"eye_shadow_makeup_{n}_{side}" for n in range(1, 7) for side in SIDES]
BLUSHES = [f"blush_makeup_{n}_{side}" for n in range(1, 7) for side in SIDES]
MAKEUP_LAYERS = (LIPS + FACE_PAINTS + EYE_SHADOWS + BLUSHES
                 + [f"eyeliner_makeup_{n}_{side}" for n in range(1, 9) for side in SIDES]
                 + [f"eyelashes_makeup_color_{c}_type_{t}_{side}" for c in range(1, 5) for t in range(1, 5)
                    for side in SIDES])
# The makeup desk: the tools in their reflections, and everything else its eight pages show.
MAKEUP_DESK_TOOLS = ["eyeshadow_brush_table", "blush_table_cloth", "face_paint_brush_table"]
MAKEUP_DESK_IMAGES = (["hair_comb_table", "contacts_container_table", "eyeshadow_box_table", "blush_table",
                       "face_paint_table", "necklace_table", "earing_box_table", "gem_box_table", "crown_table",
                       "makeup_remover", "makeup_remover_bottle", "lipstick_table_reflection",
                       "mascara_table_open_reflection"]
                      + [f"eyeliner_table{r}_{n}" for n in range(1, 9) for r in ("", "_reflection")]
                      + [f"lipstick_table_{n}" for n in range(1, 11)]
                      + [f"mascara_table_closed_{c}" for c in range(1, 5)]
                      + [f"mascara_table_color_{c}_type_{t}" for c in range(1, 5) for t in range(1, 5)])
# The desk items that open the side menu and take touches only where they are drawn.
MASKED_OPENERS = ["contacts_container_table", "eyeshadow_box_table", "blush_table", "face_paint_table",
                  "earing_box_table"]
REQUIRED_PAINT_MASKS = {"json/makeup_mask.json": ("json/makeup.json", MASKED_OPENERS),
                        "json/spa_paint_mask.json": ("json/spa.json", SPA_LAYERS),
                        "json/makeup_paint_mask.json": ("json/makeup.json", LIPS + FACE_PAINTS + EYE_SHADOWS + BLUSHES)}
# What every screen shows of the canvas: a 2:1 phone across, a tablet down.
SHOWN_ON_EVERY_SCREEN = (47, 56, 403, 656)

# The makeup table's side-menu series and how many items each must have at least: every
# selection default names one (hair 6, 10, 31 and 40, contacts 1, 5, 10 and 12).
MAKEUP_SERIES = {"hair": 40, "contacts": 12, "necklace": 6, "earrings": 6, "crown": 6, "eye_shadow": 6, "blush": 6,
                 "face_paint": 6, "gem": 6}
# Series whose items choose what the painted makeup or the gems look like, put on nothing of their own.
MAKEUP_PICKERS = {"eye_shadow", "blush", "face_paint", "gem"}
# Masks loaded by path, drawn at their own pixel size.
REQUIRED_MASKS = ["images/makeup/accessory_menu_frame_mask.png"]

# Layout keys the game's code names, per document; grows as scenes land.
REQUIRED_LAYOUT = {
    "json/home.json": ["sky", "plane", "background", "title", "more_games_lumora"]
    + [f"{kind}_{m}" for kind in ("model", "button") for m in MODELS],
    "json/misc.json": ["icon_main_menu", "icon_rate", "icon_take_photo", "icon_send_email", "icon_reload",
                       "icon_next_scene", "icon_previous_scene", "icon_more_games", "icon_stop",
                       "icon_change_background", "icon_music_on", "icon_music_off", "icon_close", "icon_expand"],
    "json/show.json": ["background", "girl"],
    "json/makeup.json": [f"{part}_{m}" for part in ("body", "head") for m in MODELS]
    + ["background", "table", "circle_active", "circle_inactive", "accessory_menu_frame"]
    + [t + r for t in MAKEUP_DESK_TOOLS for r in ("", "_reflection")] + MAKEUP_DESK_IMAGES + MAKEUP_LAYERS
    + [f"{series}_{kind}_{n}" for series, count in MAKEUP_SERIES.items() for kind in ("accessory", "makeup")
       for n in range(1, count + 1) if not (kind == "makeup" and series in MAKEUP_PICKERS)],
    "json/spa.json": ["background", "shower_position", "dirt", "freckles", "mist"]
    + [f"{k}_{side}" for k in ("eye_puffy", "eye_strip") for side in SIDES]
    + [f"eye_{side}_cucumber" for side in SIDES]
    + [f"model_{m}" for m in MODELS] + [f"{m}_eyelids_{f}" for m in MODELS for f in range(1, 6)]
    + [f"{m}_eyebrow_hair_{i}" for m in MODELS for i in range(1, 41)]
    + [t + r for t in SPA_DESK_TOOLS for r in ("", "_reflection")] + SPA_DESK_IMAGES + SPA_LAYERS,
    "json/dressup.json": [f"{part}_{m}" for part in ("body", "head") for m in MODELS] + ["background"]
    + [f"icon_{c}" for c in ("tops", "pants", "shoes", "tights", "wands", "creature", "crowns", "capes", "gloves")]
    + ["top_makeup_1", "top_makeup_5", "pants_makeup_1", "pants_makeup_9", "wand_makeup_10"]
    # what she wears again from the makeup table, sized and placed for the wardrobe
    + [f"{series}_makeup_{n}" for series in ("hair", "necklace", "earrings", "crown")
       for n in range(1, MAKEUP_SERIES[series] + 1)],
    "json/brushes.json": ["white_brush_120", "white_brush_200"],
    "shared/json/dialogs_common.json": ["background", "stars", "frame", "btn_close"],
    "shared/json/picture_taking.json": ["btn_picture", "btn_cancel", "btn_rate", "picture"],
    "shared/json/email_invite.json": ["btn_send", "btn_cancel", "send_email", "address_label", "preview_label",
                                      "email_address", "email_preview"],
    "shared/json/more_games.json": ["more_games", "more_games_background"],
    "shared/json/ingame_ad.json": ["ad_picture", "btn_close"],
    "shared/json/confirm.json": ["background", "frame", "confirm_panel", "btn_yes", "btn_no", "btn_ok",
                                 "question_text"],
    "shared/json/parental_gate.json": ["background", "frame", "heading", "question_text", "answer_text",
                                       "btn_close"] + [f"btn_digit_{d}" for d in range(10)],
    "shared/json/store_misc.json": ["return_to_store"],
}
# Images the game loads by path rather than by layout key: (path, base width, base height).
REQUIRED_IMAGES = [("images/misc/icon_music_on.png", 46, 46), ("images/misc/icon_music_off.png", 46, 46),
                   ("images/misc/icon_close.png", 46, 46), ("images/misc/icon_expand.png", 46, 46),
                   ("shared/images/default_icon.png", 100, 100),
                   ("images/brushes/white_brush_120.png", 120, 120), ("images/brushes/white_brush_200.png", 200, 200)]
# The wardrobe's series and the fewest items each offers: the session's defaults name top 5, pants 9
# and board 10, and every other series gives a choice.
DRESSUP_SERIES = {"top": 5, "pants": 9, "wand": 10, "shoes": 2, "tights": 2, "creature": 2, "cape": 2, "gloves": 2}
# What the wardrobe draws from the makeup table's images, sized and placed by its own entries.
WORN_FROM_MAKEUP = ("hair_makeup_", "necklace_makeup_", "earrings_makeup_", "crown_makeup_")
REQUIRED_EMITTERS = ["particle_effects/" + n for n in (
    "sky_stars.json", "apply_item.json", "shower.json", "shower_drops.json", "powder.json",
    "powder_star_fish.json", "mist.json", "comet.json")] + ["shared/particle_effects/return_to_store.json"]
REQUIRED_SOUNDS = [
    "music", "top_menu_item_tap", "top_menu_open", "next_previous", "picture", "side_menu_item_tap", "desk_swipe",
    "deskitem_selected", "apply_face_mask", "eye_strips", "humidifier", "powder_falling", "powder_sparkles",
    "shower", "tweezers", "voice_neat_eyebrows", "voice_show",
    "voice_awesome", "voice_stellar", "voice_cool", "voice_spa_great", "voice_great", "voice_right_on", "voice_rad",
    "voice_nice", "voice_nice_color", "voice_fantastic", "voice_makeup_rad", "voice_ravella", "voice_amazing",
    "voice_masks", "voice_animals", "voice_awesome_shoes", "voice_rad_board", "voice_outfit", "voice_cool_shades",
    "voice_wow"] + [f"voice_{m}{s}" for m in MODELS for s in ("", "_spa", "_makeup", "_dressup")]
REQUIRED_FONTS = ["shared/fonts/fredokaone-regular.ttf", "shared/fonts/breeserif-regular.ttf",
                  "shared/fonts/fredokaone-regular.LICENSE.txt", "shared/fonts/breeserif-regular.LICENSE.txt"]
EMITTER_KEYS = ("maxParticles", "particleLifespan", "startParticleSize", "textureFileName", "emitterType",
                "duration", "blendFuncSource", "blendFuncDestination")
# What the game's emitter reader accepts; it refuses a whole document for any one of these.
EMITTER_NUMBERS = (
    "maxParticles", "particleLifespan", "startParticleSize", "emitterType", "blendFuncSource", "blendFuncDestination",
    "particleLifespanVariance", "angle", "angleVariance", "duration", "sourcePositionVariancex",
    "sourcePositionVariancey", "speed", "speedVariance", "gravityx", "gravityy", "radialAcceleration",
    "radialAccelVariance", "tangentialAcceleration", "tangentialAccelVariance", "maxRadius", "maxRadiusVariance",
    "minRadius", "minRadiusVariance", "rotatePerSecond", "rotatePerSecondVariance", "startParticleSizeVariance",
    "finishParticleSize", "FinishParticleSizeVariance", "rotationStart", "rotationStartVariance", "rotationEnd",
    "rotationEndVariance") + tuple(f"{colour}{channel}" for colour in (
        "startColor", "startColorVariance", "finishColor", "finishColorVariance")
        for channel in ("Red", "Green", "Blue", "Alpha"))
MAX_PARTICLES = 10000                                      # the reader's largest particle pool
GL_BLEND_FACTORS = {0, 1, 768, 769, 770, 771, 772, 773, 774, 775}
EMITTER_RULES = (  # key, what the reader accepts, how to say it
    ("maxParticles", lambda v: v == int(v) and 0 <= v <= MAX_PARTICLES, f"a whole number from 0 to {MAX_PARTICLES}"),
    ("particleLifespan", lambda v: v > 0, "above zero"),
    ("emitterType", lambda v: v in (0, 1), "0 or 1"),
    ("blendFuncSource", lambda v: v in GL_BLEND_FACTORS, "a GL blend factor"),
    ("blendFuncDestination", lambda v: v in GL_BLEND_FACTORS, "a GL blend factor"))
MIN_MUSIC_SECONDS = 60
CANVAS_WIDTH = 450
CANVAS_HEIGHT = 712
# What the narrowest screen, a 2:1 phone, shows of the canvas across.
NARROWEST_VIEW = (47, 403)
# The home scene rocks each standing model this far either way about her image's centre, its anchor.
HOME_ROCKING_DEGREES = 0.5
SOUND_DOCUMENT = "json/audio.json"


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def variant(path, suffix):
    p = Path(path)
    return p.with_name(p.stem + suffix + p.suffix)


def check_image(root, rel, width, height):
    problems = []
    for suffix, scale in VARIANTS:
        path = variant(root / rel, suffix)
        if not path.is_file():
            problems.append(f"{variant(rel, suffix)}: missing")
            continue
        size = png_size(path)
        if size != (width * scale, height * scale):
            problems.append(f"{variant(rel, suffix)}: {size} is not {width * scale} x {height * scale}")
    return problems


def read_json(root, rel, problems):
    try:
        return json.loads((root / rel).read_text())
    except FileNotFoundError:
        problems.append(f"{rel}: missing")
    except (ValueError, UnicodeDecodeError) as e:
        problems.append(f"{rel}: does not parse: {e}")
    return None


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def emitter_values(doc):
    """The values of an emitter document that the game's reader would refuse it for."""
    problems = [f"{k} is not a number" for k in EMITTER_NUMBERS if k in doc and not is_number(doc[k])]
    problems += [f"{k} must be {rule}" for k, accepts, rule in EMITTER_RULES
                 if is_number(doc.get(k)) and not accepts(doc[k])]
    return problems


def is_mask_document(rel):
    """Paint masks and mask tables, which are not layout documents."""
    return Path(rel).stem.endswith("_mask")


def layout_documents(root):
    return sorted(str(p.relative_to(root)) for folder in ("json", "shared/json") for p in (root / folder).glob("*.json")
                  if str(p.relative_to(root)) != SOUND_DOCUMENT and not is_mask_document(str(p)))


def check_layouts(root, required):
    problems = []
    for rel in sorted(set(layout_documents(root)) | set(required)):
        doc = read_json(root, rel, problems)
        if doc is None:
            continue
        if not isinstance(doc, dict):
            problems.append(f"{rel}: not an object")
            continue
        name = Path(rel).stem
        image_dir = ("shared/images/" if rel.startswith("shared/") else "images/") + name
        for member, entry in doc.items():
            where = f"{rel}: {member}"
            if not isinstance(entry, dict):
                problems.append(f"{where}: not an object")
                continue
            bad = [f for f in LAYOUT_FIELDS if not isinstance(entry.get(f), (int, float))
                   or isinstance(entry.get(f), bool)]
            if bad:
                problems.append(f"{where}: missing or not a number: {', '.join(bad)}")
                continue
            width, height = entry["img_width_px"], entry["img_height_px"]
            if width != int(width) or height != int(height) or width <= 0 or height <= 0:
                problems.append(f"{where}: size {width} x {height} is not whole and positive")
                continue
            problems += check_image(root, f"{image_dir}/{member}", int(width), int(height))
        keys = {Path(m).stem for m in doc} | set(doc)
        problems += [f"{rel}: no member for layout key {k}" for k in required.get(rel, []) if k not in keys]
    return problems


def check_paint_masks(root, required):
    """Each paintable layer's paint mask, and the mask a scene's mask table gives an image, exists
    for every image suffix, as large in pixels as the image is at that variant, since a mask is
    set on the whole of it."""
    problems = []
    for rel, (scene_rel, images) in required.items():
        doc, scene = read_json(root, rel, problems), read_json(root, scene_rel, [])
        if not isinstance(doc, dict):
            continue
        image_dir = "images/" + Path(rel).stem
        for image in images:
            base = (scene or {}).get(image + ".png")
            for suffix, scale in VARIANTS:
                key = f"{image}{suffix}.png"
                entry = doc.get(key)
                if not isinstance(entry, dict):
                    problems.append(f"{rel}: no mask {key}")
                    continue
                # a mask table names its file and size; a paint-mask document's file is its key
                file = Path(str(entry.get("mask_filename", key))).stem + ".png"
                size = png_size(root / image_dir / file) if (root / image_dir / file).is_file() else None
                if size is None:
                    problems.append(f"{image_dir}/{file}: missing")
                    continue
                if size != (entry.get("img_width_px", entry.get("mask_width")),
                            entry.get("img_height_px", entry.get("mask_height"))):
                    problems.append(f"{image_dir}/{key}: {size} is not the size its entry gives")
                if isinstance(base, dict) and size != (base.get("img_width_px", 0) * scale,
                                                       base.get("img_height_px", 0) * scale):
                    problems.append(f"{image_dir}/{key}: {size} does not cover the layer {image} at {suffix or '1x'}")
    return problems


def check_inside_view(root, rel, keys, view=SHOWN_ON_EVERY_SCREEN):
    """Members every screen must show whole: tools the player has to reach."""
    problems = []
    doc = read_json(root, rel, []) or {}
    left, top, right, bottom = view
    for key in keys:
        entry = doc.get(key + ".png")
        if not (isinstance(entry, dict) and all(is_number(entry.get(f)) for f in LAYOUT_FIELDS)):
            continue   # reported by the layout check
        cx, cy = entry["center_x_perc"] * CANVAS_WIDTH / 100, entry["center_y_perc"] * CANVAS_HEIGHT / 100
        w, h = entry["img_width_px"] / 2, entry["img_height_px"] / 2
        if cx - w < left or cx + w > right or cy - h < top or cy + h > bottom:
            problems.append(f"{rel}: {key} spans x {cx - w:.1f} to {cx + w:.1f}, y {cy - h:.1f} to {cy + h:.1f}, "
                            f"beyond what every screen shows")
    return problems


def check_emitters(root, required):
    problems = []
    found = [str(p.relative_to(root)) for folder in ("particle_effects", "shared/particle_effects")
             for p in (root / folder).glob("*.json")]
    for rel in sorted(set(found) | set(required)):
        doc = read_json(root, rel, problems)
        if doc is None:
            continue
        missing = [k for k in EMITTER_KEYS if k not in doc] if isinstance(doc, dict) else ["(not an object)"]
        if missing:
            problems.append(f"{rel}: missing {', '.join(missing)}")
            continue
        problems += [f"{rel}: {p}" for p in emitter_values(doc)]
        texture = doc["textureFileName"]
        # game emitters name their texture from the resource root; shared ones from their own folder
        texture_rel = ("shared/particle_effects/" + texture) if rel.startswith("shared/") else texture
        if not isinstance(texture, str) or not (root / texture_rel).is_file():
            problems.append(f"{rel}: texture {texture!r} does not exist")
    return problems


def sound_seconds(path):
    proc = subprocess.run(["soxi", "-D", str(path)], capture_output=True, text=True)
    try:
        return float(proc.stdout) if proc.returncode == 0 else None
    except ValueError:
        return None


def seam_jump(path):
    """How far the music jumps where its end meets its start, against its own largest steps."""
    raw = subprocess.run(["sox", str(path), "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", "-"],
                         capture_output=True).stdout
    samples = array("h")
    samples.frombytes(raw[:len(raw) // 2 * 2])
    if sys.byteorder == "big":
        samples.byteswap()
    if len(samples) < 2:
        return None, None
    steps = sorted(abs(samples[i + 1] - samples[i]) for i in range(0, len(samples) - 1, 7))
    return abs(samples[0] - samples[-1]), steps[int(len(steps) * 0.999)]


def check_sounds(root, required, min_music_seconds=MIN_MUSIC_SECONDS):
    problems = []
    doc = read_json(root, SOUND_DOCUMENT, problems)
    if not isinstance(doc, dict):
        return problems or [f"{SOUND_DOCUMENT}: not an object"]
    problems += [f"{SOUND_DOCUMENT}: no member for sound key {k}" for k in required if k not in doc]
    for key, entry in doc.items():
        where = f"{SOUND_DOCUMENT}: {key}"
        if not isinstance(entry, dict) or not isinstance(entry.get("file_path"), str):
            problems.append(f"{where}: no file_path")
            continue
        if entry.get("preload") is not True:
            problems.append(f"{where}: not marked preload")
        seconds = sound_seconds(root / entry["file_path"])
        if seconds is None or seconds <= 0:
            problems.append(f"{where}: {entry['file_path']} does not decode")
            continue
        if key == "music":
            if entry.get("is_repeating") is not True:
                problems.append(f"{where}: not marked is_repeating")
            if seconds < min_music_seconds:
                problems.append(f"{where}: {seconds:.1f} s is shorter than {min_music_seconds} s")
            jump, largest_step = seam_jump(root / entry["file_path"])
            if jump is None or jump > max(largest_step, 64):
                problems.append(f"{where}: the loop clicks (jump {jump} against steps up to {largest_step})")
    return problems


def check_series(root, rel, series):
    """Each series lists its items from 1 on, each with what it puts on the model, as many as asked."""
    keys = {Path(m).stem for m in read_json(root, rel, []) or {}}
    problems = []
    for name, fewest in series.items():
        count = 0
        while f"{name}_accessory_{count + 1}" in keys:
            count += 1
        if count < fewest:
            problems.append(f"{rel}: series {name} lists {count} items, fewer than {fewest}")
        missing = [f"{name}_makeup_{n}" for n in range(1, count + 1) if f"{name}_makeup_{n}" not in keys]
        if missing:
            problems.append(f"{rel}: series {name} puts on nothing for {', '.join(missing)}")
    return problems


def check_worn_elsewhere(root, source, target, prefixes):
    """What one scene draws from another's images has its own entry in the scene's document."""
    source_keys = {Path(m).stem for m in read_json(root, source, []) or {}}
    target_keys = {Path(m).stem for m in read_json(root, target, []) or {}}
    return [f"{target}: no entry for {k} of {source}" for k in sorted(source_keys - target_keys)
            if k.startswith(prefixes)]


def check_head_ratios(root, models):
    """The wardrobe shows the head painted at the makeup table at its own head's size: the two
    heads of a model must have one shape, or her painted face is stretched."""
    problems = []
    makeup, dressup = (read_json(root, f"json/{name}.json", []) or {} for name in ("makeup", "dressup"))
    for m in models:
        small, large = dressup.get(f"head_{m}.png"), makeup.get(f"head_{m}.png")
        if not (isinstance(small, dict) and isinstance(large, dict)):
            continue   # a missing member is reported by the layout check
        try:
            across = small["img_width_px"] / large["img_width_px"]
            down = small["img_height_px"] / large["img_height_px"]
        except (KeyError, TypeError, ZeroDivisionError):
            continue
        # sizes are whole units, so the two ratios differ a little even when the shapes match
        if abs(across / down - 1) > 0.01:
            problems.append(f"head_{m}: the wardrobe's head is {across:.3f} of the makeup head across "
                            f"but {down:.3f} down")
    return problems


def rocking_span(entry, degrees):
    """The canvas x range a member's image sweeps while it turns up to `degrees` either way about
    its centre; the widest moment is at the full swing."""
    turn = math.radians(degrees)
    reach = entry["img_width_px"] / 2 * math.cos(turn) + entry["img_height_px"] / 2 * math.sin(turn)
    cx = entry["center_x_perc"] * CANVAS_WIDTH / 100
    return cx - reach, cx + reach


def check_home_models(root, models):
    """Every screen shows the whole of each rocking model on the home screen."""
    problems = []
    home = read_json(root, "json/home.json", []) or {}
    left, right = NARROWEST_VIEW
    for m in models:
        entry = home.get(f"model_{m}.png")
        if not (isinstance(entry, dict) and all(is_number(entry.get(f)) for f in LAYOUT_FIELDS)):
            continue   # reported by the layout check
        low, high = rocking_span(entry, HOME_ROCKING_DEGREES)
        if low < left or high > right:
            problems.append(f"model_{m}: rocking, she spans x {low:.2f} to {high:.2f}, beyond the {left} to "
                            f"{right} a 2:1 phone shows")
    return problems


def check_files(root, images, files):
    problems = []
    for rel, width, height in images:
        problems += check_image(root, rel, width, height)
    problems += [f"{rel}: missing" for rel in files if not (root / rel).is_file()]
    return problems


def check(root):
    root = Path(root)
    return (check_layouts(root, REQUIRED_LAYOUT) + check_head_ratios(root, MODELS)
            + check_series(root, "json/dressup.json", DRESSUP_SERIES)
            + check_worn_elsewhere(root, "json/makeup.json", "json/dressup.json", WORN_FROM_MAKEUP)
            + check_home_models(root, MODELS) + check_paint_masks(root, REQUIRED_PAINT_MASKS)
            + check_inside_view(root, "json/spa.json", SPA_DESK_TOOLS + SPA_DESK_IMAGES)
            + check_inside_view(root, "json/makeup.json",
                                [k for k in MAKEUP_DESK_TOOLS + MAKEUP_DESK_IMAGES if "reflection" not in k])
            + check_emitters(root, REQUIRED_EMITTERS)
            + check_sounds(root, REQUIRED_SOUNDS)
            + check_files(root, REQUIRED_IMAGES, REQUIRED_FONTS + REQUIRED_MASKS))


# --- self-test ------------------------------------------------------------------------------

def write_png(path, width, height):
    path.parent.mkdir(parents=True, exist_ok=True)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))
    rows = b"".join(b"\x00" + b"\xff\xff\xff\xff" * width for _ in range(height))
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def write_wav(path, samples):
    path.parent.mkdir(parents=True, exist_ok=True)
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(array("h", samples).tobytes())


def write_document(root, name, sizes):
    """A game layout document and its images, each member of the given base size."""
    doc = {}
    for member, (width, height) in sizes.items():
        doc[member + ".png"] = {"img_width_px": width, "img_height_px": height, "center_x_perc": 50,
                                "center_y_perc": 50}
        for suffix, scale in VARIANTS:
            write_png(root / f"images/{name}/{member}{suffix}.png", width * scale, height * scale)
    (root / "json").mkdir(exist_ok=True)
    (root / f"json/{name}.json").write_text(json.dumps(doc))


def good_fixture(root):
    """A tiny resource folder that passes: a document, a model standing at home and her two heads,
    one emitter, two sounds."""
    write_document(root, "d", {"a": (3, 2)})
    write_document(root, "home", {"model_m": (4, 200)})
    write_document(root, "makeup", {"head_m": (8, 6), "crown_makeup_1": (8, 2)})
    write_document(root, "dressup", {"head_m": (4, 3), "crown_makeup_1": (4, 1), "s_accessory_1": (2, 2),
                                     "s_makeup_1": (2, 2), "s_accessory_2": (2, 2), "s_makeup_2": (2, 2)})
    write_document(root, "s", {"layer": (3, 2), "tool": (100, 100)})
    masks = {}
    for suffix, scale in VARIANTS:
        masks[f"layer{suffix}.png"] = {"img_width_px": 3 * scale, "img_height_px": 2 * scale}
        write_png(root / f"images/s_paint_mask/layer{suffix}.png", 3 * scale, 2 * scale)
    (root / "json/s_paint_mask.json").write_text(json.dumps(masks))
    table = {}
    for suffix, scale in VARIANTS:
        table[f"tool{suffix}.png"] = {"mask_filename": f"tool_shape{suffix}", "mask_width": 100 * scale,
                                      "mask_height": 100 * scale}
        write_png(root / f"images/s_mask/tool_shape{suffix}.png", 100 * scale, 100 * scale)
    (root / "json/s_mask.json").write_text(json.dumps(table))
    for suffix, scale in VARIANTS:
        write_png(root / f"particle_effects/t{suffix}.png", scale, scale)
    (root / "particle_effects/e.json").write_text(json.dumps(
        {**{k: 1 for k in EMITTER_KEYS}, "textureFileName": "particle_effects/t.png"}))
    loop = [abs(i % 40 - 20) * 300 - 3000 for i in range(8000)]  # a triangle wave: its seam is smooth
    write_wav(root / "sounds/music.wav", loop)
    write_wav(root / "sounds/tap.wav", [0, 500, -500, 0])
    (root / SOUND_DOCUMENT).write_text(json.dumps({
        "music": {"file_path": "sounds/music.wav", "preload": True, "is_repeating": True},
        "tap": {"file_path": "sounds/tap.wav", "preload": True}}))


def run_checks(root):
    return (check_layouts(root, {"json/d.json": ["a"]}) + check_head_ratios(root, ["m"])
            + check_series(root, "json/dressup.json", {"s": 2})
            + check_worn_elsewhere(root, "json/makeup.json", "json/dressup.json", ("crown_makeup_",))
            + check_home_models(root, ["m"])
            + check_paint_masks(root, {"json/s_paint_mask.json": ("json/s.json", ["layer"]),
                                       "json/s_mask.json": ("json/s.json", ["tool"])})
            + check_inside_view(root, "json/s.json", ["tool"])
            + check_emitters(root, ["particle_effects/e.json"])
            + check_sounds(root, ["music", "tap"], min_music_seconds=0.5))


def edit_json(rel, change):
    def apply(root):
        doc = json.loads((root / rel).read_text())
        change(doc)
        (root / rel).write_text(json.dumps(doc))
    return apply


BREAKAGES = {  # name: (how to break the good fixture, text the report must contain)
    "@2x of the wrong size": (lambda r: write_png(r / "images/d/a@2x.png", 6, 5), "a@2x.png: (6, 5) is not 6 x 4"),
    "@4x missing": (lambda r: (r / "images/d/a@4x.png").unlink(), "a@4x.png: missing"),
    "base not the layout size": (edit_json("json/d.json", lambda d: d["a.png"].update(img_width_px=4)),
                                 "a.png: (3, 2) is not 4 x 2"),
    "member without a centre": (edit_json("json/d.json", lambda d: d["a.png"].pop("center_y_perc")),
                                "missing or not a number: center_y_perc"),
    "document does not parse": (lambda r: (r / "json/d.json").write_text("{"), "json/d.json: does not parse"),
    "required key absent": (edit_json("json/d.json", lambda d: d.update(
        {"b.png": d.pop("a.png")})), "no member for layout key a"),
    "wardrobe head of another shape": (edit_json("json/dressup.json", lambda d: d["head_m.png"].update(
        img_height_px=6)), "the wardrobe's head is 0.500 of the makeup head across but 1.000 down"),
    "series too short": (edit_json("json/dressup.json", lambda d: d.pop("s_accessory_2.png")),
                         "series s lists 1 items, fewer than 2"),
    "series item puts on nothing": (edit_json("json/dressup.json", lambda d: d.pop("s_makeup_2.png")),
                                    "series s puts on nothing for s_makeup_2"),
    "makeup crown without a wardrobe entry": (edit_json("json/dressup.json", lambda d: d.pop("crown_makeup_1.png")),
                                              "no entry for crown_makeup_1 of json/makeup.json"),
    # upright, the tall model's image ends exactly on the edge of the view; her swing takes her past it
    "home model cut at the left": (edit_json("json/home.json", lambda d: d["model_m.png"].update(
        center_x_perc=49 * 100 / CANVAS_WIDTH)), "model_m: rocking, she spans x 46.13 to 51.87"),
    "home model cut at the right": (edit_json("json/home.json", lambda d: d["model_m.png"].update(
        center_x_perc=401 * 100 / CANVAS_WIDTH)), "model_m: rocking, she spans x 398.13 to 403.87"),
    "paint mask missing for a suffix": (edit_json("json/s_paint_mask.json", lambda d: d.pop("layer@4x.png")),
                                        "no mask layer@4x.png"),
    "paint mask smaller than its layer": (lambda r: [write_png(r / "images/s_paint_mask/layer@2x.png", 3, 2),
                                                     edit_json("json/s_paint_mask.json", lambda d: d.update(
                                                         {"layer@2x.png": {"img_width_px": 3, "img_height_px": 2}}))(r)],
                                          "does not cover the layer layer at @2x"),
    "image mask smaller than its image": (lambda r: write_png(r / "images/s_mask/tool_shape@4x.png", 100, 100),
                                          "does not cover the layer tool at @4x"),
    "image mask file missing": (lambda r: (r / "images/s_mask/tool_shape.png").unlink(),
                                "images/s_mask/tool_shape.png: missing"),
    "tool below what a tablet shows": (edit_json("json/s.json", lambda d: d["tool.png"].update(center_y_perc=90)),
                                       "s.json: tool spans x 175.0 to 275.0, y 590.8 to 690.8"),
    "emitter texture missing": (edit_json("particle_effects/e.json", lambda d: d.update(textureFileName="x.png")),
                                "texture 'x.png' does not exist"),
    "emitter key missing": (edit_json("particle_effects/e.json", lambda d: d.pop("maxParticles")),
                            "missing maxParticles"),
    "emitter pool too large": (edit_json("particle_effects/e.json", lambda d: d.update(maxParticles=10001)),
                               "maxParticles must be a whole number from 0 to 10000"),
    "emitter pool not whole": (edit_json("particle_effects/e.json", lambda d: d.update(maxParticles=2.5)),
                               "maxParticles must be a whole number"),
    "emitter particles never live": (edit_json("particle_effects/e.json", lambda d: d.update(particleLifespan=0)),
                                     "particleLifespan must be above zero"),
    "emitter type unknown": (edit_json("particle_effects/e.json", lambda d: d.update(emitterType=2)),
                             "emitterType must be 0 or 1"),
    "emitter blend not GL": (edit_json("particle_effects/e.json", lambda d: d.update(blendFuncDestination=42)),
                             "blendFuncDestination must be a GL blend factor"),
    "emitter colour in text": (edit_json("particle_effects/e.json", lambda d: d.update(finishColorAlpha="0")),
                               "finishColorAlpha is not a number"),
    "emitter flag for a number": (edit_json("particle_effects/e.json", lambda d: d.update(speed=True)),
                                  "speed is not a number"),
    "sound does not decode": (lambda r: (r / "sounds/tap.wav").write_bytes(b"not a sound"), "does not decode"),
    "sound key absent": (edit_json(SOUND_DOCUMENT, lambda d: d.pop("tap")), "no member for sound key tap"),
    "music not repeating": (edit_json(SOUND_DOCUMENT, lambda d: d["music"].pop("is_repeating")),
                            "not marked is_repeating"),
    "music too short": (lambda r: write_wav(r / "sounds/music.wav", [0] * 800), "shorter than 0.5 s"),
    "music clicks at the loop": (lambda r: write_wav(r / "sounds/music.wav", [0] * 4000 + [20000] * 4000),
                                 "the loop clicks"),
    "not preloaded": (edit_json(SOUND_DOCUMENT, lambda d: d["tap"].update(preload=False)), "not marked preload"),
}


def self_test():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp) / "good"
        good_fixture(root)
        clean = run_checks(root)
        if clean:
            failures.append(f"the good fixture is reported: {clean}")
        for name, (breakage, expected) in BREAKAGES.items():
            root = Path(tmp) / name.replace(" ", "_")
            good_fixture(root)
            breakage(root)
            report = run_checks(root)
            if not any(expected in line for line in report):
                failures.append(f"{name}: expected {expected!r} in {report}")
    for f in failures:
        print("FAIL", f)
    print(f"{len(BREAKAGES) + 1 - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    problems = check(argv[1])
    for p in problems:
        print(p)
    print(f"{argv[1]}: {'OK' if not problems else str(len(problems)) + ' problems'}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
