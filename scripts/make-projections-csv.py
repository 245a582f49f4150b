#!/usr/bin/env python3
"""Builds the shipped coordinate-system catalogue data/coords/Projections.csv from PROJ's own
database (proj.db, read with sqlite3) and its command-line tools (projinfo, cs2cs).

Every row takes its PROJ definition from projinfo and its projected rectangle from the area of
use that proj.db records for the EPSG code, carried into the system with cs2cs along the edges of
the area. Where PROJ's definition carries no datum shift, the script adds one: the Pulkovo
1942(58) systems (1965 zones, GUGiK-80, 1942 zones) get the datum step that the built-in
transformer uses for the Krasowsky ellipsoid; other systems get the most accurate Helmert
transformation to WGS 84 that proj.db knows for their datum.

The order of the rows is a priority order: a point is given the first enabled system whose
rectangle contains it, and several rectangles overlap (1992 and GUGiK-80; the 2000 zones and
the 1942 3-degree zones, which share their false eastings; the 1965 zones, the 1942 6-degree
zones and German Gauss-Krueger zones). The Polish systems in use today come first, then the
older Polish systems, then UTM, then the neighbouring countries, and geographic systems last.
The 1965 zones come before 1992: the rectangle of zone 5 reaches into the one of 1992 only where
1992 has nothing but the sea. The areas of use of projected systems are cut to the region
(latitude 44 to 57, longitude 5 to 41), so that UTM zones do not claim half the globe.

Usage: scripts/make-projections-csv.py [proj.db] > data/coords/Projections.csv
The output is UTF-8 with CR LF line ends, written exactly as the catalogue writer writes it.
"""
import math
import sqlite3
import subprocess
import sys

PROJ_DB = sys.argv[1] if len(sys.argv) > 1 else '/usr/share/proj/proj.db'

PL, CZ, SK, DE, LT, UA = 'Polska', 'Czechy', 'Słowacja', 'Niemcy', 'Litwa', 'Ukraina'

# The datum step of the built-in transformer from the Krasowsky ellipsoid (1942 datum) to the
# WGS 84 frame: a shift followed by a 3x3 correction, which is a position-vector Helmert
# transformation with these rotations (radians) and scale (parts of one).
KRASOWSKY_SHIFT = (33.4297, -146.5746, -76.2865)
KRASOWSKY_RX = 1.73888389e-6 * -1.0
KRASOWSKY_RY = -2.5614575e-7
KRASOWSKY_RZ = 4.08959962e-6
KRASOWSKY_S = -8.4078048e-7
ARCSEC = 180.0 / math.pi * 3600.0

PULKOVO_1942_58 = 4179

# The region whose systems the catalogue serves (south, west, north, east in degrees).
REGION = (44.0, 5.0, 57.0, 41.0)

# (name, EPSG code, countries, enabled). Built-in national systems carry their built-in names.
ROWS = [
    ('2000/5', 2176, [PL], True),
    ('2000/6', 2177, [PL], True),
    ('2000/7', 2178, [PL], True),
    ('2000/8', 2179, [PL], True),
    ('1965/1', 3120, [PL], True),
    ('1965/2', 2172, [PL], True),
    ('1965/3', 2173, [PL], True),
    ('1965/4', 2174, [PL], True),
    ('1965/5', 2175, [PL], True),
    ('1992', 2180, [PL], True),
    ('GUGiK-80', 3328, [PL], True),
    ('1942/15', 3329, [PL], True),
    ('1942/18', 3330, [PL], True),
    ('1942/21', 3331, [PL], True),
    ('1942/24', 3332, [PL], True),
    ('1942/15(6)', 3333, [PL], True),
    ('1942/21(6)', 3334, [PL], True),
    (None, 32633, [PL, DE, CZ], True),
    (None, 32634, [PL, SK, LT], True),
    (None, 32632, [DE], False),
    (None, 32635, [LT, UA], False),
    (None, 25832, [DE], False),
    (None, 25833, [PL, DE, CZ], False),
    (None, 5514, [CZ, SK], False),
    (None, 8353, [SK], False),
    (None, 31466, [DE], False),
    (None, 31467, [DE], False),
    (None, 31468, [DE], False),
    (None, 31469, [DE], False),
    (None, 3346, [LT], False),
    (None, 6381, [UA], False),
    (None, 6382, [UA], False),
    (None, 6383, [UA], False),
    (None, 6384, [UA], False),
    (None, 6385, [UA], False),
    (None, 6386, [UA], False),
    (None, 6387, [UA], False),
    (None, 5562, [UA], False),
    (None, 5563, [UA], False),
    (None, 5564, [UA], False),
    (None, 5565, [UA], False),
    ('WGS 84', 4326, [PL, CZ, SK, DE, LT, UA], True),
    ('ETRS89', 4258, [PL, CZ, SK, DE, LT, UA], False),
]


def fmt(value):
    """A number as the catalogue writer writes it: shortest text of up to 15 digits."""
    text = '%.15g' % value
    if 'e' in text:
        mantissa, exponent = text.split('e')
        text = '%sE%d' % (mantissa, int(exponent))
    return text


def join_csv(values):
    """Values joined by commas; a value holding a comma is enclosed in double quotes."""
    return ','.join('"%s"' % v if ',' in v else v for v in values)


