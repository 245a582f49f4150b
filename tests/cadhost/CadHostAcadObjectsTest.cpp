// The AutoCAD face's drawing objects driven as the link drives them: hand-written automation
// calls on the registered application, checked against what they did to the host's drawing.
#include "DocumentCadHost.h"

#include "AutomationRuntime.h"
#include "CadModelIntf.h"
#include "Corvane.h"
#include "DdeClient.h"
#include "../cadmodel/DxfTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::DataPath;

namespace {

// Tests enter through late-bound automation calls (OleGet, OleCall, OleObject) on the host's
// Application and Document objects, then check the result on the host itself, so both sides of a
// call are seen. Host() must run before Entity(), because it fills the two variants the helpers
// use. The host belongs to the test body and is gone before TearDown runs, while the variants live
// on in the fixture.
class CadHostAcadObjectsTest : public ::testing::Test
{
protected:
    // Neither cleanup call names a host, so both also work after the test's host has been
    // destroyed. They keep what one test registered from being found by the next test in the same
    // process.
    void TearDown() override
    {
        ClearAutomationRegistrations();
        ClearDdeServers();
    }

    // A registered host of the platform with the fixture drawing open.
    std::unique_ptr<TDocumentCadHost> Host(int aPlatform = cadAcad, const QString &aName = QString())
    {
        // Only the product name varies between tests, and the other product fields stay empty.
        // Most tests leave the name empty as well; the ARES test passes one because the host's
        // answers depend on it.
        auto host = std::make_unique<TDocumentCadHost>(aPlatform, TCadHostProduct{aName, {}, {}, {}});
        // The drawing is opened before the host is registered and before ActiveDocument is asked
        // for, so the document fetched below already stands for the fixture drawing.
        host->OpenDrawing(DataPath(QStringLiteral("cadhost/acad-entities.dxf")));
        host->Register();
        // Each call overwrites both variants. A test that loops over platforms therefore talks to
        // the host made last, not to one from an earlier round.
        FApplication = OleVariant(host->Application());
        FDocument = OleGet(FApplication, QStringLiteral("ActiveDocument"));
        return host;
    }

    QVariant Entity(const QString &aHandle)
    {
        // An unknown, erased or empty handle makes this call raise EOleError rather than return an
        // empty variant. Tests for missing entities rely on that and wrap Entity() in
        // EXPECT_THROW.
        return OleCall(FDocument, QStringLiteral("HandleToObject"), {aHandle});
    }

    // A point crosses the automation boundary as a list of three doubles. Two arguments still give
    // three elements, with Z 0, so Point(0, 0) is a full point.
    static QVariant Point(double aX, double aY, double aZ = 0.0) { return QVariantList{aX, aY, aZ}; }

    static TCadPoint3D ToPoint(const QVariant &aValue)
    {
        const QVariantList list = aValue.toList();
        EXPECT_EQ(list.size(), 3);
        return {list.value(0).toDouble(), list.value(1).toDouble(), list.value(2).toDouble()};
    }

    // Both are empty until Host() fills them, and they are read by Entity() and by the tests
    // directly.
    QVariant FApplication;
    QVariant FDocument;
    // Files that tests write go here; the directory is removed with the fixture, so nothing is
    // left for a later run.
    QTemporaryDir FTemp;
};

// The size is asserted before the elements are read, since at() on a shorter list would abort. A
// failed assertion leaves this helper only: the calling test goes on with its next line.
void ExpectPoint(const QVariant &aValue, double aX, double aY, double aZ)
{
    const QVariantList list = aValue.toList();
    ASSERT_EQ(list.size(), 3);
    EXPECT_DOUBLE_EQ(list.at(0).toDouble(), aX);
    EXPECT_DOUBLE_EQ(list.at(1).toDouble(), aY);
    EXPECT_DOUBLE_EQ(list.at(2).toDouble(), aZ);
}

} // namespace

// Every entity of the fixture is asked by handle on both platforms, and the same table holds for
// both. The three polyline kinds answer different type numbers (25, 22 and 2), while text and
// multiline text both answer 33, so for those two the class name is what tells them apart.
TEST_F(CadHostAcadObjectsTest, EntitiesAnswerTheirClassAndKindByHandle)
{
    struct Case {
        // Upper case, as the host answers it; the lookup itself uses the lower-case form.
        QString Handle;
        QString ClassName;
        int EntityType;
        QString Layer;
    };
    const Case cases[] = {
        {QStringLiteral("1A"), QStringLiteral("AcDbLine"), 21, QStringLiteral("ROADS")},
        {QStringLiteral("1B"), QStringLiteral("AcDbPolyline"), 25, QStringLiteral("0")},
        {QStringLiteral("1C"), QStringLiteral("AcDb2dPolyline"), 22, QStringLiteral("0")},
        {QStringLiteral("1D"), QStringLiteral("AcDb3dPolyline"), 2, QStringLiteral("0")},
        {QStringLiteral("1E"), QStringLiteral("AcDbText"), 33, QStringLiteral("TEXTS")},
        {QStringLiteral("1F"), QStringLiteral("AcDbMText"), 33, QStringLiteral("TEXTS")},
        {QStringLiteral("20"), QStringLiteral("AcDbBlockReference"), 6, QStringLiteral("0")},
        {QStringLiteral("21"), QStringLiteral("AcDbCircle"), 7, QStringLiteral("0")},
        {QStringLiteral("22"), QStringLiteral("AcDbPoint"), 24, QStringLiteral("0")},
        {QStringLiteral("23"), QStringLiteral("AcDbMline"), 40, QStringLiteral("0")},
    };
    // The IntelliCAD family's host answers EntityName with the class name too.
    for (int platform : {cadAcad, cadIcad}) {
        // The host lives for one round of the loop. Its registration is cleared at the end of the
        // round, before the next platform's host is registered.
        const auto host = Host(platform);
        for (const Case &c : cases) {
            // Adds platform and handle to a failure message; without it a failing check in the
            // nested loops would not tell which case it was.
            SCOPED_TRACE((QString::number(platform) + QLatin1Char(' ') + c.Handle).toStdString());
            // For example "1a" is looked up and the next line expects "1A" back: the answer
            // carries the drawing's spelling, not the caller's.
            const QVariant entity = Entity(c.Handle.toLower()); // handles ignore case
            EXPECT_EQ(OleGet(entity, QStringLiteral("handle")).toString(), c.Handle);
            EXPECT_EQ(OleGet(entity, QStringLiteral("EntityName")).toString(), c.ClassName);
            EXPECT_EQ(OleGet(entity, QStringLiteral("ObjectName")).toString(), c.ClassName);
            EXPECT_EQ(OleGet(entity, QStringLiteral("EntityType")).toInt(), c.EntityType);
            EXPECT_EQ(OleGet(entity, QStringLiteral("Layer")).toString(), c.Layer);
        }
        ClearAutomationRegistrations();
    }
}

