#!/usr/bin/env python3
"""Writes proj_reference.txt: reference values computed by PROJ (cs2cs and cct of proj-bin) for
every built-in national system, for the datum steps and for whole transformations.

Run from anywhere:  python3 make_proj_reference.py  (needs cs2cs and cct on the PATH).

Row kinds (one case a line, blanks between fields; system names have no blanks except the
UTM names, written with "_" for " "):
  forward SYSTEM LAT LON EASTING NORTHING TOL
      geographic coordinates on the system's own datum to its plane (PROJ: the EPSG CRS from its
      geographic CRS); the test also runs the inverse and the round trip.
  krovak LAT LON EASTING NORTHING TOL
      the plain Krovak projection of S-JTSK (EPSG:4156 -> EPSG:5514, Krovak East North).
  geo DATUM LAT LON LAT_WGS84 LON_WGS84 TOL
      a datum step into the WGS 84 frame, compared in metres.
  transform SOURCE TARGET EASTING NORTHING EASTING2 NORTHING2 TOL
      the whole built-in transformer, 1965 corrections off.
PROJ gives the Polish grids northing first; every row here is easting (longitude) first.
"""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

# Tolerances in metres, each with its reason.
TOL = {
    # Gauss-Krüger with four-term Krüger series against PROJ's exact-series tmerc: both are
    # accurate to well below a millimetre inside a zone ten degrees wide.
    "tmerc": 0.0005,
    # The stereographic systems are defined here as a stereographic projection of the
    # Gauss-Krüger plane of a sphere (the national definition of the 1965 zones and GUGiK-80);
    # PROJ's sterea is EPSG's Oblique Stereographic through Gauss's conformal sphere. The two
    # conformal mappings agree at the centre and part with the fourth power of the distance:
    # about 1 cm at the 250 km edge of a 1965 zone, about 26 cm at the 450 km corners of Poland
    # in GUGiK-80. The tolerances below bound what was measured over each area.
    "sterea": None,  # per system below
    # Krovak against PROJ's krovak: the same formulas, both iterated to full precision.
    "krovak": 0.0005,
    # Datum steps: the same seven parameters as PROJ's Helmert; the 1942 step shifts before it
    # rotates and scales (PROJ does it after), which differs by (M - I) T, under 1 mm.
    "geo": 0.002,
    # Whole transformations on one datum: two projections, each within half a millimetre.
    "transform": 0.001,
}
STEREA_TOL = {"1965/1": 0.015, "1965/2": 0.015, "1965/3": 0.015, "1965/4": 0.015, "GUGiK-80": 0.3}


def frange(a, b, n):
    return [a + (b - a) * i / (n - 1) for i in range(n)]


def grid(lat0, lat1, lon0, lon1, n=4):
    return [(la, lo) for la in frange(lat0, lat1, n) for lo in frange(lon0, lon1, n)]


def run(args, lines):
    out = subprocess.run(args, input="\n".join(lines) + "\n", capture_output=True, text=True, check=True).stdout
    rows = [r.split() for r in out.strip().split("\n")]
    for r in rows:
        if "*" in r or any(v in ("inf", "nan", "-inf") for v in r):
            raise SystemExit("PROJ failed for %s: %s" % (args, r))
    return rows


def cs2cs(src, dst, pts):
    return [(float(r[0]), float(r[1])) for r in run(["cs2cs", "-d", "10", src, dst], ["%.12f %.12f" % p for p in pts])]


def cct(pipeline, pts):
    return [(float(r[0]), float(r[1])) for r in run(["cct", "-d", "10"] + pipeline.split(), ["%.12f %.12f 0 0" % p for p in pts])]


