#!/usr/bin/env python3
"""Reads CSV files Qolva wrote as a user's script would, with pandas.read_csv(f, comment="#"),
and checks that each is one rectangular table after its "# key,value" lines: the columns its
layout names, in order; every numeric column of a numeric type (never object); the rows of each
kind as many as the run makes (80 x 80 pixels, 300 histogram bins, a spectrum bin per 0.5 keV up
to the voltage, a map cell per x and z cell, ...).

    tests/csv_tables_check.py [--show] LAYOUT=FILE...

LAYOUT is one of counts, beam-quality, receptor, receptor-grid, dose, exposure, series,
depth-dose. --show prints each table's dtypes. Prints each fault as FILE: WHAT. Exits 0 when all
hold, 1 on a fault, 2 on a usage error.
"""

import csv
import io
import sys

try:
    import pandas as pd
    from pandas.api.types import is_numeric_dtype
except ImportError:
    print("python3-pandas is not installed (scripts/install-deps test installs it)")
    sys.exit(1)

FIGURE = ["kind", "quantity", "value", "unit", "uncertainty"]
TEXT_COLUMNS = {"kind", "quantity", "unit"}
IMAGE = ["xCm", "yCm", "primaryEnergyKeV", "scatterEnergyKeV", "primaryCount", "scatterCount"]
COUNTERS = ["incident", "photoelectric", "coherent", "incoherent", "transmittedPrimary"]
GRID_FIGURES = ["primaryTransmission", "scatterTransmission", "totalTransmission", "buckyFactor",
                "contrastImprovement", "selectivity", "qFactor", "scatterToPrimaryCentreGrid",
                "boneContrastTotalGrid", "lungContrastTotalGrid"]

faults = []


def fault(path, what):
    faults.append(f"{path}: {what}")


