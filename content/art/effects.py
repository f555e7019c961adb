"""Brush masks, particle textures and the emitter documents that use them."""

from . import palette as P
from .svg import Svg, el, fmt
from .ui import sparkle_d

ADDITIVE = (770, 1)     # GL_SRC_ALPHA, GL_ONE: glows add up
NORMAL = (770, 771)     # GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA


def brush(size):
    """Luminance mask: white centre, soft fall-off to black; opaque so outside stays hidden."""
    svg = Svg(size, size)
    soft = svg.radial([(0, "#ffffff"), (0.45, "#ffffff"), (0.8, "#7a7a7a"), (1, "#000000")])
    svg.add(el("rect", x=0, y=0, width=size, height=size, fill="#000000"))
    svg.add(el("circle", cx=size / 2, cy=size / 2, r=size / 2, fill=soft))
    return svg.render()


def soft_dot(size=32):
    svg = Svg(size, size)
    g = svg.radial([(0, P.WHITE, 1), (0.4, P.WHITE, 0.8), (1, P.WHITE, 0)])
    svg.add(el("circle", cx=size / 2, cy=size / 2, r=size / 2, fill=g))
    return svg.render()


def star_texture(size=32):
    svg = Svg(size, size)
    glow = svg.radial([(0, P.WHITE, 0.7), (1, P.WHITE, 0)])
    c = size / 2
    svg.add(el("circle", cx=c, cy=c, r=c, fill=glow))
    svg.add(el("path", d=sparkle_d(c, c, c * 0.95), fill=P.WHITE))
    return svg.render()


def drop_texture(width=16, height=24):
    svg = Svg(width, height)
    g = svg.linear([(0, P.WHITE, 0.5), (1, P.WHITE, 1)])
    cx = width / 2
    svg.add(el("path", d=f"M{fmt(cx)},1 C{fmt(cx + 2)},8 {fmt(width - 1.5)},12 {fmt(width - 1.5)},{fmt(height - 8)} "
                         f"A{fmt(cx - 1.5)},{fmt(cx - 1.5)} 0 0 1 1.5,{fmt(height - 8)} C1.5,12 {fmt(cx - 2)},8 {fmt(cx)},1 Z",
               fill=g))
    svg.add(el("ellipse", cx=cx - 2.2, cy=height - 9, rx=1.6, ry=3, fill="#ffffff", opacity=0.9))
    return svg.render()


def glow_texture(size=64):
    svg = Svg(size, size)
    g = svg.radial([(0, P.WHITE, 1), (0.25, P.WHITE, 0.6), (1, P.WHITE, 0)])
    svg.add(el("circle", cx=size / 2, cy=size / 2, r=size / 2, fill=g))
    return svg.render()


TEXTURES = {
    "soft_dot": (32, 32, soft_dot),
    "star": (32, 32, star_texture),
    "drop": (16, 24, drop_texture),
    "glow": (64, 64, glow_texture),
}


def color(prefix, r, g, b, a, var=(0, 0, 0, 0)):
    out = {f"{prefix}ColorRed": r, f"{prefix}ColorGreen": g, f"{prefix}ColorBlue": b, f"{prefix}ColorAlpha": a}
    vr, vg, vb, va = var
    out.update({f"{prefix}ColorVarianceRed": vr, f"{prefix}ColorVarianceGreen": vg,
                f"{prefix}ColorVarianceBlue": vb, f"{prefix}ColorVarianceAlpha": va})
    return out


def emitter(texture, *, max_particles, life, life_var=0.0, angle=90.0, angle_var=0.0, speed=0.0, speed_var=0.0,
            gravity=(0.0, 0.0), radial=0.0, tangential=0.0, start=(1, 1, 1, 1), start_var=(0, 0, 0, 0),
            finish=(1, 1, 1, 0), finish_var=(0, 0, 0, 0), size=16.0, size_var=0.0, end_size=-1.0, end_size_var=0.0,
            rotation=(0.0, 0.0), source_var=(0.0, 0.0), duration=-1.0, blend=NORMAL, radial_mode=None):
    """One emitter document in the particle designers' keys (times in s, y up, angles in degrees)."""
    doc = {
        "configName": texture.rsplit("/", 1)[-1].split(".")[0],
        "textureFileName": texture,
        "maxParticles": max_particles,
        "particleLifespan": life, "particleLifespanVariance": life_var,
        "angle": angle, "angleVariance": angle_var,
        "speed": speed, "speedVariance": speed_var,
        "gravityx": gravity[0], "gravityy": gravity[1],
        "radialAcceleration": radial, "radialAccelVariance": 0,
        "tangentialAcceleration": tangential, "tangentialAccelVariance": 0,
        "startParticleSize": size, "startParticleSizeVariance": size_var,
        "finishParticleSize": end_size, "FinishParticleSizeVariance": end_size_var,
        "rotationStart": rotation[0], "rotationStartVariance": 0,
        "rotationEnd": rotation[1], "rotationEndVariance": 0,
        "emitterType": 0,
        "duration": duration,
        "sourcePositionVariancex": source_var[0], "sourcePositionVariancey": source_var[1],
        "blendFuncSource": blend[0], "blendFuncDestination": blend[1],
    }
    doc.update(color("start", *start, var=start_var))
    doc.update(color("finish", *finish, var=finish_var))
    if radial_mode:
        doc.update({"emitterType": 1, "maxRadius": radial_mode[0], "maxRadiusVariance": 0,
                    "minRadius": radial_mode[1], "minRadiusVariance": 0,
                    "rotatePerSecond": radial_mode[2], "rotatePerSecondVariance": 20})
    return doc