# system name, EPSG code, geographic CRS, kind, area (lat0, lat1, lon0, lon1), northing first?
SYSTEMS = [
    ("1992", "EPSG:2180", "EPSG:4258", "tmerc", (49.0, 54.9, 14.1, 24.1), True),
    ("2000/5", "EPSG:2176", "EPSG:4258", "tmerc", (50.2, 54.5, 14.1, 16.5), True),
    ("2000/6", "EPSG:2177", "EPSG:4258", "tmerc", (49.4, 54.8, 16.5, 19.5), True),
    ("2000/7", "EPSG:2178", "EPSG:4258", "tmerc", (49.1, 54.5, 19.5, 22.5), True),
    ("2000/8", "EPSG:2179", "EPSG:4258", "tmerc", (49.0, 54.4, 22.5, 24.2), True),
    ("1965/1", "EPSG:3120", "EPSG:4179", "sterea", (49.2, 51.5, 19.0, 24.1), True),
    ("1965/2", "EPSG:2172", "EPSG:4179", "sterea", (51.8, 54.4, 19.6, 23.8), True),
    ("1965/3", "EPSG:2173", "EPSG:4179", "sterea", (52.3, 54.9, 14.2, 19.6), True),
    ("1965/4", "EPSG:2174", "EPSG:4179", "sterea", (50.2, 53.0, 14.2, 18.9), True),
    ("1965/5", "EPSG:2175", "EPSG:4179", "tmerc", (49.8, 50.9, 18.4, 19.5), True),
    ("GUGiK-80", "EPSG:3328", "EPSG:4179", "sterea", (49.0, 54.9, 14.1, 24.1), True),
    ("1942/15", "EPSG:3329", "EPSG:4179", "tmerc", (50.2, 54.5, 13.5, 16.5), True),
    ("1942/18", "EPSG:3330", "EPSG:4179", "tmerc", (49.4, 54.8, 16.5, 19.5), True),
    ("1942/21", "EPSG:3331", "EPSG:4179", "tmerc", (49.1, 54.5, 19.5, 22.5), True),
    ("1942/24", "EPSG:3332", "EPSG:4179", "tmerc", (49.0, 54.4, 22.5, 24.2), True),
    ("1942/15(6)", "EPSG:3333", "EPSG:4179", "tmerc", (50.2, 54.5, 12.0, 18.0), True),
    ("1942/21(6)", "EPSG:3334", "EPSG:4179", "tmerc", (49.0, 54.8, 18.0, 24.1), True),
    ("WGS_84_/_UTM_zone_33N", "EPSG:32633", "EPSG:4326", "tmerc", (49.0, 55.0, 12.0, 18.0), False),
    ("WGS_84_/_UTM_zone_34N", "EPSG:32634", "EPSG:4326", "tmerc", (49.0, 55.0, 18.0, 24.0), False),
    ("WGS_84_/_UTM_zone_35N", "EPSG:32635", "EPSG:4326", "tmerc", (49.0, 55.0, 24.0, 30.0), False),
    ("WGS_84_/_UTM_zone_34S", "EPSG:32734", "EPSG:4326", "tmerc", (-40.0, -10.0, 18.0, 24.0), False),
]

# The datum step of the 1942 datum with the full-precision parameters that EPSG:1644 publishes
# rounded to decimetres (position vector, seconds of arc, ppm).
KRASS_HELMERT = ("+proj=helmert +x=33.4297 +y=-146.5746 +z=-76.2865 +rx=-0.35867 +ry=-0.05283 +rz=0.84354 "
                 "+s=-0.84078 +convention=position_vector")


