// The host's MicroStation face driven by hand: automation calls on the application, the model and
// its elements, key-ins, BASIC macro files written by hand, and the in-process library's
// set-xdata job called through the outside server.
#include "DocumentCadHost.h"

#include "AutomationRuntime.h"
#include "CadHostServer.h"
#include "CadHostTrace.h"
#include "CadModelIntf.h"
#include "Corvane.h"
#include "CvnServer.h"
#include "InvariantNumbers.h"
#include "RvxUtils.h"
#include "TestSupport.h"
#include "XDataStringTools.h"
#include "../cadmodel/DxfTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::DataPath;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

TCadPoint3D UstnP(double aX, double aY, double aZ = 0.0)
{
    return TCadPoint3D{aX, aY, aZ};
}

// Points cross the automation border as a map of X, Y and Z. The same helper builds arguments and
// expected results, and as all three values are doubles the maps compare equal directly.
QVariantMap UstnTestPoint(double aX, double aY, double aZ)
{
    return {{QStringLiteral("X"), aX}, {QStringLiteral("Y"), aY}, {QStringLiteral("Z"), aZ}};
}

// One item of the array that SetXData takes and GetXData returns: the group code under Type, the
// content under Value.
QVariantMap UstnDatum(int aType, const QVariant &aValue)
{
    return {{QStringLiteral("Type"), aType}, {QStringLiteral("Value"), aValue}};
}

// Codes and Values are parallel lists, one entry in each for every group. This is the smallest
// case, a single string group (code 1000), used to give an element old data before a job runs.
TCadHostXData UstnStrings(const QString &aValue)
{
    TCadHostXData data;
    data.Codes << 1000;
    data.Values << aValue;
    return data;
}

class CadHostUstnElementsTest : public ::testing::Test
{
protected:
    // Runs after each test, also after those that offered no server. A server or registration left
    // behind would answer the automation calls of the next test.
    void TearDown() override
    {
        WithdrawCadHostServer();
        ClearAutomationRegistrations();
    }

    QVariant App() { return OleVariant(FHost.Application()); }
    QVariant Model() { return OleGet(App(), QStringLiteral("ActiveModelReference")); }
    // Takes the element id in decimal, while entities are named by hexadecimal handles: handle 1A
    // is id 26, 2C is 44. It raises when no element has the id.
    QVariant Element(qint64 aId) { return OleCall(Model(), QStringLiteral("GetElementByID"), {aId}); }
    // Asked of the host at every call and not kept, because a key-in or NewDrawing can put another
    // drawing in place of the current one.
    std::shared_ptr<ICadModelEntities> Space() { return FHost.Drawing()->Get_ModelSpace(); }

    template <class T>
    static std::shared_ptr<T> Named(std::shared_ptr<T> aEntity, const char *aHandle)
    {
        // A handle set by hand makes the element's id known in advance. The entity is handed back
        // so that a caller can go on setting it, as DrawKinds does for the layer and the closed
        // flag.
        aEntity->Set_Handle(QLatin1String(aHandle));
        return aEntity;
    }

    // A line 1A (26), a line string 1B (27), a text 2C (44), a text node 2D (45), a circle 3E
    // (62), an arc 3F (63) and a closed shape 40 (64).
    void DrawKinds()
    {
        // The kind follows from the shape of the entity: an open polyline of two points is a line
        // element, one of three points a line string. The line is also put on a layer of its own
        // for the level checks.
        Named(Space()->Add3DPoly(TCadPoint3DArray{UstnP(0, 0), UstnP(10, 5)}), "1A")->Set_LayerName(QStringLiteral("Drogi"));
        Named(Space()->Add3DPoly(TCadPoint3DArray{UstnP(0, 0), UstnP(1, 1), UstnP(2, 0)}), "1B");
        Named(Space()->AddText(QStringLiteral("Łąka"), UstnP(3, 4), 2.5), "2C");
        // The line break makes this a text node; a text of one line is a text element.
        Named(Space()->AddText(QStringLiteral("dwie\nlinie"), UstnP(5, 6), 1.0), "2D");
        Named(Space()->AddCircle(UstnP(20, 20), 2), "3E");
        Named(Space()->AddArc(UstnP(30, 30), 2, 0, 1), "3F");
        // Three points like the line string, but closed, which makes it neither a line nor a line
        // string.
        const auto shape = Named(Space()->Add3DPoly(TCadPoint3DArray{UstnP(0, 0), UstnP(1, 0), UstnP(1, 1)}), "40");
        shape->Set_Closed(true);
    }

    QString TempPath(const QString &aName) const { return FTemp.filePath(aName); }

    QString CopyFixture(const QString &aName, const QString &aMarker) const
    {
        // Works on bytes, so the rest of the macro keeps its encoding; the marker gives way to the
        // path in UTF-8. A second copy of the same fixture goes to the same path in the temporary
        // folder.
        QByteArray bytes = ReadFileBytes(DataPath(QStringLiteral("cadhost/") + aName));
        bytes.replace("@MARKER@", aMarker.toUtf8());
        const QString path = TempPath(aName);
        WriteFileBytes(path, bytes);
        return path;
    }

    static QByteArray FileBytes(const QString &aPath)
    {
        QFile file(aPath);
        // A missing file gets a text of its own, as an empty result would look the same as a file
        // that exists and is empty; the macro and job tests need to tell these apart.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QStringList Events() const
    {
        // The trace mixes automation calls, such as "LineStyle.Name", with what the host did.
        // Lines with the "Host: " prefix are kept, in order; the host's own trace is not changed.
        QStringList events = FHost.Trace();
        events.removeIf([](const QString &aLine) { return !aLine.startsWith(QLatin1String("Host: ")); });
        return events;
    }

    TDocumentCadHost FHost{cadUstn};
    QTemporaryDir FTemp;
};

} // namespace

