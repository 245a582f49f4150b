// The prepared-DXF merge into MicroStation end to end against the host on platform 2: over
// automation from the program and through the in-process library's job. What the host drew is
// read from its saved drawing with ezdxf (merged_ezdxf.py): kinds, handles against the returned
// element ids, the mask prefix, the mapped line style, shared cells, units and extended data.
#include "CadHostServer.h"
#include "CadHostTestSupport.h"
#include "CadHostUstnDesignFiles.h"
#include "CadUstnDxfMerge.h"
#include "CorvaneInprocCalls.h"
#include "CvnServer.h"
#include "RvxUtils.h"
#include "TestSupport.h"
#include "../cadmodel/DxfTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace cadhosttest;

namespace {

QString UstnMergeHostData(const QString &aName)
{
    return testsupport::DataPath(QStringLiteral("cadlink/ustnmerge/") + aName);
}

// The entities of the host's saved drawing that came after the ones it held before the merge.
QList<QJsonObject> UstnMergeHostNewEntities(TDocumentCadHost &aHost, const QString &aSavePath, int aBefore)
{
    aHost.SaveDrawing(aSavePath);
    const QString script = QString::fromUtf8(testsupport::ReadFileBytes(UstnMergeHostData(QStringLiteral("merged_ezdxf.py"))));
    const QJsonObject dump = dxftest::EzdxfScript(script, {aSavePath});
    EXPECT_TRUE(dump.value(QStringLiteral("errors")).toArray().isEmpty());
    QList<QJsonObject> entities;
    for (const QJsonValue &item : dump.value(QStringLiteral("entities")).toArray())
        entities << item.toObject();
    return entities.mid(aBefore);
}

std::array<double, 3> UstnMergeHostXyz(const QJsonValue &aValue)
{
    const QJsonArray xyz = aValue.toArray();
    return {xyz.at(0).toDouble(), xyz.at(1).toDouble(), xyz.at(2).toDouble()};
}

void UstnMergeHostExpectAt(const QJsonValue &aValue, double aX, double aY, const char *aWhat)
{
    const std::array<double, 3> xyz = UstnMergeHostXyz(aValue);
    EXPECT_NEAR(xyz[0], aX, 1e-9) << aWhat;
    EXPECT_NEAR(xyz[1], aY, 1e-9) << aWhat;
}

// The element ids the merge gave, as the saved drawing's handles (hexadecimal) name them.
QStringList UstnMergeHostIds(const QList<QJsonObject> &aEntities)
{
    QStringList ids;
    for (const QJsonObject &entity : aEntities) {
        bool ok = false;
        ids << QString::number(entity.value(QStringLiteral("handle")).toString().toLongLong(&ok, 16));
        EXPECT_TRUE(ok);
    }
    return ids;
}

class CadUstnDxfMergeHostTest : public CadHostTest
{
protected:
    // A MicroStation host holding the drawing host.dxf (the cell ZNAK and one line).
    void UseUstnHost()
    {
        UseColumn(THostColumn::UstnCom);
        Host->OpenDrawing(UstnMergeHostData(QStringLiteral("host.dxf")));
        Before = int(Host->EntityHandles().size());
    }
    bool Merge(bool aCollect, bool aMapContinuous, QStringList &aHandles, const QString &aDxf = QStringLiteral("merge.dxf"))
    {
        const bool opened = ConnectCad();
        const bool merged = MergePreparedDxfIntoUstn(aCollect, false, aMapContinuous, false, QString(), UstnMergeHostData(aDxf), aHandles);
        if (opened)
            DisconnectCad();
        return merged;
    }
    QList<QJsonObject> NewEntities() { return UstnMergeHostNewEntities(*Host, TempFolder + QStringLiteral("saved.dxf"), Before); }

    int Before = 0;
};

} // namespace

