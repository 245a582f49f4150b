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
    # world coordinates whatever the extrusion: parameters 0..90 degrees run clockwise seen from above
    msp.add_ellipse((20, 30), major_axis=(4, 0), ratio=0.5, start_param=0, end_param=math.pi / 2,
                    dxfattribs=ex)
    # a bulged segment and an elevation in object coordinates
    msp.add_lwpolyline([(0, 0, 0, 0, 1.0), (2, 0, 0, 0, 0)], format="xyseb",
                       dxfattribs={"extrusion": (0, 0, -1), "elevation": 5})
    doc.saveas("extrusion_down.dxf")


def hatch_holes():
    """Filled hatches with inner loops: a parcel with an enclave written as polyline paths (as
    GDAL writes polygons with holes), two parcels in one hatch each with its hole, a loop of
    edges (lines and an arc) with a circular hole, and a patterned hatch with an inner loop."""
    doc = ezdxf.new("R2010")
    msp = doc.modelspace()
    parcel = msp.add_hatch(color=3)
    parcel.paths.add_polyline_path([(0, 0), (100, 0), (100, 100), (0, 100)], is_closed=True, flags=1)
    parcel.paths.add_polyline_path([(40, 40), (60, 40), (60, 60), (40, 60)], is_closed=True, flags=0)
    two = msp.add_hatch(color=4)
    two.paths.add_polyline_path([(200, 0), (230, 0), (230, 30), (200, 30)], is_closed=True, flags=1)
    two.paths.add_polyline_path([(300, 0), (330, 0), (330, 30), (300, 30)], is_closed=True, flags=1)
    two.paths.add_polyline_path([(210, 10), (220, 10), (220, 20), (210, 20)], is_closed=True, flags=0)
    two.paths.add_polyline_path([(310, 10), (320, 10), (320, 20), (310, 20)], is_closed=True, flags=0)
    edges = msp.add_hatch(color=5)
    path = edges.paths.add_edge_path(flags=1)
    path.add_line((0, 200), (20, 200))
    path.add_arc((20, 210), 10, 270, 90)  # counter-clockwise: bulges to +X
    path.add_line((20, 220), (0, 220))
    path.add_line((0, 220), (0, 200))
    hole = edges.paths.add_edge_path(flags=0)
    hole.add_arc((10, 210), 3, 0, 360)
    patterned = msp.add_hatch(color=6)
    patterned.set_pattern_fill("ANSI31", scale=0.5)
    patterned.paths.add_polyline_path([(0, 300), (50, 300), (50, 350), (0, 350)], is_closed=True, flags=1)
    patterned.paths.add_polyline_path([(10, 310), (20, 310), (20, 320), (10, 320)], is_closed=True, flags=0)
    doc.saveas("hatch_holes.dxf")


def ocs_down():
    """Block references, texts, an MTEXT and attributes seen from below (extrusion 0, 0, -1): their
    points and rotations are in the object coordinate system, whose X axis is the world's -X."""
    doc = ezdxf.new("R2010")
    msp = doc.modelspace()
    down = {"extrusion": (0, 0, -1)}
    arrow = doc.blocks.new("STRZALKA")
    arrow.add_line((0, 0), (2, 0))
    arrow.add_line((2, 0), (1.5, 0.5))
    arrow.add_attdef("NR", (0, 1), dxfattribs={"height": 0.5})
    msp.add_blockref("STRZALKA", (10, 5, 0), dxfattribs={"rotation": 30, "xscale": 2, "yscale": 2, **down})
    ref = msp.add_blockref("STRZALKA", (40, 20, 0), dxfattribs={"rotation": 0, **down})
    ref.add_attrib("NR", "A7", (41, 21), dxfattribs={"height": 0.5, "rotation": 10, **down})
    msp.add_text("Dolny", dxfattribs={"insert": (3, 4), "height": 1.0, "rotation": 20, **down})
    centred = msp.add_text("Srodek", dxfattribs={"height": 1.0, **down})
    centred.set_placement((6, 9), align=ezdxf.enums.TextEntityAlignment.TOP_CENTER)
    msp.add_mtext("Wiele", dxfattribs={"insert": (7, 8), "char_height": 1.0, "rotation": 15, **down})
    doc.saveas("ocs_down.dxf")


