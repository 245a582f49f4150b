// The CAD program as an ICadModelApplication, against the CAD host on AutoCAD (12), IntelliCAD
// (21) and MicroStation (2): the application's picks, prompts, zooms and data points reach the
// host; the document reads the drawing by purpose, gives the host's layers, settings, view and
// file name; imports and the buffer of created entities land in the host's drawing, checked from
// the drawing the host saves, read by ezdxf. The buffer runs on the fake clock.
#include "../cadmodel/DxfTestSupport.h"
#include "CadHostTestSupport.h"
#include "CadLinkStartup.h"
#include "CadModelDxfWriter.h"
#include "CadModelImplDocument.h"
#include "CadReadBack.h"
#include "CadTransfer.h"
#include "CorvaneModelApplicationImpl.h"
#include "WaitClock.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <string>

using namespace cadhosttest;

namespace {

// Every model-space entity of the saved drawing: kind, handle, layer, its points, text and ARVEX
// string.
const char *const cModelAppDump = R"(
import sys, json, ezdxf
doc = ezdxf.readfile(sys.argv[1])
out = []
for e in doc.modelspace():
    t = e.dxftype()
    item = {'type': t, 'handle': e.dxf.handle.upper(), 'layer': e.dxf.get('layer', '')}
    if t == 'LWPOLYLINE':
        item['points'] = [[p[0], p[1], 0.0] for p in e.get_points('xy')]
    elif t == 'POLYLINE':
        item['points'] = [list(v.dxf.location) for v in e.vertices]
    elif t == 'LINE':
        item['points'] = [list(e.dxf.start), list(e.dxf.end)]
    elif t in ('CIRCLE', 'ARC'):
        item['points'] = [list(e.dxf.center)]
        item['radius'] = e.dxf.radius
    elif t in ('TEXT', 'MTEXT', 'POINT', 'INSERT'):
        item['points'] = [list(e.dxf.insert if t != 'POINT' else e.dxf.location)]
        if t == 'TEXT':
            item['text'] = e.dxf.text
        if t == 'MTEXT':
            item['text'] = e.text
    if e.has_xdata('ARVEX'):
        item['xdata'] = ''.join(str(v) for code, v in e.get_xdata('ARVEX') if code in (1000, 1005))
    out.append(item)
print(json.dumps({'entities': out}))
)";

// Tests that loop over this array cover one column whose handles stay hexadecimal and one whose
// handles are decimal. Tests that also need IntelliCAD list their columns themselves.
const THostColumn ModelAppColumns[] = {THostColumn::Acad, THostColumn::UstnCom};

// A handle of the host's drawing as the link names it: MicroStation's element ids are decimal.
QString ModelAppHandle(THostColumn aColumn, const char *aHex)
{
    // Tests name entities by the hexadecimal handle set on the host's drawing, and this turns it
    // into the form the column's link gives back. "1F1" stays "1F1" on AutoCAD and becomes "497"
    // on MicroStation, since 0x1F1 is 497. Handles in the saved DXF are hexadecimal on both
    // columns, so checks on the dump compare with "1F1" directly and do not come through here.
    const QString hex = QString::fromLatin1(aHex);
    return aColumn == THostColumn::UstnCom ? QString::number(hex.toLongLong(nullptr, 16)) : hex;
}

class CorvaneModelApplicationHostTest : public CadHostTest
{
protected:
    // The export road is reset here as well as in UseModelAppHost, so that neither the next column
    // of a loop nor the next test starts from a road left behind by this one. It goes before the
    // base class takes the host down.
    void TearDown() override
    {
        ResetCadDrawingExportRoad();
        CadHostTest::TearDown();
    }

    /// The host on the column with two circles of its own.
    void UseModelAppHost(THostColumn aColumn)
    {
        // Loops call this once per pass and count on a fresh drawing each time: the expected
        // entity counts start again from the two circles.
        UseColumn(aColumn);
        ResetCadDrawingExportRoad();
        auto ms = Host->Drawing()->Get_ModelSpace();
        // The handles are fixed by hand because DrawnEntities filters on them and the tests look
        // the circles up by them. The positions and radii matter too: the boxes run from 99 to 101
        // and from 198 to 202 on both axes, which gives the centre that the ZoomExtents check
        // expects.
        ms->AddCircle({100, 100, 0}, 1)->Set_Handle(QStringLiteral("1F0"));
        ms->AddCircle({200, 200, 0}, 2)->Set_Handle(QStringLiteral("1F1"));
    }

    // The returned pointer is what keeps the application alive, so a test that drops it ends the
    // connection and, for a creating application, writes the waiting entities. The checks here are
    // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value; a
    // test that must stop on null asserts it again itself.
    std::shared_ptr<ICadModelApplication> Application(TCvnCadApplicationPurpose aPurpose)
    {
        std::shared_ptr<ICadModelApplication> app;
        EXPECT_TRUE(GetCadModelApplication(app, aPurpose));
        EXPECT_NE(app, nullptr);
        return app;
    }

    /// The entities of the host's saved drawing.
    QJsonArray SavedEntities()
    {
        const QString saved = TempFolder + QStringLiteral("modelapp-saved.dxf");
        Host->SaveDrawing(saved);
        return dxftest::EzdxfScript(QString::fromUtf8(cModelAppDump), {saved}).value(QStringLiteral("entities")).toArray();
    }

