<?xml version="1.0" encoding="UTF-8"?>
<ogr:FeatureCollection xmlns:ogr="http://ogr.maptools.org/" xmlns:gml="http://www.opengis.net/gml">
  <gml:featureMember>
    <ogr:uzytki fid="uzytki.0">
      <ogr:geometryProperty>
        <gml:Polygon srsName="http://www.opengis.net/gml/srs/epsg.xml#2180">
          <gml:outerBoundaryIs><gml:LinearRing><gml:coordinates>500000,300000 500100,300000 500100,300100 500000,300100 500000,300000</gml:coordinates></gml:LinearRing></gml:outerBoundaryIs>
          <gml:innerBoundaryIs><gml:LinearRing><gml:coordinates>500010,300010 500020,300010 500020,300020 500010,300010</gml:coordinates></gml:LinearRing></gml:innerBoundaryIs>
          <gml:innerBoundaryIs><gml:LinearRing><gml:coordinates>500050,300050 500060,300050 500060,300060 500050,300050</gml:coordinates></gml:LinearRing></gml:innerBoundaryIs>
        </gml:Polygon>
      </ogr:geometryProperty>
      <ogr:nazwa>grunty orne</ogr:nazwa>
    </ogr:uzytki>
  </gml:featureMember>
  <gml:featureMember>
    <ogr:drogi fid="drogi.0">
      <ogr:geometryProperty>
        <gml:LineString srsName="http://www.opengis.net/gml/srs/epsg.xml#2180">
          <gml:coordinates decimal="," cs=";" ts=" ">500000,25;300200,5 500150,75;300250,125</gml:coordinates>
        </gml:LineString>
      </ogr:geometryProperty>
      <ogr:nazwa>droga gminna</ogr:nazwa>
    </ogr:drogi>
  </gml:featureMember>
</ogr:FeatureCollection>
