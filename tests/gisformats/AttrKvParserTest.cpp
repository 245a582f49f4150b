/*
 * Checks how TXdAttributes turns semicolon-separated name=value text into a list of attributes and
 * writes that list back as text. A test passes Parse the catalogue's expressions, the entity's own
 * properties and the defaults, looks at the items, in places edits them, and compares the strings
 * that the list's writing methods return. The GML services are shared state: tests swap them for
 * lambdas before parsing, and the fixture restores them afterwards. The fixture also supplies a
 * recording CAD link, which answers handle lookups and counts connections.
 */
#include "AttrKvParser.h"
#include "CadObjTemplateBase.h"
#include "RecordingCadLink.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using testsupport::TRecordingCadLinkScope;

namespace {

// Puts back the services a test replaced.
class AttrKvParser : public ::testing::Test
{
protected:
    void SetUp() override { FSaved = AttrKvGmlServices(); }
    // Runs after the test body, also when an ASSERT has ended it early. It matters because one
    // test installs a lambda that refers to its own local counter, which no longer exists once the
    // body returns.
    void TearDown() override { SetAttrKvGmlServices(FSaved); }

    TRecordingCadLinkScope Cad;

private:
    TAttrKvGmlServices FSaved;
};

// Returns the first item whose whole name matches, case included, or null when there is none. The
// pointer leads into the list itself, so it must not be kept across another Parse of that list.
const TXdAttribute *AttrKvFind(const TXdAttributes &aList, const QString &aName)
{
    for (int i = 0; i < aList.Count(); ++i)
        if (aList.Item(i).Name == aName)
            return &aList.Item(i);
    return nullptr;
}

// Keeps list order and repeated names, so comparing the result checks the order of the attributes
// as well as their presence.
QStringList AttrKvNames(const TXdAttributes &aList)
{
    QStringList names;
    for (int i = 0; i < aList.Count(); ++i)
        names << aList.Item(i).Name;
    return names;
}

} // namespace

TEST_F(AttrKvParser, ItemFormsOfANewEntity)
{
    TXdAttributes list;
    list.Parse("ges", "GES_Przewod",
               "KOD=X;rodzaj=stały;zrodlo=$attr(O);uwagi=$attr($del);nazwa=$attm(a|b);$geom=z;dane=(a=1;b=2);bezwartosci",
               "", "");
    // KOD and $geom leave no item behind, so eight expressions give six attributes.
    EXPECT_EQ(AttrKvNames(list), QStringList({"rodzaj", "zrodlo", "uwagi", "nazwa", "dane", "bezwartosci"}));

    const TXdAttribute *rodzaj = AttrKvFind(list, "rodzaj");
    EXPECT_TRUE(rodzaj->IsReadOnly);
    EXPECT_EQ(rodzaj->OriginalValue(), "stały");
    const TXdAttribute *zrodlo = AttrKvFind(list, "zrodlo");
    EXPECT_FALSE(zrodlo->IsReadOnly);
    EXPECT_EQ(zrodlo->OriginalValue(), "O");
    EXPECT_EQ(zrodlo->DefaultOriginalValue, "O");
    const TXdAttribute *uwagi = AttrKvFind(list, "uwagi");
    EXPECT_TRUE(uwagi->IsNotMandatory);
    EXPECT_EQ(uwagi->OriginalValue(), "");
    EXPECT_TRUE(AttrKvFind(list, "nazwa")->IsMultiValue);
    const TXdAttribute *dane = AttrKvFind(list, "dane");
    EXPECT_TRUE(dane->HasChilds());
    EXPECT_EQ(dane->DisplayValue, "( ... )");
    EXPECT_TRUE(AttrKvFind(list, "bezwartosci")->IsReadOnly);

    // Read-only and empty optional attributes are not written; KOD and "->" close the string.
    EXPECT_EQ(list.GetDefaultStrForNewEntity("KOD=BUD01;->=12"), "zrodlo=O;nazwa=a|b;->=12;KOD=BUD01");
    // The old x=1 has no attribute and is dropped. The old text has no KOD either, so the code
    // given as second argument is written.
    EXPECT_EQ(list.GetUpdatedStrForEntity("x=1", "SUPE01"), "zrodlo=O;nazwa=a|b;KOD=SUPE01");

    // Item 3 is nazwa. A semicolon separates items, so inside a value it is written as #$3B, 3B
    // being its hexadecimal character code; the bar stays as it is.
    list.Item(3).SetOriginalValue("a|b;c");
    EXPECT_EQ(list.GetDefaultStrForNewEntity(""), "zrodlo=O;nazwa=a|b#$3Bc");
    // The link was opened for the parse and closed again.
    EXPECT_EQ(Cad.Link->Connects, 1);
    EXPECT_EQ(Cad.Link->Disconnects, 1);
}