TEST_F(CadHostUstnElementsTest, ElementsByIdAnswerTheirKindsAndSymbology)
{
    DrawKinds();
    FHost.Drawing()->Get_Layers()->GetOrCreate(QStringLiteral("Drogi"));
    struct Case {
        qint64 Id;
        bool Line, LineString, Text, TextNode, Ellipse;
    };
    // Ids are the decimal values of the handles in DrawKinds. The arc (63) and the closed shape
    // (64) answer false to all five questions, and the text node (45) is not a text element as
    // well.
    const Case cases[] = {
        {26, true, false, false, false, false},  {27, false, true, false, false, false},
        {44, false, false, true, false, false},  {45, false, false, false, true, false},
        {62, false, false, false, false, true},  {63, false, false, false, false, false},
        {64, false, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Id);
        const QVariant element = Element(c.Id);
        EXPECT_EQ(OleGet(element, QStringLiteral("ID")).toLongLong(), c.Id);
        EXPECT_EQ(OleCall(element, QStringLiteral("IsLineElement")).toBool(), c.Line);
        EXPECT_EQ(OleCall(element, QStringLiteral("IsLineStringElement")).toBool(), c.LineString);
        EXPECT_EQ(OleCall(element, QStringLiteral("IsTextElement")).toBool(), c.Text);
        EXPECT_EQ(OleCall(element, QStringLiteral("IsTextNodeElement")).toBool(), c.TextNode);
        EXPECT_EQ(OleCall(element, QStringLiteral("IsEllipseElement")).toBool(), c.Ellipse);
    }

    // Ids as MicroStation writes them: decimal; a hexadecimal text is no id.
    EXPECT_EQ(OleCall(App(), QStringLiteral("DLongFromString"), {QStringLiteral("26")}).toLongLong(), 26);
    EXPECT_EQ(OleCall(App(), QStringLiteral("DLongToString"), {qint64(26)}).toString(), QStringLiteral("26"));
    // Hexadecimal letters, an empty text, a blank inside, and a number beyond 64 bits, whose
    // largest signed value is 9223372036854775807.
    for (const char *text : {"1A", "", "2 6", "99999999999999999999"})
        EXPECT_THROW(OleCall(App(), QStringLiteral("DLongFromString"), {QString::fromLatin1(text)}), EOleError) << text;
    // Zero, a negative id, the id just below the first element (25 is handle 19) and one past the
    // last are all refused by an error, not answered by an empty object.
    for (const qint64 id : {qint64(0), qint64(-26), qint64(25), qint64(999)})
        EXPECT_THROW(Element(id), EOleError) << id;

    // Symbology in MicroStation's numbers: level, colour (by layer resolved), weight, style.
    const QVariant line = Element(26);
    EXPECT_EQ(OleGet(OleGet(line, QStringLiteral("Level")), QStringLiteral("Name")).toString(), QStringLiteral("Drogi"));
    const std::shared_ptr<ICadModelEntity> entity = FHost.EntityByHandle(QStringLiteral("1A"));
    // The entity is changed behind the automation object's back, and the object obtained earlier
    // shows the new values: it reads the entity at each call. Colour 1 comes back as 3, lineweight
    // 35 as weight 3, and the Continuous linetype as the style named "0".
    entity->Set_Color(1);
    entity->Set_Lineweight(35);
    entity->Set_Linetype(QStringLiteral("Continuous"));
    EXPECT_EQ(OleGet(line, QStringLiteral("Color")).toInt(), 3);
    EXPECT_EQ(OleGet(line, QStringLiteral("LineWeight")).toInt(), 3);
    EXPECT_EQ(OleGet(OleGet(line, QStringLiteral("LineStyle")), QStringLiteral("Name")).toString(), QStringLiteral("0"));
    entity->Set_Linetype(QStringLiteral("DASHED"));
    EXPECT_EQ(OleGet(OleGet(line, QStringLiteral("LineStyle")), QStringLiteral("Name")).toString(), QStringLiteral("DASHED"));
    // The style is an object of its own, so reading its name leaves a trace line after that of the
    // element's LineStyle.
    EXPECT_EQ(FHost.Trace().last(), QStringLiteral("LineStyle.Name"));

    // A style the host handed out, written back: the element takes it, and its name is read as a
    // call of its own (traced, failing as set).
    const QVariant solid = OleCall(OleGet(App(), QStringLiteral("ActiveDesignFile")), QStringLiteral("FindLineStyle"), {QStringLiteral("0")});
    // Cleared after the style has been found and before it is written, so the count below covers
    // the assignment alone.
    FHost.ClearTrace();
    OleObject(line)->SetProperty(QStringLiteral("LineStyle"), solid);
    EXPECT_EQ(entity->Get_Linetype(), QStringLiteral("Continuous"));
    EXPECT_EQ(FHost.Trace().filter(QStringLiteral("LineStyle.Name")).size(), 1) << FHost.Trace().join(u'\n').toStdString();
    // Back to DASHED, which differs from the style about to be written; otherwise a failed
    // assignment could not be told from one that worked.
    entity->Set_Linetype(QStringLiteral("DASHED"));
    // With the name read made to fail, the assignment fails as a whole and the linetype stays
    // DASHED: the name has to be read before the entity is touched.
    FHost.FailCall(QStringLiteral("LineStyle.Name"), 0);
    EXPECT_THROW(OleObject(line)->SetProperty(QStringLiteral("LineStyle"), solid), EOleError);
    EXPECT_EQ(entity->Get_Linetype(), QStringLiteral("DASHED"));
}

TEST_F(CadHostUstnElementsTest, TextRangeMoveSelectionAndRemoval)
{
    DrawKinds();
    const QVariant text = Element(44);
    EXPECT_EQ(OleGet(text, QStringLiteral("Text")).toString(), QStringLiteral("Łąka"));
    // The new string has quotation marks in it, which must reach the entity unchanged. It is
    // looked up in the drawing after Rewrite, and not through the automation object that set it.
    OleObject(text)->SetProperty(QStringLiteral("Text"), QStringLiteral("Pole \"5\""));
    OleCall(text, QStringLiteral("Rewrite"));
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelTextEntity>(FHost.EntityByHandle(QStringLiteral("2C")))->Get_TextString(),
              QStringLiteral("Pole \"5\""));
    EXPECT_THROW(OleGet(Element(26), QStringLiteral("Text")), EOleError);

    // The range of a line, moved by an offset.
    const QVariant line = Element(26);
    // The line runs from (0,0) to (10,5), so an offset of (100,200) gives the corners (100,200)
    // and (110,205) below. The offset must be a point; the text "100,200" raises.
    OleCall(line, QStringLiteral("Move"), {UstnTestPoint(100, 200, 0)});
    const QVariantMap range = OleGet(line, QStringLiteral("Range")).toMap();
    EXPECT_EQ(range.value(QStringLiteral("Low")).toMap(), UstnTestPoint(100, 200, 0));
    EXPECT_EQ(range.value(QStringLiteral("High")).toMap(), UstnTestPoint(110, 205, 0));
    EXPECT_THROW(OleCall(line, QStringLiteral("Move"), {QStringLiteral("100,200")}), EOleError);

    // Highlight by drawing mode 2, the normal mode takes it away; selection is the pick-first set.
    OleCall(line, QStringLiteral("Redraw"), {2});
    EXPECT_EQ(FHost.HighlightedHandles(), QStringList{QStringLiteral("1A")});
    OleCall(line, QStringLiteral("Redraw"), {0});
    EXPECT_TRUE(FHost.HighlightedHandles().isEmpty());
    OleCall(Model(), QStringLiteral("SelectElement"), {line, true});
    OleCall(Model(), QStringLiteral("SelectElement"), {Element(62), true});
    // The line is selected a second time: it stays in the set once, at its first place.
    OleCall(Model(), QStringLiteral("SelectElement"), {line, true});
    EXPECT_EQ(FHost.PickFirstSelection(), (QStringList{QStringLiteral("1A"), QStringLiteral("3E")}));
    OleCall(Model(), QStringLiteral("UnselectAllElements"));
    EXPECT_TRUE(FHost.PickFirstSelection().isEmpty());

    // File positions: the element's place in the model, never 0; a position between elements is none.
    const int first = OleGet(line, QStringLiteral("FilePosition")).toInt();
    // The text is the third element drawn, so its position is greater than the line's. The test
    // relies on this order and on the way back from position to element, not on particular values.
    const int third = OleGet(text, QStringLiteral("FilePosition")).toInt();
    EXPECT_GT(first, 0);
    EXPECT_GT(third, first);
    EXPECT_EQ(OleGet(OleCall(Model(), QStringLiteral("GetElementByFilePosition"), {third}), QStringLiteral("ID")).toLongLong(), 44);
    // Zero, one past a real position, a negative number and a value far beyond the last element.
    // None is rounded to a neighbour; each raises.
    for (const int position : {0, third + 1, -third, 1 << 30})
        EXPECT_THROW(OleCall(Model(), QStringLiteral("GetElementByFilePosition"), {position}), EOleError) << position;

    // Removed: found no more, the object held raises, the selection forgets it.
    const QVariant cache = OleGet(Model(), QStringLiteral("GraphicalElementCache"));
    EXPECT_EQ(OleGet(cache, QStringLiteral("Count")).toInt(), 7);
    // Id 64 is the closed shape, the last thing DrawKinds adds.
    EXPECT_EQ(OleGet(OleCall(cache, QStringLiteral("GetLastValidElement")), QStringLiteral("ID")).toLongLong(), 64);
    // Selected just before it is removed, so the empty selection checked below shows that removal
    // also drops the element from the set.
    OleCall(Model(), QStringLiteral("SelectElement"), {text, true});
    OleCall(Model(), QStringLiteral("RemoveElement"), {text});
    EXPECT_THROW(Element(44), EOleError);
    EXPECT_THROW(OleGet(text, QStringLiteral("ID")), EOleError);
    EXPECT_THROW(OleCall(Model(), QStringLiteral("RemoveElement"), {text}), EOleError);
    EXPECT_TRUE(FHost.PickFirstSelection().isEmpty());
    EXPECT_EQ(OleGet(cache, QStringLiteral("Count")).toInt(), 6);
    // Not an element: refused, nothing removed.
    EXPECT_THROW(OleCall(Model(), QStringLiteral("RemoveElement"), {Model()}), EOleError);
    EXPECT_EQ(OleGet(cache, QStringLiteral("Count")).toInt(), 6);
}