    /// The saved entities other than the host's two circles.
    QJsonArray DrawnEntities()
    {
        // The host's circles are told apart by handle and not by type, so a circle that a test
        // transfers itself is still counted as drawn.
        QJsonArray drawn;
        for (const QJsonValue &v : SavedEntities()) {
            const QString handle = v.toObject().value(QStringLiteral("handle")).toString();
            if (handle != QLatin1String("1F0") && handle != QLatin1String("1F1"))
                drawn.append(v);
        }
        return drawn;
    }
};

// A polyline and a text for the transfers.
std::shared_ptr<ICadModelDocument> ModelAppTwoEntities()
{
    // A new document on each call, so handles that one import assigns to its entities do not carry
    // over into the next. The caller has to hold the document while it works with the model space
    // taken from it.
    auto document = CmDocument::Create();
    auto ms = document->Get_ModelSpace();
    auto p = ms->AddPolyline({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}});
    p->Set_LayerName(QStringLiteral("DROGI"));
    p->Set_XDataString(QStringLiteral("ID=7"));
    // The text has letters outside Latin-1, so a wrong encoding anywhere between the prepared file
    // and the saved drawing shows up as a different string.
    ms->AddText(QStringLiteral("Łąka"), {3, 4, 0}, 2.5)->Set_LayerName(QStringLiteral("OPISY"));
    return document;
}

// The drawn polyline and text as the host saved them, in any order.
void ExpectModelAppTwoEntities(const QJsonArray &aDrawn, double aScale = 1, const TCadPoint3D &aShift = {})
{
    // The count works together with the two flags below: exactly two entities, with both kinds
    // seen, means one of each. Without the flags two texts would pass, and without the count a
    // duplicate would.
    ASSERT_EQ(aDrawn.size(), 2) << QJsonDocument(aDrawn).toJson().toStdString();
    bool polyline = false, text = false;
    for (const QJsonValue &v : aDrawn) {
        const QJsonObject e = v.toObject();
        const QJsonArray points = e.value(QStringLiteral("points")).toArray();
        const QString type = e.value(QStringLiteral("type")).toString();
        // The host may store the text as either kind, and the polyline as LWPOLYLINE or POLYLINE,
        // so the check accepts both forms and compares only what they share.
        if (type == QLatin1String("TEXT") || type == QLatin1String("MTEXT")) {
            text = true;
            EXPECT_EQ(e.value(QStringLiteral("text")).toString(), QStringLiteral("Łąka"));
            EXPECT_EQ(e.value(QStringLiteral("layer")).toString(), QStringLiteral("OPISY"));
            ASSERT_EQ(points.size(), 1);
            EXPECT_NEAR(points[0].toArray()[0].toDouble(), 3 * aScale + aShift.X, 1e-6);
            EXPECT_NEAR(points[0].toArray()[1].toDouble(), 4 * aScale + aShift.Y, 1e-6);
        } else {
            polyline = true;
            EXPECT_TRUE(type.contains(QLatin1String("POLYLINE"))) << type.toStdString();
            EXPECT_EQ(e.value(QStringLiteral("layer")).toString(), QStringLiteral("DROGI"));
            EXPECT_EQ(e.value(QStringLiteral("xdata")).toString(), QStringLiteral("ID=7"));
            const double expected[3][2] = {{0, 0}, {10, 0}, {10, 5}};
            ASSERT_EQ(points.size(), 3);
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(points[i].toArray()[0].toDouble(), expected[i][0] * aScale + aShift.X, 1e-6) << i;
                EXPECT_NEAR(points[i].toArray()[1].toDouble(), expected[i][1] * aScale + aShift.Y, 1e-6) << i;
            }
        }
    }
    EXPECT_TRUE(polyline && text);
}

} // namespace

TEST_F(CorvaneModelApplicationHostTest, ReachesTheHostAndImportsIntoItsDrawing)
{
    for (const THostColumn column : {THostColumn::Acad, THostColumn::Icad, THostColumn::UstnCom}) {
        SCOPED_TRACE(HostColumnName(column));
        UseModelAppHost(column);
        std::shared_ptr<ICadModelApplication> app = Application(capAutomatic);
        ASSERT_NE(app, nullptr);
        EXPECT_TRUE(CadConnected);
        const auto document = app->Get_ActiveDocument();
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(app->Get_ActiveDocument(), document) << "the same document on every call";
        // The whole drawing on first request.
        ASSERT_NE(document->Get_ModelSpace(), nullptr);
        EXPECT_EQ(document->Get_ModelSpace()->Get_Count(), 2);

        // Held in a variable so that the source document outlives the import that reads from its
        // model space.
        const auto source = ModelAppTwoEntities();
        document->ImportEntities(source->Get_ModelSpace(), false, 0);
        // The transfer status is not reached through the interface here but through the concrete
        // class, hence the cast.
        const auto corvane = std::dynamic_pointer_cast<TCorvaneModelDocument>(document);
        ASSERT_NE(corvane, nullptr);
        // Any status but failure is accepted at this point, as this test is about the entities
        // arriving; the statuses themselves are told apart in
        // ImportEntitiesTellsHandlesNotAssigned.
        EXPECT_NE(corvane->LastTransferStatus(), ctsFailed);
        ExpectModelAppTwoEntities(DrawnEntities());
        EXPECT_TRUE(Client->Messages.empty());

        // The document alone does not keep the connection open.
        app.reset();
        // The test still holds the document here, so this shows that its link back to the
        // application is not an owning one.
        EXPECT_FALSE(CadConnected);
        EXPECT_EQ(document->Get_Application(), nullptr);
    }
}

