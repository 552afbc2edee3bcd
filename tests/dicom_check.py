#!/usr/bin/env python3
"""Runs qolva-batch --dicom as a user would and checks the file it writes: dciodvfy (dicom3tools)
finds no error against the module tables of a digital X-ray image for presentation; read back
with pydicom, every attribute that states the exposure equals the run's own JSON, converted to the
attribute's unit; the image covers the field's shadow at the pitch and is the console's (its
median is the middle grey that exposure recognition maps the field to); two files of the same run
are new instances with their own UIDs and the same pixels; and a path that cannot be written is
refused before the run, named, with a non-zero exit.

    tests/dicom_check.py QOLVA_BATCH README

The README's command with --dicom is one of the runs, as written.

Exits 0 when all holds, 1 on a fault, 77 (skipped) without pydicom or dciodvfy.
"""

import json
import math
import os
import pathlib
import shlex
import shutil
import subprocess
import sys
import tempfile

try:
    import numpy
    import pydicom
except ImportError as missing:
    print(f"{missing.name} is not installed (scripts/install-deps test installs python3-pydicom)")
    sys.exit(77)
if shutil.which("dciodvfy") is None:
    print("dciodvfy is not installed (scripts/install-deps test installs dicom3tools)")
    sys.exit(77)

batch, readme = os.path.abspath(sys.argv[1]), pathlib.Path(sys.argv[2])
faults = []


def readme_command():
    """The README's qolva-batch command that writes a DICOM file, from its code blocks."""
    inside = False
    for line in readme.read_text(encoding="utf-8").splitlines():
        if line.startswith("```"):
            inside = not inside
        elif inside and line.startswith("qolva-batch ") and "--dicom" in line:
            return line
    return None


def fault(what):
    faults.append(what)
    print("FAULT:", what)


def run(args, expect_ok=True):
    done = subprocess.run([batch] + args, capture_output=True, text=True)
    if expect_ok and done.returncode != 0:
        fault(f"qolva-batch {' '.join(args)} exited {done.returncode}: {done.stderr.strip()}")
    return done


def half_up(x):
    """An integer string's rounding, halves away from 0 (C's lround), for positive numbers."""
    return math.floor(x + 0.5)


def dciodvfy_errors(path):
    done = subprocess.run(["dciodvfy", str(path)], capture_output=True, text=True)
    lines = (done.stdout + done.stderr).splitlines()
    for line in lines:
        if line.startswith("Warning"):
            print(f"{path.name}: dciodvfy: {line}")
    return [line for line in lines if line.startswith("Error")]


def expected_attributes(run_json):
    """Each attribute the file states of the exposure, from the run's JSON, in its unit."""
    settings = run_json["settings"]
    exposure = run_json["exposure"]
    receptor = run_json["receptor"]
    grid = receptor.get("grid")
    depth, gap, fsd = receptor["phantomDepthCm"], receptor["gapCm"], settings["fsdCm"]
    behind_grid = grid is not None
    detector = receptor.get("detector", {"kind": "kerma"})["kind"]
    pitch = exposure["detectorPitchMm"]
    want = {
        "KVP": settings["kvUsed"],
        "Exposure": half_up(exposure["mAs"]),
        "ExposureInuAs": half_up(exposure["mAs"] * 1000.0),
        "ExposureIndex": exposure["exposureIndexGrid" if behind_grid else "exposureIndex"],
        "TargetExposureIndex": exposure["eiTarget"],
        "DeviationIndex": exposure["deviationIndexGrid" if behind_grid else "deviationIndex"],
        # µGy as mGy; µGy·cm² as dGy·cm² (1 dGy = 1e5 µGy).
        "EntranceDoseInmGy": exposure["esakUGy"] / 1000.0,
        "ImageAndFluoroscopyAreaDoseProduct": exposure["kapUGyCm2"] / 1e5,
        "HalfValueLayer": run_json["beamQuality"]["hvl1MmAl"],
        "DistanceSourceToDetector": (fsd + depth + gap) * 10.0,
        "DistanceSourceToPatient": fsd * 10.0,
        "BodyPartThickness": depth * 10.0,
        "ImagerPixelSpacing": [pitch, pitch],
        "DetectorType": {"csi": "SCINTILLATOR", "gos": "SCINTILLATOR", "ase": "DIRECT"}.get(
            detector, ""),
        "Manufacturer": "Qolva",
        "SoftwareVersions": run_json["software"].removeprefix("Qolva "),
        "ContentQualification": "RESEARCH",
        "ImageType": ["DERIVED", "PRIMARY"],
        "Modality": "DX",
        "SOPClassUID": "1.2.840.10008.5.1.4.1.1.1.1",
        "PresentationIntentType": "FOR PRESENTATION",
        "PhotometricInterpretation": "MONOCHROME1",
        "BitsAllocated": 16,
        "BitsStored": 16,
        "PixelRepresentation": 0,
    }
    filters = [(name, settings[key]) for name, key in (("ALUMINUM", "alUsed"), ("COPPER", "cuUsed"))
               if settings[key] > 0]
    want["FilterType"] = {0: "NONE", 1: "FLAT"}.get(len(filters), "MULTIPLE")
    if filters:
        want["FilterMaterial"] = [name for name, _ in filters]
        want["FilterThicknessMinimum"] = [mm for _, mm in filters]
        want["FilterThicknessMaximum"] = [mm for _, mm in filters]
    if grid is None:
        want["Grid"] = "NONE"
    else:
        parallel = grid["focusCm"] == "parallel"
        want["Grid"] = ["RECIPROCATING", "PARALLEL" if parallel else "FOCUSED"]
        want["GridAbsorbingMaterial"] = "LEAD"
        want["GridSpacingMaterial"] = "ALUMINUM" if grid["interspace"] == "al" else "FIBER (cellulose)"
        period_mm = 10.0 / grid["linesPerCm"]
        want["GridPitch"] = period_mm
        want["GridThickness"] = grid["ratio"] * (period_mm - grid["stripUm"] / 1000.0)
        numerator, denominator = grid["ratio"].as_integer_ratio()
        want["GridAspectRatio"] = [numerator, denominator]
        if not parallel:
            want["GridFocalDistance"] = grid["focusCm"] * 10.0
    return want


