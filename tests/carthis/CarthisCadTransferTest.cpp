// "Carthis cad-transfer" end to end: a drawing of every kind the transfer carries goes into a CAD
// host of this process on each road, the host's drawing is saved, and both files are read with
// ezdxf: the same entities (kind, layer, geometry), every 1005 link at the new handle of its
// target, and the handles the link gave the entities equal to those in the drawing. Also its help
// and the statuses of wrong command lines.
#include "CarthisRunSupport.h"
#include "CarthisCommandLine.h"

#include "AutomationRuntime.h"
#include "CadHostServer.h"
#include "CadHostTestSupport.h"
#include "CadDxfMerge.h"
#include "CadModelIntf.h"
#include "CadTransfer.h"
#include "Corvane.h"
#include "CorvaneInprocCalls.h"
#include "DocumentCadHost.h"
#include "../cadmodel/DxfTestSupport.h"
#include "ExitStatus.h"
#include "RvxUtils.h"
#include "TestSupport.h"
#include "TopLevelWindows.h"
#include "UserTempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace {

using TCadTransferEnglish = TCarthisEnglishScope;

QString CadTransferMix()
{
    return testsupport::DataPath(QStringLiteral("cadlink/transfer/mix.dxf"));
}

// What geometry_ezdxf.py finds in a drawing's model space.
QJsonArray CadTransferGeometry(const QString &aPath)
{
    QFile script(testsupport::DataPath(QStringLiteral("cadlink/transfer/geometry_ezdxf.py")));
    if (!script.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "geometry_ezdxf.py is missing";
        return {};
    }
    const QJsonObject dump = dxftest::EzdxfScript(QString::fromUtf8(script.readAll()), {aPath});
    EXPECT_TRUE(dump.value(QStringLiteral("errors")).toArray().isEmpty()) << aPath.toStdString();
    return dump.value(QStringLiteral("entities")).toArray();
}

// What the transfer left on each top-level entity: its handle and its attributes' handles.
struct TCadTransferSeen {
    QString Handle;
    QStringList Attributes;
};

// Whatever the host played: no application object, DDE service or window is left behind.
void CadTransferExpectNoHost()
{
    for (const char *progId : {"AutoCAD.Application", "ICAD.Application", "MicroStationDGN.Application"}) {
        SCOPED_TRACE(progId);
        EXPECT_ANY_THROW(GetActiveOleObject(QString::fromLatin1(progId)));
    }
    for (const char *windowClass : {"AcadApplicationWindow", "IntelliCADApplicationWindow", "MstnTop"})
        EXPECT_EQ(PlatformFindWindow(QString::fromLatin1(windowClass), QString()), TWindowHandle(0)) << windowClass;
}

class CarthisCadTransferTest : public cadhosttest::CadHostTest
{
protected:
    void TearDown() override
    {
        SetCarthisCadTransferWatch({});
        WithdrawCadHostServer();
        SetCorvaneProgramFolder(QString());
        cadhosttest::CadHostTest::TearDown();
    }

    // The in-process library beside the program: the road of the server's merge job on 2.
    void PlaceLibrary()
    {
        const QString folder = TempFolder + QStringLiteral("program");
        ASSERT_TRUE(cadhosttest::PlaceBuiltInprocLibrary(folder, CorvaneInprocLibFileName));
        SetCorvaneProgramFolder(folder);
        CadServerTested = -1;
    }

    // Runs the command with a watch that prepares the host and notes what the transfer left.
    // aAfter runs once the transfer ended, before the drawing is saved.
    TCarthisRun Transfer(const QStringList &aArgs, std::function<void(TDocumentCadHost &)> aPrepare = {},
                         std::function<void()> aAfter = {})
    {
        Seen.clear();
        HostEntities = -1;
        TCarthisCadTransferWatch watch;
        watch.Read = OnRead;
        watch.HostMade = [aPrepare](TDocumentCadHost &aHost) {
            aHost.SetTracePropertyReads(false);
            if (aPrepare)
                aPrepare(aHost);
        };
        watch.Transferred = [this, aAfter](TDocumentCadHost &aHost, const std::shared_ptr<ICadModelEntities> &aEntities) {
            if (aAfter)
                aAfter();
            HostEntities = aHost.Drawing()->Get_ModelSpace()->Get_Count();
            HostTrace = aHost.Trace();
            for (int i = 0; i < aEntities->Get_Count(); ++i) {
                const auto entity = aEntities->Item(i);
                TCadTransferSeen seen{entity->Get_Handle(), {}};
                if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(entity))
                    for (int a = 0; a < symbol->GetAttributes()->Get_Count(); ++a)
                        seen.Attributes << symbol->GetAttributes()->Item(a)->Get_Handle();
                Seen.push_back(seen);
            }
        };
        SetCarthisCadTransferWatch(watch);
        const TCarthisRun run = RunCarthisInProcess(aArgs);
        SetCarthisCadTransferWatch({});
        return run;
    }

    // Runs on the entities as read, before the transfer.
    std::function<void(const std::shared_ptr<ICadModelEntities> &)> OnRead;
    std::vector<TCadTransferSeen> Seen;
    int HostEntities = -1;
    QStringList HostTrace;
};