// A host that leaves an object of the prepared file out: the transfer reached the drawing but
// the entities could not take its handles, and the document tells so in LastTransferStatus,
// with and without relations; it is no failure, so no failure is reported. The next import
// that lands in full tells done again.
TEST_F(CorvaneModelApplicationHostTest, ImportEntitiesTellsHandlesNotAssigned)
{
    for (const THostColumn column : {THostColumn::Acad, THostColumn::Icad}) {
        for (const bool relations : {false, true}) {
            SCOPED_TRACE(std::string(HostColumnName(column)) + (relations ? " with relations" : " without relations"));
            UseModelAppHost(column);
            auto app = Application(capAutomatic);
            ASSERT_NE(app, nullptr);
            const auto document = std::dynamic_pointer_cast<TCorvaneModelDocument>(app->Get_ActiveDocument());
            ASSERT_NE(document, nullptr);

            // With 1 set the host keeps one of the two entities, and with 0 it keeps both. The
            // drawn count is therefore 1 after the first import and 1 + 2 = 3 after the second,
            // because both go into the same drawing.
            Host->SetImportDropsObject(1);
            const auto dropped = ModelAppTwoEntities();
            document->ImportEntities(dropped->Get_ModelSpace(), relations, 0);
            EXPECT_EQ(document->LastTransferStatus(), ctsHandlesNotAssigned);
            EXPECT_EQ(DrawnEntities().size(), 1) << "the host took the text only";
            // Other messages are allowed here, so the list is searched instead of being required
            // to be empty. The comparison is by prefix because the failure text ends with the
            // number of entities.
            for (const auto &message : Client->Messages)
                EXPECT_FALSE(message.Msg.startsWith(QStringLiteral("Nie udało się przenieść obiektów do rysunku")))
                    << message.Msg.toStdString();

            // The same document makes both imports, so this also proves that a status left by an
            // earlier import is replaced and does not stick.
            Host->SetImportDropsObject(0);
            const auto whole = ModelAppTwoEntities();
            document->ImportEntities(whole->Get_ModelSpace(), relations, 0);
            EXPECT_EQ(document->LastTransferStatus(), ctsDone);
            EXPECT_EQ(DrawnEntities().size(), 3);
        }
    }
}

TEST_F(CorvaneModelApplicationHostTest, ImportDocumentAndDxfImportTransferIntoTheDrawing)
{
    // Written once and shared by all columns and cases. The file comes from the model's own writer
    // and not from a host, so the Import cases do not depend on a host's export. The inner block
    // ends the writer's life before anything reads the file.
    const QString dxf = TempFolder + QStringLiteral("plan.dxf");
    {
        const auto source = ModelAppTwoEntities();
        TCadModelDxfWriter writer(source->Get_ModelSpace());
        ASSERT_TRUE(writer.WriteFile(dxf)) << writer.LastError().toStdString();
    }
    // Scale and Insert serve both as arguments of Import and as the expected result.
    // ImportDocument takes neither, so its row must keep scale 1 and a zero shift.
    struct TCase {
        const char *What;
        int Call; // 0 ImportDocument, 1 Import
        double Scale;
        TCadPoint3D Insert;
    };
    const TCase cases[] = {
        {"ImportDocument", 0, 1, {}},
        {"Import .dxf unchanged", 1, 1, {}},
        {"Import scaled and moved", 1, 2, {100, 50, 0}},
    };
    for (const THostColumn column : ModelAppColumns) {
        for (const TCase &c : cases) {
            SCOPED_TRACE(std::string(HostColumnName(column)) + " " + c.What);
            UseModelAppHost(column);
            // In a creating application the model space is a buffer that waits for a quiet time,
            // yet imports bypass that wait: the entities are looked for right after the call, with
            // the clock standing still and the application still alive.
            auto app = Application(capEntitiesCreating);
            ASSERT_NE(app, nullptr);
            if (c.Call == 0)
                app->Get_ActiveDocument()->ImportDocument(ModelAppTwoEntities());
            else
                EXPECT_EQ(app->Get_ActiveDocument()->Import(dxf, c.Insert, c.Scale), nullptr);
            ExpectModelAppTwoEntities(DrawnEntities(), c.Scale, c.Insert);
        }
        // A file that is not DXF is passed over.
        UseModelAppHost(column);
        auto app = Application(capEntitiesCreating);
        // The copy holds the same valid DXF text under another extension, so it is the file name
        // and not the content that makes Import pass it over.
        const QString other = TempFolder + QStringLiteral("plan.txt");
        ASSERT_TRUE(QFile::copy(dxf, other));
        EXPECT_EQ(app->Get_ActiveDocument()->Import(other, {}, 1), nullptr);
        EXPECT_EQ(DrawnEntities().size(), 0);
        // Qt's QFile::copy refuses to overwrite an existing file, so without the removal the copy
        // would fail on the next column.
        QFile::remove(other);
    }
}