// With no file to consult, the class has to come from the entity itself. The first three are all
// made by Add3DPoly, so the shape decides: two points give a line, three points at one height a
// polyline, and points at heights 0, 1 and 2 a 3D polyline.
TEST_F(CadHostAcadObjectsTest, ADrawingWithoutItsFileTellsClassesByTheEntities)
{
    const auto host = Host();
    // FDocument was fetched before this call and is still used afterwards, so the document object
    // has to follow the host's current drawing instead of the one it was fetched with.
    host->NewDrawing();
    // Taken after NewDrawing, so the entities go into the new drawing and not into the one it
    // replaces.
    const auto modelSpace = host->Drawing()->Get_ModelSpace();
    // The handle is set by hand because the check below finds each entity by its handle.
    auto add = [&](const std::shared_ptr<ICadModelEntity> &aEntity, const QString &aHandle) { aEntity->Set_Handle(aHandle); };
    add(modelSpace->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {1, 0, 0}}), QStringLiteral("A1"));
    add(modelSpace->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}), QStringLiteral("A2"));
    add(modelSpace->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {1, 0, 1}, {1, 1, 2}}), QStringLiteral("A3"));
    add(modelSpace->AddText(QStringLiteral("x"), TCadPoint3D{0, 0, 0}, 1.0), QStringLiteral("A4"));
    const std::pair<QString, QString> expected[] = {
        {QStringLiteral("A1"), QStringLiteral("AcDbLine")},
        {QStringLiteral("A2"), QStringLiteral("AcDbPolyline")},
        {QStringLiteral("A3"), QStringLiteral("AcDb3dPolyline")},
        {QStringLiteral("A4"), QStringLiteral("AcDbText")},
    };
    for (const auto &[handle, className] : expected)
        EXPECT_EQ(OleGet(Entity(handle), QStringLiteral("ObjectName")).toString(), className) << handle.toStdString();
}

// Entities added after the file was read are not in it: they tell their classes by themselves,
// asked first or after the file's own, which keep the classes of the file.
TEST_F(CadHostAcadObjectsTest, EntitiesAddedAfterTheFileTellClassesByThemselves)
{
    const auto host = Host();
    const auto modelSpace = host->Drawing()->Get_ModelSpace();
    const auto line = modelSpace->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {1, 0, 0}});
    // The handle is given to the entity before the next one is requested, so each request sees the
    // earlier entity in place.
    line->Set_Handle(host->NewEntityHandle());
    const auto text = modelSpace->AddText(QStringLiteral("x"), TCadPoint3D{0, 0, 0}, 1.0);
    text->Set_Handle(host->NewEntityHandle());
    const auto flat = modelSpace->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    flat->Set_Handle(host->NewEntityHandle());
    // The order is the point of this table: two added entities are asked first, then two from the
    // file, then one more added. Knowledge of the file's classes must neither leak into added
    // entities nor be lost by asking for them first. 1C keeps AcDb2dPolyline, while the flat
    // polyline added here answers AcDbPolyline.
    const std::pair<QString, QString> expected[] = {
        {line->Get_Handle(), QStringLiteral("AcDbLine")},
        {text->Get_Handle(), QStringLiteral("AcDbText")},
        {QStringLiteral("1C"), QStringLiteral("AcDb2dPolyline")},
        {QStringLiteral("1F"), QStringLiteral("AcDbMText")},
        {flat->Get_Handle(), QStringLiteral("AcDbPolyline")},
    };
    for (const auto &[handle, className] : expected)
        EXPECT_EQ(OleGet(Entity(handle), QStringLiteral("ObjectName")).toString(), className) << handle.toStdString();
}

TEST_F(CadHostAcadObjectsTest, PropertiesReadAndChangeTheDrawing)
{
    const auto host = Host();
    // This one object is held through the whole test, so it has to keep working after its own
    // properties have been changed.
    const QVariant line = Entity(QStringLiteral("1A"));
    EXPECT_EQ(OleGet(line, QStringLiteral("color")).toInt(), 5);
    OleObject(line)->SetProperty(QStringLiteral("color"), 256);
    OleObject(line)->SetProperty(QStringLiteral("Layer"), QStringLiteral("FENCES"));
    OleObject(line)->SetProperty(QStringLiteral("LineWeight"), 35);
    // Changes are checked on the host's entity rather than read back through automation, so a
    // property that merely remembered its value would not pass. The pointer is kept and sees later
    // changes too.
    const std::shared_ptr<ICadModelEntity> drawn = host->EntityByHandle(QStringLiteral("1A"));
    EXPECT_EQ(drawn->Get_Color(), 256);
    EXPECT_EQ(drawn->Get_LayerName(), QStringLiteral("FENCES"));
    EXPECT_EQ(drawn->Get_Lineweight(), 35);
    // A value that is no colour index is refused and the colour stays.
    EXPECT_THROW(OleObject(line)->SetProperty(QStringLiteral("color"), 300), EOleError);
    EXPECT_EQ(drawn->Get_Color(), 256);

    // Text members only on texts, block names only on block references.
    EXPECT_THROW(OleGet(line, QStringLiteral("TextString")), EOleError);
    EXPECT_THROW(OleGet(line, QStringLiteral("name")), EOleError);
    const QVariant text = Entity(QStringLiteral("1E"));
    EXPECT_EQ(OleGet(text, QStringLiteral("TextString")).toString(), QStringLiteral("Działka 12/3"));
    EXPECT_DOUBLE_EQ(OleGet(text, QStringLiteral("Height")).toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(OleGet(text, QStringLiteral("ScaleFactor")).toDouble(), 1.0);
    OleObject(text)->SetProperty(QStringLiteral("TextString"), QStringLiteral("Działka 12/4"));
    OleObject(text)->SetProperty(QStringLiteral("stylename"), QStringLiteral("ROMANS"));
    OleCall(text, QStringLiteral("Update"));
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelTextEntity>(host->EntityByHandle(QStringLiteral("1E")))->Get_TextString(),
              QStringLiteral("Działka 12/4"));
    // A fresh object is fetched for the read, which shows that the style name reached the drawing
    // and not just the object held in "text".
    EXPECT_EQ(OleGet(Entity(QStringLiteral("1E")), QStringLiteral("stylename")).toString(), QStringLiteral("ROMANS"));
    EXPECT_EQ(OleGet(Entity(QStringLiteral("20")), QStringLiteral("name")).toString(), QStringLiteral("BLK"));

    // Multilines: scale and style; other kinds have neither.
    const QVariant mline = Entity(QStringLiteral("23"));
    EXPECT_DOUBLE_EQ(OleGet(mline, QStringLiteral("MLineScale")).toDouble(), 1.0);
    OleObject(mline)->SetProperty(QStringLiteral("MLineScale"), 0.5);
    // Read through a new object again, so the 0.5 must come from the entity itself.
    EXPECT_DOUBLE_EQ(OleGet(Entity(QStringLiteral("23")), QStringLiteral("MLineScale")).toDouble(), 0.5);
    EXPECT_EQ(OleGet(mline, QStringLiteral("stylename")).toString(), QStringLiteral("STANDARD"));
    EXPECT_THROW(OleGet(line, QStringLiteral("MLineScale")), EOleError);
}

