<?xml version="1.0" encoding="UTF-8"?>
<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs/2.0" xmlns:gml="http://www.opengis.net/gml/3.2"
    xmlns:ms="http://mapserver.gis.umn.edu/mapserver" xmlns:ewns="http://xsd.geoportal2.gugik.gov.pl/ewns">
  <wfs:member>
    <ms:Bazowa_pozioma gml:id="Bazowa_pozioma.1">
      <ms:msGeometry><gml:Point gml:id="bp.1" srsName="urn:ogc:def:crs:EPSG::2180"><gml:pos>488100.25 637100.75</gml:pos></gml:Point></ms:msGeometry>
      <ms:nr_punktu>6131-1-2701</ms:nr_punktu>
    </ms:Bazowa_pozioma>
  </wfs:member>
  <wfs:member>
    <ms:Bazowa_pozioma gml:id="Bazowa_pozioma.2">
      <ms:msGeometry><gml:Point gml:id="bp.2" srsName="urn:ogc:def:crs:EPSG::2180"><gml:pos>488150.5 637160.5</gml:pos></gml:Point></ms:msGeometry>
      <ms:NR_PUNKTU>6131-1-2702</ms:NR_PUNKTU>
    </ms:Bazowa_pozioma>
  </wfs:member>
  <wfs:member>
    <ewns:Osnowa_wysokosciowa gml:id="Osnowa_wysokosciowa.1">
      <ewns:geometria><gml:Point gml:id="ow.1" srsName="urn:ogc:def:crs:EPSG::2180"><gml:pos>488200 637200</gml:pos></gml:Point></ewns:geometria>
      <ewns:nr_punktu>6131-7-0101</ewns:nr_punktu>
    </ewns:Osnowa_wysokosciowa>
  </wfs:member>
</wfs:FeatureCollection>
