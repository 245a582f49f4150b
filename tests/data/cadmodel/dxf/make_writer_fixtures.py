#!/usr/bin/python3
"""Writes the DXF fixtures of the writer's round-trip tests with ezdxf (python3-ezdxf).

Run from this folder: /usr/bin/python3 make_writer_fixtures.py
"""
import ezdxf


def cyrillic_names():
    """Names that code page 1250 lacks: two blocks whose names would both become "?????" there,
    each referenced, a Cyrillic layer made current, a text and extended data under ARVEX."""
    doc = ezdxf.new("R2018")
    doc.appids.new("ARVEX")
    doc.layers.new("Слой_łąka", dxfattribs={"color": 2})
    doc.header["$CLAYER"] = "Слой_łąka"
    pole = doc.blocks.new("Столб")
    pole.add_circle((0, 0), 0.5)
    support = doc.blocks.new("Опора")
    support.add_line((-1, 0), (1, 0))
    support.add_line((0, -1), (0, 1))
    msp = doc.modelspace()
    msp.add_blockref("Столб", (10, 20), dxfattribs={"layer": "Слой_łąka"})
    msp.add_blockref("Опора", (30, 40))
    msp.add_blockref("Столб", (50, 60))
    text = msp.add_text("Опора №7 — łąka", dxfattribs={"height": 2.0, "insert": (5, 5)})
    text.set_xdata("ARVEX", [(1000, "Opis=Деревянная опора;NR=7")])
    doc.saveas("cyrillic_names.dxf")


if __name__ == "__main__":
    cyrillic_names()
