<?xml version="1.0" encoding="UTF-8"?>
<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs/2.0" xmlns:gml="http://www.opengis.net/gml/3.2"
    xmlns:ms="http://mapserver.gis.umn.edu/mapserver">
  <wfs:member>
    <ms:A03_Granice_gmin gml:id="A03_Granice_gmin.1">
      <ms:msGeometry>
        <gml:Polygon gml:id="gm.1" srsName="urn:ogc:def:crs:EPSG::2180">
          <gml:exterior><gml:LinearRing><gml:posList srsDimension="2">487000 636000 487000 638000 489000 638000 489000 636000 487000 636000</gml:posList></gml:LinearRing></gml:exterior>
        </gml:Polygon>
      </ms:msGeometry>
      <ms:id>1432</ms:id>
      <ms:JPT_NAZWA_>Łomianki</ms:JPT_NAZWA_>
    </ms:A03_Granice_gmin>
  </wfs:member>
  <wfs:member>
    <ms:M1_UrzedoweNazwyMiejscowosci gml:id="M1.1">
      <ms:msGeometry><gml:Point gml:id="m1.1" srsName="urn:ogc:def:crs:EPSG::2180"><gml:pos>488300 637300</gml:pos></gml:Point></ms:msGeometry>
      <ms:NAZWAGLOWNA>Dąbrowa</ms:NAZWAGLOWNA>
      <ms:RODZAJ>wieś</ms:RODZAJ>
    </ms:M1_UrzedoweNazwyMiejscowosci>
  </wfs:member>
  <wfs:member>
    <ms:M1_UrzedoweNazwyMiejscowosci gml:id="M1.2">
      <ms:msGeometry><gml:Point gml:id="m1.2" srsName="urn:ogc:def:crs:EPSG::2180"><gml:pos>488400 637500</gml:pos></gml:Point></ms:msGeometry>
      <ms:NAZWAGLOWNA>Sadowa</ms:NAZWAGLOWNA>
      <ms:RODZAJ>wieś</ms:RODZAJ>
    </ms:M1_UrzedoweNazwyMiejscowosci>
  </wfs:member>
</wfs:FeatureCollection>
