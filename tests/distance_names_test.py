#!/usr/bin/env python3
"""Checks that each distance of the geometry has one name, in both languages, wherever the program
and its documents name it:

  the focus-surface distance (FSD), 焦点-表面間距離: focal spot to the phantom's entrance surface;
  the focus-receptor distance (FRD), 焦点-受像面間距離: focal spot to the image receptor;
  a focused grid's focus distance, 集束距離: where its strips point, a property of the grid.

The settings window's own label, 焦点-被射体間距離, is a fixed text of that window; it names the
FSD and is translated as such.

    tests/distance_names_test.py SOURCE_DIR

Exits 0 when all holds, 1 on a fault.
"""

import pathlib
import re
import sys
import xml.etree.ElementTree as ElementTree

root = pathlib.Path(sys.argv[1])
faults = []

FSD_JA = ("焦点-表面間距離", "焦点-被射体間距離")
FSD_EN = "focus-surface distance"

# Other names the distances have had, or that a writer reaches for: each is a second name.
OTHER_NAMES = re.compile(
    r"focus[-–\s]*(?:to[-–\s]*)?(?:object|skin|film|image|detector)\s+distance"
    r"|focus[-–\s]*to[-–\s]*(?:surface|receptor)"
    r"|focus\s+(?:surface|receptor)\s+distance"
    r"|focus–(?:surface|receptor)"
    r"|source[-–\s]*(?:to[-–\s]*)?(?:image|surface|skin|receptor|object)"
    r"|\b(?:SID|SSD|FFD|FOD|SOD)\b"
    r"|焦点\s*[–—−]?\s*(?:皮膚|被写体|フィルム|受像器|検出器|物体)"
    r"|焦点(?:表面|受像面)間"
    r"|焦点\s*[–—−]\s*(?:表面|受像面)",
    re.IGNORECASE,
)

# The settings window's fixed label, where it may stand.
FIXED_LABEL = "焦点-被射体間距離"
FIXED_LABEL_FILES = {
    "src/app/settings_window.cpp",
    "translations/qolva_en.ts",
    "help/qolva-help-ja.html",
}


def documents():
    patterns = [
        "README.md",
        "docs/*.md",
        "help/*.html",
        "lessons/*.json",
        "translations/*.ts",
        "packaging/*.1",
        "src/**/*.cpp",
        "src/**/*.h",
    ]
    for pattern in patterns:
        yield from sorted(root.glob(pattern))


for path in documents():
    name = path.relative_to(root).as_posix()
    text = path.read_text(encoding="utf-8")
    if path.suffix == ".1":
        text = text.replace("\\-", "-")
    for number, line in enumerate(text.splitlines(), 1):
        for match in OTHER_NAMES.finditer(line):
            faults.append(f"{name}:{number}: \"{match.group(0)}\" is another name for a distance")
        if FIXED_LABEL in line and name not in FIXED_LABEL_FILES:
            faults.append(f"{name}:{number}: the settings window's label names the FSD elsewhere")

# Every translated text that names the FSD calls it the focus-surface distance, and only those;
# "focus distance" is the grid's alone.
ts = ElementTree.parse(root / "translations" / "qolva_en.ts")
for message in ts.iter("message"):
    source = message.findtext("source") or ""
    translation = message.findtext("translation") or ""
    english = translation.lower()
    names_fsd = any(name in source for name in FSD_JA)
    if names_fsd and FSD_EN not in english:
        faults.append(f"qolva_en.ts: {source!r} is translated {translation!r}, not as the {FSD_EN}")
    if FSD_EN in english and not names_fsd:
        faults.append(f"qolva_en.ts: {translation!r} names the {FSD_EN}, its source {source!r} not")
    if "FSD" in source and "FSD" not in translation:
        faults.append(f"qolva_en.ts: {source!r} names the FSD, its translation {translation!r} not")
    if "focus distance" in english and "集束距離" not in source:
        faults.append(f"qolva_en.ts: {translation!r} says focus distance for {source!r}")

for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
