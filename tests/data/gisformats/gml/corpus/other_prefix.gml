P<?xml version="1.0" encoding="UTF-8"?>
<g:FeatureCollection xmlns:g="http://www.opengis.net/gml/3.2" xmlns:bt="urn:test:budynki">
  <g:featureMember>
    <bt:Budynek g:id="B1">
      <bt:numer>5</bt:numer>
      <bt:adres><bt:Adres><bt:ulica>Polna</bt:ulica></bt:Adres></bt:adres>
      <bt:geometria>
        <g:Polygon g:id="P1" srsName="http://www.opengis.net/gml/srs/epsg.xml#2177">
          <g:exterior><g:LinearRing><g:posList>6500000 5800000 6500020 5800000 6500020 5800015 6500000 5800015 6500000 5800000</g:posList></g:LinearRing></g:exterior>
        </g:Polygon>
      </bt:geometria>
    </bt:Budynek>
  </g:featureMember>
</g:FeatureCollection>
