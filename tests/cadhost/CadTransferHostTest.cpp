// The transfer of a collection with links between its entities into the CAD host on AutoCAD (12)
// and IntelliCAD (21): the host merges the prepared DXF, numbering the new objects after its own;
// the link reads the new handles back and rewrites the links. The host's drawing, saved, is read
// by ezdxf: every link must name its target's drawing handle, and the entities must carry the
// handles the drawing gave them. A host that drops one object gets no handle assigned at all.
#include "CadHostTestSupport.h"
#include "CadLinkServicesImpl.h"
#include "CadModelDxfReader.h"
#include "CadModelImplCurves.h"
#include "CadModelImplDocument.h"
#include "CadTransfer.h"
#include "XDataStringTools.h"
#include "../cadmodel/DxfTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <string>

using namespace cadhosttest;

namespace {

// Every model-space object of the saved drawing (attributes too), with its ARVEX handle groups.
const char *const cTransferHostDump = R"(
import sys, json, ezdxf
doc = ezdxf.readfile(sys.argv[1])
out = {}
def note(e):
    links = []
    if e.has_xdata('ARVEX'):
        links = [str(v).upper() for code, v in e.get_xdata('ARVEX') if code == 1005]
    out[e.dxf.handle.upper()] = {'type': e.dxftype(), 'links': links}
for e in doc.modelspace():
    note(e)
    if e.dxftype() == 'INSERT':
        for a in e.attribs:
            note(a)
print(json.dumps(out))
)";

/// The collection: a polyline P, a text T linking to P, a block reference B whose attribute
/// links to T, a circle C linking to B and to P, all with the handles a
/// read drawing would have given them.
struct TTransferHostFixture {
    std::shared_ptr<ICadModelDocument> Document = CmDocument::Create();
    std::shared_ptr<ICadModelEntity> P, T, B, A, C;

    TTransferHostFixture()
    {
        auto ms = Document->Get_ModelSpace();
        auto block = std::dynamic_pointer_cast<ICadModelEntities>(Document->Get_Blocks()->GetOrCreate(QStringLiteral("ZNAK")));
        block->AddCircle({0, 0, 0}, 0.5);
        P = ms->AddPolyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
        P->Set_Handle(QStringLiteral("A1"));
        P->Set_XDataString(QStringLiteral("ID=1;OPIS=Łąka"));
        T = ms->AddText(QStringLiteral("Działka 12"), {5, 5, 0}, 1);
        T->Set_Handle(QStringLiteral("A2"));
        T->Set_XDataString(QStringLiteral("LINK=A1"));
        auto ref = ms->InsertBlock({3, 3, 0}, QStringLiteral("ZNAK"), 1, 1, 1, 0);
        B = ref;
        B->Set_Handle(QStringLiteral("A3"));
        A = ref->GetAttributes()->AddText(QStringLiteral("12"), {3, 4, 0}, 1);
        A->Set_Handle(QStringLiteral("A4"));
        A->Set_XDataString(QStringLiteral("TAG=NR;LINK=A2"));
        C = ms->AddCircle({7, 7, 0}, 2);
        C->Set_Handle(QStringLiteral("A5"));
        C->Set_XDataString(QStringLiteral("obiekt=A3;LINK=A1"));
    }
};

class CadTransferHostTest : public CadHostTest
{
protected:
    void SetUp() override
    {
        CadHostTest::SetUp();
        InitXDataLinkKeys();
    }

    /// The host on the column with two objects of its own before the transfer, at handles of the
    /// drawing as a program's own objects are (IntelliCAD's item base is told by the first one).
    void UseTransferHost(THostColumn aColumn)
    {
        UseColumn(aColumn);
        auto ms = Host->Drawing()->Get_ModelSpace();
        ms->AddCircle({100, 100, 0}, 1)->Set_Handle(Host->NewEntityHandle());
        ms->AddCircle({200, 200, 0}, 1)->Set_Handle(Host->NewEntityHandle());
    }

    QJsonObject SavedDrawing()
    {
        const QString saved = TempFolder + QStringLiteral("transfer-saved.dxf");
        Host->SaveDrawing(saved);
        return dxftest::EzdxfScript(QString::fromUtf8(cTransferHostDump), {saved});
    }

    static QStringList Links(const QJsonObject &aDump, const std::shared_ptr<ICadModelEntity> &aEntity)
    {
        QStringList links;
        for (const QJsonValue &v : aDump.value(aEntity->Get_Handle().toUpper()).toObject().value(QStringLiteral("links")).toArray())
            links << v.toString();
        return links;
    }
};

} // namespace

