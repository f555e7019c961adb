"""The game as a host app downloads it: its pack at the first content version, and the update
archives that each bring it one version on. The demo server's asset catalogue names the newest."""

from . import scenes

GAME_KEY = "ravella"
PACK_VERSION = 1
# What a game inside a host reads from its own folder; the shared documents, fonts and settings
# come with the host.
PACK_FOLDERS = ("json", "images", "particle_effects", "sounds")
CONTENT_VERSION_FILE = "content_version.json"


def pack_name():
    return f"{GAME_KEY}.zip"


def update_name(version):
    return f"{GAME_KEY}_update_{version}.zip"


def updates():
    """Version: the images it replaces, as (path below the game's folder without extension, width,
    height, svg); each is made in the three sizes the game loads."""
    return {
        2: [("images/home/sky", scenes.W, scenes.H, scenes.sunset_sky())],
        3: [("images/home/background", scenes.W, scenes.H, scenes.salon_front(colours="mint"))],
    }


def newest_version():
    return max(updates(), default=PACK_VERSION)