// EntityColor packs the colour method into the top byte and the colour value below it. By layer is
// 192 << 24 | 256 = 3221225728, which is above the largest signed 32-bit number (2147483647); that
// is why the expected value is a qint64 and the answers are read with toLongLong.
TEST_F(CadHostAcadObjectsTest, TrueColorTellsTheMethodAndIsWrittenBack)
{
    const auto host = Host();
    struct Case {
        QString Handle;
        int Method;
        // 256 stands for by layer and 0 for by block; index 5 on entity 1A is an ordinary colour.
        int Index;
        qint64 EntityColor;
    };
    const Case cases[] = {
        {QStringLiteral("1E"), 192, 256, qint64(192) << 24 | 256}, // by layer
        {QStringLiteral("21"), 193, 0, qint64(193) << 24},                     // by block
        {QStringLiteral("1A"), 195, 5, qint64(195) << 24 | 5},                 // an index
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Handle.toStdString());
        // A colour object is fetched for each entity, and its three properties must agree: for 1A,
        // method 195 and index 5 combine to 3271557125.
        const QVariant color = OleGet(Entity(c.Handle), QStringLiteral("TrueColor"));
        EXPECT_EQ(OleGet(color, QStringLiteral("ColorMethod")).toInt(), c.Method);
        EXPECT_EQ(OleGet(color, QStringLiteral("ColorIndex")).toInt(), c.Index);
        EXPECT_EQ(OleGet(color, QStringLiteral("EntityColor")).toLongLong(), c.EntityColor);
    }
    // The object is a copy: the entity changes only when it is written back.
    const QVariant line = Entity(QStringLiteral("1A"));
    const QVariant color = OleGet(line, QStringLiteral("TrueColor"));
    // Setting the index on the colour object changes that object alone. The entity still answers 5
    // on the next line and turns to 18 only when the object is assigned to TrueColor.
    OleObject(color)->SetProperty(QStringLiteral("ColorIndex"), 18);
    EXPECT_EQ(host->EntityByHandle(QStringLiteral("1A"))->Get_Color(), 5);
    OleObject(line)->SetProperty(QStringLiteral("TrueColor"), color);
    EXPECT_EQ(host->EntityByHandle(QStringLiteral("1A"))->Get_Color(), 18);
    // The packed value of the copy follows its new index: 195 << 24 | 18.
    EXPECT_EQ(OleGet(color, QStringLiteral("EntityColor")).toLongLong(), qint64(195) << 24 | 18);
    // A colour object written as "color" counts as well.
    OleObject(color)->SetProperty(QStringLiteral("ColorIndex"), 256);
    OleObject(line)->SetProperty(QStringLiteral("color"), color);
    EXPECT_EQ(host->EntityByHandle(QStringLiteral("1A"))->Get_Color(), 256);

    // A true colour has no index: "color" fails, the colour object tells RGB.
    host->EntityByHandle(QStringLiteral("1A"))->Set_DisplayColor(0x030201); // red 1, green 2, blue 3
    EXPECT_THROW(OleGet(line, QStringLiteral("color")), EOleError);
    const QVariant rgb = OleGet(line, QStringLiteral("TrueColor"));
    EXPECT_EQ(OleGet(rgb, QStringLiteral("ColorMethod")).toInt(), 194);
    EXPECT_EQ(OleGet(rgb, QStringLiteral("EntityColor")).toLongLong(), qint64(194) << 24 | 0x010203);
}

TEST_F(CadHostAcadObjectsTest, GeometryCallsMoveBoxHighlightAndDelete)
{
    const auto host = Host();
    const QVariant line = Entity(QStringLiteral("1A"));
    // Two empty slots for the output arguments: OleCallOut writes the low corner into the first
    // and the high corner into the second.
    QVariantList box{QVariant(), QVariant()};
    OleCallOut(line, QStringLiteral("GetBoundingBox"), box);
    ExpectPoint(box.at(0), 0, 0, 0);
    ExpectPoint(box.at(1), 10, 5, 0);

    // The entity moves by the difference of the two points, here (100, 200, 0). The box from (0,
    // 0) to (10, 5) becomes (100, 200) to (110, 205), which gives the 100 and 205 checked below.
    OleCall(line, QStringLiteral("Move"), {Point(0, 0), Point(100, 200, 0)});
    TCadPoint3D low, high;
    ASSERT_TRUE(host->EntityByHandle(QStringLiteral("1A"))->GetBoundingBox(low, high));
    EXPECT_DOUBLE_EQ(low.X, 100);
    EXPECT_DOUBLE_EQ(high.Y, 205);
    // Two ways to get the arguments wrong: the second point left out, and a string in place of a
    // coordinate list. Both raise instead of moving the entity by a guessed amount.
    EXPECT_THROW(OleCall(line, QStringLiteral("Move"), {Point(0, 0)}), EOleError);
    EXPECT_THROW(OleCall(line, QStringLiteral("Move"), {QStringLiteral("0,0"), Point(1, 1)}), EOleError);

    // Highlighting is kept by the host as a list of handles, so the test can see it without a
    // screen. Passing false takes the entity off the list.
    OleCall(line, QStringLiteral("Highlight"), {true});
    EXPECT_EQ(host->HighlightedHandles(), QStringList{QStringLiteral("1A")});
    OleCall(line, QStringLiteral("Highlight"), {false});
    EXPECT_TRUE(host->HighlightedHandles().isEmpty());

    const QVariant modelSpace = OleGet(FDocument, QStringLiteral("ModelSpace"));
    // The count is taken through a model space object that is held across the deletion. The same
    // object must answer one less afterwards, so it may not keep a count of its own.
    const int before = OleGet(modelSpace, QStringLiteral("Count")).toInt();
    OleCall(line, QStringLiteral("Delete"));
    EXPECT_EQ(OleGet(modelSpace, QStringLiteral("Count")).toInt(), before - 1);
    EXPECT_FALSE(host->EntityByHandle(QStringLiteral("1A")));
    // An erased entity: the handle no longer resolves and an object held raises.
    EXPECT_THROW(Entity(QStringLiteral("1A")), EOleError);
    // The variable still holds the automation object of the erased entity. Reading from it and
    // deleting a second time must both raise, not reach into an entity that is gone.
    EXPECT_THROW(OleGet(line, QStringLiteral("handle")), EOleError);
    EXPECT_THROW(OleCall(line, QStringLiteral("Delete")), EOleError);
    EXPECT_THROW(Entity(QStringLiteral("FFFF")), EOleError);
    EXPECT_THROW(Entity(QString()), EOleError);
    // A refused call is traced as well, with "!failed" behind it. The entry names the handle
    // although the entity no longer exists; it comes from the second Delete above.
    EXPECT_TRUE(host->Trace().contains(QStringLiteral("Entity[1A].Delete() !failed")));
}

// The item base matters on the IntelliCAD platform alone: the AutoCAD host counts from 0 even when
// the base is set to 1. With ten entities and base 1, IntelliCAD's valid indexes are 1 to 10, and
// 0 and 11 are refused.
TEST_F(CadHostAcadObjectsTest, ModelSpaceItemsCountFromTheItemBase)
{
    struct Case {
        int Platform;
        int Base;
        int First; // the index of the first item
    };
    const Case cases[] = {{cadAcad, 0, 0}, {cadAcad, 1, 0}, {cadIcad, 0, 0}, {cadIcad, 1, 1}};
    for (const Case &c : cases) {
        // Platform and base are folded into one number for the failure message: platform times ten
        // plus base.
        SCOPED_TRACE(c.Platform * 10 + c.Base);
        const auto host = Host(c.Platform);
        host->SetItemBase(c.Base);
        const QVariant modelSpace = OleGet(FDocument, QStringLiteral("ModelSpace"));
        const int count = OleGet(modelSpace, QStringLiteral("Count")).toInt();
        // The count does not depend on the base. It is asserted because the index of the last item
        // and the first refused index are worked out from it.
        ASSERT_EQ(count, 10);
        EXPECT_EQ(OleGet(OleCall(modelSpace, QStringLiteral("Item"), {c.First}), QStringLiteral("handle")).toString(),
                  QStringLiteral("1A"));
        // The last valid index is count - 1 + First: 9 when counting from 0, and 10 when counting
        // from 1.
        EXPECT_EQ(OleGet(OleCall(modelSpace, QStringLiteral("Item"), {count - 1 + c.First}), QStringLiteral("handle")).toString(),
                  QStringLiteral("23"));
        // The indexes directly below and above the valid range raise. No index wraps round to the
        // other end.
        EXPECT_THROW(OleCall(modelSpace, QStringLiteral("Item"), {c.First - 1}), EOleError);
        EXPECT_THROW(OleCall(modelSpace, QStringLiteral("Item"), {count + c.First}), EOleError);
        ClearAutomationRegistrations();
    }
}

