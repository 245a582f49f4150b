// The editor of one process as the link's platform 50 in another: the test program starts itself
// again as a child that publishes a scripted editor (the case CadLinkRunningEditorChild.Serve,
// which does nothing unless started so), and drives it through the link's routines. The child
// prints every call its editor received; the parent compares them after the child has ended.
#include "AutomationRuntime.h"
#include "CadCommandChannel.h"
#include "CadCommandState.h"
#include "CadCoordinateDump.h"
#include "CadLinkRunningEditor.h"
#include "CadLinkTestSupport.h"
#include "CadPointInput.h"
#include "CadViews.h"
#include "Corvane.h"
#include "RunningEditorTestSupport.h"
#include "RunningObjects.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <unistd.h>

using namespace cadlinktest;

namespace {

// The first variable carries the ProgId and marks the process as the child; the second, when it is
// set, gives the one user id the server accepts.
const char *RunningEditorChildVariable = "CARTHIS_RUNNING_EDITOR_CHILD";
const char *RunningEditorUidVariable = "CARTHIS_RUNNING_EDITOR_UID";

// The child: publishes the scripted editor and serves until it is killed.
std::shared_ptr<TPickingEditorApplication> MakeServedEditorApplication()
{
    auto app = TPickingEditorApplication::CreatePicking();
    // One point only: the first pick consumes it, and the second finds the script empty, which the
    // test uses as a cancelled pick.
    app->Points.push_back(TCadPoint3D{5600000.5, 7500000.25, 0});
    const std::shared_ptr<ICadModelEntities> space = app->Document->Get_ModelSpace();
    // The two vertices are the corners of the box that the zoom to "2B" must produce: 10, 20 to
    // 14, 26.
    const auto line = space->Add3DPoly(TCadPoint3DArray{TCadPoint3D{10, 20, 0}, TCadPoint3D{14, 26, 0}});
    line->Set_Handle(QStringLiteral("2B"));
    const auto text = space->AddText(QStringLiteral("Działka 12/3"), TCadPoint3D{100, 200, 5}, 1.5);
    text->Set_Handle(QStringLiteral("2C"));
    text->Set_LayerName(QStringLiteral("OPIS"));
    return app;
}

// Selections reach the editor provider, not its application: printed as they come.
class TPrintingEditor : public TRecordingEditor
{
public:
    // The stream is held by reference, so it has to outlive the editor.
    explicit TPrintingEditor(QTextStream &aOut) : FOut(aOut) {}
    int SelectEditorEntitiesByHandles(const QStringList &aHandles) override
    {
        // The base class does the selection and appends the call to its list, so it must run
        // before the last entry is printed. The flush matters because the child is killed, and
        // text still in its buffer would be lost.
        const int found = TRecordingEditor::SelectEditorEntitiesByHandles(aHandles);
        FOut << "CALL Editor " << Calls.last() << '\n';
        FOut.flush();
        return found;
    }

private:
    QTextStream &FOut;
};

class CadLinkRunningEditorTest : public CadLinkTest
{
protected:
    void SetUp() override
    {
        CadLinkTest::SetUp();
        // The process id in the ProgId keeps test programs running at the same time from
        // publishing or finding each other's editor.
        ProgId = QStringLiteral("Carthis.TestEditor.%1").arg(QCoreApplication::applicationPid());
    }
    void TearDown() override
    {
        SetCadLinkEditor(nullptr);
        // Covers tests that stopped before EndChild; without it the child would go on serving in
        // its event loop.
        if (Child.state() != QProcess::NotRunning) {
            Child.kill();
            Child.waitForFinished();
        }
        CadLinkTest::TearDown();
    }
    // Starts the child and waits for its "READY" line; aUid is the peer user it accepts.
    void StartChild(const QString &aUid = QString())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(RunningEditorChildVariable), ProgId);
        if (!aUid.isEmpty())
            environment.insert(QString::fromLatin1(RunningEditorUidVariable), aUid);
        Child.setProcessEnvironment(environment);
        Child.setProcessChannelMode(QProcess::SeparateChannels);
        // The program starts itself with a filter, so the child runs the serving case alone and
        // not the tests that would start further children.
        Child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=CadLinkRunningEditorChild.Serve")});
        ASSERT_TRUE(Child.waitForStarted());
        // The test framework prints its own lines first and a read may end in the middle of a
        // line, so the output is gathered and searched as a whole. An assertion here leaves only
        // this helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        while (!ChildOutput.contains("READY\n")) {
            ASSERT_TRUE(Child.waitForReadyRead(30000)) << ChildOutput.constData();
            ChildOutput += Child.readAllStandardOutput();
        }
    }
    // Ends the child and gives the calls it printed.
    QStringList EndChild()
    {
        // The child never leaves its event loop by itself. Every call was flushed when it was
        // printed, so what remains in the pipe after the kill is complete and is read here.
        Child.kill();
        Child.waitForFinished();
        ChildOutput += Child.readAllStandardOutput();
        QStringList calls;
        // Only lines with the "CALL " mark count, which drops the framework's output and "READY";
        // mid(5) cuts off the five characters of the mark.
        for (const QString &line : QString::fromUtf8(ChildOutput).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("CALL ")))
                calls << line.mid(5);
        return calls;
    }
    void UseRemoteEditor()
    {
        SetCadLinkEditor(CreateRemoteCadLinkEditor(ProgId));
        CadPlatform = cadRvxCad;
        CadInteractive = false;
    }

    QString ProgId;
    QProcess Child;
    QByteArray ChildOutput;
};

} // namespace

