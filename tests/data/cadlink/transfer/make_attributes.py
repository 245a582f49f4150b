r"""Writes attributes.dxf, the drawing the transfer of block attributes is checked with: two block
references, each with an attribute carrying its own ARVEX string ("AT=NUMER"), a polyline whose
"LINK=" names the first attribute, a circle whose "LINK=" names the second one, and a text between
them, so that the attributes' handles and those of the objects after them must all come out right.

Run by hand with a python3 that has ezdxf: python3 make_attributes.py  (writes attributes.dxf
beside itself). Handles are fixed so that the links can name their targets.
"""
import os

import ezdxf

APP = "ARVEX"


def xdata(entity, *groups):
    """ARVEX extended data: ("s", text) becomes a 1000 group, ("h", handle) a 1005 group."""
    entity.set_xdata(APP, [(1005, v) if kind == "h" else (1000, v) for kind, v in groups])


def main():
    doc = ezdxf.new("R2007")
    doc.appids.new(APP)
    doc.layers.new("Punkty", dxfattribs={"color": 5})
    block = doc.blocks.new("PKT_NR")
    block.add_circle((0, 0), 0.5)
    block.add_attdef("NUMER", (0.7, 0.2), dxfattribs={"height": 0.8})
    msp = doc.modelspace()
    next_handle = [0x100]

    def own(entity):
        old = entity.dxf.handle
        new = "%X" % next_handle[0]
        next_handle[0] += 1
        del doc.entitydb[old]
        entity.dxf.handle = new
        doc.entitydb[new] = entity
        return entity

    first = own(msp.add_blockref("PKT_NR", (7480290, 5712390), dxfattribs={"layer": "Punkty"}))
    first_attrib = own(first.add_attrib("NUMER", "17", (7480290.7, 5712390.2), dxfattribs={"height": 0.8,
                                                                                            "layer": "Punkty"}))
    xdata(first, ("s", "NR=17"))
    xdata(first_attrib, ("s", "AT=NUMER;ID=501"))
    boundary = own(msp.add_lwpolyline([(7480280, 5712380), (7480300, 5712380), (7480300, 5712400)],
                                      dxfattribs={"layer": "Punkty"}))
    xdata(boundary, ("s", "LINK="), ("h", first_attrib.dxf.handle))
    own(msp.add_text("Działka 17", dxfattribs={"layer": "Punkty", "height": 1.5, "insert": (7480295, 5712385)}))
    second = own(msp.add_blockref("PKT_NR", (7480310, 5712410), dxfattribs={"layer": "Punkty"}))
    second_attrib = own(second.add_attrib("NUMER", "18", (7480310.7, 5712410.2), dxfattribs={"height": 0.8,
                                                                                              "layer": "Punkty"}))
    xdata(second_attrib, ("s", "AT=NUMER;ID=502"))
    mark = own(msp.add_circle((7480312, 5712412), 1.25, dxfattribs={"layer": "Punkty"}))
    xdata(mark, ("s", "LINK="), ("h", second_attrib.dxf.handle))
    doc.header["$HANDSEED"] = "%X" % (next_handle[0] + 0x100)
    doc.saveas(os.path.join(os.path.dirname(os.path.abspath(__file__)), "attributes.dxf"))


if __name__ == "__main__":
    main()