TEST_F(CadHostAcadObjectsTest, ExplodeAddsThePartsAndKeepsTheEntity)
{
    const auto host = Host();
    const QVariant modelSpace = OleGet(FDocument, QStringLiteral("ModelSpace"));
    // Explode returns the new parts as a list. Both are added to the model space and the reference
    // stays, so the count goes from 10 to 12.
    const QVariantList parts = OleCall(Entity(QStringLiteral("20")), QStringLiteral("Explode")).toList();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(OleGet(modelSpace, QStringLiteral("Count")).toInt(), 12);
    EXPECT_TRUE(host->EntityByHandle(QStringLiteral("20")));
    QStringList handles;
    for (const QVariant &part : parts)
        handles << OleGet(part, QStringLiteral("handle")).toString();
    EXPECT_EQ(handles.size(), 2);
    EXPECT_NE(handles.at(0), handles.at(1));
    // The parts need handles of their own. A part that kept a handle already in use would make
    // lookups by handle ambiguous.
    for (const QString &handle : handles)
        EXPECT_FALSE(QStringList({QStringLiteral("1A"), QStringLiteral("20"), QStringLiteral("90"), QStringLiteral("91")}).contains(handle));
    // The block's line, placed where the reference stands.
    EXPECT_EQ(OleGet(parts.at(0), QStringLiteral("ObjectName")).toString(), QStringLiteral("AcDbLine"));
    QVariantList box{QVariant(), QVariant()};
    // The box is that of the part in the drawing, from (100, 100) to (101, 100), not in the
    // block's own coordinates.
    OleCallOut(parts.at(0), QStringLiteral("GetBoundingBox"), box);
    ExpectPoint(box.at(0), 100, 100, 0);
    ExpectPoint(box.at(1), 101, 100, 0);
    // A text added takes the next handle and the drawing's active settings.
    host->Drawing()->Set_ActiveLineweight(25);
    const QVariant dot = OleCall(modelSpace, QStringLiteral("AddText"), {QStringLiteral("."), Point(0, 0), 0.1});
    // The highest model space handle of the fixture is 23. The two parts took 24 and 25, so the
    // text gets 26, counted in hexadecimal.
    EXPECT_EQ(OleGet(dot, QStringLiteral("handle")).toString(), QStringLiteral("26"));
    EXPECT_EQ(OleGet(dot, QStringLiteral("LineWeight")).toInt(), 25);
    EXPECT_EQ(OleGet(dot, QStringLiteral("TextString")).toString(), QStringLiteral("."));
    // A text height of zero is refused, and nothing is added.
    EXPECT_THROW(OleCall(modelSpace, QStringLiteral("AddText"), {QStringLiteral("."), Point(0, 0), 0.0}), EOleError);
    OleCall(dot, QStringLiteral("Delete"));
    // A straight polyline falls apart into its segments; a point cannot be exploded.
    EXPECT_EQ(OleCall(Entity(QStringLiteral("1B")), QStringLiteral("Explode")).toList().size(), 2);
    EXPECT_THROW(OleCall(Entity(QStringLiteral("22")), QStringLiteral("Explode")), EOleError);
}

TEST_F(CadHostAcadObjectsTest, ExtendedDataOfRegisteredApplicationsRoundTrips)
{
    const auto host = Host();
    const QVariant line = Entity(QStringLiteral("1A"));
    // Codes and values run in parallel, and 1001 with the application id has to come first. The
    // values behind it cover strings (1000), a handle (1005) and a point (1011), with quotes, a
    // backslash and non-ASCII letters among the strings.
    const QVariantList codes{1001, 1000, 1005, 1011, 1000};
    const QVariantList values{QStringLiteral("ARVEX"), QStringLiteral("a \"b\" c\\d"), QStringLiteral("1B"), Point(1.5, 2, 3),
                              QStringLiteral("Łódź")};
    // An application id the drawing does not know is refused, as AutoCAD refuses it.
    EXPECT_THROW(OleCall(line, QStringLiteral("SetXData"), {codes, values}), EOleError);
    EXPECT_FALSE(host->EntityXData(QStringLiteral("1A"), QStringLiteral("ARVEX")));
    // Registering the id is what makes the same SetXData call succeed below, so this has to happen
    // first.
    OleCall(OleGet(FDocument, QStringLiteral("RegisteredApplications")), QStringLiteral("Add"), {QStringLiteral("ARVEX")});
    EXPECT_TRUE(host->IsAppIdRegistered(QStringLiteral("ARVEX")));

    OleCall(line, QStringLiteral("SetXData"), {codes, values});
    const std::optional<TCadHostXData> stored = host->EntityXData(QStringLiteral("1A"), QStringLiteral("ARVEX"));
    ASSERT_TRUE(stored);
    // The host keeps the data under the application id and drops the leading 1001: five codes go
    // in and four are stored. Positions shift by one, so the point sent at index 3 is found at
    // index 2.
    EXPECT_EQ(stored->Codes, (QList<int>{1000, 1005, 1011, 1000}));
    EXPECT_EQ(stored->Values.at(0).toString(), QStringLiteral("a \"b\" c\\d"));
    ExpectPoint(stored->Values.at(2), 1.5, 2, 3);

    // The first element is input, the application asked for; the other two are output slots for
    // the codes and the values.
    QVariantList out{QStringLiteral("ARVEX"), QVariant(), QVariant()};
    OleCallOut(line, QStringLiteral("GetXData"), out);
    // On the way out the leading 1001 and the application id are put back, so the caller gets
    // exactly the lists it sent.
    EXPECT_EQ(out.at(1).toList(), codes);
    const QVariantList back = out.at(2).toList();
    ASSERT_EQ(back.size(), 5);
    EXPECT_EQ(back.at(0).toString(), QStringLiteral("ARVEX"));
    EXPECT_EQ(back.at(1).toString(), values.at(1).toString());
    EXPECT_EQ(back.at(4).toString(), QStringLiteral("Łódź"));
    ExpectPoint(back.at(3), 1.5, 2, 3);

    // No data of an application: empty outputs.
    QVariantList none{QStringLiteral("OTHER"), 1, 1};
    OleCallOut(line, QStringLiteral("GetXData"), none);
    EXPECT_FALSE(none.at(1).isValid());
    EXPECT_FALSE(none.at(2).isValid());

    // Malformed calls change nothing.
    EXPECT_THROW(OleCall(line, QStringLiteral("SetXData"), {QVariantList{1000}, QVariantList{QStringLiteral("x")}}), EOleError);
    EXPECT_THROW(OleCall(line, QStringLiteral("SetXData"), {QVariantList{1001, 1000}, QVariantList{QStringLiteral("ARVEX")}}),
                 EOleError);
    EXPECT_THROW(OleCall(line, QStringLiteral("SetXData"),
                         {QVariantList{1001, 1011}, QVariantList{QStringLiteral("ARVEX"), QStringLiteral("1 2 3")}}),
                 EOleError);
    EXPECT_EQ(host->EntityXData(QStringLiteral("1A"), QStringLiteral("ARVEX"))->Codes.size(), 4);

    // A host that cuts strings does so silently: the read-back tells.
    host->SetXDataStringLimit(3);
    // The call raises nothing although "abcdef" is stored as "abc". It also replaces what was
    // there: one value remains where four were stored before.
    OleCall(line, QStringLiteral("SetXData"), {QVariantList{1001, 1000}, QVariantList{QStringLiteral("ARVEX"), QStringLiteral("abcdef")}});
    EXPECT_EQ(host->EntityXData(QStringLiteral("1A"), QStringLiteral("ARVEX"))->Values, QVariantList{QStringLiteral("abc")});
    // The application id alone removes the application's data.
    OleCall(line, QStringLiteral("SetXData"), {QVariantList{1001}, QVariantList{QStringLiteral("ARVEX")}});
    EXPECT_FALSE(host->EntityXData(QStringLiteral("1A"), QStringLiteral("ARVEX")));
}

