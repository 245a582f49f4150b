/*
 * Checks the drawing-object templates and the collection that holds them: property strings,
 * lookups, removal of duplicates and menus built from category paths. Each test fills its own
 * collection and then queries it, so the expected indexes are simply the order of insertion. The
 * menu test works level by level: an item returned by one call is the argument of the next.
 */
#include "CadObjTemplateBase.h"

#include <gtest/gtest.h>

namespace {

// Description, menu path and menu colours keep their defaults here; a test that needs them sets
// them on the returned copy.
TCadObjTemplate CadObjTemplateTestItem(const QString &aCode, const QString &aType, const QString &aCategory = {},
                                       const QString &aSubcategory = {}, const QString &aId = {})
{
    TCadObjTemplate t;
    t.Code = aCode;
    t.GeometryType = aType;
    t.Category = aCategory;
    t.Subcategory = aSubcategory;
    t.Id = aId;
    return t;
}

} // namespace

TEST(CadObjTemplates, PropertyStringsAreWrittenAndReadWithSuffixes)
{
    TCadProperties p;
    EXPECT_EQ(p.GetPropsString("_", false, false, false, false), "");
    // Undefine puts in the "self" values, colour -1 and lineweight -4. They are still written to
    // the string, yet count as not defined below.
    p.Undefine();
    EXPECT_EQ(p.GetPropsString(), "LA=;CO=-1;LS=;LW=-4");
    EXPECT_EQ(p.GetPropsString("_"), "LA_=;CO_=-1;LS_=;LW_=-4");
    EXPECT_TRUE(p.IsSelfColor && p.IsSelfLinetype && p.IsSelfLineweight);
    EXPECT_FALSE(p.IsColorDefined());
    EXPECT_FALSE(p.IsLineweightDefined());

    // The suffix is part of the key, so "LA_x" is read as the layer. A colour that is no number
    // ends as 0, not as the -1 it had before.
    EXPECT_TRUE(p.ApplyPropsString("LA_x=BUD;CO_x=abc;LW_x=35", "_x"));
    EXPECT_EQ(p.Layer, "BUD");
    EXPECT_EQ(p.Color, 0);
    EXPECT_EQ(p.Lineweight, 35);
    EXPECT_TRUE(p.IsSelfColor); // flags stay as they were
    const TCadProperties before = p;
    // Neither key fits: XX is unknown and LA lacks the suffix. The call returns false and must
    // leave the object as it was, which the copy proves.
    EXPECT_FALSE(p.ApplyPropsString("XX=1;LA=other", "_x"));
    EXPECT_TRUE(p.IsEqualTo(before));
    // The third switch is off, so LS is missing while the other three keys stay.
    EXPECT_EQ(p.GetPropsString("_r", true, true, false, true), "LA_r=BUD;CO_r=0;LW_r=35");
}

TEST(CadObjTemplates, TextPropertiesWriteFixedOrExpressionDefaults)
{
    TTextProperties t;
    t.Height = 2.5;
    t.ScaleFactor = 0.8;
    t.Alignment = 0;
    t.Mask = true;
    t.DefaultValue = "$?(nazwa)";
    EXPECT_EQ(t.FixedValue(), "");
    // Heights are written with a point whatever the locale (the suite runs under Polish).
    EXPECT_EQ(t.GetPropsString("_", true), "TH_=2.50;TS_=0.80;TA_=" + t.AlignmentStr() + ";TM_=1");
    // The switch decides about a default that is an expression: true leaves DT out, false writes
    // it. A plain text such as "ul." is written by the call without arguments.
    EXPECT_EQ(t.GetPropsString("_", false), "TH_=2.50;TS_=0.80;TA_=" + t.AlignmentStr() + ";TM_=1;DT_=$?(nazwa)");
    t.DefaultValue = "ul.";
    EXPECT_TRUE(t.GetPropsString().endsWith(";DT=ul."));
    // The width is height times scale factor: 2.5 * 0.8 = 2.0.
    EXPECT_DOUBLE_EQ(t.GetWidith(), 2.0);

    TTextProperties r;
    // A decimal comma is accepted on reading, although a point is written.
    EXPECT_TRUE(r.ApplyPropsString("TH=1,75;TM=1;DT=;TS=9", ""));
    EXPECT_DOUBLE_EQ(r.Height, 1.75);
    EXPECT_TRUE(r.Mask);
    EXPECT_EQ(r.ScaleFactor, 0); // TS is written, not read
    EXPECT_FALSE(r.ApplyPropsString("LA=x", ""));
}