def roundtrip():
    """The drawing of the round-trip test: blocks with Cyrillic and Polish names and references
    to them, a parcel with an enclave, curves seen from below, linetype patterns, long texts and
    the diameter code."""
    doc = ezdxf.new("R2018")
    msp = doc.modelspace()
    doc.linetypes.add("KRESKI", pattern=[1.524, 1.27, -0.254], description="Kreski __ __ __")
    doc.linetypes.add("KRESKA_KROPKA", pattern=[1.0, 0.5, -0.25, 0.0, -0.25], description="Kreska _ . _")
    doc.linetypes.add("KROPKI", pattern=[0.5, 0.0, -0.5], description="Kropki . . .")
    doc.layers.add("Działki", color=3, linetype="KRESKI")
    doc.layers.add("Słupy", color=1, lineweight=35)
    doc.layers.add("Opisy")
    pole = doc.blocks.new("Столб")
    pole.add_circle((0, 0), 0.5)
    pole.add_line((-1, 0), (1, 0))
    support = doc.blocks.new("Опора")
    support.add_line((0, 0), (0, 2))
    polish = doc.blocks.new("Słup_ŻÓŁW")
    polish.add_lwpolyline([(0, 0), (1, 0), (1, 1)], close=True)
    polish.add_blockref("Опора", (0.5, 0.5))  # a block inside a block
    msp.add_blockref("Столб", (10, 10), dxfattribs={"layer": "Słupy"})
    msp.add_blockref("Опора", (20, 10), dxfattribs={"layer": "Słupy", "rotation": 30})
    msp.add_blockref("Słup_ŻÓŁW", (30, 10), dxfattribs={"xscale": 2, "yscale": 3})
    msp.add_blockref("Столб", (40, 10), dxfattribs={"ltscale": 2.5})
    # a parcel with an enclave, as GDAL writes a polygon with a hole
    parcel = msp.add_hatch(color=3, dxfattribs={"layer": "Działki"})
    parcel.paths.add_polyline_path([(0, 0), (100, 0), (100, 80), (0, 80)], is_closed=True, flags=1)
    parcel.paths.add_polyline_path([(40, 30), (60, 30), (60, 50), (40, 50)], is_closed=True, flags=0)
    rounded = msp.add_hatch(color=4)
    rounded.paths.add_polyline_path([(200, 0, 0), (240, 0, 0.4), (240, 40, 0), (200, 40, 0)],
                                    is_closed=True, flags=1)
    hole = rounded.paths.add_edge_path(flags=0)
    hole.add_arc((220, 20), 5, 0, 360)
    disc = msp.add_hatch(color=1)  # a filled circle
    disc.paths.add_edge_path(flags=1).add_arc((300, 20), 6, 0, 360)
    # curves with their extrusion pointing down, and the same seen from above
    down = {"extrusion": (0, 0, -1)}
    msp.add_arc((5, 100), 3, 20, 110, dxfattribs=down)
    msp.add_arc((5, 110), 3, 20, 110)
    msp.add_circle((15, 100), 2, dxfattribs=down)
    msp.add_ellipse((30, 100), major_axis=(4, 1), ratio=0.5, start_param=0.3, end_param=2.0, dxfattribs=down)
    msp.add_ellipse((30, 110), major_axis=(4, 1), ratio=0.5, start_param=0.3, end_param=2.0)
    msp.add_ellipse((45, 100), major_axis=(0, 3), ratio=0.3, dxfattribs=down)
    msp.add_lwpolyline([(0, 0, 0, 0, 0.5), (4, 0, 0, 0, -1.0), (4, 4, 0, 0, 0), (0, 4, 0, 0, 0.25)],
                       format="xyseb", close=True, dxfattribs={"extrusion": (0, 0, -1), "elevation": 2})
    msp.add_lwpolyline([(50, 120, 0, 0, 0.7), (56, 121, 0, 0, 0), (58, 126, 0, 0, 0)], format="xyseb")
    # lines in the patterns
    msp.add_line((0, 150), (50, 150), dxfattribs={"linetype": "KRESKI"})
    msp.add_line((0, 155), (50, 155), dxfattribs={"linetype": "KRESKA_KROPKA", "ltscale": 2.0})
    msp.add_line((0, 160), (50, 160), dxfattribs={"linetype": "KROPKI", "layer": "Działki"})
    # texts: the diameter code, Polish and Cyrillic, a long paragraph
    msp.add_text("%%c150", dxfattribs={"insert": (0, 200), "height": 2.5, "layer": "Opisy"})
    msp.add_text("Zażółć gęślą jaźń", dxfattribs={"insert": (0, 205), "height": 2.5})
    msp.add_text("Столб №7", dxfattribs={"insert": (0, 210), "height": 2.5})
    words = ["Działka", "ewidencyjna", "nr", "123/4", "położona", "w", "obrębie", "Łęczyca", "—",
             "właściciel", "ŻÓŁTOWSKI", "Źdźbło", "ćma", "gęś", "ślad."]
    long_text = " ".join(words[i % len(words)] for i in range(700))
    msp.add_mtext(long_text, dxfattribs={"insert": (0, 220), "char_height": 1.0, "width": 200})
    msp.add_mtext("Pierwszy wiersz\\PDrugi wiersz ąę", dxfattribs={"insert": (0, 240), "char_height": 1.0})
    # 150,000 letters that code page 1250 writes as escapes: over a megabyte on one line
    msp.add_mtext("ąęśćżźółńĄĘŚĆŻŹÓŁŃ" * 8334, dxfattribs={"insert": (0, 260), "char_height": 1.0})
    doc.saveas("roundtrip_ezdxf.dxf")


