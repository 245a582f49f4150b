// Code dictionaries, nil reasons, identifiers and network selections of base-map attributes.
#include "AttrKvParser.h"
#include "BaseMapTestSupport.h"
#include "CadModelImpl.h"
#include "CadModelImplDocument.h"
#include "GisFormatsTestSupport.h"
#include "GmlAttributeHelpers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using basemaptest::TBaseMapState;

TEST(GmlDictionaries, LoadsTheFileInItsCodePageAndFindsDictionariesByAttribute)
{
    TBaseMapState state(2);
    // The number belongs to the test dictionary file and must be changed together with it.
    EXPECT_EQ(DictionaryCount(), 14);
    // A line of namespace and name only opens a dictionary that no lookup finds.
    EXPECT_EQ(FindDictionaryByAttribute(QString()), nullptr);
    const Dictionary *source = FindDictionaryByAttribute(QStringLiteral("zrodlo"));
    ASSERT_NE(source, nullptr);
    // The Polish letters come out right only when the file is decoded in its own code page, so
    // this also checks the decoding.
    EXPECT_EQ(source->name, QStringLiteral("źródło"));
    const Dictionary *kind = FindDictionaryByAttribute(QStringLiteral("rodzajUrzadzenia"));
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->name, QStringLiteral("obudowa"));
    // The three lists run in parallel: one index gives the value, its short form and its
    // description. A missing column must therefore still add an empty item.
    EXPECT_EQ(kind->Values.size(), kind->ShortValues.size());
    EXPECT_EQ(kind->Values.size(), kind->Descriptions.size());
    // An attribute name is matched as a whole item, not as part of one.
    EXPECT_EQ(FindDictionaryByAttribute(QStringLiteral("rodzaj")), nullptr);
}

TEST(GmlDictionaries, FindsByNamespaceAndElement)
{
    TBaseMapState state(2);
    // The attribute typPrzewodu occurs in several dictionaries, so the element name has to decide:
    // the water pipe and the power line get different ones.
    const Dictionary *water = FindDictionary(QStringLiteral("GES"), QStringLiteral("GES_PrzewodWodociagowy"),
                                             QStringLiteral("typPrzewodu"));
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(water->name, QStringLiteral("typy wodociągów"));
    const Dictionary *power = FindDictionary(QStringLiteral("GES"), QStringLiteral("GES_PrzewodElektroenergetyczny"),
                                             QStringLiteral("typPrzewodu"));
    ASSERT_NE(power, nullptr);
    EXPECT_EQ(power->name, QStringLiteral("typy elektroenergetyczne"));
    // A known attribute is not enough. The wrong namespace, or an element that no dictionary lists
    // for it, gives null instead of some other dictionary of that attribute.
    EXPECT_EQ(FindDictionary(QStringLiteral("EGB"), QString(), QStringLiteral("typPrzewodu")), nullptr);
    EXPECT_EQ(FindDictionary(QStringLiteral("GES"), QStringLiteral("GES_PrzewodGazowy"), QStringLiteral("typPrzewodu")),
              nullptr);
}

TEST(GmlDictionaries, ShortAndLongFormsKeepUnknownCodes)
{
    TBaseMapState state(2);
    // One row for each outcome. In the last one MAIN stands in place of an attribute: that
    // dictionary shortens the attribute names themselves, liczbaPrzewodow to lp.
    struct Case {
        const char *Attr;
        const char *Value;
        const char *Short;
    } const cases[] = {
        {"przebieg", "naziemny", "n"},
        {"przebieg", "wiszacy", "wiszacy"},         // unknown value keeps its code
        {"rzednaGory", "rzednaGory", "rzednaGory"}, // no short form
        {"nieznany", "x", "x"},                     // no dictionary
        {"MAIN", "liczbaPrzewodow", "lp"},
    };
    for (const Case &c : cases) {
        QString result;
        DictShortValue(QString::fromUtf8(c.Attr), QString::fromUtf8(c.Value), result);
        EXPECT_EQ(result, QString::fromUtf8(c.Short)) << c.Attr << " " << c.Value;
    }
    QString result;
    // The way back from the short form: z becomes podziemny, while the unknown q stays q because
    // this dictionary does not list "other".
    DictLongValue(QStringLiteral("przebieg"), QStringLiteral("z"), result);
    EXPECT_EQ(result, QStringLiteral("podziemny"));
    DictLongValue(QStringLiteral("przebieg"), QStringLiteral("q"), result);
    EXPECT_EQ(result, QStringLiteral("q"));
    // A dictionary that lists "other" marks unknown short forms, once.
    DictLongValue(QStringLiteral("kategoria"), QStringLiteral("B"), result);
    EXPECT_EQ(result, QStringLiteral("other: B"));
    // Input and output are the same variable here, so the function must cope with that, and the
    // prefix must not be put on twice.
    DictLongValue(QStringLiteral("kategoria"), result, result);
    EXPECT_EQ(result, QStringLiteral("other: B"));
    DictLongValue(QStringLiteral("kategoria"), QStringLiteral("A"), result);
    EXPECT_EQ(result, QStringLiteral("główna"));
}

