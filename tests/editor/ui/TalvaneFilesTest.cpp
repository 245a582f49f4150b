// The editor window's drawing files: save and open round trips checked by an independent reader,
// failed saves and opens, the recent-file list, the save question with its unsaved-change cases,
// imports as one undo step, and the options dialog.
#include "TalvaneTestSupport.h"

#include "AppIniFile.h"
#include "FileDialogs.h"
#include "StdDialogs.h"
#include "TalvaneDocument.h"
#include "TalvanePreferences.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <unistd.h>

namespace {

using talvanetest::TalvaneFixture;

/// Answers the file dialogs with a path (empty: Cancel) and keeps their titles.
struct TTalvaneFileDialogs
{
    QString Path;
    QStringList Titles;
    TFileDialogHook Previous;

    TTalvaneFileDialogs()
    {
        Previous = SetFileDialogHook([this](TFileDialogEx &aDialog, QString &aChosen) {
            Titles << aDialog.windowTitle();
            aChosen = Path;
            return !Path.isEmpty();
        });
    }
    ~TTalvaneFileDialogs() { SetFileDialogHook(Previous); }
};

class TalvaneFilesTest : public TalvaneFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // A settings file of this test's own: tests run side by side write their recent lists.
        CloseAppIniFile();
        ASSERT_TRUE(SettingsDir.isValid());
        QFile ini(SettingsDir.filePath(QStringLiteral("Talvane.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.close();
        InitAppIniFile(SettingsDir.filePath(QStringLiteral("Talvane")));
        for (int i = 1; i <= 10; ++i)
            AppIniWriteString(QStringLiteral("RECENT"), QStringLiteral("item%1").arg(i), QStringLiteral("-"));
        TalvaneFixture::SetUp();
    }

    void TearDown() override
    {
        TalvaneFixture::TearDown();
        DoneAppIniFile();
    }

    QString File(const QString &aName) const { return Dir.filePath(aName); }

    /// The filled drawing saved as aPath, then changed; the saved bytes.
    QByteArray SavedThenChanged(const QString &aPath)
    {
        FillDrawing();
        EXPECT_TRUE(Frm->SaveDrawingAs(aPath));
        QFile saved(aPath);
        EXPECT_TRUE(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        AddLine({{0, 0, 0}, {5, 5, 0}});
        EXPECT_TRUE(Frm->HasUnsavedChanges());
        return bytes;
    }

    /// A drawing with Polish layer names and texts: lines, a circle, texts and a block reference.
    void FillDrawing()
    {
        const auto doc = Frm->CadDoc;
        std::dynamic_pointer_cast<ICadModelLayer>(doc->Get_Layers()->Add(QStringLiteral("Budynki źródłowe")))->Set_Color(3);
        doc->Get_Layers()->Add(QStringLiteral("Opisy ŻÓŁW"));
        AddCrossBlock();
        const auto line = AddLine({{10, 20, 0}, {110, 20, 0}, {110, 90, 0}});
        line->Set_LayerName(QStringLiteral("Budynki źródłowe"));
        line->Set_XDataString(QStringLiteral("ID=ąę;NR=7"));
        const auto text = Space()->AddText(QStringLiteral("Zażółć gęślą jaźń"), {40, 50, 0}, 2.5);
        text->Set_LayerName(QStringLiteral("Opisy ŻÓŁW"));
        Space()->AddCircle({200, 100, 0}, 12.5)->Set_LayerName(QStringLiteral("Budynki źródłowe"));
        Space()->InsertBlock({150, 150, 0}, QStringLiteral("KRZYZ"), 1, 1, 1, 0.5);
        Space()->AddText(QStringLiteral("Łódź, ul. Śląska"), {60, 10, 0}, 1.5)->Set_LayerName(QStringLiteral("Opisy ŻÓŁW"));
    }

    void WriteText(const QString &aPath, const QByteArray &aData)
    {
        QFile f(aPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aData);
    }

    QTemporaryDir Dir;
    QTemporaryDir SettingsDir;
};

/// What a user sees of an entity: kind, layer, text or block, and its points.
QString TalvaneDescribe(const std::shared_ptr<ICadModelEntity> &e)
{
    QString s = QString::number(e->Get_EntityType()) + QLatin1Char('|') + e->Get_LayerName() + QLatin1Char('|');
    if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(e))
        s += text->Get_TextString() + QLatin1Char('|');
    if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(e))
        s += symbol->Get_Name() + QLatin1Char('|');
    TCadPoint3D a, b;
    if (e->GetBoundingBox(a, b))
        s += QStringLiteral("%1 %2 %3 %4").arg(a.X, 0, 'f', 3).arg(a.Y, 0, 'f', 3).arg(b.X, 0, 'f', 3).arg(b.Y, 0, 'f', 3);
    return s + QLatin1Char('|') + e->Get_XDataString();
}

/// The DXF escapes "\U+XXXX" as the characters they stand for.
QString TalvaneUnescape(QString aText)
{
    static const QRegularExpression escape(QStringLiteral("\\\\U\\+([0-9A-Fa-f]{4})"));
    QRegularExpressionMatch m;
    while ((m = escape.match(aText)).hasMatch())
        aText.replace(m.capturedStart(), m.capturedLength(), QChar(m.captured(1).toUShort(nullptr, 16)));
    return aText;
}

QStringList TalvaneDescribeAll(const std::shared_ptr<ICadModelEntities> &aSpace)
{
    QStringList all;
    for (int i = 0; i < aSpace->Get_Count(); ++i)
        all << TalvaneDescribe(aSpace->Item(i));
    return all;
}

TEST_F(TalvaneFilesTest, SavedDrawingOpensEntityByEntityAndPeersReadIt)
{
    FillDrawing();
    const QStringList drawn = TalvaneDescribeAll(Space());
    EXPECT_TRUE(Frm->HasUnsavedChanges());
    const QString path = File(QStringLiteral("mapa ąę.dxf"));
    ASSERT_TRUE(Frm->SaveDrawingAs(path));
    EXPECT_FALSE(Frm->HasUnsavedChanges());
    EXPECT_EQ(Frm->windowTitle(), QStringLiteral("Talvane [mapa ąę.dxf]"));
    EXPECT_EQ(Frm->CadDoc->Get_FullName(), path);

    TTalvaneFrm other;
    ASSERT_TRUE(other.OpenDrawing(path));
    EXPECT_EQ(other.FilePath(), path);
    EXPECT_FALSE(other.HasUnsavedChanges());
    EXPECT_EQ(TalvaneDescribeAll(other.CadDoc->Get_ModelSpace()), drawn);
    const auto layer = std::dynamic_pointer_cast<ICadModelLayer>(
        other.CadDoc->Get_Layers()->GetByName(QStringLiteral("Budynki źródłowe")));
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->Get_Color(), 3);
    EXPECT_EQ(other.Undo.InitialDrwLstCount(), 5);

