<?xml version="1.0" encoding="UTF-8"?>
<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs/2.0" xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:ms="http://mapserver.gis.umn.edu/mapserver" numberMatched="1" numberReturned="1">
  <wfs:member>
    <ms:dzialki gml:id="dzialki.1">
      <ms:ID_DZIALKI>146501_8.0001.12/3</ms:ID_DZIALKI>
      <ms:NAZWA_OBREBU>Śródmieście-Łazienki</ms:NAZWA_OBREBU>
      <ms:msGeometry>
        <gml:Polygon gml:id="dzialki.1.1" srsName="urn:ogc:def:crs:EPSG::2180">
          <gml:exterior><gml:LinearRing><gml:posList srsDimension="2">486001.10 637002.20 486011.10 637002.20 486011.10 637012.20 486001.10 637002.20</gml:posList></gml:LinearRing></gml:exterior>
        </gml:Polygon>
      </ms:msGeometry>
    </ms:dzialki>
  </wfs:member>
</wfs:FeatureCollection>
