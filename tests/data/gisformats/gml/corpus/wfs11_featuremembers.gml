!<?xml version="1.0" encoding="UTF-8"?>
<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs" xmlns:gml="http://www.opengis.net/gml"
    xmlns:egb="ewidencjaGruntowIBudynkow:1.0" xmlns:xlink="http://www.w3.org/1999/xlink">
  <gml:featureMembers>
    <egb:EGB_Budynek gml:id="B1">
      <egb:idBudynku>146501_8.0001.12_BUD</egb:idBudynku>
      <egb:rodzajWgKST>budynek mieszkalny jednorodzinny</egb:rodzajWgKST>
      <egb:adresBudynku xlink:href="#ADR.15"/>
      <egb:geometria>
        <gml:Polygon gml:id="G.B1" srsName="EPSG:2180">
          <gml:exterior><gml:LinearRing><gml:posList>800000 250000 800012.5 250000 800012.5 250009 800000 250009 800000 250000</gml:posList></gml:LinearRing></gml:exterior>
        </gml:Polygon>
      </egb:geometria>
    </egb:EGB_Budynek>
    <egb:EGB_KonturUzytkuGruntowego gml:id="K1">
      <egb:OFU>Ł</egb:OFU>
      <egb:geometria>
        <gml:LineString gml:id="G.K1" srsName="EPSG:2180">
          <gml:pos>800100 250100</gml:pos>
          <gml:pos>800150 250120</gml:pos>
          <gml:pos>800190 250180</gml:pos>
        </gml:LineString>
      </egb:geometria>
    </egb:EGB_KonturUzytkuGruntowego>
  </gml:featureMembers>
</wfs:FeatureCollection>
