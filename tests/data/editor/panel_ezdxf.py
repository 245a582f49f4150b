# A panel of one entity kind per cell, each cell framed in green, for comparing how two programs
# draw the same drawing. Writes the DXF named by the first argument; prints the cells as JSON.
import json
import sys

import ezdxf

CELL = 100.0
COLUMNS = 5
FRAME = 3  # green

doc = ezdxf.new("R2010", setup=True)
# Dashes of a few drawing units: visible at the size the panel is drawn.
doc.header["$LTSCALE"] = 12.0
# Unitless: a printing program then scales linetype patterns with the drawing, not with paper.
doc.header["$INSUNITS"] = 0
msp = doc.modelspace()
cells = ["hatch-red-hole", "hatch-yellow", "solid-white", "dashed", "dot",
         "greys", "mtext", "text", "circle", "arc"]
rows = (len(cells) + COLUMNS - 1) // COLUMNS


def origin(i):
    # Row 0 on top, as a picture is read.
    return (i % COLUMNS) * CELL, (rows - 1 - i // COLUMNS) * CELL


for i, kind in enumerate(cells):
    x, y = origin(i)
    msp.add_lwpolyline([(x, y), (x + CELL, y), (x + CELL, y + CELL), (x, y + CELL)], close=True,
                       dxfattribs={"color": FRAME})
    if kind == "hatch-red-hole":
        h = msp.add_hatch(color=1)
        h.paths.add_polyline_path([(x + 15, y + 15), (x + 85, y + 15), (x + 85, y + 85), (x + 15, y + 85)],
                                  is_closed=True, flags=1)
        h.paths.add_polyline_path([(x + 35, y + 35), (x + 65, y + 35), (x + 65, y + 65), (x + 35, y + 65)],
                                  is_closed=True, flags=0)
    elif kind == "hatch-yellow":
        h = msp.add_hatch(color=2)
        h.paths.add_polyline_path([(x + 15, y + 15), (x + 85, y + 15), (x + 85, y + 85), (x + 15, y + 85)],
                                  is_closed=True, flags=1)
    elif kind == "solid-white":
        msp.add_solid([(x + 15, y + 15), (x + 85, y + 15), (x + 15, y + 85), (x + 85, y + 85)],
                      dxfattribs={"color": 7})
    elif kind == "dashed":
        msp.add_line((x + 10, y + 50), (x + 90, y + 50), dxfattribs={"color": 5, "linetype": "DASHED"})
    elif kind == "dot":
        msp.add_line((x + 10, y + 50), (x + 90, y + 50), dxfattribs={"color": 5, "linetype": "DOT"})
    elif kind == "greys":
        for k, aci in enumerate(range(250, 256)):
            msp.add_line((x + 10, y + 15 + k * 14), (x + 90, y + 15 + k * 14), dxfattribs={"color": aci, "lineweight": 70})
    elif kind == "mtext":
        m = msp.add_mtext("GMINA\\PPOWIAT", dxfattribs={"color": 7, "char_height": 14})
        m.set_location((x + 10, y + 80), attachment_point=1)
    elif kind == "text":
        msp.add_text("TEKST", dxfattribs={"color": 7, "height": 14, "insert": (x + 10, y + 43)})
    elif kind == "circle":
        msp.add_circle((x + 50, y + 50), 35, dxfattribs={"color": 6})
    elif kind == "arc":
        msp.add_arc((x + 50, y + 50), 35, 0, 180, dxfattribs={"color": 6})

doc.header["$EXTMIN"] = (0, 0, 0)
doc.header["$EXTMAX"] = (COLUMNS * CELL, rows * CELL, 0)
doc.saveas(sys.argv[1])
print(json.dumps({"columns": COLUMNS, "rows": rows, "cell": CELL, "cells": cells}))
