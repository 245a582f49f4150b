// The transfer of a collection with links between its entities into the CAD host on AutoCAD (12)
// and IntelliCAD (21): the host merges the prepared DXF, numbering the new objects after its own;
// the link reads the new handles back and rewrites the links. The host's drawing, saved, is read
// by ezdxf: every link must name its target's drawing handle, and the entities must carry the
// handles the drawing gave them. A host that drops one object gets no handle assigned at all.
#include "CadHostTestSupport.h"
#include "CadLinkServicesImpl.h"
#include "CadModelImplCurves.h"
#include "CadModelImplDocument.h"
#include "CadTransfer.h"
#include "XDataStringTools.h"
#include "../cadmodel/DxfTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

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

    /// The host on the column with two objects of its own before the transfer.
    void UseTransferHost(THostColumn aColumn)
    {
        UseColumn(aColumn);
        auto ms = Host->Drawing()->Get_ModelSpace();
        ms->AddCircle({100, 100, 0}, 1);
        ms->AddCircle({200, 200, 0}, 1);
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
        EXPECT_EQ(Trace().filter(QStringLiteral("SetXData")).isEmpty(), !c.Stored) << Trace().join('\n').toStdString();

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
        EXPECT_EQ(Links(dump, f.C), (QStringList{f.B->Get_Handle().toUpper(), f.P->Get_Handle().toUpper()}));
        // The model's strings say the same.
        EXPECT_EQ(f.T->Get_XDataString(), QStringLiteral("LINK=") + f.P->Get_Handle());
        EXPECT_EQ(f.C->Get_XDataString(), QStringLiteral("obiekt=%1;LINK=%2").arg(f.B->Get_Handle(), f.P->Get_Handle()));
    }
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
        // The entities keep the handles of the prepared DXF, its links among them.
        const QJsonObject dump = SavedDrawing();
        EXPECT_EQ(dump.size(), 2 + 4);
        for (const auto &e : {f.P, f.T, f.B, f.A, f.C})
            EXPECT_FALSE(QStringList({"A1", "A2", "A3", "A4", "A5"}).contains(e->Get_Handle())) << "the DXF's numbering";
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
