// The attribute table's rows: the columns the engine gives (label point's X and Y northing first,
// the hidden key, no X and Y for records without geometry, the layer column only for several
// layers, exact attribute names), and a record written back to the drawing on the editor and on
// the CAD host, escaped, under its exact names; the search conditions of the object search and
// the attribute rows of the one-entity dialog.
#include "CadEntityObjects.h"
#include "CadEntityXdata.h"
#include "CadHostTestSupport.h"
#include "CadLinkEditorTestSupport.h"
#include "CadModelImpl.h"
#include "CadTableModel.h"
#include "CadTableRows.h"
#include "CorvaneModelApplicationImpl.h"
#include "Corvane.h"
#include "EntityAttributes.h"
#include "FindObjects.h"
#include "MessageBus.h"
#include "SysErrors.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<ICadModelEntity> AddTablePoint(const std::shared_ptr<ICadModelEntities> &aSpace, double aX, double aY,
                                               const QString &aHandle, const QString &aXdata,
                                               const QString &aLayer = QStringLiteral("0"))
{
    const auto point = aSpace->AddPoint(TCadPoint3D{aX, aY, 0});
    point->Set_Handle(aHandle);
    point->Set_XDataString(aXdata);
    point->Set_LayerName(aLayer);
    return point;
}

QStringList TableColumnNames(const TCadTableModel &aModel)
{
    QStringList names;
    for (const auto &column : aModel.Columns())
        names << (column.Layer ? QStringLiteral("<layer>") : column.Name);
    return names;
}

QStringList TableHiddenNames(const TCadTableModel &aModel)
{
    QStringList names;
    for (const auto &column : aModel.Columns())
        if (column.Hidden)
            names << column.Name;
    return names;
}

// Copies of the drawing's entities, handles kept, as the analysis windows hold them.
std::shared_ptr<ICadModelEntities> TableCopiesOf(const std::shared_ptr<ICadModelEntities> &aSpace, int aCount = -1)
{
    auto copies = std::make_shared<CmEntities>();
    for (int i = 0; i < (aCount < 0 ? aSpace->Get_Count() : aCount); ++i) {
        const auto copy = aSpace->Item(i)->Copy();
        copy->Set_Handle(aSpace->Item(i)->Get_Handle());
        copies->AddObj(copy, true);
    }
    return copies;
}

// A record of 255 entities: an entity of a kind the drawing has no geometry for.
class TTableRecordEntity : public CmEntity
{
public:
    int Get_EntityType() override { return 255; }
};

} // namespace