TEST_F(CadHostUstnElementsTest, XDataOfElementsAndModelWithTheTextLimit)
{
    DrawKinds();
    const QVariant line = Element(26);
    // One datum of each kind the host takes: string (1000), handle (1005) and point (1011), with
    // two strings to show that groups with the same code keep their order. The last string has a
    // bracket, Polish letters, a quotation mark and a backslash, none of which may be altered.
    const QVariantList array{UstnDatum(1000, QStringLiteral("NR=5;LINK=")), UstnDatum(1005, QStringLiteral("27")),
                             UstnDatum(1011, UstnTestPoint(1.5, -2.25, 3)), UstnDatum(1000, QStringLiteral("]ąę\"\\"))};
    OleCall(line, QStringLiteral("SetXData"), {QStringLiteral("ARVEX"), array});
    EXPECT_TRUE(OleCall(line, QStringLiteral("HasXData"), {QStringLiteral("ARVEX")}).toBool());
    EXPECT_FALSE(OleCall(line, QStringLiteral("HasXData"), {QStringLiteral("OTHER")}).toBool());
    EXPECT_EQ(OleCall(line, QStringLiteral("GetXData"), {QStringLiteral("ARVEX")}).toList(), array);
    const std::optional<TCadHostXData> stored = FHost.EntityXData(QStringLiteral("1A"), QStringLiteral("ARVEX"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Codes, (QList<int>{1000, 1005, 1011, 1000}));
    // In the host's own store a point is a list of three numbers, while automation gives it as a
    // map of X, Y and Z; SetXData and GetXData convert between the two.
    EXPECT_EQ(stored->Values.at(2).toList(), (QVariantList{1.5, -2.25, 3.0}));

    // The model's XData is the drawing's; an unknown datum type is refused.
    OleCall(Model(), QStringLiteral("SetXData"), {QStringLiteral("ARVEX"), QVariantList{UstnDatum(1000, QStringLiteral("rysunek"))}});
    // An empty handle names the drawing itself in place of an entity.
    EXPECT_EQ(FHost.EntityXData(QString(), QStringLiteral("ARVEX"))->Values, QVariantList{QStringLiteral("rysunek")});
    EXPECT_THROW(OleCall(Model(), QStringLiteral("SetXData"), {QStringLiteral("ARVEX"), QVariantList{UstnDatum(1040, 1.0)}}), EOleError);
    OleCall(Model(), QStringLiteral("DeleteXData"), {QStringLiteral("ARVEX")});
    EXPECT_FALSE(OleCall(Model(), QStringLiteral("HasXData"), {QStringLiteral("ARVEX")}).toBool());
    // Asking for data that is not there gives an empty list and no error, unlike asking for an
    // element that is not there.
    EXPECT_TRUE(OleCall(Model(), QStringLiteral("GetXData"), {QStringLiteral("ARVEX")}).toList().isEmpty());

    // 12000 characters of text fit an element, split over groups as the link splits them; one
    // more is refused and the data stays as it was.
    struct Case {
        int Length;
        bool Stored;
    };
    for (const Case c : {Case{12000, true}, Case{12001, false}}) {
        SCOPED_TRACE(c.Length);
        QVariantList groups;
        // Groups of 240 characters: 12000 make 50 full groups, 12001 make the same 50 and one of a
        // single character. The limit is on the sum of the text, as no single group comes near it.
        for (int left = c.Length; left > 0; left -= 240)
            groups << UstnDatum(1000, QString(std::min(left, 240), QLatin1Char('x')));
        // In the second round this is the 12000 characters the first round stored, so the refused
        // call must leave the full data and not an empty or cut one.
        const QVariant before = OleCall(line, QStringLiteral("GetXData"), {QStringLiteral("ARVEX")});
        if (c.Stored) {
            OleCall(line, QStringLiteral("SetXData"), {QStringLiteral("ARVEX"), groups});
            EXPECT_EQ(OleCall(line, QStringLiteral("GetXData"), {QStringLiteral("ARVEX")}).toList(), groups);
        } else {
            EXPECT_THROW(OleCall(line, QStringLiteral("SetXData"), {QStringLiteral("ARVEX"), groups}), EOleError);
            EXPECT_EQ(OleCall(line, QStringLiteral("GetXData"), {QStringLiteral("ARVEX")}), before);
        }
    }
    OleCall(line, QStringLiteral("DeleteXData"), {QStringLiteral("ARVEX")});
    // After deletion the host holds no value for the application at all, which differs from an
    // empty set of groups.
    EXPECT_FALSE(FHost.EntityXData(QStringLiteral("1A"), QStringLiteral("ARVEX")));
}

TEST_F(CadHostUstnElementsTest, ModelRangeThreeDFlagAndModelReferences)
{
    // A model without elements has no range and no last element; both calls raise and do not
    // answer with zeros or an empty object.
    EXPECT_THROW(OleCall(Model(), QStringLiteral("Range"), {false}), EOleError);
    EXPECT_THROW(OleCall(OleGet(Model(), QStringLiteral("GraphicalElementCache")), QStringLiteral("GetLastValidElement")),
                 EOleError);
    // Low and high are taken on each axis by itself: the lowest x, -5, comes from the line, the
    // lowest y, -8, and z, 0, from the point. The expected low corner (-5,-8,0) is therefore a
    // point of neither.
    Named(Space()->Add3DPoly(TCadPoint3DArray{UstnP(-5, 2, 1), UstnP(10, 7, 4)}), "A0");
    Named(Space()->AddPoint(UstnP(3, -8, 0)), "A1");
    const QVariantMap range = OleCall(Model(), QStringLiteral("Range"), {false}).toMap();
    EXPECT_EQ(range.value(QStringLiteral("Low")).toMap(), UstnTestPoint(-5, -8, 0));
    EXPECT_EQ(range.value(QStringLiteral("High")).toMap(), UstnTestPoint(10, 7, 4));

    EXPECT_TRUE(OleGet(Model(), QStringLiteral("Is3D")).toBool());
    FHost.UstnState().Is3D = false;
    EXPECT_FALSE(OleGet(Model(), QStringLiteral("Is3D")).toBool());

    // The element's model is the active one, no attachment; its pointer gives it back.
    const QVariant model = OleGet(OleCall(Model(), QStringLiteral("GetElementByID"), {qint64(160)}), QStringLiteral("ModelReference"));
    EXPECT_FALSE(OleGet(model, QStringLiteral("IsAttachment")).toBool());
    // The pointer is a number handed over by automation, to be exchanged for the model again.
    // Handle A1 is id 161, found through the model that came back. The number has to match
    // exactly: one more is refused.
    const qint64 pointer = OleCall(model, QStringLiteral("MdlModelRefP")).toLongLong();
    EXPECT_NE(pointer, 0);
    const QVariant again = OleCall(App(), QStringLiteral("MdlGetModelReferenceFromModelRefP"), {pointer});
    EXPECT_EQ(OleGet(OleCall(again, QStringLiteral("GetElementByID"), {qint64(161)}), QStringLiteral("ID")).toLongLong(), 161);
    EXPECT_THROW(OleCall(App(), QStringLiteral("MdlGetModelReferenceFromModelRefP"), {pointer + 1}), EOleError);
}

TEST_F(CadHostUstnElementsTest, ApplicationHelpersLevelsCellLibraryAndInput)
{
    // Whole numbers and reals may be mixed and come out as reals. A text is not converted, even
    // when it reads as a number.
    EXPECT_EQ(OleCall(App(), QStringLiteral("Point3dFromXYZ"), {1, 2.5, -3}).toMap(), UstnTestPoint(1, 2.5, -3));
    EXPECT_THROW(OleCall(App(), QStringLiteral("Point3dFromXYZ"), {1, QStringLiteral("2")}), EOleError);

    const std::shared_ptr<ICadModelLayers> layers = FHost.Drawing()->Get_Layers();
    layers->GetOrCreate(QStringLiteral("Budynki"));
    layers->GetOrCreate(QStringLiteral("Drogi"));
    const QVariant levels = OleGet(OleGet(App(), QStringLiteral("ActiveDesignFile")), QStringLiteral("Levels"));
    const int count = OleGet(levels, QStringLiteral("Count")).toInt();
    QStringList names;
    // Levels are counted from 1 to Count; 0 and Count + 1 raise. The count is compared with the
    // drawing's own layer count, as the drawing may hold layers besides the two added here.
    for (int i = 1; i <= count; ++i)
        names << OleGet(OleCall(levels, QStringLiteral("Item"), {i}), QStringLiteral("Name")).toString();
    EXPECT_EQ(count, layers->Get_Count());
    EXPECT_TRUE(names.contains(QStringLiteral("Budynki")) && names.contains(QStringLiteral("Drogi"))) << names.join(u',').toStdString();
    EXPECT_THROW(OleCall(levels, QStringLiteral("Item"), {0}), EOleError);
    EXPECT_THROW(OleCall(levels, QStringLiteral("Item"), {count + 1}), EOleError);

    // Asked before any library is attached, which raises; the same property answers after the call
    // below.
    EXPECT_THROW(OleGet(App(), QStringLiteral("AttachedCellLibrary")), EOleError);
    OleCall(App(), QStringLiteral("AttachCellLibrary"), {QStringLiteral("/biblioteki/znaki mapy.cel"), 0});
    EXPECT_EQ(OleGet(OleGet(App(), QStringLiteral("AttachedCellLibrary")), QStringLiteral("FullName")).toString(),
              QStringLiteral("/biblioteki/znaki mapy.cel"));

    FHost.SetConfigVar(QStringLiteral("MS_CELL"), QStringLiteral("/cele/"));
    const QVariant workspace = OleGet(App(), QStringLiteral("ActiveWorkspace"));
    EXPECT_EQ(OleCall(workspace, QStringLiteral("ConfigurationVariableValue"), {QStringLiteral("MS_CELL"), true}).toString(),
              QStringLiteral("/cele/"));
    // Through automation an undefined variable raises. A BASIC macro asking for one gets an empty
    // text, as the macro test shows.
    EXPECT_THROW(OleCall(workspace, QStringLiteral("ConfigurationVariableValue"), {QStringLiteral("MS_NONE"), true}), EOleError);

    FHost.ClearTrace();
    OleCall(OleGet(App(), QStringLiteral("CommandState")), QStringLiteral("StartDefaultCommand"));
    OleCall(OleGet(App(), QStringLiteral("CadInputQueue")), QStringLiteral("SendDataPoint"), {UstnTestPoint(5.5, -6, 0)});
    // The status text leaves no "Host: " event: the comparison below expects exactly the two
    // before it. It can be seen in the host's state alone, here as empty.
    OleCall(App(), QStringLiteral("ShowStatus"), {QString()});
    EXPECT_EQ(Events(), (QStringList{QStringLiteral("Host: default command"), QStringLiteral("Host: data point 5.5,-6,0")}));
    ASSERT_EQ(FHost.UstnState().DataPoints.size(), 1u);
    EXPECT_EQ(FHost.UstnState().DataPoints.front(), (std::array<double, 3>{5.5, -6, 0}));
    EXPECT_TRUE(FHost.UstnState().Status.isEmpty());
}

TEST_F(CadHostUstnElementsTest, KeyinsOfMicroStationRunOnTheHost)
{
    DrawKinds();
    // Gives CHOOSE NONE something to clear; the empty selection after the loop would prove nothing
    // otherwise.
    FHost.SetPickFirstSelection({QStringLiteral("1A")});
    const QString dxf = DataPath(QStringLiteral("cadhost/plan.dxf"));
    struct Case {
        QString Keyin;
        QString Event;
    };
    // Letter case and doubled blanks do not matter. The comma parts coordinates and is no decimal
    // sign, so "xy=1,5" is x 1 and y 5, with z taken as 0. A semicolon ends a key-in, so "xy=1;5"
    // is refused as "xy=1". An empty coordinate, trailing letters, a fourth value and 1e400,
    // beyond the range of a double, are refused as well. Backslashes are doubled in the trace by
    // its quoting, not in the stored path.
    const Case cases[] = {
        {QStringLiteral("mark"), QStringLiteral("undo mark")},
        {QStringLiteral("UNDO  MARK"), QStringLiteral("undo back")},
        {QStringLiteral("null"), QStringLiteral("null command")},
        {QStringLiteral("xy=1.5,-2.25"), QStringLiteral("data point 1.5,-2.25,0")},
        {QStringLiteral("xy= 100.12345678 , 200 , 3"), QStringLiteral("data point 100.12345678,200,3")},
        {QStringLiteral("xy=1,5"), QStringLiteral("data point 1,5,0")},
        {QStringLiteral("xy=1;5"), QStringLiteral("data point refused \"xy=1\"")},
        {QStringLiteral("xy=1,2,3,4"), QStringLiteral("data point refused \"xy=1,2,3,4\"")},
        {QStringLiteral("xy=1e3x,2"), QStringLiteral("data point refused \"xy=1e3x,2\"")},
        {QStringLiteral("xy=,2"), QStringLiteral("data point refused \"xy=,2\"")},
        {QStringLiteral("xy=1e400,2"), QStringLiteral("data point refused \"xy=1e400,2\"")},
        {QStringLiteral("CHOOSE NONE"), QStringLiteral("selection cleared")},
        {QStringLiteral("attach library /cele/znaki.cel"), QStringLiteral("cell library attached \"/cele/znaki.cel\"")},
        {QStringLiteral("linestyle import todgn /style/symb\\kreska"), QStringLiteral("line style import \"/style/symb\\\\kreska\"")},
        {QStringLiteral("linestyle import todgn \"/style/symb\\kreska 2\""), QStringLiteral("line style import \"/style/symb\\\\kreska 2\"")},
        {QStringLiteral("rd=/nie/ma/pliku.dxf"), QStringLiteral("drawing not opened \"/nie/ma/pliku.dxf\"")},
        {QStringLiteral("place line"), QStringLiteral("key-in \"place line\"")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Keyin.toStdString());
        FHost.ClearTrace();
        FHost.KeyIn(c.Keyin);
        // Only the first event is compared; a key-in split at a semicolon may leave more behind
        // it.
        QStringList events = Events();
        ASSERT_FALSE(events.isEmpty());
        // A file that cannot be read says why after the name.
        EXPECT_TRUE(events.first() == QStringLiteral("Host: ") + c.Event ||
                    events.first().startsWith(QStringLiteral("Host: ") + c.Event + QStringLiteral(": ")))
            << events.first().toStdString();
    }
    // Of the eight "xy=" key-ins three are accepted, and a refused one adds no point.
    EXPECT_EQ(FHost.UstnState().DataPoints.size(), 3u);
    EXPECT_TRUE(FHost.PickFirstSelection().isEmpty());
    EXPECT_EQ(FHost.UstnState().CellLibrary, QStringLiteral("/cele/znaki.cel"));
    EXPECT_EQ(FHost.UstnState().ImportedLineStyles,
              (QStringList{QStringLiteral("/style/symb\\kreska"), QStringLiteral("/style/symb\\kreska 2")}));
    // A drawing that could not be read leaves the one open; "xd=" opens the DXF.
    EXPECT_EQ(FHost.EntityHandles().size(), 7);
    // The last step, since it replaces the drawing: the seven hand-drawn entities checked on the
    // line above give way to the two of the DXF.
    FHost.KeyIn(QStringLiteral("xd=") + dxf);
    EXPECT_EQ(FHost.DrawingFileName(), dxf);
    EXPECT_EQ(FHost.Drawing()->Get_ModelSpace()->Get_Count(), 2);
    EXPECT_EQ(Events().last(), QStringLiteral("Host: drawing opened ") + CadHostQuote(dxf));
}

TEST_F(CadHostUstnElementsTest, BasicMacrosReadTheDesignFileAndTheWorkspace)
{
    FHost.NewDrawing(QStringLiteral("/projekty/działka 5.dgn"));
    const QString answer = TempPath(QStringLiteral("name.tmp"));
    EXPECT_TRUE(FHost.RunBasicMacroFile(CopyFixture(QStringLiteral("ustn-filename.bas"), answer)));
    EXPECT_EQ(FileBytes(answer), TDocumentCadHost::EncodeFileText(QStringLiteral("\"/projekty/działka 5.dgn\"\r\n")));

    FHost.SetConfigVar(QStringLiteral("MS_CELL"), QStringLiteral("/cele/ąę/"));
    const QString variable = TempPath(QStringLiteral("var.tmp"));
    // One copy of the macro serves both runs, first with the variable set and then with none. The
    // second answer is a bare line end, so the file was written anew and not added to.
    const QString macro = CopyFixture(QStringLiteral("ustn-configvar.bas"), variable);
    EXPECT_TRUE(FHost.RunBasicMacroFile(macro));
    EXPECT_EQ(FileBytes(variable), TDocumentCadHost::EncodeFileText(QStringLiteral("/cele/ąę/\r\n")));
    // An undefined variable reads as an empty text.
    FHost.UstnState().ConfigVars.clear();
    EXPECT_TRUE(FHost.RunBasicMacroFile(macro));
    EXPECT_EQ(FileBytes(variable), QByteArray("\r\n"));

    FHost.ClearTrace();
    EXPECT_TRUE(FHost.RunBasicMacroFile(CopyFixture(QStringLiteral("ustn-default.bas"), QString())));
    // The first event is skipped because it names the macro file, whose path lies in a temporary
    // folder and changes with each run.
    EXPECT_EQ(Events().mid(1), QStringList{QStringLiteral("Host: default command")});
}

TEST_F(CadHostUstnElementsTest, BasicElementWalkWritesTheRangeWithXAndYSwapped)
{
    const QString answer = TempPath(QStringLiteral("range.tmp"));
    const QString macro = CopyFixture(QStringLiteral("ustn-range.bas"), answer);
    // An empty drawing: the walk finds no point and writes nothing.
    FHost.ClearTrace();
    EXPECT_TRUE(FHost.RunBasicMacroFile(macro));
    EXPECT_FALSE(QFile::exists(answer));
    EXPECT_EQ(Events(), (QStringList{QStringLiteral("Host: BASIC macro ") + CadHostQuote(macro),
                                    QStringLiteral("Host: BASIC element range")}));

    // Points of line work and texts count; a circle's centre is none of its points.
    Named(Space()->Add3DPoly(TCadPoint3DArray{UstnP(-12.5, 300), UstnP(40, 250.75)}), "B0");
    Named(Space()->AddText(QStringLiteral("opis"), UstnP(7, 1000), 1.0), "B1");
    Named(Space()->AddCircle(UstnP(5000, 5000), 1), "B2");
    EXPECT_TRUE(FHost.RunBasicMacroFile(macro));
    // The points are (-12.5,300), (40,250.75) and (7,1000), so x runs from -12.5 to 40 and y from
    // 250.75 to 1000. The file has the low corner and then the high one, y before x in both, and a
    // number that is not negative starts with a blank. The circle's centre, 5000 on both axes,
    // would show up at once if it counted.
    EXPECT_EQ(FileBytes(answer), QByteArray(" 250.75\r\n-12.5\r\n 1000\r\n 40\r\n"));

    // The walk with x and y left unswapped is another program: its lines are unrecognised, and
    // the file it opens and closes stays empty.
    FHost.ClearTrace();
    // Uses the same answer file, which still holds the four numbers of the run before. Its being
    // empty afterwards shows that the macro's opening and closing ran while nothing was printed.
    EXPECT_TRUE(FHost.RunBasicMacroFile(CopyFixture(QStringLiteral("ustn-range-altered.bas"), answer)));
    EXPECT_EQ(FileBytes(answer), QByteArray());
    EXPECT_TRUE(Events().join(u'\n').contains(QStringLiteral("unrecognised BASIC line 18: \"x = points(iPoint).x\"")))
        << Events().join(u'\n').toStdString();
}

TEST_F(CadHostUstnElementsTest, SetXdataJobStoresTheStringsTheServerIsGiven)
{
    // Held until the end of the test, as the calls below go through the server object created from
    // it; TearDown withdraws the offer.
    const std::shared_ptr<TCadHostServer> server = OfferCadHostServer();
    DrawKinds();
    QTemporaryDir library;
    const QString base = library.filePath(QStringLiteral("CorvaneInprocLib"));
    // An empty file under the library's name is all there is of a library. No code can be loaded
    // from it, so the job is carried out by the host.
    ASSERT_TRUE(QFile(base + QStringLiteral(".so")).open(QIODevice::WriteOnly));
    const QVariant serverObject = OleVariant(CreateObjectInCadHost(FHost, CvnServerProgId));
    // Old data on two elements with opposite fates: that of 1B has to outlive a refused string,
    // that of 2C has to go when an empty string is sent.
    FHost.SetEntityXData(QStringLiteral("1B"), QStringLiteral("ARVEX"), UstnStrings(QStringLiteral("stare")));
    FHost.SetEntityXData(QStringLiteral("2C"), QStringLiteral("ARVEX"), UstnStrings(QStringLiteral("usuwane")));

    // The parameter file and its two lists, written as the link writes them (code page 1250).
    const QString name = QStringLiteral("cvnxd%1").arg(QCoreApplication::applicationPid());
    const QString parameters = GetTempDir() + name;
    const QString handles = TempPath(QStringLiteral("handles.txt"));
    const QString strings = TempPath(QStringLiteral("strings.txt"));
    // A list file: one item a line, each line ended; an empty list is an empty file.
    auto listText = [](const QStringList &aItems) {
        QString text;
        for (const QString &item : aItems)
            text += item + QStringLiteral("\r\n");
        return TDocumentCadHost::EncodeFileText(text);
    };
    auto run = [&](const QStringList &aHandles, const QStringList &aStrings) {
        // The old result goes first, so whatever is read at the end was written by this call. If
        // the job writes none, the reading gives "<missing>".
        QFile::remove(parameters + QStringLiteral("_out"));
        WriteFileBytes(handles, listText(aHandles));
        WriteFileBytes(strings, listText(aStrings));
        // An empty first line, then the path of the handle list, then that of the string list. The
        // two lists are paired by position: the first string belongs to the first id.
        WriteFileBytes(parameters, TDocumentCadHost::EncodeFileText(QStringLiteral("\r\n%1\r\n%2\r\n").arg(handles, strings)));
        OleCall(serverObject, QStringLiteral("RunCvnDllFunc"),
                {OleVariant(FHost.Application()), 8.11, cadUstn, base, QStringLiteral("cvnSetXdataStringsProc"), name});
        return FileBytes(parameters + QStringLiteral("_out"));
    };

    // Every element found and every string short enough: 1. "$xyz[" becomes one point, a link
    // to an element id a handle datum; an empty string removes the data.
    const QString first = QStringLiteral("NR=Łąka 5;$xyz[1.5 2.5 3.5];LINK=27");
    EXPECT_EQ(run({QStringLiteral("26"), QStringLiteral("44")}, {first, QString()}), QByteArray("1\r\n"));
    const std::optional<TCadHostXData> stored = FHost.EntityXData(QStringLiteral("1A"), QStringLiteral("ARVEX"));
    ASSERT_TRUE(stored);
    QStringList codes;
    QStringList values;
    // The expected groups come from the converter itself, so the test checks that the job stores
    // what the converter gives, in the same order. Whether the point and the handle were split off
    // at all is checked separately by their codes, 1011 and 1005.
    XDataToGroupCodes(first, codes, values, true, 1, true);
    // Has to stop the test when it fails, as the loop below uses one index for both lists.
    ASSERT_EQ(stored->Codes.size(), codes.size());
    EXPECT_TRUE(stored->Codes.contains(1011) && stored->Codes.contains(1005));
    for (qsizetype i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(stored->Codes.at(i), codes.at(i).toInt());
        if (codes.at(i) == QLatin1String("1011"))
            EXPECT_EQ(stored->Values.at(i).toList(), (QVariantList{1.5, 2.5, 3.5}));
        else
            EXPECT_EQ(stored->Values.at(i).toString(), values.at(i));
    }
    EXPECT_FALSE(FHost.EntityXData(QStringLiteral("2C"), QStringLiteral("ARVEX")));

    // Saved, the drawing carries them as DXF extended data that another reader finds: the point
    // as one point, the link as a handle group, the text whole.
    const QString saved = TempPath(QStringLiteral("saved.dxf"));
    // Reading the file back with ezdxf takes the host's own DXF reader out of the check: an error
    // made alike in writing and reading would stay hidden otherwise.
    FHost.SaveDrawing(saved);
    const QJsonObject dump = dxftest::EzdxfScript(QStringLiteral(R"(
import sys, json, ezdxf
doc = ezdxf.readfile(sys.argv[1])
out = {}
for e in doc.modelspace():
    if e.has_xdata('ARVEX'):
        out[e.dxf.handle.upper()] = [[t.code, list(t.value) if t.code == 1011 else str(t.value)] for t in e.get_xdata('ARVEX')]
print(json.dumps(out))
)"),
                                                  {saved});
    const QJsonArray groups = dump.value(QStringLiteral("1A")).toArray();
    ASSERT_EQ(groups.size(), codes.size());
    // Gathers every group except the point. The coordinates have moved to their own group, so the
    // joined text keeps the empty brackets of "$xyz[]", while the linked id 27 is back in place
    // from its handle group.
    QString text;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const QJsonArray group = groups.at(i).toArray();
        EXPECT_EQ(group.at(0).toInt(), codes.at(i).toInt());
        if (codes.at(i) == QLatin1String("1011"))
            EXPECT_EQ(group.at(1).toArray(), (QJsonArray{1.5, 2.5, 3.5}));
        else
            text += group.at(1).toString();
    }
    EXPECT_EQ(text, QStringLiteral("NR=Łąka 5;$xyz[];LINK=27"));
    EXPECT_TRUE(dump.contains(QStringLiteral("1B")));
    EXPECT_FALSE(dump.contains(QStringLiteral("2C")));

    // A missing element and a string of 12001 characters are not stored: the others are, the
    // element keeps its old data, and the result says not all were stored.
    const QString exact(12000, QLatin1Char('a'));
    EXPECT_EQ(run({QStringLiteral("27"), QStringLiteral("9999"), QStringLiteral("62")},
                  {QString(12001, QLatin1Char('b')), QStringLiteral("NR=1"), exact}),
              QByteArray("0\r\n"));
    EXPECT_EQ(FHost.EntityXData(QStringLiteral("1B"), QStringLiteral("ARVEX"))->Values, QVariantList{QStringLiteral("stare")});
    const std::optional<TCadHostXData> full = FHost.EntityXData(QStringLiteral("3E"), QStringLiteral("ARVEX"));
    ASSERT_TRUE(full);
    QString joined;
    // The long string is stored in several groups, so the values are joined before they are
    // compared.
    for (const QVariant &value : full->Values)
        joined += value.toString();
    EXPECT_EQ(joined, exact);

    // Empty lists: nothing to store, all stored.
    EXPECT_EQ(run({}, {}), QByteArray("1\r\n"));
    // The library stores MicroStation's XData only: on an AutoCAD host the call fails.
    QFile::remove(parameters + QStringLiteral("_out"));
    TDocumentCadHost acad(cadAcad);
    // The same name and files succeeded a moment ago, so the host being AutoCAD is what makes this
    // call fail.
    EXPECT_THROW(OleCall(OleVariant(CreateObjectInCadHost(acad, CvnServerProgId)), QStringLiteral("RunCvnDllFunc"),
                         {OleVariant(acad.Application()), 19.1, cadAcad, base, QStringLiteral("cvnSetXdataStringsProc"), name}),
                 EOleError);
    EXPECT_FALSE(QFile::exists(parameters + QStringLiteral("_out")));
    // Lists of different lengths, a missing list: the call fails and writes no result.
    EXPECT_THROW(run({QStringLiteral("26")}, {}), EOleError);
    EXPECT_EQ(FileBytes(parameters + QStringLiteral("_out")), QByteArray("<missing>"));
    // The call is spelled out here and does not go through run(), which would write the missing
    // list again.
    QFile::remove(strings);
    WriteFileBytes(parameters, TDocumentCadHost::EncodeFileText(QStringLiteral("\r\n%1\r\n%2\r\n").arg(handles, strings)));
    EXPECT_THROW(OleCall(serverObject, QStringLiteral("RunCvnDllFunc"),
                         {OleVariant(FHost.Application()), 8.11, cadUstn, base, QStringLiteral("cvnSetXdataStringsProc"), name}),
                 EOleError);
    EXPECT_FALSE(QFile::exists(parameters + QStringLiteral("_out")));
    QFile::remove(parameters);
}