    // python3-ezdxf audits the file and sees the same entities and names. Its recovering loader
    // is the one that decodes the "\U+XXXX" escapes of names (the plain one of 0.18 keeps them).
    // The system's interpreter, where the distribution's ezdxf lives, before any other on the path.
    const QString interpreter =
        QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    QProcess python;
    python.start(interpreter,
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, ezdxf\n"
                                 "from ezdxf import recover\n"
                                 "doc, loaded = recover.readfile(sys.argv[1])\n"
                                 "a = doc.audit()\n"
                                 "print(len(loaded.errors) + len(a.errors))\n"
                                 "print(len(doc.modelspace()))\n"
                                 "print('|'.join(sorted(e.dxf.text for e in doc.modelspace().query('TEXT'))))\n"
                                 "print(doc.layers.get('Budynki źródłowe').color)\n"),
                  path});
    ASSERT_TRUE(python.waitForFinished(60000));
    const QString error = QString::fromUtf8(python.readAllStandardError());
    if (python.exitCode() != 0 && error.contains(QStringLiteral("No module named 'ezdxf'")))
        GTEST_SKIP() << "python3-ezdxf is not installed";
    ASSERT_EQ(python.exitCode(), 0) << qPrintable(error);
    const QStringList out = QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'));
    ASSERT_GE(out.size(), 4);
    EXPECT_EQ(out[0], QStringLiteral("0")) << "ezdxf audit errors";
    EXPECT_EQ(out[1], QStringLiteral("5"));
    EXPECT_EQ(out[2], QStringLiteral("Zażółć gęślą jaźń|Łódź, ul. Śląska"));
    EXPECT_EQ(out[3], QStringLiteral("3"));

    // GDAL reads the same count (block references as points) and the Polish names; it hands the
    // "\U+XXXX" escapes of a code-page file on as they stand.
    GDALAllRegister();
    CPLSetConfigOption("DXF_INLINE_BLOCKS", "FALSE");
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(path.toUtf8().constData(), GDAL_OF_VECTOR));
    CPLSetConfigOption("DXF_INLINE_BLOCKS", nullptr);
    ASSERT_TRUE(ds);
    OGRLayer *entities = ds->GetLayerByName("entities");
    ASSERT_TRUE(entities);
    EXPECT_EQ(entities->GetFeatureCount(), 5);
    QStringList texts;
    entities->ResetReading();
    while (OGRFeature *f = entities->GetNextFeature()) {
        const QString layerName = TalvaneUnescape(QString::fromUtf8(f->GetFieldAsString("Layer")));
        if (layerName == QStringLiteral("Opisy ŻÓŁW"))
            texts << TalvaneUnescape(QString::fromUtf8(f->GetFieldAsString("Text")));
        OGRFeature::DestroyFeature(f);
    }
    texts.sort();
    EXPECT_EQ(texts, QStringList({QStringLiteral("Zażółć gęślą jaźń"), QStringLiteral("Łódź, ul. Śląska")}));
}

