#!/usr/bin/env python3
"""Checks the built-in lessons against lesson.schema.json with an independent validator, and that
the schema refuses the faults the program's own reader refuses.

    tests/lesson_schema_test.py LESSONS_DIR

Exits 0 when all holds, 1 on a fault, 77 (skipped) without python3-jsonschema.
"""

import copy
import json
import pathlib
import sys

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed")
    sys.exit(77)

folder = pathlib.Path(sys.argv[1])
schema = json.loads((folder / "lesson.schema.json").read_text(encoding="utf-8"))
validator = jsonschema.Draft202012Validator(schema)
faults = []

lessons = sorted(p for p in folder.glob("*.json") if p.name != "lesson.schema.json")
if len(lessons) < 10:
    faults.append(f"{folder}: only {len(lessons)} lessons")
for path in lessons:
    for error in validator.iter_errors(json.loads(path.read_text(encoding="utf-8"))):
        faults.append(f"{path}: {'/'.join(map(str, error.absolute_path))}: {error.message}")


def broken(change):
    lesson = json.loads((folder / "beam-quality.json").read_text(encoding="utf-8"))
    change(lesson)
    return lesson


def drop_english(lesson):
    del lesson["title"]["en"]


cases = {
    "unknown field": lambda l: l["questions"][0]["tolerance"].update({"relativ": 0.1}),
    "missing English": drop_english,
    "unknown figure": lambda l: l["questions"][0].update({"figure": "hvl1MmAI"}),
    "negative tolerance": lambda l: l["questions"][0].update({"tolerance": {"absolute": -0.1}}),
    "wrong format version": lambda l: l.update({"format": 2}),
    "photons as text": lambda l: l["steps"][0].update({"photons": "1000"}),
    "both photons and a fast study": lambda l: l["steps"][0].update({"fastStudy": 1000}),
    "voltage out of range": lambda l: l["steps"][0]["settings"].update({"voltageKV": 800}),
}
for name, change in cases.items():
    if validator.is_valid(broken(change)):
        faults.append(f"the schema accepts a lesson with {name}")


def broken_series(change):
    lesson = json.loads((folder / "best-voltage.json").read_text(encoding="utf-8"))
    change(lesson)
    return lesson


series_cases = {
    "a series of one value": lambda l: l["steps"][0]["series"].update({"values": [60]}),
    "an unknown series setting": lambda l: l["steps"][0]["series"].update({"setting": "kV"}),
    "a series and photons": lambda l: l["steps"][0].update({"photons": 1000}),
    "a point as text": lambda l: l["questions"][0].update({"at": "60"}),
}
for name, change in series_cases.items():
    if validator.is_valid(broken_series(change)):
        faults.append(f"the schema accepts a lesson with {name}")

for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