TEST_F(CadTransferHostTest, LinksPointAtTheDrawingHandlesOfTheirTargets)
{
    const struct {
        THostColumn Column;
        bool KeepsLinks; // the CAD program rewrites the 1005 groups of what it imports
        bool Stored;     // the link writes the remapped strings itself
    } cases[] = {
        {THostColumn::Acad, true, false},
        // IntelliCAD: the link asks the drawing whether the program rewrote the links itself, and
        // where it did not, writes the remapped strings (by LISP) onto the drawing's objects.
        {THostColumn::Icad, true, false},
        {THostColumn::Icad, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(HostColumnName(c.Column)) + (c.KeepsLinks ? " keeping links" : " not keeping links"));
        UseTransferHost(c.Column);
        Host->SetKeepsXdataLinks(c.KeepsLinks);
        TTransferHostFixture f;
        TCadTransferReport report;
        const QStringList before{f.P->Get_Handle(), f.T->Get_Handle(), f.B->Get_Handle()};
        EXPECT_EQ(TransferEntitiesToCad(f.Document->Get_ModelSpace(), true, false, false, QStringLiteral("Import"), 0,
                                        &report),
                  ctsDone);
        EXPECT_EQ(report.Road, "dxf");
        EXPECT_EQ(report.Written, 4);
        EXPECT_EQ(report.HandlesAssigned, 5) << "four entities and an attribute";
        EXPECT_TRUE(Host->PromptMessage().trimmed().isEmpty()) << "a transfer done in full clears its prompt";
        // Written back: the strings of T, of the attribute (found by its handle like any entity)
        // and of C changed, onto their drawing handles.
        const QStringList written = Trace(true).filter(QRegularExpression(QStringLiteral("SetXData|LISP entmod")));
        EXPECT_EQ(written.isEmpty(), !c.Stored) << Trace(true).join('\n').toStdString();
        if (c.Stored) {
            EXPECT_EQ(written, (QStringList{QStringLiteral("Host: LISP entmod ") + f.T->Get_Handle(),
                                            QStringLiteral("Host: LISP entmod ") + f.A->Get_Handle(),
                                            QStringLiteral("Host: LISP entmod ") + f.C->Get_Handle()}))
                << Trace(true).join('\n').toStdString();
        }

        const QJsonObject dump = SavedDrawing();
        for (const auto &e : {f.P, f.T, f.B, f.A, f.C}) {
            EXPECT_TRUE(dump.contains(e->Get_Handle().toUpper())) << e->Get_Handle().toStdString() << " is no drawing handle";
            EXPECT_FALSE(before.contains(e->Get_Handle())) << "still the handle before the transfer";
            if (e != f.A) {
                EXPECT_NE(Host->EntityByHandle(e->Get_Handle()), nullptr) << e->Get_Handle().toStdString();
            }
        }
        EXPECT_EQ(dump.size(), 2 + 5) << "the host's two objects and the five merged";
        EXPECT_EQ(Links(dump, f.T), QStringList{f.P->Get_Handle().toUpper()});
        EXPECT_EQ(Links(dump, f.A), QStringList{f.T->Get_Handle().toUpper()});
        EXPECT_EQ(Links(dump, f.C), (QStringList{f.B->Get_Handle().toUpper(), f.P->Get_Handle().toUpper()}));
        // The model's strings say the same.
        EXPECT_EQ(f.T->Get_XDataString(), QStringLiteral("LINK=") + f.P->Get_Handle());
        EXPECT_EQ(f.C->Get_XDataString(), QStringLiteral("obiekt=%1;LINK=%2").arg(f.B->Get_Handle(), f.P->Get_Handle()));
    }
}