// Lists written with LF or CR alone and handles the drawing writes with leading zeros or small
// letters: each line is one item, and an id names the first element whose handle reads as it.
TEST_F(CadHostUstnElementsTest, SetXdataJobReadsEveryLineBreakAndEveryHandleSpelling)
{
    const std::shared_ptr<TCadHostServer> server = OfferCadHostServer();
    // Handles 00ab, AD and AE read as ids 171, 173 and 174. Both 00AD and AD read as 173, and 00AD
    // comes first in the drawing, so the job has to reach that one and leave AD alone.
    Named(Space()->AddPoint(UstnP(1, 1)), "00ab");
    Named(Space()->AddPoint(UstnP(2, 2)), "00AD");
    Named(Space()->AddPoint(UstnP(3, 3)), "AD");
    Named(Space()->AddPoint(UstnP(4, 4)), "AE");
    FHost.SetEntityXData(QStringLiteral("AE"), QStringLiteral("ARVEX"), UstnStrings(QStringLiteral("stare")));
    QTemporaryDir library;
    const QString base = library.filePath(QStringLiteral("CorvaneInprocLib"));
    ASSERT_TRUE(QFile(base + QStringLiteral(".so")).open(QIODevice::WriteOnly));
    const QString name = QStringLiteral("cvnxdbreaks%1").arg(QCoreApplication::applicationPid());
    const QString parameters = GetTempDir() + name;
    // Ids 171, 173 and 174; the strings' empty middle line removes the data of 173.
    WriteFileBytes(TempPath(QStringLiteral("h.txt")), TDocumentCadHost::EncodeFileText(QStringLiteral("171\n174\r\n173\r")));
    WriteFileBytes(TempPath(QStringLiteral("s.txt")), TDocumentCadHost::EncodeFileText(QStringLiteral("NR=1\rNR=2\r\n\n")));
    // The parameter file mixes its line ends as well: LF after the skipped line, CR after the
    // first path, LF after the second.
    WriteFileBytes(parameters, TDocumentCadHost::EncodeFileText(
                                   QStringLiteral("\n%1\r%2\n").arg(TempPath(QStringLiteral("h.txt")), TempPath(QStringLiteral("s.txt")))));
    // The two spellings of id 173 get different old data. The empty third string removes that of
    // 00AD, and AD must still have "zostaje" at the end.
    FHost.SetEntityXData(QStringLiteral("00AD"), QStringLiteral("ARVEX"), UstnStrings(QStringLiteral("usuwane")));
    FHost.SetEntityXData(QStringLiteral("AD"), QStringLiteral("ARVEX"), UstnStrings(QStringLiteral("zostaje")));
    OleCall(OleVariant(CreateObjectInCadHost(FHost, CvnServerProgId)), QStringLiteral("RunCvnDllFunc"),
            {OleVariant(FHost.Application()), 8.11, cadUstn, base, QStringLiteral("cvnSetXdataStringsProc"), name});
    EXPECT_EQ(FileBytes(parameters + QStringLiteral("_out")), QByteArray("1\r\n"));
    EXPECT_EQ(FHost.EntityXData(QStringLiteral("00ab"), QStringLiteral("ARVEX"))->Values, QVariantList{QStringLiteral("NR=1")});
    // The ids are listed as 171, 174, 173, so the second string goes to AE. A CR LF counted as two
    // breaks, or an empty line passed over, would shift or shorten the lists and spoil these
    // pairs.
    EXPECT_EQ(FHost.EntityXData(QStringLiteral("AE"), QStringLiteral("ARVEX"))->Values, QVariantList{QStringLiteral("NR=2")});
    EXPECT_FALSE(FHost.EntityXData(QStringLiteral("00AD"), QStringLiteral("ARVEX")));
    EXPECT_EQ(FHost.EntityXData(QStringLiteral("AD"), QStringLiteral("ARVEX"))->Values, QVariantList{QStringLiteral("zostaje")});
    QFile::remove(parameters);
    QFile::remove(parameters + QStringLiteral("_out"));
}

