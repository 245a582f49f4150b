<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink"
    xmlns:ot="bazaDanychObiektowTopograficznych500:1.0"
    xmlns:ges="geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0"
    xmlns:egb="ewidencjaGruntowIBudynkow:1.0" gml:id="MZ2021">
  <gml:featureMember>
    <egb:EGB_Budynek gml:id="B1">
      <egb:geometria><gml:Polygon gml:id="B1G" srsName="urn:ogc:def:crs:EPSG::2178"><gml:exterior><gml:LinearRing><gml:posList>5800010.00 7500010.00 5800010.00 7500030.00 5800025.00 7500030.00 5800025.00 7500010.00 5800010.00 7500010.00</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>
      <egb:rodzajWgKST>budynkiMieszkalne</egb:rodzajWgKST>
      <egb:liczbaKondygnacjiNadziemnych>2</egb:liczbaKondygnacjiNadziemnych>
    </egb:EGB_Budynek>
  </gml:featureMember>
  <gml:featureMember>
    <ot:PrezentacjaGraficzna gml:id="K1">
      <ot:obiektPrzedstawiany xlink:href="#B1"/>
      <ot:geometria><gml:Point gml:id="K1P" srsName="urn:ogc:def:crs:EPSG::2178"><gml:pos>5800017.00 7500020.00</gml:pos></gml:Point></ot:geometria>
      <ot:etykieta><ot:Etykieta><ot:justyfikacja>7</ot:justyfikacja></ot:Etykieta></ot:etykieta>
    </ot:PrezentacjaGraficzna>
  </gml:featureMember>
  <gml:featureMember>
    <ot:OT_Rzedna gml:id="R1">
      <ot:geometria><gml:Point gml:id="R1G" srsName="urn:ogc:def:crs:EPSG::2178"><gml:pos>5800040.00 7500040.00</gml:pos></gml:Point></ot:geometria>
      <ot:rzedna>101.357</ot:rzedna>
    </ot:OT_Rzedna>
  </gml:featureMember>
  <gml:featureMember>
    <ot:PrezentacjaGraficzna gml:id="K2">
      <ot:obiektPrzedstawiany xlink:href="#R1"/>
      <ot:geometria><gml:Point gml:id="K2P" srsName="urn:ogc:def:crs:EPSG::2178"><gml:pos>5800041.00 7500041.00</gml:pos></gml:Point></ot:geometria>
      <ot:etykieta><ot:Etykieta><ot:justyfikacja>1</ot:justyfikacja><ot:katObrotu>0.5</ot:katObrotu></ot:Etykieta></ot:etykieta>
    </ot:PrezentacjaGraficzna>
  </gml:featureMember>
  <gml:featureMember>
    <ges:GES_PrzewodKanalizacyjny gml:id="P1">
      <ges:geometria><gml:LineString gml:id="P1G" srsName="urn:ogc:def:crs:EPSG::2178"><gml:posList>5800080.00 7500000.00 5800080.00 7500060.00</gml:posList></gml:LineString></ges:geometria>
      <ges:srednica>300</ges:srednica>
      <ges:przebieg>podziemny</ges:przebieg>
      <ges:rzednaGory>99.50</ges:rzednaGory>
    </ges:GES_PrzewodKanalizacyjny>
  </gml:featureMember>
  <gml:featureMember>
    <ot:PrezentacjaGraficzna gml:id="K3">
      <ot:obiektPrzedstawiany xlink:href="#P1"/>
      <ot:geometria><gml:Point gml:id="K3P" srsName="urn:ogc:def:crs:EPSG::2178"><gml:pos>5800081.00 7500030.00</gml:pos></gml:Point></ot:geometria>
      <ot:etykieta><ot:Etykieta><ot:justyfikacja>1</ot:justyfikacja><ot:katObrotu>1.5708</ot:katObrotu></ot:Etykieta></ot:etykieta>
    </ot:PrezentacjaGraficzna>
  </gml:featureMember>
  <gml:featureMember>
    <ot:OT_Komunikacja gml:id="KO1">
      <ot:geometria><gml:Polygon gml:id="KO1G" srsName="urn:ogc:def:crs:EPSG::2178"><gml:exterior><gml:LinearRing><gml:posList>5800100.00 7500000.00 5800100.00 7500050.00 5800110.00 7500050.00 5800110.00 7500000.00 5800100.00 7500000.00</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></ot:geometria>
      <ot:rodzajNawierzchni>bt</ot:rodzajNawierzchni>
    </ot:OT_Komunikacja>
  </gml:featureMember>
  <gml:featureMember>
    <ot:PrezentacjaGraficzna gml:id="K4">
      <ot:obiektPrzedstawiany xlink:href="#KO1"/>
      <ot:geometria><gml:Point gml:id="K4P" srsName="urn:ogc:def:crs:EPSG::2178"><gml:pos>5800105.00 7500025.00</gml:pos></gml:Point></ot:geometria>
      <ot:etykieta><ot:Etykieta><ot:justyfikacja>5</ot:justyfikacja></ot:Etykieta></ot:etykieta>
    </ot:PrezentacjaGraficzna>
  </gml:featureMember>
</gml:FeatureCollection>
