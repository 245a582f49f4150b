#!/usr/bin/env python3
"""Writes road.xml (a LandXML surface, an alignment of a line, a clothoid, an arc and a line,
and a profile with a circular and a parabolic vertical curve) and road_expected.txt (station,
easting, northing, elevation at chosen stations), both computed here from the design values.

Run from this folder: python3 make_road.py
"""
import math

STA0 = 1000.0
L1 = 100.0               # first line, heading east
LS, RS = 40.0, 200.0     # clothoid from a straight to radius 200, to the left
LC = 50.0                # arc of radius 200, to the left
L2 = 60.0                # last line


def clothoid(s, theta0, x0, y0, n=20000):
    """Point at s along the clothoid (curvature s / (RS * LS)) by Simpson's rule."""
    if s == 0:
        return x0, y0
    h = s / n
    sx = sy = 0.0
    for j in range(n + 1):
        t = j * h
        w = 1 if j in (0, n) else (4 if j % 2 else 2)
        a = theta0 + t * t / (2 * RS * LS)
        sx += w * math.cos(a)
        sy += w * math.sin(a)
    return x0 + sx * h / 3, y0 + sy * h / 3


P0 = (0.0, 0.0)
P1 = (L1, 0.0)                        # line end, clothoid start
TH_S = LS / (2 * RS)                  # heading at the clothoid's end
P2 = clothoid(LS, 0.0, *P1)
CEN = (P2[0] - RS * math.sin(TH_S), P2[1] + RS * math.cos(TH_S))   # centre to the left
DELTA = LC / RS
TH_C = TH_S + DELTA


def on_arc(s):
    a = TH_S - math.pi / 2 + s / RS
    return CEN[0] + RS * math.cos(a), CEN[1] + RS * math.sin(a)


P3 = on_arc(LC)
P4 = (P3[0] + L2 * math.cos(TH_C), P3[1] + L2 * math.sin(TH_C))
# The clothoid's PI: where the tangents at its start and end meet.
u = (P2[1] - P1[1] - math.tan(TH_S) * (P2[0] - P1[0])) / (0 - math.tan(TH_S))
PI_S = (P1[0] + u, P1[1])


def horizontal(sta):
    s = sta - STA0
    if s <= L1:
        return s, 0.0
    s -= L1
    if s <= LS:
        return clothoid(s, 0.0, *P1)
    s -= LS
    if s <= LC:
        return on_arc(s)
    s -= LC
    return P3[0] + s * math.cos(TH_C), P3[1] + s * math.sin(TH_C)


# Profile: PVIs (station, elevation); a circular curve R 2000, L 40 at the second, a parabola
# L 60 at the third.
PV = [(1000.0, 100.0), (1080.0, 102.0), (1170.0, 99.0), (1250.0, 101.0)]
R_V = 2000.0
# The arc's length follows from its radius and the change of direction between the grades.
L_V = R_V * (math.atan2(PV[1][1] - PV[0][1], PV[1][0] - PV[0][0]) - math.atan2(PV[2][1] - PV[1][1], PV[2][0] - PV[1][0]))
L_P = 60.0


def unit(a, b):
    d = math.hypot(b[0] - a[0], b[1] - a[1])
    return (b[0] - a[0]) / d, (b[1] - a[1]) / d


T_V = R_V * math.tan(L_V / (2 * R_V))
u1 = unit(PV[0], PV[1])
u2 = unit(PV[1], PV[2])
BVC = (PV[1][0] - T_V * u1[0], PV[1][1] - T_V * u1[1])
EVC = (PV[1][0] + T_V * u2[0], PV[1][1] + T_V * u2[1])
VCEN = (BVC[0] + R_V * u1[1], BVC[1] - R_V * u1[0])   # right of the grade: a crest
g2 = (PV[2][1] - PV[1][1]) / (PV[2][0] - PV[1][0])
g3 = (PV[3][1] - PV[2][1]) / (PV[3][0] - PV[2][0])
P_BVC = PV[2][0] - L_P / 2


def elevation(sta):
    if BVC[0] <= sta <= EVC[0]:
        return VCEN[1] + math.sqrt(R_V ** 2 - (sta - VCEN[0]) ** 2)
    if P_BVC <= sta <= PV[2][0] + L_P / 2:
        x = sta - P_BVC
        return PV[2][1] - g2 * L_P / 2 + g2 * x + (g3 - g2) * x * x / (2 * L_P)
    for (s1, e1), (s2, e2) in zip(PV, PV[1:]):
        if s1 <= sta <= s2:
            return e1 + (e2 - e1) * (sta - s1) / (s2 - s1)
    raise ValueError(sta)


def ne(p):
    """LandXML writes northing first."""
    return "%.4f %.4f" % (p[1], p[0])


surface = """  <Surfaces>
    <Surface name="Teren żółw &amp; co">
      <Definition surfType="TIN">
        <Pnts>
          <P id="1">5000 3000 100</P>
          <P id="2">5000 3010 101</P>
          <P id="3">5010 3000 102</P>
          <P id="4">5010.5 3010.25 103.125</P>
        </Pnts>
        <Faces>
          <F>1 2 3</F>
          <F>2 4 3</F>
        </Faces>
      </Definition>
    </Surface>
  </Surfaces>
"""

alignment = f"""  <Alignments>
    <Alignment name="Oś główna" length="250" staStart="{STA0:.1f}">
      <CoordGeom>
        <Line staStart="0" length="{L1}">
          <Start>{ne(P0)}</Start>
          <End>{ne(P1)}</End>
        </Line>
        <Spiral length="{LS}" radiusStart="INF" radiusEnd="{RS}" rot="ccw" spiType="clothoid">
          <Start>{ne(P1)}</Start>
          <PI>{ne(PI_S)}</PI>
          <End>{ne(P2)}</End>
        </Spiral>
        <Curve rot="ccw" radius="{RS}" length="{LC}">
          <Start>{ne(P2)}</Start>
          <Center>{ne(CEN)}</Center>
          <End>{ne(P3)}</End>
        </Curve>
        <Line length="{L2}">
          <Start>{ne(P3)}</Start>
          <End>{ne(P4)}</End>
        </Line>
      </CoordGeom>
      <Profile name="Profil">
        <ProfSurf name="Teren"><PntList2D>1000 99 1250 100</PntList2D></ProfSurf>
        <ProfAlign name="Niweleta">
          <PVI>{PV[0][0]} {PV[0][1]}</PVI>
          <CircCurve length="{L_V:.6f}" radius="{R_V}">{PV[1][0]} {PV[1][1]}</CircCurve>
          <ParaCurve length="{L_P}">{PV[2][0]} {PV[2][1]}</ParaCurve>
          <PVI>{PV[3][0]} {PV[3][1]}</PVI>
        </ProfAlign>
      </Profile>
    </Alignment>
  </Alignments>
"""

with open("road.xml", "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
    f.write('<LandXML xmlns="http://www.landxml.org/schema/LandXML-1.2" version="1.2">\n')
    f.write('  <Units><Metric linearUnit="meter"/></Units>\n')
    f.write(surface)
    f.write(alignment)
    f.write('</LandXML>\n')

stations = [1000, 1050, 1062, 1080, 1095, 1100, 1120, 1140, 1165, 1170, 1185, 1200, 1230, 1250]
with open("road_expected.txt", "w") as f:
    f.write("# station easting northing elevation, from make_road.py\n")
    for s in stations:
        x, y = horizontal(s)
        f.write("%.1f %.6f %.6f %.6f\n" % (s, x, y, elevation(s)))