// IntelliCAD not keeping links, its LISP refused: the objects are drawn with their handles, but
// the links in the drawing still name the file's handles. The caller hears the transfer was not
// done, and the word stays in the prompt.
TEST_F(CadTransferHostTest, LinksTheDrawingDidNotTakeAreNotReportedDone)
{
    UseTransferHost(THostColumn::Icad);
    Host->SetKeepsXdataLinks(false);
    Host->FailCall(QStringLiteral("Document.EvaluateLispExpression"), 0);
    Host->FailCall(QStringLiteral("Document.SendCommand"), 0);
    Host->FailCall(QStringLiteral("Application.RunCommand"), 0);
    TTransferHostFixture f;
    TCadTransferReport report;
    EXPECT_EQ(TransferEntitiesToCad(f.Document->Get_ModelSpace(), true, false, false, QStringLiteral("Import"), 0, &report),
              ctsHandlesNotAssigned);
    EXPECT_TRUE(report.RelationsFailed);
    EXPECT_EQ(report.HandlesAssigned, 5);
    EXPECT_EQ(Host->PromptMessage().trimmed(), QStringLiteral("Import: Wystąpił błąd podczas aktualizacji relacji."));
    const QJsonObject dump = SavedDrawing();
    for (const auto &e : {f.P, f.T, f.B, f.A, f.C})
        EXPECT_TRUE(dump.contains(e->Get_Handle().toUpper())) << e->Get_Handle().toStdString();
    EXPECT_NE(Links(dump, f.T), QStringList{f.P->Get_Handle().toUpper()}) << "the drawing was told nothing";
}

TEST_F(CadTransferHostTest, HostDroppingAnObjectLeavesEveryHandleUnassigned)
{
    for (const THostColumn column : {THostColumn::Acad, THostColumn::Icad}) {
        SCOPED_TRACE(HostColumnName(column));
        UseTransferHost(column);
        Host->SetImportDropsObject(2);
        RegisterCadLinkServices();
        TTransferHostFixture f;
        const QString linkBefore = f.T->Get_XDataString();
        // The caller hears that the handles were not given.
        EXPECT_EQ(CadLinkServices().TransferEntitiesToCad(f.Document->Get_ModelSpace(), true, false, false,
                                                          QStringLiteral("Import"), 0),
                  ctsHandlesNotAssigned);
        EXPECT_FALSE(Trace(true).filter(QStringLiteral("Wystąpił problem z tworzeniem obiektów. Skontaktuj się z Velmora.")).isEmpty())
            << Trace(true).join('\n').toStdString();
        // The word stays in the prompt when the transfer has ended, for the user to read.
        EXPECT_TRUE(Host->PromptMessage().contains(QStringLiteral("Wystąpił problem z tworzeniem obiektów.")))
            << Host->PromptMessage().toStdString();
        // The entities keep the handles of the prepared DXF, its links among them.
        const QJsonObject dump = SavedDrawing();
        EXPECT_EQ(dump.size(), 2 + 4);
        for (const auto &e : {f.P, f.T, f.B, f.A, f.C})
            EXPECT_FALSE(QStringList({"A1", "A2", "A3", "A4", "A5"}).contains(e->Get_Handle())) << "the DXF's numbering";
        // The drawing numbers what it took after its own objects, the DXF after the writer's
        // tables: a handle an entity kept names no object of the saved drawing, so none that is
        // not its own (the shifted drawing handles of the objects after the dropped one would).
        for (const auto &e : {f.P, f.T, f.B, f.A, f.C})
            EXPECT_FALSE(dump.contains(e->Get_Handle().toUpper()))
                << e->Get_Handle().toStdString() << " names a "
                << dump.value(e->Get_Handle().toUpper()).toObject().value(QStringLiteral("type")).toString().toStdString();
        EXPECT_NE(f.T->Get_XDataString(), linkBefore);
        EXPECT_EQ(f.T->Get_XDataString(), QStringLiteral("LINK=") + f.P->Get_Handle()) << "remapped to no drawing handle";
        SetCadLinkServices(nullptr);
    }
}

// Without relations AutoCAD keeps the DXF's own handles and nothing is read back: the count of
// objects the model space gained still tells a dropped object, and the caller hears of it.
TEST_F(CadTransferHostTest, HostDroppingAnObjectIsToldWithoutReadBack)
{
    for (const int drops : {0, 2}) {
        SCOPED_TRACE(drops);
        UseTransferHost(THostColumn::Acad);
        if (drops)
            Host->SetImportDropsObject(drops);
        TTransferHostFixture f;
        TCadTransferReport report;
        EXPECT_EQ(TransferEntitiesToCad(f.Document->Get_ModelSpace(), false, false, false, QStringLiteral("Import"), 0,
                                        &report),
                  drops ? ctsHandlesNotAssigned : ctsDone);
        EXPECT_EQ(Trace(true).filter(QStringLiteral("Skontaktuj się z Velmora")).isEmpty(), drops == 0)
            << Trace(true).join('\n').toStdString();
        EXPECT_EQ(SavedDrawing().size(), drops ? 2 + 4 : 2 + 5);
    }
}

