#!/usr/bin/env python3
"""Writes a cadastral-shaped GML file of about the requested size for the readers' benchmarks.

The file looks like a county land-register export: a gml:FeatureCollection of parcels
(polygons with a few dozen vertices, some with holes), buildings, boundary points (gml:Point)
and contours of land use, each with its identifiers, Polish texts and an xlink:href reference,
in EPSG:2180 with northing-first coordinates. The seed is fixed, so the same size gives the
same bytes on every machine; the output is never committed.

    gen-cadastral-gml.py OUT.gml [--size-mb 100] [--seed 2180]
"""
import argparse
import math
import random
import sys

HEADER = """<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2"
    xmlns:egb="ewidencjaGruntowIBudynkow:1.0"
    xmlns:xlink="http://www.w3.org/1999/xlink"
    xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
    gml:id="fc_generated">
  <gml:boundedBy>
    <gml:Envelope srsName="urn:ogc:def:crs:EPSG::2180">
      <gml:lowerCorner>500000.00 600000.00</gml:lowerCorner>
      <gml:upperCorner>520000.00 620000.00</gml:upperCorner>
    </gml:Envelope>
  </gml:boundedBy>
"""
FOOTER = "</gml:FeatureCollection>\n"

USES = ["R", "Ps", "Ł", "Bp", "B", "dr", "W", "Lz", "ŁIV", "RIIIa"]
STREETS = ["Żółkiewskiego", "Świętokrzyska", "Łąkowa", "Źródlana", "Ogrodowa", "Polna"]


def ring(rnd, cx, cy, r, n, clockwise=False):
    """A closed ring of n distinct vertices around (cx, cy), northing first, first point repeated."""
    pts = []
    for i in range(n):
        a = 2 * math.pi * i / n
        rr = r * (0.7 + 0.3 * rnd.random())
        x = cx + rr * math.cos(a)
        y = cy + rr * math.sin(a)
        pts.append((y, x))
    if clockwise:
        pts.reverse()
    pts.append(pts[0])
    return " ".join("%.2f %.2f" % p for p in pts)


def parcel(rnd, i):
    cx = 500000 + rnd.random() * 20000
    cy = 600000 + rnd.random() * 20000
    n = rnd.randint(6, 40)
    interior = ""
    if rnd.random() < 0.1:
        interior = ("<gml:interior><gml:LinearRing><gml:posList>%s</gml:posList>"
                    "</gml:LinearRing></gml:interior>" % ring(rnd, cx, cy, 5, 5, True))
    return (
        '  <gml:featureMember>\n'
        '    <egb:EGB_DzialkaEwidencyjna gml:id="PL.PZGiK.1.D%07d">\n'
        '      <egb:idDzialki>146501_8.0001.%d/%d</egb:idDzialki>\n'
        '      <egb:numerKW>WA1M/%08d/%d</egb:numerKW>\n'
        '      <egb:poleEwidencyjne uom="ha">%.4f</egb:poleEwidencyjne>\n'
        '      <egb:klasouzytek><egb:EGB_Klasouzytek><egb:OFU>%s</egb:OFU>'
        '<egb:powierzchnia>%.4f</egb:powierzchnia></egb:EGB_Klasouzytek></egb:klasouzytek>\n'
        '      <egb:adresDzialki xlink:href="urn:adres:%s:%d"/>\n'
        '      <egb:geometria><gml:Polygon gml:id="G.D%07d" srsName="urn:ogc:def:crs:EPSG::2180">'
        '<gml:exterior><gml:LinearRing><gml:posList>%s</gml:posList></gml:LinearRing></gml:exterior>'
        '%s</gml:Polygon></egb:geometria>\n'
        '    </egb:EGB_DzialkaEwidencyjna>\n'
        '  </gml:featureMember>\n'
    ) % (i, i // 7, i % 7 + 1, i, i % 10, rnd.random() * 5, rnd.choice(USES), rnd.random() * 3,
         rnd.choice(STREETS), i % 200, i, ring(rnd, cx, cy, 30 + rnd.random() * 40, n), interior)


def building(rnd, i):
    cx = 500000 + rnd.random() * 20000
    cy = 600000 + rnd.random() * 20000
    return (
        '  <gml:featureMember>\n'
        '    <egb:EGB_Budynek gml:id="PL.PZGiK.1.B%07d">\n'
        '      <egb:idBudynku>146501_8.0001.%d_BUD</egb:idBudynku>\n'
        '      <egb:rodzajWgKST>budynek mieszkalny jednorodzinny</egb:rodzajWgKST>\n'
        '      <egb:liczbaKondygnacjiNadziemnych>%d</egb:liczbaKondygnacjiNadziemnych>\n'
        '      <egb:geometria><gml:Polygon gml:id="G.B%07d" srsName="urn:ogc:def:crs:EPSG::2180">'
        '<gml:exterior><gml:LinearRing><gml:posList>%s</gml:posList></gml:LinearRing></gml:exterior>'
        '</gml:Polygon></egb:geometria>\n'
        '    </egb:EGB_Budynek>\n'
        '  </gml:featureMember>\n'
    ) % (i, i, rnd.randint(1, 4), i, ring(rnd, cx, cy, 8, rnd.randint(4, 12)))


def point(rnd, i):
    return (
        '  <gml:featureMember>\n'
        '    <egb:EGB_PunktGraniczny gml:id="PL.PZGiK.1.P%07d">\n'
        '      <egb:idPunktu>146501_8.%d</egb:idPunktu>\n'
        '      <egb:sposobPozyskania>1</egb:sposobPozyskania>\n'
        '      <egb:spelnienieWarunkowDokl>1</egb:spelnienieWarunkowDokl>\n'
        '      <egb:geometria><gml:Point gml:id="G.P%07d" srsName="urn:ogc:def:crs:EPSG::2180">'
        '<gml:pos>%.2f %.2f</gml:pos></gml:Point></egb:geometria>\n'
        '    </egb:EGB_PunktGraniczny>\n'
        '  </gml:featureMember>\n'
    ) % (i, i, i, 600000 + rnd.random() * 20000, 500000 + rnd.random() * 20000)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out")
    ap.add_argument("--size-mb", type=float, default=100.0)
    ap.add_argument("--seed", type=int, default=2180)
    args = ap.parse_args()
    rnd = random.Random(args.seed)
    limit = int(args.size_mb * 1024 * 1024)
    written = 0
    i = 0
    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        f.write(HEADER)
        written += len(HEADER.encode("utf-8"))
        chunk = []
        while written < limit:
            kind = i % 10
            if kind < 4:
                s = parcel(rnd, i)
            elif kind < 6:
                s = building(rnd, i)
            else:
                s = point(rnd, i)
            chunk.append(s)
            written += len(s.encode("utf-8"))
            i += 1
            if len(chunk) >= 2000:
                f.write("".join(chunk))
                chunk = []
        f.write("".join(chunk))
        f.write(FOOTER)
    print("%s: %d features, %.1f MB" % (args.out, i, written / 1048576.0), file=sys.stderr)


if __name__ == "__main__":
    main()