TEST_F(TalvaneFilesTest, LinksInTheDrawingFollowTheHandlesASaveGives)
{
    // The writer numbers the entities anew; a link in the drawing still names its entity.
    const auto parcel = AddLine({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    parcel->Set_Handle(QStringLiteral("ABC"));
    const auto label = Space()->AddText(QStringLiteral("12/3"), {5, 5, 0}, 2.0);
    label->Set_XDataString(QStringLiteral("NR=12/3;LINK=ABC;"));
    ASSERT_TRUE(Frm->SaveDrawingAs(File(QStringLiteral("linki.dxf"))));
    EXPECT_NE(parcel->Get_Handle(), QStringLiteral("ABC"));
    EXPECT_EQ(label->Get_XDataString(), QStringLiteral("NR=12/3;LINK=") + parcel->Get_Handle() + QLatin1Char(';'));
    EXPECT_FALSE(Frm->HasUnsavedChanges());
}

TEST_F(TalvaneFilesTest, LinksNameTheirEntitiesAfterSavesOfADeletionAndItsUndo)
{
    // A parcel and its number linked both ways, and a sign linked to its description. Saving
    // renumbers the entities, so that new handles are old handles of others: after deleting the
    // parcel, saving, undoing and saving again, every link names the entity it named at first.
    const auto parcel = AddLine({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    const auto number = Space()->AddText(QStringLiteral("12/3"), {5, 5, 0}, 2.0);
    const auto description = Space()->AddText(QStringLiteral("słup"), {50, 50, 0}, 2.0);
    const auto sign = Space()->AddText(QStringLiteral("S"), {60, 50, 0}, 2.0);
    const QString path = File(QStringLiteral("linki.dxf"));
    parcel->Set_Handle(QStringLiteral("1A"));
    number->Set_Handle(QStringLiteral("2B"));
    description->Set_Handle(QStringLiteral("3C"));
    parcel->Set_XDataString(QStringLiteral("NR=12/3;LINK=2B;"));
    number->Set_XDataString(QStringLiteral("LINK=1A;"));
    sign->Set_XDataString(QStringLiteral("LINK=3C;"));
    Frm->Undo.RecordInitialEntities(Space());
    // The entity whose handle the link of aFrom gives.
    const auto linked = [&](const std::shared_ptr<ICadModelEntity> &aFrom) -> std::shared_ptr<ICadModelEntity> {
        const QString xdata = aFrom->Get_XDataString();
        const qsizetype at = xdata.indexOf(QStringLiteral("LINK=")) + 5;
        const QString handle = xdata.mid(at, xdata.indexOf(QLatin1Char(';'), at) - at);
        std::shared_ptr<ICadModelEntity> found;
        for (const auto &e : {std::static_pointer_cast<ICadModelEntity>(parcel), std::static_pointer_cast<ICadModelEntity>(number),
                              std::static_pointer_cast<ICadModelEntity>(description), std::static_pointer_cast<ICadModelEntity>(sign)})
            if (e->Get_Handle() == handle) {
                EXPECT_FALSE(found) << "two entities have the handle " << handle.toStdString();
                found = e;
            }
        return found;
    };
    const auto expectLinks = [&](const char *aWhen, bool aParcel) {
        EXPECT_EQ(linked(sign), description) << aWhen;
        if (aParcel) {
            EXPECT_EQ(linked(parcel), number) << aWhen;
            EXPECT_EQ(linked(number), parcel) << aWhen;
        }
    };
    ASSERT_TRUE(Frm->SaveDrawingAs(path));
    expectLinks("saved", true);
    Frm->DeselectAll();
    Frm->SelectDrw(parcel);
    Frm->DeleteSelectedEntities();
    ASSERT_TRUE(Frm->SaveDrawing());
    expectLinks("deleted and saved", false);
    Frm->DoUndo();
    expectLinks("undone", true);
    ASSERT_TRUE(Frm->SaveDrawing());
    expectLinks("saved again", true);
}

TEST_F(TalvaneFilesTest, SaveIntoAReadOnlyFolderKeepsTheOldFileAndTheDrawingUnsaved)
{
    const QString folder = File(QStringLiteral("tylko-do-odczytu"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/plan.dxf");
    const QByteArray before = SavedThenChanged(path);
    QFile old(path);

    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool writable = ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
    if (writable) {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        GTEST_SKIP() << "the folder stays writable (running as root)";
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    talvanetest::TTalvaneMessages messages;
    messages.Answer = mrYes;
    const bool saved = Frm->SaveChangedDrawing();
    // Closing asks, "Yes" tries to save, the save fails: the window stays open.
    const bool mayClose = Frm->CheckSaveDrawingBeforeClose();
    Frm->close();
    const bool visible = Frm->isVisible();
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    EXPECT_FALSE(saved);
    EXPECT_FALSE(mayClose);
    EXPECT_TRUE(visible);
    EXPECT_TRUE(Frm->HasUnsavedChanges());
    EXPECT_EQ(Frm->FilePath(), path);
    ASSERT_FALSE(messages.Texts.isEmpty());
    EXPECT_TRUE(messages.Texts.first().contains(QStringLiteral("plan.dxf"))) << qPrintable(messages.Texts.first());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), before);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("plan.dxf")});

    // "Save as" into a folder that does not exist: the drawing stays bound to its own file.
    EXPECT_FALSE(Frm->SaveDrawingAs(File(QStringLiteral("brak/plan.dxf"))));
    EXPECT_EQ(Frm->FilePath(), path);
    EXPECT_EQ(Frm->windowTitle(), QStringLiteral("Talvane [plan.dxf]"));
}

TEST_F(TalvaneFilesTest, FailedWriteKeepsTheOldFileAndTheDrawingUnsaved)
{
    // A value longer than any DXF reader takes fails the write half way, whoever runs the test.
    const QString path = File(QStringLiteral("plan.dxf"));
    const QByteArray before = SavedThenChanged(path);
    QFile old(path);
    Space()->Item(Space()->Get_Count() - 1)->Set_LayerName(QString(1100000, QLatin1Char('W')));

    talvanetest::TTalvaneMessages messages;
    messages.Answer = mrYes;
    EXPECT_FALSE(Frm->SaveChangedDrawing());
    EXPECT_TRUE(Frm->HasUnsavedChanges());
    EXPECT_EQ(messages.Texts.size(), 1);
    Frm->close();
    EXPECT_TRUE(Frm->isVisible());
    EXPECT_EQ(messages.Texts.size(), 3); // the question, then the failed save again
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), before);
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("plan.dxf")});
    // The target a folder: refused, the drawing stays bound to its own file.
    ASSERT_TRUE(QDir().mkpath(File(QStringLiteral("folder.dxf"))));
    EXPECT_FALSE(Frm->SaveDrawingAs(File(QStringLiteral("folder.dxf"))));
    EXPECT_EQ(Frm->FilePath(), path);
    messages.Answer = mrNo;
}