TEST_F(CorvaneModelApplicationHostTest, ImportEntitiesWithRelationsIgnoresTheStartHandle)
{
    UseModelAppHost(THostColumn::Acad);
    // The first entity handle of each prepared file the host merges.
    QStringList firstHandles;
    // Looks into the prepared files while the host is running its commands, so the test does not
    // rely on their still being there after the import returns.
    Host->SetOnCommandRan([this, &firstHandles] {
        // Takes the handle from the first entity after the ENTITIES line: a group code 0 with the
        // entity's name, then a group code 5 with the handle. For the lines ENTITIES, 0,
        // LWPOLYLINE, 5, A1 it captures "A1". The handle part may match nothing, which is why the
        // numbered handle is later checked for being empty.
        static const QRegularExpression firstHandle(QStringLiteral("\\nENTITIES\\r?\\n\\s*0\\r?\\n[A-Z]+\\r?\\n\\s*5\\r?\\n([0-9A-Fa-f]*)"));
        for (const QString &name : QDir(TempFolder).entryList({QStringLiteral("*.dxf")}, QDir::Files)) {
            QFile file(TempFolder + name);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QRegularExpressionMatch match = firstHandle.match(QString::fromLatin1(file.readAll()));
            // The host can run several commands while one prepared file exists, so the pair of
            // file name and handle is recorded once. Keeping the name in the pair lets two files
            // with equal first handles still count as two.
            if (match.hasMatch() && !firstHandles.contains(name + QLatin1Char('=') + match.captured(1)))
                firstHandles << name + QLatin1Char('=') + match.captured(1);
        }
    });
    auto app = Application(capAutomatic);
    ASSERT_NE(app, nullptr);
    const auto document = app->Get_ActiveDocument();

    // A start handle keeps the entities' own handles in the prepared file; with relations the
    // file is numbered anew whatever start handle is given.
    const auto plain = ModelAppTwoEntities();
    // Item 0 is the polyline, the first entity the file will list, so its handle is the one the
    // callback captures.
    plain->Get_ModelSpace()->Item(0)->Set_Handle(QStringLiteral("A1"));
    // The start handle 0x5000 must not show up in the file: the captured handle is still "A1".
    document->ImportEntities(plain->Get_ModelSpace(), false, 0x5000);
    ASSERT_EQ(firstHandles.size(), 1) << firstHandles.join(' ').toStdString();
    EXPECT_EQ(firstHandles[0].section(QLatin1Char('='), 1), QStringLiteral("A1"));

    const auto linked = ModelAppTwoEntities();
    linked->Get_ModelSpace()->Item(0)->Set_Handle(QStringLiteral("A1"));
    document->ImportEntities(linked->Get_ModelSpace(), true, 0x5000);
    ASSERT_EQ(firstHandles.size(), 2) << firstHandles.join(' ').toStdString();
    const QString numbered = firstHandles[1].section(QLatin1Char('='), 1);
    EXPECT_FALSE(numbered.isEmpty());
    EXPECT_NE(numbered, QStringLiteral("A1"));
    // With relations the entities take the drawing's handles.
    for (int i = 0; i < 2; ++i) {
        // The import changes the source entities in place, so their new handles are read from the
        // source document and looked up in the host. Finding both proves that they are the
        // drawing's handles and not just the numbers of the prepared file.
        const QString handle = linked->Get_ModelSpace()->Item(i)->Get_Handle();
        EXPECT_NE(Host->EntityByHandle(handle), nullptr) << handle.toStdString();
    }
    // The callback refers to the local list, so it is taken off before the list goes out of scope.
    // It also keeps the saved drawing, another .dxf in the same folder, from being scanned. The
    // count that follows is two imports of two entities each.
    Host->SetOnCommandRan({});
    EXPECT_EQ(DrawnEntities().size(), 4);
}

TEST_F(CorvaneModelApplicationHostTest, GetApplicationIsAbsentOnceTheApplicationIsReleased)
{
    UseModelAppHost(THostColumn::Acad);
    auto app = Application(capAutomatic);
    ASSERT_NE(app, nullptr);
    const auto document = app->Get_ActiveDocument();
    EXPECT_EQ(document->Get_Application(), app);
    // The document stays in the test's hands, so the null below comes from the application having
    // gone, not from the document.
    app.reset();
    EXPECT_EQ(document->Get_Application(), nullptr);
}

