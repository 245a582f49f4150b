r"""Prints, as JSON, what ezdxf reads from a DXF file for the read-back tests to compare the link's
entities with: the tables (layers, line types, blocks with the kinds they hold) and each
model-space entity with its kind, handle, layer, colour, line type, ARVEX extended data and its
points in world coordinates (vertices with bulges, end points, insertion and alignment points,
centres with radius and angles in degrees), the INSERTs with their attributes.

Usage: readback_ezdxf.py FILE   Exit code 0 when the file reads; the audit's errors are listed.
"""
import json
import sys

from ezdxf import recover


def xyz(p):
    return [float(p[0]), float(p[1]), float(p[2]) if len(p) > 2 else 0.0]


def world(e, p):
    """A point of an entity with an object coordinate system, in world coordinates."""
    ocs = e.ocs()
    return xyz(ocs.to_wcs(p))


def text_point(e):
    """The point a text is placed at: its alignment point unless it is left-aligned."""
    h = e.dxf.get("halign", 0)
    v = e.dxf.get("valign", 0)
    if (h, v) != (0, 0) and e.dxf.hasattr("align_point"):
        return world(e, e.dxf.align_point)
    return world(e, e.dxf.insert)


def points(e):
    kind = e.dxftype()
    if kind == "LINE":
        return {"vertices": [xyz(e.dxf.start), xyz(e.dxf.end)]}
    if kind == "LWPOLYLINE":
        elevation = e.dxf.get("elevation", 0.0)
        return {"vertices": [[x, y, elevation] for x, y, _s, _e, _b in e.get_points()],
                "bulges": [b for _x, _y, _s, _e, b in e.get_points()], "closed": e.closed}
    if kind == "POLYLINE":
        return {"vertices": [xyz(v.dxf.location) for v in e.vertices],
                "bulges": [v.dxf.get("bulge", 0.0) for v in e.vertices], "closed": e.is_closed,
                "is3d": e.is_3d_polyline}
    if kind in ("CIRCLE", "ARC"):
        item = {"center": world(e, e.dxf.center), "radius": e.dxf.radius}
        if kind == "ARC":
            item["start"] = xyz(e.start_point)
            item["end"] = xyz(e.end_point)
        return item
    if kind == "TEXT":
        return {"insert": text_point(e), "height": e.dxf.height}
    if kind == "MTEXT":
        return {"insert": xyz(e.dxf.insert), "height": e.dxf.char_height}
    if kind == "INSERT":
        return {"insert": world(e, e.dxf.insert)}
    if kind == "POINT":
        return {"insert": xyz(e.dxf.location)}
    return {}


def main(path):
    doc, auditor = recover.readfile(path)
    errors = [f"{err.code}: {err.message}" for err in auditor.errors]
    out = {
        "errors": errors,
        "layers": sorted(layer.dxf.name for layer in doc.layers),
        "linetypes": sorted(lt.dxf.name for lt in doc.linetypes),
        "blocks": {b.name: [e.dxftype() for e in b] for b in doc.blocks
                   if not b.name.lower().startswith(("*model_space", "*paper_space"))},
        "entities": [],
    }
    for e in doc.modelspace():
        item = {"type": e.dxftype(), "handle": e.dxf.handle, "layer": e.dxf.get("layer", "0"),
                "color": e.dxf.get("color", 256), "linetype": e.dxf.get("linetype", "BYLAYER")}
        item.update(points(e))
        if e.dxftype() in ("TEXT", "MTEXT"):
            item["text"] = e.dxf.text if e.dxftype() == "TEXT" else e.text
        if e.dxftype() == "INSERT":
            item["name"] = e.dxf.name
            item["attribs"] = [{"tag": a.dxf.tag, "text": a.dxf.text, "insert": world(a, a.dxf.insert)}
                               for a in e.attribs]
        if e.has_xdata("ARVEX"):
            item["xdata"] = [[code, list(v) if isinstance(v, tuple) or hasattr(v, "x") else v]
                             for code, v in e.get_xdata("ARVEX")]
        out["entities"].append(item)
    json.dump(out, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
