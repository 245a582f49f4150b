// Drawing a list of section files: sheets side by side in two rows, read back from the drawn
// entities with the positions worked out by hand, and separate drawing files in the built-in
// editor (each copy opened, drawn, saved before the next; drawings already there replaced only
// when the user says so).
#include "CrossSectionEditors.h"
#include "CrossSectionFrm.h"
#include "CrossSectionMultiple.h"

#include "CadLinkTestSupport.h"
#include "RecordingCadDrawing.h"
#include "RecordingCadLink.h"

#include "CadModelDxfReader.h"
#include "CadModelDxfWriter.h"
#include "CadModelImpl.h"
#include "CadModelImplDocument.h"
#include "CadModelImplNew.h"
#include "common/StdDialogs.h"
#include "common/ui/SimpleGrid.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Answers the section window's own save question with No and every other question with Answer.
class TDflClient : public cadlinktest::TRecordingClientApplication
{
public:
    int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) override
    {
        if (Msg.contains(QStringLiteral("zapisać zmiany")))
            return mrNo;
        return TRecordingClientApplication::MessageDlg(Msg, DlgType, Buttons, HelpCtx);
    }
};

// An editor window over an in-memory document that opens and saves DXF files as the editor does,
// and logs what it is asked to do with files.
class TDflEditorWindow : public ICrossSectionEditorWindow
{
public:
    bool IsAlive() override { return true; }
    std::shared_ptr<ICadModelApplication> Application() override { return App; }
    std::shared_ptr<ICadModelDocument> Document() override { return Doc; }
    void SetDocument(const std::shared_ptr<ICadModelDocument> &aDocument) override { Doc = aDocument; }
    void NewDrawing() override
    {
        Doc = CmDocument::Create();
        Path.clear();
    }
    bool IsShown() override { return Shown; }
    void Show() override { Shown = true; }
    void RefreshLists() override {}
    bool OpenDrawing(const QString &aFilePath) override
    {
        Log << QStringLiteral("open ") + QFileInfo(aFilePath).fileName();
        auto doc = CmDocument::Create();
        try
        {
            TCadModelDxfReader reader(doc);
            reader.ReadDXF(aFilePath);
        }
        catch (...)
        {
            NewDrawing();
            return false;
        }
        Doc = doc;
        Path = aFilePath;
        return true;
    }
    bool SaveDrawing() override
    {
        Log << QStringLiteral("save ") + QFileInfo(Path).fileName();
        if (Path.isEmpty())
            return false;
        TCadModelDxfWriter writer(Doc);
        return writer.WriteFile(Path);
    }

    std::shared_ptr<testsupport::TRecordingCadApplication> App =
        std::make_shared<testsupport::TRecordingCadApplication>();
    std::shared_ptr<ICadModelDocument> Doc = CmDocument::Create();
    QString Path;
    bool Shown = false;
    QStringList Log;
};

class TDflEditors : public ICrossSectionEditors
{
public:
    std::shared_ptr<ICrossSectionEditorWindow> CreateEditorWindow(bool) override
    {
        Window = std::make_shared<TDflEditorWindow>();
        return Window;
    }
    std::shared_ptr<TDflEditorWindow> Window;
};

// Lists compared as one text, so that a failure shows them.
std::string DflJ(const QStringList &aList)
{
    return aList.join(QStringLiteral(" | ")).toStdString();
}

QString DflN(double v)
{
    return QString::number(v, 'f', 1);
}

// "layer: x,y x,y ..." of every polyline on aLayer, sorted.
QStringList DflPolylinesOn(const std::shared_ptr<ICadModelDocument> &aDoc, const QString &aLayer)
{
    QStringList out;
    const auto space = aDoc->Get_ModelSpace();
    for (int i = 0; i < space->Get_Count(); ++i)
    {
        const auto e = std::dynamic_pointer_cast<ICadModelVertexListEntity>(space->Item(i));
        if (!e || e->Get_LayerName() != aLayer)
            continue;
        QStringList points;
        for (int k = 0; k < e->Get_VertexCount(); ++k)
            points << DflN(e->Get_Vertex(k).X) + QLatin1Char(',') + DflN(e->Get_Vertex(k).Y);
        out << points.join(QLatin1Char(' ')) + (e->Get_Closed() ? QStringLiteral(" closed") : QString());
    }
    out.sort();
    return out;
}

