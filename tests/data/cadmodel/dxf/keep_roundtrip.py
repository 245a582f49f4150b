r"""A drawing with every kind the CAD model holds, made by ezdxf, and what came back of it.

Usage:
  keep_roundtrip.py make OUT        writes the drawing (AC1015, Polish layer names)
  keep_roundtrip.py compare IN OUT  prints JSON: per kind of IN, how many entities it holds
                                    ("in"), how many of them OUT holds again ("kept": same layer,
                                    same key coordinates within 1e-6, same texts, alignment and
                                    attributes), how many entities of that kind OUT holds
                                    ("out"), and what differed ("detail").
OUT is read with ezdxf's plain reader (ezdxf.readfile): a file it refuses fails the script.
"""
import json
import math
import sys

import ezdxf
from ezdxf.enums import TextEntityAlignment
from ezdxf.lldxf.encoding import decode_dxf_unicode, has_dxf_unicode
from ezdxf.math import OCS, Vec3

TOL = 1e-6

ROADS = "Drogi gminne – żółte"
BUILDINGS = "Budynki_Łódź"
POINTS = "Punkty osnowy ąęś"
TEXTS = "Opisy ŻŹĆŃ"


def make(path):
    doc = ezdxf.new("R2000")
    # Polish names as code-page bytes, as Polish drawings hold them.
    doc.encoding = "cp1250"
    doc.header["$LTSCALE"] = 2.5
    for name, color in ((ROADS, 2), (BUILDINGS, 1), (POINTS, 3), (TEXTS, 7)):
        doc.layers.add(name, color=color)
    msp = doc.modelspace()
    msp.add_line((0, 0), (100, 50), dxfattribs={"layer": ROADS})
    msp.add_point((12.5, 7.25, 3), dxfattribs={"layer": POINTS})
    msp.add_circle((50, 50), 7.5, dxfattribs={"layer": BUILDINGS})
    msp.add_arc((20, 30), 5, 30, 120, dxfattribs={"layer": BUILDINGS})
    msp.add_ellipse((200, 100), major_axis=(10, 5), ratio=0.4, start_param=0.3, end_param=2.5,
                    dxfattribs={"layer": BUILDINGS})
    msp.add_lwpolyline([(0, 0, 0), (10, 0, 0.5), (10, 10, 0), (0, 10, -0.25)], format="xyb", close=True,
                       dxfattribs={"layer": BUILDINGS})
    msp.add_polyline2d([(300, 0), (310, 5), (320, 0)], dxfattribs={"layer": ROADS})
    msp.add_polyline3d([(400, 0, 1), (410, 5, 2), (420, 0, 3)], dxfattribs={"layer": ROADS})
    for k, (align, p2) in enumerate([(TextEntityAlignment.LEFT, None), (TextEntityAlignment.FIT, (40, 3)),
                                     (TextEntityAlignment.ALIGNED, (40, 8)), (TextEntityAlignment.MIDDLE_CENTER, None),
                                     (TextEntityAlignment.TOP_RIGHT, None), (TextEntityAlignment.BOTTOM_CENTER, None),
                                     (TextEntityAlignment.MIDDLE, None), (TextEntityAlignment.CENTER, None)]):
        t = msp.add_text(f"Działka {k} – ŁĄKA", dxfattribs={"layer": TEXTS, "height": 2.0, "rotation": 0.0})
        y = 100 + 10 * k
        t.set_placement((10, y), (p2[0], y) if p2 else None, align=align)
    msp.add_mtext("Opis wielowierszowy\\Pdruga linia", dxfattribs={"layer": TEXTS, "insert": (500, 500),
                                                                    "char_height": 2.5})
    block = doc.blocks.new("PUNKT")
    block.add_circle((0, 0), 0.5)
    block.add_attdef("NR", (0.8, 0.8), dxfattribs={"height": 1.0})
    for k in range(3):
        ref = msp.add_blockref("PUNKT", (600 + 10 * k, 600), dxfattribs={"layer": POINTS})
        ref.add_attrib("NR", f"{1000 + k}", (600.8 + 10 * k, 600.8), dxfattribs={"layer": POINTS, "height": 1.5})
        ref.add_attrib("OPIS", f"słup {k}", (600.8 + 10 * k, 598.5), dxfattribs={"layer": TEXTS, "height": 1.0})
    solid = msp.add_hatch(color=1, dxfattribs={"layer": BUILDINGS})
    solid.paths.add_polyline_path([(700, 0), (760, 0), (760, 40), (700, 40)], is_closed=True, flags=1)
    solid.paths.add_polyline_path([(710, 10), (720, 10), (720, 20), (710, 20)], is_closed=True, flags=0)
    pattern = msp.add_hatch(color=5, dxfattribs={"layer": BUILDINGS})
    pattern.set_pattern_fill("ANSI31", scale=0.5, angle=45)
    pattern.paths.add_polyline_path([(800, 0), (830, 0), (830, 30), (800, 30)], is_closed=True, flags=1)
    msp.add_open_spline([(900, 0), (910, 20), (930, 20), (940, 0), (960, -10)], degree=3,
                        dxfattribs={"layer": ROADS})
    msp.add_rational_spline([(1000, 0), (1000, 10), (990, 10)], weights=[1, math.sqrt(0.5), 1], degree=2,
                            knots=[0, 0, 0, 1, 1, 1], dxfattribs={"layer": ROADS})
    msp.add_spline([(1100, 0), (1110, 8), (1120, 0), (1130, 8)], dxfattribs={"layer": ROADS})
    dim = msp.add_linear_dim(base=(0, -10), p1=(0, 0), p2=(100, 0), dxfattribs={"layer": ROADS})
    dim.render()
    doc.saveas(path)


