#!/usr/bin/env python3
"""Checks JSON outputs of qolva-batch (runs and merges) against qolva-batch.schema.json with an
independent validator, and that every key they hold is one the schema names: a key written at any
depth that no `properties` of the schema describes is a fault even where the object would let it
pass.

    tests/batch_schema_check.py SCHEMA FILE...

Prints each fault as FILE: PATH: WHAT. Exits 0 when all hold, 1 on a fault, 2 on a usage error.
"""

import json
import sys

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed (scripts/install-deps test installs it)")
    sys.exit(1)

if len(sys.argv) < 3:
    print(__doc__)
    sys.exit(2)

with open(sys.argv[1], encoding="utf-8") as f:
    schema = json.load(f)
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)


def resolved(node):
    """The schema a local $ref names, followed to its end."""
    while isinstance(node, dict) and "$ref" in node:
        ref = node["$ref"]
        if not ref.startswith("#/"):
            raise ValueError(f"not a local reference: {ref}")
        target = schema
        for step in ref[2:].split("/"):
            target = target[step]
        node = target
    return node


def branches(node):
    """The node and the alternatives it offers, each resolved."""
    node = resolved(node)
    found = [node]
    for word in ("oneOf", "anyOf", "allOf"):
        for alternative in node.get(word, []) if isinstance(node, dict) else []:
            found.extend(branches(alternative))
    return found


def undescribed(value, node, path):
    """Paths of the keys in `value` that no properties of `node` (or of its alternatives) names."""
    faults = []
    nodes = branches(node)
    if isinstance(value, dict):
        named = {}
        for n in nodes:
            for key, sub in n.get("properties", {}).items():
                named.setdefault(key, []).append(sub)
        for key, item in value.items():
            where = f"{path}/{key}"
            if key not in named:
                faults.append(f"{where}: a key the schema does not describe")
                continue
            # The first alternative that describes every key below wins.
            best = None
            for sub in named[key]:
                below = undescribed(item, sub, where)
                if best is None or len(below) < len(best):
                    best = below
            faults.extend(best)
    elif isinstance(value, list):
        items = [n["items"] for n in nodes if isinstance(n, dict) and isinstance(n.get("items"), dict)]
        # The longest lists (pixels, cells) hold numbers: only lists of objects or lists need the walk.
        if items:
            for i, item in enumerate(value):
                if not isinstance(item, (dict, list)):
                    continue
                best = None
                for sub in items:
                    below = undescribed(item, sub, f"{path}/{i}")
                    if best is None or len(below) < len(best):
                        best = below
                faults.extend(best)
    return faults


faults = []
for name in sys.argv[2:]:
    try:
        with open(name, encoding="utf-8") as f:
            output = json.load(f)
    except (OSError, ValueError) as e:
        faults.append(f"{name}: not readable as JSON: {e}")
        continue
    for error in sorted(validator.iter_errors(output), key=lambda e: list(map(str, e.absolute_path))):
        where = "/" + "/".join(map(str, error.absolute_path))
        message = error.message if len(error.message) < 300 else error.message[:300] + "..."
        faults.append(f"{name}: {where}: {message}")
    for fault in undescribed(output, schema, ""):
        faults.append(f"{name}: {fault}")

for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