TEST(GmlDictionaries, ListsValuesAndDescriptions)
{
    TBaseMapState state(2);
    QString text;
    // The values are joined with commas in the order of the dictionary, ready for a selection
    // list.
    DictValuesCommaText(QStringLiteral("istnienie"), text);
    EXPECT_EQ(text, QStringLiteral("projektowany,budowany,istniejacy"));
    // The longer variant also takes namespace and element, needed where one attribute has several
    // dictionaries.
    DictValuesCommaTextEx(QStringLiteral("GES"), QStringLiteral("GES_PrzewodElektroenergetyczny"),
                          QStringLiteral("typPrzewodu"), text);
    EXPECT_EQ(text, QStringLiteral("niskieNapiecie,sredniegoNapiecia"));
    // Descriptions are separated by CR LF because they may contain commas and spaces. An empty
    // element name is accepted when the dictionary is found without it.
    DictDescriptionsText(QStringLiteral("GES"), QString(), QStringLiteral("przebieg"), text);
    EXPECT_EQ(text, QStringLiteral("przewód na powierzchni\r\npodziemny\r\nnadziemny"));
    // A nil reason among the values counts as a description.
    DictDescriptionsText(QStringLiteral("BDZ"), QString(), QStringLiteral("kategoria"), text);
    EXPECT_EQ(text, QStringLiteral("kategoria główna\r\nother\r\nunknown"));
    // This dictionary has values but no descriptions. The variable still holds the previous text,
    // so the check also shows that the output is cleared.
    DictDescriptionsText(QStringLiteral("GES"), QString(), QStringLiteral("istnienie"), text);
    EXPECT_TRUE(text.isEmpty());
}

TEST(GmlDictionaries, MissingOrEmptyFileLeavesLookupsUnchanged)
{
    // With false as the second argument the test starts without loaded dictionaries.
    TBaseMapState state(2, false);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(LoadDictionaries(dir.filePath(QStringLiteral("brak.csv"))));
    const QString empty = dir.filePath(QStringLiteral("pusty.csv"));
    // A comment line and a value line with no dictionary opened before it. Neither creates
    // anything, so loading reports false although the file can be read.
    ASSERT_TRUE(gisformatstest::WriteFile(empty, "# nic\r\n\t\t\tosierocona\tx\r\n"));
    EXPECT_FALSE(LoadDictionaries(empty));
    EXPECT_EQ(DictionaryCount(), 0);
    QString result;
    // Without dictionaries a value passes through unchanged, so attributes survive, whereas a list
    // of values is empty.
    DictShortValue(QStringLiteral("przebieg"), QStringLiteral("naziemny"), result);
    EXPECT_EQ(result, QStringLiteral("naziemny"));
    DictValuesCommaText(QStringLiteral("przebieg"), result);
    EXPECT_TRUE(result.isEmpty());
    // A folder in place of the file is not a dictionary file.
    EXPECT_FALSE(LoadDictionaries(dir.path()));
}

