r"""Writes elements.dxf, the drawing the MicroStation face's round-trip tests load into the host:
lines, open and closed polylines (one with an arc segment), a circle, an arc and a mirrored arc
(extrusion -Z), a text, an MTEXT, a named block inserted 100 times, an anonymous block, a whole
ellipse with a turned major axis, extended data of the application "ARVEX" on some entities,
several layers, colours and line types.

Usage: /usr/bin/python3 make_elements.py   (run in this folder; needs ezdxf)
"""
import ezdxf

doc = ezdxf.new("R2000")
doc.appids.new("ARVEX")
doc.layers.add("Drogi", color=1, linetype="DASHED")
doc.layers.add("Budynki", color=3)
doc.layers.add("Opisy", color=5)
doc.layers.add("Drzewa", color=2)
msp = doc.modelspace()


def xdata(entity, text):
    entity.set_xdata("ARVEX", [(1000, text)])


tree = doc.blocks.new("DRZEWO")
tree.add_circle((0, 0), 1.0, dxfattribs={"layer": "0", "color": 0})
tree.add_line((-1, 0), (1, 0), dxfattribs={"layer": "Drzewa", "color": 4})

group = doc.blocks.new_anonymous_block("U")
group.add_line((0, 0), (2, 2), dxfattribs={"layer": "Budynki"})
group.add_circle((1, 1), 0.5, dxfattribs={"layer": "Opisy", "color": 6})

msp.add_line((0, 0), (10, 5), dxfattribs={"layer": "Drogi", "color": 1})
msp.add_line((2, 8, 1.5), (12.25, 9.5, 1.5), dxfattribs={"layer": "Budynki", "linetype": "DASHED"})
msp.add_lwpolyline([(0, 20), (5, 22), (10, 20), (15, 25)], dxfattribs={"layer": "Drogi"})
square = msp.add_lwpolyline([(20, 20), (30, 20), (30, 30), (20, 30)], close=True, dxfattribs={"layer": "Budynki"})
xdata(square, "ID=7;OPIS=dom")
msp.add_lwpolyline([(40, 20, 0, 0, 0.5), (50, 20, 0, 0, 0), (50, 30)], dxfattribs={"layer": "Drogi", "color": 30})
circle = msp.add_circle((50, 50), 5, dxfattribs={"layer": "Opisy", "color": 5})
xdata(circle, "ID=8;TYP=studnia")
msp.add_arc((20, 40), 4, 10, 100, dxfattribs={"layer": "Drogi", "color": 6})
msp.add_arc((30, 40), 3, 0, 90, dxfattribs={"layer": "Drogi", "extrusion": (0, 0, -1)})
text = msp.add_text("Łąka 12", dxfattribs={"layer": "Opisy", "height": 2.5, "rotation": 30, "insert": (5, 5)})
xdata(text, "ID=9")
msp.add_mtext("dwie\\Plinie", dxfattribs={"layer": "Opisy", "char_height": 1.5, "insert": (40, 10)})
for i in range(100):
    msp.add_blockref("DRZEWO", (100 + (i % 10) * 5, 100 + (i // 10) * 5),
                     dxfattribs={"layer": "Drzewa", "rotation": (i * 7) % 360, "xscale": 1 + (i % 3) * 0.5,
                                 "yscale": 1 + (i % 3) * 0.5, "color": 2 if i % 2 else 256})
msp.add_blockref(group.name, (60, 60), dxfattribs={"layer": "Budynki"})
ellipse = msp.add_ellipse((70, 40, 0), major_axis=(3, 4, 0), ratio=0.4, dxfattribs={"layer": "Drogi", "color": 6})
xdata(ellipse, "ID=10;TYP=skarpa")
doc.saveas("elements.dxf")
