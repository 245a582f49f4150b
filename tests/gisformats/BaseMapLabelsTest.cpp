// Labels of base-map objects and network letters.
#include "BaseMapLabels.h"
#include "BaseMapTestSupport.h"
#include "CadModelImpl.h"
#include "CadModelImplDocument.h"

#include <gtest/gtest.h>

using basemaptest::TBaseMapState;

namespace {

// Checks the label and network letter built from an attribute string of name=value pairs parted by
// semicolons, an element name and, for letters, an object code. The table tests run each row under
// its own TBaseMapState, since the model version and the dictionaries are process-wide: the state
// must exist before the call and live until the check is done. The building test adds drawing
// entities, because there the label also depends on other objects of the model space. The last
// test needs no state and checks how element names are sorted into conduits and housings.
struct TBmlLabelCase {
    // Picks the rules as well as the dictionaries' use: the same unidentified conduit gives "z"
    // under 2 and "x" under 3.
    int Version;
    const char *Element;
    const char *Attr;
    // An empty string is a real expectation: the call has to clear the label, not leave it alone.
    const char *Label;
};

} // namespace

TEST(BaseMapLabels, TableOfObjectLabels)
{
    // Rows pin how the parts combine. A count of 1 is not written, and a diameter of 0 gives way
    // to the two dimensions, hence "w40/60". A planned conduit drops count and diameter, so 2
    // pipes of 110 shrink to "proj.w". Zero storeys above ground vanish while 2 below stay, giving
    // "m-2". A block of kind p with storey 2 reads "-2" in version 3 but "2" in version 2.
    const TBmlLabelCase cases[] = {
        // Conduits: count, course, letter, type, source, diameter, out of use.
        {2, "ges:GES_PrzewodWodociagowy", "liczbaPrzewodow=2;przebieg=naziemny;srednica=110", "2Rnw110"},
        {2, "ges:GES_PrzewodWodociagowy", "lp=2;prz=naziemny;sr=110", "2Rnw110"}, // by aliases
        {2, "ges:GES_PrzewodWodociagowy", "liczbaPrzewodow=2;przebieg=naziemny;srednica=110;istnienie=projektowany",
         "proj.w"},
        {2, "ges:GES_PrzewodWodociagowy", "istnienie=budowany;srednica=50", "bud.w"},
        {2, "ges:GES_PrzewodWodociagowy", "przebieg=nadziemny;srednica=0;wymiarPionowy=40;wymiarPoziomy=60",
         "w40/60"},
        {2, "ges:GES_PrzewodWodociagowy", "srednica=90;eksploatacja=nieczynny;zrodlo=pomiarNaOsnowe", "wP90-n"},
        {2, "ges:GES_PrzewodWodociagowy", "zrodlo=digitalizacja;liczbaPrzewodow=1", "w"},
        {2, "ges:GES_PrzewodWodociagowy", "liczbaPrzewodow=1e999;srednica=1e999", "w"}, // broken numbers
        {2, "ges:GES_PrzewodNiezidentyfikowany", "", "z"},
        {3, "ges:GES_PrzewodNiezidentyfikowany", "", "x"},
        {2, "ges:GES_PrzewodElektroenergetyczny", "typElektr=sredniegoNapiecia;srednica=5", "eSN5"},
        {3, "ges:GES_PrzewodWodociagowy", "typPrzewodu=rozdzielczy;srednica=110;eksploatacja=nieczynny",
         "wr110-niecz."},
        {3, "ges:GES_PrzewodWodociagowy", "status=projektowany;srednica=110", "proj.w"},
        // Housings and technological channels.
        {2, "ges:GES_ObudowaPrzewodu", "obudowa=kanalTechnologiczny", "KT"},
        {3, "ges:GES_UrzadzeniaTowarzyszczaceLiniowe", "rodzajUrzadzenia=kanalTechnologiczny;rodzajSieci=cieplownicza",
         "KT"},
        {3, "ges:GES_UrzadzeniaTowarzyszczaceLiniowe",
         "rodzajUrzadzenia=kanalTechnologiczny;rodzajSieci=cieplownicza;status=p", "proj.c"},
        {2, "ges:GES_ObudowaPrzewodu", "obudowa=kanalCieplowniczy;liczbaRur=3;rodzajSieci=cieplownicza", "3kcc"},
        // Network objects of the 2021 model.
        {3, "ges:GES_UrzadzeniaSiecWodociagowej", "KOD=SUWR01", "H"},
        {3, "ges:GES_UrzadzeniaSiecWodociagowej", "KOD=SUWX01;status=p", "proj.w"},
        {3, "ges:GES_UrzadzeniaSiecWodociagowej", "KOD=SUWX01", "w"},
        // Roads, water, buildings, blocks and the register.
        {2, "bdz:BDZ_Jezdnia", "materialNaw=zwir", "j.żw."},
        {2, "bdz:BDZ_CiagRuchuPieszegoIRowerowego", "materialNaw=asfalt;rodzajCiagu=chodnik", "ch.a."},
        {2, "bdz:BDZ_Plac", "materialNaw=missing", ""},
        {3, "ot:OT_Komunikacja", "rodzajNawierzchni=kostka;rodzajObiektu=jezdnia", "j.k."},
        {3, "ot:OT_Komunikacja", "rodzajNawierzchni=kostka;rodzajObiektu=rampa", "rmp"},
        {3, "ot:OT_Wody", "nazwaWlasna=Wisła", "Wisła"},
        {3, "ot:OT_Wody", "rodzajObiektu=p", "rzeka"},
        {3, "ot:OT_Wody", "rodzajObiektu=i;informacjaDodatkowa=Utworzono za pomocą oprogramowania Trelvo", "i.h."},
        {2, "bt:BT_Budynek", "klasaWgPKOB=budynkiMieszkalne;liczbaKondygnacjiNadziemnych=0;"
                             "liczbaKondygnacjiPodziemnych=2",
         "m-2"},
        {3, "egb:EGB_Budynek", "rodzajWgKST=budynkiHandlowoUslugowe;liczbaKondygnacjiNadziemnych=4", "h4"},
        {3, "egb:EGB_Budynek", "rodzajWgKST=unknown;liczbaKondygnacjiNadziemnych=abc", ""},
        {3, "ot:OT_Budynek", "rodzajWgKST=budynkiHandlowoUslugowe;rodzajKST=budynkiMieszkalne;"
                             "liczbaKondygnacjiNadziemnych=2",
         "m2"},
        {2, "egb:EGB_BlokBudynku", "rodzajBloku=3;numerNajnizszejKondygnacji=-1;numerNajwyzszejKondygnacji=4", "-1/4"},
        {3, "egb:EGB_BlokBudynku", "rodzajBloku=p;numerNajnizszejKondygnacji=2", "-2"},
        {2, "egb:EGB_BlokBudynku", "rodzajBloku=p;numerNajnizszejKondygnacji=2", "2"},
        {2, "egb:EGB_BlokBudynku", "rodzajBloku=inny;numerNajwyzszejKondygnacji=3", "3"},
        {2, "egb:EGB_DzialkaEwidencyjna", "idDzialki=146501_1.0001.123/4", "123/4"},
        {2, "egb:EGB_ObrebEwidencyjny", "idObrebu=146501_1.0001;nazwaWlasna=Śródmieście", "0001 Śródmieście"},
        {3, "egb:EGB_KonturKlasyfikacyjny", "OZU=gruntyOrne;OZK=IIIa", "RIIIa"},
        {2, "egb:EGB_KonturUzytkuGruntowego", "OFU=lasy", "lasy"},
        {3, "egb:EGB_KonturUzytkuGruntowego", "OFU=lasy", "Ls"},
        {3, "egb:EGB_AdresNieruchomosci", "numerPorzadkowy=12a", "12a"},
        // An unresolved reference gives no label.
        {2, "egb:EGB_DzialkaEwidencyjna", "idDzialki=$ref", ""},
        {2, "bt:BT_Inny", "numer=5", ""},
    };
    for (const TBmlLabelCase &c : cases) {
        // Built anew for each row, so the version of one row cannot leak into the next; the
        // default second argument loads the test dictionaries that turn values into label parts.
        TBaseMapState state(c.Version);
        // Preset to a value no row expects, so a call that returns without writing the label fails
        // even where the expected label is empty.
        QString label = QStringLiteral("stale");
        // Attributes come before the element here, the reverse of the field order in the case;
        // both are strings, so a swap would still compile.
        GetObjectLabel(QString::fromUtf8(c.Attr), QString::fromUtf8(c.Element), label);
        EXPECT_EQ(label, QString::fromUtf8(c.Label)) << "v" << c.Version << " " << c.Element << " " << c.Attr;
    }
}