// The drawing the host saved against the input: entity i of the input is the entity of the
// saved drawing at the handle the transfer gave it; same kind, layer and geometry; its links
// point at the new handles of their targets; and the saved drawing holds nothing else.
// aArcDegrees: how far an arc's start and end angles may move (degrees); 1e-9 holds everything else.
// aElementIds: the drawing's links name element ids (decimal), as MicroStation keeps them.
void ExpectSameDrawing(const QJsonArray &aIn, const QJsonArray &aOut, const std::vector<TCadTransferSeen> &aSeen,
                       double aArcDegrees, bool aElementIds, bool aMasks)
{
    ASSERT_EQ(aSeen.size(), size_t(aIn.size()));
    std::map<QString, QString> newHandle; // input handle to drawing handle
    for (qsizetype i = 0; i < aIn.size(); ++i) {
        const QJsonObject in = aIn.at(i).toObject();
        newHandle[in.value(QStringLiteral("handle")).toString()] = aSeen[size_t(i)].Handle;
        const QJsonArray attribs = in.value(QStringLiteral("attribs")).toArray();
        for (qsizetype a = 0; a < attribs.size() && a < aSeen[size_t(i)].Attributes.size(); ++a)
            newHandle[attribs.at(a).toObject().value(QStringLiteral("handle")).toString()] = aSeen[size_t(i)].Attributes.at(a);
    }
    std::map<QString, QJsonObject> outByHandle;
    for (const QJsonValue &value : aOut)
        outByHandle[value.toObject().value(QStringLiteral("handle")).toString()] = value.toObject();
    // Drawing commands draw a block's attribute as a text of its own beside the reference.
    size_t attributeTexts = 0;
    for (const TCadTransferSeen &seen : aSeen)
        for (const QString &attribute : seen.Attributes)
            if (const auto text = outByHandle.find(attribute); text != outByHandle.end()) {
                EXPECT_EQ(text->second.value(QStringLiteral("kind")).toString(), QStringLiteral("text"));
                ++attributeTexts;
            }
    EXPECT_EQ(outByHandle.size(), size_t(aIn.size()) + attributeTexts) << "the saved drawing holds other entities";

    const auto mapped = [&newHandle](const QJsonArray &aLinks) {
        QStringList links;
        for (const QJsonValue &link : aLinks)
            links << newHandle[link.toString().toUpper()];
        return links;
    };
    const auto strings = [aElementIds](const QJsonArray &aArray) {
        QStringList list;
        for (const QJsonValue &value : aArray)
            list << (aElementIds ? QString::number(value.toString().toLongLong(), 16) : value.toString()).toUpper();
        return list;
    };
    for (qsizetype i = 0; i < aIn.size(); ++i) {
        const QJsonObject in = aIn.at(i).toObject();
        SCOPED_TRACE(qPrintable(QStringLiteral("%1 %2 -> %3").arg(in.value(QStringLiteral("type")).toString(),
                                                                   in.value(QStringLiteral("handle")).toString(),
                                                                   aSeen[size_t(i)].Handle)));
        const auto found = outByHandle.find(aSeen[size_t(i)].Handle);
        ASSERT_NE(found, outByHandle.end()) << "no entity of the drawing carries the handle the link gave";
        const QJsonObject &out = found->second;
        for (const char *key : {"kind", "layer", "closed"})
            EXPECT_EQ(in.value(QLatin1String(key)), out.value(QLatin1String(key))) << key;
        const QJsonArray a = in.value(QStringLiteral("geometry")).toArray(), b = out.value(QStringLiteral("geometry")).toArray();
        ASSERT_EQ(a.size(), b.size());
        const bool arc = in.value(QStringLiteral("kind")).toString() == QLatin1String("arc");
        for (qsizetype n = 0; n < a.size(); ++n)
            EXPECT_NEAR(a.at(n).toDouble(), b.at(n).toDouble(), arc && n >= 4 ? aArcDegrees : 1e-9) << "number " << n;
        if (in.contains(QStringLiteral("text"))) {
            EXPECT_EQ(in.value(QStringLiteral("text")).toString().toStdString(),
                      out.value(QStringLiteral("text")).toString().toStdString());
        }
        const QJsonArray inAttribs = in.value(QStringLiteral("attribs")).toArray();
        if (in.value(QStringLiteral("xdata")).toString().size() > 12000) {
            if (aElementIds) {
                // MicroStation keeps no string that long with an element: none arrives.
                EXPECT_EQ(out.value(QStringLiteral("xdata")).toString(), QString());
                EXPECT_FALSE(out.contains(QStringLiteral("record")));
            } else {
                // On the AutoCAD family it lives whole in a record of the drawing's dictionary,
                // named by the entity's new handle, its links at their targets' new handles.
                EXPECT_EQ(out.value(QStringLiteral("xdata")).toString(), QStringLiteral("VelmoraDictionary") + aSeen[size_t(i)].Handle);
                QString want;
                for (const QJsonValue &part : in.value(QStringLiteral("parts")).toArray()) {
                    const QJsonArray pair = part.toArray();
                    want += pair.at(0).toInt() == 1005 ? newHandle[pair.at(1).toString().toUpper()] : pair.at(1).toString();
                }
                const QString held = out.value(QStringLiteral("record")).toString();
                qsizetype differs = 0;
                while (differs < std::min(want.size(), held.size()) && want.at(differs) == held.at(differs))
                    ++differs;
                EXPECT_TRUE(held == want) << "the record holds " << held.size() << " characters, " << want.size()
                                          << " expected; they part at " << differs << ": "
                                          << held.mid(differs, 40).toStdString();
            }
        } else {
            // Every link at the new handle of its target, and nothing else; a reference also links
            // the attribute that says it repeats a value of its string ("AL=" key), at the
            // attribute's new handle.
            QStringList want = mapped(in.value(QStringLiteral("links")).toArray());
            for (qsizetype n = 0; n < inAttribs.size(); ++n)
                if (inAttribs.at(n).toObject().value(QStringLiteral("xdata")).toString().startsWith(QStringLiteral("AL=")))
                    want << aSeen[size_t(i)].Attributes.value(n);
            QStringList got = strings(out.value(QStringLiteral("links")).toArray());
            want.sort();
            got.sort();
            EXPECT_EQ(got.join(u',').toStdString(), want.join(u',').toStdString());
        }
        // The background mask of a text, as ezdxf reads it, where the run gave the model one.
        if (in.contains(QStringLiteral("mask")) || out.contains(QStringLiteral("mask"))) {
            EXPECT_EQ(aMasks && in.value(QStringLiteral("mask")).toBool(), out.value(QStringLiteral("mask")).toBool())
                << "mask";
        }
        // Each attribute at the handle the link gave it: an attribute of the reference, or a text.
        const QJsonArray outAttribs = out.value(QStringLiteral("attribs")).toArray();
        ASSERT_EQ(size_t(inAttribs.size()), size_t(aSeen[size_t(i)].Attributes.size()));
        for (qsizetype n = 0; n < inAttribs.size(); ++n) {
            const QJsonObject ia = inAttribs.at(n).toObject();
            const QString handle = aSeen[size_t(i)].Attributes.at(n);
            if (n < outAttribs.size()) {
                const QJsonObject oa = outAttribs.at(n).toObject();
                EXPECT_EQ(ia.value(QStringLiteral("tag")), oa.value(QStringLiteral("tag")));
                EXPECT_EQ(ia.value(QStringLiteral("text")), oa.value(QStringLiteral("text")));
                EXPECT_EQ(oa.value(QStringLiteral("handle")).toString().toUpper(), handle);
            } else {
                const auto text = outByHandle.find(handle);
                ASSERT_NE(text, outByHandle.end()) << "attribute " << handle.toStdString();
                EXPECT_EQ(ia.value(QStringLiteral("text")), text->second.value(QStringLiteral("text")));
            }
        }
    }
}

} // namespace

