<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink"
    xmlns:ot="bazaDanychObiektowTopograficznych500:1.0"
    xmlns:ges="geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0"
    xmlns:egb="ewidencjaGruntowIBudynkow:1.0" gml:id="MZ2021">
  <gml:featureMember>
    <egb:EGB_ObrebEwidencyjny gml:id="OB1">
      <egb:geometria><gml:Polygon gml:id="OB1G" srsName="urn:ogc:def:crs:EPSG::2178"><gml:exterior><gml:LinearRing><gml:posList>5799950.00 7499950.00 5799950.00 7500150.00 5800150.00 7500150.00 5800150.00 7499950.00 5799950.00 7499950.00</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>
      <egb:idObrebu>146501_1.0001</egb:idObrebu>
      <egb:nazwaWlasna>Śródmieście</egb:nazwaWlasna>
    </egb:EGB_ObrebEwidencyjny>
  </gml:featureMember>
  <gml:featureMember>
    <ot:PrezentacjaGraficzna gml:id="K0">
      <ot:obiektPrzedstawiany xlink:href="#OB1"/>
      <ot:geometria><gml:Point gml:id="K0P" srsName="urn:ogc:def:crs:EPSG::2178"><gml:pos>5800140.00 7500050.00</gml:pos></gml:Point></ot:geometria>
      <ot:etykieta><ot:Etykieta><ot:justyfikacja>7</ot:justyfikacja></ot:Etykieta></ot:etykieta>
    </ot:PrezentacjaGraficzna>
  </gml:featureMember>
  <gml:featureMember>
    <egb:EGB_DzialkaEwidencyjna gml:id="D1">
      <egb:geometria><gml:Polygon gml:id="D1G" srsName="urn:ogc:def:crs:EPSG::2178"><gml:exterior><gml:LinearRing><gml:posList>5800000.00 7500000.00 5800000.00 7500060.00 5800050.00 7500060.00 5800050.00 7500000.00 5800000.00 7500000.00</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>
      <egb:idDzialki>146501_1.0001.12/3</egb:idDzialki>
      <egb:JRG xlink:href="#JRG1"/>
    </egb:EGB_DzialkaEwidencyjna>
  </gml:featureMember>
  <gml:featureMember>
    <ot:PrezentacjaGraficzna gml:id="K1">
      <ot:obiektPrzedstawiany xlink:href="#D1"/>
      <ot:geometria><gml:Point gml:id="K1P" srsName="urn:ogc:def:crs:EPSG::2178"><gml:pos>5800045.00 7500030.00</gml:pos></gml:Point></ot:geometria>
      <ot:etykieta><ot:Etykieta><ot:justyfikacja>7</ot:justyfikacja></ot:Etykieta></ot:etykieta>
    </ot:PrezentacjaGraficzna>
  </gml:featureMember>
  <gml:featureMember>
    <egb:EGB_Budynek gml:id="B1">
      <egb:geometria><gml:Polygon gml:id="B1G" srsName="urn:ogc:def:crs:EPSG::2178"><gml:exterior><gml:LinearRing><gml:posList>5800010.00 7500010.00 5800010.00 7500030.00 5800025.00 7500030.00 5800025.00 7500010.00 5800010.00 7500010.00</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>
      <egb:rodzajWgKST>budynkiMieszkalne</egb:rodzajWgKST>
      <egb:liczbaKondygnacjiNadziemnych>2</egb:liczbaKondygnacjiNadziemnych>
    </egb:EGB_Budynek>
  </gml:featureMember>
  <gml:featureMember>
    <ot:PrezentacjaGraficzna gml:id="K2">
      <ot:obiektPrzedstawiany xlink:href="#B1"/>
      <ot:geometria><gml:Point gml:id="K2P" srsName="urn:ogc:def:crs:EPSG::2178"><gml:pos>5800017.00 7500020.00</gml:pos></gml:Point></ot:geometria>
      <ot:etykieta><ot:Etykieta><ot:justyfikacja>7</ot:justyfikacja></ot:Etykieta></ot:etykieta>
    </ot:PrezentacjaGraficzna>
  </gml:featureMember>
  <gml:featureMember>
    <egb:EGB_ObiektTrwaleZwiazanyZBudynkiem gml:id="S1">
      <egb:geometria><gml:Polygon gml:id="S1G" srsName="urn:ogc:def:crs:EPSG::2178"><gml:exterior><gml:LinearRing><gml:posList>5800006.00 7500018.00 5800006.00 7500022.00 5800010.00 7500022.00 5800010.00 7500018.00 5800006.00 7500018.00</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>
      <egb:poliliniaKierunkowa><gml:LineString gml:id="S1K" srsName="urn:ogc:def:crs:EPSG::2178"><gml:posList>5800006.00 7500020.00 5800010.00 7500020.00</gml:posList></gml:LineString></egb:poliliniaKierunkowa>
      <egb:rodzajObiektuZwiazanegoZBudynkiem>s</egb:rodzajObiektuZwiazanegoZBudynkiem>
    </egb:EGB_ObiektTrwaleZwiazanyZBudynkiem>
  </gml:featureMember>
  <gml:featureMember>
    <ot:OT_Skarpa gml:id="SK1">
      <ot:geometria><gml:LineString gml:id="SK1G" srsName="urn:ogc:def:crs:EPSG::2178"><gml:posList>5800060.00 7500000.00 5800060.00 7500010.00 5800060.00 7500020.00 5800068.00 7500020.00 5800068.00 7500010.00 5800068.00 7500000.00</gml:posList></gml:LineString></ot:geometria>
      <ot:poczatekGorySkarpy><gml:Point gml:id="SK1A" srsName="urn:ogc:def:crs:EPSG::2178"><gml:pos>5800060.00 7500020.00</gml:pos></gml:Point></ot:poczatekGorySkarpy>
      <ot:koniecGorySkarpy><gml:Point gml:id="SK1B" srsName="urn:ogc:def:crs:EPSG::2178"><gml:pos>5800068.00 7500000.00</gml:pos></gml:Point></ot:koniecGorySkarpy>
      <ot:rodzajSkarpy>umocniona</ot:rodzajSkarpy>
    </ot:OT_Skarpa>
  </gml:featureMember>
  <gml:featureMember>
    <ot:OT_Wody gml:id="W1">
      <ot:geometria><gml:Polygon gml:id="W1G" srsName="urn:ogc:def:crs:EPSG::2178"><gml:exterior><gml:LinearRing><gml:posList>5800000.00 7500070.00 5800000.00 7500100.00 5800030.00 7500100.00 5800030.00 7500070.00 5800000.00 7500070.00</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></ot:geometria>
      <ot:nazwaWlasna>Staw Żółwi</ot:nazwaWlasna>
      <ot:rodzajObiektu>zbiornikWodny</ot:rodzajObiektu>
    </ot:OT_Wody>
  </gml:featureMember>
  <gml:featureMember>
    <ot:PrezentacjaGraficzna gml:id="K3">
      <ot:obiektPrzedstawiany xlink:href="#W1"/>
      <ot:geometria><gml:Point gml:id="K3P" srsName="urn:ogc:def:crs:EPSG::2178"><gml:pos>5800015.00 7500085.00</gml:pos></gml:Point></ot:geometria>
      <ot:etykieta><ot:Etykieta><ot:justyfikacja>7</ot:justyfikacja></ot:Etykieta></ot:etykieta>
    </ot:PrezentacjaGraficzna>
  </gml:featureMember>
  <gml:featureMember>
    <ges:GES_PrzewodWodociagowy gml:id="P1">
      <ges:geometria><gml:LineString gml:id="P1G" srsName="urn:ogc:def:crs:EPSG::2178"><gml:posList>5800055.00 7500000.00 5800055.00 7500060.00 5800055.00 7500110.00</gml:posList></gml:LineString></ges:geometria>
      <ges:srednica>250</ges:srednica>
      <ges:przebieg>podziemny</ges:przebieg>
      <ges:rzednaObiektu xlink:href="#R1"/>
    </ges:GES_PrzewodWodociagowy>
  </gml:featureMember>
  <gml:featureMember>
    <ot:PrezentacjaGraficzna gml:id="K4">
      <ot:obiektPrzedstawiany xlink:href="#P1"/>
      <ot:geometria><gml:Point gml:id="K4P" srsName="urn:ogc:def:crs:EPSG::2178"><gml:pos>5800056.00 7500040.00</gml:pos></gml:Point></ot:geometria>
      <ot:etykieta><ot:Etykieta><ot:justyfikacja>1</ot:justyfikacja><ot:katObrotu>0</ot:katObrotu></ot:Etykieta></ot:etykieta>
    </ot:PrezentacjaGraficzna>
  </gml:featureMember>
  <gml:featureMember>
    <ges:GES_UrzadzenieWodociagowe gml:id="H1">
      <ges:geometria><gml:Point gml:id="H1G" srsName="urn:ogc:def:crs:EPSG::2178"><gml:pos>5800057.00 7500060.00</gml:pos></gml:Point></ges:geometria>
      <ges:rodzajUrzadz>hydrant</ges:rodzajUrzadz>
    </ges:GES_UrzadzenieWodociagowe>
  </gml:featureMember>
  <gml:featureMember>
    <ges:GES_Rzedna gml:id="R1">
      <ges:geometria><gml:Point gml:id="R1G" srsName="urn:ogc:def:crs:EPSG::2178"><gml:pos>5800055.00 7500060.00</gml:pos></gml:Point></ges:geometria>
      <ges:rzednaGory>101.25</ges:rzednaGory>
    </ges:GES_Rzedna>
  </gml:featureMember>
  <gml:featureMember>
    <ot:PrezentacjaGraficzna gml:id="K5">
      <ot:obiektPrzedstawiany xlink:href="#R1"/>
      <ot:geometria><gml:Point gml:id="K5P" srsName="urn:ogc:def:crs:EPSG::2178"><gml:pos>5800054.00 7500061.00</gml:pos></gml:Point></ot:geometria>
      <ot:etykieta><ot:Etykieta><ot:justyfikacja>1</ot:justyfikacja></ot:Etykieta></ot:etykieta>
    </ot:PrezentacjaGraficzna>
  </gml:featureMember>
  <gml:featureMember>
    <egb:EGB_OsobaFizyczna gml:id="OS1">
      <egb:pierwszeImie>Józef</egb:pierwszeImie>
      <egb:pierwszyCzlonNazwiska>Świątek-Żmuda</egb:pierwszyCzlonNazwiska>
      <egb:pesel>85010112345</egb:pesel>
      <egb:adresOsoby xlink:href="#AO1"/>
    </egb:EGB_OsobaFizyczna>
  </gml:featureMember>
  <gml:featureMember>
    <egb:EGB_AdresZameldowania gml:id="AO1">
      <egb:nazwaUlicy>ul. Różana</egb:nazwaUlicy>
      <egb:numerPorzadkowy>7</egb:numerPorzadkowy>
      <egb:miejscowosc>Łódź</egb:miejscowosc>
    </egb:EGB_AdresZameldowania>
  </gml:featureMember>
</gml:FeatureCollection>