TEST_F(CadHostAcadObjectsTest, TablesListTheDrawingsNames)
{
    const auto host = Host();
    // Walks a table by index from 0 to Count - 1 and checks that the index after the last one
    // raises. The host here is the AutoCAD one, so counting starts at 0.
    auto names = [this](const char *aTable) {
        const QVariant table = OleGet(FDocument, QLatin1String(aTable));
        QStringList list;
        const int count = OleGet(table, QStringLiteral("Count")).toInt();
        for (int i = 0; i < count; ++i)
            list << OleGet(OleCall(table, QStringLiteral("Item"), {i}), QStringLiteral("Name")).toString();
        EXPECT_THROW(OleCall(table, QStringLiteral("Item"), {count}), EOleError);
        return list;
    };
    const QStringList layers = names("Layers");
    EXPECT_TRUE(layers.contains(QStringLiteral("ROADS")));
    EXPECT_TRUE(layers.contains(QStringLiteral("TEXTS")));
    const QStringList blocks = names("Blocks");
    ASSERT_GE(blocks.size(), 3);
    // The two space blocks come first and in this order, ahead of the drawing's own blocks.
    EXPECT_EQ(blocks.mid(0, 2), (QStringList{QStringLiteral("*Model_Space"), QStringLiteral("*Paper_Space")}));
    EXPECT_EQ(blocks.count(QStringLiteral("BLK")), 1);
    // The filter ignores case, so a space block listed a second time in another spelling would
    // raise the count above two.
    EXPECT_EQ(blocks.filter(QStringLiteral("_Space"), Qt::CaseInsensitive).size(), 2);
    // The returned names are not needed here; the calls run for the checks inside the lambda.
    names("Linetypes");
    names("TextStyles");
    // Items by name too.
    EXPECT_EQ(OleGet(OleCall(OleGet(FDocument, QStringLiteral("Layers")), QStringLiteral("Item"), {QStringLiteral("roads")}),
                     QStringLiteral("Name"))
                  .toString(),
              QStringLiteral("ROADS"));

    // The layer is activated on the host's side. The ActiveLayer object and the CLAYER variable
    // must then agree on it.
    host->Drawing()->SetActiveLayer(QStringLiteral("ROADS"));
    EXPECT_EQ(OleGet(OleGet(FDocument, QStringLiteral("ActiveLayer")), QStringLiteral("Name")).toString(), QStringLiteral("ROADS"));
    EXPECT_EQ(OleCall(FDocument, QStringLiteral("GetVariable"), {QStringLiteral("CLAYER")}).toString(), QStringLiteral("ROADS"));
    // Nothing is compared here: the two calls pass if the active linetype and text style exist and
    // can tell their names.
    OleGet(OleGet(FDocument, QStringLiteral("ActiveLinetype")), QStringLiteral("Name"));
    OleGet(OleGet(FDocument, QStringLiteral("ActiveTextStyle")), QStringLiteral("Name"));
}

TEST_F(CadHostAcadObjectsTest, SelectionSetsTakeThePickFirstSelection)
{
    const auto host = Host(cadIcad);
    // On this platform the base applies to selection sets too, so items 1 and 2 are the first and
    // second members below.
    host->SetItemBase(1);
    host->SetPickFirstSelection({QStringLiteral("1A"), QStringLiteral("21")});
    // Both names give a set with the entities the user picked beforehand, in the order they were
    // picked.
    for (const char *name : {"ActiveSelectionSet", "PickfirstSelectionSet"}) {
        const QVariant set = OleGet(FDocument, QLatin1String(name));
        ASSERT_EQ(OleGet(set, QStringLiteral("Count")).toInt(), 2) << name;
        EXPECT_EQ(OleGet(OleCall(set, QStringLiteral("Item"), {2}), QStringLiteral("handle")).toString(), QStringLiteral("21"));
    }
    // Clearing this set empties the host's own pick-first selection, so the set is a view of it
    // and not a copy.
    OleCall(OleGet(FDocument, QStringLiteral("PickfirstSelectionSet")), QStringLiteral("Clear"));
    EXPECT_TRUE(host->PickFirstSelection().isEmpty());

    const QVariant sets = OleGet(FDocument, QStringLiteral("SelectionSets"));
    // Named sets are a collection of their own; the pick-first and active sets fetched above do
    // not appear in it.
    EXPECT_EQ(OleGet(sets, QStringLiteral("Count")).toInt(), 0);
    const QVariant arvex = OleCall(sets, QStringLiteral("Add"), {QStringLiteral("arvex")});
    // Set names ignore case: "ARVEX" collides with "arvex" and is refused. The set keeps the
    // spelling it was created with.
    EXPECT_THROW(OleCall(sets, QStringLiteral("Add"), {QStringLiteral("ARVEX")}), EOleError);
    EXPECT_EQ(OleGet(OleCall(sets, QStringLiteral("Item"), {1}), QStringLiteral("Name")).toString(), QStringLiteral("arvex"));
    EXPECT_THROW(OleCall(sets, QStringLiteral("Item"), {0}), EOleError);

    host->SetPickFirstSelection({QStringLiteral("1E")});
    // Mode 3 fills the set from the pick-first selection, here with 1E. Mode 0 is refused further
    // down.
    OleCall(arvex, QStringLiteral("Select"), {3});
    host->SetPickFirstSelection({QStringLiteral("1F"), QStringLiteral("1E")});
    // The screen selection is played by the pick-first list, and its entities are added to the
    // set. 1E is already a member and is not added twice, so the set holds 1E and then 1F although
    // the list names them the other way round.
    OleCall(arvex, QStringLiteral("SelectOnScreen"));
    ASSERT_EQ(OleGet(arvex, QStringLiteral("Count")).toInt(), 2);
    EXPECT_EQ(OleGet(OleCall(arvex, QStringLiteral("Item"), {1}), QStringLiteral("handle")).toString(), QStringLiteral("1E"));
    EXPECT_EQ(OleGet(OleCall(arvex, QStringLiteral("Item"), {2}), QStringLiteral("handle")).toString(), QStringLiteral("1F"));
    EXPECT_THROW(OleCall(arvex, QStringLiteral("Select"), {0}), EOleError);
    // A member erased meanwhile leaves the set.
    host->EntityByHandle(QStringLiteral("1E"))->Delete();
    EXPECT_EQ(OleGet(arvex, QStringLiteral("Count")).toInt(), 1);
    OleCall(arvex, QStringLiteral("Clear"));
    EXPECT_EQ(OleGet(arvex, QStringLiteral("Count")).toInt(), 0);
    // Delete removes the set from the collection but leaves its entities alone. The object still
    // held in the variable raises from then on.
    OleCall(arvex, QStringLiteral("Delete"));
    EXPECT_EQ(OleGet(sets, QStringLiteral("Count")).toInt(), 0);
    EXPECT_THROW(OleGet(arvex, QStringLiteral("Count")), EOleError);
    // The name is free again.
    OleCall(sets, QStringLiteral("Add"), {QStringLiteral("arvex")});
}

