<?xml version="1.0" encoding="UTF-8"?>
<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs/2.0" xmlns:gml="http://www.opengis.net/gml/3.2"
    xmlns:ms="http://mapserver.gis.umn.edu/mapserver" xmlns:xlink="http://www.w3.org/1999/xlink"
    numberMatched="3" numberReturned="3">
  <wfs:member>
    <ms:dzialki gml:id="dzialki.1">
      <ms:msGeometry>
        <gml:Polygon gml:id="dzialki.1.geom" srsName="urn:ogc:def:crs:EPSG::2180">
          <gml:exterior><gml:LinearRing><gml:posList>250000 800000 250000 800100 250080 800100 250080 800000 250000 800000</gml:posList></gml:LinearRing></gml:exterior>
          <gml:interior><gml:LinearRing><gml:posList>250020 800020 250040 800020 250040 800040 250020 800040 250020 800020</gml:posList></gml:LinearRing></gml:interior>
        </gml:Polygon>
      </ms:msGeometry>
      <ms:ID_DZIALKI>186201_1.0001.123/4</ms:ID_DZIALKI>
      <ms:NUMER_DZIALKI>123/4</ms:NUMER_DZIALKI>
      <ms:NAZWA_OBREBU>Żółkiewka Święta</ms:NAZWA_OBREBU>
    </ms:dzialki>
  </wfs:member>
  <wfs:member>
    <ms:dzialki gml:id="dzialki.2">
      <ms:msGeometry>
        <gml:Polygon gml:id="dzialki.2.geom" srsName="urn:ogc:def:crs:EPSG::2180">
          <gml:exterior><gml:LinearRing><gml:posList>250100 800000 250100 800050 250150 800050 250100 800000</gml:posList></gml:LinearRing></gml:exterior>
        </gml:Polygon>
      </ms:msGeometry>
      <ms:ID_DZIALKI>186201_1.0001.125</ms:ID_DZIALKI>
      <ms:NUMER_DZIALKI>125</ms:NUMER_DZIALKI>
      <ms:NAZWA_OBREBU>Łąka</ms:NAZWA_OBREBU>
    </ms:dzialki>
  </wfs:member>
  <wfs:member>
    <ms:punkty gml:id="punkty.7">
      <ms:msGeometry>
        <gml:Point gml:id="punkty.7.geom" srsName="urn:ogc:def:crs:EPSG::2180"><gml:pos>250200.5 800300.25</gml:pos></gml:Point>
      </ms:msGeometry>
      <ms:NUMER>7</ms:NUMER>
    </ms:punkty>
  </wfs:member>
</wfs:FeatureCollection>
