<?xml version="1.0" encoding="UTF-8"?>
<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs" xmlns:g="http://www.opengis.net/gml" xmlns:app="urn:app" xmlns:xlink="http://www.w3.org/1999/xlink">
  <g:featureMembers>
    <app:Budynek g:id="B1"><app:opis xlink:href="#B2">garaż</app:opis>
      <app:geom><g:Curve g:id="c1"><g:segments><g:ArcByCenterPoint interpolation="circularArcCenterPointWithRadius" numArc="1"><g:pos>0 0</g:pos><g:radius uom="m">10</g:radius><g:startAngle uom="deg">0</g:startAngle><g:endAngle uom="deg">240</g:endAngle></g:ArcByCenterPoint></g:segments></g:Curve></app:geom>
    </app:Budynek>
    <app:Budynek g:id="B2"><app:geom><g:Point g:id="p"><g:pos/></g:Point></app:geom></app:Budynek>
  </g:featureMembers>
</wfs:FeatureCollection>
