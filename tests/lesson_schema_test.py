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



# The new kinds of question, on a copy of the inverse-square lesson (two steps).
TEXT = {"ja": "問。", "en": "Question."}
RATIO = {"kind": "ratio", "text": TEXT, "figure": "incidentAirKermaUGy", "from": {"step": 1},
         "to": {"step": 2}, "tolerance": {"relative": 0.05}, "unit": "", "hint": TEXT}
CHOICE = {"kind": "choice", "rule": "largest", "text": TEXT, "figure": "incidentAirKermaUGy",
          "options": [{"text": TEXT, "step": 1}, {"text": TEXT, "step": 2}], "hint": TEXT}
FIXED = {"kind": "choice", "predict": True, "step": 1, "text": TEXT, "hint": TEXT,
         "explanation": TEXT, "options": [{"text": TEXT, "right": True}, {"text": TEXT}]}


def with_question(question, change=None):
    lesson = json.loads((folder / "inverse-square.json").read_text(encoding="utf-8"))
    question = copy.deepcopy(question)
    if change:
        change(question)
    lesson["questions"].append(question)
    return lesson


for name, question in {"a ratio": RATIO, "a computed choice": CHOICE,
                       "a predicted fixed choice": FIXED}.items():
    for error in validator.iter_errors(with_question(question)):
        faults.append(f"the schema refuses {name}: {error.message}")

kind_cases = {
    "an unknown kind": (RATIO, lambda q: q.update({"kind": "ratios"})),
    "a ratio without its second run": (RATIO, lambda q: q.pop("to")),
    "a ratio on one step": (RATIO, lambda q: q.update({"step": 1})),
    "a choice of one option": (CHOICE, lambda q: q.update({"options": q["options"][:1]})),
    "a choice of six options": (CHOICE, lambda q: q.update({"options": q["options"] * 3})),
    "a largest choice whose option names no step": (CHOICE,
                                                     lambda q: q["options"][0].pop("step")),
    "a fixed choice without a right option": (FIXED, lambda q: q["options"][0].pop("right")),
    "an explanation without a prediction": (FIXED, lambda q: q.pop("predict")),
    "a band of six sigmas": (RATIO, lambda q: q["tolerance"].update({"sigmas": 6})),
    "an unknown kind of hint": (RATIO, lambda q: q.update({"hints": {"tooBig": TEXT}})),
}
for name, (question, change) in kind_cases.items():
    if validator.is_valid(with_question(question, change)):
        faults.append(f"the schema accepts {name}")

for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
