#!/usr/bin/env python3
"""Builds the game's resource folder from the sources in this folder.

    content/build.py OUT_DIR [--demo-content DIR] [--host DIR] [--jobs N (default: the cores, at most 6)]
                             [--carry-back] [--discard-edits] [--positions FILE]

Layout documents, images in three sizes, emitter documents, sounds and fonts go into OUT_DIR;
contact sheets into OUT_DIR/../contact_sheets; scratch files and the manifest into
OUT_DIR/../<name of OUT_DIR>_work; the demo server's pictures, the game's pack and its update
archives into DIR when it is given; the host app's resource folder (its store screen and sounds,
with the shared files of OUT_DIR) into the --host DIR. Only outputs whose recipe changed are made again. An output
changed since the build wrote it stops the build, unless --carry-back moves a layout document's
new centres into art/positions.json or --discard-edits makes it anew.
"""

import argparse
import concurrent.futures
import functools
import hashlib
import json
import os
import shutil
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from art import catalogue, fonts, host, packs, positions, sheets, sounds  # noqa: E402

SCALES = ((1, ""), (2, "@2x"), (4, "@4x"))
TOOLS = ("rsvg-convert", "sox", "soxi", "espeak-ng", "fc-match", "zip")
SETTINGS = HERE.parent / "platform" / "settings.default.json"


class BuildError(Exception):
    pass


@dataclass
class Task:
    ident: str          # manifest key
    outputs: list       # paths relative to their root
    key: str            # everything the outputs are made from
    run: object         # callable doing the work
    weight: int = 1     # bigger first, so the long jobs do not start last

    @property
    def digest(self):
        return hashlib.sha256(self.key.encode()).hexdigest()