TEST(CadTableModel, ColumnsRowsAndLayerColumnFromTheEntities)
{
    const auto doc = CmDocument::Create();
    const auto space = doc->Get_ModelSpace();
    AddTablePoint(space, 100.5, 2000.25, QStringLiteral("1A"), QStringLiteral("NR=1;Kod=a#$3Bb;KOD=x;A:B=c;A.B=d"));
    AddTablePoint(space, 7, 8, QStringLiteral("1B"), QStringLiteral("NR=2;Handle=ignored?"));

    TCadTableModel model(space, true);
    model.Build();
    // One layer: no layer column; "Kod" and "KOD", "A:B" and "A.B" stay apart.
    EXPECT_EQ(TableColumnNames(model), (QStringList{QStringLiteral("PrimaryKey"), QStringLiteral("EntityType"),
                                                    QStringLiteral("Handle"), QStringLiteral("X"), QStringLiteral("Y"),
                                                    QStringLiteral("NR"), QStringLiteral("Kod"), QStringLiteral("KOD"),
                                                    QStringLiteral("A:B"), QStringLiteral("A.B")}));
    EXPECT_EQ(model.ShowLayers(), TCadTableModel::slDisable);
    EXPECT_EQ(TableHiddenNames(model), QStringList{QStringLiteral("PrimaryKey")});
    ASSERT_EQ(model.RowCount(), 2);
    // X is the northing (the drawing's Y), two decimals, whatever the locale.
    EXPECT_EQ(model.CellText(0, model.ColumnOf(QStringLiteral("X"))), QStringLiteral("2000.25"));
    EXPECT_EQ(model.CellText(0, model.ColumnOf(QStringLiteral("Y"))), QStringLiteral("100.50"));
    // Shown unescaped, stored as read.
    EXPECT_EQ(model.CellText(0, model.ColumnOf(QStringLiteral("Kod"))), QStringLiteral("a;b"));
    EXPECT_EQ(model.RawCell(0, model.ColumnOf(QStringLiteral("Kod"))), QStringLiteral("a#$3Bb"));
    EXPECT_EQ(model.CellText(0, model.ColumnOf(QStringLiteral("A:B"))), QStringLiteral("c"));
    EXPECT_EQ(model.CellText(0, model.ColumnOf(QStringLiteral("A.B"))), QStringLiteral("d"));
    EXPECT_EQ(model.CellText(1, model.ColumnOf(QStringLiteral("Kod"))), QString());
    EXPECT_EQ(model.headerData(model.ColumnOf(QStringLiteral("PrimaryKey")), Qt::Horizontal).toString(), QStringLiteral("Id"));
    EXPECT_EQ(model.headerData(model.ColumnOf(QStringLiteral("Handle")), Qt::Horizontal).toString(), QStringLiteral("Uchwyt"));
    EXPECT_EQ(model.RowOfHandle(QStringLiteral("1A")), 0);
    EXPECT_EQ(model.RowOfHandle(QStringLiteral("ZZ")), -1);

    // Two layers: the computed layer column, also beside an attribute named "Layer".
    space->Item(1)->Set_LayerName(QStringLiteral("Drogi"));
    space->Item(1)->Set_XDataString(QStringLiteral("Layer=mine"));
    TCadTableModel layered(space, true);
    layered.Build();
    EXPECT_EQ(layered.ShowLayers(), TCadTableModel::slShow);
    const QStringList names = TableColumnNames(layered);
    EXPECT_EQ(names.last(), QStringLiteral("<layer>"));
    EXPECT_TRUE(names.contains(QStringLiteral("Layer")));
    const int layerColumn = layered.ColumnCount() - 1;
    EXPECT_EQ(layered.CellText(1, layerColumn), QStringLiteral("Drogi"));
    EXPECT_EQ(layered.headerData(layerColumn, Qt::Horizontal).toString(), QStringLiteral("Warstwa"));
    EXPECT_EQ(layered.CellText(1, layered.ColumnOf(QStringLiteral("Layer"))), QStringLiteral("mine"));

    // List mode: handle, layer, the whole string.
    TCadTableModel list(space, false);
    list.Build();
    EXPECT_EQ(TableColumnNames(list),
              (QStringList{QStringLiteral("Handle"), QStringLiteral("<layer>"), QStringLiteral("Attributes")}));
    EXPECT_EQ(list.CellText(0, 2), space->Item(0)->Get_XDataString());
    EXPECT_EQ(list.CellText(1, 1), QStringLiteral("Drogi"));
}

TEST(CadTableModel, RecordsWithoutGeometryShowNoXAndY)
{
    auto entities = std::make_shared<CmEntities>();
    for (int i = 0; i < 2; ++i) {
        auto record = std::make_shared<TTableRecordEntity>();
        record->Set_Handle(QString::number(10 + i));
        record->Set_XDataString(QStringLiteral("ID=%1").arg(i));
        entities->AddObj(record, true);
    }
    TCadTableModel model(entities, true);
    model.Build();
    EXPECT_TRUE(model.OnlyUnknown());
    EXPECT_EQ(TableHiddenNames(model), (QStringList{QStringLiteral("PrimaryKey"), QStringLiteral("X"), QStringLiteral("Y")}));
    // One point among them brings X and Y back.
    AddTablePoint(entities, 1, 2, QStringLiteral("FF"), QString());
    TCadTableModel mixed(entities, true);
    mixed.Build();
    EXPECT_EQ(TableHiddenNames(mixed), QStringList{QStringLiteral("PrimaryKey")});
}