// Follows one building through three calls with the same arguments; only the block in the model
// space changes between them, so the label has to be worked out from the entities as they are at
// each call.
TEST(BaseMapLabels, BuildingBlockTakesTheStoreysOffTheBuilding)
{
    TBaseMapState state(2);
    const auto doc = CmDocument::Create();
    const std::shared_ptr<ICadModelEntities> entities = doc->Get_ModelSpace();
    const auto building = entities->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    building->Set_Closed(true);
    // The block names its building by this handle in budynekZBlokiemBud, so the two strings must
    // match.
    building->Set_Handle(QStringLiteral("B1"));
    const QString attr = QStringLiteral("klasaWgPKOB=budynkiMieszkalne;liczbaKondygnacjiPodziemnych=2");
    const QString element = QStringLiteral("bt:BT_Budynek");
    QString label;
    // No block exists yet, so the 2 underground storeys stay in the building's own label.
    GetObjectLabelEx(attr, element, entities, label, building);
    EXPECT_EQ(label, QStringLiteral("m-2"));

    // Reaches x = 10.05 where the building ends at 10: an overhang of 0.05 still counts as inside.
    const auto block = entities->Add3DPoly(TCadPoint3DArray{{1, 1, 0}, {10.05, 1, 0}, {10.05, 5, 0}});
    block->Set_XDataString(QStringLiteral("rodzajBloku=1;budynekZBlokiemBud=B1"));
    GetObjectLabelEx(attr, element, entities, label, building);
    EXPECT_EQ(label, QStringLiteral("m"));
    // A block outside the building's box does not count.
    block->Set_Vertex(1, TCadPoint3D{10.2, 1, 0});
    // Vertex 1 now lies 0.2 past the building's edge, beyond what is tolerated, so the storeys
    // return to the label.
    GetObjectLabelEx(attr, element, entities, label, building);
    EXPECT_EQ(label, QStringLiteral("m-2"));
}

