// Many sections in the section window: the wizard's numbered files filled from the drawing, the
// question before existing files are replaced, drawing the new files side by side, and the runs
// over chosen files that pass over files that are not section files.
#include "CrossSectionEditors.h"
#include "CrossSectionFrm.h"
#include "CrossSectionMultiple.h"

#include "CadLinkTestSupport.h"
#include "RecordingCadLink.h"

#include "CadModelImpl.h"
#include "CadModelImplDocument.h"
#include "CadModelImplNew.h"
#include "common/StdDialogs.h"
#include "common/ui/SimpleGrid.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Answers the window's own save question with No (the hidden window's document is thrown away)
// and every other question with Answer.
class TMultiTestClient : public cadlinktest::TRecordingClientApplication
{
public:
    int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) override
    {
        if (Msg.contains(QStringLiteral("zapisać zmiany")))
            return mrNo;
        return TRecordingClientApplication::MessageDlg(Msg, DlgType, Buttons, HelpCtx);
    }
};

class TMultiTestWindow : public ICrossSectionEditorWindow
{
public:
    bool IsAlive() override { return true; }
    std::shared_ptr<ICadModelApplication> Application() override { return App; }
    std::shared_ptr<ICadModelDocument> Document() override { return Doc; }
    void SetDocument(const std::shared_ptr<ICadModelDocument> &aDocument) override { Doc = aDocument; }
    void NewDrawing() override { Doc = CmDocument::Create(); }
    bool IsShown() override { return Shown; }
    void Show() override { Shown = true; }
    void RefreshLists() override {}

    std::shared_ptr<testsupport::TRecordingCadApplication> App =
        std::make_shared<testsupport::TRecordingCadApplication>();
    std::shared_ptr<ICadModelDocument> Doc = CmDocument::Create();
    bool Shown = false;
};

class TMultiTestEditors : public ICrossSectionEditors
{
public:
    std::shared_ptr<ICrossSectionEditorWindow> CreateEditorWindow(bool) override
    {
        Window = std::make_shared<TMultiTestWindow>();
        return Window;
    }
    std::shared_ptr<TMultiTestWindow> Window;
};

class CrossSectionMultipleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        SetCadClientApplication(Client);
        SetCrossSectionEditors(Editors);
        Frm = NewWindow();
        // The section template: the default table with its height and distance columns named.
        Frm->EditColH0->setText(Frm->StG2->Cells(5, 0));
        Frm->EditColDist->setText(Frm->StG2->Cells(4, 0));
        Template = Dir.filePath(QStringLiteral("szablon.prt"));
        ASSERT_TRUE(Frm->WriteProjectFile(Template));
    }
    TCrossSectionFrm *NewWindow()
    {
        auto *frm = new TCrossSectionFrm(nullptr, false);
        frm->setAttribute(Qt::WA_DeleteOnClose, false);
        frm->ProjDir = Dir.path() + QStringLiteral("/");
        return frm;
    }
    // One wizard run in a new hidden window, as the main window makes it.
    QStringList Run()
    {
        std::unique_ptr<TCrossSectionFrm> frm(NewWindow());
        return CreateMultipleCrossSections(*frm, ThreeLines());
    }
    void TearDown() override
    {
        delete Frm;
        SetCrossSectionEditors(nullptr);
        SetCadClientApplication(nullptr);
        SetSectionFilesChooser({});
        SetSectionReportOpener({});
    }
    TCrossSectionWizardArgs ThreeLines()
    {
        TCrossSectionWizardArgs args;
        const auto lines = NewCmObject<CmEntities>();
        lines->AddPolyline({{0, 0, 101.7}, {10, 0, 102.2}});
        lines->AddPolyline({{0, 20, 0}, {10, 20, 103}});
        lines->AddPolyline({{0, 40, 104}, {10, 40, 105}});
        args.LocationEntities = lines;
        const auto terrain = NewCmObject<CmEntities>();
        terrain->Add3DPoly({{4, -1, 110}, {4, 1, 112}}); // crosses the first line at (4, 0), height 111
        args.MainSectionData3dEntities = terrain;
        args.UseTalvane = true;
        args.TemplateFilePath = Template;
        return args;
    }
    QStringList Column(int aCol)
    {
        QStringList out;
        Frm->UpdatePointCount();
        for (int r = 1; r <= Frm->ptcount; ++r)
            out << Frm->StG2->Cells(aCol, r);
        return out;
    }

    QTemporaryDir Dir;
    std::shared_ptr<TMultiTestClient> Client = std::make_shared<TMultiTestClient>();
    std::shared_ptr<TMultiTestEditors> Editors = std::make_shared<TMultiTestEditors>();
    TCrossSectionFrm *Frm = nullptr;
    QString Template;
};

} // namespace