TEST_F(TalvaneFilesTest, BrokenFileShowsTheReadersErrorAndLeavesTheDrawingAsItWas)
{
    const QString good = File(QStringLiteral("dobry.dxf"));
    FillDrawing();
    ASSERT_TRUE(Frm->SaveDrawingAs(good));
    ASSERT_TRUE(Frm->OpenDrawing(good));
    const int count = Space()->Get_Count();
    ASSERT_GT(count, 0);
    const QString broken = File(QStringLiteral("uszkodzony.dxf"));
    WriteText(broken, "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n1.0\n20\nxyz\n");

    // Plik > Otwórz of the broken file, then the same from the recent files.
    TTalvaneFileDialogs dialogs;
    dialogs.Path = broken;
    talvanetest::TTalvaneMessages messages;
    Frm->OpenDrawingCommand();
    Frm->OpenRecentFile(broken);
    ASSERT_EQ(messages.Texts.size(), 2);
    EXPECT_TRUE(messages.Texts[0].contains(broken)) << qPrintable(messages.Texts[0]);
    EXPECT_TRUE(messages.Texts[0].contains(QStringLiteral("12"))) << qPrintable(messages.Texts[0]);
    // The drawing the user had is still there, bound to its own file, unchanged.
    EXPECT_EQ(Frm->FilePath(), good);
    EXPECT_EQ(Frm->windowTitle(), QStringLiteral("Talvane [dobry.dxf]"));
    EXPECT_EQ(Space()->Get_Count(), count);
    EXPECT_FALSE(Frm->HasUnsavedChanges());
    EXPECT_FALSE(Frm->RecentFiles().contains(broken));
    // Its changes stay undoable and are saved to its own file, never over the unreadable one.
    AddLine({{0, 0, 0}, {1, 1, 0}});
    ASSERT_TRUE(Frm->SaveChangedDrawing());
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().endsWith("xyz\n"));
}