TEST(CadTableModel, PlainFilterLooksAtShownCellsAndTheLayer)
{
    const auto doc = CmDocument::Create();
    const auto space = doc->Get_ModelSpace();
    AddTablePoint(space, 0, 0, QStringLiteral("1"), QStringLiteral("NAZWA=Łąka"), QStringLiteral("Roads"));
    AddTablePoint(space, 0, 0, QStringLiteral("2"), QStringLiteral("NAZWA=pole"), QStringLiteral("Fields"));
    TCadTableModel model(space, true);
    model.Build();
    struct TCase {
        const char *Text;
        std::vector<char> Keep;
    };
    const TCase cases[] = {
        {"", {1, 1}}, {"łĄK", {1, 0}}, {"POLE", {0, 1}}, {"fields", {0, 1}}, {"nothing", {0, 0}},
    };
    for (const TCase &c : cases) {
        std::vector<char> keep;
        QString error;
        ASSERT_TRUE(CadTableRowServices().Filter(model, QString::fromUtf8(c.Text), keep, error));
        EXPECT_EQ(keep, c.Keep) << c.Text;
    }
    // A hidden column is not searched: the key "00000001" is hidden.
    std::vector<char> keep;
    PlainTextFilter(model, QStringLiteral("00000001"), keep);
    EXPECT_EQ(keep, (std::vector<char>{0, 0}));
    model.SetRowsVisible({0, 1});
    EXPECT_EQ(model.VisibleRows(), std::vector<int>{1});
    EXPECT_EQ(RowsAsTabSeparatedText(model, {1}),
              QStringLiteral("EntityType\tUchwyt\tX\tY\tNAZWA\tWarstwa\r\nPoint\t2\t0.00\t0.00\tpole\tFields\r\n"));
}

// -----------------------------------------------------------------------------------------------
// Writing a record back

namespace {

class TTableRecordingEditor : public cadlinktest::TRecordingEditor
{
public:
    bool ChangeEditorEntities(const std::vector<std::shared_ptr<ICadModelEntity>> &aEntities,
                              const std::function<void()> &aChange) override
    {
        Steps.push_back(aEntities.size());
        aChange();
        return true;
    }
    std::vector<size_t> Steps;
};

class CadTableWriteBack : public cadhosttest::CadHostTest
{
protected:
    void UseEditor()
    {
        InitCorvaneUnit();
        Editor = std::make_shared<TTableRecordingEditor>();
        Editor->App = cadlinktest::TTestEditorApplication::Create();
        SetCadLinkEditor(Editor);
        CadPlatform = cadRvxCad;
    }
    void TearDown() override
    {
        SetCadLinkEditor(nullptr);
        CadHostTest::TearDown();
    }
    std::shared_ptr<TTableRecordingEditor> Editor;
};

// The cases every road writes: the typed values (as the user sees them) and the string the
// drawing then holds.
struct TWriteBackCase {
    const char *Name;
    const char *Before;
    std::vector<std::pair<const char *, const char *>> Typed; // column, typed text
    const char *After;
};

const TWriteBackCase cWriteBackCases[] = {
    {"every editable field, the untouched ones as they were", "NR=1;OPIS=stary", {{"OPIS", "nowy"}}, "NR=1;OPIS=nowy"},
    {"an emptied value stays as an empty item", "NR=1;OPIS=stary", {{"OPIS", ""}}, "NR=1;OPIS="},
    {"typed separators are escaped", "NR=1;OPIS=x", {{"OPIS", "a;b(c)|d"}}, "NR=1;OPIS=a#$3Bb#$28c#$29#$7Cd"},
    {"an attribute with a colon keeps its name", "A:B=1;A.B=2", {{"A:B", "3"}}, "A:B=3;A.B=2"},
};

// Posts the case's values on a table over aEntities (the first entity's row) and returns the
// row's entity.
std::shared_ptr<ICadModelEntity> PostTableCase(const std::shared_ptr<ICadModelEntities> &aEntities, const TWriteBackCase &aCase,
                                               TCadTableModel &aModel)
{
    aModel.Build();
    QHash<int, QString> values;
    for (const auto &[column, text] : aCase.Typed)
        values.insert(aModel.ColumnOf(QString::fromUtf8(column)), QString::fromUtf8(text));
    aModel.PostRecord(0, values);
    return aEntities->Item(0);
}

} // namespace