TEST(CadObjTemplates, LookupsByCodeIdAndCategory)
{
    TCadObjTemplateBase base;
    base.Add(CadObjTemplateTestItem("K", "Symbol", "A", "", "1"));
    base.Add(CadObjTemplateTestItem("K", "Polyline", "B", "X", "1"));
    base.Add(CadObjTemplateTestItem("T", "Text", "B", "X", "2"));
    base.Add(CadObjTemplateTestItem("L", "Line", "B", "Y", "1"));

    // "Linear" is a group of types, not a type: it passes over the Symbol at index 0 and accepts
    // the Polyline with the same code.
    EXPECT_EQ(base.GetItemByCode("K", "Linear").GeometryType, "Polyline");
    EXPECT_EQ(base.GetItemByCode("K", "Symbol").Category, "A");
    // An unknown code gives an item without data, while an index outside 0 to 3 throws.
    EXPECT_FALSE(base.GetItemByCode("Z").HasData());
    EXPECT_THROW(base.GetItem(4), EArgumentOutOfRange);
    EXPECT_THROW(base.GetItem(-1), EArgumentOutOfRange);

    // The same-category, same-subcategory match wins over an earlier one of another category.
    const TCadObjTemplate ref = CadObjTemplateTestItem("R", "Line", "B", "Y");
    EXPECT_EQ(base.FindRelatedTemplateById(ref, "1").Code, "L");
    EXPECT_EQ(base.FindRelatedTemplateById(CadObjTemplateTestItem("R", "Line", "B", "Q"), "1").Code, "K");
    // No entry has category C, so the first one with Id "1" is taken, the Symbol at index 0.
    EXPECT_EQ(base.FindRelatedTemplateById(CadObjTemplateTestItem("R", "Line", "C"), "1").GeometryType, "Symbol");
    // Entry 1 lies in B/X, where T is the text template. Entry 2 is that text template itself and
    // gets none.
    EXPECT_EQ(base.FindTextTemplate(base.GetItem(1)).Code, "T");
    EXPECT_FALSE(base.FindTextTemplate(base.GetItem(2)).HasData());

    EXPECT_EQ(base.GetCategories(), QStringList({"A", "B"}));
    EXPECT_EQ(base.GetSubcategories("B"), QStringList({"X", "Y"}));
    EXPECT_EQ(base.GetAllCodes(), QStringList({"K", "K", "T", "L"}));
    // The second K differs in type and category and is not reported with these switches; the
    // reference entry itself is.
    const auto dupes = base.FindDuplicateCodes(base.GetItem(0), false, true);
    ASSERT_EQ(dupes->Count(), 1);
    EXPECT_EQ(dupes->GetItem(0).Category, "A");

    // An empty reference finds the first entry without code and description.
    base.Add(TCadObjTemplate());
    TCadObjTemplate blank;
    blank.Id = "other";
    // The differing Id does not prevent the match. Index 4 is the blank entry added after the
    // first four.
    EXPECT_EQ(base.IndexOf(blank), 4);
    EXPECT_EQ(base.IndexOf(base.GetItem(2)), 2);
}

TEST(CadObjTemplates, DuplicateCodesKeepTheFirstOccurrence)
{
    TCadObjTemplateBase base;
    for (const char *code : {"A", "B", "A", "A"})
        base.AddItem(code, "d");
    // True means that something was removed: A, B, A, A shrinks to A, B, and a second call finds
    // nothing more to do.
    EXPECT_TRUE(base.RemoveDuplicateCodes());
    EXPECT_EQ(base.GetAllCodes(), QStringList({"A", "B"}));
    EXPECT_FALSE(base.RemoveDuplicateCodes());

    TCadObjTemplateBase props;
    props.Add(CadObjTemplateTestItem("A", "Line"));
    props.Add(CadObjTemplateTestItem("A", "Symbol"));
    // With true an equal code is not enough: Line and Symbol differ, so both entries stay.
    EXPECT_FALSE(props.RemoveDuplicateCodes(true));
    EXPECT_EQ(props.Count(), 2);
}

TEST(CadObjTemplates, MenusFollowTheCategoryPaths)
{
    TCadObjTemplateBase base;
    const auto add = [&](std::vector<QString> aPath, const QString &aDescription, std::vector<qint32> aColors) {
        // The category is read from the path before the path is moved into the template below; the
        // other way round it would be empty.
        TCadObjTemplate t = CadObjTemplateTestItem(aDescription, "Line", aPath.size() > 1 ? aPath[1] : QString());
        t.Description = aDescription;
        t.ent = std::move(aPath);
        t.menucolor = std::move(aColors);
        base.Add(t);
    };
    add({"root", "Budynki", "X"}, "X", {0, 1, 2});
    // The first path element differs from the other entries on purpose: grouping under "Budynki"
    // must not depend on it.
    add({"other root", "Budynki", "Mury", "M1"}, "M1", {0, 1, 7, 3});
    add({"root", "Budynki", "Mury", "M2"}, "M2", {0, 1, 8, 4});
    add({"root", "Drogi", "D"}, "D", {0, 5, 6});

    const TTemplateMenuItemArray roots = base.GetRootMenus();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0].Description, "Budynki");
    EXPECT_EQ(roots[0].CategoryPath, (std::vector<QString>{"", "Budynki"}));
    EXPECT_TRUE(roots[0].HasSubitems());

    const TTemplateMenuItemArray sub = base.GetSubMenus(roots[0]);
    ASSERT_EQ(sub.size(), 2u);
    EXPECT_EQ(sub[0].TemplateIndex, 0);
    EXPECT_EQ(sub[0].Description, "X");
    EXPECT_EQ(sub[0].Color, 2);
    EXPECT_EQ(sub[1].TemplateIndex, -1);
    EXPECT_EQ(sub[1].Description, "Mury");
    // A submenu takes its path from the first template in it, here M1, hence "other root". The
    // root menu above has an empty first element instead.
    EXPECT_EQ(sub[1].CategoryPath, (std::vector<QString>{"other root", "Budynki", "Mury"}));
    // The colour belongs to the same level of that first template: M1 gives 7 at index 2, and the
    // 8 of M2 is not used.
    EXPECT_EQ(sub[1].Color, 7);

    const TTemplateMenuItemArray walls = base.GetSubMenus(sub[1]);
    ASSERT_EQ(walls.size(), 2u);
    EXPECT_EQ(walls[0].TemplateIndex, 1);
    EXPECT_EQ(walls[1].TemplateIndex, 2);
    EXPECT_EQ(walls[1].Color, 4);
}
