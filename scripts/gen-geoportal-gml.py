#!/usr/bin/env python3
"""Writes a geoportal-shaped GML file of about the requested size for the readers' benchmarks.

The file looks like the geoportal's WFS 2.0 answers joined into one collection: parcels
(ms:dzialki, polygons of a dozen vertices with ID_DZIALKI and a number under NUMER_DZIALKI or
only NUMER_DZ), buildings (ms:budynki), control points (ms:Bazowa_pozioma) and place names
(ms:M1_UrzedoweNazwyMiejscowosci), in EPSG:2180 with northing-first coordinates. The seed is
fixed, so the same size gives the same bytes on every machine; the output is never committed.

    gen-geoportal-gml.py OUT.gml [--size-mb 100] [--seed 2180]
"""
import argparse
import math
import random

HEADER = """<?xml version="1.0" encoding="UTF-8"?>
<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs/2.0" xmlns:gml="http://www.opengis.net/gml/3.2"
    xmlns:ms="http://mapserver.gis.umn.edu/mapserver">
"""
FOOTER = "</wfs:FeatureCollection>\n"


def ring(rnd, n0, e0, size, count):
    pts = []
    for k in range(count):
        a = 2 * math.pi * k / count
        r = size * (0.8 + 0.2 * rnd.random())
        pts.append((n0 + r * math.sin(a), e0 + r * math.cos(a)))
    pts.append(pts[0])
    return " ".join("%.2f %.2f" % p for p in pts)


def polygon_member(kind, i, body, posl):
    return (
        '  <wfs:member>\n    <ms:%s gml:id="%s.%d">\n      <ms:msGeometry>\n'
        '        <gml:Polygon gml:id="%s.%d.g" srsName="urn:ogc:def:crs:EPSG::2180">\n'
        "          <gml:exterior><gml:LinearRing><gml:posList srsDimension=\"2\">%s</gml:posList></gml:LinearRing></gml:exterior>\n"
        "        </gml:Polygon>\n      </ms:msGeometry>\n%s    </ms:%s>\n  </wfs:member>\n"
        % (kind, kind, i, kind, i, posl, body, kind)
    )


def point_member(kind, i, n, e, body):
    return (
        '  <wfs:member>\n    <ms:%s gml:id="%s.%d">\n      <ms:msGeometry><gml:Point gml:id="%s.%d.g" '
        'srsName="urn:ogc:def:crs:EPSG::2180"><gml:pos>%.2f %.2f</gml:pos></gml:Point></ms:msGeometry>\n%s'
        "    </ms:%s>\n  </wfs:member>\n" % (kind, kind, i, kind, i, n, e, body, kind)
    )


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--size-mb", type=int, default=100)
    parser.add_argument("--seed", type=int, default=2180)
    args = parser.parse_args()
    rnd = random.Random(args.seed)
    target = args.size_mb << 20
    names = ["Dąbrowa", "Żółkiewka", "Łomianki", "Sadowa", "Świętochłowice", "Górka"]
    written = 0
    i = 0
    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        f.write(HEADER)
        written += len(HEADER.encode())
        while written < target:
            i += 1
            n0 = 480000 + (i % 1000) * 30.0
            e0 = 630000 + (i // 1000) * 30.0
            kind = i % 10
            if kind < 7:
                number = "%d/%d" % (i, rnd.randint(1, 9))
                key = "NUMER_DZIALKI" if kind % 2 == 0 else "NUMER_DZ"
                body = "      <ms:ID_DZIALKI>146518_8.0101.%s</ms:ID_DZIALKI>\n      <ms:%s>%s</ms:%s>\n" % (
                    number, key, number, key)
                text = polygon_member("dzialki", i, body, ring(rnd, n0, e0, 12, 12))
            elif kind < 9:
                body = "      <ms:ID_BUDYNKU>146518_8.0101.%d.1_BUD</ms:ID_BUDYNKU>\n" % i
                text = polygon_member("budynki", i, body, ring(rnd, n0, e0, 5, 6))
            elif i % 20 == 9:
                body = "      <ms:nr_punktu>6131-1-%05d</ms:nr_punktu>\n" % i
                text = point_member("Bazowa_pozioma", i, n0, e0, body)
            else:
                body = "      <ms:NAZWAGLOWNA>%s</ms:NAZWAGLOWNA>\n      <ms:RODZAJ>wieś</ms:RODZAJ>\n" % names[i % len(names)]
                text = point_member("M1_UrzedoweNazwyMiejscowosci", i, n0, e0, body)
            f.write(text)
            written += len(text.encode())
        f.write(FOOTER)


if __name__ == "__main__":
    main()
