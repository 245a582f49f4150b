r"""Writes mix.dxf, the drawing the end-to-end transfer checks carry into a CAD host: polylines,
polyarcs (bulges), a masked MTEXT and multi-line texts, a block with attributes whose reference
links its attribute by "AL", circles, arcs, ellipses, points, a group, ARVEX strings over 12000
characters and 1005 links between entities.

Run by hand with a python3 that has ezdxf: python3 make_mix.py  (writes mix.dxf beside itself).
Handles are fixed so that the links below can name their targets.
"""
import os

import ezdxf

APP = "ARVEX"


def xdata(entity, *groups):
    """ARVEX extended data: ("s", text) becomes 1000 groups (split at 240 characters), ("h", handle)
    a 1005 group."""
    tags = []
    for kind, value in groups:
        if kind == "h":
            tags.append((1005, value))
        else:
            for i in range(0, len(value), 240):
                tags.append((1000, value[i:i + 240]))
    entity.set_xdata(APP, tags)


def main():
    # R2007: the first version whose MTEXT keeps its background mask (and it is UTF-8).
    doc = ezdxf.new("R2007")
    doc.appids.new(APP)
    for name, colour in (("Granice", 1), ("Opisy", 3), ("Punkty", 5), ("Budynki", 2)):
        doc.layers.new(name, dxfattribs={"color": colour})

    # A block with one attribute; its reference repeats the attribute's value in its own string.
    block = doc.blocks.new("PKT_OSN")
    block.add_circle((0, 0), 0.5)
    block.add_attdef("NR", (0.7, 0.2), dxfattribs={"height": 0.8})

    msp = doc.modelspace()
    # Fixed handles in a row from 100 (hex), in the order of model space.
    next_handle = [0x100]

    def own(entity):
        # ezdxf has given the entity a handle already: give it the fixed one instead.
        old = entity.dxf.handle
        new = "%X" % next_handle[0]
        next_handle[0] += 1
        del doc.entitydb[old]
        entity.dxf.handle = new
        doc.entitydb[new] = entity
        return entity

    circle = own(msp.add_circle((7480123.25, 5712345.5), 2.75, dxfattribs={"layer": "Punkty", "color": 5}))
    text = own(msp.add_text("Działka 12/3", dxfattribs={"layer": "Opisy", "height": 1.5, "rotation": 30,
                                                         "insert": (7480130.125, 5712350.0)}))
    closed = own(msp.add_lwpolyline([(7480100, 5712300), (7480160, 5712300), (7480160, 5712360),
                                     (7480100, 5712360)], close=True, dxfattribs={"layer": "Granice"}))
    xdata(closed, ("s", "NR=12/3;LINK="), ("h", circle.dxf.handle), ("s", ";TEXT="), ("h", text.dxf.handle),
          ("s", ";Uwagi=granica ustalona"))
    polyarc = own(msp.add_lwpolyline([(7480200, 5712300, 0, 0, 0.5), (7480220, 5712300, 0, 0, -0.25),
                                      (7480240, 5712310, 0, 0, 0)], format="xyseb",
                                     dxfattribs={"layer": "Granice", "color": 1}))
    xdata(polyarc, ("s", "LINK="), ("h", closed.dxf.handle))
    line3 = own(msp.add_lwpolyline([(7480300.5, 5712300.25), (7480310.75, 5712320.5)],
                                   dxfattribs={"layer": "Budynki"}))
    mtext = own(msp.add_mtext("Budynek mieszkalny\\Pdwie kondygnacje\\Pżółć", dxfattribs={
        "layer": "Opisy", "char_height": 1.0, "insert": (7480140, 5712330), "width": 20}))
    mtext.set_bg_color(2, scale=1.5)
    multiline = own(msp.add_mtext("Linia pierwsza\\PLinia druga", dxfattribs={
        "layer": "Opisy", "char_height": 0.75, "insert": (7480150, 5712320)}))
    xdata(multiline, ("s", "LINK="), ("h", mtext.dxf.handle))
    arc = own(msp.add_arc((7480250, 5712350), 5.5, 15, 165, dxfattribs={"layer": "Granice"}))
    ellipse = own(msp.add_ellipse((7480270, 5712370), major_axis=(6, 2, 0), ratio=0.4, start_param=0,
                                  end_param=6.283185307179586, dxfattribs={"layer": "Budynki"}))
    xdata(ellipse, ("s", "LINK="), ("h", arc.dxf.handle))
    point = own(msp.add_point((7480280.125, 5712380.875, 101.25), dxfattribs={"layer": "Punkty"}))
    # The reference's string holds the attribute's value under NR; the attribute says it is NR.
    insert = own(msp.add_blockref("PKT_OSN", (7480290, 5712390), dxfattribs={"layer": "Punkty"}))
    attrib = insert.add_attrib("NR", "101.25", (7480290.7, 5712390.2), dxfattribs={"height": 0.8,
                                                                                     "layer": "Punkty"})
    xdata(insert, ("s", "NR=101.25;LINK="), ("h", point.dxf.handle))
    xdata(attrib, ("s", "AL=NR"))
    # A group of three members: the reader takes them as plain entities.
    members = [own(msp.add_line((7480400 + i, 5712400), (7480401 + i, 5712401), dxfattribs={"layer": "Budynki"}))
               for i in range(3)]
    group = doc.groups.new("ZESPOL")
    group.extend(members)
    # Strings longer than a drawing keeps with an entity in one piece; one of them links.
    long_a = own(msp.add_point((7480500, 5712500), dxfattribs={"layer": "Punkty"}))
    xdata(long_a, ("s", "OPIS=" + "ąęś0123456789" * 1000 + ";LINK="), ("h", circle.dxf.handle))
    long_b = own(msp.add_circle((7480510, 5712510), 1.25, dxfattribs={"layer": "Punkty"}))
    xdata(long_b, ("s", "OPIS=" + "x" * 12500))
    # A link to the reference and one to the attribute of another entity.
    pointer = own(msp.add_point((7480520, 5712520), dxfattribs={"layer": "Punkty"}))
    xdata(pointer, ("s", "LINK="), ("h", insert.dxf.handle))
    doc.header["$HANDSEED"] = "%X" % (next_handle[0] + 0x100)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "mix.dxf")
    doc.saveas(out)


if __name__ == "__main__":
    main()