TEST(CadLinkRunningEditorChild, Serve)
{
    const QString progId = qEnvironmentVariable(RunningEditorChildVariable);
    if (progId.isEmpty())
        GTEST_SKIP() << "started only as the child of CadLinkRunningEditorTest";
    QTextStream out(stdout);
    auto editor = std::make_shared<TPrintingEditor>(out);
    auto app = MakeServedEditorApplication();
    // Flushed call by call for the same reason as in the printing editor: a killed process does
    // not write out its buffers.
    app->Sink = [&out](const QString &aCall) {
        out << "CALL " << aCall << '\n';
        out.flush();
    };
    editor->Application = app;
    TRunningObjectServer server(progId, CreateRunningEditorObject(editor), RunningEditorMethods());
    bool ok = false;
    // An unset variable converts to no number, ok stays false, and the server keeps its own rule
    // for accepted users.
    const uint uid = qEnvironmentVariable(RunningEditorUidVariable).toUInt(&ok);
    if (ok)
        server.SetAcceptedUid(uid);
    // "READY" may be printed only once the server listens; otherwise the parent could look for the
    // editor before it can be found.
    ASSERT_TRUE(server.Listen());
    out << "READY\n";
    out.flush();
    QCoreApplication::exec(); // until the parent kills this process
}

