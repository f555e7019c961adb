"""Tiny wavetable synthesiser for the music and the interface chimes, on numpy.

Run as `python3 -m art.synth NAME OUT.wav`; sox then adds reverb, levels and encodes.
The music is rendered onto a circular buffer, so notes that ring past the end wrap to the
start and the loop has no seam.
"""

import functools
import random
import sys
import wave

import numpy as np

RATE = 32000
TABLE = 4096

TIMBRES = {
    "bell": ((1, 1.0), (2, 0.32), (3, 0.1), (4, 0.05), (6, 0.02)),
    "pad": ((1, 1.0), (2, 0.22), (3, 0.07)),
    "bass": ((1, 1.0), (2, 0.28), (3, 0.06)),
    "pure": ((1, 1.0),),
}


@functools.cache
def table(timbre):
    partials = TIMBRES[timbre]
    phase = 2 * np.pi * np.arange(TABLE) / TABLE
    return sum(a * np.sin(h * phase) for h, a in partials) / sum(a for _, a in partials)


def midi_hz(note):
    return 440.0 * 2 ** ((note - 69) / 12)


@functools.cache
def voiced(midi, dur_s, amp, timbre, env, ring, detune):
    """One note, shaped; melodies repeat notes a lot, so each distinct one is made once."""
    n = int((dur_s + ring) * RATE)
    step = midi_hz(midi) * (1 + detune) * TABLE / RATE
    phase = (np.arange(n) * step).astype(np.int64) & (TABLE - 1)
    # The envelope is kept in single precision, as the buffer is: the notes are summed in it.
    return (amp * table(timbre)[phase] * envelope(env, n, dur_s)).astype(np.float32)


def envelope(kind, n, dur):
    i = np.arange(n, dtype=np.float64)
    a = max(1, int(0.004 * RATE))
    if kind == "pluck":      # bell-like strike with an exponential ring
        k = np.exp(-1 / (RATE * min(0.55, 0.25 + dur * 0.35)))
        out = np.minimum(1.0, i / a) * k ** i
    elif kind == "swell":    # pads: slow in, hold, slow out
        rise, fall = int(0.9 * RATE), int(1.1 * RATE)
        out = np.minimum(np.minimum(1.0, i / rise), np.maximum(0.0, (n - i) / fall))
    else:
        raise ValueError(kind)
    return out.astype(np.float32).astype(np.float64)


def smoothed_noise(n, bright, seed):
    """White noise through a one-pole low-pass; the filter's response dies out within a few hundred
    samples, so it is a short convolution instead of a loop over every sample."""
    rng = random.Random(seed)
    white = np.array([rng.uniform(-1, 1) for _ in range(n)])
    keep = 1 - bright
    taps = int(np.ceil(np.log(1e-12) / np.log(keep))) if keep > 0 else 1
    return np.convolve(white, bright * keep ** np.arange(taps))[:n]