// Rows pin the order of the sources: attributes win over the element (gazowa on a water conduit
// gives "G"), and the code decides when neither names a network.
TEST(BaseMapLabels, NetworkLetters)
{
    struct Case {
        int Version;
        const char *Attr;
        const char *Element;
        // Read differently by version: "SUPW01" gives "W" under 2 and nothing under 3. With an
        // underscore, "SUW_P" gives the "P" after it, while "SUW_1" falls back to the "W" before
        // it.
        const char *Code;
        const char *Letter;
    } const cases[] = {
        {2, "obudowa=kanalTechnologiczny", "", "", "M"},
        {2, "rodzajSieci=niezidentyfikowana", "", "", "Z"},
        {3, "rodzajSieci=niezidentyfikowana", "", "", "X"},
        {2, "rodzajSieci=gazowa", "ges:GES_PrzewodWodociagowy", "", "G"},
        {2, "", "ges:GES_PrzewodWodociagowy", "", "W"},
        {2, "", "ges:GES_PrzewodNiezidentyfikowany", "", "Z"},
        {2, "", "ges:GES_Przewod", "", ""},
        {3, "", "ges:GES_UrzadzenieNiezidentyfikowane", "", "X"},
        {3, "", "ges:GES_UrzadzeniaTechniczneSieciSpecjalnej", "", "S"},
        {3, "", "ges:GES_UrzadzeniaSiecNiezidentyfikowana", "", "X"},
        {3, "", "ges:GES_UrzadzeniaSiecGazowej", "", "G"},
        {2, "rodzajUrzadz=hydrant", "ges:GES_UrzadzenieTechniczneZwiazaneZSiecia", "", "W"},
        {2, "rodzajUrzadz=e", "ges:GES_UrzadzenieTechniczneZwiazaneZSiecia", "", "K"},
        {2, "rodzajUrzadz=szafaGazowa", "ges:GES_UrzadzenieTechniczneZwiazaneZSiecia", "", "G"},
        // An absent kind names no network: the element gives nothing, the code decides.
        {2, "x=1", "ges:GES_UrzadzenieTechniczneZwiazaneZSiecia", "SUPE01", "E"},
        {2, "x=1", "ges:GES_BudowlaPodziemna", "", "M"},
        {2, "rodzajBudowli=tunelMetra", "ges:GES_BudowlaPodziemna", "", "M"},
        {2, "obudowa=rurociagTelekomunikacyjny", "ges:GES_ObudowaPrzewodu", "", "T"},
        {2, "rodzajSlup=latarnia", "ges:GES_SlupIMaszt", "", "E"},
        {2, "rodzajSlup=wiezaTelekomunikacyjna", "ges:GES_SlupIMaszt", "", "T"},
        {3, "", "", "SUWP01", "W"},
        {3, "", "", "SUPW01", ""},
        {2, "", "", "SUPW01", "W"},
        {2, "", "", "EGBP15", ""},
        {2, "", "", "SUW_P", "P"},
        {2, "", "", "SUW_1", "W"},
        {2, "", "", "SUEP_1", "E"},
        {2, "", "", "SUTP_x", "T"},
        {2, "", "", "ABCD_x", ""},
        {2, "", "", "AB_x", ""},
    };
    for (const Case &c : cases) {
        // Passing false frees the dictionaries, so these letters have to come out without them.
        TBaseMapState state(c.Version, false);
        // As with labels, rows expecting an empty letter prove that the old value is cleared.
        QString letter = QStringLiteral("stale");
        GetNetworkLetter(QString::fromUtf8(c.Attr), QString::fromUtf8(c.Element), QString::fromUtf8(c.Code), letter);
        EXPECT_EQ(letter, QString::fromUtf8(c.Letter))
            << "v" << c.Version << " " << c.Attr << " " << c.Element << " " << c.Code;
    }
}

TEST(BaseMapLabels, LinearElements)
{
    // Both flags start false and are reused by the later calls: the second call must also reset
    // conduit, left true by the first, not just set housing.
    bool conduit = false;
    bool housing = false;
    EXPECT_TRUE(IsGesLinearElement(QStringLiteral("ges:GES_PrzewodGazowy"), conduit, housing));
    EXPECT_TRUE(conduit);
    EXPECT_FALSE(housing);
    // Given without the "ges:" prefix, so the name has to be recognised with or without it.
    EXPECT_TRUE(IsGesLinearElement(QStringLiteral("GES_UrzadzeniaTowarzyszczaceLiniowe"), conduit, housing));
    EXPECT_FALSE(conduit);
    EXPECT_TRUE(housing);
    // Only the result is checked here; the test sets no rule for the flags when the element is not
    // linear.
    EXPECT_FALSE(IsGesLinearElement(QStringLiteral("ges:GES_Rzedna"), conduit, housing));
}
