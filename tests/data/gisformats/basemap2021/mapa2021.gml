<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink"
    xmlns:ot="urn:gugik:specyfikacje:gmlas:bazaDanychObiektowTopograficznych500:2.0"
    xmlns:ges="urn:gugik:specyfikacje:gmlas:gesut:2.0"
    xmlns:egb="urn:gugik:specyfikacje:gmlas:ewidencjaGruntowBudynkow:2.0" gml:id="FC1">
  <gml:description>Ukl.Mat.</gml:description>
  <gml:featureMember>
    <egb:EGB_Budynek gml:id="B1">
      <egb:geometria>
        <gml:Polygon gml:id="B1P">
          <gml:exterior><gml:LinearRing><gml:posList>100 100 100 120 130 120 130 100 100 100</gml:posList></gml:LinearRing></gml:exterior>
          <gml:interior><gml:LinearRing><gml:posList>110 105 120 105 120 115 110 115 110 105</gml:posList></gml:LinearRing></gml:interior>
        </gml:Polygon>
      </egb:geometria>
      <egb:rodzajWgKST>m</egb:rodzajWgKST>
      <egb:liczbaKondygnacjiNadziemnych>3</egb:liczbaKondygnacjiNadziemnych>
      <egb:adresBudynku xlink:href="#A1"/>
    </egb:EGB_Budynek>
  </gml:featureMember>
  <gml:featureMember>
    <egb:EGB_AdresNieruchomosci gml:id="A1">
      <egb:numerPorzadkowy>15</egb:numerPorzadkowy>
    </egb:EGB_AdresNieruchomosci>
  </gml:featureMember>
  <gml:featureMember>
    <ges:GES_PrzewodWodociagowy gml:id="PL.PZGiK.1465.GESUT_W1LOC_2021">
      <ges:geometria>
        <gml:Curve gml:id="W1C"><gml:segments>
          <gml:LineStringSegment><gml:posList>200 100 210 100</gml:posList></gml:LineStringSegment>
          <gml:Arc interpolation="circularArc3Points"><gml:posList>210 100 217.0710678 102.9289322 220 110</gml:posList></gml:Arc>
        </gml:segments></gml:Curve>
      </ges:geometria>
      <ges:srednica>110</ges:srednica>
      <ges:rzednaObiektu xlink:href="#R1"/>
    </ges:GES_PrzewodWodociagowy>
  </gml:featureMember>
  <gml:featureMember>
    <ges:GES_Rzedna gml:id="R1">
      <ges:geometria><gml:Point gml:id="R1P"><gml:pos>210 100</gml:pos></gml:Point></ges:geometria>
      <ges:rzednaGory>101.234</ges:rzednaGory>
    </ges:GES_Rzedna>
  </gml:featureMember>
  <gml:featureMember>
    <ot:OT_Skarpa gml:id="S1">
      <ot:geometria><gml:LineString gml:id="S1L"><gml:posList>0 0 10 0 20 0 20 8 10 8 0 8</gml:posList></gml:LineString></ot:geometria>
      <ot:poczatekGorySkarpy><gml:Point gml:id="S1A"><gml:pos>20 0</gml:pos></gml:Point></ot:poczatekGorySkarpy>
      <ot:koniecGorySkarpy><gml:Point gml:id="S1B"><gml:pos>0 8</gml:pos></gml:Point></ot:koniecGorySkarpy>
    </ot:OT_Skarpa>
  </gml:featureMember>
  <gml:featureMember>
    <ot:PrezentacjaGraficzna gml:id="K1">
      <ot:obiektPrzedstawiany xlink:href="#B1"/>
      <ot:geometria><gml:Point gml:id="K1P"><gml:pos>115 125</gml:pos></gml:Point></ot:geometria>
      <ot:etykieta><ot:Etykieta><ot:justyfikacja>1</ot:justyfikacja><ot:katObrotu>0</ot:katObrotu></ot:Etykieta></ot:etykieta>
      <ot:etykieta><ot:Etykieta><ot:justyfikacja>3</ot:justyfikacja></ot:Etykieta></ot:etykieta>
    </ot:PrezentacjaGraficzna>
  </gml:featureMember>
  <gml:featureMember>
    <ot:PrezentacjaGraficzna gml:id="K2">
      <ot:obiektPrzedstawiany xlink:href="urn:pzgik:id:PL.PZGiK.1465.GESUT:W1LOC"/>
      <ot:geometria><gml:Point gml:id="K2P"><gml:pos>205 103</gml:pos></gml:Point></ot:geometria>
      <ot:etykieta><ot:Etykieta><ot:justyfikacja>7</ot:justyfikacja><ot:katObrotu>0.5</ot:katObrotu>
        <ot:odnosnik><gml:LineString gml:id="K2L"><gml:posList>205 100 205 103</gml:posList></gml:LineString></ot:odnosnik>
      </ot:Etykieta></ot:etykieta>
    </ot:PrezentacjaGraficzna>
  </gml:featureMember>
  <gml:featureMember>
    <ot:PrezentacjaGraficzna gml:id="K3">
      <ot:obiektPrzedstawiany xlink:href="R1"/>
      <ot:geometria><gml:Point gml:id="K3P"><gml:pos>212 101</gml:pos></gml:Point></ot:geometria>
      <ot:katObrotu>0.5</ot:katObrotu>
      <ot:etykieta><ot:Etykieta><ot:justyfikacja>1</ot:justyfikacja></ot:Etykieta></ot:etykieta>
    </ot:PrezentacjaGraficzna>
  </gml:featureMember>
  <gml:featureMember>
    <ot:PrezentacjaGraficzna gml:id="K4">
      <ot:obiektPrzedstawiany xlink:href="#BRAK"/>
      <ot:geometria><gml:Point gml:id="K4P"><gml:pos>1 1</gml:pos></gml:Point></ot:geometria>
      <ot:etykieta><ot:Etykieta><ot:justyfikacja>1</ot:justyfikacja></ot:Etykieta></ot:etykieta>
    </ot:PrezentacjaGraficzna>
  </gml:featureMember>
</gml:FeatureCollection>