TEST_F(CarthisCadTransferTest, HelpShowsTheSynopsisTheRoadsAndTheStatuses)
{
    {
        const TCadTransferEnglish english;
        ASSERT_TRUE(english.Loaded);
        const TCarthisRun usage = RunCarthisInProcess({QStringLiteral("--help")});
        EXPECT_TRUE(usage.Out.contains(QStringLiteral("  cad-transfer  transfer a DXF drawing into a CAD host through the CAD link")))
            << qPrintable(usage.Out);
        for (const QStringList &args : {QStringList{"cad-transfer", "--help"}, QStringList{"help", "cad-transfer"},
                                        QStringList{"cad-transfer", "--cad-host", "12", "-h"}}) {
            SCOPED_TRACE(qPrintable(args.join(QLatin1Char(' '))));
            const TCarthisRun run = RunCarthisInProcess(args);
            EXPECT_EQ(run.Status, cxOk);
            EXPECT_TRUE(run.Err.isEmpty()) << qPrintable(run.Err);
            EXPECT_TRUE(run.Out.startsWith(
                QStringLiteral("Usage: Carthis cad-transfer --cad-host 12|21|2 [--entity-by-entity] [--update-relations] "
                               "[--read-back OUT.dxf] [--product NAME] [--version VERSION] [--] IN.dxf\n")))
                << qPrintable(run.Out);
            for (const char *text : {"--cad-host 12|21|2   the CAD platform the host plays",
                                     "--entity-by-entity   draw entity by entity instead of through a prepared DXF",
                                     "--read-back OUT.dxf  then save the host's drawing to this DXF file",
                                     "Exit status 1: the entities were drawn, but not all got their drawing handles; 73",
                                     "73  the output cannot be written"})
                EXPECT_TRUE(run.Out.contains(QLatin1String(text))) << text << "\n" << qPrintable(run.Out);
        }
    }
    const TCarthisRun polish = RunCarthisInProcess({QStringLiteral("help"), QStringLiteral("cad-transfer")});
    EXPECT_TRUE(polish.Out.startsWith(QStringLiteral("Użycie: Carthis cad-transfer --cad-host 12|21|2"))) << qPrintable(polish.Out);
}

