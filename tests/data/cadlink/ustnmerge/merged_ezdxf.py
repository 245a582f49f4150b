r"""Prints, as JSON, what ezdxf reads from a drawing MicroStation saved after a merge: each
model-space entity with its kind, handle, layer, line type, text, background fill, placement
(insertion point, scale, rotation in degrees; centre and radius; vertices; text height) and its ARVEX
extended data (codes and values).

Usage: merged_ezdxf.py FILE   Exit code 0 when the file reads; the audit's errors are listed.
"""
import json
import sys

from ezdxf import recover


def xyz(p):
    return [float(p[0]), float(p[1]), float(p[2]) if len(p) > 2 else 0.0]


def main(path):
    doc, auditor = recover.readfile(path)
    out = {"errors": [f"{err.code}: {err.message}" for err in auditor.errors], "entities": []}
    for e in doc.modelspace():
        kind = e.dxftype()
        item = {"type": kind, "handle": e.dxf.handle, "layer": e.dxf.get("layer", "0"),
                "linetype": e.dxf.get("linetype", "BYLAYER")}
        if kind == "TEXT":
            item.update(text=e.dxf.text, insert=xyz(e.dxf.insert), height=e.dxf.height, mask=False)
        elif kind == "MTEXT":
            item.update(text=e.plain_text(), insert=xyz(e.dxf.insert), height=e.dxf.char_height,
                        mask=bool(e.dxf.get("bg_fill", 0)))
        elif kind == "INSERT":
            item.update(name=e.dxf.name, insert=xyz(e.dxf.insert), xscale=e.dxf.get("xscale", 1.0),
                        rotation=e.dxf.get("rotation", 0.0))
        elif kind == "CIRCLE":
            item.update(center=xyz(e.dxf.center), radius=e.dxf.radius)
        elif kind == "LINE":
            item.update(start=xyz(e.dxf.start), end=xyz(e.dxf.end))
        elif kind in ("POLYLINE", "LWPOLYLINE"):
            points = e.points() if kind == "POLYLINE" else e.vertices_in_wcs()
            item.update(vertices=[xyz(p) for p in points])
        elif kind == "POINT":
            item.update(insert=xyz(e.dxf.location))
        if e.has_xdata("ARVEX"):
            item["xdata"] = [[code, str(v)] for code, v in e.get_xdata("ARVEX")]
        out["entities"].append(item)
    json.dump(out, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