def proj_string(code):
    out = subprocess.run(['projinfo', 'EPSG:%d' % code, '-o', 'PROJ', '-q'], check=True,
                         capture_output=True, text=True).stdout.strip()
    return out.replace(' +type=crs', '')


def crs_info(db, code):
    """(name, geodetic CRS code or None for a geographic system, area of use)."""
    row = db.execute("select name, geodetic_crs_code from projected_crs where auth_name='EPSG' and code=?",
                     (str(code),)).fetchone()
    table = 'projected_crs'
    if row is None:
        row = db.execute("select name, NULL from geodetic_crs where auth_name='EPSG' and code=?",
                         (str(code),)).fetchone()
        table = 'geodetic_crs'
    if row is None:
        sys.exit('EPSG:%d is not in %s' % (code, PROJ_DB))
    area = db.execute("""select e.south_lat, e.west_lon, e.north_lat, e.east_lon from usage u
                         join extent e on e.auth_name = u.extent_auth_name and e.code = u.extent_code
                         where u.object_table_name = ? and u.object_auth_name = 'EPSG' and u.object_code = ?""",
                      (table, str(code))).fetchone()
    return row[0], (int(row[1]) if row[1] is not None else None), area


def best_helmert_to_wgs84(db, geodetic_code):
    """+towgs84 parameters of the most accurate Helmert transformation to WGS 84, or None."""
    rows = db.execute("""select method_code, tx, ty, tz, rx, ry, rz, scale_difference, accuracy
                         from helmert_transformation where source_crs_auth_name = 'EPSG' and source_crs_code = ?
                         and target_crs_auth_name = 'EPSG' and target_crs_code = '4326' and deprecated = 0
                         and method_code in ('9603', '9606', '9607')
                         order by accuracy is null, accuracy""", (str(geodetic_code),)).fetchall()
    if not rows:
        return None
    method, tx, ty, tz, rx, ry, rz, s, _ = rows[0]
    rx, ry, rz, s = rx or 0.0, ry or 0.0, rz or 0.0, s or 0.0
    if method == '9607':  # coordinate frame rotation: PROJ's +towgs84 wants position vector
        rx, ry, rz = -rx, -ry, -rz
    return [tx, ty, tz, rx, ry, rz, s]


def with_datum_shift(db, definition, geodetic_code):
    if geodetic_code is None or '+towgs84=' in definition or '+datum=' in definition or '+nadgrids=' in definition:
        return definition
    if geodetic_code == PULKOVO_1942_58:
        params = list(KRASOWSKY_SHIFT) + [KRASOWSKY_RX * ARCSEC, KRASOWSKY_RY * ARCSEC, KRASOWSKY_RZ * ARCSEC,
                                          KRASOWSKY_S * 1e6]
    else:
        params = best_helmert_to_wgs84(db, geodetic_code)
        if params is None:
            return definition
    towgs84 = '+towgs84=' + ','.join('%.10g' % p for p in params)
    return definition.replace(' +units=', ' %s +units=' % towgs84, 1)


def projected_rectangle(definition, area):
    """(NMIN, EMIN, NMAX, EMAX) of the area of use carried into the system, whole metres outward."""
    south, west = max(area[0], REGION[0]), max(area[1], REGION[1])
    north, east = min(area[2], REGION[2]), min(area[3], REGION[3])
    if south >= north or west >= east:  # an area wholly outside the region stays as it is
        south, west, north, east = area
    steps = 64
    points = []
    for i in range(steps + 1):
        t = i / steps
        lon = west + (east - west) * t
        lat = south + (north - south) * t
        points += [(lon, south), (lon, north), (west, lat), (east, lat)]
    text = ''.join('%.9f %.9f\n' % p for p in points)
    out = subprocess.run(['cs2cs', '-f', '%.4f', '+proj=longlat', '+datum=WGS84', '+no_defs', '+to']
                         + definition.split(), input=text, check=True, capture_output=True, text=True).stdout
    es, ns = [], []
    for line in out.splitlines():
        e, n = line.split()[:2]
        es.append(float(e))
        ns.append(float(n))
    return (math.floor(min(ns)), math.floor(min(es)), math.ceil(max(ns)), math.ceil(max(es)))


def main():
    db = sqlite3.connect('file:%s?mode=ro' % PROJ_DB, uri=True)
    lines = ['NAME,ENABLED,EPSG,COUNTRIES,NMIN,EMIN,NMAX,EMAX,PROJ4DEF,CUSTOMPARAMS']
    for name, code, countries, enabled in ROWS:
        epsg_name, geodetic_code, area = crs_info(db, code)
        definition = with_datum_shift(db, proj_string(code), geodetic_code)
        if geodetic_code is None:  # geographic: the rectangle in degrees, latitude as N
            south, west, north, east = area
            rect = (south, west, north, east)
        else:
            rect = projected_rectangle(definition, area)
        lines.append(join_csv([name or epsg_name, '1' if enabled else '0', str(code), ','.join(countries)]
                              + [fmt(v) for v in rect] + [definition, '']))
    sys.stdout.buffer.write(('\r\n'.join(lines) + '\r\n').encode('utf-8'))


if __name__ == '__main__':
    main()
