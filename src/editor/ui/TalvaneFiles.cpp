// The editor window's drawing files: new, open, save and save as, the save question, the list of
// recently opened files in the File menu and in the [RECENT] section of the application's
// settings, the caption and the options dialog.
#include "TalvaneMain.h"

#include "AppIniFile.h"
#include "CadModelDxfReader.h"
#include "CadModelDxfWriter.h"
#include "CadReadBack.h"
#include "CadTransfer.h"
#include "Corvane.h"
#include "FileDialogs.h"
#include "HandleListTools.h"
#include "Lang.h"
#include "StdDialogs.h"
#include "TalvaneDocument.h"
#include "TalvanePreferences.h"
#include "XDataStringTools.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace {

const QString TalvaneRecentSection = QStringLiteral("RECENT");
constexpr int TalvaneRecentMax = 10;
const QString TalvaneDxfFilter = QStringLiteral("DXF|*.dxf");

QString TalvaneRecentKey(int aIndex)
{
    return QStringLiteral("item") + QString::number(aIndex);
}

} // namespace

void TTalvaneFrm::CreateFileMenu()
{
    FileMenu = new QMenu(QStringLiteral("Plik"), this);
    FileMenu->setObjectName(QStringLiteral("MenuFile"));
    const QList<QAction *> bar = menuBar()->actions();
    menuBar()->insertMenu(bar.isEmpty() ? nullptr : bar.first(), FileMenu);
    struct TFileCommand
    {
        const char *Name;
        const char *Text;
        std::function<void()> Run;
        QKeySequence Key;
    };
    const TFileCommand commands[] = {
        {"MenuNew", "Nowy", [this] { NewDrawingCommand(); }, QKeySequence::New},
        {"MenuOpen", "Otwórz...", [this] { OpenDrawingCommand(); }, QKeySequence::Open},
        {"MenuSave", "Zapisz", [this] { SaveChangedDrawing(); }, QKeySequence::Save},
        // Named here: the desktop's standard key for it may be none.
        {"MenuSaveAs", "Zapisz jako...", [this] { SaveNewDrawingAs(); }, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {nullptr, nullptr, {}, QKeySequence()},
        {"MenuCadImport", "Import z aktywnej platformy CAD", [this] { ImportCadDrawing(); }, QKeySequence()},
        {"MenuCadExport", "Eksport do aktywnej platformy CAD", [this] { ExportCadDrawing(); }, QKeySequence()},
        {nullptr, nullptr, {}, QKeySequence()},
        {"MenuOptions", "Opcje...", [this] { ShowPreferences(); }, QKeySequence()},
    };
    for (const TFileCommand &command : commands) {
        if (!command.Name) {
            FileMenu->addSeparator();
            continue;
        }
        QAction *action = FileMenu->addAction(QString::fromUtf8(command.Text));
        action->setObjectName(QString::fromLatin1(command.Name));
        if (!command.Key.isEmpty())
            action->setShortcut(command.Key);
        if (command.Run)
            connect(action, &QAction::triggered, this, command.Run);
        else
            action->setEnabled(false);
    }
    // The active platform may change while the window is open: the items follow it each time the
    // menu opens.
    connect(FileMenu, &QMenu::aboutToShow, this, [this] { UpdateCadExchangeItems(); });
    UpdateCadExchangeItems();
    FileMenu->addSeparator();
    QAction *quit = FileMenu->addAction(QStringLiteral("Koniec"));
    quit->setObjectName(QStringLiteral("MenuExit"));
    connect(quit, &QAction::triggered, this, &QWidget::close);
    // Selecting everything belongs with the other editing commands; a text field with the focus
    // keeps Ctrl+A for its own text.
    if (auto *edit = menuBar()->findChild<QMenu *>(QStringLiteral("MenuEdit"))) {
        QAction *all = edit->addAction(QStringLiteral("Zaznacz wszystko"));
        all->setObjectName(QStringLiteral("MenuSelectAll"));
        all->setShortcut(QKeySequence::SelectAll);
        connect(all, &QAction::triggered, this, [this] { SelectAll(); });
    }
    const QString drawings = QCoreApplication::applicationDirPath() + QStringLiteral("/Drawings");
    if (QFileInfo(drawings).isDir())
        fOpenFolder = drawings;
}

void TTalvaneFrm::SetFilePath(const QString &aFilePath)
{
    FFilePath = aFilePath;
    UpdateCaption();
    if (const auto document = std::dynamic_pointer_cast<TTalvaneDocument>(CadDoc))
        document->SetFullName(aFilePath);
}

void TTalvaneFrm::UpdateCaption()
{
    fCaptionPending = false;
    const QString name = FFilePath.isEmpty() ? TranslateUserMsg(QStringLiteral("ccmNoName"), QStringLiteral("Bez nazwy"))
                                             : QFileInfo(FFilePath).fileName();
    setWindowTitle(QStringLiteral("Talvane [") + name + QLatin1Char(']')
                   + (HasUnsavedChanges() ? QStringLiteral("*") : QString()));
}

void TTalvaneFrm::HookDocument()
{
    const auto document = std::dynamic_pointer_cast<TTalvaneDocument>(CadDoc);
    if (document) {
        document->SetFullName(FFilePath);
        // An import is one change: the drawing stops, the entities arrive unannounced, then one
        // undo step and one redraw.
        document->OnBeforeImport = [this] {
            StopRedraw();
            fQuietModelSpace = true;
        };
        document->OnEntitiesImported = [this](std::vector<std::shared_ptr<ICadModelEntity>> aEntities) {
            fQuietModelSpace = false;
            const size_t imported = aEntities.size();
            Undo.SaveUndoGroup(std::move(aEntities));
            UpdateCBs();
            DocumentChanged();
            ShowImported(imported);
        };
    }
    if (CadDoc)
        CadDoc->Set_OnModifyObjectXData([this](const std::shared_ptr<ICadModelBaseObject> &) {
            // Undo and redo put back recorded strings: the mark follows the history then.
            if (!fQuietModelSpace)
                fChangedOutsideUndo = true;
        });
}

void TTalvaneFrm::ShowImported(size_t aImported)
{
    if (aImported == 0)
        return;
    // What arrives in a closed window or an empty drawing is shown whole: the user sees the
    // import land, never an unseen drawing or an empty part of it.
    const std::shared_ptr<ICadModelEntities> space = ModelSpace();
    const bool wasEmpty = space && size_t(space->Get_Count()) <= aImported;
    const bool wasHidden = !isVisible();
    if (wasHidden) {
        if (isMinimized())
            showNormal();
        else
            show();
        raise();
    }
    if (wasHidden || wasEmpty)
        ZoomAll();
}

void TTalvaneFrm::UnhookDocument()
{
    // A feature may keep the document after the window has moved on: it no longer reaches the
    // window.
    if (!CadDoc)
        return;
    if (const auto document = std::dynamic_pointer_cast<TTalvaneDocument>(CadDoc)) {
        document->OnBeforeImport = nullptr;
        document->OnEntitiesImported = nullptr;
    }
    CadDoc->Set_OnModifyObjectXData(nullptr);
}

bool TTalvaneFrm::HasUnsavedChanges() const
{
    if (fChangedOutsideUndo || Undo.HasUnsavedChanges())
        return true;
    if (FFilePath.isEmpty()) {
        const std::shared_ptr<ICadModelEntities> space = ModelSpace();
        return (space && space->Get_Count() > 0) || !RasLst.empty();
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// New, open, close

void TTalvaneFrm::CloseDrawing()
{
    StopRedraw();
    ClearEditing();
    DrwOnlyOneSelected.reset();
    Undo.Reset();
    // The rasters go with the drawing, the last first.
    SelRas = nullptr;
    while (!RasLst.empty())
        RasLst.pop_back();
    RastersChanged();
    NewDrawing();
}

bool TTalvaneFrm::OpenDrawing(const QString &aFilePath)
{
    StopRedraw();
    Mess(TranslateUserMsg(QStringLiteral("ccmLoadingDrawing"), QStringLiteral("Wczytuję rysunek")) + QStringLiteral("..."));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const std::shared_ptr<TTalvaneDocument> document = TTalvaneDocument::Create();
    QStringList unkept;
    try {
        TCadModelDxfReader reader(std::static_pointer_cast<ICadModelDocument>(document));
        reader.ReadDXF(aFilePath);
        for (const auto &[kind, count] : reader.SkippedEntityKinds())
            unkept << kind + QLatin1Char(' ') + QString::number(count);
    } catch (const Exception &e) {
        // Nothing half read comes in, and the drawing the user has stays as it was.
        Mess();
        VmMessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        return false;
    }
    Mess(TranslateUserMsg(QStringLiteral("ccmPrepareDrawing"), QStringLiteral("Przygotowuję rysunek do edycji"))
         + QStringLiteral("..."));
    // The file is read: the drawing it replaces goes, with its rasters and its history.
    CloseDrawing();
    document->AssignMissingHandles();
    SetFilePath(aFilePath);
    SetDocument(document);
    // Dashes are drawn at the drawing's own linetype scale; a file without one has 1.
    TakeLinetypeScale(document, 1.0);
    Undo.RecordInitialEntities(document->Get_ModelSpace());
    UpdateCaption();
    Mess(QString());
    ZoomAll();
    fUnkept = unkept.join(QStringLiteral(", "));
    if (!fUnkept.isEmpty()) {
        // Said at once, not first at the save: the user may want the file kept as it is.
        const QString message = TalvaneMsg("ccmDrawingHasUnkeptEntities",
                                           "Rysunek zawiera obiekty, których edytor nie przechowuje: %s")
                                     .replace(QStringLiteral("%s"), fUnkept);
        Mess(message);
        VmMessageDlg(message, TMsgDlgType::mtWarning, mbOK);
    }
    return true;
}

void TTalvaneFrm::NewDrawingCommand()
{
    if (!CheckSaveDrawingBeforeClose())
        return;
    CloseDrawing();
}

void TTalvaneFrm::OpenDrawingCommand()
{
    if (!CheckSaveDrawingBeforeClose())
        return;
    TOpenDialogEx dialog(this);
    dialog.setWindowTitle(TranslateUserMsg(QStringLiteral("ccmOpenDraw"), QStringLiteral("Otwieranie rysunku")));
    dialog.SetFilter(TalvaneDxfFilter);
    if (!fOpenFolder.isEmpty())
        dialog.setDirectory(fOpenFolder);
    if (!dialog.Execute())
        return;
    const QString path = dialog.FileName();
    fOpenFolder.clear();
    if (!OpenDrawing(path))
        return;
    AddRecentFile(path, true);
    SaveRecentList();
}

void TTalvaneFrm::OpenRecentFile(const QString &aPath)
{
    if (!QFileInfo(aPath).isFile()) {
        Mess(TranslateUserMsg(QStringLiteral("ccmFileNotFound"), QStringLiteral("Plik %s nie został znaleziony"))
                 .replace(QStringLiteral("%s"), aPath));
        return;
    }
    if (!CheckSaveDrawingBeforeClose())
        return;
    fOpenFolder.clear();
    if (OpenDrawing(aPath)) {
        AddRecentFile(aPath, true);
        SaveRecentList();
    }
}

// ---------------------------------------------------------------------------------------------
// Save

namespace {

QString TalvaneSameFile(const QString &aPath)
{
    return QDir::cleanPath(QFileInfo(aPath).absoluteFilePath());
}

} // namespace

bool TTalvaneFrm::SaveDrawing()
{
    const std::shared_ptr<ICadModelEntities> space = ModelSpace();
    if (!space)
        return false;
    // What the editor passed over when reading is not in what it writes: the user decides
    // before a file loses it, once for each file.
    const QString target = TalvaneSameFile(FFilePath);
    if (!fUnkept.isEmpty() && !fUnkeptAgreed.contains(target)) {
        const QString question = TalvaneMsg("ccmSaveDropsEntities", "Zapis usunie z pliku: %s. Czy zapisać rysunek?")
                                     .replace(QStringLiteral("%s"), fUnkept);
        if (VmMessageDlg(question, TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes) {
            Mess(TranslateUserMsg(QStringLiteral("ccmDrawingNotSaved"), QStringLiteral("Rysunek nie został zapisany.")));
            return false;
        }
    }
    // The rasters are not written into a DXF: the user hears it before the file is written,
    // once for each file and set of rasters.
    if (!RasLst.empty()) {
        QStringList names;
        for (const auto &raster : RasLst)
            names << QFileInfo(raster->FilePath).fileName();
        const QString key = target + QLatin1Char('\n') + names.join(QLatin1Char('\n'));
        if (!fRastersAgreed.contains(key)) {
            const QString question = TalvaneMsg("ccmSaveWithoutRasters",
                                                "Rastry nie są zapisywane w pliku rysunku: %s. Po otwarciu rysunku trzeba "
                                                "je dołączyć ponownie. Czy zapisać rysunek?")
                                         .replace(QStringLiteral("%s"), names.join(QStringLiteral(", ")));
            if (VmMessageDlg(question, TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes) {
                Mess(TranslateUserMsg(QStringLiteral("ccmDrawingNotSaved"), QStringLiteral("Rysunek nie został zapisany.")));
                return false;
            }
            fRastersAgreed << key;
        }
    }
    StopRedraw();
    // The extended data as it was: the writer rewrites the links of what it writes itself.
    std::vector<QString> xdataBefore;
    xdataBefore.reserve(size_t(space->Get_Count()));
    for (int i = 0; i < space->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelEntity> e = space->Item(i);
        xdataBefore.push_back(e ? e->Get_XDataString() : QString());
    }
    TCadModelDxfWriter writer(space);
    const bool written = writer.WriteFile(FFilePath);
    // The writer numbers the entities anew; links in their extended data follow, so that they
    // still name the same entities in the drawing as in the file.
    if (!writer.OldHandlesList.isEmpty()) {
        // Entities that undo may bring back were not written: their handles may now be those of
        // others. They take handles beyond the file's, and links to them and in them follow, so
        // that after undo every link still names the entity it named.
        const std::vector<std::shared_ptr<ICadModelEntity>> held = Undo.EntitiesOutsideModelSpace();
        qint64 next = writer.StartHandle();
        const auto renumber = [&](const std::shared_ptr<ICadModelEntity> &aEntity) {
            const QString old = aEntity->Get_Handle();
            const QString fresh = QString::number(next++, 16).toUpper();
            if (!old.isEmpty() && !writer.OldHandlesList.contains(old))
                writer.OldHandlesList.insert(old, fresh);
            aEntity->Set_Handle(fresh);
        };
        for (const auto &e : held) {
            renumber(e);
            if (e->Get_EntityType() == cmeSymbol)
                if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(e); symbol && symbol->HasAttributes())
                    for (int k = 0; k < symbol->GetAttributes()->Get_Count(); ++k)
                        if (const std::shared_ptr<ICadModelEntity> attribute = symbol->GetAttributes()->Item(k))
                            renumber(attribute);
        }
        const auto dictionary = std::make_shared<THandleDictionary>(&writer.OldHandlesList, false);
        const TCadModelObjEvent handler = CadDoc->Get_OnModifyObjectXData();
        CadDoc->Set_OnModifyObjectXData(nullptr);
        const auto remap = [&](const std::shared_ptr<ICadModelEntity> &e, QString xdata) {
            if (e && !xdata.isEmpty() && RemapXDataHandles(xdata, dictionary))
                e->Set_XDataString(xdata);
        };
        // Each link is rewritten once, from the string as it was before the writer rewrote the
        // links it wrote: a new handle may be the old one of another entity.
        for (int i = 0; i < space->Get_Count(); ++i)
            if (const std::shared_ptr<ICadModelEntity> e = space->Item(i))
                remap(e, size_t(i) < xdataBefore.size() ? xdataBefore[size_t(i)] : e->Get_XDataString());
        for (const auto &e : held)
            remap(e, e->Get_XDataString());
        CadDoc->Set_OnModifyObjectXData(handler);
    }
    if (!written) {
        Mess(TranslateUserMsg(QStringLiteral("ccmDrawingNotSaved"), QStringLiteral("Rysunek nie został zapisany.")));
        VmMessageDlg(writer.LastError(), TMsgDlgType::mtError, mbOK);
        return false;
    }
    Undo.MarkSaved();
    fChangedOutsideUndo = false;
    if (!fUnkept.isEmpty() && !fUnkeptAgreed.contains(target))
        fUnkeptAgreed << target;
    UpdateCaption();
    return true;
}

bool TTalvaneFrm::SaveDrawingAs(const QString &aFilePath)
{
    const QString previous = FFilePath;
    SetFilePath(aFilePath);
    if (SaveDrawing())
        return true;
    // The drawing stays bound to the file it came from, not to one that was never written.
    SetFilePath(previous);
    return false;
}

bool TTalvaneFrm::SaveNewDrawingAs()
{
    TSaveDialogEx dialog(this);
    dialog.setWindowTitle(TranslateUserMsg(QStringLiteral("ccmSaveDraw"), QStringLiteral("Zapisywanie rysunku jako"))
                          + QStringLiteral("..."));
    dialog.SetFilter(TalvaneDxfFilter);
    dialog.SetDefaultExt(QStringLiteral("dxf"));
    if (!FFilePath.isEmpty())
        dialog.SetFileName(FFilePath);
    if (!dialog.Execute())
        return false;
    if (!SaveDrawingAs(dialog.FileName()))
        return false;
    AddRecentFile(dialog.FileName(), true);
    SaveRecentList();
    return true;
}

bool TTalvaneFrm::SaveChangedDrawing()
{
    if (FFilePath.isEmpty())
        return SaveNewDrawingAs();
    return SaveDrawing();
}

bool TTalvaneFrm::CheckSaveDrawingBeforeClose()
{
    if (!HasUnsavedChanges())
        return true;
    const int answer = VmMessageDlg(TranslateUserMsg(QStringLiteral("ccmDrawingChanged"),
                                                     QStringLiteral("Rysunek został zmieniony. Czy chcesz zapisać zmiany?")),
                                    TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel);
    if (answer == mrYes)
        return SaveChangedDrawing();
    return answer == mrNo;
}

// ---------------------------------------------------------------------------------------------
// Recent files

QStringList TTalvaneFrm::RecentFiles() const
{
    QStringList files;
    if (fRecentStart < 0)
        return files;
    const QList<QAction *> items = FileMenu->actions();
    // The block runs from after its separator to before the last separator and "Koniec".
    for (int i = fRecentStart + 1; i < items.size() - 2; ++i)
        files << items[i]->text();
    return files;
}

void TTalvaneFrm::AddRecentFile(const QString &aPath, bool aAtTop)
{
    if (aPath == QLatin1String("-") || aPath.isEmpty())
        return;
    QList<QAction *> items = FileMenu->actions();
    if (fRecentStart < 0) {
        // The block starts with a separator before the last two items.
        QAction *separator = new QAction(FileMenu);
        separator->setSeparator(true);
        FileMenu->insertAction(items[items.size() - 2], separator);
        fRecentStart = int(items.size()) - 2;
    } else {
        for (int i = int(items.size()) - 3; i > fRecentStart; --i)
            if (items[i]->text() == aPath) {
                FileMenu->removeAction(items[i]);
                items[i]->deleteLater();
            }
    }
    items = FileMenu->actions();
    QAction *item = new QAction(aPath, FileMenu);
    item->setObjectName(QStringLiteral("MenuRecentFile"));
    connect(item, &QAction::triggered, this, [this, item] { OpenRecentFile(item->text()); });
    QAction *before = aAtTop ? items[fRecentStart + 1] : items[items.size() - 2];
    FileMenu->insertAction(before, item);
}

void TTalvaneFrm::LoadRecentList()
{
    for (int i = 1; i <= TalvaneRecentMax; ++i) {
        const QString path = AppIniReadString(TalvaneRecentSection, TalvaneRecentKey(i), QStringLiteral("-"));
        if (path == QLatin1String("-"))
            break;
        AddRecentFile(path, false);
    }
}

void TTalvaneFrm::SaveRecentList()
{
    const QStringList files = RecentFiles();
    for (int i = 0; i < files.size() && i < TalvaneRecentMax; ++i)
        AppIniWriteString(TalvaneRecentSection, TalvaneRecentKey(i + 1), files[i]);
}

// ---------------------------------------------------------------------------------------------
// Exchange with the active CAD platform

namespace {

/// The link's import settings say the model's colours are ordinary colour numbers for the
/// length of one exchange; what was set before is put back after it, also after an error.
class TTalvaneCadColoursPlain
{
public:
    TTalvaneCadColoursPlain() : fWas(CadColorsAreUstn) { CadColorsAreUstn = false; }
    ~TTalvaneCadColoursPlain() { CadColorsAreUstn = fWas; }
    TTalvaneCadColoursPlain(const TTalvaneCadColoursPlain &) = delete;
    TTalvaneCadColoursPlain &operator=(const TTalvaneCadColoursPlain &) = delete;

private:
    const bool fWas;
};

QString TalvaneErrorText(const std::exception &aError)
{
    if (const auto *error = dynamic_cast<const Exception *>(&aError))
        return error->Message();
    return QString::fromUtf8(aError.what());
}

} // namespace

bool TTalvaneFrm::CadExchangeAvailable()
{
    return CadPlatform != cadNone && CadPlatform != cadRvxCad;
}

void TTalvaneFrm::UpdateCadExchangeItems()
{
    const bool available = CadExchangeAvailable();
    for (const char *name : {"MenuCadImport", "MenuCadExport"})
        if (QAction *item = FileMenu ? FileMenu->findChild<QAction *>(QString::fromLatin1(name)) : nullptr)
            item->setEnabled(available);
}

bool TTalvaneFrm::ImportCadDrawing()
{
    if (!CadExchangeAvailable())
        return false;
    // The user keeps the drawing when the question is cancelled: the CAD program is not asked.
    if (!CheckSaveDrawingBeforeClose())
        return false;
    StopRedraw();
    Mess(TalvaneMsg("ccmCadImporting", "Wczytuję rysunek z programu CAD") + QStringLiteral("..."));
    std::shared_ptr<ICadModelDocument> read;
    QString error;
    {
        TTalvaneCadColoursPlain colours;
        try {
            ReadCadDrawingDocument(false, read);
        } catch (const std::exception &e) {
            read.reset();
            error = TalvaneErrorText(e);
        }
    }
    std::shared_ptr<TTalvaneDocument> document;
    if (read) {
        try {
            document = TTalvaneDocument::CreateFrom(read);
        } catch (const std::exception &e) {
            document.reset();
            error = TalvaneErrorText(e);
        }
    }
    if (!document) {
        // The drawing stays as it was; the user hears why nothing changed.
        QString message = TalvaneMsg("ccmCadImportFailed",
                                     "Nie udało się wczytać rysunku z programu CAD. Rysunek w edytorze nie został zmieniony.");
        Mess(message);
        if (!error.isEmpty())
            message += QLatin1Char('\n') + error;
        VmMessageDlg(message, TMsgDlgType::mtError, mbOK);
        // A drawing stopped for the read is finished.
        ScheduleRedraw();
        return false;
    }
    document->AssignMissingHandles();
    ClearEditing();
    DrwOnlyOneSelected.reset();
    SetFilePath(QString());
    SetDocument(document);
    // As an opened drawing: every entity has its initial entry, so that changes to it undo.
    Undo.RecordInitialEntities(document->Get_ModelSpace());
    UpdateCaption();
    ZoomAll();
    Mess(TalvaneMsg("ccmCadImported", "Wczytano rysunek z programu CAD: %d obiektów")
             .replace(QStringLiteral("%d"), QString::number(document->Get_ModelSpace()->Get_Count())));
    return true;
}

bool TTalvaneFrm::ExportCadDrawing()
{
    if (!CadExchangeAvailable())
        return false;
    const std::shared_ptr<ICadModelEntities> space = ModelSpace();
    if (!space)
        return false;
    StopRedraw();
    Mess(TalvaneMsg("ccmCadExporting", "Przenoszę rysunek do programu CAD") + QStringLiteral("..."));
    TCadTransferStatus status = ctsFailed;
    QString error;
    {
        TTalvaneCadColoursPlain colours;
        try {
            status = WriteEntitiesToCad(space, 0);
        } catch (const std::exception &e) {
            status = ctsFailed;
            error = TalvaneErrorText(e);
        }
    }
    // The transfer gives the entities the CAD program's handles and rewrites the links among
    // them: the caption and the drawing follow.
    DocumentChanged();
    if (status == ctsDone) {
        Mess(TalvaneMsg("ccmCadExported", "Rysunek przeniesiono do programu CAD: %d obiektów")
                 .replace(QStringLiteral("%d"), QString::number(space->Get_Count())));
        return true;
    }
    QString message = status == ctsHandlesNotAssigned
                          ? TalvaneMsg("ccmCadExportNoHandles",
                                       "Rysunek przeniesiono do programu CAD, ale nie wszystkie obiekty otrzymały jego uchwyty.")
                          : TalvaneMsg("ccmCadExportFailed", "Nie udało się przenieść rysunku do programu CAD.");
    Mess(message);
    if (!error.isEmpty())
        message += QLatin1Char('\n') + error;
    VmMessageDlg(message, status == ctsHandlesNotAssigned ? TMsgDlgType::mtWarning : TMsgDlgType::mtError, mbOK);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Options

void TTalvaneFrm::ShowPreferences()
{
    auto *dialog = new TPreferF(this);
    dialog->exec();
}

void TTalvaneFrm::LoadConfig(const QString &)
{
    actPrintScale = 1000;
}
