r"""Writes the fixtures of the prepared-DXF merge into MicroStation (run once; the files are kept):

merge.dxf  a prepared DXF as the transfer writes it: a line of line type CONTINUOUS with ARVEX
           data, a text beginning with the mask prefix, a text with the prefix inside it, a block
           reference ZNAK (scale 2, turned 30 degrees, ARVEX data), a reference to an unnamed
           block, a closed polyline and a circle.
host.dxf   the drawing open in MicroStation before the merge: the block ZNAK and one line.

Usage: /usr/bin/python3 make_fixtures.py   (writes beside itself)
"""
import os

import ezdxf

HERE = os.path.dirname(os.path.abspath(__file__))


def merge():
    doc = ezdxf.new("R2000")
    doc.header["$INSUNITS"] = 0
    doc.header["$MEASUREMENT"] = 1
    doc.appids.new("ARVEX")
    for name in ("DROGI", "OPISY", "ZNAKI"):
        doc.layers.add(name)
    znak = doc.blocks.new("ZNAK")
    znak.add_circle((0, 0), 1)
    unnamed = doc.blocks.new_anonymous_block()
    unnamed.add_line((0, 0), (1, 1))
    msp = doc.modelspace()
    line = msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "DROGI", "linetype": "CONTINUOUS"})
    line.set_xdata("ARVEX", [(1000, "ID=7 NAZWA=Łąka")])
    msp.add_text("#MASK#Działka 12", dxfattribs={"layer": "OPISY", "height": 2.5, "insert": (10, 20)})
    msp.add_text("Nr #MASK# 5", dxfattribs={"layer": "OPISY", "height": 2.5, "insert": (10, 30)})
    ref = msp.add_blockref("ZNAK", (100, 200), dxfattribs={"layer": "ZNAKI", "xscale": 2, "yscale": 2,
                                                          "zscale": 2, "rotation": 30})
    ref.set_xdata("ARVEX", [(1000, "ZNAK=1")])
    msp.add_blockref(unnamed.name, (5, 5))
    msp.add_lwpolyline([(0, 0), (4, 0), (4, 3)], close=True, dxfattribs={"layer": "DROGI"})
    msp.add_circle((50, 50), 3, dxfattribs={"layer": "DROGI"})
    doc.saveas(os.path.join(HERE, "merge.dxf"))


def host():
    doc = ezdxf.new("R2000")
    doc.layers.add("ZNAKI")
    znak = doc.blocks.new("ZNAK")
    znak.add_circle((0, 0), 1)
    doc.modelspace().add_line((0, 0), (0, 10))
    doc.saveas(os.path.join(HERE, "host.dxf"))


if __name__ == "__main__":
    merge()
    host()
