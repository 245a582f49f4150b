#!/usr/bin/python3
"""Writes the small DXF fixtures of the reader's tests with ezdxf (python3-ezdxf).

Run from this folder: /usr/bin/python3 make_fixtures.py
"""
import math
import ezdxf


def basic(doc):
    msp = doc.modelspace()
    doc.layers.new("Drogi", dxfattribs={"color": 1, "linetype": "CONTINUOUS"})
    doc.layers.new("Wylaczona", dxfattribs={"color": -5})
    blk = doc.blocks.new("ZNAK", base_point=(10, 20, 0))
    blk.add_line((10, 20), (12, 20))
    blk.add_line((10, 20), (10, 23))
    msp.add_line((0, 0, 0), (100, 50, 0), dxfattribs={"layer": "Drogi"})
    msp.add_point((0, 0, 0))
    msp.add_point((5, 6, 7), dxfattribs={"color": 3})
    msp.add_circle((10, 10), 2.5)
    msp.add_arc((20, 20), 5, 350, 10)
    msp.add_text("Zażółć gęślą jaźń", dxfattribs={"height": 2.0, "insert": (1, 2)})
    msp.add_blockref("ZNAK", (100, 200), dxfattribs={"xscale": 2, "yscale": 3, "zscale": 1, "rotation": 0})
    return msp


def r12_1250():
    doc = ezdxf.new("R12")
    doc.encoding = "cp1250"
    msp = basic(doc)
    # closed polyline whose last vertex bulges back to the first in a half circle
    pl = msp.add_polyline2d([(0, 0), (10, 0), (10, 10)], close=True)
    pl.vertices[-1].dxf.bulge = 1.0
    doc.saveas("r12_ansi1250.dxf")


def r2000_1251():
    doc = ezdxf.new("R2000")
    doc.encoding = "cp1251"
    msp = doc.modelspace()
    msp.add_text("Привет мир", dxfattribs={"height": 1.5, "insert": (3, 4)})
    doc.saveas("r2000_ansi1251.dxf")


def r2018_utf8():
    doc = ezdxf.new("R2018")
    msp = basic(doc)
    msp.add_mtext(r"{\fArial|b0|i0;Łódź} \PDruga", dxfattribs={"insert": (5, 5), "char_height": 1.0})
    msp.add_lwpolyline([(0, 0, 0, 0, 0.5), (10, 0, 0, 0, 0), (10, 10, 0, 0, 0)], format="xyseb", close=True)
    msp.add_ellipse((50, 50), major_axis=(0, 10), ratio=0.5)
    msp.add_spline(fit_points=[(0, 0), (5, 5), (10, 0)])
    hatch = msp.add_hatch(color=2)
    hatch.paths.add_polyline_path([(0, 0), (4, 0), (4, 4), (0, 4)], is_closed=True)
    doc.saveas("r2018_utf8.dxf")


def r2007_utf8_despite_codepage():
    doc = ezdxf.new("R2007")
    doc.encoding = "cp1251"
    doc.modelspace().add_text("Źdźbło", dxfattribs={"height": 1.0})
    doc.saveas("r2007_utf8.dxf")


def extrusion_down():
    doc = ezdxf.new("R2010")
    msp = doc.modelspace()
    ex = {"extrusion": (0, 0, -1)}
    msp.add_circle((10, 5), 2, dxfattribs=ex)
    msp.add_arc((10, 5), 2, 0, 90, dxfattribs=ex)
    msp.add_lwpolyline([(1, 1), (3, 1), (3, 4)], dxfattribs=ex)
    doc.saveas("extrusion_down.dxf")


if __name__ == "__main__":
    r12_1250()
    r2000_1251()
    r2018_utf8()
    r2007_utf8_despite_codepage()
    extrusion_down()
    # our own writer declares the code page in small letters
    with open("r12_ansi1250.dxf", "rb") as src:
        data = src.read().replace(b"ANSI_1250", b"ansi_1250")
    with open("r12_ansi1250_lower.dxf", "wb") as dst:
        dst.write(data)