TEST_F(AttrKvParser, DefaultsAreRefusedWhereTheyDoNotFit)
{
    struct Case {
        QString entProps;
        QString expected;
    };
    // The same default, kabel, is taken or refused depending on the KOD in the entity's
    // properties. A refused default leaves the value empty, as $attr() offers nothing to fall back
    // on.
    for (const Case &c : {Case{"KOD=SUPT01", "kabel"}, Case{"KOD=SUPE01", "kabel"}, Case{"KOD=SUWP01", ""}}) {
        TXdAttributes list;
        list.Parse("ges", "GES_Przewod", "rodzajPrzewodu=$attr()", c.entProps, "rodzajPrzewodu=kabel");
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Item(0).OriginalValue(), c.expected) << c.entProps.toStdString();
    }

    TAttrKvGmlServices services;
    services.DictValuesCommaTextEx = [](const QString &aNs, const QString &aEl, const QString &aAttr) {
        // The source dictionary is looked up with the namespace id exactly as given.
        return aNs == "bdz" && aEl == "BDZ_Budynek" && aAttr == "zrodlo" ? QString("O,G") : QString();
    };
    SetAttrKvGmlServices(services);
    TXdAttributes list;
    list.Parse("bdz", "BDZ_Budynek", "zrodlo=$attr(O);opis=$attr(d)", "", "zrodlo=X;opis=");
    // X is not among O,G, so the value falls back to the O inside $attr(O).
    EXPECT_EQ(AttrKvFind(list, "zrodlo")->OriginalValue(), "O");
    // An empty default of a mandatory attribute counts as not given.
    EXPECT_EQ(AttrKvFind(list, "opis")->OriginalValue(), "d");
    list.Parse("bdz", "BDZ_Budynek", "zrodlo=$attr(O)", "", "zrodlo=G");
    // G is in the dictionary and beats the O of the expression. Item 0 showing it also proves that
    // a second Parse replaces the earlier items.
    EXPECT_EQ(list.Item(0).OriginalValue(), "G");
}

TEST_F(AttrKvParser, ComputedValuesUseTheCadLinkAndThePlaceholders)
{
    TAttrKvGmlServices services;
    services.FillGmlDatePlaceholders = [](QString &aText) { aText.replace("$gmldate", "2026-12-14"); };
    SetAttrKvGmlServices(services);
    Cad.Link->EntityTexts.insert("1A", "Kowalska 5");

    TXdAttributes list;
    list.Parse("bdz", "BDZ_Budynek",
               "opis=$attr($texthandle(1A,stary));opis2=$attr($texthandle(2B,stary));"
               "et=$attr($etykieta(5,tekst));usun=$attr(x);data=$attr($gmldate);inny=$attr(other: zielony)",
               "usun=$del", "");
    // Handle 1A has a text in the link: that text is displayed, while the original value stays the
    // expression, so the reference survives writing.
    const TXdAttribute *opis = AttrKvFind(list, "opis");
    EXPECT_EQ(opis->DisplayValue, "Kowalska 5");
    EXPECT_EQ(opis->OriginalValue(), "$texthandle(1A,stary)");
    // The link knows no text for 2B, so the second argument, stary, becomes both the shown and the
    // stored value, and the handle is gone from the written string.
    const TXdAttribute *opis2 = AttrKvFind(list, "opis2");
    EXPECT_EQ(opis2->DisplayValue, "stary");
    EXPECT_EQ(opis2->OriginalValue(), "stary");
    EXPECT_EQ(Cad.Link->HandleLookups, QStringList({"1A", "2B"}));
    EXPECT_EQ(AttrKvFind(list, "et")->OriginalValue(), "tekst");
    // $del in the entity's properties overrides the default x with an empty value. The attribute
    // is still mandatory, so it is written as "usun=" rather than left out.
    EXPECT_EQ(AttrKvFind(list, "usun")->OriginalValue(), "");
    EXPECT_EQ(AttrKvFind(list, "data")->OriginalValue(), "2026-12-14");
    const TXdAttribute *inny = AttrKvFind(list, "inny");
    EXPECT_EQ(inny->OriginalValue(), "other: zielony");
    EXPECT_EQ(inny->DisplayValue, "zielony");
    EXPECT_EQ(list.GetDefaultStrForNewEntity(""),
              "opis=$texthandle(1A,stary);opis2=stary;et=tekst;usun=;data=2026-12-14;inny=other: zielony");
}

