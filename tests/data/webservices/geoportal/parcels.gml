<?xml version="1.0" encoding="UTF-8"?>
<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs/2.0" xmlns:gml="http://www.opengis.net/gml/3.2"
    xmlns:ms="http://mapserver.gis.umn.edu/mapserver" numberMatched="5" numberReturned="5">
  <wfs:member>
    <ms:dzialki gml:id="dzialki.1">
      <ms:msGeometry>
        <gml:Polygon gml:id="dzialki.1.1" srsName="urn:ogc:def:crs:EPSG::2180">
          <gml:exterior><gml:LinearRing><gml:posList srsDimension="2">488000 637000 488000 637030 488020 637030 488020 637000 488000 637000</gml:posList></gml:LinearRing></gml:exterior>
        </gml:Polygon>
      </ms:msGeometry>
      <ms:ID_DZIALKI>146518_8.0101.12/1</ms:ID_DZIALKI>
      <ms:NUMER_DZIALKI>12/1</ms:NUMER_DZIALKI>
    </ms:dzialki>
  </wfs:member>
  <wfs:member>
    <ms:dzialki gml:id="dzialki.2">
      <ms:msGeometry>
        <gml:Polygon gml:id="dzialki.2.1" srsName="urn:ogc:def:crs:EPSG::2180">
          <gml:exterior><gml:LinearRing><gml:posList srsDimension="2">488020 637000 488020 637030 488040 637030 488040 637000 488020 637000</gml:posList></gml:LinearRing></gml:exterior>
        </gml:Polygon>
      </ms:msGeometry>
      <ms:ID_DZIALKI>146518_8.0101.13</ms:ID_DZIALKI>
      <ms:NUMER_DZ>13</ms:NUMER_DZ>
    </ms:dzialki>
  </wfs:member>
  <wfs:member>
    <ms:dzialki gml:id="dzialki.3">
      <ms:msGeometry>
        <gml:Polygon gml:id="dzialki.3.1" srsName="urn:ogc:def:crs:EPSG::2180">
          <gml:exterior><gml:LinearRing><gml:posList srsDimension="2">488040 637000 488040 637030 488060 637030 488060 637000 488040 637000</gml:posList></gml:LinearRing></gml:exterior>
        </gml:Polygon>
      </ms:msGeometry>
      <ms:id_dzialki>146518_8.0101.14</ms:id_dzialki>
      <ms:numer_dzialki>14</ms:numer_dzialki>
    </ms:dzialki>
  </wfs:member>
  <wfs:member>
    <ms:budynki gml:id="budynki.1">
      <ms:msGeometry>
        <gml:Polygon gml:id="budynki.1.1" srsName="urn:ogc:def:crs:EPSG::2180">
          <gml:exterior><gml:LinearRing><gml:posList srsDimension="2">488005 637005 488005 637015 488012 637015 488012 637005 488005 637005</gml:posList></gml:LinearRing></gml:exterior>
        </gml:Polygon>
      </ms:msGeometry>
      <ms:ID_BUDYNKU>146518_8.0101.12/1.1_BUD</ms:ID_BUDYNKU>
    </ms:budynki>
  </wfs:member>
  <wfs:member>
    <ms:numery_dzialek gml:id="numery_dzialek.1">
      <ms:msGeometry>
        <gml:Point gml:id="numery_dzialek.1.1" srsName="urn:ogc:def:crs:EPSG::2180"><gml:pos>488010 637020</gml:pos></gml:Point>
      </ms:msGeometry>
      <ms:NUMER>12/1</ms:NUMER>
    </ms:numery_dzialek>
  </wfs:member>
</wfs:FeatureCollection>