TEST(GmlAttributeValues, NilReasonsReferencesAndAliases)
{
    TBaseMapState state(2);
    // The rows cover a nil reason returned as the value, references in either kind of quotes, a
    // unit in the brackets that is ignored, and aliases. A reference loses its "ID-H" part:
    // "#ID-H123" becomes "#123".
    struct Case {
        const char *Attr;
        const char *Key;
        bool Found;
        const char *Value;
    } const cases[] = {
        {"a=1;zrodlo(xsi:nil=\"true\" nilReason=\"missing\")=;b=2", "zrodlo", true, "missing"},
        {"adres(xlink:href=\"#ID-H123\")=", "adres", true, "#123"},
        {"adres(xlink:href='#ID-H9')=", "adres", true, "#9"},
        {"srednica(uom=\"mm\")=110", "srednica", true, "110"},
        // Older exporters store the short alias; the value comes back in its full form.
        {"lp=2;prz=z", "liczbaPrzewodow", true, "2"},
        {"lp=2;prz=z", "przebieg", true, "podziemny"},
        {"lp=2", "srednica", false, ""},
    };
    for (const Case &c : cases) {
        // Both outputs start afresh for each row, so a key that is not found must show as false
        // with an empty value and nothing is left from the row before.
        QString value;
        bool found = false;
        GetAttrValueWithNil(QString::fromUtf8(c.Attr), QString::fromUtf8(c.Key), false, value, found);
        EXPECT_EQ(found, c.Found) << c.Attr;
        EXPECT_EQ(value, QString::fromUtf8(c.Value)) << c.Attr;
    }
}

TEST(GmlAttributeValues, SetWritesNilReasonsBeforeThe2021Model)
{
    {
        TBaseMapState state(2, false);
        QString attr = QStringLiteral("a=1;c=3");
        // The list "a;b;c" fixes the order of the keys, so b goes between a and c and not to the
        // end. In this model the reason is written into the brackets and the value after "=" stays
        // empty.
        SetAttrValueWithNil(attr, QStringLiteral("b"), QString(), QStringLiteral("a;b;c"), QStringLiteral("missing"));
        EXPECT_EQ(attr, QStringLiteral("a=1;b(xsi:nil=\"true\" nilReason=\"missing\")=;c=3"));
    }
    {
        TBaseMapState state(3, false);
        QString attr = QStringLiteral("a=1");
        // From model 3 on the reason is an ordinary value, and with an empty order list the key is
        // appended at the end.
        SetAttrValueWithNil(attr, QStringLiteral("b"), QString(), QString(), QStringLiteral("missing"));
        EXPECT_EQ(attr, QStringLiteral("a=1;b=missing"));
        // The bracket text serves as a template: the value goes between its empty quotes, and
        // nothing follows the "=".
        SetAttrValueWithNil(attr, QStringLiteral("r"), QStringLiteral("xlink:href=\"\""), QString(),
                            QStringLiteral("#ID1"));
        EXPECT_EQ(attr, QStringLiteral("a=1;b=missing;r(xlink:href=\"#ID1\")="));
    }
}

TEST(GmlAttributeValues, TextHelpers)
{
    struct Case {
        const char *Text;
        // Text without a dot is returned whole. A dot at the very end is passed over, so "1.0002."
        // gives "0002" and not an empty part.
        const char *LastDotPart;
    } const parts[] = {{"146501_1.0001.123/4", "123/4"}, {"17", "17"}, {"", ""}, {"1.0002.", "0002"}};
    for (const Case &c : parts) {
        QString part;
        ExtractLastDotPart(QString::fromUtf8(c.Text), part);
        EXPECT_EQ(part, QString::fromUtf8(c.LastDotPart)) << c.Text;
    }
    // The three GN, GO and GP keys are removed together with their separators, so the remaining
    // text does not begin with a semicolon.
    QString text = QStringLiteral("GNt=bt;GOn=BT_Budynek;GPt=x;numer=5");
    RemoveGmlTechnicalKeys(text);
    EXPECT_EQ(text, QStringLiteral("numer=5"));
    EXPECT_TRUE(HasGeomReference(QStringLiteral("g=($geom=(id=P1))")));
    EXPECT_TRUE(HasParcelIdKey(QStringLiteral("a=1;idDzialki=2")));
    {
        TBaseMapState state(2, false);
        // The key at the start loses its prefix, but the same words in the value of x must stay: a
        // plain replacement over the whole text would change the data.
        text = QStringLiteral("bdz:zrodlo=O;x=bdz:zrodlo");
        NormalizeBdzSourceKey(text);
        EXPECT_EQ(text, QStringLiteral("zrodlo=O;x=bdz:zrodlo"));
    }
}

