<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml" xmlns:ot="urn:test:osnowa"
    xmlns:xlink="http://www.w3.org/1999/xlink">
  <gml:boundedBy><gml:Envelope srsName="urn:ogc:def:crs:EPSG::2180"><gml:lowerCorner>249000 799000</gml:lowerCorner><gml:upperCorner>251000 801000</gml:upperCorner></gml:Envelope></gml:boundedBy>
  <gml:featureMember>
    <ot:PunktOsnowy gml:id="PO.1">
      <ot:numer>186201-1001</ot:numer>
      <ot:opis>słupek betonowy, róg ogrodzenia</ot:opis>
      <ot:polozenie><gml:Point gml:id="PO.1.g" srsName="urn:ogc:def:crs:EPSG::2180"><gml:pos>250123.45 800456.78</gml:pos></gml:Point></ot:polozenie>
    </ot:PunktOsnowy>
  </gml:featureMember>
  <gml:featureMember>
    <ot:Ciek gml:id="C.1">
      <ot:nazwa>Wiar</ot:nazwa>
      <ot:przebieg><gml:LineString gml:id="C.1.g" srsName="urn:ogc:def:crs:EPSG::2180"><gml:posList>250000 800000 250010.5 800020.25 250030 800025</gml:posList></gml:LineString></ot:przebieg>
    </ot:Ciek>
  </gml:featureMember>
</gml:FeatureCollection>