TEST_F(AttrKvParser, ExistingEntityIsCompletedFromTheCatalogueAndWrittenBack)
{
    const QString childs = "a=$attr(1);b=$attr(2);c=$attr(3);d=stały;e=$attr(5)";
    TXdAttributes list;
    // The entity has only b and d. The gaps a, c and e are filled from the catalogue in its order,
    // as optional and empty items, so that they are not written unless the user gives them a
    // value.
    list.Parse("bdz", "BDZ_Budynek", childs, "$geom=(ID1);b=B;d=D;KOD=BUBD", "");
    EXPECT_EQ(AttrKvNames(list), QStringList({"a", "b", "c", "d", "e"}));
    for (const char *placeholder : {"a", "c", "e"}) {
        const TXdAttribute *p = AttrKvFind(list, placeholder);
        EXPECT_TRUE(p->IsNotMandatory) << placeholder;
        EXPECT_EQ(p->OriginalValue(), "") << placeholder;
    }
    EXPECT_EQ(AttrKvFind(list, "a")->DefaultOriginalValue, "1");
    EXPECT_EQ(AttrKvFind(list, "b")->DefaultOriginalValue, "2");
    EXPECT_FALSE(AttrKvFind(list, "b")->IsReadOnly);
    // The catalogue gives d as plain text, which makes it read-only even though the entity holds
    // another value, D.
    EXPECT_TRUE(AttrKvFind(list, "d")->IsReadOnly);

    list.Item(1).SetOriginalValue("B2");
    list.Item(2).SetOriginalValue("C;1");
    // Only the edits change the text: b is replaced and c is inserted between b and d. The empty a
    // and e stay out, read-only d keeps the entity's D, and the existing KOD wins over the X
    // passed in.
    EXPECT_EQ(list.GetUpdatedStrForEntity("$geom=(ID1);b=B;d=D;KOD=BUBD", "X"),
              "$geom=(ID1);b=B2;c=C#$3B1;d=D;KOD=BUBD");
}

TEST_F(AttrKvParser, GapFillingEndsWhenCatalogueNamesRepeat)
{
    // The placeholder a gap asks for (x) stands later in the catalogue as well, so it can never
    // fill the gap between a and c.
    TXdAttributes list;
    // The entity's c matches the catalogue's ges:c, and the item is listed without the prefix.
    // Only the last x, with default 9, is added, after c.
    list.Parse("ges", "GES_Rura", "a=$attr();x=$attr();ges:c=$attr();x=$attr(9)", "$geom=1;a=1;c=2", "");
    EXPECT_EQ(AttrKvNames(list), QStringList({"a", "c", "x"}));
    EXPECT_EQ(list.Item(2).DefaultOriginalValue, "9");

    TXdAttributes repeated;
    // The entity's b, a, c can only be the second, third and fifth catalogue items, so the first a
    // and the second b are the ones filled in.
    repeated.Parse("ges", "GES_Rura", "a=$attr();b=$attr();a=$attr();b=$attr();c=$attr()", "$geom=1;b=1;a=2;c=3", "");
    EXPECT_EQ(AttrKvNames(repeated), QStringList({"a", "b", "a", "b", "c"}));
}

