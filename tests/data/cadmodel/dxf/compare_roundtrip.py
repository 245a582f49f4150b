r"""Compares with ezdxf what matters to a user in a DXF drawing and in the same drawing after our
reader and writer: block names and the references to them, layers, linetype patterns, hatches
with their holes, the start, middle and end points of curves in world coordinates, and texts.

Usage: compare_roundtrip.py IN OUT
Prints one line per check ("ok NAME" or "MISMATCH NAME: ..."); exit code 0 when all agree.
"""
import math
import sys

import ezdxf
from ezdxf import recover
from ezdxf.lldxf.encoding import decode_dxf_unicode, has_dxf_unicode
from ezdxf.math import OCS, Vec3

TOL = 1e-6

mismatches = []


def check(name, ok, detail=""):
    print(("ok " if ok else "MISMATCH ") + name + ("" if ok else ": " + detail))
    if not ok:
        mismatches.append(name)


def text(s):
    """A string with "\\U+XXXX" escapes decoded (AC1015 files escape what their code page lacks)."""
    s = s or ""
    return decode_dxf_unicode(s) if has_dxf_unicode(s) else s


def close(a, b, tol=TOL):
    return all(abs(x - y) <= tol for x, y in zip(a, b))


def wcs(entity, point):
    return OCS(entity.dxf.get("extrusion", Vec3(0, 0, 1))).to_wcs(Vec3(point))


# -- curves --------------------------------------------------------------------------------

def arc_points(e):
    c, r = e.dxf.center, e.dxf.radius
    start, end = e.dxf.start_angle, e.dxf.end_angle
    sweep = (end - start) % 360.0 or 360.0
    pts = [c + Vec3.from_deg_angle(a, r) for a in (start, start + sweep / 2, end)]
    p = [wcs(e, v) for v in pts]
    return ("arc", sorted([tuple(p[0]), tuple(p[2])]), [tuple(p[1])], e.dxf.radius)


def circle_points(e):
    return ("circle", [tuple(wcs(e, e.dxf.center))], [], e.dxf.radius)


def ellipse_points(e):
    ce = e.construction_tool()
    s, t = ce.start_param, ce.end_param
    sweep = (t - s) % math.tau or math.tau
    mid = list(ce.vertices([s + sweep / 2]))[0]
    ends = sorted([tuple(ce.start_point), tuple(ce.end_point)])
    return ("ellipse", ends, [tuple(mid), tuple(ce.center)], ce.ratio)


def segment_mid(p0, p1, bulge):
    """The middle of a straight or bulged segment in object coordinates."""
    mx, my = (p0[0] + p1[0]) / 2, (p0[1] + p1[1]) / 2
    if bulge == 0:
        return Vec3(mx, my, 0)
    dx, dy = p1[0] - p0[0], p1[1] - p0[1]
    # a counter-clockwise arc (positive bulge) lies to the right of its chord
    return Vec3(mx + dy * bulge / 2, my - dx * bulge / 2, 0)


def polyline_points(e):
    """Per segment: start, middle and end in world coordinates."""
    if e.dxftype() == "LINE":
        a, b = Vec3(e.dxf.start), Vec3(e.dxf.end)
        return ("line", [tuple(a), tuple((a + b) / 2), tuple(b)], [], 0)
    if e.dxftype() == "LWPOLYLINE":
        pts = list(e.get_points("xyb"))
        elevation = e.dxf.elevation
        ocs = OCS(e.dxf.extrusion)
        n = len(pts)
        segs = n if e.closed else n - 1
        out = []
        for i in range(segs):
            p0, p1 = pts[i], pts[(i + 1) % n]
            mid = segment_mid(p0, p1, p0[2])
            for v in (Vec3(p0[0], p0[1], elevation), Vec3(mid.x, mid.y, elevation), Vec3(p1[0], p1[1], elevation)):
                out.append(tuple(ocs.to_wcs(v)))
        return ("line", out, [], 0)
    # POLYLINE
    pts = [Vec3(v.dxf.location) for v in e.vertices]
    if e.is_2d_polyline:
        ocs = OCS(e.dxf.extrusion)
        pts = [ocs.to_wcs(p) for p in pts]
    n = len(pts)
    segs = n if e.is_closed else n - 1
    out = []
    for i in range(segs):
        a, b = pts[i], pts[(i + 1) % n]
        out += [tuple(a), tuple((a + b) / 2), tuple(b)]
    return ("line", out, [], 0)


CURVES = {"ARC": arc_points, "CIRCLE": circle_points, "ELLIPSE": ellipse_points,
          "LINE": polyline_points, "LWPOLYLINE": polyline_points, "POLYLINE": polyline_points}


def category(e):
    t = e.dxftype()
    if t in ("LINE", "LWPOLYLINE", "POLYLINE"):
        return "line"
    if t in ("TEXT", "MTEXT"):
        return "text"
    return t.lower()


def hatch_summary(h):
    """Per boundary path: its bounding box from a fine flattening, in world coordinates."""
    paths = []
    ocs = OCS(h.dxf.extrusion)
    for path in h.paths:
        pts = []
        if path.type == ezdxf.entities.boundary_paths.BoundaryPathType.POLYLINE:
            v = list(path.vertices)
            for i in range(len(v)):
                a, b = v[i], v[(i + 1) % len(v)]
                pts.append((a[0], a[1]))
                m = segment_mid(a, b, a[2] if len(a) > 2 else 0)
                pts.append((m.x, m.y))
        else:
            for edge in path.edges:
                if edge.type == ezdxf.entities.boundary_paths.EdgeType.LINE:
                    pts += [tuple(edge.start), tuple(edge.end)]
                elif edge.type == ezdxf.entities.boundary_paths.EdgeType.ARC:
                    c, r = edge.center, edge.radius
                    sweep = (edge.end_angle - edge.start_angle) % 360 or 360
                    for k in range(5):
                        a = math.radians(edge.start_angle + sweep * k / 4)
                        pts.append((c[0] + r * math.cos(a), c[1] + r * math.sin(a)))
        w = [ocs.to_wcs(Vec3(x, y, h.dxf.elevation.z)) for x, y in pts]
        paths.append((min(p.x for p in w), min(p.y for p in w), max(p.x for p in w), max(p.y for p in w)))
    return sorted(paths)