TEST(GmlIdentifiers, UrnIdsGuidsAndObjectIds)
{
    // A handle has the form namespace, local id and version joined by "_". The version is dropped
    // and the rest joined with ":". Without a second "_" the handle comes back unchanged.
    struct Case {
        const char *Handle;
        const char *Urn;
    } const urns[] = {
        {"PL.PZGiK.994.BDOT500_a1b2c3_2021-05-01", "urn:pzgik:id:PL.PZGiK.994.BDOT500:a1b2c3"},
        {"PL.PZGiK.994.BDOT500_a1b2c3", "PL.PZGiK.994.BDOT500_a1b2c3"},
        {"A_b_c", "A_b_c"}, // the second "_" stands too early
        {"", ""},
    };
    for (const Case &c : urns) {
        QString id;
        HandleToUrnId(QString::fromUtf8(c.Handle), id);
        EXPECT_EQ(id, QString::fromUtf8(c.Urn)) << c.Handle;
    }
    QString guid;
    ExtractGuidBetweenUnderscores(QStringLiteral("PL.X_0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0_2021"), guid);
    EXPECT_EQ(guid, QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"));
    // The part between the underscores is too short for a GUID. The variable still holds the one
    // found before, so the result must be emptied.
    ExtractGuidBetweenUnderscores(QStringLiteral("PL.X_0f1e_2021"), guid);
    EXPECT_TRUE(guid.isEmpty());

    QString id;
    {
        TBaseMapState state(3);
        // The id is put together as namespace, local id and version, whatever the order of the
        // keys in the text. It also serves where colons and spaces would disturb, so 10:00:00 Z
        // becomes 10-00-00_Z.
        BuildObjectId(QStringLiteral("GNt=ot;ot:lokalnyId=abc;ot:przestrzenNazw=PL.PZGiK.994.BDOT500;"
                                     "ot:wersjaId=2021-05-01T10:00:00 Z"),
                      id);
        EXPECT_EQ(id, QStringLiteral("PL.PZGiK.994.BDOT500_abc_2021-05-01T10-00-00_Z"));
        // Here the local id and the version are missing. An incomplete id is not built; the result
        // is empty.
        BuildObjectId(QStringLiteral("ot:przestrzenNazw=PL"), id);
        EXPECT_TRUE(id.isEmpty());
    }
    {
        TBaseMapState state(2);
        // Before the 2021 model the prefix is "bt"; an alias stands in for an absent key.
        BuildObjectId(QStringLiteral("lid=7;bt:przestrzenNazw=PL.1;bt:wersjaId=2014-01-01T00:00:00 Z"), id);
        // Colons are replaced as in the newer model, but the space before Z stays.
        EXPECT_EQ(id, QStringLiteral("PL.1_7_2014-01-01T00-00-00 Z"));
    }
}

namespace {

// The geometry is the same for each line and has no meaning; the tests look at the attributes and
// the handle.
std::shared_ptr<ICadModelEntity> GmlAttrAddLine(const std::shared_ptr<ICadModelEntities> &aEntities,
                                                const QString &aXData, const QString &aHandle = QString())
{
    const auto line = aEntities->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {1, 1, 0}});
    line->Set_XDataString(aXData);
    line->Set_Handle(aHandle);
    return line;
}

} // namespace