TEST_F(TalvaneFilesTest, RecentListKeepsTheNewestFirstWithoutDuplicates)
{
    const QString a = File(QStringLiteral("a.dxf")), b = File(QStringLiteral("b.dxf"));
    FillDrawing();
    ASSERT_TRUE(Frm->SaveDrawingAs(a));
    ASSERT_TRUE(Frm->SaveDrawingAs(b));
    TTalvaneFileDialogs dialogs;
    for (const QString &path : {a, b, a}) {
        dialogs.Path = path;
        Frm->OpenDrawingCommand();
        EXPECT_EQ(Frm->FilePath(), path);
    }
    EXPECT_EQ(dialogs.Titles.first(), QStringLiteral("Otwieranie rysunku"));
    EXPECT_EQ(Frm->RecentFiles(), QStringList({a, b}));
    EXPECT_EQ(AppIniReadString(QStringLiteral("RECENT"), QStringLiteral("item1"), QString()), a);
    EXPECT_EQ(AppIniReadString(QStringLiteral("RECENT"), QStringLiteral("item2"), QString()), b);
    EXPECT_EQ(AppIniReadString(QStringLiteral("RECENT"), QStringLiteral("item3"), QString()), QStringLiteral("-"));
    // The block sits before the last separator and "Koniec".
    const QList<QAction *> items = Frm->FileMenu->actions();
    EXPECT_EQ(items.last()->text(), QStringLiteral("Koniec"));
    EXPECT_EQ(items[items.size() - 3]->text(), b);

    // A new window reads the list; a recent file that is gone says so and changes nothing.
    TTalvaneFrm other;
    other.show();
    QApplication::processEvents();
    EXPECT_EQ(other.RecentFiles(), QStringList({a, b}));
    ASSERT_TRUE(QFile::remove(b));
    ASSERT_TRUE(other.OpenDrawing(a));
    other.OpenRecentFile(b);
    EXPECT_EQ(other.FilePath(), a);
    EXPECT_EQ(other.StatusPrompt->text(), QStringLiteral("Plik %1 nie został znaleziony").arg(b));
    other.OpenRecentFile(a);
    EXPECT_EQ(other.RecentFiles(), QStringList({a, b}));
}