TEST_F(CrossSectionMultipleTest, LinesMakeNumberedFilesFilledFromTheDrawing)
{
    const QStringList created = Run();
    EXPECT_EQ(created, (QStringList{"001.prt", "002.prt", "003.prt"}));
    for (const QString &name : created)
        EXPECT_TRUE(TCrossSectionFrm::IsSectionFile(Frm->ProjDir + name)) << name.toStdString();
    EXPECT_TRUE(Client->Messages.empty());

    ASSERT_TRUE(Frm->OpenFile(Frm->ProjDir + QStringLiteral("001.prt"), false));
    Frm->ResolveColumns();
    EXPECT_EQ(Frm->Edit6->text(), QStringLiteral("1"));
    EXPECT_EQ(Column(Frm->ColNr), (QStringList{"=", "x", "="}));
    EXPECT_EQ(Column(Frm->ColY), (QStringList{"0.00", "4.00", "10.00"}));
    EXPECT_EQ(Column(Frm->ColH0), (QStringList{"101.70", "111.00", "102.20"}));
    EXPECT_EQ(Frm->VEpp->text(), QStringLiteral("100"));
    // A vertex without height leaves its elevation empty.
    ASSERT_TRUE(Frm->OpenFile(Frm->ProjDir + QStringLiteral("002.prt"), false));
    Frm->ResolveColumns();
    EXPECT_EQ(Column(Frm->ColH0), (QStringList{"", "103.00"}));

    // The sections went to one drawing of the editor, shown at the end, without a failure.
    ASSERT_TRUE(Editors->Window);
    EXPECT_TRUE(Editors->Window->Shown);
    EXPECT_TRUE(Client->Messages.empty());
}

namespace
{

// The window's menu command under a top-level menu, by their captions.
QAction *SectionMenuItem(TCrossSectionFrm &aForm, const char *aMenu, const char *aItem)
{
    for (QAction *top : aForm.menuBar()->actions())
        if (top->text() == QString::fromUtf8(aMenu) && top->menu())
            for (QAction *item : top->menu()->actions())
                if (item->text() == QString::fromUtf8(aItem))
                    return item;
    return nullptr;
}

} // namespace