// "text@x,y" of every text on aLayer, sorted.
QStringList DflTextsOn(const std::shared_ptr<ICadModelDocument> &aDoc, const QString &aLayer)
{
    QStringList out;
    const auto space = aDoc->Get_ModelSpace();
    for (int i = 0; i < space->Get_Count(); ++i)
    {
        const auto t = std::dynamic_pointer_cast<ICadModelTextEntity>(space->Item(i));
        if (!t || t->Get_LayerName() != aLayer)
            continue;
        const TCadPoint3D p = t->Get_InsertionPoint();
        out << t->Get_TextString() + QLatin1Char('@') + DflN(p.X) + QLatin1Char(',') + DflN(p.Y);
    }
    out.sort();
    return out;
}

std::shared_ptr<ICadModelDocument> DflReadDxf(const QString &aPath)
{
    auto doc = CmDocument::Create();
    TCadModelDxfReader reader(doc);
    reader.ReadDXF(aPath);
    return doc;
}

QByteArray DflBytes(const QString &aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString DflRefLayer = QStringLiteral("Tabelka Poziom porównawczy");
const QString DflProfileLayer = QStringLiteral("rzędne [m]");
const QString DflLabelLayer = QStringLiteral("Nazwa pliku");

// Section files 001.prt .. 00N.prt: file i runs from 0 to 10·i m, from 101 m to 102 m; scales
// 1:1000 horizontally and 1:100 vertically, reference elevation 100 (a metre along the section
// is one drawing unit, a metre of height ten). The table band is two rows of 10 (elevations and
// distances), so it ends 20 below the reference line.
class CrossSectionDrawFileListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        SetCadClientApplication(Client);
        SetCrossSectionEditors(Editors);
        Frm = new TCrossSectionFrm(nullptr, false);
        Frm->setAttribute(Qt::WA_DeleteOnClose, false);
        Frm->ProjDir = Dir.path() + QStringLiteral("/");
    }
    void TearDown() override
    {
        delete Frm;
        SetCrossSectionEditors(nullptr);
        SetCadClientApplication(nullptr);
        SetSectionFilesChooser({});
    }
    void SetOptions(bool aTwoRows)
    {
        Frm->VEh_tab->setText(QStringLiteral("10"));
        Frm->VEsot->setText(QStringLiteral("30"));
        Frm->VEOpisPrzekrY->setText(QStringLiteral("-50"));
        Frm->VE2RowH->setText(QStringLiteral("300"));
        Frm->VE2RowW->setText(QStringLiteral("60"));
        Frm->VEArkH->setText(QStringLiteral("297"));
        Frm->ChB2Row->setChecked(aTwoRows);
        Frm->ChBArkRamk->setChecked(true);
        Frm->ChBArkFN->setChecked(true);
        Frm->ChBOod->setChecked(false);
        Frm->ChBdh->setChecked(false);
        Frm->ChBRealScale->setChecked(false);
        Frm->CheckBoxUseTalvaneForVerticalDrawings->setChecked(true);
    }
    // Writes the files; returns their names last first, as the window hands them over.
    QStringList MakeFiles(int aCount, bool aTwoRows)
    {
        SetOptions(aTwoRows);
        const QStringList titles{QStringLiteral(" "), QStringLiteral("nr"), QStringLiteral("x"),
                                 QStringLiteral("y"), QStringLiteral("odległości [m]"), DflProfileLayer,
                                 QStringLiteral("użytki"), QStringLiteral("opis punktu"), QStringLiteral("specjalne")};
        QStringList names;
        for (int i = 1; i <= aCount; ++i)
        {
            Frm->StG2->ClearGrid();
            Frm->StG2->SetColCount(int(titles.size()));
            Frm->StG2->SetRowCount(3);
            for (int c = 0; c < titles.size(); ++c)
                Frm->StG2->SetCells(c, 0, titles[c]);
            Frm->EditColDist->setText(titles[4]);
            Frm->EditColH0->setText(titles[5]);
            Frm->EditColPlDesc->setText(titles[6]);
            Frm->EditColPtDesc->setText(titles[7]);
            Frm->Edit2->setText(QStringLiteral("1000"));
            Frm->Edit3->setText(QStringLiteral("100"));
            Frm->VEpp->setText(QStringLiteral("100"));
            Frm->Edit6->setText(QString::number(i));
            Frm->StG2->SetCells(1, 1, QStringLiteral("1"));
            Frm->StG2->SetCells(4, 1, QStringLiteral("0"));
            Frm->StG2->SetCells(5, 1, QStringLiteral("101.00"));
            Frm->StG2->SetCells(1, 2, QStringLiteral("2"));
            Frm->StG2->SetCells(4, 2, QString::number(10 * i));
            Frm->StG2->SetCells(5, 2, QStringLiteral("102.00"));
            const QString name = QStringLiteral("%1.prt").arg(i, 3, 10, QLatin1Char('0'));
            EXPECT_TRUE(Frm->WriteProjectFile(Frm->ProjDir + name)) << Frm->LastFileError.toStdString();
            names.prepend(name);
        }
        Frm->NewFile();
        SetOptions(aTwoRows);
        return names;
    }
    // A seed drawing with one text of its own, so that a copy shows where it came from.
    QString MakeSeed()
    {
        auto doc = CmDocument::Create();
        doc->Get_ModelSpace()->AddText(QStringLiteral("pieczątka"), TCadPoint3D{1, 2, 0}, 2.5);
        const QString seed = Dir.filePath(QStringLiteral("wzór.dxf"));
        TCadModelDxfWriter writer(doc);
        EXPECT_TRUE(writer.WriteFile(seed));
        return seed;
    }
    // "Kreśl" / "Wybrane..." with separate files into aFolder, every file chosen.
    void DrawChosenSeparately(const QString &aFolder, const QString &aSeed)
    {
        Frm->RBCreateSeparateFiles->setChecked(true);
        Frm->DirectoryEditDst->setText(aFolder);
        Frm->FilenameEditSeed->setText(aSeed);
        SetSectionFilesChooser([](const QStringList &aAvailable, QStringList &aChosen) {
            aChosen = aAvailable;
            return true;
        });
        MenuItemDrawChosenClick(*Frm);
    }

    QTemporaryDir Dir;
    std::shared_ptr<TDflClient> Client = std::make_shared<TDflClient>();
    std::shared_ptr<TDflEditors> Editors = std::make_shared<TDflEditors>();
    TCrossSectionFrm *Frm = nullptr;
};

} // namespace