TEST_F(TalvaneFilesTest, WhatCountsAsAnUnsavedChange)
{
    talvanetest::TTalvaneMessages messages;
    // A new drawing with nothing drawn closes without a question.
    EXPECT_TRUE(Frm->CheckSaveDrawingBeforeClose());
    EXPECT_TRUE(messages.Texts.isEmpty());

    FillDrawing();
    const QString path = File(QStringLiteral("zmiany.dxf"));
    ASSERT_TRUE(Frm->SaveDrawingAs(path));
    ASSERT_TRUE(Frm->OpenDrawing(path));
    EXPECT_FALSE(Frm->HasUnsavedChanges());

    // A feature adds an entity to the model space; another changes extended data only.
    AddLine({{1, 1, 0}, {2, 2, 0}});
    EXPECT_TRUE(Frm->HasUnsavedChanges());
    ASSERT_TRUE(Frm->SaveDrawing());
    EXPECT_FALSE(Frm->HasUnsavedChanges());
    Space()->Item(0)->Set_XDataString(QStringLiteral("ID=nowy"));
    EXPECT_TRUE(Frm->HasUnsavedChanges());
    messages.Answer = mrCancel;
    EXPECT_FALSE(Frm->CheckSaveDrawingBeforeClose());
    ASSERT_EQ(messages.Texts.size(), 1);
    EXPECT_EQ(messages.Texts[0], QStringLiteral("Rysunek został zmieniony. Czy chcesz zapisać zmiany?"));
    messages.Answer = mrYes;
    EXPECT_TRUE(Frm->CheckSaveDrawingBeforeClose());
    EXPECT_FALSE(Frm->HasUnsavedChanges());

    // Saved, undone (dirty), redone back to the saved step (clean).
    Frm->SaveEntity(Space()->AddPoint({3, 3, 0}), true);
    ASSERT_TRUE(Frm->SaveDrawing());
    Frm->DoUndo();
    EXPECT_TRUE(Frm->HasUnsavedChanges());
    Frm->DoRedo();
    EXPECT_FALSE(Frm->HasUnsavedChanges());

    // "No" lets the window close, with the changes left unsaved.
    Space()->Item(0)->Set_XDataString(QStringLiteral("ID=inny"));
    messages.Answer = mrNo;
    Frm->close();
    EXPECT_FALSE(Frm->isVisible());
}