// Every element of the DXF but the unnamed cell reaches the drawing, in DXF order, with the ids
// the merge returned: the masked text without its prefix and with a background, the prefix
// inside a text kept, the line of style CONTINUOUS given style 0 (the drawing's "Continuous"),
// the cell ZNAK placed anew on its level with its scale, turn and ARVEX data, the line's ARVEX
// data copied with it.
TEST_F(CadUstnDxfMergeHostTest, MergesEveryElementInDxfOrder)
{
    UseUstnHost();
    QStringList handles;
    ASSERT_TRUE(Merge(true, true, handles));
    const QList<QJsonObject> added = NewEntities();
    ASSERT_EQ(added.size(), 6) << Host->Trace().join(u'\n').toStdString();
    EXPECT_EQ(handles, UstnMergeHostIds(added));
    QStringList kinds;
    for (const QJsonObject &entity : added)
        kinds << entity.value(QStringLiteral("type")).toString();
    // The host keeps lines and polylines as polylines; a text with a background is saved as MTEXT.
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("POLYLINE"), QStringLiteral("MTEXT"), QStringLiteral("TEXT"), QStringLiteral("INSERT"),
                                  QStringLiteral("POLYLINE"), QStringLiteral("CIRCLE")}));

    const QJsonObject &line = added.at(0);
    EXPECT_EQ(line.value(QStringLiteral("layer")).toString(), QStringLiteral("DROGI"));
    EXPECT_EQ(line.value(QStringLiteral("linetype")).toString().toUpper(), QStringLiteral("CONTINUOUS"));
    // Style 0 was given to it: the drawing's solid line, no longer the DXF's own style.
    EXPECT_EQ(Host->EntityByHandle(line.value(QStringLiteral("handle")).toString())->Get_Linetype(), QStringLiteral("Continuous"));
    EXPECT_EQ(line.value(QStringLiteral("xdata")).toArray(), (QJsonArray{QJsonArray{1000, QStringLiteral("ID=7 NAZWA=Łąka")}}));

    EXPECT_EQ(added.at(1).value(QStringLiteral("text")).toString(), QStringLiteral("Działka 12"));
    EXPECT_TRUE(added.at(1).value(QStringLiteral("mask")).toBool());
    EXPECT_EQ(added.at(2).value(QStringLiteral("text")).toString(), QStringLiteral("Nr #MASK# 5"));
    EXPECT_FALSE(added.at(2).value(QStringLiteral("mask")).toBool());

    const QJsonObject &cell = added.at(3);
    EXPECT_EQ(cell.value(QStringLiteral("name")).toString(), QStringLiteral("ZNAK"));
    EXPECT_EQ(cell.value(QStringLiteral("layer")).toString(), QStringLiteral("ZNAKI"));
    UstnMergeHostExpectAt(cell.value(QStringLiteral("insert")), 100, 200, "ZNAK");
    EXPECT_NEAR(cell.value(QStringLiteral("xscale")).toDouble(), 2, 1e-9);
    EXPECT_NEAR(cell.value(QStringLiteral("rotation")).toDouble(), 30, 1e-9);
    EXPECT_EQ(cell.value(QStringLiteral("xdata")).toArray(), (QJsonArray{QJsonArray{1000, QStringLiteral("ZNAK=1")}}));
    // The cell was placed as a shared cell, not copied.
    EXPECT_EQ(Host->Trace().filter(QStringLiteral("CreateSharedCellElement3(\"ZNAK\"")).size(), 1);

    // The prompt shown while copying is cleared again, and no error is shown.
    EXPECT_EQ(Host->UstnState().Status, QString());
    EXPECT_TRUE(Host->Trace().contains(QStringLiteral("Application.ShowPrompt(\"Tworzę obiekty...\")")));
}

// Without the mapping the line keeps the DXF's own style CONTINUOUS; without CollectHandles the
// list stays as it was.
TEST_F(CadUstnDxfMergeHostTest, StyleContinuousStaysWithoutTheMapping)
{
    UseUstnHost();
    QStringList handles{QStringLiteral("stare")};
    ASSERT_TRUE(Merge(false, false, handles));
    EXPECT_EQ(handles, QStringList{QStringLiteral("stare")});
    const QList<QJsonObject> added = NewEntities();
    ASSERT_FALSE(added.isEmpty());
    EXPECT_EQ(Host->EntityByHandle(added.at(0).value(QStringLiteral("handle")).toString())->Get_Linetype(), QStringLiteral("CONTINUOUS"));
}

// A DXF of half as many units per master unit as the active model gives Scale 2: plain copies are
// scaled by 2 about the origin, texts too (they stay beside what they label), and the cell is placed at twice its
// origin shifted by the global origin, at its scale over 2.
TEST_F(CadUstnDxfMergeHostTest, HalfTheUnitsGiveScaleTwo)
{
    UseUstnHost();
    SetCadHostUstnUnits(*Host, 20000, {20000, 0, 0}); // global origin one master unit east
    SetCadHostUstnDesignFileUnits(*Host, 10000);
    QStringList handles;
    ASSERT_TRUE(Merge(true, true, handles));
    const QList<QJsonObject> added = NewEntities();
    ASSERT_EQ(added.size(), 6);
    const QJsonArray line = added.at(0).value(QStringLiteral("vertices")).toArray();
    ASSERT_EQ(line.size(), 2);
    UstnMergeHostExpectAt(line.at(1), 20, 0, "line end");
    UstnMergeHostExpectAt(added.at(2).value(QStringLiteral("insert")), 20, 60, "text origin");
    EXPECT_NEAR(added.at(2).value(QStringLiteral("height")).toDouble(), 5, 1e-9);
    UstnMergeHostExpectAt(added.at(3).value(QStringLiteral("insert")), 202, 400, "cell");
    EXPECT_NEAR(added.at(3).value(QStringLiteral("xscale")).toDouble(), 1, 1e-9);
    UstnMergeHostExpectAt(added.at(5).value(QStringLiteral("center")), 100, 100, "circle");
    EXPECT_NEAR(added.at(5).value(QStringLiteral("radius")).toDouble(), 6, 1e-9);
}

