<?xml version="1.0" encoding="UTF-8"?>
<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs/2.0" xmlns:gml="http://www.opengis.net/gml/3.2"
    xmlns:ms="http://mapserver.gis.umn.edu/mapserver" numberMatched="1" numberReturned="1">
  <wfs:member>
    <ms:dzialki gml:id="dzialki.1">
      <ms:msGeometry>
        <gml:Polygon gml:id="dzialki.1.geom" srsName="urn:ogc:def:crs:EPSG::2180">
          <gml:exterior><gml:LinearRing><gml:posList>250000 800000 250000 800100 250080 800100 250080 800000 250000 800000</gml:posList></gml:LinearRing></gml:exterior>
        </gml:Polygon>
      </ms:msGeometry>
      <ms:NUMER_DZIALKI>123/4</ms:NUMER_DZIALKI>
      <ms:NAZWA_OBREBU>Żółkiewka Święta</ms:NAZWA_OBREBU>
    </ms:dzialki>
  </wfs:member>
</wfs:FeatureCollection>