def stamp_and_lines(path):
    """The "# key,value" lines as a dict, and the table's lines; a fault for a "#" line after the
    table began, one that is not key,value, or a row of another width than the header's."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    stamp = {}
    table_at = None
    for number, line in enumerate(lines, 1):
        if line.startswith("#"):
            if table_at is not None:
                fault(path, f"line {number}: a '#' line inside the table")
            key, comma, value = line[2:].partition(",")
            if not line.startswith("# ") or not comma or not key or " " in key:
                fault(path, f"line {number}: not '# key,value': {line!r}")
            stamp[key] = value
        elif table_at is None:
            table_at = number
        elif "#" in line:
            fault(path, f"line {number}: a '#' in the data, where read_csv cuts the line")
    table = lines[table_at - 1:] if table_at else []
    rows = list(csv.reader(io.StringIO("\n".join(table))))
    for number, row in enumerate(rows[1:], table_at + 1 if table_at else 1):
        if len(row) != len(rows[0]):
            fault(path, f"line {number}: {len(row)} fields under a header of {len(rows[0])}")
    for key in ("software", "photons", "clock"):
        if key not in stamp:
            fault(path, f"the stamp lacks {key}")
    return stamp, rows


def typed(path, df, text_columns=TEXT_COLUMNS):
    for column in df.columns:
        if column in text_columns:
            continue
        if not is_numeric_dtype(df[column]):
            fault(path, f"column {column} is {df[column].dtype}, not a number")


def columns_are(path, df, want):
    if list(df.columns) != want:
        fault(path, f"columns {list(df.columns)}, want {want}")


def kinds_are(path, df, want):
    got = df["kind"].value_counts().to_dict() if "kind" in df else {}
    if got != want:
        fault(path, f"rows of each kind {got}, want {want}")


def quantities(df):
    return list(df[df["kind"] == "figure"]["quantity"]) if "kind" in df else list(df["quantity"])


def has_uncertainty(path, df, names):
    figures = df[df["kind"] == "figure"] if "kind" in df else df
    for name in names:
        row = figures[figures["quantity"] == name]
        if len(row) != 1:
            fault(path, f"{len(row)} rows of {name}, want 1")
        elif row["uncertainty"].isna().any() or (row["uncertainty"] < 0).any():
            fault(path, f"{name} has no uncertainty: {row.to_dict('records')}")


def steps(path, values, first, step, count, what):
    want = [first + step * k for k in range(count)]
    if [round(v, 9) for v in values] != [round(v, 9) for v in want]:
        fault(path, f"{what} are not {first}, {first + step}, ... ({count} of them)")


def check_counts(path, df, stamp):
    columns_are(path, df, FIGURE + ["energyKeV", "photons"])
    kinds_are(path, df, {"counter": 5, "histogram": 300})
    if list(df[df.kind == "counter"]["quantity"]) != COUNTERS:
        fault(path, "the counters are not " + ", ".join(COUNTERS))
    histogram = df[df.kind == "histogram"]
    steps(path, list(histogram["energyKeV"]), 0.5, 0.5, 300, "the histogram's energies")
    incident = df[(df.kind == "counter") & (df.quantity == "incident")]["value"].sum()
    if histogram["photons"].sum() != incident or str(int(incident)) != stamp.get("photons"):
        fault(path, f"the histogram holds {histogram['photons'].sum()} photons, the incident "
              f"counter {incident}, the stamp {stamp.get('photons')}")


def check_beam_quality(path, df, stamp):
    columns_are(path, df, FIGURE + ["energyKeV", "relativePhotons"])
    bins = int(round(float(stamp.get("voltageKV", "nan")) / 0.5)) - 1
    kinds_are(path, df, {"figure": 8, "spectrum": bins})
    steps(path, list(df[df.kind == "spectrum"]["energyKeV"]), 1.0, 0.5, bins,
          "the spectrum's energies")
    if "settings" not in stamp:
        fault(path, "no '# settings' line")


def check_receptor(path, df, stamp, grid):
    image = IMAGE + (["primaryEnergyGridKeV", "scatterEnergyGridKeV"] if grid else [])
    profile = ["primaryKeV", "totalKeV"] + (["primaryGridKeV", "totalGridKeV"] if grid else [])
    columns_are(path, df, FIGURE + image + profile)
    figures = 8 + (len(GRID_FIGURES) if grid else 0)
    kinds_are(path, df, {"figure": figures, "image": 6400, "profile": 80})
    pixels = df[df.kind == "image"]
    steps(path, sorted(set(pixels["xCm"])), 0.25, 0.5, 80, "the pixels' x")
    steps(path, sorted(set(pixels["yCm"])), 0.25, 0.5, 80, "the pixels' y")
    if len(pixels.drop_duplicates(["xCm", "yCm"])) != 6400:
        fault(path, "a pixel is written twice")
    for column in image[2:]:
        if pixels[column].isna().any():
            fault(path, f"a pixel has no {column}")
    for column in ("primaryCount", "scatterCount"):
        if (pixels[column] % 1 != 0).any():
            fault(path, f"{column} is not a whole number")
    if int(pixels["primaryCount"].sum() + pixels["scatterCount"].sum()) <= 0:
        fault(path, "no photon in the images")
    steps(path, list(df[df.kind == "profile"]["xCm"]), 0.25, 0.5, 80, "the profile's x")
    has_uncertainty(path, df, ["boneContrastTotal", "lungContrastTotal"] +
                    (GRID_FIGURES if grid else []))
    if grid != ("gridRatio" in stamp):
        fault(path, "the grid's design is " + ("missing" if grid else "there without a grid"))


def check_dose(path, df, stamp):
    columns_are(path, df, FIGURE + ["xFromCm", "xToCm", "zFromCm", "zToCm", "depthCm",
                                    "doseGyPerPhoton", "doseGyPerPhotonUncertainty"])
    cells = df[df.kind == "map"]
    nx, nz = cells["xFromCm"].nunique(), cells["zFromCm"].nunique()
    figures = len(df[df.kind == "figure"])
    kinds_are(path, df, {"figure": figures, "map": nx * nz, "centralAxis": nz})
    if len(cells.drop_duplicates(["xFromCm", "zFromCm"])) != len(cells) or nx < 2 or nz < 2:
        fault(path, f"the map is not one row per cell of {nx} x {nz}")
    if ((cells["xToCm"] <= cells["xFromCm"]) | (cells["zToCm"] <= cells["zFromCm"])).any():
        fault(path, "a map cell ends before it begins")
    if stamp.get("doseMap") not in ("mean over y", "central slice"):
        fault(path, f"doseMap is {stamp.get('doseMap')!r}")
    axis = df[df.kind == "centralAxis"]
    if axis["doseGyPerPhotonUncertainty"].isna().any():
        fault(path, "a depth on the axis has no uncertainty")
    has_uncertainty(path, df, ["meanDoseGyPerPhoton", "boneDoseGyPerPhoton", "lungDoseGyPerPhoton",
                               "entranceToExit"])


def check_exposure(path, df, stamp):
    columns_are(path, df, FIGURE[1:])
    has_uncertainty(path, df, ["backscatterFactor", "esakUGy", "meanDoseMGy", "detectorAirKermaUGy",
                               "exposureIndex", "aecMAs", "cnrAtExposure"])


def check_series(path, df, stamp):
    setting = stamp.get("seriesSetting")
    if df.columns[0] != setting:
        fault(path, f"the first column is {df.columns[0]}, the stamp's setting {setting}")
    values = [float(v) for v in stamp.get("seriesValues", "").split()]
    points = len(values) if stamp.get("stopped") != "yes" else len(df)
    if len(df) != points or [round(v, 9) for v in df[setting]] != [round(v, 9) for v in
                                                                     values[:len(df)]]:
        fault(path, f"{len(df)} points of {list(df[setting])}, the stamp's {values}")
    for name in df.columns[1::2]:
        if df.columns[list(df.columns).index(name) + 1] != name + ".sigma":
            fault(path, f"{name} is not followed by {name}.sigma")


def check_depth_dose(path, df, stamp):
    columns_are(path, df, ["depthCm", "doseGyPerPhoton", "doseGyPerPhotonUncertainty"])
    if len(df) < 2 or df["doseGyPerPhotonUncertainty"].isna().any():
        fault(path, f"{len(df)} depths, or one without its uncertainty")
    if not df["depthCm"].is_monotonic_increasing:
        fault(path, "the depths are not in order")
    for key in ("voltageKV", "fieldXCm", "fsdCm"):
        if key not in stamp:
            fault(path, f"the stamp lacks {key}")


CHECKS = {
    "counts": check_counts,
    "beam-quality": check_beam_quality,
    "receptor": lambda p, d, s: check_receptor(p, d, s, grid=False),
    "receptor-grid": lambda p, d, s: check_receptor(p, d, s, grid=True),
    "dose": check_dose,
    "exposure": check_exposure,
    "series": check_series,
    "depth-dose": check_depth_dose,
}


def main(arguments):
    show = "--show" in arguments
    arguments = [a for a in arguments if a != "--show"]
    if not arguments or any(a.partition("=")[0] not in CHECKS for a in arguments):
        print(__doc__)
        return 2
    for argument in arguments:
        layout, _, path = argument.partition("=")
        stamp, rows = stamp_and_lines(path)
        try:
            df = pd.read_csv(path, comment="#")
        except Exception as e:  # what read_csv says is the fault
            fault(path, f"read_csv: {e}")
            continue
        if len(df) != len(rows) - 1:
            fault(path, f"read_csv read {len(df)} rows of {len(rows) - 1}")
        typed(path, df)
        CHECKS[layout](path, df, stamp)
        if show:
            print(f"== {layout}: {path} ({len(df)} rows)")
            print(df.dtypes.to_string())
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