TEST(GmlNetworkObjects, OwnersSelectionsAndHeightPoints)
{
    TBaseMapState state(3, false);
    const auto doc = CmDocument::Create();
    const std::shared_ptr<ICadModelEntities> entities = doc->Get_ModelSpace();
    // The entities differ just in what the selections look at: W1 and G1 have an owner, S1 and E1
    // have none, B1 is no network object, and E1 is a block instead of a line.
    GmlAttrAddLine(entities, QStringLiteral("KOD=SUWP01;wladajacy=Wodociągi;przedstawiciel=Jan"), QStringLiteral("W1"));
    GmlAttrAddLine(entities, QStringLiteral("KOD=SUGP01;wladajacy=WODOCIĄGI"), QStringLiteral("G1"));
    GmlAttrAddLine(entities, QStringLiteral("KOD=SUPS01;rzednaObiektu=H1|H2"), QStringLiteral("S1"));
    GmlAttrAddLine(entities, QStringLiteral("KOD=BUBD01;wladajacy=Ktoś"), QStringLiteral("B1"));
    const auto point = entities->InsertBlock(TCadPoint3D{0, 0, 0}, QStringLiteral("DOT"), 1, 1, 1, 0);
    point->Set_XDataString(QStringLiteral("KOD=SUEP01;ges:rzednaObiektu=H3"));
    point->Set_Handle(QStringLiteral("E1"));

    // The owner written in capitals counts as the same one, and the first spelling is kept. The
    // owner of B1 is left out because its code does not belong to a network.
    EXPECT_EQ(CollectNetworkOwners(entities),
              (QStringList{QStringLiteral("wladajacy=Wodociągi"), QStringLiteral("przedstawiciel=Jan")}));
    // The one found is the block E1. S1 has no owner either, but objects with its code are not
    // counted here.
    EXPECT_EQ(SelectNetworkEntitiesWithoutOwner(entities), 1);
    EXPECT_TRUE(point->Get_Selected());
    // The point is still selected from the call above; without this the check on it further down
    // would mean nothing.
    entities->DeselectAll();
    EXPECT_EQ(SelectNetworkEntities(entities, false), 3);
    entities->DeselectAll();
    // With true the block is left out, one fewer than with false.
    EXPECT_EQ(SelectNetworkEntities(entities, true), 2);
    EXPECT_FALSE(point->Get_Selected());

    const auto heightPoint = entities->InsertBlock(TCadPoint3D{0, 0, 0}, QStringLiteral("DOT"), 1, 1, 1, 0);
    std::shared_ptr<ICadModelEntity> owner;
    // The same block is given a new handle for each query. H2 is the second item of the list
    // "H1|H2", so S1 owns it.
    heightPoint->Set_Handle(QStringLiteral("H2"));
    ASSERT_TRUE(FindObjectOfHeightPoint(heightPoint, entities, owner));
    EXPECT_EQ(owner->Get_Handle(), QStringLiteral("S1"));
    // H3 is listed under the key with the "ges:" prefix, which must be recognised as well as the
    // bare one.
    heightPoint->Set_Handle(QStringLiteral("H3"));
    ASSERT_TRUE(FindObjectOfHeightPoint(heightPoint, entities, owner));
    EXPECT_EQ(owner->Get_Handle(), QStringLiteral("E1"));
    // H is the beginning of every listed handle but equal to none, so nothing may match. The owner
    // from the previous query must be reset to null.
    heightPoint->Set_Handle(QStringLiteral("H"));
    EXPECT_FALSE(FindObjectOfHeightPoint(heightPoint, entities, owner));
    EXPECT_EQ(owner, nullptr);

    // Item 0 is W1, the first line added. The cleaning must both remove its GNt and GOn keys and
    // drop its selection, leaving KOD in place.
    entities->Item(0)->Set_Selected(true);
    entities->Item(0)->Set_XDataString(QStringLiteral("GNt=ges;GOn=X;KOD=SUWP01"));
    CleanAppliedEntities(entities);
    EXPECT_EQ(entities->Item(0)->Get_XDataString(), QStringLiteral("KOD=SUWP01"));
    EXPECT_FALSE(entities->Item(0)->Get_Selected());
}

TEST(GmlModelVersion, SetsTheDependentNames)
{
    TBaseMapState state(3, false);
    EXPECT_EQ(HeightPointAttrName, QStringLiteral("rzednaObiektu"));
    EXPECT_EQ(HeightPointElementName, QStringLiteral("ges:GES_Rzedna"));
    EXPECT_EQ(UnknownNetworkLetter, QLatin1Char('X'));
    // Changing the version replaces these shared names at once, so a name has to be read after the
    // version is set, not kept from before.
    SetBaseMapModelVersion(2);
    EXPECT_EQ(HeightPointAttrName, QStringLiteral("rodzajPunkt"));
    EXPECT_EQ(HeightPointElementName, QStringLiteral("ges:GES_PunktOOkreslonejWysokosci"));
    EXPECT_EQ(UnknownNetworkLetter, QLatin1Char('Z'));
}

TEST(GmlDictionaries, AttributeExpressionsReachThemWithoutFurtherSetUp)
{
    TBaseMapState state(2);
    // The services are used straight away, with no registration call in the test. They return
    // their results directly, where the functions tested above write to an output parameter.
    const TAttrKvGmlServices &services = AttrKvGmlServices();
    EXPECT_EQ(services.BaseMapModelVersion(), 2);
    EXPECT_EQ(services.DictLongValue(QStringLiteral("przebieg"), QStringLiteral("z")), QStringLiteral("podziemny"));
    // Unknown codes must pass through unchanged here too, as in the direct call.
    EXPECT_EQ(services.DictLongValue(QStringLiteral("przebieg"), QStringLiteral("q")), QStringLiteral("q"));
    EXPECT_FALSE(services.DictValuesCommaText(QStringLiteral("przebieg")).isEmpty());
}