# -- documents -----------------------------------------------------------------------------

def summary(path):
    doc, auditor = recover.readfile(path)
    s = {}
    s["blocks"] = {}
    for b in doc.blocks:
        name = text(b.name)
        if name.lower().startswith(("*model_space", "*paper_space")):
            continue
        s["blocks"][name] = sorted(category(e) for e in b)
    s["inserts"] = []
    for layout in [doc.modelspace()] + [b for b in doc.blocks if not b.name.startswith("*")]:
        for e in layout.query("INSERT"):
            s["inserts"].append((text(e.dxf.name), tuple(round(c, 6) for c in e.dxf.insert),
                                 round(e.dxf.xscale, 9), round(e.dxf.yscale, 9),
                                 round(e.dxf.rotation % 360.0, 6), round(e.dxf.get("ltscale", 1.0), 3)))
    s["inserts"].sort()
    s["layers"] = {text(l.dxf.name): (l.color, l.dxf.get("lineweight", -3)) for l in doc.layers}
    s["linetypes"] = {}
    for lt in doc.linetypes:
        name = text(lt.dxf.name)
        if name.upper() in ("BYLAYER", "BYBLOCK", "CONTINUOUS"):
            continue
        tags = lt.pattern_tags.tags if lt.pattern_tags.tags is not None else []
        s["linetypes"][name] = [t.value for t in tags if t.code == 49]
    msp = doc.modelspace()
    s["curves"] = [CURVES[e.dxftype()](e) + (text(e.dxf.linetype).upper(), round(e.dxf.get("ltscale", 1.0), 3))
                   for e in msp if e.dxftype() in CURVES and not (e.dxftype() == "POLYLINE" and e.is_poly_face_mesh)]
    s["hatches"] = [hatch_summary(e) for e in msp.query("HATCH")]
    s["texts"] = [text(e.plain_text()) if e.dxftype() == "TEXT" else text(e.plain_text(split=False))
                  for e in msp if e.dxftype() in ("TEXT", "MTEXT")]
    return s


def compare(a, b):
    # names and references
    check("block names", set(a["blocks"]) == set(b["blocks"]),
          f"in {sorted(a['blocks'])} out {sorted(b['blocks'])}")
    for name, kinds in a["blocks"].items():
        check(f"block {name} contents", b["blocks"].get(name) == kinds, f"in {kinds} out {b['blocks'].get(name)}")
    check("references to blocks", a["inserts"] == b["inserts"], f"in {a['inserts']} out {b['inserts']}")
    check("every reference has its block", all(i[0] in b["blocks"] for i in b["inserts"]),
          f"{[i[0] for i in b['inserts'] if i[0] not in b['blocks']]}")
    for name, props in a["layers"].items():
        check(f"layer {name}", b["layers"].get(name) == props, f"in {props} out {b['layers'].get(name)}")
    # linetype patterns (the writer keeps 4 decimals)
    for name, pattern in a["linetypes"].items():
        got = b["linetypes"].get(name)
        check(f"linetype {name}", got is not None and len(got) == len(pattern) and close(got, pattern, 1e-4),
              f"in {pattern} out {got}")
    # curves: start, middle and end points in world coordinates
    check("curve count", len(a["curves"]) == len(b["curves"]), f"in {len(a['curves'])} out {len(b['curves'])}")
    for k, (ca, cb) in enumerate(zip(a["curves"], b["curves"])):
        same = ca[0] == cb[0] and len(ca[1]) == len(cb[1]) and len(ca[2]) == len(cb[2])
        same = same and all(close(p, q) for p, q in zip(ca[1] + ca[2], cb[1] + cb[2]))
        same = same and abs(ca[3] - cb[3]) <= TOL
        check(f"curve {k} ({ca[0]}) points", same, f"in {ca[:4]} out {cb[:4]}")
        check(f"curve {k} ({ca[0]}) linetype", ca[4:] == cb[4:], f"in {ca[4:]} out {cb[4:]}")
    # hatches: one per hatch, with as many boundary paths (outline and holes) in the same places
    check("hatch count", len(a["hatches"]) == len(b["hatches"]), f"in {len(a['hatches'])} out {len(b['hatches'])}")
    for k, (ha, hb) in enumerate(zip(a["hatches"], b["hatches"])):
        check(f"hatch {k} holes", len(ha) == len(hb), f"in {len(ha)} paths out {len(hb)}")
        check(f"hatch {k} paths", len(ha) == len(hb) and all(close(p, q, 1e-6) for p, q in zip(ha, hb)),
              f"in {ha} out {hb}")
    # texts
    check("text count", len(a["texts"]) == len(b["texts"]), f"in {len(a['texts'])} out {len(b['texts'])}")
    for k, (ta, tb) in enumerate(zip(a["texts"], b["texts"])):
        check(f"text {k}", ta == tb, f"in {ta[:60]!r}... ({len(ta)}) out {tb[:60]!r}... ({len(tb)})")


if __name__ == "__main__":
    compare(summary(sys.argv[1]), summary(sys.argv[2]))
    print(f"{len(mismatches)} mismatches")
    sys.exit(1 if mismatches else 0)
