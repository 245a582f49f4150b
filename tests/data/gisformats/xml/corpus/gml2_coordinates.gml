<?xml version="1.0" encoding="windows-1250"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml" xmlns:a="urn:a">
<gml:featureMember><a:Uzytek fid="u1"><a:nazwa>Łąka</a:nazwa><a:g><gml:Polygon srsName="EPSG:2180"><gml:outerBoundaryIs><gml:LinearRing><gml:coordinates decimal="," cs=";" ts=" ">0,5;0,5 10;0 10;10 0,5;0,5</gml:coordinates></gml:LinearRing></gml:outerBoundaryIs><gml:innerBoundaryIs><gml:LinearRing><gml:coordinates>1,1 2,1 2,2 1,1</gml:coordinates></gml:LinearRing></gml:innerBoundaryIs></gml:Polygon></a:g></a:Uzytek></gml:featureMember>
</gml:FeatureCollection>