class Mix:
    def __init__(self, seconds, circular):
        self.n = int(round(seconds * RATE))
        self.buf = np.zeros(self.n, dtype=np.float32)
        self.circular = circular

    def place(self, start_s, samples):
        pos = int(round(start_s * RATE))
        if not self.circular:
            samples = samples[:max(0, self.n - pos)]
        i = 0
        while i < len(samples):
            p = (pos + i) % self.n
            take = min(len(samples) - i, self.n - p)
            self.buf[p:p + take] += samples[i:i + take]
            i += take

    def note(self, start_s, midi, dur_s, amp, timbre="bell", env="pluck", ring=1.2, detune=0.0):
        self.place(start_s, voiced(midi, dur_s, amp, timbre, env, ring, detune))

    def noise(self, start_s, dur_s, amp, bright=0.5, seed=1):
        n = int(dur_s * RATE)
        fade = (1 - np.arange(n) / n) ** 2
        self.place(start_s, (amp * smoothed_noise(n, bright, seed) * fade).astype(np.float32))

    def write(self, path):
        peak = max(1e-9, float(np.abs(self.buf).max()))
        pcm = (32767 * 0.9 * self.buf.astype(np.float64) / peak).astype("<i2")
        with wave.open(path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(pcm.tobytes())


# --- the music ------------------------------------------------------------------------------

BEAT = 0.6  # 100 beats a minute
CHORDS = {  # voicings, MIDI
    "C": (48, 55, 64, 67), "Am": (45, 57, 64, 69), "F": (41, 57, 65, 69), "G": (43, 55, 62, 71),
    "Em": (40, 55, 64, 67), "Dm": (38, 57, 62, 65),
}
PROGRESSION = ["C", "Am", "F", "G", "C", "Em", "F", "G", "F", "G", "Em", "Am", "Dm", "G", "C", "G"]  # 2 bars each
MELODY = [  # (beat, note, beats)
    (0, 76, 1), (1, 79, 1), (2, 77, .5), (2.5, 76, .5), (3, 74, 1), (4, 72, 1.5), (5.5, 74, .5), (6, 76, 2),
    (8, 76, 1), (9, 81, 1), (10, 79, .5), (10.5, 77, .5), (11, 76, 1), (12, 72, 1), (13, 74, 1), (14, 76, 2),
    (16, 77, 1), (17, 81, 1), (18, 84, 1), (19, 81, 1), (20, 79, 1.5), (21.5, 77, .5), (22, 76, 2),
    (24, 74, 1), (25, 76, .5), (25.5, 77, .5), (26, 79, 1), (27, 74, 1), (28, 71, 1), (29, 74, 1), (30, 79, 2),
    (32, 76, 1), (33, 79, 1), (34, 77, .5), (34.5, 76, .5), (35, 74, 1), (36, 72, 1.5), (37.5, 74, .5), (38, 76, 2),
    (40, 79, 1), (41, 83, 1), (42, 79, 1), (43, 76, 1), (44, 71, 1), (45, 74, 1), (46, 79, 2),
    (48, 81, 1), (49, 79, 1), (50, 77, 1), (51, 76, 1), (52, 74, 1), (53, 76, .5), (53.5, 77, .5), (54, 81, 2),
    (56, 79, 1.5), (57.5, 77, .5), (58, 76, 1), (59, 74, 1), (60, 74, 2), (62, 71, 1), (63, 74, 1),
    (64, 81, 2), (66, 79, 1), (67, 77, 1), (68, 76, 1), (69, 77, 1), (70, 81, 2),
    (72, 83, 2), (74, 81, 1), (75, 79, 1), (76, 77, 1), (77, 79, 1), (78, 74, 2),
    (80, 79, 2), (82, 76, 1), (83, 79, 1), (84, 83, 1), (85, 81, 1), (86, 79, 2),
    (88, 76, 1), (89, 77, 1), (90, 79, 1), (91, 81, 1), (92, 84, 2), (94, 81, 2),
    (96, 77, 1), (97, 81, 1), (98, 77, 1), (99, 74, 1), (100, 77, 1.5), (101.5, 76, .5), (102, 74, 2),
    (104, 71, 1), (105, 74, 1), (106, 79, 1), (107, 77, 1), (108, 76, 1), (109, 74, 1), (110, 71, 2),
    (112, 72, 1), (113, 76, 1), (114, 79, 1), (115, 84, 1), (116, 83, 1), (117, 79, 1), (118, 76, 2),
    (120, 76, 1), (121, 74, 1), (122, 72, 2), (124, 71, 1), (125, 74, 1), (126, 79, 2),
]
LOOP_BEATS = 8 * len(PROGRESSION)


def music():
    mix = Mix(LOOP_BEATS * BEAT, circular=True)
    for i, name in enumerate(PROGRESSION):
        start = i * 8 * BEAT
        for k, note in enumerate(CHORDS[name]):
            # pads overlap the next chord a little so changes glide
            mix.note(start, note, 8 * BEAT, 0.07, "pad", "swell", ring=0.9, detune=0.002 * (k % 2 * 2 - 1))
        root = CHORDS[name][0] - 12 if CHORDS[name][0] >= 43 else CHORDS[name][0]
        for beat in (0, 3, 4, 7):
            mix.note(start + beat * BEAT, root + (7 if beat in (3, 7) else 0), BEAT, 0.2, "bass", "pluck", ring=0.6)
        for beat in range(8):  # a soft shaker on the off-beats
            mix.noise(start + (beat + 0.5) * BEAT, 0.07, 0.025, bright=0.9, seed=i * 8 + beat)
    for beat, note, beats in MELODY:
        mix.note(beat * BEAT, note, beats * BEAT, 0.3, "bell", "pluck")
        mix.note(beat * BEAT + 0.012, note + 12, beats * BEAT, 0.05, "pure", "pluck", ring=0.5)
    return mix


# --- interface sounds -----------------------------------------------------------------------

def chime(notes, step, amp=0.5, timbre="bell", ring=0.5):
    mix = Mix(step * len(notes) + ring + 0.1, circular=False)
    for i, note in enumerate(notes):
        mix.note(i * step, note, step, amp, timbre, "pluck", ring=ring)
    return mix


def shutter():
    mix = Mix(0.35, circular=False)
    mix.noise(0.0, 0.05, 0.9, bright=0.7, seed=3)
    mix.noise(0.11, 0.08, 0.7, bright=0.5, seed=4)
    mix.note(0.0, 96, 0.02, 0.15, "pure", "pluck", ring=0.05)
    return mix


def squish():
    """A soft, low swoop for smoothing a face mask on."""
    mix = Mix(0.5, circular=False)
    for i, note in enumerate((60, 58, 55)):
        mix.note(i * 0.07, note, 0.1, 0.35, "pad", "pluck", ring=0.25)
    mix.noise(0.0, 0.3, 0.2, bright=0.15, seed=9)
    return mix


def pat():
    mix = Mix(0.3, circular=False)
    mix.noise(0.0, 0.06, 0.7, bright=0.2, seed=5)
    mix.note(0.0, 67, 0.05, 0.3, "pure", "pluck", ring=0.12)
    return mix


SOUNDS = {
    "music": music,
    "tap": lambda: chime([84], 0.08, ring=0.22),
    "open": lambda: chime([72, 76, 79, 84], 0.055, ring=0.35),
    "next": lambda: chime([79, 84], 0.09, ring=0.35),
    "side_tap": lambda: chime([88], 0.06, ring=0.18, timbre="pure"),
    "selected": lambda: chime([76, 83], 0.06, ring=0.3),
    "tweezers": lambda: chime([100], 0.03, amp=0.4, timbre="pure", ring=0.08),
    "sparkles": lambda: chime([84, 88, 91, 96, 100, 103], 0.07, amp=0.35, ring=0.5),
    "shutter": shutter,
    "squish": squish,
    "pat": pat,
}


def main(argv):
    name, out = argv[1], argv[2]
    SOUNDS[name]().write(out)


if __name__ == "__main__":
    main(sys.argv)