def game_emitters():
    t = "particle_effects/"
    return {
        # Slow golden sparkles drifting down over the night sky.
        "sky_stars.json": emitter(
            t + "star.png", max_particles=45, life=7, life_var=2, angle=270, angle_var=12, speed=55, speed_var=20,
            gravity=(-4, -6), start=(1, 0.95, 0.8, 0.95), start_var=(0, 0.05, 0.2, 0.05), finish=(1, 0.8, 0.9, 0),
            size=14, size_var=7, end_size=5, rotation=(0, 220), source_var=(460, 30), blend=ADDITIVE),
        # A quick burst of pink and gold stars when an item goes on.
        "apply_item.json": emitter(
            t + "star.png", max_particles=36, life=0.9, life_var=0.3, angle=90, angle_var=180, speed=150,
            speed_var=60, gravity=(0, -180), start=(1, 0.75, 0.85, 1), start_var=(0, 0.25, 0.15, 0),
            finish=(1, 0.9, 0.5, 0), size=22, size_var=8, end_size=6, rotation=(0, 270), source_var=(20, 20),
            duration=0.35, blend=ADDITIVE),
        # The shower: drops falling from the head in a narrow cone.
        "shower.json": emitter(
            t + "drop.png", max_particles=160, life=1.1, life_var=0.2, angle=270, angle_var=9, speed=260,
            speed_var=50, gravity=(0, -320), start=(0.75, 0.9, 1, 0.75), start_var=(0.1, 0.05, 0, 0.15),
            finish=(0.85, 0.95, 1, 0.1), size=11, size_var=4, end_size=9, source_var=(34, 4)),
        # Splashes where the hose rinses the face.
        "shower_drops.json": emitter(
            t + "drop.png", max_particles=60, life=0.6, life_var=0.2, angle=90, angle_var=55, speed=140,
            speed_var=50, gravity=(0, -420), start=(0.8, 0.93, 1, 0.85), finish=(0.9, 0.97, 1, 0), size=9,
            size_var=4, end_size=5, source_var=(10, 6)),
        # Powder puffing down in soft peach clouds.
        "powder.json": emitter(
            t + "soft_dot.png", max_particles=60, life=1.6, life_var=0.4, angle=270, angle_var=35, speed=45,
            speed_var=20, gravity=(0, -25), start=(1, 0.86, 0.8, 0.55), start_var=(0, 0.06, 0.08, 0.15),
            finish=(1, 0.9, 0.92, 0), size=18, size_var=8, end_size=36, end_size_var=10, source_var=(16, 6)),
        # The star sparkle that ends the powder: a ring of golden stars.
        "powder_star_fish.json": emitter(
            t + "star.png", max_particles=70, life=1.4, life_var=0.4, angle=90, angle_var=180, speed=170,
            speed_var=60, gravity=(0, -60), start=(1, 0.92, 0.55, 1), start_var=(0, 0.08, 0.3, 0),
            finish=(1, 0.7, 0.9, 0), size=26, size_var=10, end_size=8, rotation=(0, 360), source_var=(30, 30),
            duration=0.6, blend=ADDITIVE),
        # Cool mist drifting over the face.
        "mist.json": emitter(
            t + "soft_dot.png", max_particles=50, life=2.2, life_var=0.6, angle=90, angle_var=180, speed=18,
            speed_var=10, start=(0.85, 0.97, 1, 0.28), start_var=(0.1, 0.03, 0, 0.08), finish=(1, 1, 1, 0),
            size=60, size_var=20, end_size=95, end_size_var=20, source_var=(90, 60)),
        # A comet: a hot head whose trail is left behind as it moves.
        "comet.json": emitter(
            t + "glow.png", max_particles=90, life=0.9, life_var=0.2, angle=0, angle_var=12, speed=25,
            speed_var=10, start=(1, 0.95, 0.75, 0.9), finish=(0.9, 0.55, 1, 0), size=30, size_var=6, end_size=4,
            source_var=(3, 3), blend=ADDITIVE),
    }


def shared_emitters():
    return {
        # Twinkles circling the return-to-store button.
        "return_to_store.json": emitter(
            "glow.png", max_particles=40, life=1.3, life_var=0.3, start=(1, 0.9, 0.5, 0.9),
            start_var=(0, 0.1, 0.4, 0.1), finish=(1, 0.55, 0.85, 0), size=18, size_var=6, end_size=4,
            blend=ADDITIVE, radial_mode=(62, 24, 90)),
    }