TEST_F(CarthisCadTransferTest, WrongCommandLinesAndInputsFailBeforeAnythingIsDrawn)
{
    const TCadTransferEnglish english;
    ASSERT_TRUE(english.Loaded);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("brak rysunku.dxf"));
    const QString broken = dir.filePath(QStringLiteral("broken.dxf"));
    testsupport::WriteFileBytes(broken, "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nnot a number\n");
    const QString mix = CadTransferMix();

    struct Case {
        QStringList Args;
        int Status;
        QString Message;
    };
    const Case cases[] = {
        {{"cad-transfer", mix}, cxUsage, "the option --cad-host 12|21|2 is required"},
        {{"cad-transfer", "--cad-host", "13", mix}, cxUsage,
         "unknown CAD platform \"13\": the host plays 12 (AutoCAD), 21 (IntelliCAD) or 2 (MicroStation)"},
        {{"cad-transfer", "--cad-host", "50", mix}, cxUsage, "unknown CAD platform \"50\""},
        {{"cad-transfer", "--cad-host", "2", "--version", "osiem", mix}, cxUsage,
         "the CAD program's version \"osiem\" is not a number"},
        {{"cad-transfer", "--cad-host", "12"}, cxUsage, "too few arguments for \"cad-transfer\""},
        {{"cad-transfer", "--cad-host", "12", mix, mix}, cxUsage, "too many arguments for \"cad-transfer\""},
        {{"cad-transfer", "--cad-host", "12", "--entity-by-entity=1", mix}, cxUsage, "option \"--entity-by-entity\""},
        {{"cad-transfer", "--cad-host", "12", missing}, cxNoInput, "Cannot read the file \"" + missing + "\""},
        {{"cad-transfer", "--cad-host", "21", dir.path()}, cxNoInput, "Cannot read the file \"" + dir.path() + "\""},
        {{"cad-transfer", "--cad-host", "2", broken}, cxDataError, "broken.dxf\", line 8"},
        {{"cad-transfer", "--cad-host", "12", "--read-back", dir.path(), mix}, cxCantCreate,
         "Cannot write the file \"" + dir.path() + "\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.Args.join(QLatin1Char(' '))));
        bool hostMade = false;
        TCarthisCadTransferWatch watch;
        watch.HostMade = [&hostMade](TDocumentCadHost &) { hostMade = true; };
        SetCarthisCadTransferWatch(watch);
        const TCarthisRun run = RunCarthisInProcess(c.Args);
        SetCarthisCadTransferWatch({});
        EXPECT_EQ(run.Status, c.Status) << qPrintable(run.Err);
        EXPECT_TRUE(run.Err.contains(c.Message)) << qPrintable(run.Err);
        EXPECT_EQ(run.Err.contains(QStringLiteral("Usage: Carthis cad-transfer")), c.Status == cxUsage) << qPrintable(run.Err);
        EXPECT_FALSE(hostMade);
        CadTransferExpectNoHost();
    }
}