TEST_F(CorvaneModelApplicationHostTest, CreatedEntitiesReachTheDrawingInOneTransferAfterAQuietTimeOrAtRelease)
{
    for (const THostColumn column : ModelAppColumns) {
        for (const bool atRelease : {false, true}) {
            SCOPED_TRACE(std::string(HostColumnName(column)) + (atRelease ? " at release" : " after 300 ms"));
            UseModelAppHost(column);
            auto app = Application(capEntitiesCreating);
            ASSERT_NE(app, nullptr);
            auto document = app->Get_ActiveDocument();
            auto ms = document->Get_ModelSpace();
            ASSERT_NE(ms, nullptr);
            EXPECT_EQ(ms->Get_Count(), 0) << "the buffer starts empty";
            auto p = ms->AddPolyline({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}});
            p->Set_LayerName(QStringLiteral("DROGI"));
            p->Set_XDataString(QStringLiteral("ID=7"));
            // The 200 ms pause is shorter than the quiet time, so the polyline must still be
            // waiting when the text is added. Both then have to travel together.
            Clock->Advance(200);
            ms->AddText(QStringLiteral("Łąka"), {3, 4, 0}, 2.5)->Set_LayerName(QStringLiteral("OPISY"));
            // Cleared after the entities are created, so the trace holds just the calls of waiting
            // and of the transfer, and the merge count below starts from zero.
            ClearTrace();
            if (atRelease) {
                // The model space and document references are dropped first, so no caller holds
                // the buffer when the application goes and its release has to write the entities
                // itself.
                ms.reset();
                document.reset();
                app.reset();
            } else {
                // 298 ms after the last entity the buffer still waits.
                Clock->Advance(298);
                EXPECT_EQ(DrawnEntities().size(), 0);
                EXPECT_TRUE(Trace().isEmpty()) << Trace().join('\n').toStdString();
                // Brings the time since the text to 458 ms, well past 300, which leaves room for a
                // timer that does not fire exactly on the limit.
                Clock->Advance(160);
                EXPECT_EQ(ms->Get_Count(), 0) << "written and emptied";
            }
            ExpectModelAppTwoEntities(DrawnEntities());
            // One merge of one prepared file.
            const QString merge = column == THostColumn::UstnCom ? QStringLiteral("Application.OpenDesignFileForProgram(")
                                                                 : QStringLiteral("Document.Import(");
            // Two entities with a single merge call shows that the buffer goes over as a whole and
            // not entity by entity. The call searched for differs because MicroStation opens the
            // prepared file as a design while AutoCAD imports it.
            EXPECT_EQ(Trace().filter(merge).size(), 1) << Trace().join('\n').toStdString();
            EXPECT_TRUE(Client->Messages.empty());
            if (!atRelease) {
                // Nothing more is written later.
                ClearTrace();
                // Several quiet times pass with an empty buffer. A buffer not emptied, or a timer
                // left running, would draw the pair again and raise the count above 2.
                Clock->Advance(2000);
                EXPECT_EQ(DrawnEntities().size(), 2);
            }
        }
    }
}

TEST_F(CorvaneModelApplicationHostTest, FailedFlushIsReported)
{
    UseModelAppHost(THostColumn::Acad);
    auto app = Application(capEntitiesCreating);
    ASSERT_NE(app, nullptr);
    auto ms = app->Get_ActiveDocument()->Get_ModelSpace();
    ms->AddCircle({1, 1, 0}, 1);
    ms->AddCircle({2, 2, 0}, 1);
    // Neither the import nor the block roads merge the prepared file.
    Host->FailCall(QStringLiteral("Document.Import"), 0);
    // All the roads have to fail, because a transfer that could fall back to one of them would
    // still put the circles into the drawing.
    Host->FailCall(QStringLiteral("ModelSpace.InsertBlock"), 0);
    Host->FailCall(QStringLiteral("Document.SendCommand"), 0);
    // Passing the quiet time starts the transfer from the clock, with no caller to receive an
    // error. The failure is therefore told by a message and by the document's status.
    Clock->Advance(500);
    EXPECT_EQ(DrawnEntities().size(), 0);
    // One message for the whole batch: the two circles are given as a number in its text and do
    // not raise a message each.
    ASSERT_EQ(Client->Messages.size(), 1u);
    EXPECT_EQ(Client->Messages[0].Msg,
              QStringLiteral("Nie udało się przenieść obiektów do rysunku (liczba obiektów: 2)."));
    EXPECT_EQ(Client->Messages[0].DlgType, TMsgDlgType::mtError);
    const auto document = std::dynamic_pointer_cast<TCorvaneModelDocument>(app->Get_ActiveDocument());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->LastTransferStatus(), ctsFailed);
}

TEST_F(CorvaneModelApplicationHostTest, ChangedExtendedDataIsWrittenAtOnce)
{
    for (const THostColumn column : ModelAppColumns) {
        SCOPED_TRACE(HostColumnName(column));
        UseModelAppHost(column);
        auto app = Application(capAutomatic);
        ASSERT_NE(app, nullptr);
        auto ms = app->Get_ActiveDocument()->Get_ModelSpace();
        ASSERT_EQ(ms->Get_Count(), 2);
        auto circle = std::dynamic_pointer_cast<ICadModelEntity>(ms->HandleToObject(ModelAppHandle(column, "1F1")));
        ASSERT_NE(circle, nullptr);
        // No clock step lies between this and the saving of the drawing, so the change cannot have
        // gone through the delayed buffer.
        circle->Set_XDataString(QStringLiteral("ID=5;OPIS=Łąka"));
        bool found = false;
        for (const QJsonValue &v : SavedEntities()) {
            if (v.toObject().value(QStringLiteral("handle")).toString() == QLatin1String("1F1")) {
                found = true;
                EXPECT_EQ(v.toObject().value(QStringLiteral("xdata")).toString(), QStringLiteral("ID=5;OPIS=Łąka"));
            }
        }
        // Guards against an empty proof: if the circle were missing from the dump, the comparison
        // inside the loop would not run at all.
        EXPECT_TRUE(found);
        // An entity the drawing does not hold.
        auto stray = ms->AddCircle({5, 5, 0}, 1);
        stray->Set_Handle(QStringLiteral("FFF0"));
        try {
            stray->Set_XDataString(QStringLiteral("ID=6"));
            ADD_FAILURE() << "no error";
        } catch (const ECorvaneError &error) {
            EXPECT_STREQ(error.what(), "Object FFF0 not found in current drawing");
        }
    }
}

