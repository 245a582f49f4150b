#!/usr/bin/env python3
"""Writes xform_reference.txt: reference values computed by cs2cs (PROJ) for whole
transformations between systems of the shipped catalogue, from the very PROJ definitions the
catalogue holds (data/coords/Projections.csv).

Run from anywhere:  python3 make_xform_reference.py  (needs cs2cs on the PATH).

One case a line, fields separated by "|":
  SOURCE|TARGET|E|N|E2|N2|TOL
easting (longitude, degrees) first on both sides. TOL is in metres (in degrees for a geographic
target) and says how close the transformer must come:
  - both sides through PROJ: the same operation, 1 mm;
  - one side built-in (Gauss-Krueger series against PROJ's exact tmerc, same datum steps): 5 mm.
"""
import csv
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
CATALOGUE = os.path.join(HERE, "..", "..", "..", "data", "coords", "Projections.csv")

CASES = [
    # both sides through PROJ
    ("ETRS89 / UTM zone 33N", "S-JTSK / Krovak East North", 500123.45, 5500321.5, 0.001),
    ("DHDN / 3-degree Gauss-Kruger zone 4", "WGS 84 / UTM zone 33N", 4500200.0, 5600300.0, 0.001),
    ("WGS 84", "LKS94 / Lithuania TM", 24.5, 55.25, 0.001),
    ("UCS-2000 / Ukraine TM zone 8", "WGS 84", 300500.0, 5500500.0, 1e-8),
    ("WGS 84 / UTM zone 34N", "WGS 84 / UTM zone 34N", 400000.0, 5800000.0, 0.001),
    # built-in source, then PROJ from 1992
    ("2000/6", "WGS 84 / UTM zone 34N", 6512345.6, 5800123.4, 0.005),
    ("1992", "ETRS89 / UTM zone 33N", 400000.0, 600000.0, 0.005),
    ("2000/7", "WGS 84", 7500000.0, 5600000.0, 1e-7),
    # PROJ to 1992, then built-in target
    ("WGS 84 / UTM zone 34N", "2000/7", 520000.0, 5650000.0, 0.005),
    ("WGS 84", "1992", 19.5, 52.1, 0.005),
    ("ETRS89 / UTM zone 33N", "1942/18", 650000.0, 5900000.0, 0.005),
]


def definitions():
    with open(CATALOGUE, encoding="utf-8") as f:
        return {row["NAME"]: row["PROJ4DEF"] for row in csv.DictReader(f)}


def cs2cs(src, dst, e, n):
    out = subprocess.run(["cs2cs", "-f", "%.10f"] + src.split() + ["+to"] + dst.split(),
                         input=f"{e!r} {n!r}\n", capture_output=True, text=True, check=True).stdout
    e2, n2 = out.split()[:2]
    return float(e2), float(n2)


def main():
    defs = definitions()
    lines = [
        "# Written by make_xform_reference.py from the shipped catalogue's PROJ definitions; do not edit.",
        "# SOURCE|TARGET|E|N|E2|N2|TOL",
    ]
    for src, dst, e, n, tol in CASES:
        e2, n2 = cs2cs(defs[src], defs[dst], e, n)
        lines.append(f"{src}|{dst}|{e!r}|{n!r}|{e2:.10f}|{n2:.10f}|{tol!r}")
    with open(os.path.join(HERE, "xform_reference.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
