<?xml version="1.0" encoding="UTF-8"?>
<ogr:FeatureCollection xmlns:ogr="http://ogr.maptools.org/" xmlns:gml="http://www.opengis.net/gml">
  <gml:featureMember>
    <ogr:uzytki fid="uzytki.0">
      <ogr:geometryProperty>
        <gml:Polygon srsName="http://www.opengis.net/gml/srs/epsg.xml#2180">
          <gml:outerBoundaryIs><gml:LinearRing>
            <gml:coord><gml:X>500000</gml:X><gml:Y>300000</gml:Y></gml:coord>
            <gml:coord><gml:X>500100</gml:X><gml:Y>300000</gml:Y></gml:coord>
            <gml:coord><gml:X>500100</gml:X><gml:Y>300100</gml:Y></gml:coord>
            <gml:coord><gml:X>500000</gml:X><gml:Y>300000</gml:Y></gml:coord>
          </gml:LinearRing></gml:outerBoundaryIs>
          <gml:innerBoundaryIs><gml:LinearRing>
            <gml:coord><gml:X>500060</gml:X><gml:Y>300010</gml:Y></gml:coord>
            <gml:coord><gml:X>500090</gml:X><gml:Y>300010</gml:Y></gml:coord>
            <gml:coord><gml:X>500090</gml:X><gml:Y>300040</gml:Y></gml:coord>
            <gml:coord><gml:X>500060</gml:X><gml:Y>300010</gml:Y></gml:coord>
          </gml:LinearRing></gml:innerBoundaryIs>
        </gml:Polygon>
      </ogr:geometryProperty>
      <ogr:nazwa>łąka</ogr:nazwa>
    </ogr:uzytki>
  </gml:featureMember>
  <gml:featureMember>
    <ogr:drogi fid="drogi.0">
      <ogr:geometryProperty>
        <gml:LineString srsName="http://www.opengis.net/gml/srs/epsg.xml#2180">
          <gml:coord><gml:X>500000.25</gml:X><gml:Y>300200.5</gml:Y><gml:Z>101.5</gml:Z></gml:coord>
          <gml:coord><gml:X>500150.75</gml:X><gml:Y>300250.125</gml:Y><gml:Z>102</gml:Z></gml:coord>
        </gml:LineString>
      </ogr:geometryProperty>
      <ogr:nazwa>droga gminna</ogr:nazwa>
    </ogr:drogi>
  </gml:featureMember>
  <gml:featureMember>
    <ogr:studnie fid="studnie.0">
      <ogr:geometryProperty>
        <gml:Point srsName="http://www.opengis.net/gml/srs/epsg.xml#2180">
          <gml:coord><gml:X>500020.5</gml:X><gml:Y>300030.25</gml:Y></gml:coord>
        </gml:Point>
      </ogr:geometryProperty>
      <ogr:nazwa>studnia</ogr:nazwa>
    </ogr:studnie>
  </gml:featureMember>
  <gml:featureMember>
    <ogr:ronda fid="ronda.0">
      <ogr:geometryProperty>
        <gml:Curve srsName="http://www.opengis.net/gml/srs/epsg.xml#2180"><gml:segments>
          <gml:Circle interpolation="circularArc3Points"><gml:posList>500310 300300 500300 300310 500290 300300</gml:posList></gml:Circle>
        </gml:segments></gml:Curve>
      </ogr:geometryProperty>
      <ogr:nazwa>rondo</ogr:nazwa>
    </ogr:ronda>
  </gml:featureMember>
</ogr:FeatureCollection>
