r"""Writes the drawings of the import census into a folder: the same survey content as an R12 file
in code page 1250 and as R2010 and R2018 files (UTF-8): layers with Polish names and colours,
TEXT (height 1.0), MTEXT with a line break, a SPLINE, an ANSI31 hatch, a circle, an arc, an
ellipse, a block with ATTRIBs inserted twice, closed LWPOLYLINE and POLYLINE (flag 70 = 1) of
four vertices, open lines; and a GeoJSON and a KML file of parcels and points with Polish
attributes. Prints {} as JSON.

Usage: import_census_files.py FOLDER
"""
import json
import os
import sys

import ezdxf


def drawing(version):
    doc = ezdxf.new(version)
    if version == "R12":
        doc.header["$DWGCODEPAGE"] = "ANSI_1250"
    doc.layers.add("Działki", color=3)
    doc.layers.add("Budynki ŻÓŁTE", color=2)
    doc.layers.add("Opisy", color=5)
    msp = doc.modelspace()
    square = [(100, 100), (140, 100), (140, 130), (100, 130)]
    if version == "R12":
        msp.add_polyline2d(square, close=True, dxfattribs={"layer": "Działki"})
    else:
        msp.add_lwpolyline(square, close=True, dxfattribs={"layer": "Działki"})
        msp.add_polyline2d([(200, 100), (230, 100), (230, 120), (200, 120)], close=True,
                           dxfattribs={"layer": "Działki", "color": 1})
    msp.add_polyline3d([(0, 0, 10), (10, 0, 11), (10, 10, 12)], dxfattribs={"layer": "Budynki ŻÓŁTE"})
    msp.add_line((0, 0), (50, 25), dxfattribs={"layer": "Budynki ŻÓŁTE", "color": 6})
    msp.add_text("Źdźbło łąki", height=1.0, dxfattribs={"layer": "Opisy", "insert": (120, 115)})
    msp.add_circle((300, 300), 5, dxfattribs={"layer": "Opisy"})
    msp.add_arc((320, 300), 5, 0, 90, dxfattribs={"layer": "Opisy"})
    if version != "R12":
        msp.add_mtext("Pierwszy wiersz\\PDrugi wiersz ąę", dxfattribs={"layer": "Opisy", "char_height": 1.0,
                                                                     "insert": (150, 150)})
        msp.add_ellipse((400, 300), major_axis=(10, 0), ratio=0.5, dxfattribs={"layer": "Opisy"})
        msp.add_spline([(0, 50), (10, 60), (20, 50), (30, 60)], dxfattribs={"layer": "Opisy"})
        hatch = msp.add_hatch(color=4, dxfattribs={"layer": "Działki"})
        hatch.set_pattern_fill("ANSI31", scale=1.0)
        hatch.paths.add_polyline_path([(500, 500), (520, 500), (520, 520), (500, 520)], is_closed=True)
    block = doc.blocks.new(name="PUNKT_OSNOWY")
    block.add_circle((0, 0), 0.5)
    block.add_attdef("NR", insert=(1, 1), height=1.0)
    block.add_attdef("OPIS", insert=(1, -1), height=1.0)
    for n, (x, y) in enumerate([(10, 10), (20, 15)], start=1):
        ref = msp.add_blockref("PUNKT_OSNOWY", (x, y), dxfattribs={"layer": "Opisy"})
        ref.add_auto_attribs({"NR": "P%d" % n, "OPIS": "Słupek ściany %d" % n})
    return doc


def geojson(path):
    features = [
        {"type": "Feature", "properties": {"NUMER": "12/3", "OBREB": "Żółwin", "POW": 12.5},
         "geometry": {"type": "Polygon", "coordinates": [[[500000, 300000], [500100, 300000], [500100, 300100],
                                                          [500000, 300100], [500000, 300000]],
                                                         [[500010, 300010], [500020, 300010], [500020, 300020],
                                                          [500010, 300010]]]}},
        {"type": "Feature", "properties": {"NUMER": "P1", "OBREB": "Łęczna", "POW": None},
         "geometry": {"type": "Point", "coordinates": [500050, 300050]}},
        {"type": "Feature", "properties": {"NUMER": "L1", "OBREB": "Świdnik", "POW": 1},
         "geometry": {"type": "LineString", "coordinates": [[500000, 300000], [500200, 300200]]}},
    ]
    with open(path, "w", encoding="utf-8") as out:
        json.dump({"type": "FeatureCollection", "name": "działki_geojson",
                   "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::2180"}},
                   "features": features}, out, ensure_ascii=False)


def kml(path):
    with open(path, "w", encoding="utf-8") as out:
        out.write("""<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document><name>Pomiar</name>
<Folder><name>Działki KML</name>
<Placemark><name>Łąka</name><description>Źródło</description>
<Polygon><outerBoundaryIs><LinearRing><coordinates>19.0,50.0 19.001,50.0 19.001,50.001 19.0,50.001 19.0,50.0</coordinates></LinearRing></outerBoundaryIs>
<innerBoundaryIs><LinearRing><coordinates>19.0002,50.0002 19.0004,50.0002 19.0004,50.0004 19.0002,50.0002</coordinates></LinearRing></innerBoundaryIs></Polygon></Placemark>
<Placemark><name>Słup</name><Point><coordinates>19.0005,50.0005</coordinates></Point></Placemark>
</Folder></Document></kml>
""")


def main(folder):
    for version, name in (("R12", "r12_cp1250.dxf"), ("R2010", "r2010.dxf"), ("R2018", "r2018.dxf")):
        drawing(version).saveas(os.path.join(folder, name))
    geojson(os.path.join(folder, "działki.geojson"))
    kml(os.path.join(folder, "pomiar.kml"))
    json.dump({}, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
