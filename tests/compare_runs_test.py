#!/usr/bin/python3
"""compare-runs on hand-made runs: samples of the same physics agree, each planted fault is told
apart by the test meant for it, and runs that cannot be compared are refused. Also the planted
copies of validate-engines change exactly the number they name.

Usage: tests/compare_runs_test.py SOURCE_DIR"""

import importlib.machinery
import importlib.util
import json
import pathlib
import subprocess
import sys
import tempfile

import numpy as np

SOURCE = pathlib.Path(sys.argv[1]).resolve()
COMPARE = SOURCE / "scripts" / "compare-runs"
PIXELS = 80 * 80
BINS = 300
PHOTONS = 200_000
FILES = 6

# Every bin, pixel and figure differs from its neighbours, so that a bin dropped, swapped or one
# off changes the sample. Low bins hold no photon and the first ones few, so pooling is used.
energies = np.arange(1, BINS + 1)
HISTOGRAM_P = np.where(energies > 30, np.sqrt(np.maximum(energies - 30, 0)) * (1 + 0.3 *
                       np.sin(energies)), 0.0)
HISTOGRAM_P[-1] = HISTOGRAM_P.max() * 2  # a full last bin
HISTOGRAM_P /= HISTOGRAM_P.sum()
column, row = np.arange(PIXELS) % 80, np.arange(PIXELS) // 80
LANDING = np.exp(-((column - 40.0) ** 2 + (row - 40.0) ** 2) / 600.0) * (1 + 0.2 * np.cos(column))
LANDING[column < 5] = 1e-5  # pixels that land too few photons alone
PRIMARY_Q = 0.3 * LANDING / LANDING.sum()
SCATTER_Q = 0.5 * np.roll(LANDING, 7) / LANDING.sum()
PRIMARY_KEV = 40 + 0.001 * np.arange(PIXELS) + 5 * np.sin(row)
SCATTER_KEV = 30 + 0.002 * np.arange(PIXELS) + 3 * np.cos(column)
SPECTRUM = list(np.linspace(0.1, 3.0, BINS) + 0.01 * np.sin(energies))


def run(rng, stream, clock, fault=""):
    n = PHOTONS
    photoelectric = 0.30 * (1.02 if fault == "photoelectric" else 1.0)
    incoherent = 1.5 * (1.05 if fault == "incoherent" else 1.0)
    histogram_p = HISTOGRAM_P.copy()
    if fault == "last bin":
        histogram_p[-1] *= 1.2
        histogram_p /= histogram_p.sum()
    primary_keV = PRIMARY_KEV.copy()
    if fault == "one pixel":
        primary_keV[41 * 80 + 40] *= 3.0
    scatter_q = np.roll(SCATTER_Q, 1) if fault == "image one pixel off" else SCATTER_Q
    primary = rng.poisson(n * PRIMARY_Q)
    scatter = rng.poisson(n * scatter_q)
    # Scatterings happen many times in a history: a sum of geometric counts, more spread than
    # Poisson.
    ratio = 0.7 if fault == "spread" else 0.4
    figure = 0.25 * (1.1 if fault == "figure" else 1.0)
    return {
        "settings": {"kv": "60", "photonsUsed": n, "clock": clock, "stream": stream},
        "parts": [{"clock": clock, "stream": stream, "photons": n}],
        "counters": {
            "incident": n,
            "photoelectric": int(rng.binomial(n, photoelectric)),
            "transmittedPrimary": int(rng.binomial(n, 0.05)),
            "coherent": int(rng.negative_binomial(n, 1 / 1.2)),
            "incoherent": int(round(rng.negative_binomial(n, ratio) * incoherent * ratio /
                                    (1 - ratio))),
        },
        "histogram": rng.multinomial(n, histogram_p).tolist(),
        "spectrum": SPECTRUM[:-1] + [SPECTRUM[-1] * (1.001 if fault == "spectrum" else 1.0)],
        "beamQuality": {"meanEnergyKeV": 50.3, "hvl1MmAl": 3.98},
        "receptor": {
            "histories": n, "columns": 80, "rows": 80,
            "primaryCount": primary.tolist(), "scatterCount": scatter.tolist(),
            "primaryEnergyKeV": (primary * primary_keV).tolist(),
            "scatterEnergyKeV": (scatter * SCATTER_KEV).tolist(),
            "primarySquaresKeV2": (primary * primary_keV ** 2).tolist(),
            "scatterSquaresKeV2": (scatter * SCATTER_KEV ** 2).tolist(),
            "scatterToPrimaryCentre": figure + 0.004 * rng.standard_normal(),
            "scatterToPrimaryCentreUncertainty": 0.004,
        },
    }