TEST_F(CadTableWriteBack, OnTheEditorOneStepPerRecord)
{
    for (const TWriteBackCase &c : cWriteBackCases) {
        SCOPED_TRACE(c.Name);
        UseEditor();
        const auto space = Editor->App->Document->Get_ModelSpace();
        AddTablePoint(space, 1, 2, QStringLiteral("2A"), QString::fromUtf8(c.Before));
        AddTablePoint(space, 3, 4, QStringLiteral("2B"), QString());
        // The table holds copies, as the analysis windows do: the drawing's entity is changed.
        const auto copies = TableCopiesOf(space);
        TCadTableModel model(copies, true);
        const auto posted = PostTableCase(copies, c, model);
        EXPECT_EQ(space->Item(0)->Get_XDataString().toStdString(), c.After);
        EXPECT_EQ(posted->Get_XDataString().toStdString(), c.After);
        EXPECT_EQ(space->Item(1)->Get_XDataString(), QString());
        EXPECT_EQ(Editor->Steps, std::vector<size_t>{1});
        // The row shows what the user typed.
        for (const auto &[column, text] : c.Typed)
            EXPECT_EQ(model.CellText(0, model.ColumnOf(QString::fromUtf8(column))).toStdString(), text);
    }
    // Every editable column is written: a name another record brought in is added empty.
    UseEditor();
    const auto space = Editor->App->Document->Get_ModelSpace();
    AddTablePoint(space, 1, 2, QStringLiteral("2A"), QStringLiteral("NR=1"));
    AddTablePoint(space, 3, 4, QStringLiteral("2B"), QStringLiteral("EXTRA=9"));
    TCadTableModel model(space, true);
    model.Build();
    model.PostRecord(0, {});
    EXPECT_EQ(space->Item(0)->Get_XDataString(), QStringLiteral("NR=1;EXTRA="));
    EXPECT_EQ(space->Item(1)->Get_XDataString(), QStringLiteral("EXTRA=9"));
}

TEST_F(CadTableWriteBack, FailuresLeaveRowAndEntityAsTheyWere)
{
    UseEditor();
    const auto space = Editor->App->Document->Get_ModelSpace();
    AddTablePoint(space, 1, 2, QStringLiteral("2A"), QStringLiteral("NR=1"));
    const auto copies = TableCopiesOf(space);
    AddTablePoint(copies, 5, 5, QStringLiteral("99"), QStringLiteral("NR=2"));
    TCadTableModel model(copies, true);
    model.Build();
    const int nr = model.ColumnOf(QStringLiteral("NR"));
    // The drawing has no entity 99.
    try {
        model.PostRecord(1, {{nr, QStringLiteral("7")}});
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Object 99 not found in current drawing"));
    }
    EXPECT_EQ(model.CellText(1, nr), QStringLiteral("2"));
    EXPECT_EQ(copies->Item(1)->Get_XDataString(), QStringLiteral("NR=2"));
    // A row whose handle no entity of the table has.
    copies->Item(0)->Set_Handle(QStringLiteral("77"));
    try {
        model.PostRecord(0, {{nr, QStringLiteral("7")}});
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Entity not found."));
    }
    EXPECT_EQ(space->Item(0)->Get_XDataString(), QStringLiteral("NR=1"));
}

