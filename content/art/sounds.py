"""The sound document "audio" and how each of its sounds is made.

A recipe is a list of commands; "{tmp}" is a scratch WAV and "{out}" the OGG file.
"""

SOUND_DIR = "sounds"
MODELS = ("jessie", "ashley", "nicki")

# Every voice is espeak-ng, softened: less hiss, a little room, even level.
VOICE_FINISH = ["highpass", "110", "lowpass", "6500", "reverb", "18", "50", "40", "gain", "-n", "-2",
                "pad", "0.05", "0.15"]
NARRATOR = ("en-us+f4", 62, 150)
MODEL_VOICES = {  # espeak voice, pitch, words per minute: three different girls
    "jessie": ("en-us+steph", 72, 155),
    "ashley": ("en-gb+linda", 58, 145),
    "nicki": ("en-us+anika", 66, 165),
}

LINES = {
    "voice_awesome": "Awesome!",
    "voice_stellar": "Stellar!",
    "voice_cool": "Cool!",
    "voice_spa_great": "The spa was great!",
    "voice_great": "Great!",
    "voice_right_on": "Right on!",
    "voice_rad": "Rad!",
    "voice_nice": "Nice!",
    "voice_nice_color": "Nice color!",
    "voice_fantastic": "Fantastic!",
    "voice_makeup_rad": "Your makeup looks rad!",
    "voice_ravella": "So Ravella!",
    "voice_amazing": "Amazing!",
    "voice_masks": "I love masks!",
    "voice_animals": "Aww, what a cute pet!",
    "voice_awesome_shoes": "Awesome shoes!",
    "voice_rad_board": "Rad board!",
    "voice_outfit": "Love that outfit!",
    "voice_cool_shades": "Cool shades!",
    "voice_wow": "Wow!",
    "voice_neat_eyebrows": "Neat eyebrows!",
    "voice_show": "Ta-da! You look amazing!",
}
MODEL_LINES = {
    "jessie": {"": "Hi! I'm Jessie!", "_spa": "Spa time! Let's get fresh and clean!",
               "_makeup": "Let's try some makeup!", "_dressup": "What should I wear today?"},
    "ashley": {"": "Hello, I'm Ashley!", "_spa": "I love the spa. So relaxing!",
               "_makeup": "Makeup time! Make me shine!", "_dressup": "Let's find the perfect outfit!"},
    "nicki": {"": "Hey there, I'm Nicki!", "_spa": "Ooh, a spa day! Let's go!",
              "_makeup": "Pick my colors, please!", "_dressup": "Dress me up, I'm ready!"},
}


def speak(voice, line):
    name, pitch, wpm = voice
    return [["espeak-ng", "-v", name, "-p", str(pitch), "-s", str(wpm), "-w", "{tmp}", line],
            ["sox", "{tmp}", "-r", "44100", "{out}"] + VOICE_FINISH]


def synth(name, *effects):
    return [["{python}", "-m", "art.synth", name, "{tmp}"],
            ["sox", "{tmp}", "-r", "44100", "{out}", *effects]]


def noise(seconds, *effects):
    return [["sox", "-n", "-r", "44100", "-c", "1", "{out}", "synth", str(seconds), *effects]]


SOFT = ["reverb", "20", "50", "30", "gain", "-n", "-6"]

EFFECTS = {
    "top_menu_item_tap": synth("tap", *SOFT),
    "top_menu_open": synth("open", *SOFT),
    "next_previous": synth("next", *SOFT),
    "picture": synth("shutter", "gain", "-n", "-5"),
    "side_menu_item_tap": synth("side_tap", *SOFT),
    "deskitem_selected": synth("selected", *SOFT),
    "tweezers": synth("tweezers", *SOFT),
    "powder_sparkles": synth("sparkles", "reverb", "50", "50", "60", "gain", "-n", "-6"),
    "apply_face_mask": synth("squish", *SOFT),
    "eye_strips": synth("pat", *SOFT),
    "desk_swipe": noise(0.32, "pinknoise", "highpass", "300", "lowpass", "2600", "fade", "q", "0.12", "0.32", "0.18",
                        "gain", "-n", "-9"),
    "shower": noise(2.6, "pinknoise", "highpass", "700", "lowpass", "7000", "tremolo", "13", "12", "fade", "q", "0.25",
                    "2.6", "0.7", "gain", "-n", "-12"),
    "humidifier": noise(0.8, "whitenoise", "highpass", "2500", "lowpass", "9000", "fade", "q", "0.04", "0.8", "0.5",
                        "gain", "-n", "-14"),
    "powder_falling": noise(1.2, "pinknoise", "highpass", "1500", "lowpass", "5000", "tremolo", "7", "40", "fade", "q",
                            "0.2", "1.2", "0.7", "gain", "-n", "-14"),
}


def music_recipe(loop_samples):
    """Two copies in a row go through the reverb and the second is kept, so the reverb's tail from
    the end of the loop is already sounding at its start: no seam when it repeats."""
    return [["{python}", "-m", "art.synth", "music", "{tmp}"],
            ["sox", "{tmp}", "{tmp}", "{out}", "channels", "2", "rate", "44100", "highpass", "40",
             "reverb", "45", "50", "85", "100", "8", "-3", "trim", f"{loop_samples}s", f"{loop_samples}s",
             "gain", "-n", "-4"]]


def recipes():
    """Sound key to recipe, for every key the game plays."""
    from .synth import BEAT, LOOP_BEATS
    out = {"music": music_recipe(round(LOOP_BEATS * BEAT * 44100))}
    out.update(EFFECTS)
    for key, line in LINES.items():
        out[key] = speak(NARRATOR, line)
    for model in MODELS:
        for suffix, line in MODEL_LINES[model].items():
            out[f"voice_{model}{suffix}"] = speak(MODEL_VOICES[model], line)
    return out


def audio_document(keys):
    doc = {}
    for key in sorted(keys):
        member = {"file_path": f"{SOUND_DIR}/{key}.ogg", "preload": True}
        if key == "music":
            member["is_repeating"] = True
        doc[key] = member
    return doc