TEST_F(CorvaneModelApplicationHostTest, ApplicationSlotsReachTheHost)
{
    for (const THostColumn column : ModelAppColumns) {
        SCOPED_TRACE(HostColumnName(column));
        const bool ustn = column == THostColumn::UstnCom;
        UseModelAppHost(column);
        auto app = Application(capAutomatic);
        ASSERT_NE(app, nullptr);

        // Picks: a point, an entity with its point, a rectangle, a shape of n points at Z 0.
        Host->QueueInput(TCadHostInput::Click(12.5, 7.25, 0));
        // Starts from values the click does not have, so a pick that returned true without filling
        // the point would be noticed.
        TCadPoint3D point{-1, -1, -1};
        EXPECT_TRUE(app->GetPoint(QStringLiteral("Wskaż punkt"), point));
        EXPECT_DOUBLE_EQ(point.X, 12.5);
        EXPECT_DOUBLE_EQ(point.Y, 7.25);

        Host->QueueInput(TCadHostInput::Click(200.5, 201, 0, QStringLiteral("1F1")));
        std::shared_ptr<ICadModelEntity> entity;
        TCadPoint3D picked{};
        EXPECT_TRUE(app->GetEntity(QStringLiteral("Wskaż obiekt"), entity, picked));
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->Get_Handle().toUpper(), ModelAppHandle(column, "1F1"));
        EXPECT_DOUBLE_EQ(picked.X, 200.5);
        EXPECT_DOUBLE_EQ(picked.Y, 201);
        Host->QueueInput(TCadHostInput::EscapeInput());
        // The variable still holds the circle from the pick before, so the null afterwards shows
        // that a cancelled pick clears the result and does not leave the old entity in it.
        EXPECT_FALSE(app->GetEntity(QStringLiteral("Wskaż obiekt"), entity));
        EXPECT_EQ(entity, nullptr);

        // The corners are clicked upper right first, and the result must come back sorted: (30,
        // 40) and (10, 20) give the minimum (10, 20) and the maximum (30, 40).
        Host->QueueInputs({TCadHostInput::Click(30, 40), TCadHostInput::Click(10, 20)});
        TCadPoint3D minPoint{}, maxPoint{};
        EXPECT_TRUE(app->GetRect(QStringLiteral("Wskaż prostokąt"), minPoint, maxPoint));
        EXPECT_DOUBLE_EQ(minPoint.X, 10);
        EXPECT_DOUBLE_EQ(minPoint.Y, 20);
        EXPECT_DOUBLE_EQ(maxPoint.X, 30);
        EXPECT_DOUBLE_EQ(maxPoint.Y, 40);

        const double shape[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        for (const auto &p : shape)
            Host->QueueInput(TCadHostInput::Click(p[0], p[1], 5));
        // MicroStation's fence closes on the first point again; the AutoCAD family's on a reset.
        Host->QueueInput(ustn ? TCadHostInput::Click(0, 0, 5) : TCadHostInput::ResetInput());
        TCadPoint3DArray vertices;
        EXPECT_TRUE(app->GetShape(QStringLiteral("Wskaż wielobok"), vertices));
        // The closing input is not a vertex: on MicroStation five clicks, the last repeating the
        // first, still give four points. The clicks were made at Z 5, so the zeros checked below
        // are set by the pick. The order of the vertices is left open.
        ASSERT_EQ(vertices.size(), 4u);
        for (const TCadPoint3D &v : vertices) {
            EXPECT_EQ(v.Z, 0);
            EXPECT_TRUE(std::any_of(std::begin(shape), std::end(shape),
                                    [&v](const double (&p)[2]) { return p[0] == v.X && p[1] == v.Y; }))
                << v.X << " " << v.Y;
        }
        // Input that a pick did not consume would otherwise stay queued and could answer a later
        // request.
        Host->ClearInputQueue();

        // Prompts.
        app->Prompt(QStringLiteral("Wskaż działkę"));
        EXPECT_TRUE(Host->PromptMessage().contains(QStringLiteral("Wskaż działkę"))) << Host->PromptMessage().toStdString();
        app->Prompt(QStringLiteral("Import GML"), QStringLiteral("zapis działek"));
        // MicroStation shows the two parts in separate message fields, while the AutoCAD family
        // has one prompt, where they are joined with a colon.
        if (ustn) {
            EXPECT_EQ(Host->CommandMessage(), QStringLiteral("Import GML"));
            EXPECT_EQ(Host->PromptMessage(), QStringLiteral("zapis działek"));
        } else {
            EXPECT_TRUE(Host->PromptMessage().contains(QStringLiteral("Import GML: zapis działek")))
                << Host->PromptMessage().toStdString();
        }

        // Zooms: a window, a centre, the extents of the drawing.
        app->ZoomWindow({100, 50, 0}, {140, 70, 0});
        EXPECT_NEAR(Host->View().CentreX, 120, 1e-6);
        EXPECT_NEAR(Host->View().CentreY, 60, 1e-6);
        app->ZoomCenter({500, 600, 0}, 1);
        EXPECT_NEAR(Host->View().CentreX, 500, 1e-6);
        EXPECT_NEAR(Host->View().CentreY, 600, 1e-6);
        app->ZoomExtents();
        // The extents run from 99, the lower edge of the first circle, to 202, the upper edge of
        // the second, and (99 + 202) / 2 = 150.5. Centres alone would give 150, so the radii have
        // to be counted in.
        EXPECT_NEAR(Host->View().CentreX, 150.5, 1e-6) << "between the two circles' boxes";
        EXPECT_NEAR(Host->View().CentreY, 150.5, 1e-6);

        // A data point for the running command, easting first.
        if (ustn) {
            app->SendDataPoint(7, 8, 9);
            ASSERT_FALSE(Host->UstnState().DataPoints.empty());
            // The last point in the list is compared, so points recorded earlier do not matter.
            EXPECT_EQ(Host->UstnState().DataPoints.back(), (std::array<double, 3>{7, 8, 9}));
        }

        // The selection as a document of its own, read each time.
        Host->SetPickFirstSelection({QStringLiteral("1F0")});
        const auto selected = app->GetSelectedEntitiesDocument();
        ASSERT_NE(selected, nullptr);
        ASSERT_EQ(selected->Get_ModelSpace()->Get_Count(), 1);
        EXPECT_EQ(selected->Get_ModelSpace()->Item(0)->Get_Handle().toUpper(), ModelAppHandle(column, "1F0"));
        // The first document is still held here, so the second cannot reuse its address and
        // different pointers really mean a new document.
        EXPECT_NE(app->GetSelectedEntitiesDocument(), selected);

        EXPECT_NE(app->GetEmptyDocument(), nullptr);
        EXPECT_EQ(app->GetEmptyDocument()->Get_ModelSpace()->Get_Count(), 0);
        EXPECT_EQ(app->GetEmptyEntities()->Get_Count(), 0);
    }
}