def text(s):
    s = s or ""
    return decode_dxf_unicode(s) if has_dxf_unicode(s) else s


def close(a, b, tol=TOL):
    return len(a) == len(b) and all(abs(x - y) <= tol for p, q in zip(a, b) for x, y in zip(p, q))


def wcs(e, p):
    return tuple(OCS(e.dxf.get("extrusion", Vec3(0, 0, 1))).to_wcs(Vec3(p)))


def segment_mid(p0, p1, bulge):
    mx, my = (p0[0] + p1[0]) / 2, (p0[1] + p1[1]) / 2
    if bulge == 0:
        return (mx, my)
    dx, dy = p1[0] - p0[0], p1[1] - p0[1]
    return (mx + dy * bulge / 2, my - dx * bulge / 2)


def linear_points(e):
    """Vertices and segment middles of a line-like entity, in world coordinates (2D)."""
    t = e.dxftype()
    if t == "LINE":
        a, b = e.dxf.start, e.dxf.end
        return [tuple(a)[:2], tuple((a + b) / 2)[:2], tuple(b)[:2]], False, [a.z, b.z]
    if t == "LWPOLYLINE":
        pts = [(x, y, b) for x, y, b in e.get_points("xyb")]
        closed = e.closed
        z = [e.dxf.elevation] * len(pts)
    else:
        pts = [(v.dxf.location.x, v.dxf.location.y, v.dxf.get("bulge", 0.0)) for v in e.vertices]
        closed = e.is_closed
        z = [v.dxf.location.z for v in e.vertices]
    out = []
    n = len(pts)
    for i in range(n):
        out.append(pts[i][:2])
        if i + 1 < n or closed:
            out.append(segment_mid(pts[i], pts[(i + 1) % n], pts[i][2]))
    return out, closed, z


def spline_samples(e):
    return [tuple(p) for p in e.construction_tool().approximate(400)]


def dist_to_polyline(p, pts):
    best = math.inf
    for a, b in zip(pts, pts[1:]):
        ax, ay, bx, by = a[0], a[1], b[0], b[1]
        dx, dy = bx - ax, by - ay
        ll = dx * dx + dy * dy
        t = 0 if ll == 0 else max(0, min(1, ((p[0] - ax) * dx + (p[1] - ay) * dy) / ll))
        best = min(best, math.hypot(p[0] - ax - t * dx, p[1] - ay - t * dy))
    return best


