#!/usr/bin/env python3
"""Writes a county-size national base-map GML file of the 2021 model for the base-map benchmark.

The file holds, in blocks of one street each: buildings (polygons, every fifth with a
courtyard) with their address objects, water conduits whose course bends in a circular arc and
which list their height points, the height points, slopes, and a cartographic presentation
object (PrezentacjaGraficzna) for each building, conduit and height point, with labels (
justification, rotation, a leader line). Presentations refer to their objects by xlink:href in
the three forms files use: "#id", "id" and the national identifier. Coordinates are easting
first (the collection's description says "Ukl.Mat."). The seed is fixed, so one size always
gives the same bytes; the output is never committed.

    gen-basemap-gml.py OUT.gml [--size-mb 300] [--seed 2021]
"""
import argparse
import random

HEADER = """<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink"
    xmlns:ot="urn:gugik:specyfikacje:gmlas:bazaDanychObiektowTopograficznych500:2.0"
    xmlns:ges="urn:gugik:specyfikacje:gmlas:gesut:2.0"
    xmlns:egb="urn:gugik:specyfikacje:gmlas:ewidencjaGruntowBudynkow:2.0" gml:id="fc_basemap">
  <gml:description>Ukl.Mat.</gml:description>
"""
FOOTER = "</gml:FeatureCollection>\n"
KST = ["m", "g", "h", "i", "n", "t"]


def f(v):
    return "%.2f" % v