TEST_F(CorvaneModelApplicationHostTest, PointPickOnAPlatformWithoutItIsFalse)
{
    UseModelAppHost(THostColumn::Acad);
    auto app = TCorvaneModelApplication::Create(capAutomatic, false);
    // The platform is changed after the application was created, so the picks must look at the
    // current platform when they are called. No input is queued, as none should be asked for.
    CadPlatform = cadRvxCad;
    double x = 1, y = 2, z = 3;
    EXPECT_FALSE(app->GetPoint(QStringLiteral("Wskaż punkt"), x, y, z));
    TCadPoint3DArray vertices;
    EXPECT_FALSE(app->GetShape(QStringLiteral("Wskaż wielobok"), vertices));
    EXPECT_TRUE(vertices.empty());
}

TEST_F(CorvaneModelApplicationHostTest, DocumentSlotsByPurpose)
{
    for (const THostColumn column : ModelAppColumns) {
        SCOPED_TRACE(HostColumnName(column));
        UseModelAppHost(column);
        // The layer is created before it is made active. The layer, colour and weight are then set
        // on the host before any application exists, so the values read later come from the
        // drawing.
        Host->Drawing()->Get_Layers()->GetOrCreate(QStringLiteral("DROGI"));
        Host->Drawing()->SetActiveLayer(QStringLiteral("DROGI"));
        Host->Drawing()->Set_ActiveColor(1);
        Host->Drawing()->Set_ActiveLineweight(35);

        // Purposes: the whole drawing, the drawing as a document, an empty buffer.
        const struct {
            TCvnCadApplicationPurpose Purpose;
            int Count;
        } purposes[] = {{capAutomatic, 2}, {capDocumentReading, 2}, {capEntitiesCreating, 0}};
        for (const auto &p : purposes) {
            SCOPED_TRACE(int(p.Purpose));
            // Each application lives for one pass and is released before the next purpose is
            // tried, so a model space read for one purpose cannot be handed on to another.
            auto app = Application(p.Purpose);
            ASSERT_NE(app, nullptr);
            const auto document = app->Get_ActiveDocument();
            ASSERT_NE(document->Get_ModelSpace(), nullptr);
            EXPECT_EQ(document->Get_ModelSpace()->Get_Count(), p.Count);
            EXPECT_EQ(document->Get_ModelSpace(), document->Get_ModelSpace()) << "kept";
            // The creating purpose has an empty model space, so there is no handle to find and no
            // first item to ask.
            if (p.Count > 0) {
                EXPECT_NE(document->HandleToObject(ModelAppHandle(column, "1F1")), nullptr);
                EXPECT_NE(document->Get_ModelSpace()->Item(0)->Get_Document(), nullptr) << "read into a document";
            }
        }

        // The creating purpose is chosen for the checks that follow because its model space holds
        // nothing: settings, view, selection and single entities all have to be fetched from the
        // host.
        auto app = Application(capEntitiesCreating);
        const auto document = app->Get_ActiveDocument();
        // Template settings: the CAD program's active layer, colour and weight.
        ASSERT_NE(document->Get_ActiveLayer(), nullptr);
        EXPECT_EQ(document->Get_ActiveLayer()->Get_Name(), QStringLiteral("DROGI"));
        EXPECT_EQ(document->Get_ActiveColor(), 1);
        EXPECT_EQ(document->Get_ActiveLineweight(), 35);
        // A handle the model space lacks is read from the drawing.
        const auto read = document->HandleToObject(ModelAppHandle(column, "1F0"));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Get_Handle().toUpper(), ModelAppHandle(column, "1F0"));

        // The view.
        Host->SetView(40, 30, 20);
        const auto viewport = document->Get_ActiveViewport();
        ASSERT_NE(viewport, nullptr);
        EXPECT_NEAR(viewport->Get_Center().X, 40, 1e-6);
        EXPECT_NEAR(viewport->Get_Center().Y, 30, 1e-6);
        EXPECT_NEAR(viewport->Get_Height(), 20, 1e-6);
        // Asked again only after 500 ms.
        Host->SetView(90, 80, 20);
        // The host's view has already moved to (90, 80), so the old centre of 40 shows that the
        // answer comes from the kept viewport.
        EXPECT_NEAR(document->Get_ActiveViewport()->Get_Center().X, 40, 1e-6);
        Clock->Advance(501);
        EXPECT_NEAR(document->Get_ActiveViewport()->Get_Center().X, 90, 1e-6);

        // The selection, owned by the read drawing.
        Host->SetPickFirstSelection({QStringLiteral("1F1")});
        const auto selection = document->Get_ActiveSelectionSet();
        ASSERT_NE(selection, nullptr);
        ASSERT_EQ(selection->Get_Count(), 1);
        EXPECT_EQ(selection->Item(0)->Get_Handle().toUpper(), ModelAppHandle(column, "1F1"));

        // The drawing's file name, its name and its folder.
        app.reset();
        Host->NewDrawing(TempFolder + QStringLiteral("działka 12.dwg"));
        app = Application(capAutomatic);
        ASSERT_NE(app, nullptr);
        EXPECT_EQ(app->Get_ActiveDocument()->Get_FullName(), TempFolder + QStringLiteral("działka 12.dwg"));
        EXPECT_EQ(app->Get_ActiveDocument()->Get_Name(), QStringLiteral("działka 12.dwg"));
        // The folder is returned with its closing separator, as TempFolder itself has one: file
        // names are appended to it directly.
        EXPECT_EQ(app->Get_ActiveDocument()->Get_Path(), TempFolder);
    }
}