// Five files in two rows: sheets (001, 002), (003, 004) and 005 alone, left to right. On a sheet
// the second file lies 300 below the first; the frame runs from 110 (30 + 50 + 30) left of the
// sheet's start to the longer section's end plus 60, from 30 below the lower table band for 297
// upwards; the next sheet starts at the previous one's end plus 60 and 110.
TEST_F(CrossSectionDrawFileListTest, FiveFilesInTwoRowsArePlacedSheetBySheet)
{
    const QStringList files = MakeFiles(5, true);
    std::shared_ptr<ICadModelDocument> document;
    std::shared_ptr<ICadModelApplication> application;
    ASSERT_TRUE(Frm->GetCadTarget(false, true, document, application, false));
    EXPECT_TRUE(DrawFileList(*Frm, application, document, false, QString(), QString(), files).isEmpty());
    ASSERT_TRUE(Editors->Window);
    EXPECT_TRUE(Editors->Window->Shown);
    const auto drawn = Editors->Window->Doc;

    // Sheet starts 0, 0 + 20 + 60 + 110 = 190, 190 + 40 + 60 + 110 = 400; each reference line
    // runs from 30 (the title column) before its section's start to its end.
    EXPECT_EQ(DflJ(DflPolylinesOn(drawn, DflRefLayer)), DflJ(QStringList{
                                                      "-30.0,-300.0 20.0,-300.0", // 002, lower row
                                                      "-30.0,0.0 10.0,0.0",       // 001
                                                      "160.0,-300.0 230.0,-300.0", // 004
                                                      "160.0,0.0 220.0,0.0",      // 003
                                                      "370.0,0.0 450.0,0.0",      // 005
                                                  }));
    // Profiles: 101 m is 10 above the reference line, 102 m 20.
    EXPECT_EQ(DflJ(DflPolylinesOn(drawn, DflProfileLayer)), DflJ(QStringList{
                                                          "0.0,-290.0 20.0,-280.0",
                                                          "0.0,10.0 10.0,20.0",
                                                          "190.0,-290.0 230.0,-280.0",
                                                          "190.0,10.0 220.0,20.0",
                                                          "400.0,10.0 450.0,20.0",
                                                      }));
    // Frames: a pair's frame stands on the lower row (-20 - 300 - 30 = -350); the single file's
    // on its own row (-20 - 30 = -50).
    EXPECT_EQ(DflJ(DflPolylinesOn(drawn, Frm->GroupBoxSheetFrame->title())),
              DflJ(QStringList{
                  "-110.0,-350.0 80.0,-350.0 80.0,-53.0 -110.0,-53.0 closed",
                  "290.0,-50.0 510.0,-50.0 510.0,247.0 290.0,247.0 closed",
                  "80.0,-350.0 290.0,-350.0 290.0,-53.0 80.0,-53.0 closed",
              }));
    EXPECT_EQ(DflJ(DflTextsOn(drawn, DflLabelLayer)),
              DflJ(QStringList{"001_002@-109.8,-349.8", "003_004@80.2,-349.8", "005@290.2,-49.8"}));
}