// A 3D polyline goes into the prepared DXF as a POLYLINE with VERTEX records and a SEQEND, which
// the drawing numbers as objects too: the handles are still computed from the file, also for a
// SOLID after it, which no read-back of the drawing could give.
TEST_F(CadTransferHostTest, ThePolylineRecordsOfA3DPolylineTakeHandlesToo)
{
    for (const THostColumn column : {THostColumn::Acad, THostColumn::Icad}) {
        SCOPED_TRACE(HostColumnName(column));
        UseTransferHost(column);
        const std::shared_ptr<ICadModelDocument> document = CmDocument::Create();
        auto ms = document->Get_ModelSpace();
        const auto line = ms->Add3DPoly({{0, 0, 0}, {10, 5, 2}, {20, 5, 3}});
        line->Set_Handle(QStringLiteral("B1"));
        const auto solid = ms->Add3DPoly({{30, 0, 0}, {35, 0, 0}, {35, 5, 0}, {30, 5, 0}});
        std::dynamic_pointer_cast<ICadModelPolylineEntity>(solid)->Set_PolyType(4);
        solid->Set_Handle(QStringLiteral("B2"));
        const auto circle = ms->AddCircle({50, 0, 0}, 2);
        circle->Set_Handle(QStringLiteral("B3"));
        circle->Set_XDataString(QStringLiteral("LINK=B2;obiekt=B1"));
        TCadTransferReport report;
        ASSERT_EQ(TransferEntitiesToCad(ms, true, false, false, QStringLiteral("Import"), 0, &report), ctsDone)
            << Trace(true).join('\n').toStdString();
        EXPECT_EQ(report.HandlesAssigned, 3);
        const QJsonObject dump = SavedDrawing();
        EXPECT_EQ(dump.value(line->Get_Handle()).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("POLYLINE"));
        EXPECT_EQ(dump.value(solid->Get_Handle()).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("SOLID"));
        EXPECT_EQ(dump.value(circle->Get_Handle()).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("CIRCLE"));
        // Three VERTEX records and the SEQEND lie between the polyline and the solid.
        EXPECT_EQ(solid->Get_Handle().toULongLong(nullptr, 16), line->Get_Handle().toULongLong(nullptr, 16) + 5);
        EXPECT_EQ(Links(dump, circle), (QStringList{solid->Get_Handle(), line->Get_Handle()}));
    }
}

// A linetype the drawing lacks arrives with its description and pattern, as a CAD program brings
// along the linetypes of a file it merges: what is drawn with it looks in the drawing as in the
// file the model was read from (the default pattern of a linetype known by name only would not).
TEST_F(CadTransferHostTest, LinetypesArriveWithTheirPatterns)
{
    const QString source = TempFolder + QStringLiteral("linetypes.dxf");
    const char *const linetypesDump = R"(
import sys, json, ezdxf
if len(sys.argv) > 2:
    doc = ezdxf.new('R2010', setup=True)
    doc.modelspace().add_line((0, 0), (10, 0), dxfattribs={'linetype': 'DASHDOT'})
    doc.saveas(sys.argv[1])
doc = ezdxf.readfile(sys.argv[1])
out = {}
for lt in doc.linetypes:
    if lt.dxf.name.upper() == 'DASHDOT':
        out = {'description': lt.dxf.description,
               'pattern': [round(t.value, 4) for t in lt.pattern_tags.tags if t.code == 49]}
out['used'] = [e.dxf.linetype.upper() for e in doc.modelspace() if e.dxftype() in ('LINE', 'LWPOLYLINE', 'POLYLINE')]
print(json.dumps(out))
)";
    const QJsonObject written = dxftest::EzdxfScript(QString::fromUtf8(linetypesDump), {source, QStringLiteral("write")});
    ASSERT_EQ(written.value(QStringLiteral("pattern")).toArray().size(), 4);
    for (const THostColumn column : {THostColumn::Acad, THostColumn::Icad, THostColumn::UstnCom}) {
        SCOPED_TRACE(HostColumnName(column));
        UseTransferHost(column);
        const auto document = CmDocument::Create();
        TCadModelDxfReader::Create(document)->ReadDXF(source);
        TCadTransferReport report;
        ASSERT_EQ(TransferEntitiesToCad(document->Get_ModelSpace(), false, false, false, QStringLiteral("Import"), 0, &report), ctsDone)
            << Trace(true).join('\n').toStdString();
        EXPECT_EQ(report.Road, QStringLiteral("dxf"));
        const QString saved = TempFolder + QStringLiteral("linetypes-saved.dxf");
        Host->SaveDrawing(saved);
        const QJsonObject drawn = dxftest::EzdxfScript(QString::fromUtf8(linetypesDump), {saved});
        const auto json = [](const QJsonObject &aDump, const char *aKey) {
            return QJsonDocument(aDump.value(QLatin1String(aKey)).toArray()).toJson(QJsonDocument::Compact).toStdString();
        };
        EXPECT_EQ(json(drawn, "used"), R"(["DASHDOT"])");
        EXPECT_EQ(json(drawn, "pattern"), json(written, "pattern"));
        EXPECT_EQ(drawn.value(QStringLiteral("description")).toString().toStdString(),
                  written.value(QStringLiteral("description")).toString().toStdString());
    }
}