def sha_file(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def write_atomic(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    tmp = path.with_name(path.name + ".part")
    tmp.write_bytes(data)
    os.replace(tmp, path)


@functools.cache
def tool_version(tool):
    """What a tool says of its version, so that outputs made by another version are made again."""
    if tool == "{python}":
        return sys.version
    return subprocess.run([tool, "--version"], capture_output=True, text=True).stdout.strip()


def run(cmd, env=None, cwd=None):
    proc = subprocess.run(cmd, env=env, cwd=cwd, capture_output=True, text=True)
    if proc.returncode != 0:
        raise BuildError(f"{' '.join(map(str, cmd))}\n{proc.stderr.strip()}")


@dataclass
class Edited:
    """An output that differs from what the build wrote into it."""
    ident: str
    path: Path


class Builder:
    def __init__(self, out, jobs, demo=None, carry_back=False, discard_edits=False, positions_file=positions.FILE,
                 host_out=None):
        self.out = out
        self.demo = demo
        self.host = host_out
        self.carry_back = carry_back
        self.discard_edits = discard_edits
        self.positions_file = positions_file
        self.work = out.parent / (out.name + "_work")
        self.sheet_dir = out.parent / "contact_sheets"
        self.jobs = jobs
        self.tasks = []
        self.env = dict(os.environ)
        self.image_salt = ""

    # --- set-up ---------------------------------------------------------------------------

    def check_tools(self):
        missing = [t for t in TOOLS if shutil.which(t) is None]
        if missing:
            raise BuildError("missing tools: " + ", ".join(missing) + " (run scripts/install-deps)")

    def font_sources(self):
        """Shipped name: source file, of each font."""
        out = {}
        for family, (name, _, _) in fonts.FONTS.items():
            src = fonts.source(family)
            if not src.is_file():
                raise BuildError(f"font {src} is missing: run `npm ci` in {HERE}")
            out[name] = src
        return out

    def set_up_fonts(self, font_files):
        """rsvg-convert finds the game's own fonts through a fontconfig file of ours."""
        conf = self.work / "fonts.conf"
        dirs = "".join(f"<dir>{src.parent}</dir>" for src in font_files.values())
        text = ('<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>'
                f'{dirs}<cachedir>{self.work / "fontcache"}</cachedir>'
                '<include ignore_missing="yes">/etc/fonts/fonts.conf</include></fontconfig>')
        conf.parent.mkdir(parents=True, exist_ok=True)
        if not conf.exists() or conf.read_text() != text:
            conf.write_text(text)
        self.env["FONTCONFIG_FILE"] = str(conf)
        for family in fonts.FONTS:
            found = subprocess.run(["fc-match", "-f", "%{family}", family], env=self.env, capture_output=True,
                                   text=True).stdout
            if family not in found:
                raise BuildError(f"fontconfig does not find {family!r} (got {found!r})")

    def salt(self, font_files):
        return tool_version("rsvg-convert") + "".join(sha_file(p) for p in font_files.values())

    # --- tasks ----------------------------------------------------------------------------

    def add_text(self, rel, text, area="res"):
        data = text.encode()
        root = self.root_of(area + ":")
        self.tasks.append(Task(f"{area}:{rel}", [rel], "text" + hashlib.sha256(data).hexdigest(),
                               lambda: write_atomic(root / rel, data)))

    def add_json(self, rel, obj, area="res"):
        self.add_text(rel, json.dumps(obj, indent=2) + "\n", area)

    @staticmethod
    def write_svg(path, svg):
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(svg)
        return path

    def rasterise(self, src, dst, size_args):
        """Draws the SVG into dst under a temporary name, so a cut-off run leaves no half PNG."""
        dst.parent.mkdir(parents=True, exist_ok=True)
        tmp = dst.with_name(dst.name + ".part.png")
        run(["rsvg-convert", *size_args, "-o", str(tmp), str(src)], env=self.env)
        os.replace(tmp, dst)

    def add_image(self, base_rel, width, height, svg, salt, area="res"):
        outputs = [f"{base_rel}{suffix}.png" for _, suffix in SCALES]
        key = f"image{width}x{height}{salt}{svg}"
        root = self.root_of(area + ":")

        def make():
            src = self.write_svg(self.work / ("svg" if area == "res" else f"svg_{area}") / (base_rel + ".svg"), svg)
            for scale, suffix in SCALES:
                self.rasterise(src, root / f"{base_rel}{suffix}.png",
                               ["-w", str(width * scale), "-h", str(height * scale)])

        self.tasks.append(Task(f"{area}:{base_rel}", outputs, key, make, weight=width * height))

    def add_demo_picture(self, rel, width, svg, salt):
        def make():
            src = self.write_svg(self.work / "demo" / (rel[:-4] + ".svg"), svg)
            self.rasterise(src, self.demo / rel, ["-w", str(width), "--keep-aspect-ratio"])

        self.tasks.append(Task("demo:" + rel, [rel], f"demo{width}{salt}{svg}", make, weight=width * width))

    def add_sound(self, key, recipe, salt, area="res"):
        rel = f"{sounds.SOUND_DIR}/{key}.ogg"
        root = self.root_of(area + ":")

        def make():
            tmp_wav = self.work / ("tmp" if area == "res" else f"tmp_{area}") / f"{key}.wav"
            tmp_wav.parent.mkdir(parents=True, exist_ok=True)
            dst = root / rel
            dst.parent.mkdir(parents=True, exist_ok=True)
            part = dst.with_name(dst.name + ".part.ogg")
            for cmd in recipe:
                run([str(a).replace("{tmp}", str(tmp_wav)).replace("{out}", str(part))
                     .replace("{python}", sys.executable) for a in cmd], env=self.env, cwd=HERE)
            os.replace(part, dst)
            tmp_wav.unlink(missing_ok=True)

        weight = 10 ** 9 if key == "music" else 10 ** 5
        self.tasks.append(Task(f"{area}:{rel}", [rel], json.dumps(recipe) + salt, make, weight=weight))

    def add_copy(self, rel, src, area="res"):
        data_hash = sha_file(src)
        root = self.root_of(area + ":")
        self.tasks.append(Task(f"{area}:{rel}", [rel], "copy" + data_hash,
                               lambda: write_atomic(root / rel, Path(src).read_bytes())))

    def add_mask(self, rel, width, height, svg, salt):
        """One picture at exactly its pixel size, for masks, which have no variants."""
        def make():
            src = self.write_svg(self.work / "svg" / (rel[:-4] + ".svg"), svg)
            self.rasterise(src, self.out / rel, ["-w", str(width), "-h", str(height)])

        self.tasks.append(Task("res:" + rel, [rel], f"mask{width}x{height}{salt}{svg}", make, weight=width * height))

    def add_archive(self, name, key, fill, weight):
        """A zip of the game's folder as `fill` lays it out, protected with the zip password of the
        settings, made once and linked into every store folder of the demo content. Images and
        sounds are stored as they are: they do not compress."""
        outputs = [f"{store}/{name}".lstrip("/") for store in catalogue.DEMO_STORE_FOLDERS]
        password = json.loads(SETTINGS.read_text())["zip"]["password"]

        def make():
            stage = self.work / "archives" / name[:-4]
            shutil.rmtree(stage, ignore_errors=True)
            fill(stage / packs.GAME_KEY)
            (stage / packs.GAME_KEY / packs.CONTENT_VERSION_FILE).write_text(json.dumps(
                {"content_version": key["version"]}) + "\n")
            first = self.demo / outputs[0]
            first.parent.mkdir(parents=True, exist_ok=True)
            part = first.with_name(first.name + ".part.zip")
            part.unlink(missing_ok=True)
            # From the environment, so the password shows in no process list.
            env = dict(self.env, ZIPOPT=f"-P {password}")
            run(["zip", "-q", "-r", "-X", "-n", ".png:.ogg", str(part), packs.GAME_KEY], env=env, cwd=stage)
            os.replace(part, first)
            for rel in outputs[1:]:
                link = (self.demo / rel).with_name(name + ".part.zip")
                link.parent.mkdir(parents=True, exist_ok=True)
                link.unlink(missing_ok=True)
                os.link(first, link)
                os.replace(link, self.demo / rel)
            shutil.rmtree(stage)

        recipe = dict(key, password=hashlib.sha256(password.encode()).hexdigest(), zip=tool_version("zip"))
        self.tasks.append(Task("demo:" + name, outputs, json.dumps(recipe, sort_keys=True), make, weight))

    def add_archives(self, salt):
        """The pack: the game's folders of the resource folder at the first content version; then
        each update with the images it replaces."""
        made_of = sorted(t.digest for t in self.tasks if t.ident.startswith("res:")
                         and t.ident[4:].split("/")[0] in packs.PACK_FOLDERS)

        def fill_pack(folder):
            folder.mkdir(parents=True)
            for name in packs.PACK_FOLDERS:
                (folder / name).symlink_to(self.out / name, target_is_directory=True)

        self.add_archive(packs.pack_name(), {"version": packs.PACK_VERSION, "files": made_of}, fill_pack,
                         weight=10 ** 8)
        for version, images in packs.updates().items():
            def fill_update(folder, images=images, version=version):
                for rel, width, height, svg in images:
                    src = self.write_svg(self.work / "archives" / f"svg_{version}" / (rel + ".svg"), svg)
                    for scale, suffix in SCALES:
                        self.rasterise(src, folder / f"{rel}{suffix}.png",
                                       ["-w", str(width * scale), "-h", str(height * scale)])

            key = {"version": version, "images": [[rel, w, h, svg] for rel, w, h, svg in images], "salt": salt}
            self.add_archive(packs.update_name(version), key, fill_update, weight=10 ** 6)

    def add_sheets(self, doc, member_digests, docs, root=None):
        """A task for each sheet, so that a document with many (the spa) does not draw them one
        after the other at the end of the build. `root`: where the document's own images are,
        when not in the game's resource folder."""
        def png(owner, m):
            base = root if root and owner is doc else self.out
            return base / owner.image_dir / (Path(m.file).stem + "@2x.png")

        def add(name, key, svg):
            def make():
                self.rasterise(self.write_svg(self.work / "sheets" / (name[:-4] + ".svg"), svg()), self.sheet_dir / name, [])

            self.tasks.append(Task("sheet:" + name, [name], key, make))

        own = "sheets" + sha_file(HERE / "art" / "sheets.py") + "".join(member_digests)
        for name, placed in catalogue.layout_views(doc, docs):
            key = own + "".join(f"{owner.name}{m.file}{m.cx},{m.cy}" + (m.svg if owner is not doc else "")
                                for owner, m in placed)
            add(f"{name}_layout.png", key,
                lambda placed=placed: sheets.layout_sheet([(m, png(owner, m)) for owner, m in placed]))
        # The grid writes each member's place under its picture.
        places = "".join(f"{m.file}{m.cx},{m.cy}" for m in doc.members)
        add(f"{doc.name}_grid.png", own + places,
            lambda: sheets.grid_sheet(doc, {m.file: png(doc, m) for m in doc.members}))

    def plan_host(self, salt):
        """The host's store screen and sounds; its sheets are planned with the game's."""
        doc = host.document(catalogue)
        self.add_json(doc.json_path, doc.layout(), "host")
        first = len(self.tasks)
        for m in doc.members:
            self.add_image(f"{doc.image_dir}/{Path(m.file).stem}", m.width, m.height, m.svg, salt, "host")
        recipes = host.sound_recipes()
        self.add_json("json/audio.json", sounds.audio_document(recipes), "host")
        synth_hashes = sha_file(HERE / "art" / "synth.py") + sha_file(HERE / "art" / "host.py")
        for key, recipe in recipes.items():
            tools = "".join(tool_version(t) for t in sorted({cmd[0] for cmd in recipe}))
            self.add_sound(key, recipe, tools + synth_hashes, "host")
        return doc, [t.digest for t in self.tasks[first:]]

    def add_host_shared(self):
        """The shared files of the game's resource folder, which a game inside the host reads from
        the host's own, and the settings."""
        for task in [t for t in self.tasks if t.ident.startswith("res:")]:
            for rel in task.outputs:
                if rel.startswith("shared/") or rel == "settings.json":
                    self.add_copy(rel, self.out / rel, "host")

    def plan(self, docs):
        font_files = self.font_sources()
        self.set_up_fonts(font_files)
        salt = self.image_salt = self.salt(font_files)
        sheet_plans = []
        for doc in docs:
            self.add_json(doc.json_path, doc.layout())
            first = len(self.tasks)
            for m in doc.members:
                self.add_image(f"{doc.image_dir}/{Path(m.file).stem}", m.width, m.height, m.svg, salt)
            sheet_plans.append((doc, [t.digest for t in self.tasks[first:]], docs, None))
        for doc in catalogue.paint_mask_documents() + catalogue.mask_tables():
            self.add_json(doc.json_path, doc.layout())
            for member, width, height, svg in doc.files():
                self.add_mask(f"{doc.image_dir}/{member}", width, height, svg, salt)
        for rel, width, height, svg in catalogue.loose_masks():
            self.add_mask(rel, width, height, svg, salt)
        for base_rel, width, height, svg in catalogue.loose_images():
            self.add_image(base_rel, width, height, svg, salt)
        for rel, doc in catalogue.emitter_documents().items():
            self.add_json(rel, doc)
        recipes = catalogue.sound_recipes()
        self.add_json("json/audio.json", sounds.audio_document(recipes))
        synth_hash = sha_file(HERE / "art" / "synth.py")
        for key, recipe in recipes.items():
            uses_synth = any("art.synth" in cmd for cmd in recipe)
            tools = "".join(tool_version(t) for t in sorted({cmd[0] for cmd in recipe}))
            self.add_sound(key, recipe, tools + (synth_hash if uses_synth else ""))
        for name, src in font_files.items():
            self.add_copy(f"shared/fonts/{name}", src)
        for name, text in font_licences().items():
            self.add_text(f"shared/fonts/{name}", text)
        if self.demo:
            for rel, width, svg in catalogue.demo_pictures():
                self.add_demo_picture(rel, width, svg, salt)
        if SETTINGS.is_file():
            self.add_copy("settings.json", SETTINGS)
        if self.host:
            doc, digests = self.plan_host(salt)
            sheet_plans.append((doc, digests, docs, self.host))
        return sheet_plans

    # --- running --------------------------------------------------------------------------

    def root_of(self, ident):
        return {"sheet": self.sheet_dir, "demo": self.demo, "host": self.host}.get(ident.split(":")[0], self.out)

    def roots(self):
        return {self.out, self.sheet_dir} | {root for root in (self.demo, self.host) if root}

    def stale(self, tasks, manifest):
        return [t for t in tasks if manifest.get(t.ident, {}).get("recipe") != t.digest
                or not all((self.root_of(t.ident) / o).exists() for o in t.outputs)]

    def made(self, task):
        """Runs the task; the hash of each output it wrote, so that a later change is noticed."""
        task.run()
        root = self.root_of(task.ident)
        return {"recipe": task.digest, "outputs": {o: sha_file(root / o) for o in task.outputs}}

    def execute(self, tasks, manifest):
        """Runs the tasks in parallel; each one that succeeds is recorded in the manifest."""
        errors = []
        with concurrent.futures.ThreadPoolExecutor(self.jobs) as pool:
            futures = {pool.submit(self.made, t): t for t in sorted(tasks, key=lambda t: -t.weight)}
            for f in concurrent.futures.as_completed(futures):
                task = futures[f]
                if f.exception() is None:
                    manifest[task.ident] = f.result()
                else:
                    manifest.pop(task.ident, None)
                    errors.append(f"{task.ident}: {f.exception()}")
        return errors

    def build(self):
        started = time.monotonic()
        self.check_tools()
        self.out.mkdir(parents=True, exist_ok=True)
        self.work.mkdir(parents=True, exist_ok=True)
        manifest_path = self.work / "manifest.json"
        old = json.loads(manifest_path.read_text()) if manifest_path.exists() else {}
        # A build before outputs were hashed recorded the recipe's digest alone: its outputs are
        # made anew once, so that from then on each one's hash is known.
        old = {k: v for k, v in old.items() if isinstance(v, dict)}
        docs = catalogue.documents()
        try:
            edited = self.edited_outputs(old)
            if edited:
                self.settle(edited, docs)
                old = {k: v for k, v in old.items() if k not in {e.ident for e in edited}}
            positions.apply(docs, positions.load(self.positions_file), self.positions_file)
        except ValueError as e:   # a damaged or outdated positions file
            raise BuildError(e) from None
        sheet_plans = self.plan(docs)
        todo = self.stale(self.tasks, old)
        manifest = dict(old)
        errors = self.execute(todo, manifest)
        if not errors:
            # What is made of the first round's outputs.
            later = len(self.tasks)
            for doc, digests, context, root in sheet_plans:
                self.add_sheets(doc, digests, context, root)
            if self.demo:
                self.add_archives(self.image_salt)
            if self.host:
                self.add_host_shared()
            later_todo = self.stale(self.tasks[later:], old)
            errors = self.execute(later_todo, manifest)
            todo += later_todo
        if errors:
            write_atomic(manifest_path, json.dumps(manifest, indent=1, sort_keys=True).encode())
            raise BuildError("\n".join(errors))
        removed = self.remove_stale()
        known = {t.ident for t in self.tasks}
        write_atomic(manifest_path, json.dumps({k: v for k, v in manifest.items() if k in known},
                                               indent=1, sort_keys=True).encode())
        print(f"content: {len(todo)} made, {len(self.tasks) - len(todo)} up to date, {removed} removed, "
              f"{time.monotonic() - started:.1f} s -> {self.out}")

    def edited_outputs(self, manifest):
        """Outputs in the folders this build writes whose content is not what the build wrote."""
        roots = self.roots()
        edited = []
        for ident, entry in sorted(manifest.items()):
            root = self.root_of(ident)
            if root not in roots:
                continue
            for rel, digest in entry.get("outputs", {}).items():
                path = root / rel
                if path.is_file() and sha_file(path) != digest:
                    edited.append(Edited(ident, path))
        return edited

    def settle(self, edited, docs):
        """Carries back or lets go of the edited outputs as asked; stops the build when any is
        left, saying how to keep or discard it. Nothing is written before all of them are settled."""
        layouts = {d.json_path: d for d in docs}
        known = positions.load(self.positions_file)
        left, carried, can_carry = [], [], False
        for e in edited:
            doc = layouts.get(e.path.relative_to(self.out).as_posix()) if e.path.is_relative_to(self.out) else None
            if self.carry_back and doc:
                try:
                    problems = positions.carry_back(doc, json.loads(e.path.read_text()), known)
                except ValueError as error:   # not JSON any more
                    problems = [str(error)]
                if not problems:
                    carried.append(doc.json_path)
                    continue
                left.append(f"  {e.path}: only the centres of members carry back, not: {'; '.join(problems)}")
            elif not self.discard_edits:
                can_carry |= doc is not None
                left.append(f"  {e.path}" + (" (a layout document: its centres can be carried back)" if doc else ""))
        if left and not self.discard_edits:
            command = f"{sys.executable} {HERE / 'build.py'} {self.out}"
            if self.demo:
                command += f" --demo-content {self.demo}"
            if self.host:
                command += f" --host {self.host}"
            if self.positions_file != positions.FILE:
                command += f" --positions {self.positions_file}"
            keep = (f"To keep the centres the layout inspector saved (into {self.positions_file}):\n"
                    f"  {command} --carry-back\n") if can_carry else ""
            raise BuildError(
                "outputs changed since the build wrote them; a build would keep or overwrite them unseen:\n"
                + "\n".join(left) + "\n" + keep
                + "To throw the changes away and make the outputs anew:\n"
                f"  {command} --discard-edits\n"
                f"Any other change to keep belongs in the sources in {HERE / 'art'}.")
        if carried:
            positions.save(self.positions_file, known)
            print(f"content: the centres of {', '.join(carried)} carried back into {self.positions_file}")

    def remove_stale(self):
        """Outputs an earlier build made that no recipe makes any more (a renamed member), in the
        folders this build writes; what it made elsewhere is remembered for the build that does."""
        current = {(self.root_of(t.ident), o) for t in self.tasks for o in t.outputs}
        previous = self.read_outputs()
        roots = self.roots()
        removed = 0
        for root, rel in previous - current:
            path = root / rel
            if root in roots and path.is_file():
                path.unlink()
                removed += 1
        self.write_outputs(current | {(root, rel) for root, rel in previous if root not in roots})
        return removed

    def read_outputs(self):
        path = self.work / "outputs.json"
        if not path.exists():
            return set()
        return {(Path(root), rel) for root, rel in json.loads(path.read_text())}

    def write_outputs(self, outputs):
        write_atomic(self.work / "outputs.json",
                     json.dumps(sorted([str(root), rel] for root, rel in outputs)).encode())


def font_licences():
    """The licence shipped beside each font: the package's own licence text where it has one,
    else the font's embedded notice followed by the licence it names (the SIL OFL 1.1)."""
    out = {}
    ofl_text = None
    for name, package, _ in fonts.FONTS.values():
        licence = fonts.NODE_MODULES / package / "LICENSE_FONT"
        if licence.is_file():
            text = licence.read_text()
            out[name.replace(".ttf", ".LICENSE.txt")] = text
            if "SIL OPEN FONT LICENSE Version 1.1" in text:
                ofl_text = text[text.index("-----"):]
    for family, (name, _, _) in fonts.FONTS.items():
        key = name.replace(".ttf", ".LICENSE.txt")
        if key in out:
            continue
        notice = fonts.name_table(fonts.source(family))
        if ofl_text is None or "Open Font License" not in notice.get(13, ""):
            raise BuildError(f"no licence text found for {name}")
        out[key] = f"{notice.get(0, '')}\n\n{notice[13]}\nThis license is copied below.\n\n\n{ofl_text}"
    return out


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("out_dir")
    parser.add_argument("--demo-content", type=Path, help="the demo server's content folder, for its pictures")
    parser.add_argument("--host", type=Path, help="the host app's resource folder")
    # It runs beside the compiler's jobs on a shared machine: a few threads are enough.
    parser.add_argument("--jobs", type=int, default=min(os.cpu_count() or 2, 6))
    parser.add_argument("--carry-back", action="store_true",
                        help="keep the centres of layout documents changed since the build (the layout inspector's Save)")
    parser.add_argument("--discard-edits", action="store_true",
                        help="make outputs changed since the build anew, throwing the changes away")
    parser.add_argument("--positions", type=Path, default=positions.FILE,
                        help="the centres carried back (default: art/positions.json)")
    args = parser.parse_args(argv)
    try:
        demo = args.demo_content.resolve() if args.demo_content else None
        Builder(Path(args.out_dir).resolve(), args.jobs, demo, args.carry_back, args.discard_edits,
                args.positions.resolve(), args.host.resolve() if args.host else None).build()
    except BuildError as e:
        print(f"content build failed: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