TEST_F(CrossSectionDrawFileListTest, WithoutTheFrameOptionNoFrameOrNameIsDrawn)
{
    const QStringList files = MakeFiles(2, false);
    Frm->ChBArkRamk->setChecked(false);
    std::shared_ptr<ICadModelDocument> document;
    std::shared_ptr<ICadModelApplication> application;
    ASSERT_TRUE(Frm->GetCadTarget(false, true, document, application, false));
    EXPECT_TRUE(DrawFileList(*Frm, application, document, false, QString(), QString(), files).isEmpty());
    const auto drawn = Editors->Window->Doc;
    EXPECT_TRUE(DflPolylinesOn(drawn, Frm->GroupBoxSheetFrame->title()).isEmpty());
    EXPECT_TRUE(DflTextsOn(drawn, DflLabelLayer).isEmpty());
    // One row: the second sheet starts at 10 + 60 + 110 = 180.
    EXPECT_EQ(DflJ(DflPolylinesOn(drawn, DflRefLayer)), DflJ(QStringList{"-30.0,0.0 10.0,0.0", "150.0,0.0 200.0,0.0"}));
}

// In the built-in editor each sheet gets its own copy of the seed drawing: opened in the editor
// window, drawn at the same place, saved before the next copy is opened.
TEST_F(CrossSectionDrawFileListTest, SeparateFilesInTheEditorAreOpenedDrawnAndSavedOneByOne)
{
    MakeFiles(3, false);
    const QString seed = MakeSeed();
    const QByteArray seedBytes = DflBytes(seed);
    const QString out = Dir.filePath(QStringLiteral("rysunki"));
    ASSERT_TRUE(QDir().mkpath(out));
    DrawChosenSeparately(out, seed);

    ASSERT_TRUE(Editors->Window);
    // The chosen list is drawn from its last item to its first.
    EXPECT_EQ(DflJ(Editors->Window->Log), DflJ(QStringList{"open 003.dxf", "save 003.dxf", "open 002.dxf",
                                                           "save 002.dxf", "open 001.dxf", "save 001.dxf"}));
    EXPECT_TRUE(Client->Messages.empty());
    for (int i = 1; i <= 3; ++i)
    {
        const QString name = QStringLiteral("00%1").arg(i);
        SCOPED_TRACE(name.toStdString());
        const auto copy = DflReadDxf(out + QStringLiteral("/") + name + QStringLiteral(".dxf"));
        // The seed's own text, and this section only, its sheet at the start of the drawing.
        EXPECT_EQ(DflJ(DflTextsOn(copy, QStringLiteral("0"))), "pieczątka@1.0,2.0");
        EXPECT_EQ(DflJ(DflPolylinesOn(copy, DflRefLayer)), DflJ({"-30.0,0.0 " + DflN(10 * i) + ",0.0"}));
        EXPECT_EQ(DflJ(DflPolylinesOn(copy, Frm->GroupBoxSheetFrame->title())),
                  DflJ({"-110.0,-50.0 " + DflN(10 * i + 60) + ",-50.0 " + DflN(10 * i + 60) +
                        ",247.0 -110.0,247.0 closed"}));
        EXPECT_EQ(DflJ(DflTextsOn(copy, DflLabelLayer)), DflJ({name + "@-109.8,-49.8"}));
    }
    EXPECT_EQ(DflBytes(seed), seedBytes);
}