// Entity by entity, a kind the road cannot draw and a block the drawing lacks: the rest is drawn
// and gets the drawing's handles, the prompt says how many were left out and why, and the caller
// hears that not every entity got a handle. What was not drawn keeps the handle it came with,
// which may well name an object of this drawing: that object gets none of its data.
TEST_F(CadTransferHostTest, EntitiesLeftUndrawnAreToldCountedAndKeepTheirHandles)
{
    const struct {
        THostColumn Column;
        float Version; // MicroStation 10.10 creates elements one by one
        bool HasBlock; // the drawing defines the reference's block
        int Drawn, Failed;
    } cases[] = {
        {THostColumn::Acad, 0, true, 4, 0},
        {THostColumn::Icad, 0, true, 4, 0},
        {THostColumn::UstnCom, 10.10f, true, 4, 0},
        {THostColumn::Acad, 0, false, 3, 1},
        {THostColumn::Icad, 0, false, 3, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(HostColumnName(c.Column)) + (c.HasBlock ? "" : ", no block"));
        UseTransferHost(c.Column);
        if (c.HasBlock)
            std::dynamic_pointer_cast<ICadModelBlock>(Host->Drawing()->Get_Blocks()->Add(QStringLiteral("ZNAK")))
                ->AddCircle({0, 0, 0}, 0.5);
        if (c.Version > 0)
            CadProductVersion = c.Version;
        const bool forced = TransferForceEntityByEntity;
        TransferForceEntityByEntity = c.Column != THostColumn::UstnCom;
        const QString hostOwn = Host->Drawing()->Get_ModelSpace()->Item(0)->Get_Handle();
        ASSERT_FALSE(hostOwn.isEmpty());
        TTransferHostFixture f;
        auto ms = f.Document->Get_ModelSpace();
        // No vertex at all: neither drawing commands nor elements make anything of it. The first
        // came with the handle of the host's own circle.
        auto empty = ms->Add3DPoly(TCadPoint3DArray{});
        empty->Set_Handle(hostOwn);
        empty->Set_XDataString(QStringLiteral("LINK=A1"));
        auto empty2 = ms->Add3DPoly(TCadPoint3DArray{});
        empty2->Set_Handle(QStringLiteral("A7"));
        empty2->Set_XDataString(QStringLiteral("LINK=A5"));
        ClearTrace();
        TCadTransferReport report;
        const TCadTransferStatus status = TransferEntitiesToCad(ms, true, false, false, QStringLiteral("Import"), 0, &report);
        TransferForceEntityByEntity = forced;
        EXPECT_EQ(status, ctsHandlesNotAssigned);
        EXPECT_EQ(report.Status, status);
        EXPECT_EQ(report.Road, "entities");
        EXPECT_EQ(report.Written, 6);
        EXPECT_EQ(report.Draw.Drawn, c.Drawn);
        EXPECT_EQ(report.Draw.NotDrawn, 2);
        EXPECT_EQ(report.Draw.Failed, c.Failed);
        EXPECT_EQ(report.HandlesAssigned, c.Drawn);
        const QString told = QStringLiteral("Nie narysowano %1 z 6 obiektów (rodzaje, których nie można narysować: 2, "
                                            "błędy rysowania: %2).")
                                 .arg(2 + c.Failed)
                                 .arg(c.Failed);
        EXPECT_EQ(Trace(true).filter(told).size(), 1) << Trace(true).join('\n').toStdString();
        if (c.Column != THostColumn::UstnCom) { // MicroStation's prompt field is its own
            EXPECT_TRUE(Host->PromptMessage().contains(told)) << Host->PromptMessage().toStdString();
        }
        // What was drawn stands at its drawing handle; what was not keeps its own, its link
        // rewritten in the model to where its target now stands.
        for (const auto &e : {f.P, f.T, f.C}) {
            EXPECT_NE(Host->EntityByHandle(e->Get_Handle()), nullptr) << e->Get_Handle().toStdString();
            EXPECT_FALSE(QStringList({"A1", "A2", "A5"}).contains(e->Get_Handle()));
        }
        EXPECT_EQ(Host->EntityByHandle(f.B->Get_Handle()) != nullptr, c.HasBlock) << f.B->Get_Handle().toStdString();
        EXPECT_EQ(empty->Get_Handle(), hostOwn);
        EXPECT_EQ(empty2->Get_Handle(), QStringLiteral("A7"));
        EXPECT_EQ(empty->Get_XDataString(), QStringLiteral("LINK=") + f.P->Get_Handle());
        EXPECT_EQ(empty2->Get_XDataString(), QStringLiteral("LINK=") + f.C->Get_Handle());
        EXPECT_FALSE(Host->EntityXData(hostOwn, QStringLiteral("ARVEX")).has_value())
            << "the host's own circle got the string of an entity that was not drawn";
        // The drawn ones carry their remapped strings in the drawing.
        const auto held = Host->EntityXData(f.T->Get_Handle(), QStringLiteral("ARVEX"));
        EXPECT_TRUE(held.has_value());
    }
}