TEST_F(CadTableWriteBack, OnTheCadHostAsExtendedData)
{
    for (const auto column : {cadhosttest::THostColumn::Acad, cadhosttest::THostColumn::UstnCom}) {
        for (const TWriteBackCase &c : cWriteBackCases) {
            SCOPED_TRACE(testing::Message() << cadhosttest::HostColumnName(column) << ", " << c.Name);
            UseColumn(column);
            const bool ustn = column == cadhosttest::THostColumn::UstnCom;
            // MicroStation names the element 2A by its id in decimal.
            const QString handle = ustn ? QStringLiteral("42") : QStringLiteral("2A");
            const auto space = Host->Drawing()->Get_ModelSpace();
            AddTablePoint(space, 1, 2, QStringLiteral("2A"), QString::fromUtf8(c.Before));
            Host->RegisterAppId(CadXdataAppId);
            const auto copies = TableCopiesOf(space);
            copies->Item(0)->Set_Handle(handle);
            TCadTableModel model(copies, true);
            PostTableCase(copies, c, model);
            // Read back through the link, as the drawing holds it.
            ASSERT_TRUE(ConnectCad());
            QVariant object;
            CadHandleToObject(handle, object);
            QString stored;
            EXPECT_EQ(GetCadEntityXdataString(object, CadXdataAppId, stored), 1);
            DisconnectCad();
            EXPECT_EQ(stored.toStdString(), c.After);
        }
    }
    // A handle the drawing does not have.
    UseColumn(cadhosttest::THostColumn::Acad);
    auto lone = std::make_shared<CmEntities>();
    AddTablePoint(lone, 0, 0, QStringLiteral("ABC"), QStringLiteral("NR=1"));
    TCadTableModel model(lone, true);
    model.Build();
    EXPECT_THROW(model.PostRecord(0, {}), ECorvaneError);
    EXPECT_EQ(lone->Item(0)->Get_XDataString(), QStringLiteral("NR=1"));
}

// -----------------------------------------------------------------------------------------------
// The one-entity dialog's rows

