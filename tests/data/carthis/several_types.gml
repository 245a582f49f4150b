<?xml version="1.0" encoding="UTF-8"?>
<ogr:FeatureCollection xmlns:ogr="http://ogr.maptools.org/" xmlns:gml="http://www.opengis.net/gml">
  <gml:featureMember>
    <ogr:parcele fid="parcele.0">
      <ogr:geometryProperty>
        <gml:Polygon srsName="http://www.opengis.net/gml/srs/epsg.xml#2180">
          <gml:outerBoundaryIs><gml:LinearRing><gml:coordinates>500000,300000 500100,300000 500100,300100 500000,300100 500000,300000</gml:coordinates></gml:LinearRing></gml:outerBoundaryIs>
          <gml:innerBoundaryIs><gml:LinearRing><gml:coordinates>500010,300010 500020,300010 500020,300020 500010,300010</gml:coordinates></gml:LinearRing></gml:innerBoundaryIs>
        </gml:Polygon>
      </ogr:geometryProperty>
      <ogr:numer>12/3</ogr:numer>
      <ogr:obreb>Żółwin</ogr:obreb>
    </ogr:parcele>
  </gml:featureMember>
  <gml:featureMember>
    <ogr:parcele fid="parcele.1">
      <ogr:geometryProperty>
        <gml:Polygon srsName="http://www.opengis.net/gml/srs/epsg.xml#2180">
          <gml:outerBoundaryIs><gml:LinearRing><gml:coordinates>500100,300000 500200,300000 500200,300100 500100,300000</gml:coordinates></gml:LinearRing></gml:outerBoundaryIs>
        </gml:Polygon>
      </ogr:geometryProperty>
      <ogr:numer>12/4</ogr:numer>
      <ogr:obreb>Łęczna</ogr:obreb>
    </ogr:parcele>
  </gml:featureMember>
  <gml:featureMember>
    <ogr:drogi fid="drogi.0">
      <ogr:geometryProperty>
        <gml:LineString srsName="http://www.opengis.net/gml/srs/epsg.xml#2180">
          <gml:coordinates>500000,300200 500150,300250 500300,300240</gml:coordinates>
        </gml:LineString>
      </ogr:geometryProperty>
      <ogr:nazwa>droga gminna Świdnik–Łęczna</ogr:nazwa>
    </ogr:drogi>
  </gml:featureMember>
  <gml:featureMember>
    <ogr:studnie fid="studnie.0">
      <ogr:geometryProperty><gml:Point srsName="http://www.opengis.net/gml/srs/epsg.xml#2180"><gml:coordinates>500050.5,300150.25</gml:coordinates></gml:Point></ogr:geometryProperty>
      <ogr:nazwa>Studnia przy łące</ogr:nazwa>
    </ogr:studnie>
  </gml:featureMember>
</ogr:FeatureCollection>