// Each road: the fixture into an empty drawing with its links updated, the drawing saved and both
// read with ezdxf. On 2 the link's handles are element ids, the drawing's handles in decimal.
TEST_F(CarthisCadTransferTest, EveryRoadBringsTheSameEntitiesWithTheirLinksAtTheNewHandles)
{
    const TCadTransferEnglish english;
    ASSERT_TRUE(english.Loaded);
    const QJsonArray in = CadTransferGeometry(CadTransferMix());
    ASSERT_EQ(in.size(), 17);
    // The DXF reader takes no background mask: the masked MTEXT of the fixture gets it in the
    // model, as an importer gives it, on the roads that draw text by text. (The host's import
    // reads a prepared DXF as that reader does, and MicroStation's merge unmasks single-line
    // texts only: a prepared DXF's mask cannot be seen in the host's drawing.)
    bool masking = false;
    OnRead = [&in, &masking](const std::shared_ptr<ICadModelEntities> &aEntities) {
        ASSERT_EQ(aEntities->Get_Count(), in.size());
        if (!masking)
            return;
        for (int i = 0; i < aEntities->Get_Count(); ++i)
            if (in.at(i).toObject().value(QStringLiteral("mask")).toBool()) {
                const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(aEntities->Item(i));
                ASSERT_NE(text, nullptr);
                text->Set_Mask(true);
            }
    };
    struct Case {
        const char *Name;
        QStringList Options;
        std::function<void(TDocumentCadHost &)> Prepare;
        bool Library;
        const char *Road;
        int Assigned = 18; // every entity and the attribute
        int Saved = 17;    // in the host's drawing
    };
    const Case cases[] = {
        // The merge makes the attribute an element of its own.
        {"12 prepared DXF", {"--cad-host", "12"}, {}, false, "through a prepared DXF", 18, 17},
        {"21 prepared DXF, links kept", {"--cad-host", "21"}, [](TDocumentCadHost &aHost) { aHost.SetKeepsXdataLinks(true); },
         false, "through a prepared DXF", 18, 17},
        {"21 prepared DXF, links not kept", {"--cad-host", "21"},
         [](TDocumentCadHost &aHost) { aHost.SetKeepsXdataLinks(false); }, false, "through a prepared DXF", 18, 17},
        {"2 library job", {"--cad-host", "2"}, {}, true, "through a prepared DXF", 18, 18},
        // The job stops at its fourth copy: it takes its three copies away, and the merge over
        // automation that follows brings every element once.
        {"2 library job failing part-way", {"--cad-host", "2"},
         [](TDocumentCadHost &aHost) { aHost.FailCall(QStringLiteral("Model.CopyElement"), 4); }, true,
         "through a prepared DXF", 18, 18},
        // Without the library beside the program the link merges over MicroStation's automation.
        {"2 automation merge", {"--cad-host", "2"}, {}, false, "through a prepared DXF", 18, 18},
        {"12 entity by entity", {"--cad-host", "12", "--entity-by-entity"}, {}, false, "entity by entity", 17, 18},
        {"21 entity by entity", {"--cad-host", "21", "--entity-by-entity"}, {}, false, "entity by entity", 17, 18},
        // MicroStation 10.10 creates elements one by one.
        {"2 elements", {"--cad-host", "2", "--version", "10.10"}, {}, false, "entity by entity", 17, 18},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Library)
            PlaceLibrary();
        masking = QLatin1String(c.Road) == QLatin1String("entity by entity");
        const QString out = TempFolder + QStringLiteral("drawing %1.dxf").arg(QLatin1String(c.Name));
        // Drawing commands insert only blocks the drawing defines: the host's drawing has the fixture's.
        const auto prepare = [&c](TDocumentCadHost &aHost) {
            const auto block = std::dynamic_pointer_cast<ICadModelBlock>(
                aHost.Drawing()->Get_Blocks()->Add(QStringLiteral("PKT_OSN")));
            block->AddCircle(TCadPoint3D{0, 0, 0}, 0.5);
            if (c.Prepare)
                c.Prepare(aHost);
        };
        // The server offered here, not by the command, tells which library jobs it ran.
        const std::shared_ptr<TCadHostServer> server = OfferCadHostServer();
        const TCarthisRun run = Transfer(QStringList{"cad-transfer"} + c.Options
                                             + QStringList{"--update-relations", "--read-back", out, CadTransferMix()},
                                         prepare);
        SetCorvaneProgramFolder(QString());
        const auto merges = std::count_if(server->LibraryCalls().cbegin(), server->LibraryCalls().cend(),
                                          [](const TCadHostLibraryCall &aCall) {
                                              return aCall.Export == QLatin1String("cvnMergePreparedDxfProc");
                                          });
        WithdrawCadHostServer();
        EXPECT_EQ(merges, c.Library ? 1 : 0) << "the library's merge job";
        EXPECT_EQ(run.Status, cxOk) << qPrintable(run.Err) << qPrintable(run.Out);
        EXPECT_TRUE(run.Err.isEmpty()) << qPrintable(run.Err);
        EXPECT_TRUE(run.Out.contains(QStringLiteral("mix.dxf: entities read: 17 ("))) << qPrintable(run.Out);
        EXPECT_TRUE(run.Out.contains(QStringLiteral("entities transferred: 17, %1 (").arg(QLatin1String(c.Road))))
            << qPrintable(run.Out);
        EXPECT_TRUE(run.Out.contains(QStringLiteral("handles assigned: %1, not drawn: 0, failed commands: 0").arg(c.Assigned)))
            << qPrintable(run.Out);
        // The attribute as a text of its own (drawing commands, the design-file merge): one entity more.
        EXPECT_TRUE(run.Out.contains(QStringLiteral("the host's drawing saved, entities: %1 (").arg(c.Saved)))
            << qPrintable(run.Out);
        EXPECT_EQ(HostEntities, c.Saved);
        if (c.Options.at(1) == QLatin1String("2"))
            for (TCadTransferSeen &seen : Seen) {
                seen.Handle = QString::number(seen.Handle.toLongLong(), 16).toUpper();
                for (QString &attribute : seen.Attributes)
                    attribute = QString::number(attribute.toLongLong(), 16).toUpper();
            }
        // Drawing commands carry an arc's angles to about 1e-7 degrees (not to the 1e-9 of the rest).
        ExpectSameDrawing(in, CadTransferGeometry(out), Seen,
                          QLatin1String(c.Road) == QLatin1String("entity by entity") ? 1e-6 : 1e-9,
                          c.Options.at(1) == QLatin1String("2"), masking);
        CadTransferExpectNoHost();
    }
}

// A host that leaves one object of the merge out: the link says so, no entity gets a handle, and
// the command ends with the status of a transfer that did not assign every handle.
TEST_F(CarthisCadTransferTest, AHostDroppingAnObjectAssignsNoHandleAndEndsWithStatusOne)
{
    const TCadTransferEnglish english;
    ASSERT_TRUE(english.Loaded);
    const TCarthisRun run = Transfer({"cad-transfer", "--cad-host", "12", "--update-relations", CadTransferMix()},
                                     [](TDocumentCadHost &aHost) { aHost.SetImportDropsObject(3); });
    EXPECT_EQ(run.Status, cxPartial) << qPrintable(run.Err);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("not every one got a drawing handle"))) << qPrintable(run.Err);
    EXPECT_TRUE(run.Out.contains(QStringLiteral("handles assigned: 0,"))) << qPrintable(run.Out);
    EXPECT_EQ(HostEntities, 16);
    // The entities keep the handles the prepared DXF gave them, in a row, none the drawing's.
    ASSERT_EQ(Seen.size(), size_t(17));
    for (size_t i = 1; i < Seen.size(); ++i)
        EXPECT_GT(Seen[i].Handle.toLongLong(nullptr, 16), Seen[i - 1].Handle.toLongLong(nullptr, 16));
    CadTransferExpectNoHost();
}