TEST(EntityAttributes, RowsAndTheStringWrittenBack)
{
    const auto rows = AttributeRowsOf(QStringLiteral("A=1;bare;=x;B=a#$3Bb;G=(X=1;Y=2)"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], TAttributeRow(QStringLiteral("B"), QStringLiteral("a;b")));
    EXPECT_EQ(rows[2], TAttributeRow(QStringLiteral("G"), QStringLiteral("(X=1;Y=2)")));
    struct TCase {
        std::vector<TAttributeRow> Rows;
        QString Written;
    };
    const TCase cases[] = {
        // A repeated name keeps its first place with its last value; an empty value drops it.
        {{{"A", "1"}, {"B", "2"}, {"A", "3"}}, QStringLiteral("A=3;B=2;")},
        {{{"A", "1"}, {"B", ""}, {"", "lost"}}, QStringLiteral("A=1;")},
        {{{"OPIS", "x;y|(z)"}}, QStringLiteral("OPIS=x#$3By#$7C#$28z#$29;")},
        {{}, QString()},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(AttributeStringOfRows(c.Rows), c.Written);
    EXPECT_EQ(AttributeLinesOfRows({{"A", "x;y"}, {"B", ""}}), QStringList{QStringLiteral("A=x;y")});
}

// -----------------------------------------------------------------------------------------------
// The object search

TEST(FindObjects, ConditionsAreTextualAndNeedTheAttribute)
{
    struct TCase {
        const char *Name;
        TFilterProc::TFunkcja Function;
        const char *Value;
        const char *Text;
        bool Found;
    };
    const TCase cases[] = {
        {"NR", TFilterProc::tfGrater, "9", "NR=10", false}, // "10" sorts before "9"
        {"NR", TFilterProc::tfGrater, "09", "NR=10", true},
        {"NR", TFilterProc::tfLess, "9", "NR=10", true},
        {"NR", TFilterProc::tfEquel, "abc", "NR=ABC", true},
        {"NR", TFilterProc::tfNotEquel, "abc", "NR=ABD", true},
        {"NR", TFilterProc::tfNotEquel, "abc", "OTHER=1", false}, // no attribute, no find
        {"NR", TFilterProc::tfStartFrom, "ab", "NR=abc", true},
        {"NR", TFilterProc::tfEndWith, "bc", "NR=abc", true},
        {"NR", TFilterProc::tfBetween, "b", "NR=abc", true},
        {"NR", TFilterProc::tfBetween, "x", "NR=abc", false},
        {"nr", TFilterProc::tfEquel, "abc", "NR=abc", false}, // names are exact
        // Values are compared as the table shows them, escapes undone.
        {"OPIS", TFilterProc::tfEquel, "łąka; sad", "NR=1;OPIS=ŁĄKA#$3B SAD", true},
        {"WŁ", TFilterProc::tfEndWith, "(skarb państwa)", "WŁ=Gmina #$28Skarb Państwa#$29", true},
        {"WŁ", TFilterProc::tfBetween, "a|b", "WŁ=xa#$7Cbx", true},
        {"WŁ", TFilterProc::tfLess, "(", "WŁ=#$28a", false}, // "(A" sorts after "("
    };
    for (const TCase &c : cases) {
        TFilterProc filter(QString::fromUtf8(c.Name), QString::fromUtf8(c.Value), c.Function);
        EXPECT_EQ(!filter.IsFilteredOut(QString::fromUtf8(c.Text)), c.Found) << c.Name << " " << c.Value << " " << c.Text;
    }
    // A free text must reach the end of a value.
    TFilterProcSimple simple(QStringLiteral("ków"));
    EXPECT_FALSE(simple.IsFilteredOut(QStringLiteral("A=Kraków;B=1")));
    EXPECT_FALSE(simple.IsFilteredOut(QStringLiteral("A=1;B=KRAKÓW")));
    EXPECT_TRUE(simple.IsFilteredOut(QStringLiteral("A=Krakówek")));
    // Values are searched as the table shows them.
    TFilterProcSimple shown(QStringLiteral("(kolonia)"));
    EXPECT_FALSE(shown.IsFilteredOut(QStringLiteral("A=Dąbrowa #$28Kolonia#$29;B=1")));
    EXPECT_TRUE(shown.IsFilteredOut(QStringLiteral("A=Dąbrowa #$28Kolonia#$29 Stara")));
    QString description;
    simple.GetDescription(description);
    EXPECT_EQ(description, QStringLiteral("KÓW"));
    TFilterProc(QStringLiteral("Nr"), QStringLiteral("a"), TFilterProc::tfEndWith).GetDescription(description);
    EXPECT_EQ(description, QStringLiteral("Nr ?... A"));
}

TEST(FindObjects, KnownNamesComeFromTheEnginesChannel)
{
    StopAttributeNameCollection();
    StartAttributeNameCollection();
    EXPECT_TRUE(KnownAttributeNames().isEmpty());
    const auto doc = CmDocument::Create();
    AddTablePoint(doc->Get_ModelSpace(), 0, 0, QStringLiteral("1"), QStringLiteral("Kod=1;KOD=2;Nr=3"));
    TCadTableModel model(doc->Get_ModelSpace(), true);
    model.Build();
    // X and Y come first; "KOD" is "Kod" ignoring case.
    EXPECT_EQ(KnownAttributeNames(), (QStringList{QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Kod"),
                                                  QStringLiteral("Nr")}));
    const auto found = FindEntitiesByFilter(doc->Get_ModelSpace(),
                                            *std::make_shared<TFilterProc>(QStringLiteral("Nr"), QStringLiteral("3"),
                                                                           TFilterProc::tfEquel));
    EXPECT_EQ(found->Get_Count(), 1);
    StopAttributeNameCollection();
}
