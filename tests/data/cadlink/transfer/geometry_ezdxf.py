r"""Prints, as JSON, what ezdxf finds in a drawing's model space for comparing two drawings entity by
entity: each entity's handle, DXF type, a kind that does not depend on how a program chose to write
it ("line" for LINE, LWPOLYLINE and 2D/3D POLYLINE; "text" for TEXT and MTEXT), its layer, its
geometry as numbers, its text, its ARVEX data (text and handle groups joined, and as [code, value]
parts), the handles it links to (1005 groups), for an entity whose ARVEX data only points at a
record of the drawing's dictionary (a string too long to be kept with the entity) the string that
record holds, and, for a block reference, its attributes with their handles, texts, links and
ARVEX data.

Usage: geometry_ezdxf.py FILE
"""
import json
import math
import sys

import ezdxf
from ezdxf import recover


def xyz(p):
    return [float(p[0]), float(p[1]), float(p[2]) if len(p) > 2 else 0.0]


def links(e):
    if not e.has_xdata("ARVEX"):
        return []
    return [str(v) for code, v in e.get_xdata("ARVEX") if code == 1005]


def xdata_text(e):
    if not e.has_xdata("ARVEX"):
        return ""
    return "".join(str(v) for code, v in e.get_xdata("ARVEX") if code in (1000, 1005))


def xdata_parts(e):
    if not e.has_xdata("ARVEX"):
        return []
    return [[code, str(v)] for code, v in e.get_xdata("ARVEX") if code in (1000, 1005)]


REDIRECT = "VelmoraDictionary"
RECORDS = "VelmoraExtendedXdataDictionary"


def record_text(doc, e):
    """The string of the record the entity's ARVEX data points at; None when it points at none."""
    parts = xdata_parts(e)
    if len(parts) != 2 or parts[0] != [1000, REDIRECT]:
        return None
    name = parts[1][1]
    try:
        record = doc.rootdict[RECORDS][name]
    except (KeyError, ezdxf.DXFError):
        return None
    # Written by automation the record holds the string as ARVEX groups; written by LISP, as
    # groups 1 after one that repeats the record's name.
    if record.has_xdata("ARVEX"):
        return "".join(str(v) for code, v in record.get_xdata("ARVEX") if code in (1000, 1005))
    values = [str(t.value) for t in record.tags if t.code == 1]
    if values and values[0] == name:
        values = values[1:]
    return "".join(values)


def geometry(e):
    t = e.dxftype()
    if t == "LINE":
        return "line", xyz(e.dxf.start) + [0.0] + xyz(e.dxf.end) + [0.0], False
    if t == "LWPOLYLINE":
        elevation = float(e.dxf.get("elevation", 0.0))
        nums = []
        for x, y, _s, _e, b in e.get_points("xyseb"):
            nums += [float(x), float(y), elevation, float(b)]
        return "line", nums, bool(e.closed)
    if t == "POLYLINE":
        nums = []
        for v in e.vertices:
            nums += xyz(v.dxf.location) + [float(v.dxf.get("bulge", 0.0))]
        return "line", nums, bool(e.is_closed)
    if t == "CIRCLE":
        return "circle", xyz(e.dxf.center) + [float(e.dxf.radius)], True
    if t == "ARC":
        return "arc", xyz(e.dxf.center) + [float(e.dxf.radius), float(e.dxf.start_angle) % 360.0,
                                          float(e.dxf.end_angle) % 360.0], False
    if t == "ELLIPSE" and abs(float(e.dxf.ratio) - 1.0) < 1e-12:
        # A circle or an arc kept as an ellipse of ratio 1: the same curve, compared as such.
        major = xyz(e.dxf.major_axis)
        radius = math.hypot(major[0], major[1], major[2])
        turn = math.atan2(major[1], major[0])
        start, end = float(e.dxf.start_param), float(e.dxf.end_param)
        if abs((end - start) % (2 * math.pi)) < 1e-12:
            return "circle", xyz(e.dxf.center) + [radius], True
        return "arc", xyz(e.dxf.center) + [radius, math.degrees(turn + start) % 360.0,
                                          math.degrees(turn + end) % 360.0], False
    if t == "ELLIPSE":
        return "ellipse", xyz(e.dxf.center) + xyz(e.dxf.major_axis) + [
            float(e.dxf.ratio), float(e.dxf.start_param), float(e.dxf.end_param)], False
    if t == "POINT":
        return "point", xyz(e.dxf.location), False
    if t == "TEXT":
        return "text", xyz(e.dxf.insert), False
    if t == "MTEXT":
        return "text", xyz(e.dxf.insert), False
    if t == "INSERT":
        return "block", xyz(e.dxf.insert) + [float(e.dxf.get("xscale", 1.0)), float(e.dxf.get("yscale", 1.0)),
                                             float(e.dxf.get("rotation", 0.0))], False
    return t.lower(), [], False


def main(path):
    doc, auditor = recover.readfile(path)
    out = {"errors": [f"{err.code}: {err.message}" for err in auditor.errors], "entities": []}
    for e in doc.modelspace():
        kind, nums, closed = geometry(e)
        # A line of no length is how MicroStation shows a point.
        if kind == "line" and len(nums) == 8 and nums[0:3] == nums[4:7] and nums[3] == 0.0 and nums[7] == 0.0:
            kind, nums, closed = "point", nums[0:3], False
        item = {"handle": e.dxf.handle, "type": e.dxftype(), "kind": kind, "layer": e.dxf.get("layer", ""),
                "geometry": nums, "closed": closed, "links": links(e), "xdata": xdata_text(e),
                "parts": xdata_parts(e)}
        record = record_text(doc, e)
        if record is not None:
            item["record"] = record
        if e.dxftype() == "MTEXT":
            item["text"] = e.text
            item["mask"] = int(e.dxf.get("bg_fill", 0)) & 1 == 1
        elif e.dxftype() == "TEXT":
            item["text"] = e.dxf.text
        if e.dxftype() == "INSERT":
            item["name"] = e.dxf.name
            item["attribs"] = [{"handle": a.dxf.handle, "tag": a.dxf.tag, "text": a.dxf.text, "links": links(a),
                                "xdata": xdata_text(a)} for a in e.attribs]
        out["entities"].append(item)
    json.dump(out, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