TEST_F(CorvaneModelApplicationHostTest, LayersOfTheDrawingWithTheirProperties)
{
    struct TCase {
        THostColumn Column;
        int ItemBase; // the first index of the host's collections
    };
    // IntelliCAD is run with its collections counted from 0 and from 1, so reading the layers must
    // not assume either base.
    for (const TCase &c : {TCase{THostColumn::Acad, 0}, TCase{THostColumn::Icad, 0}, TCase{THostColumn::Icad, 1}}) {
        SCOPED_TRACE(std::string(HostColumnName(c.Column)) + " from " + std::to_string(c.ItemBase));
        UseModelAppHost(c.Column);
        Host->SetItemBase(c.ItemBase);
        const auto hostLayers = Host->Drawing()->Get_Layers();
        auto roads = std::dynamic_pointer_cast<ICadModelLayer>(hostLayers->GetOrCreate(QStringLiteral("DROGI")));
        ASSERT_NE(roads, nullptr);
        roads->Set_Description(QStringLiteral("Drogi gminne"));
        roads->Set_Color(3);
        roads->Set_Lineweight(35);
        roads->Set_Linetype(QStringLiteral("DASHED"));
        // The two layers carry opposite flags: this one is off but not frozen, the other frozen
        // but on. Reading one flag in place of the other would fail on both.
        roads->Set_LayerOn(false);
        auto rivers = std::dynamic_pointer_cast<ICadModelLayer>(hostLayers->GetOrCreate(QStringLiteral("RZEKI")));
        ASSERT_NE(rivers, nullptr);
        rivers->Set_Freeze(true);

        // No document was read: the layer table comes from the drawing's layers.
        auto app = Application(capEntitiesCreating);
        ASSERT_NE(app, nullptr);
        const auto layers = app->Get_ActiveDocument()->Get_Layers();
        ASSERT_NE(layers, nullptr);
        // A wrong first index would skip a layer or run past the end, which the equal counts catch
        // even for layers not looked up by name.
        EXPECT_EQ(layers->Get_Count(), hostLayers->Get_Count());
        const auto readRoads = std::dynamic_pointer_cast<ICadModelLayer>(layers->GetByName(QStringLiteral("DROGI")));
        ASSERT_NE(readRoads, nullptr);
        EXPECT_EQ(readRoads->Get_Description(), QStringLiteral("Drogi gminne"));
        EXPECT_EQ(readRoads->Get_Color(), 3);
        EXPECT_EQ(readRoads->Get_Lineweight(), 35);
        EXPECT_EQ(readRoads->Get_Linetype(), QStringLiteral("DASHED"));
        EXPECT_FALSE(readRoads->Get_LayerOn());
        EXPECT_FALSE(readRoads->Get_Freeze());
        const auto readRivers = std::dynamic_pointer_cast<ICadModelLayer>(layers->GetByName(QStringLiteral("RZEKI")));
        ASSERT_NE(readRivers, nullptr);
        EXPECT_TRUE(readRivers->Get_Freeze());
        EXPECT_TRUE(readRivers->Get_LayerOn());
        EXPECT_EQ(app->Get_ActiveDocument()->Get_Layers(), layers) << "kept";
    }
    // Platforms without a layer road give an empty table.
    CadPlatform = cadTurboCad;
    // Starts as null, so the non-null check shows that the call creates a table even when it has
    // nothing to read. Callers then get an empty collection and not a null pointer.
    std::shared_ptr<ICadModelLayers> none;
    ReadCadLayers(none);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->Get_Count(), 0);
}