def side(folder, name, seed, first_stream, clock, fault=""):
    rng = np.random.default_rng(seed)
    paths = []
    for k in range(FILES):
        path = folder / f"{name}{k}.json"
        path.write_text(json.dumps(run(rng, first_stream + k, clock, fault)))
        paths.append(str(path))
    return paths


def compare(a, b):
    done = subprocess.run([str(COMPARE), "--a", *a, "--b", *b], capture_output=True, text=True,
                          check=False)
    return done.returncode, done.stdout + done.stderr


failures = []


def expect(label, got, status, text=""):
    code, output = got
    failed_lines = [line for line in output.splitlines() if line.startswith("FAIL")]
    ok = code == status and (not text or any(text in line for line in failed_lines + (
        output.splitlines() if status == 2 else [])))
    if not ok:
        failures.append(f"{label}: expected status {status}" +
                        (f" naming '{text}'" if text else "") + f", got {code}:\n{output}")


with tempfile.TemporaryDirectory() as temporary:
    folder = pathlib.Path(temporary)
    a = side(folder, "a", 1, 1, "12:34")
    for seed in (2, 3, 4):
        b = side(folder, f"same{seed}", seed, 100 * seed, "45:01")
        expect(f"same physics, seed {seed}", compare(a, b), 0)

    for fault, named in [("photoelectric", "photoelectric"), ("incoherent", "incoherent"),
                         ("last bin", "incident energies"), ("one pixel", "primary, largest bin"),
                         ("image one pixel off", "scatter "), ("spectrum", "spectrum"),
                         ("figure", "scatterToPrimaryCentre")]:
        b = side(folder, fault.replace(" ", "-"), 9, 50, "45:01", fault)
        expect(f"planted: {fault}", compare(a, b), 1, named)

    # A spread of the scatterings three times as wide, at the same mean, is not a fault of the
    # mean: the t-test takes each side's own spread.
    b = side(folder, "spread", 5, 60, "45:01", "spread")
    expect("wider spread of the scatterings", compare(a, b), 0)

    def altered(name, change):
        paths = side(folder, name, 6, 70, "45:01")
        run0 = json.loads(pathlib.Path(paths[0]).read_text())
        change(run0)
        pathlib.Path(paths[0]).write_text(json.dumps(run0))
        return paths

    expect("other settings", compare(a, altered("kv", lambda r: r["settings"].update(kv="70"))),
           2, "other settings than")
    expect("fewer photons", compare(a, altered(
        "n", lambda r: r["counters"].update(incident=PHOTONS - 1))), 2, "every file must hold")
    expect("interrupted", compare(a, altered("int", lambda r: r.update(interrupted=True))), 2,
           "interrupted")
    expect("the same photons twice", compare(a, a[:1] + a[1:]), 2, "same photons")
    expect("files of one side", compare(a, side(folder, "few", 7, 80, "45:01")[:3]), 2,
           "same number")
    expect("no receptor on one side", compare(a, altered("norec", lambda r: r.pop("receptor"))), 2,
           "receptor is in one file")

    # The planted copies change the number they name and nothing else.
    loader = importlib.machinery.SourceFileLoader("validate_engines",
                                                  str(SOURCE / "scripts" / "validate-engines"))
    module_spec = importlib.util.spec_from_loader("validate_engines", loader)
    validate = importlib.util.module_from_spec(module_spec)
    loader.exec_module(validate)
    shipped = SOURCE / "data" / "material.dat"
    original = shipped.read_text().splitlines()
    for plant, lines, field in [("water-incoherent=1.01", range(1, 24), 2),
                                ("bone-density=1.02", [993], 3)]:
        path, _ = validate.planted_copy(shipped, plant, folder)
        planted = path.read_text().splitlines()
        changed = [i for i, (x, y) in enumerate(zip(original, planted)) if x.split() != y.split()]
        if len(planted) != len(original) or changed != list(lines):
            failures.append(f"{plant}: changed lines {changed}, expected {list(lines)}")
            continue
        factor = float(plant.split("=")[1])
        for i in lines:
            x, y = original[i].split(), planted[i].split()
            others = [j for j in range(len(x)) if j != field and float(x[j]) != float(y[j])]
            if others or abs(float(y[field]) / float(x[field]) - factor) > 1e-6:
                failures.append(f"{plant}, line {i + 1}: {original[i]!r} became {planted[i]!r}")

for failure in failures:
    print(failure)
print(f"{len(failures)} failed" if failures else "all passed")
sys.exit(1 if failures else 0)