def key(e):
    """What must come back of an entity: comparable with same()."""
    t = e.dxftype()
    layer = text(e.dxf.layer)
    if t in ("LINE", "LWPOLYLINE", "POLYLINE"):
        pts, closed, z = linear_points(e)
        return ("linear", layer, pts, closed, [(v,) for v in z])
    if t == "POINT":
        return ("point", layer, [tuple(e.dxf.location)])
    if t == "CIRCLE":
        return ("circle", layer, [wcs(e, e.dxf.center)], e.dxf.radius)
    if t == "ARC":
        c, r, s, en = e.dxf.center, e.dxf.radius, e.dxf.start_angle, e.dxf.end_angle
        sweep = (en - s) % 360.0 or 360.0
        return ("arc", layer, [wcs(e, c + Vec3.from_deg_angle(a, r)) for a in (s, s + sweep / 2, en)], r)
    if t == "ELLIPSE":
        ce = e.construction_tool()
        sweep = (ce.end_param - ce.start_param) % math.tau or math.tau
        mid = list(ce.vertices([ce.start_param + sweep / 2]))[0]
        return ("ellipse", layer, [tuple(ce.start_point), tuple(mid), tuple(ce.end_point), tuple(ce.center)],
                ce.ratio)
    if t == "TEXT":
        return ("text", layer, text(e.dxf.text), e.dxf.halign, e.dxf.valign,
                [tuple(e.dxf.insert)[:2], tuple(e.dxf.get("align_point", e.dxf.insert))[:2]]
                if e.dxf.halign or e.dxf.valign else [tuple(e.dxf.insert)[:2]],
                e.dxf.height, e.dxf.rotation % 360)
    if t == "MTEXT":
        return ("mtext", layer, text(e.plain_text(split=False)), [tuple(e.dxf.insert)[:2]])
    if t == "INSERT":
        attribs = [(text(a.dxf.tag), text(a.dxf.text), text(a.dxf.layer), tuple(a.dxf.insert)[:2], a.dxf.height)
                   for a in e.attribs]
        return ("insert", layer, text(e.dxf.name), [tuple(e.dxf.insert)], sorted(attribs))
    if t == "HATCH":
        boxes = []
        for path in e.paths:
            v = list(path.vertices)
            boxes.append((min(p[0] for p in v), min(p[1] for p in v), max(p[0] for p in v), max(p[1] for p in v)))
        return ("hatch", layer, e.dxf.pattern_name, e.dxf.solid_fill, sorted(boxes))
    if t == "SPLINE":
        return ("spline", layer, spline_samples(e), [tuple(p) for p in e.fit_points],
                [tuple(p) for p in e.control_points], e.dxf.degree)
    return (t.lower(), layer)


def same(a, b):
    if a[0] != b[0] or a[1] != b[1]:
        return False
    kind = a[0]
    if kind == "linear":
        return close(a[2], b[2]) and a[3] == b[3] and close(a[4], b[4])
    if kind in ("point", "circle", "arc", "ellipse"):
        return close(a[2], b[2]) and (len(a) < 4 or abs(a[3] - b[3]) <= TOL)
    if kind == "text":
        return (a[2:5] == b[2:5] and close(a[5], b[5]) and abs(a[6] - b[6]) <= TOL
                and abs((a[7] - b[7] + 180) % 360 - 180) <= TOL)
    if kind == "mtext":
        return a[2] == b[2] and close(a[3], b[3])
    if kind == "insert":
        return (a[2] == b[2] and close(a[3], b[3]) and len(a[4]) == len(b[4])
                and all(x[:3] == y[:3] and close([x[3]], [y[3]]) and abs(x[4] - y[4]) <= TOL
                        for x, y in zip(a[4], b[4])))
    if kind == "hatch":
        return a[2] == b[2] and a[3] == b[3] and close(a[4], b[4])
    if kind == "spline":
        # What came back is the curve as vertices: a spline of degree 1.
        if b[5] != 1 or b[3]:
            return False
        back = b[4]
        if a[4]:
            # The same ends, and the curve within a thousandth of its extent of what came back.
            pa = a[2]
            xs, ys = [p[0] for p in pa], [p[1] for p in pa]
            tol = math.hypot(max(xs) - min(xs), max(ys) - min(ys)) / 1000 * 1.01
            return close([pa[0], pa[-1]], [back[0], back[-1]]) and all(dist_to_polyline(p, back) <= tol for p in pa)
        # Fit points only: the same ends, through every fit point.
        fit = a[3]
        return close([fit[0], fit[-1]], [back[0], back[-1]]) and all(dist_to_polyline(p, back) <= TOL for p in fit)
    return a == b


def compare(inp, out):
    src = ezdxf.readfile(inp)
    dst = ezdxf.readfile(out)
    result = {"audit": [str(e.message) for e in dst.audit().errors],
              "ltscale": dst.header.get("$LTSCALE", 1.0), "kinds": {}}
    outs = [(e.dxftype(), key(e)) for e in dst.modelspace()]
    used = [False] * len(outs)
    for e in src.modelspace():
        kind = e.dxftype()
        entry = result["kinds"].setdefault(kind, {"in": 0, "kept": 0, "out": 0, "detail": []})
        entry["in"] += 1
        k = key(e)
        for i, (_, ko) in enumerate(outs):
            if not used[i] and same(k, ko):
                used[i] = True
                entry["kept"] += 1
                break
        else:
            entry["detail"].append(repr(k)[:300])
    for kind, _ in outs:
        result["kinds"].setdefault(kind, {"in": 0, "kept": 0, "out": 0, "detail": []})["out"] += 1
    result["unmatched_out"] = [repr(k)[:300] for (kind, k), u in zip(outs, used) if not u]
    print(json.dumps(result, ensure_ascii=False))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        compare(sys.argv[2], sys.argv[3])
