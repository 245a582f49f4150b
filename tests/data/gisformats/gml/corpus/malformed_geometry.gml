<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml" xmlns:app="urn:app">
<gml:featureMember><app:a><app:g><gml:LineString><gml:posList>0 0 1 1 2</gml:posList></gml:LineString></app:g></app:a></gml:featureMember>
<gml:featureMember><app:a><app:g><gml:Point><gml:pos>1 x</gml:pos></gml:Point></app:g></app:a></gml:featureMember>
<gml:featureMember><app:a><app:g><gml:Point><gml:coord><gml:Y>1</gml:Y><gml:X>2</gml:X></gml:coord></gml:Point></app:g></app:a></gml:featureMember>
<gml:featureMember><app:a><app:g><gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>0 0 1 1 0 0</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></app:g></app:a></gml:featureMember>
<gml:featureMember><app:a><app:g><gml:Circle><gml:posList>0 0 1 1 2 2</gml:posList></gml:Circle></app:g></app:a></gml:featureMember>
<gml:featureMember><app:a><app:g><gml:Point><gml:coord><gml:X>1</gml:X><gml:Y>2</gml:Y></gml:coord></gml:Point></app:g></app:a></gml:featureMember>
</gml:FeatureCollection>