def block(rnd, n):
    x0 = 6500000.0 + (n % 400) * 120.0
    y0 = 5600000.0 + (n // 400) * 120.0
    out = []
    ns = "PL.PZGiK.1465.BDOT500"
    # Buildings with their addresses and presentations.
    for b in range(6):
        bx, by = x0 + 10 + (b % 3) * 35, y0 + 10 + (b // 3) * 40
        w, h = 15 + rnd.random() * 10, 12 + rnd.random() * 10
        bid = "B%d_%d" % (n, b)
        ring = [(bx, by), (bx, by + h), (bx + w, by + h), (bx + w, by), (bx, by)]
        interior = ""
        if b == 0:
            hole = [(bx + 3, by + 3), (bx + 8, by + 3), (bx + 8, by + 7), (bx + 3, by + 7), (bx + 3, by + 3)]
            interior = "<gml:interior><gml:LinearRing><gml:posList>%s</gml:posList></gml:LinearRing></gml:interior>" % \
                " ".join(f(c) for p in hole for c in p)
        out.append("""  <gml:featureMember><egb:EGB_Budynek gml:id="%s"><egb:geometria><gml:Polygon gml:id="%sP"><gml:exterior><gml:LinearRing><gml:posList>%s</gml:posList></gml:LinearRing></gml:exterior>%s</gml:Polygon></egb:geometria><egb:rodzajWgKST>%s</egb:rodzajWgKST><egb:liczbaKondygnacjiNadziemnych>%d</egb:liczbaKondygnacjiNadziemnych><egb:adresBudynku xlink:href="#A%s"/></egb:EGB_Budynek></gml:featureMember>
  <gml:featureMember><egb:EGB_AdresNieruchomosci gml:id="A%s"><egb:numerPorzadkowy>%d</egb:numerPorzadkowy><egb:nazwaUlicy>Żółkiewskiego</egb:nazwaUlicy></egb:EGB_AdresNieruchomosci></gml:featureMember>
  <gml:featureMember><ot:PrezentacjaGraficzna gml:id="K%s"><ot:obiektPrzedstawiany xlink:href="#%s"/><ot:geometria><gml:Point gml:id="K%sP"><gml:pos>%s %s</gml:pos></gml:Point></ot:geometria><ot:etykieta><ot:Etykieta><ot:justyfikacja>5</ot:justyfikacja><ot:katObrotu>%s</ot:katObrotu></ot:Etykieta></ot:etykieta><ot:etykieta><ot:Etykieta><ot:justyfikacja>2</ot:justyfikacja></ot:Etykieta></ot:etykieta></ot:PrezentacjaGraficzna></gml:featureMember>
""" % (bid, bid, " ".join(f(c) for p in ring for c in p), interior, rnd.choice(KST), rnd.randint(1, 5), bid,
            bid, rnd.randint(1, 200), bid, bid, bid, f(bx + w / 2), f(by + h / 2), "%.3f" % (rnd.random() * 3)))
    # A water conduit along the street with a bend, its height points and their presentations.
    for c in range(2):
        cid = "%s_W%dx%d_2021" % (ns.replace("BDOT500", "GESUT"), n, c)
        local = "W%dx%d" % (n, c)
        yy = y0 + 95 + c * 6
        pts = [(x0, yy), (x0 + 50, yy)]
        arc = [(x0 + 50, yy), (x0 + 57.0710678, yy + 2.9289322), (x0 + 60, yy + 10)]
        hps = ["R%d_%d_%d" % (n, c, k) for k in range(3)]
        out.append("""  <gml:featureMember><ges:GES_PrzewodWodociagowy gml:id="%s"><ges:geometria><gml:Curve gml:id="%sC"><gml:segments><gml:LineStringSegment><gml:posList>%s</gml:posList></gml:LineStringSegment><gml:Arc interpolation="circularArc3Points"><gml:posList>%s</gml:posList></gml:Arc></gml:segments></gml:Curve></ges:geometria><ges:srednica>%d</ges:srednica><ges:status>istniejacy</ges:status>%s</ges:GES_PrzewodWodociagowy></gml:featureMember>
  <gml:featureMember><ot:PrezentacjaGraficzna gml:id="K%s"><ot:obiektPrzedstawiany xlink:href="urn:pzgik:id:PL.PZGiK.1465.GESUT:%s"/><ot:geometria><gml:Point gml:id="K%sP"><gml:pos>%s %s</gml:pos></gml:Point></ot:geometria><ot:etykieta><ot:Etykieta><ot:justyfikacja>7</ot:justyfikacja><ot:odnosnik><gml:LineString gml:id="K%sL"><gml:posList>%s %s %s %s</gml:posList></gml:LineString></ot:odnosnik></ot:Etykieta></ot:etykieta></ot:PrezentacjaGraficzna></gml:featureMember>
""" % (cid, cid, " ".join(f(v) for p in pts for v in p), " ".join("%.7f" % v for p in arc for v in p),
            rnd.choice([90, 110, 160, 225]), "".join('<ges:rzednaObiektu xlink:href="#%s"/>' % h for h in hps),
            local, local, local, f(x0 + 20), f(yy + 3), local, f(x0 + 20), f(yy), f(x0 + 20), f(yy + 3)))
        for k, hp in enumerate(hps):
            hx = x0 + 10 + k * 15
            out.append("""  <gml:featureMember><ges:GES_Rzedna gml:id="%s"><ges:geometria><gml:Point gml:id="%sP"><gml:pos>%s %s</gml:pos></gml:Point></ges:geometria><ges:rzednaGory>%.3f</ges:rzednaGory></ges:GES_Rzedna></gml:featureMember>
  <gml:featureMember><ot:PrezentacjaGraficzna gml:id="K%s"><ot:obiektPrzedstawiany xlink:href="%s"/><ot:geometria><gml:Point gml:id="K%sP"><gml:pos>%s %s</gml:pos></gml:Point></ot:geometria><ot:katObrotu>%.3f</ot:katObrotu><ot:etykieta><ot:Etykieta><ot:justyfikacja>1</ot:justyfikacja></ot:Etykieta></ot:etykieta></ot:PrezentacjaGraficzna></gml:featureMember>
""" % (hp, hp, f(hx), f(yy), 100 + rnd.random() * 20, hp, hp, hp, f(hx + 1), f(yy + 1), rnd.random() * 6))
    # A slope with its crest points.
    sid = "S%d" % n
    sl = [(x0 + 5, y0 + 110), (x0 + 45, y0 + 110), (x0 + 45, y0 + 116), (x0 + 5, y0 + 116)]
    out.append("""  <gml:featureMember><ot:OT_Skarpa gml:id="%s"><ot:geometria><gml:LineString gml:id="%sL"><gml:posList>%s</gml:posList></gml:LineString></ot:geometria><ot:poczatekGorySkarpy><gml:Point gml:id="%sA"><gml:pos>%s %s</gml:pos></gml:Point></ot:poczatekGorySkarpy><ot:koniecGorySkarpy><gml:Point gml:id="%sB"><gml:pos>%s %s</gml:pos></gml:Point></ot:koniecGorySkarpy></ot:OT_Skarpa></gml:featureMember>
""" % (sid, sid, " ".join(f(v) for p in sl for v in p), sid, f(sl[1][0]), f(sl[1][1]), sid, f(sl[3][0]), f(sl[3][1])))
    return "".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out")
    ap.add_argument("--size-mb", type=float, default=300)
    ap.add_argument("--seed", type=int, default=2021)
    args = ap.parse_args()
    rnd = random.Random(args.seed)
    limit = int(args.size_mb * (1 << 20))
    written = 0
    n = 0
    with open(args.out, "w", encoding="utf-8", newline="\n") as out:
        out.write(HEADER)
        while written < limit:
            text = block(rnd, n)
            out.write(text)
            written += len(text.encode("utf-8"))
            n += 1
        out.write(FOOTER)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
