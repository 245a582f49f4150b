<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:t="urn:test:luki">
  <gml:featureMember>
    <t:Luk gml:id="L1">
      <t:opis>łuk 240° przez trzy punkty</t:opis>
      <t:geometria>
        <gml:Curve gml:id="C1" srsName="http://www.opengis.net/gml/srs/epsg.xml#2180">
          <gml:segments>
            <gml:Arc><gml:posList>500010 300000 499995 300008.660254037844 499995 299991.339745962156</gml:posList></gml:Arc>
          </gml:segments>
        </gml:Curve>
      </t:geometria>
    </t:Luk>
  </gml:featureMember>
  <gml:featureMember>
    <t:Luk gml:id="L2">
      <t:opis>łuk ze środka, stopnie</t:opis>
      <t:geometria>
        <gml:Curve gml:id="C2" srsName="http://www.opengis.net/gml/srs/epsg.xml#2180">
          <gml:segments>
            <gml:ArcByCenterPoint numArc="1">
              <gml:pos>500100 300100</gml:pos>
              <gml:radius uom="m">20</gml:radius>
              <gml:startAngle uom="deg">30</gml:startAngle>
              <gml:endAngle uom="deg">150</gml:endAngle>
            </gml:ArcByCenterPoint>
          </gml:segments>
        </gml:Curve>
      </t:geometria>
    </t:Luk>
  </gml:featureMember>
  <gml:featureMember>
    <t:Okrag gml:id="O1">
      <t:geometria>
        <gml:Curve gml:id="C3" srsName="http://www.opengis.net/gml/srs/epsg.xml#2180">
          <gml:segments>
            <gml:CircleByCenterPoint numArc="1">
              <gml:pos>500200 300200</gml:pos>
              <gml:radius uom="m">7.5</gml:radius>
            </gml:CircleByCenterPoint>
          </gml:segments>
        </gml:Curve>
      </t:geometria>
    </t:Okrag>
  </gml:featureMember>
</gml:FeatureCollection>