// A DXF that cannot be read: "ERROR 813" in the status field, nothing drawn, not merged. A copy
// that fails part-way: not merged, the copies made before it taken away again, no id returned,
// the file closed.
TEST_F(CadUstnDxfMergeHostTest, FailuresSayTheyDidNotMerge)
{
    UseUstnHost();
    QStringList handles;
    EXPECT_FALSE(Merge(true, true, handles, QStringLiteral("broken.dxf")));
    EXPECT_TRUE(handles.isEmpty());
    EXPECT_EQ(Host->UstnState().Status, QStringLiteral("ERROR 813"));
    EXPECT_EQ(int(Host->EntityHandles().size()), Before);

    UseUstnHost();
    Host->FailCall(QStringLiteral("Model.CopyElement"), 3);
    EXPECT_FALSE(Merge(true, true, handles));
    EXPECT_TRUE(NewEntities().isEmpty());
    EXPECT_EQ(int(Host->EntityHandles().size()), Before);
    EXPECT_TRUE(handles.isEmpty());
    EXPECT_EQ(Host->Trace().filter(QStringLiteral("design file closed")).size(), 1);
    EXPECT_NE(Host->UstnState().Status, QStringLiteral("ERROR 813"));
}

// The library's job: the ten-line parameter file in, the handle file (one id a line, DXF order)
// and the end file "_" out; a broken DXF gives "0" and no handle file; a parameter file the job
// cannot take shows "error merge dxf" and gives "0". No "_out" file is ever written.
TEST_F(CadUstnDxfMergeHostTest, LibraryJobWritesHandleAndEndFiles)
{
    struct TCase {
        const char *Name;
        QString Dxf;
        bool Collect;
        bool TenLines;
        QString End;
        bool HandleFile;
        QString Status;
    };
    const TCase cases[] = {
        {"merged, handles asked", QStringLiteral("merge.dxf"), true, true, QStringLiteral("_"), true, QString()},
        {"merged, no handles asked", QStringLiteral("merge.dxf"), false, true, QStringLiteral("_"), false, QString()},
        {"a broken DXF", QStringLiteral("broken.dxf"), true, true, QStringLiteral("0"), false, QStringLiteral("ERROR 813")},
        {"a parameter file of nine lines", QStringLiteral("merge.dxf"), true, false, QStringLiteral("0"), false,
         QStringLiteral("error merge dxf")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseUstnHost();
        const std::shared_ptr<TCadHostServer> server = OfferCadHostServer();
        const QString folder = TempFolder + QStringLiteral("program");
        QDir().mkpath(folder);
        const QString base = folder + QStringLiteral("/CorvaneInprocLib");
        ASSERT_TRUE(QFile(base + QStringLiteral(".so")).open(QIODevice::WriteOnly));
        const QVariant serverObject = OleVariant(CreateObjectInCadHost(*Host, CvnServerProgId));
        const QString name = QStringLiteral("Corvane_ustn_MergePreparedDxf_in.tmp");
        const QString parameters = GetTempDir() + name;
        const QString handleFile = TempFolder + QStringLiteral("uchwyty.tmp");
        const QString endFile = GetTempDir() + QStringLiteral("Corvane_ustn_MergePreparedDxf_end.tmp");
        QStringList lines{QStringLiteral("MergePreparedDxf"), UstnMergeHostData(c.Dxf), QStringLiteral("ARVEX"),
                          c.Collect ? QStringLiteral("1") : QStringLiteral("0"), handleFile, QStringLiteral("0"),
                          QStringLiteral("1"), QStringLiteral("0"), QString(), QStringLiteral("1")};
        if (!c.TenLines)
            lines.removeLast();
        testsupport::WriteFileBytes(parameters, TDocumentCadHost::EncodeFileText(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        OleCall(serverObject, QStringLiteral("RunCvnDllFunc"),
                {OleVariant(Host->Application()), 8.11, cadUstn, base, QStringLiteral("cvnMergePreparedDxfProc"), name});

        ASSERT_EQ(server->LibraryCalls().size(), 1u);
        EXPECT_EQ(ReadCadFileText(endFile), c.End + QStringLiteral("\r\n"));
        EXPECT_EQ(QFileInfo::exists(handleFile), c.HandleFile);
        EXPECT_FALSE(QFileInfo::exists(parameters + QStringLiteral("_out")));
        EXPECT_EQ(Host->UstnState().Status, c.Status);
        const QList<QJsonObject> added = NewEntities();
        if (c.HandleFile) {
            const QStringList ids = ReadCadFileText(handleFile).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            EXPECT_EQ(ids, UstnMergeHostIds(added));
            EXPECT_EQ(ids.size(), 6);
        }
        EXPECT_EQ(added.size(), c.End == QLatin1String("_") ? 6 : 0);
        QFile::remove(handleFile);
        QFile::remove(endFile);
        QFile::remove(parameters);
        WithdrawCadHostServer();
    }
}