def main():
    out = [l for l in __doc__.strip().split("\n")]
    out = ["# " + l if l else "#" for l in out]
    out.append("# Generated by make_proj_reference.py with PROJ %s." % subprocess.run(
        ["cs2cs"], capture_output=True, text=True).stderr.split("\n")[0].split(",")[0].replace("Rel. ", ""))
    for name, epsg, geog, kind, area, northFirst in SYSTEMS:
        tol = STEREA_TOL[name] if kind == "sterea" else TOL[kind]
        pts = grid(*area)
        res = cs2cs(geog, epsg, pts)
        out.append("")
        out.append("# %s = %s from %s (%s), tolerance %g m" % (name, epsg, geog, kind, tol))
        for (la, lo), (a, b) in zip(pts, res):
            e, n = (b, a) if northFirst else (a, b)
            out.append("forward %s %.10f %.10f %.4f %.4f %g" % (name, la, lo, e, n, tol))

    # Plain Krovak of S-JTSK (East North: easting = -Y, northing = -X).
    pts = grid(47.8, 51.0, 12.2, 22.5)
    res = cs2cs("EPSG:4156", "EPSG:5514", pts)
    out.append("")
    out.append("# Krovak (S-JTSK) = EPSG:5514 from EPSG:4156, tolerance %g m" % TOL["krovak"])
    for (la, lo), (e, n) in zip(pts, res):
        out.append("krovak %.10f %.10f %.4f %.4f %g" % (la, lo, e, n, TOL["krovak"]))

    # Datum steps into the WGS 84 frame.
    out.append("")
    out.append("# 1942 datum (Krasowsky) to WGS 84 by PROJ's Helmert with the parameters of EPSG:1644"
               " written in full, tolerance %g m" % TOL["geo"])
    pts = grid(49.0, 54.9, 14.1, 24.1)
    pipe = ("+proj=pipeline +step +proj=axisswap +order=2,1 +step +proj=unitconvert +xy_in=deg +xy_out=rad "
            "+step +proj=cart +ellps=krass +step " + KRASS_HELMERT + " +step +inv +proj=cart +ellps=WGS84 "
            "+step +proj=unitconvert +xy_in=rad +xy_out=deg +step +proj=axisswap +order=2,1")
    for (la, lo), (la2, lo2) in zip(pts, cct(pipe, pts)):
        out.append("geo Krasowsky %.10f %.10f %.10f %.10f %g" % (la, lo, la2, lo2, TOL["geo"]))
    out.append("")
    out.append("# S-JTSK to WGS 84 = EPSG:5228 to EPSG:4326 (scale 3.5378 ppm), tolerance %g m" % TOL["geo"])
    pts = grid(47.8, 51.0, 12.2, 22.5)
    for (la, lo), (la2, lo2) in zip(pts, cs2cs("EPSG:5228", "EPSG:4326", pts)):
        out.append("geo Bessel %.10f %.10f %.10f %.10f %g" % (la, lo, la2, lo2, TOL["geo"]))

    # Whole transformations on one datum.
    out.append("")
    out.append("# Whole transformations: EPSG:2180 to EPSG:2176..2179, tolerance %g m" % TOL["transform"])
    for zone, epsg, lon0 in (("2000/5", "EPSG:2176", 15), ("2000/6", "EPSG:2177", 18),
                             ("2000/7", "EPSG:2178", 21), ("2000/8", "EPSG:2179", 24)):
        pts92 = cs2cs("EPSG:4258", "EPSG:2180", grid(49.2, 54.6, lon0 - 1.4, min(lon0 + 1.4, 24.1), 3))
        res = cs2cs("EPSG:2180", epsg, pts92)
        for (n, e), (n2, e2) in zip(pts92, res):
            out.append("transform 1992 %s %.4f %.4f %.4f %.4f %g" % (zone, e, n, e2, n2, TOL["transform"]))
    out.append("")
    out.append("# 1992 to the 1942-datum systems through the same Helmert step, tolerance %g m"
               % (TOL["geo"] + TOL["transform"]))
    for name, epsg, geog, kind, area, northFirst in SYSTEMS:
        if geog != "EPSG:4179":
            continue
        ll = grid(*area, 3)
        pts92 = cs2cs("EPSG:4258", "EPSG:2180", ll)
        target = subprocess.run(["projinfo", epsg, "-o", "PROJ", "-q"], capture_output=True, text=True,
                                check=True).stdout.replace("+type=crs", "").replace("+no_defs", "").strip()
        pipe = ("+proj=pipeline +step +proj=axisswap +order=2,1 +step +inv +proj=tmerc +lat_0=0 +lon_0=19 "
                "+k=0.9993 +x_0=500000 +y_0=-5300000 +ellps=GRS80 +step +proj=cart +ellps=GRS80 "
                "+step +inv " + KRASS_HELMERT + " +step +inv +proj=cart +ellps=krass +step "
                + target + " +step +proj=axisswap +order=2,1")
        res = cct(pipe, pts92)
        tol = TOL["geo"] + (STEREA_TOL[name] if kind == "sterea" else TOL["transform"])
        for (n, e), (n2, e2) in zip(pts92, res):
            out.append("transform 1992 %s %.4f %.4f %.4f %.4f %g" % (name, e, n, e2, n2, tol))

    with open(os.path.join(HERE, "proj_reference.txt"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