// A run talks to the CAD program it plays through a temporary folder of its own, gone when the run
// ends: files that another run of the user holds under the same fixed names in the user's folder
// (here a parameter file and an end file that cannot be written over) leave its merge untouched.
TEST_F(CarthisCadTransferTest, EachRunTalksToItsHostThroughATemporaryFolderOfItsOwn)
{
    const TCadTransferEnglish english;
    ASSERT_TRUE(english.Loaded);
    PlaceLibrary();
    const QString shared = PlatformUserTempFolder();
    ASSERT_FALSE(shared.isEmpty());
    for (const QString &name : {DxfMergeParameterFileName, DxfMergeResultFileName})
        ASSERT_TRUE(QDir().mkpath(shared + name));
    const std::shared_ptr<TCadHostServer> server = OfferCadHostServer();
    QString during;
    const TCarthisRun run = Transfer({"cad-transfer", "--cad-host", "2", "--update-relations", CadTransferMix()}, {},
                                     [&during] { during = GetTempDir(); });
    // The library's merge job ran and found its parameter file: it answered without an error.
    const auto merges = std::count_if(server->LibraryCalls().cbegin(), server->LibraryCalls().cend(),
                                      [](const TCadHostLibraryCall &aCall) {
                                          return aCall.Export == QLatin1String("cvnMergePreparedDxfProc") &&
                                                 aCall.ResultCode == 0;
                                      });
    WithdrawCadHostServer();
    for (const QString &name : {DxfMergeParameterFileName, DxfMergeResultFileName})
        QDir(shared + name).removeRecursively();
    EXPECT_EQ(run.Status, cxOk) << qPrintable(run.Err);
    EXPECT_EQ(merges, 1) << "the library's merge job";
    // The job merged: no merge over automation followed, which would open the file a second time.
    EXPECT_EQ(HostTrace.filter(QStringLiteral("OpenDesignFileForProgram")).size(), 1) << qPrintable(HostTrace.join(QLatin1Char('\n')));
    EXPECT_TRUE(run.Out.contains(QStringLiteral("handles assigned: 18,"))) << qPrintable(run.Out);
    EXPECT_EQ(HostEntities, 18);
    ASSERT_FALSE(during.isEmpty());
    EXPECT_NE(during, shared);
    EXPECT_FALSE(QFileInfo::exists(during)) << "removed with the run";
    EXPECT_EQ(PlatformUserTempFolder(), shared) << "the user's folder again after the run";
}

// A drawing without entities has nothing to draw: every road ends done without touching the host's
// drawing, and says there was nothing to transfer rather than that the transfer failed.
TEST_F(CarthisCadTransferTest, ADrawingWithoutEntitiesIsDoneWithNothingDrawn)
{
    const TCadTransferEnglish english;
    ASSERT_TRUE(english.Loaded);
    const QString empty = TempFolder + QStringLiteral("empty.dxf");
    testsupport::WriteFileBytes(empty, "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF\n");
    for (const QStringList &road : {QStringList{"12"}, QStringList{"21"}, QStringList{"2"}, QStringList{"12", "--entity-by-entity"}}) {
        SCOPED_TRACE(qPrintable(road.join(QLatin1Char(' '))));
        const TCarthisRun run = Transfer(QStringList{"cad-transfer", "--update-relations", "--cad-host"} + road + QStringList{empty});
        EXPECT_EQ(run.Status, cxOk) << qPrintable(run.Err);
        EXPECT_TRUE(run.Err.isEmpty()) << qPrintable(run.Err);
        EXPECT_TRUE(run.Out.contains(QStringLiteral("entities transferred: 0, nothing to transfer ("))) << qPrintable(run.Out);
        EXPECT_EQ(HostEntities, 0);
        EXPECT_TRUE(HostTrace.filter(QRegularExpression(QStringLiteral("Import|merge|OpenDesignFile"), QRegularExpression::CaseInsensitiveOption)).isEmpty()) << qPrintable(HostTrace.join(QLatin1Char('\n')));
        CadTransferExpectNoHost();
    }
}

// MicroStation creating elements one by one meets a block reference whose cell no library holds:
// its error ends the run. What was drawn before keeps the drawing's handles, so the command says
// that not every entity got one, not that the transfer failed, and gives MicroStation's error.
TEST_F(CarthisCadTransferTest, AnElementRunEndingPartWayEndsWithStatusOneAndTheError)
{
    const TCadTransferEnglish english;
    ASSERT_TRUE(english.Loaded);
    const TCarthisRun run =
        Transfer({"cad-transfer", "--cad-host", "2", "--version", "10.10", "--update-relations", CadTransferMix()});
    EXPECT_EQ(run.Status, cxPartial) << qPrintable(run.Err);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("the cell library has no cell \"PKT_OSN\""))) << qPrintable(run.Err);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("not every one got a drawing handle"))) << qPrintable(run.Err);
    EXPECT_FALSE(run.Err.contains(QStringLiteral("the transfer failed"))) << qPrintable(run.Err);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("handles assigned: (\\d+), not drawn: 0, failed commands: (\\d+)")).match(run.Out);
    ASSERT_TRUE(m.hasMatch()) << qPrintable(run.Out);
    EXPECT_GT(m.captured(1).toInt(), 0);
    EXPECT_EQ(m.captured(1).toInt() + m.captured(2).toInt(), 17);
    EXPECT_EQ(HostEntities, m.captured(1).toInt());
    CadTransferExpectNoHost();
}