def same(got, wanted):
    if isinstance(wanted, list):
        got = list(got) if isinstance(got, (list, pydicom.multival.MultiValue)) else [got]
        return len(got) == len(wanted) and all(same(g, w) for g, w in zip(got, wanted))
    if isinstance(wanted, float):
        # A DS holds 16 characters: at least 11 significant digits of any of these numbers.
        return math.isclose(float(got), wanted, rel_tol=1e-10, abs_tol=1e-12)
    if isinstance(wanted, int):
        return int(got) == wanted
    return str(got) == wanted


def check_file(path, run_json):
    for error in dciodvfy_errors(path):
        fault(f"{path.name}: dciodvfy: {error}")
    d = pydicom.dcmread(path)
    for keyword, wanted in expected_attributes(run_json).items():
        if keyword not in d:
            fault(f"{path.name}: {keyword} is missing (the JSON says {wanted!r})")
        elif not same(d.data_element(keyword).value, wanted):
            fault(f"{path.name}: {keyword} is {d.data_element(keyword).value!r}, the JSON says "
                  f"{wanted!r}")
    # The phantom is the only patient: its fixed name and identifier, nothing else of a person.
    if str(d.PatientName) != "Qolva^Water phantom" or d.PatientID != "QOLVA-PHANTOM":
        fault(f"{path.name}: the patient is {d.PatientName!r} {d.PatientID!r}, not the phantom")
    for element in d.group_dataset(0x0010):
        if element.keyword not in ("PatientName", "PatientID") and element.value not in ("", None):
            fault(f"{path.name}: {element.keyword} holds {element.value!r}: no patient data")
    # The image: the field's shadow on the receptor, at the pitch.
    settings, receptor = run_json["settings"], run_json["receptor"]
    magnification = (settings["fsdCm"] + receptor["phantomDepthCm"] + receptor["gapCm"]) / \
        settings["fsdCm"]
    pitch_cm = run_json["exposure"]["detectorPitchMm"] / 10.0
    pixels = d.pixel_array
    for axis, (elements, field_cm) in enumerate(zip((d.Columns, d.Rows), settings["fieldCm"])):
        shadow_cm = min(field_cm * magnification, 40.0)
        if abs(elements * pitch_cm - shadow_cm) > 2.0 * pitch_cm:
            fault(f"{path.name}: {elements} elements of {pitch_cm} cm along {'xy'[axis]}, but the "
                  f"field's shadow is {shadow_cm:.3f} cm")
    if pixels.shape != (d.Rows, d.Columns) or pixels.dtype != numpy.uint16:
        fault(f"{path.name}: pixels of shape {pixels.shape} and type {pixels.dtype}")
    # Exposure recognition maps the field's median to the middle grey (32768 of 65535); the few
    # elements at the field's edge that the lattice holds move the whole image's median a little.
    median = float(numpy.median(pixels))
    if abs(median - 32767.5) > 0.05 * 65535:
        fault(f"{path.name}: the median value is {median}, not near the middle grey")
    if float(pixels.std()) < 1000.0:
        fault(f"{path.name}: the image is nearly flat (standard deviation {pixels.std():.1f})")
    return d