TEST_F(CadHostUstnElementsTest, SetXdataJobAndReadBackStayWholeAtAHundredThousandElements)
{
    constexpr int count = 100000;
    const std::shared_ptr<TCadHostServer> server = OfferCadHostServer();
    QStringList handles;
    QStringList strings;
    for (int i = 1; i <= count; ++i) {
        // The handle is the number in hexadecimal, so the element's decimal id is the loop number
        // itself: the 255th point has handle FF and id 255.
        Named(Space()->AddPoint(UstnP(i, 2 * i)), QString::number(i, 16).toUpper().toLatin1().constData());
        handles << QString::number(i);
        // Every %1 is replaced by the same number. Element 7 gets "NR=7;OPIS=działka 7;$xyz[7.5 2
        // 3]", so a string stored on the wrong element cannot pass unnoticed.
        strings << QStringLiteral("NR=%1;OPIS=działka %1;$xyz[%1.5 2 3]").arg(i);
    }
    QTemporaryDir library;
    const QString base = library.filePath(QStringLiteral("CorvaneInprocLib"));
    ASSERT_TRUE(QFile(base + QStringLiteral(".so")).open(QIODevice::WriteOnly));
    const QString name = QStringLiteral("cvnxdbig%1").arg(QCoreApplication::applicationPid());
    const QString parameters = GetTempDir() + name;
    // Joined without a break after the last item, unlike the lists of the smaller test; the last
    // line must count all the same.
    WriteFileBytes(TempPath(QStringLiteral("h.txt")), TDocumentCadHost::EncodeFileText(handles.join(QStringLiteral("\r\n"))));
    WriteFileBytes(TempPath(QStringLiteral("s.txt")), TDocumentCadHost::EncodeFileText(strings.join(QStringLiteral("\r\n"))));
    WriteFileBytes(parameters, TDocumentCadHost::EncodeFileText(
                                   QStringLiteral("\r\n%1\r\n%2\r\n").arg(TempPath(QStringLiteral("h.txt")), TempPath(QStringLiteral("s.txt")))));
    // Property reads stay out of the trace, which would otherwise grow with each of the hundred
    // thousand elements read below.
    FHost.SetTracePropertyReads(false);
    OleCall(OleVariant(CreateObjectInCadHost(FHost, CvnServerProgId)), QStringLiteral("RunCvnDllFunc"),
            {OleVariant(FHost.Application()), 8.11, cadUstn, base, QStringLiteral("cvnSetXdataStringsProc"), name});
    EXPECT_EQ(FileBytes(parameters + QStringLiteral("_out")), QByteArray("1\r\n"));
    QFile::remove(parameters);
    QFile::remove(parameters + QStringLiteral("_out"));

    // Read back through automation element by element, as the link reads them.
    const QVariant model = Model();
    // Successes are counted and compared once at the end, so a general failure gives one message
    // and not a hundred thousand.
    int whole = 0;
    for (int i = 1; i <= count; ++i) {
        const QVariantList datums =
            OleCall(OleCall(model, QStringLiteral("GetElementByID"), {qint64(i)}), QStringLiteral("GetXData"), {QStringLiteral("ARVEX")})
                .toList();
        // The groups joined back give the string that was sent.
        QStringList codes;
        QStringList values;
        for (const QVariant &datum : datums) {
            const QVariantMap map = datum.toMap();
            const QVariant value = map.value(QStringLiteral("Value"));
            codes << map.value(QStringLiteral("Type")).toString();
            if (codes.constLast() == QLatin1String("1011")) {
                const QVariantMap point = value.toMap();
                // Automation gives the point as a map, while the joining function takes texts; the
                // three numbers are written with blanks between them, in a form that does not
                // depend on the system's locale.
                values << QStringLiteral("%1 %2 %3").arg(InvariantFloatToStr(point.value(QStringLiteral("X")).toDouble()),
                                                         InvariantFloatToStr(point.value(QStringLiteral("Y")).toDouble()),
                                                         InvariantFloatToStr(point.value(QStringLiteral("Z")).toDouble()));
            } else
                values << value.toString();
        }
        // The comparison and the search for the code together decide between 1 and 0. The code has
        // to be looked for as well: a string stored whole, with its point left as plain text,
        // would also join back to what was sent.
        whole += GroupCodesToXData(codes, values) == strings.at(i - 1) && codes.contains(QStringLiteral("1011")) ? 1 : 0;
    }
    EXPECT_EQ(whole, count);
}