// IntelliCAD not keeping links, its LISP refused: the entities are drawn with the drawing's
// handles, but the links in the drawing still name the file's; the command says so, not that
// handles are missing, and ends with status 1.
TEST_F(CarthisCadTransferTest, LinksTheDrawingDidNotTakeEndWithStatusOne)
{
    const TCadTransferEnglish english;
    ASSERT_TRUE(english.Loaded);
    const struct {
        const char *Host;
        QStringList Refused;
        const char *Assigned;
    } cases[] = {
        // Seventeen entities and the attribute of a block reference.
        {"21", {"Document.EvaluateLispExpression", "Document.SendCommand", "Application.RunCommand"}, "18"},
        // MicroStation keeps each attribute as an element of its own; neither the library's job
        // nor the element-by-element road may write extended data.
        {"2", {"Element.SetXData"}, "18"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Host);
        const TCarthisRun run = Transfer({"cad-transfer", "--cad-host", c.Host, "--update-relations", CadTransferMix()},
                                         [&c](TDocumentCadHost &aHost) {
                                             aHost.SetKeepsXdataLinks(false);
                                             for (const QString &call : c.Refused)
                                                 aHost.FailCall(call, 0);
                                         });
        EXPECT_EQ(run.Status, cxPartial) << qPrintable(run.Err);
        EXPECT_TRUE(run.Err.contains(QStringLiteral("the links in the drawing were not updated"))) << qPrintable(run.Err);
        EXPECT_FALSE(run.Err.contains(QStringLiteral("not every one got a drawing handle"))) << qPrintable(run.Err);
        EXPECT_TRUE(run.Out.contains(QStringLiteral("handles assigned: %1,").arg(QLatin1String(c.Assigned))))
            << qPrintable(run.Out);
        CadTransferExpectNoHost();
    }
}