with tempfile.TemporaryDirectory() as folder:
    here = pathlib.Path(folder)
    # The README's command, as written: a focused grid, a CsI panel, a coarse pitch, an mAs whose
    # integer rounds.
    command = readme_command()
    if command is None:
        fault(f"{readme}: no qolva-batch command with --dicom in a code block")
    else:
        done = subprocess.run([batch] + shlex.split(command)[1:], cwd=here, capture_output=True,
                              text=True)
        if done.returncode != 0:
            fault(f"the README's {command} exited {done.returncode}: {done.stderr.strip()}")
        files = shlex.split(command)
        dcm = here / files[files.index("--dicom") + 1]
        out = here / files[files.index("--output") + 1]
        if dcm.exists() and out.exists():
            check_file(dcm, json.loads(out.read_text(encoding="utf-8")))
        else:
            fault(f"the README's command wrote no {dcm.name} or {out.name}")
    cases = {
        # Two filters, an air gap, a grid of a ratio that is no integer, a-Se.
        "filters-gap": ["--kv", "90", "--al", "1.5", "--cu", "0.1", "--gap", "2", "--grid", "8.5",
                        "--grid-interspace", "fibre", "--detector", "ase", "--pitch", "0.4"],
        # The air-kerma detector, no grid, no filter, the default pitch.
        "plain": ["--kv", "70", "--al", "0"],
    }
    read = {}
    for name, options in cases.items():
        common = ["--photons", "20000", "--clock", "01:02", "--threads", "4"]
        dcm, out = here / f"{name}.dcm", here / f"{name}.json"
        run(options + common + ["--dicom", str(dcm), "--output", str(out)])
        if not dcm.exists() or not out.exists():
            fault(f"{name}: no {dcm.name} or {out.name}")
            continue
        read[name] = check_file(dcm, json.loads(out.read_text(encoding="utf-8")))
        if name == "plain":
            # Writing the radiograph changes no photon: the run with --receptor --exposure in its
            # place has the same counters, histogram, images and exposure to the last digit.
            without = json.loads(run(options + common + ["--receptor", "--exposure"]).stdout or "{}")
            with_dicom = json.loads(out.read_text(encoding="utf-8"))
            for key in ("counters", "histogram", "receptor", "exposure"):
                if without.get(key) != with_dicom.get(key):
                    fault(f"--dicom changed the run's {key}")
            # The same run again: a new instance of a new study and series, the same picture.
            again = here / "plain-again.dcm"
            run(options + common + ["--dicom", str(again)])
            if again.exists():
                second = pydicom.dcmread(again)
                for uid in ("SOPInstanceUID", "StudyInstanceUID", "SeriesInstanceUID"):
                    if getattr(second, uid) == getattr(read[name], uid):
                        fault(f"two files share the {uid} {getattr(second, uid)}")
                if not numpy.array_equal(second.pixel_array, read[name].pixel_array):
                    fault("the same run's radiograph differs from one file to the next")
            else:
                fault("the second run wrote no file")
    # Paths that cannot be written: refused before any photon, the path named, a non-zero exit.
    (here / "a-folder").mkdir()
    for path in (here / "no-such-folder" / "x.dcm", here / "a-folder"):
        done = run(["--photons", "100", "--clock", "00:00", "--dicom", str(path)], expect_ok=False)
        if done.returncode == 0 or str(path) not in done.stderr:
            fault(f"--dicom {path}: exit {done.returncode}, said {done.stderr.strip()!r}")
        if done.stdout:
            fault(f"--dicom {path}: a result was written although the file cannot be")
    # Without its DICOM module (the program copied away from it, none installed) a run is
    # refused before its photons, the module's places named.
    alone = here / "alone"
    alone.mkdir()
    shutil.copy(batch, alone / "qolva-batch")
    data = pathlib.Path(batch).parent / "data" / "material.dat"
    done = subprocess.run([str(alone / "qolva-batch"), "--data", str(data), "--photons", "100",
                           "--clock", "00:00", "--dicom", str(here / "alone.dcm")],
                          capture_output=True, text=True)
    shipped = [w for w in done.stderr.split() if w.endswith("qolva-dicom.so)")]
    if shipped and pathlib.Path(shipped[0].rstrip(")")).exists():
        print("a DICOM module is installed: the run without one is not checked")
    elif (done.returncode == 0 or "qolva-dicom.so" not in done.stderr or
          str(alone) not in done.stderr or done.stdout):
        fault(f"a run without the DICOM module: exit {done.returncode}, said "
              f"{done.stderr.strip()!r}")
    # Nor may the radiograph take the place of the run's JSON.
    both = here / "both.out"
    done = run(["--photons", "100", "--clock", "00:00", "--dicom", str(both), "--output",
                str(both)], expect_ok=False)
    if done.returncode == 0 or str(both) not in done.stderr or both.exists():
        fault(f"--dicom and --output {both}: exit {done.returncode}, said {done.stderr.strip()!r}")
    if any(p.name.startswith(".") for p in here.iterdir()):
        fault(f"temporary files were left behind: {sorted(p.name for p in here.iterdir())}")

print(f"{len(faults)} faults" if faults else "every DICOM file agrees with its run")
sys.exit(1 if faults else 0)
