r"""Writes source.dxf, the small drawing of the merge tests: a polyline, a text and a circle whose
ARVEX data link to other entities (1005), a block reference with an attribute, a point.

Usage: make_source.py   (run once with python3-ezdxf; the file is kept in the repository)
"""
import ezdxf

doc = ezdxf.new("R2000")
doc.appids.new("ARVEX")
doc.layers.add("DROGI", color=3)
doc.layers.add("SLUPY", color=1)
block = doc.blocks.new("SLUP")
block.add_circle((0, 0), 0.5)
block.add_attdef("NR", (0.6, 0), dxfattribs={"height": 0.5})
msp = doc.modelspace()
road = msp.add_lwpolyline([(0, 0), (10, 0), (10, 5)], dxfattribs={"layer": "DROGI"})
post = msp.add_blockref("SLUP", (10, 5), dxfattribs={"layer": "SLUPY"})
post.add_attrib("NR", "12", (10.6, 5), dxfattribs={"height": 0.5})
label = msp.add_text("Słup 12", dxfattribs={"layer": "SLUPY", "height": 1.0, "insert": (11, 6)})
ring = msp.add_circle((3, 3), 1.5, dxfattribs={"layer": "DROGI"})
msp.add_point((7, 7), dxfattribs={"layer": "0"})
label.set_xdata("ARVEX", [(1000, "LINK="), (1005, post.dxf.handle), (1000, ";typ=opis")])
ring.set_xdata("ARVEX", [(1000, "obiekt="), (1005, road.dxf.handle), (1000, ";obiekt2="), (1005, label.dxf.handle)])
doc.saveas("source.dxf")