namespace {

// Element objects share one table of members: each answers for its own entity, also when calls
// to several interleave, and a text style taken from one stays with that text.
TEST_F(CadHostUstnElementsTest, ElementsSharingMembersAnswerForTheirOwnEntity)
{
    DrawKinds();
    const QVariant first = Element(0x2C);
    const QVariant second = Element(0x2D);
    const QVariant line = Element(0x1A);
    // Calls go to the three objects in turn and out of the order they were made in. If the shared
    // members remembered the last element used, one of these answers would belong to another
    // entity.
    EXPECT_EQ(OleGet(first, QStringLiteral("ID")).toLongLong(), 0x2C);
    EXPECT_EQ(OleGet(line, QStringLiteral("ID")).toLongLong(), 0x1A);
    EXPECT_EQ(OleGet(second, QStringLiteral("Text")).toString(), QStringLiteral("dwie\nlinie"));
    EXPECT_EQ(OleGet(first, QStringLiteral("Text")).toString(), QStringLiteral("Łąka"));
    EXPECT_TRUE(OleCall(line, QStringLiteral("IsLineElement")).toBool());
    EXPECT_FALSE(OleCall(first, QStringLiteral("IsLineElement")).toBool());
    // The member table is shared, but what a member does depends on the entity: a line has no text
    // style and raises.
    EXPECT_THROW(OleGet(line, QStringLiteral("TextStyle")), EOleError);

    const QVariant style = OleGet(first, QStringLiteral("TextStyle"));
    // The result is not needed. The call to another element stands between taking the style and
    // setting it, so a style bound to the element used last would change 2D.
    OleGet(second, QStringLiteral("ID"));
    OleObject(style)->SetProperty(QStringLiteral("BackgroundFillColor"), 5);
    OleObject(style)->SetProperty(QStringLiteral("HasBackground"), true);
    const auto text = [this](const char *aHandle) {
        return std::dynamic_pointer_cast<ICadModelTextEntity>(FHost.EntityByHandle(QLatin1String(aHandle)));
    };
    ASSERT_TRUE(text("2C") && text("2D"));
    // HasBackground set through the style object arrives as the text's mask, on 2C and not on 2D.
    EXPECT_TRUE(text("2C")->Get_Mask());
    EXPECT_FALSE(text("2D")->Get_Mask());
    EXPECT_EQ(OleGet(style, QStringLiteral("BackgroundFillColor")).toInt(), 5);
    // The second text's style is asked for afresh and still has colour 0, so the colour is kept
    // for each text and not in the shared table.
    EXPECT_EQ(OleGet(OleGet(second, QStringLiteral("TextStyle")), QStringLiteral("BackgroundFillColor")).toInt(), 0);
}

} // namespace
