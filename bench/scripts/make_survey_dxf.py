#!/usr/bin/env python3
"""Writes a survey-map-like DXF drawing with python3-ezdxf for the reader benchmark.

What a county survey map holds: closed parcel and building outlines (LWPOLYLINE) at national-grid
coordinates with 2-3 decimals, parcel numbers and street names (TEXT), survey points as block
references with attributes (number, height), hatched buildings, lines of the road edges, wells
and trees (CIRCLE), curbs (ARC). The same seed always gives the same file.

Usage: make_survey_dxf.py OUTPUT [--cells N] [--seed S]
"""
import argparse
import random
import sys

import ezdxf


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--cells", type=int, default=20000,
                        help="number of map cells (one parcel with its contents each; about 2 kB a cell)")
    parser.add_argument("--seed", type=int, default=17)
    args = parser.parse_args()
    rnd = random.Random(args.seed)

    doc = ezdxf.new("R2010", setup=False)
    layers = {
        "DZIALKI": 3, "BUDYNKI": 1, "OPISY_DZIALEK": 7, "PUNKTY_OSNOWY": 5,
        "KRAWEZNIKI": 8, "DROGI": 2, "STUDNIE": 4, "DRZEWA": 94, "SRESZ_BUD": 251, "ULICE": 6,
    }
    for name, color in layers.items():
        doc.layers.add(name, color=color)
    doc.styles.add("OPISY", font="arial.ttf")

    pkt = doc.blocks.new("PKT_OSN", base_point=(0, 0))
    pkt.add_circle((0, 0), 0.25, dxfattribs={"layer": "0"})
    pkt.add_line((-0.4, 0), (0.4, 0), dxfattribs={"layer": "0"})
    pkt.add_line((0, -0.4), (0, 0.4), dxfattribs={"layer": "0"})
    pkt.add_attdef("NR", (0.5, 0.2), dxfattribs={"height": 1.0})
    pkt.add_attdef("H", (0.5, -1.2), dxfattribs={"height": 0.8})

    msp = doc.modelspace()
    x0, y0 = 5500000.0, 7500000.0
    per_row = 400

    def r3(v):
        return round(v, 3)

    def r2(v):
        return round(v, 2)

    for cell in range(args.cells):
        cx = x0 + (cell % per_row) * 40.0
        cy = y0 + (cell // per_row) * 30.0
        # Parcel: a closed outline of 4 to 9 vertices around the cell.
        n = rnd.randint(4, 9)
        pts = []
        for k in range(n):
            t = k / n
            if t < 0.25:
                px, py = cx + 40 * (t / 0.25), cy
            elif t < 0.5:
                px, py = cx + 40, cy + 30 * ((t - 0.25) / 0.25)
            elif t < 0.75:
                px, py = cx + 40 * (1 - (t - 0.5) / 0.25), cy + 30
            else:
                px, py = cx, cy + 30 * (1 - (t - 0.75) / 0.25)
            pts.append((r3(px + rnd.uniform(-0.8, 0.8)), r3(py + rnd.uniform(-0.8, 0.8))))
        msp.add_lwpolyline(pts, close=True, dxfattribs={"layer": "DZIALKI"})
        msp.add_text(f"{rnd.randint(1, 2999)}/{rnd.randint(1, 40)}",
                     dxfattribs={"layer": "OPISY_DZIALEK", "height": 1.5, "style": "OPISY",
                                 "insert": (r2(cx + 20), r2(cy + 15)), "rotation": r2(rnd.uniform(0, 30))})
        # Building with its hatch.
        bx, by = cx + rnd.uniform(5, 12), cy + rnd.uniform(5, 10)
        bw, bh = rnd.uniform(8, 15), rnd.uniform(6, 12)
        bpts = [(r3(bx), r3(by)), (r3(bx + bw), r3(by)), (r3(bx + bw), r3(by + bh)), (r3(bx), r3(by + bh))]
        msp.add_lwpolyline(bpts, close=True, dxfattribs={"layer": "BUDYNKI"})
        if cell % 2 == 0:
            hatch = msp.add_hatch(color=251, dxfattribs={"layer": "SRESZ_BUD"})
            if cell % 4 == 0:
                hatch.set_pattern_fill("ANSI31", scale=0.5)
            hatch.paths.add_polyline_path(bpts, is_closed=True)
        # Survey points with number and height.
        for _ in range(2):
            ins = msp.add_blockref("PKT_OSN", (r3(cx + rnd.uniform(0, 40)), r3(cy + rnd.uniform(0, 30))),
                                   dxfattribs={"layer": "PUNKTY_OSNOWY"})
            ins.add_auto_attribs({"NR": f"{rnd.randint(1000, 99999)}", "H": f"{rnd.uniform(90, 250):.2f}"})
        # Road edges and curbs.
        msp.add_line((r3(cx), r3(cy - 2)), (r3(cx + 40), r3(cy - 2 + rnd.uniform(-0.3, 0.3))),
                     dxfattribs={"layer": "DROGI"})
        msp.add_line((r3(cx), r3(cy - 8)), (r3(cx + 40), r3(cy - 8 + rnd.uniform(-0.3, 0.3))),
                     dxfattribs={"layer": "DROGI"})
        msp.add_arc((r3(cx + 3), r3(cy - 5)), r3(rnd.uniform(2, 4)), r2(rnd.uniform(0, 90)),
                    r2(rnd.uniform(180, 270)), dxfattribs={"layer": "KRAWEZNIKI"})
        if cell % 3 == 0:
            msp.add_circle((r3(cx + rnd.uniform(0, 40)), r3(cy + rnd.uniform(0, 30))), 0.6,
                           dxfattribs={"layer": "STUDNIE"})
        for _ in range(rnd.randint(0, 2)):
            msp.add_circle((r3(cx + rnd.uniform(0, 40)), r3(cy + rnd.uniform(0, 30))),
                           r2(rnd.uniform(1, 3)), dxfattribs={"layer": "DRZEWA"})
        if cell % 10 == 0:
            msp.add_text(rnd.choice(["ul. Polna", "ul. Leśna", "ul. Żwirki i Wigury", "ul. Ogrodowa"]),
                         dxfattribs={"layer": "ULICE", "height": 2.5, "insert": (r2(cx + 5), r2(cy - 5))})

    doc.saveas(args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