TEST_F(CrossSectionMultipleTest, ExistingFilesAreReplacedOnlyWhenTheUserSaysSo)
{
    ASSERT_EQ(Run().size(), 3);
    // A stray higher number in the folder: No goes on after it.
    QFile::copy(Frm->ProjDir + QStringLiteral("001.prt"), Frm->ProjDir + QStringLiteral("007.prt"));
    Client->Answer = mrNo;
    EXPECT_EQ(Run(), (QStringList{"008.prt", "009.prt", "010.prt"}));
    ASSERT_EQ(Client->Messages.size(), 1u);
    EXPECT_EQ(Client->Messages[0].DlgType, TMsgDlgType::mtConfirmation);

    const QByteArray before = [&] {
        QFile f(Frm->ProjDir + QStringLiteral("002.prt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    Client->Answer = mrCancel;
    EXPECT_TRUE(Run().isEmpty());
    QFile after(Frm->ProjDir + QStringLiteral("002.prt"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);

    Client->Answer = mrYes;
    EXPECT_EQ(Run(), (QStringList{"001.prt", "002.prt", "003.prt"}));
    EXPECT_EQ(Client->Messages.size(), 3u);
}

TEST_F(CrossSectionMultipleTest, RunsOverChosenFilesPassOverOtherFilesAndListThem)
{
    ASSERT_EQ(Run().size(), 3);
    {
        QFile other(Frm->ProjDir + QStringLiteral("notatki.prt"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("to nie jest przekrój\n");
    }
    SetSectionFilesChooser([](const QStringList &aAvailable, QStringList &aChosen) {
        aChosen = aAvailable;
        return true;
    });
    QStringList opened;
    SetSectionReportOpener([&](const QString &aFile, const QString &) { opened << aFile; });
    Client->Messages.clear();

    MenuItemReportChosenClick(*Frm);
    ASSERT_EQ(opened.size(), 1);
    QFile report(opened.first());
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(report.readAll());
    // Three blocks, from the last chosen file to the first.
    EXPECT_EQ(text.count(QStringLiteral("Przekrój ")), 3);
    EXPECT_LT(text.indexOf(QStringLiteral("Przekrój 3")), text.indexOf(QStringLiteral("Przekrój 1")));
    EXPECT_TRUE(text.contains(QStringLiteral("H min: 101.700"))) << text.toStdString();
    // The file that is not a section file was passed over and named.
    ASSERT_EQ(Client->Messages.size(), 1u);
    EXPECT_TRUE(Client->Messages[0].Msg.contains(QStringLiteral("notatki.prt")));

    // Scales through the window's menu: the horizontal box cancelled, the vertical one answered.
    QStringList prompts;
    QStringList answers{QString(), QStringLiteral("50")};
    SetSectionInputQuery([&](const QString &aTitle, const QString &aPrompt, QString &aValue) {
        prompts << aTitle + QLatin1Char('|') + aPrompt;
        aValue = answers.takeFirst();
        return !aValue.isEmpty();
    });
    ASSERT_TRUE(SectionMenuItem(*Frm, "Narzędzia", "Zmień skale przekrojów..."));
    SectionMenuItem(*Frm, "Narzędzia", "Zmień skale przekrojów...")->trigger();
    EXPECT_EQ(prompts, (QStringList{"Zmiana skal|Skala pozioma: 1:", "Zmiana skal|Skala pionowa: 1:"}));
    for (const char *name : {"001.prt", "002.prt", "003.prt"})
    {
        ASSERT_TRUE(Frm->OpenFile(Frm->ProjDir + QLatin1String(name), false));
        EXPECT_EQ(Frm->Edit3->text(), QStringLiteral("50"));
        EXPECT_NE(Frm->Edit2->text(), QString());
    }

    // The reference elevation: Cancel changes nothing, an answer reaches every chosen file.
    ASSERT_TRUE(Frm->OpenFile(Frm->ProjDir + QStringLiteral("002.prt"), false));
    const QString kept = Frm->VEpp->text();
    answers = QStringList{QString()};
    SectionMenuItem(*Frm, "Narzędzia", "Zmień poziomy porównawcze...")->trigger();
    ASSERT_TRUE(Frm->OpenFile(Frm->ProjDir + QStringLiteral("002.prt"), false));
    EXPECT_EQ(Frm->VEpp->text(), kept);
    answers = QStringList{QStringLiteral("95.5")};
    SectionMenuItem(*Frm, "Narzędzia", "Zmień poziomy porównawcze...")->trigger();
    EXPECT_EQ(prompts.last(), QStringLiteral("Zmiana poziomów porównawczych|Wysokość:"));
    for (const char *name : {"001.prt", "002.prt", "003.prt"})
    {
        ASSERT_TRUE(Frm->OpenFile(Frm->ProjDir + QLatin1String(name), false));
        EXPECT_EQ(Frm->VEpp->text(), QStringLiteral("95.5"));
    }
    SetSectionInputQuery(nullptr);
}
