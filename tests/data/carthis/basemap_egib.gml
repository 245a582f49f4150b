<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2"
    xmlns:egb="ewidencjaGruntowIBudynkow:1.0" gml:id="FC1">
  <gml:featureMember>
    <egb:EGB_Budynek gml:id="B1">
      <egb:geometria>
        <gml:Polygon gml:id="B1P" srsName="urn:ogc:def:crs:EPSG::2180">
          <gml:exterior><gml:LinearRing><gml:posList>500100 600100 500100 600120 500130 600120 500130 600100 500100 600100</gml:posList></gml:LinearRing></gml:exterior>
        </gml:Polygon>
      </egb:geometria>
      <egb:rodzajWgKST>m</egb:rodzajWgKST>
      <egb:liczbaKondygnacjiNadziemnych>3</egb:liczbaKondygnacjiNadziemnych>
    </egb:EGB_Budynek>
  </gml:featureMember>
</gml:FeatureCollection>
