"""Centres carried back from the layout inspector, laid over the catalogue's own.

The inspector saves a layout document in the resource folder, an output the build would otherwise
write over; `build.py OUT --carry-back` moves the centres it changed into positions.json here, by
document and member, so they live in the sources as a reviewable diff. To fold an entry into the
catalogue, write its numbers there and delete the entry.
"""

import json
from pathlib import Path

FILE = Path(__file__).resolve().parent / "positions.json"
FIELDS = {"center_x_perc": "cx", "center_y_perc": "cy"}   # document field: Member attribute


def written_by_the_game(doc, file):
    """Fields the game's renderer writes into a member as it runs, so the inspector saves them
    too, with the one value each can have."""
    return {"image_path": f"{doc.image_dir}/{file}"}


def load(path):
    if not path.exists():
        return {}
    try:
        positions = json.loads(path.read_text())
    except ValueError as e:
        raise ValueError(f"{path}: {e}") from None
    if not isinstance(positions, dict) or not all(isinstance(m, dict) for m in positions.values()):
        raise ValueError(f"{path}: not an object of layout documents")
    return positions


def save(path, positions):
    if positions:
        path.write_text(json.dumps(positions, indent=2, sort_keys=True) + "\n")
    else:
        path.unlink(missing_ok=True)


def apply(docs, positions, source):
    """Moves the members positions names. A document, member or field the catalogue does not
    have is an error, so a renamed member does not quietly lose the place it was given."""
    by_path = {d.json_path: d for d in docs}
    for path, members in positions.items():
        if path not in by_path:
            raise ValueError(f"{source}: {path} is not a layout document of the catalogue")
        by_file = {m.file: m for m in by_path[path].members}
        for file, fields in members.items():
            if file not in by_file:
                raise ValueError(f"{source}: {path} has no member {file}")
            for field, value in fields.items():
                if field not in FIELDS:
                    raise ValueError(f"{source}: {path} {file}: {field} is not a centre")
                setattr(by_file[file], FIELDS[field], value)


def carry_back(doc, saved, positions):
    """Sets doc's entry in positions to where saved (the whole document, as the inspector wrote
    it) puts its members' centres, doc being the catalogue's own without positions: only centres
    that differ from the catalogue's stay. Returns what cannot be carried back (anything but a
    centre changed), leaving positions as it was."""
    built = doc.layout()
    if not isinstance(saved, dict):
        return ["not a layout document"]
    problems = [f"member {f} {'added' if f in saved else 'removed'}" for f in sorted(set(saved) ^ set(built))]
    moved = {}
    for file, entry in built.items():
        got = saved.get(file, entry)
        if not isinstance(got, dict):
            problems.append(f"{file} is not a member")
            continue
        derived = written_by_the_game(doc, file)
        got = {k: v for k, v in got.items() if k not in derived or v != derived[k]}
        for key in sorted(set(entry) | set(got)):
            value = got.get(key)
            if key not in FIELDS:
                if value != entry.get(key):
                    problems.append(f"{file} {key} changed")
            elif isinstance(value, bool) or not isinstance(value, (int, float)):
                problems.append(f"{file} {key} is not a number")
            elif value != entry[key]:
                moved.setdefault(file, {})[key] = value
    if problems:
        return problems
    if moved:
        positions[doc.json_path] = moved
    else:
        positions.pop(doc.json_path, None)
    return []