// MicroStation raising part-way through an element run (the reference's cell is in no cell
// library): the error reaches the caller, but what was drawn before it keeps the drawing's
// handles, its links are rewritten to them in the model and in the drawing, an entity not drawn
// keeps its own handle while its link follows its target, and the report tells what was drawn.
TEST_F(CadTransferHostTest, AnElementRunEndingPartWayBringsTheLinksOfWhatWasDrawn)
{
    UseTransferHost(THostColumn::UstnCom);
    CadProductVersion = 10.10f; // MicroStation 10.10 creates elements one by one
    TTransferHostFixture f;
    ClearTrace();
    TCadTransferReport report;
    EXPECT_THROW(TransferEntitiesToCad(f.Document->Get_ModelSpace(), true, false, false, QStringLiteral("Import"), 0, &report),
                 EOleError);
    EXPECT_EQ(report.Status, ctsHandlesNotAssigned);
    EXPECT_EQ(report.Road, "entities");
    EXPECT_EQ(report.Written, 4);
    EXPECT_EQ(report.Draw.Drawn, 2);
    EXPECT_EQ(report.Draw.NotDrawn, 0);
    EXPECT_EQ(report.Draw.Failed, 2) << "the reference that raised and the circle after it";
    EXPECT_EQ(report.HandlesAssigned, 2);
    EXPECT_EQ(Host->UstnState().Status, QStringLiteral("ERROR 2"));
    EXPECT_EQ(Trace(true).filter(QStringLiteral("Nie narysowano 2 z 4 obiektów (rodzaje, których nie można narysować: 0, "
                                                 "błędy rysowania: 2).")).size(),
              1)
        << Trace(true).join('\n').toStdString();

    for (const auto &e : {f.P, f.T}) {
        EXPECT_NE(Host->EntityByHandle(e->Get_Handle()), nullptr) << e->Get_Handle().toStdString();
        EXPECT_FALSE(QStringList({"A1", "A2"}).contains(e->Get_Handle()));
    }
    EXPECT_EQ(f.B->Get_Handle(), QStringLiteral("A3"));
    EXPECT_EQ(f.C->Get_Handle(), QStringLiteral("A5"));
    EXPECT_EQ(f.T->Get_XDataString(), QStringLiteral("LINK=") + f.P->Get_Handle());
    EXPECT_EQ(f.C->Get_XDataString(), QStringLiteral("obiekt=A3;LINK=") + f.P->Get_Handle());
    const auto held = Host->EntityXData(f.T->Get_Handle(), QStringLiteral("ARVEX"));
    ASSERT_TRUE(held.has_value());
    QStringList strings;
    for (const QVariant &v : held->Values)
        strings << v.toString();
    EXPECT_TRUE(strings.join(QString()).contains(f.P->Get_Handle())) << strings.join('|').toStdString();
    EXPECT_FALSE(strings.join(QString()).contains(QStringLiteral("A1"))) << strings.join('|').toStdString();
}