// Block references whose attributes carry strings of their own ("AT=NUMER;ID=...") and are named
// by the "LINK=" of a polyline and of a circle: each attribute arrives with its string at the
// handle the link gave it, both links at the attributes' new handles. On the AutoCAD family the
// handles are computed from the model space though the attributes and their SEQENDs take handles
// between the references': the drawing is not read back.
TEST_F(CarthisCadTransferTest, AttributesArriveWithTheirStringsAndTheLinksNamingThem)
{
    const TCadTransferEnglish english;
    ASSERT_TRUE(english.Loaded);
    const QString fixture = testsupport::DataPath(QStringLiteral("cadlink/transfer/attributes.dxf"));
    const QJsonArray in = CadTransferGeometry(fixture);
    ASSERT_EQ(in.size(), 5);
    struct Case {
        const char *Name;
        QStringList Options;
        std::function<void(TDocumentCadHost &)> Prepare;
        bool ReadBack;
    };
    const Case cases[] = {
        {"12", {"--cad-host", "12"}, {}, false},
        {"21, links kept", {"--cad-host", "21"}, [](TDocumentCadHost &aHost) { aHost.SetKeepsXdataLinks(true); }, false},
        {"21, links not kept", {"--cad-host", "21"}, [](TDocumentCadHost &aHost) { aHost.SetKeepsXdataLinks(false); },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString out = TempFolder + QStringLiteral("attributes %1.dxf").arg(QLatin1String(c.Name));
        const TCarthisRun run = Transfer(QStringList{"cad-transfer"} + c.Options
                                             + QStringList{"--update-relations", "--read-back", out, fixture},
                                         c.Prepare);
        EXPECT_EQ(run.Status, cxOk) << qPrintable(run.Err) << qPrintable(run.Out);
        EXPECT_TRUE(run.Out.contains(QStringLiteral("handles assigned: 7, not drawn: 0, failed commands: 0")))
            << qPrintable(run.Out);
        EXPECT_EQ(HostTrace.filter(QStringLiteral("LISP entity dump")).isEmpty(), !c.ReadBack)
            << qPrintable(HostTrace.join(u'\n'));
        const QJsonArray saved = CadTransferGeometry(out);
        ExpectSameDrawing(in, saved, Seen, 1e-9, false, false);
        // The polyline names the first attribute, the circle the second.
        ASSERT_EQ(Seen.size(), size_t(5));
        ASSERT_EQ(Seen[0].Attributes.size(), 1);
        ASSERT_EQ(Seen[3].Attributes.size(), 1);
        std::map<QString, QJsonObject> byHandle;
        for (const QJsonValue &value : saved)
            byHandle[value.toObject().value(QStringLiteral("handle")).toString()] = value.toObject();
        EXPECT_EQ(byHandle[Seen[1].Handle].value(QStringLiteral("links")).toArray(), QJsonArray{Seen[0].Attributes.at(0)});
        EXPECT_EQ(byHandle[Seen[4].Handle].value(QStringLiteral("links")).toArray(), QJsonArray{Seen[3].Attributes.at(0)});
        for (const auto &[reference, id] : {std::pair{0, "ID=501"}, std::pair{3, "ID=502"}}) {
            const QJsonArray attribs = byHandle[Seen[size_t(reference)].Handle].value(QStringLiteral("attribs")).toArray();
            ASSERT_EQ(attribs.size(), 1);
            const QString xdata = attribs.at(0).toObject().value(QStringLiteral("xdata")).toString();
            EXPECT_EQ(attribs.at(0).toObject().value(QStringLiteral("tag")).toString(), QStringLiteral("NUMER"));
            EXPECT_EQ(xdata, QLatin1String(id));
        }
        CadTransferExpectNoHost();
    }
}

// A transfer that fails (the host has ended, or takes nothing of the prepared DXF) and a drawing that cannot be
// saved after the transfer end with 73, also after a transfer that left handles unassigned (1
// promises a written output); each says so on standard error. Every time printed is a number of
// seconds with a point and three decimals, whatever the locale.
TEST_F(CarthisCadTransferTest, FailedTransfersAndReadBacksEndWithTheirStatusAndTimesAreNumbers)
{
    const TCadTransferEnglish english;
    ASSERT_TRUE(english.Loaded);
    const QString out = TempFolder + QStringLiteral("read back.dxf");
    const auto gone = [](TDocumentCadHost &aHost) { aHost.Vanish(); };
    // Neither the import nor the block inserts that stand in for it take the prepared DXF.
    const auto refusesMerge = [](TDocumentCadHost &aHost) {
        aHost.FailCall(QStringLiteral("Document.Import"), 0);
        aHost.FailCall(QStringLiteral("ModelSpace.InsertBlock"), 0);
        aHost.FailCall(QStringLiteral("Document.SendCommand"), 0);
    };
    const auto dropOne = [](TDocumentCadHost &aHost) { aHost.SetImportDropsObject(3); };
    // A folder where the drawing is to be saved, made after the command checked the target.
    const auto folderAtTarget = [out] { ASSERT_TRUE(QDir().mkpath(out)); };
    struct Case {
        const char *Name;
        std::function<void(TDocumentCadHost &)> Prepare;
        std::function<void()> After;
        int Status;
        QStringList Told; // on standard error
    };
    const QString transferFailed = QStringLiteral("the transfer failed; no entity was given a drawing handle");
    const QString notEvery = QStringLiteral("not every one got a drawing handle");
    const QString cannotWrite = QStringLiteral("Cannot write the file \"%1\": ").arg(out);
    const Case cases[] = {
        {"all well", {}, {}, cxOk, {}},
        {"the host has ended", gone, {}, cxCantCreate, {transferFailed}},
        {"the host refuses the merge", refusesMerge, {}, cxCantCreate, {transferFailed}},
        {"the drawing cannot be saved", {}, folderAtTarget, cxCantCreate, {cannotWrite}},
        {"handles unassigned, the drawing cannot be saved", dropOne, folderAtTarget, cxCantCreate,
         {notEvery, cannotWrite}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(out).removeRecursively();
        QFile::remove(out);
        const TCarthisRun run = Transfer({"cad-transfer", "--cad-host", "12", "--update-relations", "--read-back", out,
                                          CadTransferMix()},
                                         c.Prepare, c.After);
        EXPECT_EQ(run.Status, c.Status) << qPrintable(run.Err) << qPrintable(run.Out);
        for (const QString &told : c.Told)
            EXPECT_TRUE(run.Err.contains(told)) << qPrintable(told) << "\n" << qPrintable(run.Err);
        EXPECT_EQ(run.Err.isEmpty(), c.Told.isEmpty()) << qPrintable(run.Err);
        EXPECT_EQ(run.Err.contains(transferFailed), c.Told.contains(transferFailed)) << qPrintable(run.Err);
        // The drawing is saved after a failed transfer too: it shows what reached the host.
        const bool saved = !c.After;
        EXPECT_EQ(run.Out.contains(QStringLiteral("the host's drawing saved")), saved) << qPrintable(run.Out);
        EXPECT_EQ(QFileInfo(out).isFile(), saved);
        // Each line that ends in a time ends in "(S.sss s)".
        const QStringList lines = run.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QRegularExpression time(QStringLiteral("\\((\\d+\\.\\d{3}) s\\)"));
        int times = 0;
        for (const QString &line : lines) {
            const QRegularExpressionMatch m = time.match(line);
            if (!m.hasMatch()) {
                EXPECT_FALSE(line.contains(QStringLiteral(" s)"))) << qPrintable(line);
                continue;
            }
            ++times;
            bool number = false;
            EXPECT_GE(m.captured(1).toDouble(&number), 0.0);
            EXPECT_TRUE(number) << qPrintable(line);
        }
        EXPECT_EQ(times, saved ? 3 : 2) << qPrintable(run.Out);
        EXPECT_TRUE(run.Out.contains(QStringLiteral("mix.dxf: entities read: 17 ("))) << qPrintable(run.Out);
        CadTransferExpectNoHost();
    }
    QDir(out).removeRecursively();
}