// Drawings already in the target folder: one question; No keeps every one of them and lists
// them, Cancel draws nothing, Yes replaces them.
TEST_F(CrossSectionDrawFileListTest, ExistingDrawingsAreReplacedOnlyWhenTheUserSaysSo)
{
    MakeFiles(2, false);
    const QString seed = MakeSeed();
    const QString out = Dir.filePath(QStringLiteral("rysunki"));
    ASSERT_TRUE(QDir().mkpath(out));
    const QString own = out + QStringLiteral("/002.dxf");
    {
        QFile f(own);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own drawing");
    }

    Client->Answer = mrNo;
    DrawChosenSeparately(out, seed);
    ASSERT_EQ(Client->Messages.size(), 2u);
    EXPECT_EQ(Client->Messages[0].DlgType, TMsgDlgType::mtConfirmation);
    EXPECT_TRUE(Client->Messages[0].Msg.contains(QStringLiteral("002.dxf")));
    EXPECT_FALSE(Client->Messages[0].Msg.contains(QStringLiteral("001.dxf")));
    // The file not replaced is listed at the end; the new one is drawn.
    EXPECT_EQ(Client->Messages[1].DlgType, TMsgDlgType::mtWarning);
    EXPECT_TRUE(Client->Messages[1].Msg.contains(QStringLiteral("002.prt - ")));
    EXPECT_EQ(DflBytes(own), QByteArray("the user's own drawing"));
    EXPECT_EQ(DflJ(Editors->Window->Log), DflJ({"open 001.dxf", "save 001.dxf"}));

    Client->Messages.clear();
    Editors->Window->Log.clear();
    const QByteArray first = DflBytes(out + QStringLiteral("/001.dxf"));
    Client->Answer = mrCancel;
    DrawChosenSeparately(out, seed);
    EXPECT_EQ(Client->Messages.size(), 1u);
    EXPECT_TRUE(Editors->Window->Log.isEmpty());
    EXPECT_EQ(DflBytes(own), QByteArray("the user's own drawing"));
    EXPECT_EQ(DflBytes(out + QStringLiteral("/001.dxf")), first);

    Client->Messages.clear();
    Client->Answer = mrYes;
    DrawChosenSeparately(out, seed);
    EXPECT_EQ(Client->Messages.size(), 1u); // the question only: nothing failed
    EXPECT_EQ(DflJ(Editors->Window->Log), DflJ({"open 002.dxf", "save 002.dxf", "open 001.dxf", "save 001.dxf"}));
    EXPECT_EQ(DflJ(DflPolylinesOn(DflReadDxf(own), DflRefLayer)), "-30.0,0.0 20.0,0.0");
}

// A copy the editor cannot read is listed, and the next file is still drawn and saved.
TEST_F(CrossSectionDrawFileListTest, ACopyTheEditorCannotOpenIsListedAndTheRunGoesOn)
{
    MakeFiles(2, false);
    const QString seed = Dir.filePath(QStringLiteral("zepsuty.dxf"));
    {
        QFile f(seed);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a drawing\n");
    }
    const QString out = Dir.filePath(QStringLiteral("rysunki"));
    ASSERT_TRUE(QDir().mkpath(out));
    DrawChosenSeparately(out, seed);
    ASSERT_EQ(Client->Messages.size(), 1u);
    EXPECT_TRUE(Client->Messages[0].Msg.contains(QStringLiteral("001.prt - ")));
    EXPECT_TRUE(Client->Messages[0].Msg.contains(QStringLiteral("002.prt - ")));
    for (const QString &line : Editors->Window->Log)
        EXPECT_TRUE(line.startsWith(QStringLiteral("open "))) << line.toStdString();
}

// Into a CAD program whose drawing takes nothing (none answers here): the sections are listed as
// not transferred and nothing is zoomed to.
TEST_F(CrossSectionDrawFileListTest, SectionsTheDrawingDidNotTakeAreListedAndNotZoomedTo)
{
    const QStringList files = MakeFiles(2, false);
    const auto application = std::make_shared<testsupport::TRecordingDrawingApplication>();
    const std::shared_ptr<ICadModelDocument> document = CmDocument::Create();
    EXPECT_EQ(DflJ(DrawFileList(*Frm, application, document, false, QString(), QString(), files)),
              "Nie przeniesiono przekrojów do rysunku.");
    EXPECT_GT(document->Get_ModelSpace()->Get_Count(), 0);
    EXPECT_TRUE(application->Zooms.empty());
}
