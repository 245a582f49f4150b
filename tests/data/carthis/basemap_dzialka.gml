<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2"
    xmlns:egb="ewidencjaGruntowIBudynkow:1.0"
    xmlns:xlink="http://www.w3.org/1999/xlink"
    xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
    gml:id="fc_generated">
  <gml:boundedBy>
    <gml:Envelope srsName="urn:ogc:def:crs:EPSG::2180">
      <gml:lowerCorner>500000.00 600000.00</gml:lowerCorner>
      <gml:upperCorner>520000.00 620000.00</gml:upperCorner>
    </gml:Envelope>
  </gml:boundedBy>
  <gml:featureMember>
    <egb:EGB_DzialkaEwidencyjna gml:id="PL.PZGiK.1.D0000000">
      <egb:idDzialki>146501_8.0001.0/1</egb:idDzialki>
      <egb:numerKW>WA1M/00000000/0</egb:numerKW>
      <egb:poleEwidencyjne uom="ha">4.8676</egb:poleEwidencyjne>
      <egb:klasouzytek><egb:EGB_Klasouzytek><egb:OFU>dr</egb:OFU><egb:powierzchnia>2.5273</egb:powierzchnia></egb:EGB_Klasouzytek></egb:klasouzytek>
      <egb:adresDzialki xlink:href="urn:adres:Łąkowa:0"/>
      <egb:geometria><gml:Polygon gml:id="G.D0000000" srsName="urn:ogc:def:crs:EPSG::2180"><gml:exterior><gml:LinearRing><gml:posList>611621.63 503334.91 611645.45 503326.59 611649.84 503302.77 611643.46 503280.93 611621.63 503268.18 611601.29 503282.43 611586.92 503302.77 611601.44 503322.95 611621.63 503334.91</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>
    </egb:EGB_DzialkaEwidencyjna>
  </gml:featureMember>
</gml:FeatureCollection>