TEST_F(CadLinkRunningEditorTest, PicksZoomsFollowsLinksAndReadsSelectedTexts)
{
    ASSERT_NO_FATAL_FAILURE(StartChild());
    UseRemoteEditor();

    double y = 0, x = 0, z = 0;
    // The link's routines take y before x, while the editor's points are x first. The scripted
    // 5600000.5 must therefore arrive in x and 7500000.25 in y.
    EXPECT_EQ(GetCadPoint(QStringLiteral("Wskaż punkt:"), y, x, z), 1);
    EXPECT_DOUBLE_EQ(x, 5600000.5);
    EXPECT_DOUBLE_EQ(y, 7500000.25);
    // No point is left in the script: the pick is cancelled.
    EXPECT_EQ(GetCadPoint(QStringLiteral("Wskaż punkt:"), y, x, z), 0);

    EXPECT_EQ(ZoomCadCenter(7500000.25, 5600000.5, 0, 1), 1);
    // CadNoHeight reaches the editor as height 0.00, as the expected call list shows.
    EXPECT_EQ(SendCadDataPoint(200.0, 100.0, CadNoHeight), 1);
    ZoomToLinkedObject(QStringLiteral("2B"), true, true, true);
    ZoomToLinkedObject(QStringLiteral("FF"), true, true, true);

    QString texts;
    // The routine returns the path of a file it wrote, not the texts themselves, so the test reads
    // that file and removes it.
    EXPECT_EQ(DumpUstnElementCoordinates(texts, 2, 1), 1);
    ASSERT_FALSE(texts.isEmpty());
    QFile file(texts);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray dumped = file.readAll();
    file.close();
    QFile::remove(texts);
    // The file holds single-byte text: the Polish letter is the one byte B3, where UTF-8 would
    // need two. Each text gives two lines, first coordinates, layer and handle, then the content,
    // both ended by CR LF.
    EXPECT_EQ(dumped, QByteArray("100.000000 200.000000 5.000000 OPIS 2C\r\nDzia\xb3ka 12/3\r\n"));

    // Calls outside the marshalled set are refused on both sides.
    const TAutomationRef object = GetActiveOleObject(ProgId);
    QVariantList none;
    EXPECT_THROW(object->Invoke(QStringLiteral("Quit"), none), EOleError);
    EXPECT_THROW(object->GetProperty(QStringLiteral("ActiveDocument")), EOleError);
    EXPECT_THROW(CadLinkEditorApplication()->Get_ActiveDocument(), EOleError);

    // The calls can be compared only after the child has ended, and the checks further down rely
    // on the editor being gone from here on.
    const QStringList calls = EndChild();
    const QStringList expected{
        QStringLiteral("GetPoint Wskaż punkt:"),
        QStringLiteral("GetPoint Wskaż punkt:"),
        QStringLiteral("ZoomCenter 5600000.50 7500000.25 0.00 1.00"),
        QStringLiteral("SendDataPoint 100.00 200.00 0.00"),
        QStringLiteral("ZoomWindow 10.00 20.00 14.00 26.00"),
        QStringLiteral("Prompt |Wykonany zoom do obiektu."),
        QStringLiteral("Editor select 2B"),
        QStringLiteral("GetSelectedEntitiesDocument"),
    };
    // Takes out the prompt about the handle "FF", so its wording is not fixed by this test; that
    // it was shown is checked by the count of two prompts.
    QStringList withoutMissing;
    for (const QString &call : calls)
        if (!call.startsWith(QLatin1String("Prompt |")) || call.contains(QLatin1String("Wykonany")))
            withoutMissing << call;
    EXPECT_EQ(withoutMissing, expected) << qPrintable(calls.join(QLatin1Char('\n')));
    // The missing handle was told on the prompt.
    EXPECT_EQ(calls.filter(QStringLiteral("Prompt |")).size(), 2) << qPrintable(calls.join(QLatin1Char('\n')));

    // Carthis gone: the editor is not running.
    EXPECT_EQ(CadLinkEditorApplication(), nullptr);
    EXPECT_EQ(GetCadPoint(QStringLiteral("Wskaż punkt:"), y, x, z), 0);
    EXPECT_THROW(GetActiveOleObject(ProgId), EOleError);
    // The earlier calls ran without interaction and added no text. Switched on now, the failed
    // connection has to give exactly one "not running" text.
    CadInteractive = true;
    ConnectCad();
    EXPECT_EQ(NotRunningTexts.size(), 1);
    EXPECT_FALSE(CadConnected);
}

TEST_F(CadLinkRunningEditorTest, PeerOfAnotherUserIsRefused)
{
    // The child accepts only a user id one above the parent's, so the parent is a foreign user to
    // it. The object can still be obtained; it is the call on it that raises.
    ASSERT_NO_FATAL_FAILURE(StartChild(QString::number(getuid() + 1)));
    const TAutomationRef object = GetActiveOleObject(ProgId);
    QVariantList args{QStringLiteral("Wskaż punkt:")};
    EXPECT_THROW(object->Invoke(QStringLiteral("GetPoint"), args), EOleError);
    UseRemoteEditor();
    double y = 0, x = 0, z = 0;
    EXPECT_EQ(GetCadPoint(QStringLiteral("Wskaż punkt:"), y, x, z), 0);
    // An empty list shows that the refused calls were stopped before they reached the editor.
    EXPECT_TRUE(EndChild().isEmpty());
}
