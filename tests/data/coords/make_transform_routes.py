#!/usr/bin/env python3
"""Writes transform_routes.txt: for each route of the catalogue, generated points and what
"Carthis transform" gives for them, so that a faster path can be checked to give the same text.

Run:  python3 make_transform_routes.py PATH/TO/Carthis   (writes beside this script)

One block a route:
  ROUTE|FROM|TO
  input line<TAB>output line      (one per point)
"""
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# FROM, TO, easting range, northing range, geographic input
ROUTES = [
    ("1992", "WGS 84", (180000, 850000), (150000, 870000), False),
    ("2000/6", "WGS 84", (6400000, 6600000), (5480000, 6190000), False),
    ("1942/18", "WGS 84", (6400000, 6600000), (5480000, 6050000), False),
    ("1965/1", "WGS 84", (4420000, 4850000), (5300000, 5650000), False),
    ("WGS 84 / UTM zone 34N", "WGS 84", (270000, 730000), (5450000, 6050000), False),
    ("ETRS89 / UTM zone 33N", "WGS 84", (280000, 720000), (5150000, 6050000), False),
    ("WGS 84", "1992", (14.5, 23.5), (49.2, 54.6), True),
    ("WGS 84", "1942/18", (16.5, 19.5), (49.2, 54.6), True),
    ("WGS 84", "1965/1", (20.0, 23.0), (49.5, 51.5), True),
    ("WGS 84", "2000/6", (16.5, 19.5), (49.2, 54.6), True),
    ("1992", "2000/6", (330000, 560000), (150000, 780000), False),
    ("1965/1", "1992", (4420000, 4850000), (5300000, 5650000), False),
    ("1942/18", "1992", (6400000, 6600000), (5480000, 6050000), False),
    ("1992", "1965/1", (550000, 800000), (200000, 400000), False),
    ("1992 ETRF89", "WGS 84", (180000, 850000), (150000, 870000), False),
]
POINTS = 300


def main():
    program = sys.argv[1]
    rng = random.Random(62)
    out = []
    for frm, to, (e0, e1), (n0, n1), geo in ROUTES:
        lines = []
        for i in range(POINTS):
            e, n = rng.uniform(e0, e1), rng.uniform(n0, n1)
            fmt = "%.9f %.9f" if geo else "%.3f %.3f"
            if i % 50 == 7:
                lines.append((fmt + " %.2f") % (e, n, rng.uniform(0, 500)))  # with a height
            elif i % 50 == 13:
                lines.append((fmt % (e, n)).replace(".", ",").replace(" ", "\t"))  # decimal commas, a tab
            else:
                lines.append(fmt % (e, n))
        # Far outside the system, and a broken line.
        lines.append("-1e7 4e7" if not geo else "170 -80")
        lines.append("12 x")
        result = subprocess.run([program, "transform", "--from", frm, "--to", to], input="\n".join(lines) + "\n",
                                capture_output=True, text=True)
        results = result.stdout.split("\n")[:-1]
        assert len(results) == len(lines), (frm, to, result.stderr)
        out.append("ROUTE|%s|%s" % (frm, to))
        out.extend("%s\t\t%s" % pair for pair in zip(lines, results))
    with open(os.path.join(HERE, "transform_routes.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