TEST_F(AttrKvParser, ExpressionThatDoesNotParseIsReportedAndLeavesTheAttribute)
{
    TXdAttributes list;
    list.Parse("ges", "GES_Rura", "a=$attr(1;b=stały", "", "");
    // The bracket is never closed, so the semicolon after 1 does not split the text. The whole
    // string is one bad expression, and b is lost with a.
    EXPECT_EQ(list.Count(), 0);
    ASSERT_EQ(list.ParseErrors().size(), 1);
    EXPECT_TRUE(list.ParseErrors().at(0).contains("a=$attr(1;b=stały")) << list.ParseErrors().at(0).toStdString();
    EXPECT_TRUE(list.ParseErrors().at(0).contains("8")) << list.ParseErrors().at(0).toStdString();

    const QString old = "$geom=g;a=1;b=x)y";
    TXdAttributes existing;
    existing.Parse("ges", "GES_Rura", "a=$attr();b=$attr()", old, "");
    EXPECT_EQ(AttrKvNames(existing), QStringList({"a"}));
    EXPECT_EQ(existing.ParseErrors().size(), 1);
    existing.Item(0).SetOriginalValue("7");
    // The unparsed b has no item, yet its text is carried over unchanged, so editing a does not
    // destroy it.
    EXPECT_EQ(existing.GetUpdatedStrForOldEntity(old), "$geom=g;a=7;b=x)y");

    // A catalogue expression that does not parse is reported for an existing entity too.
    TXdAttributes fromCatalogue;
    fromCatalogue.Parse("ges", "GES_Rura", "a=$attr();b=$attr(x", "$geom=g;a=1", "");
    ASSERT_EQ(fromCatalogue.ParseErrors().size(), 1);
    EXPECT_TRUE(fromCatalogue.ParseErrors().at(0).contains("b=$attr(x"));
}

TEST_F(AttrKvParser, DictionariesAreLoadedOncePerAttribute)
{
    int lookups = 0;
    TAttrKvGmlServices services;
    services.DictValuesCommaTextEx = [&](const QString &aNs, const QString &, const QString &aAttr) {
        ++lookups;
        // Parse is given "ges", but values are returned only for "GES", so the checks below hold
        // only if the dictionary is also asked for with the upper-case id.
        if (aNs != "GES")
            return QString();
        return aAttr == "typ" ? QString("a,other,b") : aAttr == "stan" ? QString("x,missing") : QString();
    };
    services.DictDescriptionsText = [](const QString &, const QString &, const QString &aAttr) {
        return aAttr == "typ" ? QString("A\r\nInne\r\nB") : QString();
    };
    SetAttrKvGmlServices(services);

    TXdAttributes list;
    list.Parse("ges", "GES_Rura", "typ=$attr($del);stan=$attr()", "", "");
    list.UpdateDict(0);
    const TXdAttribute &typ = list.Item(0);
    ASSERT_TRUE(typ.HasDictionary());
    // The entry "other" is taken out together with its description, Inne, which keeps values and
    // descriptions matched by position. The optional typ also gets an empty first entry in both
    // lists.
    EXPECT_EQ(*typ.DictValues, QStringList({"", "a", "b"}));
    ASSERT_TRUE(typ.DictionaryHasDescriptions());
    EXPECT_EQ(*typ.DictDescriptions, QStringList({"", "A", "B"}));
    // A dictionary that offered "other" is open to further values; stan's has no such entry and is
    // fixed.
    EXPECT_FALSE(typ.DictIsFixed);
    const int before = lookups;
    list.UpdateDict(0);
    EXPECT_EQ(lookups, before);
    list.UpdateDict(1);
    EXPECT_TRUE(list.Item(1).DictIsFixed);
    // The list has two attributes, so index 2 is the first one out of range.
    EXPECT_THROW(list.UpdateDict(2), EArgumentOutOfRange);
    // An empty mandatory value becomes "missing" when the dictionary offers it.
    EXPECT_EQ(list.GetDefaultStrForNewEntity("KOD=SUWP"), "stan=missing;KOD=SUWP");
}

TEST_F(AttrKvParser, FuzzCorpusParsesOrReportsTheBadExpression)
{
    const auto seeds = testsupport::ReadCorpus("gisformats/attrkv/corpus");
    // Without this, an empty corpus would let the loop below pass without checking anything.
    ASSERT_GE(seeds.size(), 4u);
    for (const auto &seed : seeds) {
        SCOPED_TRACE(seed.Name.toStdString());
        // A seed's lines are the catalogue expressions, the entity's properties and the defaults.
        // value() gives an empty string for a line that is not there.
        const QStringList parts = QString::fromUtf8(seed.Data).split('\n');
        TXdAttributes list;
        list.Parse("ges", "GES_Przewod", parts.value(0), parts.value(1), parts.value(2));
        // The file name carries the expected outcome: seeds starting with bad_ must report an
        // error and the others must not. Even a bad seed has to leave at least one attribute.
        EXPECT_EQ(!list.ParseErrors().isEmpty(), seed.Name.startsWith("bad_"));
        EXPECT_GT(list.Count(), 0);
        const QString written = list.GetUpdatedStrForEntity(parts.value(1), "SUWP01");
        EXPECT_FALSE(written.isEmpty());
    }
}
