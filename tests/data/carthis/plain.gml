<?xml version="1.0" encoding="UTF-8"?>
<ogr:FeatureCollection xmlns:ogr="http://ogr.maptools.org/" xmlns:gml="http://www.opengis.net/gml">
  <gml:featureMember>
    <ogr:studnie fid="studnie.0">
      <ogr:geometryProperty><gml:Point><gml:coordinates>600100.5,500200.25</gml:coordinates></gml:Point></ogr:geometryProperty>
      <ogr:nazwa>Studnia przy łące</ogr:nazwa>
    </ogr:studnie>
  </gml:featureMember>
</ogr:FeatureCollection>
