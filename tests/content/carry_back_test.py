#!/usr/bin/env python3
"""The layout inspector's Save carried back into the content sources, and outputs changed by hand
that the content build neither keeps nor throws away without a word.

    carry_back_test.py SALON RESOURCE_DIR [unittest options and test names]

Works on a copy of the built resource folder (with its work folder and contact sheets), so the
build's own stays as it is; the carried-back centres go to a scratch positions file.
"""

import copy
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CONTENT = Path(__file__).resolve().parents[2] / "content"
sys.path.insert(0, str(CONTENT))

from art import catalogue, positions  # noqa: E402

SALON, RESOURCES = sys.argv[1], Path(sys.argv[2])

# On a tablet the content area is 450 wide and the inspector's panel lies along its top: ">" at
# (340, 50), "^" at (320, 25) and "Save" at (400, 80).
INSPECT_AND_SAVE = """wait 400
expect-scene scenes.home
tap 340 50
tap 340 50
tap 340 50
tap 320 25
tap 320 25
tap 400 80
"""


def read_json(path):
    return json.loads(Path(path).read_text())


class ScratchBuild(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp(prefix="carry_back_"))
        self.addCleanup(shutil.rmtree, self.scratch)
        for name in (RESOURCES.name, RESOURCES.name + "_work", "contact_sheets"):
            shutil.copytree(RESOURCES.parent / name, self.scratch / name, symlinks=True)
        self.out = self.scratch / RESOURCES.name
        # The centres already carried back into the sources, which the copied build was made with.
        self.positions = self.scratch / "positions.json"
        if positions.FILE.exists():
            shutil.copy(positions.FILE, self.positions)
        self.earlier = positions.load(self.positions)

    def build(self, *flags):
        return subprocess.run([sys.executable, str(CONTENT / "build.py"), str(self.out), "--positions",
                               str(self.positions), *flags], capture_output=True, text=True)

    def assert_stopped(self, result, *named):
        self.assertEqual(result.returncode, 1, result.stdout)
        for text in named:
            self.assertIn(text, result.stderr)

    def test_inspector_save_carries_back_into_the_sources_exactly(self):
        home = self.out / "json" / "home.json"
        built = read_json(home)
        script = self.scratch / "inspect.script"
        script.write_text(INSPECT_AND_SAVE)
        run = subprocess.run([SALON, "--device", "tablet", "--resources", str(self.out),
                              "--support", str(self.scratch / "support"), "--temporary", str(self.scratch / "tmp"),
                              "--layout-inspector", "--script", str(script)],
                             capture_output=True, text=True, timeout=120,
                             env=dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy"))
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn(f"Layout saved to {home}\n", run.stdout)
        saved_text = home.read_text()
        saved = json.loads(saved_text)
        # The renderer also writes each shown member's image path into it, which the Save keeps.
        moved = {m: (saved[m]["center_x_perc"] - e["center_x_perc"], saved[m]["center_y_perc"] - e["center_y_perc"])
                 for m, e in built.items() if any(saved[m][f] != e[f] for f in positions.FIELDS)}
        self.assertEqual(len(moved), 1, moved)
        (member, (dx, dy)), = moved.items()
        self.assertAlmostEqual(dx, 3 / 4.5, delta=0.011)   # three units right
        # Two up; the inspector divides by 7.125 where the renderer multiplies by 7.12, which
        # takes off a few hundredths more.
        self.assertAlmostEqual(dy, -2 / 7.125, delta=0.06)

        stopped = self.build()
        self.assert_stopped(stopped, str(home), "--carry-back", "--discard-edits")
        self.assertEqual(home.read_text(), saved_text, "a stopped build leaves the saved document alone")
        self.assertEqual(positions.load(self.positions), self.earlier)

        grid = self.scratch / "contact_sheets" / "home_grid.png"
        grid_before = hashlib.sha256(grid.read_bytes()).hexdigest()
        carried = self.build("--carry-back")
        self.assertEqual(carried.returncode, 0, carried.stderr)
        self.assertNotEqual(hashlib.sha256(grid.read_bytes()).hexdigest(), grid_before,
                            "the grid sheet shows the member's new place")
        now = positions.load(self.positions)
        self.assertEqual(now.pop("json/home.json")[member], {field: saved[member][field] for field in positions.FIELDS})
        self.assertEqual(now, {k: v for k, v in self.earlier.items() if k != "json/home.json"})
        rebuilt = read_json(home)
        self.assertEqual({m: {f: e[f] for f in positions.FIELDS} for m, e in rebuilt.items()},
                         {m: {f: e[f] for f in positions.FIELDS} for m, e in saved.items()},
                         "the build now writes the centres the inspector saved")

        again = self.build()
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertIn("content: 0 made", again.stdout)

        self.positions.unlink()
        self.assertEqual(self.build().returncode, 0)
        catalogue_home = next(d for d in catalogue.documents() if d.json_path == "json/home.json")
        self.assertEqual(read_json(home), catalogue_home.layout(), "without positions the catalogue's centres return")

    def test_hand_edited_outputs_stop_the_build_until_carried_back_or_discarded(self):
        image = self.out / "images" / "home" / "sky@2x.png"
        confirm = self.out / "shared" / "json" / "confirm.json"
        image_bytes, confirm_built = image.read_bytes(), read_json(confirm)
        image.write_bytes(image_bytes + b"edited")
        resized = copy.deepcopy(confirm_built)
        resized["btn_ok.png"]["img_width_px"] += 10
        confirm.write_text(json.dumps(resized))

        self.assert_stopped(self.build(), str(image), str(confirm), "--discard-edits")
        # Only centres carry back: a new size is neither carried nor dropped.
        self.assert_stopped(self.build("--carry-back"), "btn_ok.png img_width_px changed", str(image))
        self.assertEqual(positions.load(self.positions), self.earlier)
        self.assertEqual(image.read_bytes(), image_bytes + b"edited")

        discarded = self.build("--discard-edits")
        self.assertEqual(discarded.returncode, 0, discarded.stderr)
        self.assertEqual(image.read_bytes(), image_bytes)
        self.assertEqual(read_json(confirm), confirm_built)
        self.assertEqual(positions.load(self.positions), self.earlier)


class CarryBack(unittest.TestCase):
    """What a saved document carries into the positions, against the catalogue's own confirm dialog."""

    def test_cases(self):
        doc = next(d for d in catalogue.documents() if d.name == "confirm")
        built = doc.layout()
        ok_x = built["btn_ok.png"]["center_x_perc"]

        def edit(member, field, value):
            def apply(saved):
                saved[member][field] = value
            return apply

        def remove(member):
            return lambda saved: saved.pop(member)

        path = doc.json_path
        earlier = {path: {"btn_ok.png": {"center_x_perc": 40}}, "json/home.json": {"x.png": {}}}
        cases = [  # (name, positions before, edit, positions after or the problem)
            ("a moved centre is kept", {}, edit("btn_ok.png", "center_x_perc", 51.5),
             {path: {"btn_ok.png": {"center_x_perc": 51.5}}}),
            ("moved back to the catalogue's place, the entry goes", earlier, edit("btn_ok.png", "center_x_perc", ok_x),
             {"json/home.json": {"x.png": {}}}),
            ("a new size", {}, edit("btn_yes.png", "img_height_px", 60), "btn_yes.png img_height_px changed"),
            ("a centre that is no number", {}, edit("btn_no.png", "center_y_perc", "64"),
             "btn_no.png center_y_perc is not a number"),
            ("a member gone", {}, remove("frame.png"), "member frame.png removed"),
            ("the image path the renderer gives a member is no edit", {},
             edit("btn_ok.png", "image_path", "shared/images/confirm/btn_ok.png"), {}),
            ("any other image path is", {}, edit("btn_ok.png", "image_path", "images/x.png"),
             "btn_ok.png image_path changed"),
        ]
        for name, before, change, expected in cases:
            with self.subTest(name):
                saved, known = copy.deepcopy(built), copy.deepcopy(before)
                change(saved)
                problems = positions.carry_back(doc, saved, known)
                if isinstance(expected, str):
                    self.assertEqual(problems, [expected])
                    self.assertEqual(known, before)
                else:
                    self.assertEqual(problems, [])
                    self.assertEqual(known, expected)

    def test_positions_naming_what_the_catalogue_lacks_are_refused(self):
        path = "shared/json/confirm.json"
        for stale in ({"json/gone.json": {}}, {path: {"gone.png": {"center_x_perc": 1}}},
                      {path: {"btn_ok.png": {"img_width_px": 1}}}):
            with self.subTest(stale=stale), self.assertRaises(ValueError):
                positions.apply(catalogue.documents(), stale, "positions.json")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])   # unittest options after the two folders