def hatch_curved_edges(version, name):
    """Solid hatches bounded by elliptic arc and spline edges, of known areas: a whole ellipse; a
    half ellipse closed by a line, once counter-clockwise and once clockwise; a whole ellipse
    whose major axis is turned; a quadratic spline closed by a line, without fit points, with fit
    points and end tangents, and last in its path before the path's source objects. Files before
    AutoCAD 2010 give a spline edge no count of fit points when it has none; later ones give 0."""
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    source = msp.add_line((0, -50), (10, -50))

    def edges(flags=1):
        return msp.add_hatch(color=3).paths.add_edge_path(flags=flags)

    edges().add_ellipse((0, 0), (5, 0), 0.5, 0, 360)
    half = edges()
    half.add_ellipse((20, 0), (5, 0), 0.5, 0, 180)
    half.add_line((15, 0), (25, 0))
    clockwise = edges()
    clockwise.add_ellipse((40, 0), (5, 0), 0.5, 0, 180, ccw=False)
    clockwise.add_line((45, 0), (35, 0))
    edges().add_ellipse((60, 0), (3, 4), 0.5, 0, 360)
    spline = edges()
    spline.add_spline(control_points=[(80, 0), (90, 10), (100, 0)], knot_values=[0, 0, 0, 1, 1, 1], degree=2)
    spline.add_line((100, 0), (80, 0))
    fitted = edges()
    fitted.add_spline(fit_points=[(120, 0), (130, 5), (140, 0)], control_points=[(120, 0), (130, 10), (140, 0)],
                      knot_values=[0, 0, 0, 1, 1, 1], degree=2, start_tangent=(1, 1), end_tangent=(1, -1))
    fitted.add_line((140, 0), (120, 0))
    last = edges()
    last.add_line((180, 0), (160, 0))
    last.add_spline(control_points=[(160, 0), (170, 10), (180, 0)], knot_values=[0, 0, 0, 1, 1, 1], degree=2)
    last.source_boundary_objects = [source.dxf.handle]
    doc.saveas(name)


if __name__ == "__main__":
    r12_1250()
    r2000_1251()
    r2018_utf8()
    r2007_utf8_despite_codepage()
    extrusion_down()
    hatch_holes()
    hatch_curved_edges("R2000", "hatch_curved_r2000.dxf")
    hatch_curved_edges("R2018", "hatch_curved_r2018.dxf")
    ocs_down()
    roundtrip()
    # our own writer declares the code page in small letters
    with open("r12_ansi1250.dxf", "rb") as src:
        data = src.read().replace(b"ANSI_1250", b"ansi_1250")
    with open("r12_ansi1250_lower.dxf", "wb") as dst:
        dst.write(data)