TEST_F(TalvaneFilesTest, FeatureImportIsOneUndoStepAndOneRedraw)
{
    const auto source = CmDocument::Create();
    std::dynamic_pointer_cast<ICadModelLayer>(source->Get_Layers()->Add(QStringLiteral("Import")))->Set_Color(4);
    for (int i = 0; i < 50; ++i) {
        const auto line = source->Get_ModelSpace()->Add3DPoly(TCadPoint3DArray{{10.0 * i, 10, 0}, {10.0 * i + 5, 80, 0}});
        line->Set_LayerName(QStringLiteral("Import"));
        line->Set_Color(256);
    }
    Frm->Redraw(false);
    QApplication::processEvents();
    const int frames = Frm->FramesFinished();
    Frm->CadDoc->ImportEntities(source->Get_ModelSpace(), true, 0);
    ASSERT_TRUE(WaitForFrame(frames));
    Settle(200);
    EXPECT_EQ(Frm->FramesFinished(), frames + 1);
    EXPECT_EQ(Space()->Get_Count(), 50);
    EXPECT_EQ(Frm->Undo.Count(), 1);
    EXPECT_TRUE(Frm->HasUnsavedChanges());
    EXPECT_NE(Frm->LayerBox->findText(QStringLiteral("Import")), -1);
    // The picture shows the lines (the layer's cyan on black).
    const QImage picture = Frm->GrabView();
    int cyan = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            cyan += picture.pixelColor(x, y) == QColor(0, 255, 255);
    EXPECT_GT(cyan, 50);

    Frm->DoUndo();
    EXPECT_EQ(Space()->Get_Count(), 0);
    EXPECT_FALSE(Frm->HasUnsavedChanges());
    Frm->DoRedo();
    EXPECT_EQ(Space()->Get_Count(), 50);
}

TEST_F(TalvaneFilesTest, OptionsTakeOnlyPositiveScales)
{
    talvanetest::TTalvaneMessages messages;
    struct TCase
    {
        const char *Field;
        const char *Text;
        bool Accepted;
    };
    const TCase cases[] = {
        {"sclEdit", "abc", false}, {"sccEdit", "0", false}, {"sctEdit", "-2", false},
        {"scEdit", "", false},     {"sclEdit", "1e400", false}, {"sclEdit", "2,5", true},
    };
    for (const TCase &c : cases) {
        auto *dialog = new TPreferF(Frm.get());
        dialog->findChild<QLineEdit *>(QString::fromLatin1(c.Field))->setText(QString::fromLatin1(c.Text));
        dialog->BlackBackground->setChecked(!Frm->BlackBackground());
        const bool wasBlack = Frm->BlackBackground();
        const int said = int(messages.Texts.size());
        EXPECT_EQ(dialog->Apply(), c.Accepted) << c.Field << " " << c.Text;
        if (c.Accepted) {
            EXPECT_EQ(Frm->Drawer->GlobalLinetypeScale, 2.5);
            EXPECT_NE(Frm->BlackBackground(), wasBlack);
        } else {
            EXPECT_EQ(Frm->Drawer->GlobalLinetypeScale, 1.0);
            EXPECT_EQ(Frm->BlackBackground(), wasBlack);
            ASSERT_EQ(int(messages.Texts.size()), said + 1);
            EXPECT_TRUE(messages.Texts.last().contains(QString::fromLatin1(c.Text))) << qPrintable(messages.Texts.last());
        }
        delete dialog;
    }
    EXPECT_EQ(Frm->actPrintScale, 1000);

    // The dialog from the menu shows the values and frees itself when closed.
    QPointer<QWidget> shown;
    uitest::OnNextModal([&](QWidget *w) {
        shown = w;
        EXPECT_EQ(w->findChild<QLineEdit *>(QStringLiteral("sclEdit"))->text(), QStringLiteral("2,5"));
        uitest::SaveArtifact(w, QStringLiteral("TPreferF"));
        w->close();
    });
    Frm->ShowPreferences();
    QApplication::processEvents();
    EXPECT_TRUE(shown.isNull());
}

} // namespace