TEST_F(CadHostAcadObjectsTest, AresHasNoActiveSelectionSet)
{
    // The platform is the same as in the test before; the product name alone makes
    // ActiveSelectionSet fail. PickfirstSelectionSet still answers, with an empty set, so it is
    // the way that works on both products.
    const auto host = Host(cadIcad, QStringLiteral("ARES Commander"));
    EXPECT_THROW(OleGet(FDocument, QStringLiteral("ActiveSelectionSet")), EOleError);
    EXPECT_EQ(OleGet(OleGet(FDocument, QStringLiteral("PickfirstSelectionSet")), QStringLiteral("Count")).toInt(), 0);
}

TEST_F(CadHostAcadObjectsTest, DictionariesKeepRecords)
{
    const auto host = Host();
    const QVariant dictionaries = OleGet(FDocument, QStringLiteral("Dictionaries"));
    const QString name = QStringLiteral("VelmoraExtendedXdataDictionary");
    // Asking for a missing dictionary raises and does not create it. The same holds for a missing
    // record in GetObject below, so a caller has to add before it can read.
    EXPECT_THROW(OleCall(dictionaries, QStringLiteral("Item"), {name}), EOleError);
    const QVariant dictionary = OleCall(dictionaries, QStringLiteral("Add"), {name});
    EXPECT_TRUE(host->HasDictionary(name));
    EXPECT_EQ(OleGet(OleCall(dictionaries, QStringLiteral("Item"), {name}), QStringLiteral("Name")).toString(), name);
    EXPECT_THROW(OleCall(dictionary, QStringLiteral("GetObject"), {QStringLiteral("1A")}), EOleError);

    const QVariant record = OleCall(dictionary, QStringLiteral("AddXRecord"), {QStringLiteral("1A")});
    const QVariantList codes{1001, 1000, 1011};
    const QVariantList values{QStringLiteral("ARVEX"), QStringLiteral("$xyz[ a\\\"b"), Point(1, 2, 3)};
    // A record keeps its codes as given, the leading 1001 included: three go in and three are
    // stored. Entity data is different, as there the application id is split off.
    OleCall(record, QStringLiteral("SetXRecordData"), {codes, values});
    const std::optional<TCadHostXData> stored = host->DictionaryRecord(name, QStringLiteral("1A"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Codes, (QList<int>{1001, 1000, 1011}));
    EXPECT_EQ(stored->Values.at(1).toString(), values.at(1).toString());

    QVariantList out{QVariant(), QVariant()};
    // GetXRecordData has two output slots and no input, unlike GetXData, whose first argument
    // names the application.
    OleCallOut(OleCall(dictionary, QStringLiteral("GetObject"), {QStringLiteral("1A")}), QStringLiteral("GetXRecordData"), out);
    EXPECT_EQ(out.at(0).toList(), codes);
    EXPECT_EQ(out.at(1).toList().at(1).toString(), values.at(1).toString());
    ExpectPoint(out.at(1).toList().at(2), 1, 2, 3);
    // Adding a record that exists gives it back with its data.
    OleCallOut(OleCall(dictionary, QStringLiteral("AddXRecord"), {QStringLiteral("1A")}), QStringLiteral("GetXRecordData"), out);
    EXPECT_EQ(out.at(0).toList(), codes);
    // Adding a dictionary under a name already taken gives a valid object and keeps its content:
    // the one record is still listed on the next line.
    EXPECT_EQ(OleCall(dictionaries, QStringLiteral("Add"), {name}).isValid(), true);
    EXPECT_EQ(host->DictionaryRecordNames(name), QStringList{QStringLiteral("1A")});

    // A record erased elsewhere (a LISP program) raises where it is held.
    host->RemoveDictionaryRecord(name, QStringLiteral("1A"));
    EXPECT_THROW(OleCallOut(record, QStringLiteral("GetXRecordData"), out), EOleError);
}

TEST_F(CadHostAcadObjectsTest, VariablesFollowTheDrawing)
{
    const auto host = Host();
    auto get = [this](const char *aName) { return OleCall(FDocument, QStringLiteral("GetVariable"), {QLatin1String(aName)}); };
    // The extents are worked out from the entities of the drawing. EXTMIN cannot be written: the
    // attempt raises and the value stays at the origin.
    ExpectPoint(get("EXTMIN"), 0, 0, 0);
    ExpectPoint(get("EXTMAX"), 101, 100.5, 2);
    EXPECT_THROW(OleCall(FDocument, QStringLiteral("SetVariable"), {QStringLiteral("EXTMIN"), Point(1, 1)}), EOleError);
    ExpectPoint(get("EXTMIN"), 0, 0, 0);

    // CECOLOR travels as text. "BYLAYER" becomes index 256 and "3" becomes index 3, which is read
    // back as the text "3". A colour name such as "red" is refused and leaves index 3 in place.
    OleCall(FDocument, QStringLiteral("SetVariable"), {QStringLiteral("CECOLOR"), QStringLiteral("BYLAYER")});
    EXPECT_EQ(host->Drawing()->Get_ActiveColor(), 256);
    OleCall(FDocument, QStringLiteral("SetVariable"), {QStringLiteral("CECOLOR"), QStringLiteral("3")});
    EXPECT_EQ(get("CECOLOR").toString(), QStringLiteral("3"));
    EXPECT_THROW(OleCall(FDocument, QStringLiteral("SetVariable"), {QStringLiteral("CECOLOR"), QStringLiteral("red")}), EOleError);
    EXPECT_EQ(host->Drawing()->Get_ActiveColor(), 3);
    OleCall(FDocument, QStringLiteral("SetVariable"), {QStringLiteral("CELWEIGHT"), -1});
    EXPECT_EQ(get("CELWEIGHT").toInt(), -1);
    OleCall(FDocument, QStringLiteral("SetVariable"), {QStringLiteral("TEXTSIZE"), 2.5});
    EXPECT_DOUBLE_EQ(host->Drawing()->Get_ActiveFontHeight(), 2.5);
    OleCall(FDocument, QStringLiteral("SetVariable"), {QStringLiteral("CLAYER"), QStringLiteral("NEW")});
    EXPECT_EQ(host->Drawing()->Get_ActiveLayer()->Get_Name(), QStringLiteral("NEW"));

    // An empty drawing has inverted extents, as AutoCAD gives them.
    host->NewDrawing();
    ExpectPoint(get("EXTMIN"), 1e20, 1e20, 1e20);
    ExpectPoint(get("EXTMAX"), -1e20, -1e20, -1e20);
}

TEST_F(CadHostAcadObjectsTest, ZoomWindowSetsTheViewAndPointObjectsServeOnIntelliCad)
{
    for (int platform : {cadAcad, cadIcad}) {
        SCOPED_TRACE(platform);
        const auto host = Host(platform);
        // The window is 10 wide and 50 high. Its centre is (100, 200), checked as VIEWCTR, and its
        // height is the 50 checked as VIEWSIZE.
        QVariant low = Point(95, 175), high = Point(105, 225);
        if (platform == cadIcad) {
            const QVariant library = OleGet(FApplication, QStringLiteral("Library"));
            // IntelliCAD makes points as objects through its Library. One is created from integers
            // and the other from doubles, as callers may pass either. The AutoCAD host has no
            // Library, and asking for it raises.
            low = OleCall(library, QStringLiteral("CreatePoint"), {95, 175, 0});
            high = OleCall(library, QStringLiteral("CreatePoint"), {105.0, 225.0, 0.0});
            EXPECT_DOUBLE_EQ(OleGet(high, QStringLiteral("y")).toDouble(), 225);
        } else
            EXPECT_THROW(OleGet(FApplication, QStringLiteral("Library")), EOleError);
        OleCall(FApplication, QStringLiteral("ZoomWindow"), {low, high});
        ExpectPoint(OleCall(FDocument, QStringLiteral("GetVariable"), {QStringLiteral("VIEWCTR")}), 100, 200, 0);
        EXPECT_DOUBLE_EQ(OleCall(FDocument, QStringLiteral("GetVariable"), {QStringLiteral("VIEWSIZE")}).toDouble(), 50);
        // Points made so move entities too.
        OleCall(Entity(QStringLiteral("22")), QStringLiteral("Move"), {low, high});
        TCadPoint3D a, b;
        ASSERT_TRUE(host->EntityByHandle(QStringLiteral("22"))->GetBoundingBox(a, b));
        EXPECT_DOUBLE_EQ(a.X, 17);
        EXPECT_DOUBLE_EQ(a.Y, 58);
        // Clears this platform's registration before the next round registers a host again.
        ClearAutomationRegistrations();
    }
}

TEST_F(CadHostAcadObjectsTest, UndoMarksAndLispVariables)
{
    const auto host = Host();
    OleCall(FDocument, QStringLiteral("StartUndoMark"));
    OleCall(FDocument, QStringLiteral("EndUndoMark"));
    const QStringList trace = host->Trace();
    // The position is searched for because the trace may hold earlier calls, such as those made by
    // Host(). It is asserted since mid() with -1 would compare the wrong entries.
    const qsizetype start = trace.indexOf(QStringLiteral("Document.StartUndoMark()"));
    ASSERT_GE(start, 0);
    // Each call is followed directly by what it did to the host, so the four entries show the
    // order as well as the effect.
    EXPECT_EQ(trace.mid(start, 4), (QStringList{QStringLiteral("Document.StartUndoMark()"), QStringLiteral("Host: undo mark start"),
                                                QStringLiteral("Document.EndUndoMark()"), QStringLiteral("Host: undo mark end")}));

    // A LISP variable that was never set gives an empty variant and no error. Names ignore case,
    // as the value set in upper case is found in lower case below.
    EXPECT_FALSE(OleCall(FDocument, QStringLiteral("GetLispVariable"), {QStringLiteral("rvxtmpstr")}).isValid());
    host->SetLispVariable(QStringLiteral("RVXTMPSTR"), QStringLiteral("LWPOLYLINE"));
    EXPECT_EQ(OleCall(FDocument, QStringLiteral("GetLispVariable"), {QStringLiteral("rvxtmpstr")}).toString(),
              QStringLiteral("LWPOLYLINE"));
    // The number counts calls from the start of the host. GetLispVariable has been called twice
    // above, so the third call, on the next line, is the one that fails.
    host->FailCall(QStringLiteral("Document.GetLispVariable"), 3);
    EXPECT_THROW(OleCall(FDocument, QStringLiteral("GetLispVariable"), {QStringLiteral("rvxtmpstr")}), EOleError);
    // The name is given without a handle, so the failure applies to the first Highlight on any
    // entity. The call fails before it has an effect, and the highlight list stays empty.
    host->FailCall(QStringLiteral("Entity.Highlight"), 1);
    EXPECT_THROW(OleCall(Entity(QStringLiteral("1A")), QStringLiteral("Highlight"), {true}), EOleError);
    EXPECT_TRUE(host->HighlightedHandles().isEmpty());
}

TEST_F(CadHostAcadObjectsTest, DocumentsOpenReadsADrawing)
{
    const auto host = Host();
    const QVariant documents = OleGet(FApplication, QStringLiteral("Documents"));
    const QString plan = DataPath(QStringLiteral("cadhost/plan.dxf"));
    // A file that does not exist raises, and the old drawing is kept: opening must not discard
    // what is held until the new file has been read.
    EXPECT_THROW(OleCall(documents, QStringLiteral("Open"), {FTemp.filePath(QStringLiteral("missing.dxf"))}), EOleError);
    EXPECT_TRUE(host->EntityByHandle(QStringLiteral("1A"))); // the drawing held stays
    const QString broken = FTemp.filePath(QStringLiteral("broken.dxf"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A DXF fragment whose line has "abc" where the coordinate for group 10 belongs. The file
    // exists and opens, so the failure has to come from reading its content.
    file.write("  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\nabc\n");
    // Closed before the host opens it, so that the buffered text is on disk.
    file.close();
    EXPECT_THROW(OleCall(documents, QStringLiteral("Open"), {broken}), EOleError);
    EXPECT_TRUE(host->EntityByHandle(QStringLiteral("1A")));

    // A successful open replaces the drawing: the returned document has the two entities of the
    // plan, and handle 1A no longer resolves.
    const QVariant document = OleCall(documents, QStringLiteral("Open"), {plan});
    EXPECT_EQ(OleGet(document, QStringLiteral("FullName")).toString(), plan);
    EXPECT_EQ(OleGet(OleGet(document, QStringLiteral("ModelSpace")), QStringLiteral("Count")).toInt(), 2);
    EXPECT_FALSE(host->EntityByHandle(QStringLiteral("1A")));
}

TEST_F(CadHostAcadObjectsTest, SavedExtendedDataReadsBackInEzdxf)
{
    const auto host = Host();
    // Both ids are registered first, because SetXData refuses an application the drawing does not
    // know.
    OleCall(OleGet(FDocument, QStringLiteral("RegisteredApplications")), QStringLiteral("Add"), {QStringLiteral("ARVEX")});
    OleCall(OleGet(FDocument, QStringLiteral("RegisteredApplications")), QStringLiteral("Add"), {QStringLiteral("OTHER")});
    // 12000 characters in pieces of 240, quotes and backslashes among them.
    QString text;
    while (text.size() < 12000)
        text += QStringLiteral("a\"b\\c;d=ż ");
    text.truncate(12000);
    QVariantList codes{1001}, values{QStringLiteral("ARVEX")};
    // 12000 characters in steps of 240 make 50 strings under code 1000, so the call carries 51
    // codes with the leading 1001. Joined in order, the strings must give the text again.
    for (qsizetype at = 0; at < text.size(); at += 240) {
        codes << 1000;
        values << text.mid(at, 240);
    }
    OleCall(Entity(QStringLiteral("1A")), QStringLiteral("SetXData"), {codes, values});
    // A second entity with another application id shows that data is kept apart by both entity and
    // application. Its text ends in a quote and holds backslashes, which must come through
    // unchanged.
    OleCall(Entity(QStringLiteral("21")), QStringLiteral("SetXData"),
            {QVariantList{1001, 1000}, QVariantList{QStringLiteral("OTHER"), QStringLiteral("C:\\dane\\\"x\"")}});
    const QVariant dictionary =
        OleCall(OleGet(FDocument, QStringLiteral("Dictionaries")), QStringLiteral("Add"), {QStringLiteral("VelmoraExtendedXdataDictionary")});
    OleCall(OleCall(dictionary, QStringLiteral("AddXRecord"), {QStringLiteral("DRAWING")}), QStringLiteral("SetXRecordData"),
            {QVariantList{1001, 1000}, QVariantList{QStringLiteral("ARVEX"), QStringLiteral("rekord \"r\" \\ 1")}});

    // An entity drawn without a handle gets one when the drawing is saved.
    const auto added = host->Drawing()->Get_ModelSpace()->AddPoint(TCadPoint3D{1, 1, 0});
    // Taken before saving, while the new point has no handle yet. The point was added last, so its
    // entry is the last one, and the comparison after the save leaves that entry out.
    const QStringList handles = host->EntityHandles();

    const QString path = FTemp.filePath(QStringLiteral("saved.dxf"));
    host->SaveDrawing(path);
    // The drawing keeps its handles, and what is stored by handle stays with its entity.
    EXPECT_EQ(host->EntityHandles().mid(0, handles.size() - 1), handles.mid(0, handles.size() - 1));
    // Saving gives the handle to the entity in memory too, not just to the file, and it must not
    // repeat one already in use.
    EXPECT_FALSE(added->Get_Handle().isEmpty());
    EXPECT_EQ(host->EntityHandles().count(added->Get_Handle()), 1);
    EXPECT_EQ(host->EntityXData(QStringLiteral("21"), QStringLiteral("OTHER"))->Values,
              QVariantList{QStringLiteral("C:\\dane\\\"x\"")});
    // The script reads the file with an independent library and reports by handle: the strings of
    // each entity under a key such as "1A/ARVEX", the text of the record, and the handles in model
    // space order. Missing data leaves out its key, which then reads as an empty string and fails
    // the comparison.
    const QString script = QStringLiteral(R"(
import json, sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
out = {}
out['handles'] = [e.dxf.handle for e in doc.modelspace()]
for e in doc.modelspace():
    for app in ('ARVEX', 'OTHER'):
        if e.has_xdata(app):
            out[e.dxf.handle + '/' + app] = ''.join(str(v) for c, v in e.get_xdata(app) if c == 1000)
d = doc.rootdict.get('VelmoraExtendedXdataDictionary')
if d is not None:
    r = d.get('DRAWING')
    if r is not None:
        # A record's 1001 group starts extended data of the record itself.
        text = ''.join(str(v) for c, v in r.tags if c in (1, 1000))
        if r.has_xdata('ARVEX'):
            text += ''.join(str(v) for c, v in r.get_xdata('ARVEX') if c == 1000)
        out['DRAWING'] = text
print(json.dumps(out))
)");
    // The path reaches the script as sys.argv[1], and the JSON it prints comes back as an object.
    const QJsonObject read = dxftest::EzdxfScript(script, {path});
    EXPECT_EQ(read.value(QStringLiteral("1A/ARVEX")).toString(), text);
    EXPECT_EQ(read.value(QStringLiteral("21/OTHER")).toString(), QStringLiteral("C:\\dane\\\"x\""));
    EXPECT_EQ(read.value(QStringLiteral("DRAWING")).toString(), QStringLiteral("rekord \"r\" \\ 1"));
    QStringList written;
    for (const QJsonValue &handle : read.value(QStringLiteral("handles")).toArray())
        written << handle.toString();
    // The lists are compared as a whole, so the order of the entities in the file counts as well
    // as their handles.
    EXPECT_EQ(written, host->EntityHandles());
}

// A new handle is above every handle of the model space, and skips the handles of objects
// nested in its entities: the drawing finds those by their handles as well.
TEST_F(CadHostAcadObjectsTest, NewHandlesSkipTheHandlesOfNestedObjects)
{
    const auto host = Host();
    const std::shared_ptr<ICadModelDocument> drawing = host->Drawing();
    const auto modelSpace = drawing->Get_ModelSpace();
    const auto block = std::dynamic_pointer_cast<ICadModelBlock>(drawing->Get_Blocks()->Add(QStringLiteral("ZNAK")));
    block->AddCircle(TCadPoint3D{0, 0, 0}, 0.5);
    const auto symbol = modelSpace->InsertBlock(TCadPoint3D{0, 0, 0}, QStringLiteral("ZNAK"), 1, 1, 1, 0);
    const QString first = host->NewEntityHandle();
    // The inserted block gets the first handle, and all later expectations are counted from it.
    symbol->Set_Handle(first);
    bool ok = false;
    // Handles are hexadecimal text, so the number is parsed with base 16 and written back by "hex"
    // in upper case, the form the host uses.
    const qint64 base = first.toLongLong(&ok, 16);
    ASSERT_TRUE(ok);
    const auto hex = [](qint64 aValue) { return QString::number(aValue, 16).toUpper(); };
    // The two attributes sit inside the block reference and not in the model space itself, with
    // one free number left between them.
    for (const qint64 nested : {base + 1, base + 3})
        symbol->GetAttributes()->AddText(QStringLiteral("a"), TCadPoint3D{0, 0, 0}, 1.0)->Set_Handle(hex(nested));
    // If base is 24 hexadecimal, the attributes hold 25 and 27. The requests must then give 26, 28
    // and 29: each step passes over a number that a nested object has taken.
    for (const qint64 want : {base + 2, base + 4, base + 5}) {
        const QString handle = host->NewEntityHandle();
        EXPECT_EQ(handle, hex(want));
        // Looks in the whole drawing, nested objects included, to prove that the handle offered
        // was free.
        EXPECT_FALSE(drawing->HandleToObject(handle));
        modelSpace->AddCircle(TCadPoint3D{0, 0, 0}, 1.0)->Set_Handle(handle);
    }
    // A nested object taken out again gives its number back to nobody: numbers only grow.
    symbol->GetAttributes()->DeleteItem(1);
    // No entity is given this handle, yet the next request moves on to base + 7. The host counts
    // the numbers it hands out, not just those found in the drawing.
    EXPECT_EQ(host->NewEntityHandle(), hex(base + 6));
    // A nested handle far above the rest is skipped when it is reached, and not before.
    symbol->GetAttributes()->AddText(QStringLiteral("a"), TCadPoint3D{0, 0, 0}, 1.0)->Set_Handle(hex(base + 8));
    EXPECT_EQ(host->NewEntityHandle(), hex(base + 7));
    EXPECT_EQ(host->NewEntityHandle(), hex(base + 9));
}
