/*
 * Runs a list of files through the main window's import commands with no user at hand, then saves
 * the drawing they drew into. RunCarthisGuiImport builds the windows, hands the work to
 * CarthisGuiImportInto and takes the windows down again. Whether a command worked is judged from
 * outside: the entities in the target's model space are counted before and after it, the target
 * being the built-in editor or the CAD host's drawing. A TCarthisDialogsAtDefaults has to be alive
 * around code that may open a modal dialog, because the command behind it does not go on until the
 * dialog closes.
 */
#include "CarthisGuiImport.h"

#include "CadModelIntf.h"
#include "CarthisCadHostWindow.h"
#include "CarthisJobs.h"
#include "CarthisMain.h"
#include "CarthisProgram.h"
#include "InvariantNumbers.h"
#include "Lang.h"
#include "TalvaneApplication.h"
#include "TalvaneMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

// A missing editor, document or model space counts as 0, so the difference taken around an import
// is still defined.
int CarthisGuiImportEntityCount(TTalvaneFrm *aEditor)
{
    if (!aEditor || !aEditor->CadDoc)
        return 0;
    const auto modelSpace = aEditor->CadDoc->Get_ModelSpace();
    return modelSpace ? modelSpace->Get_Count() : 0;
}

// The host is asked for its drawing at each count, so one that has changed to another drawing is
// counted by the new one.
int CarthisGuiImportHostEntityCount(const TDocumentCadHost &aHost)
{
    const auto drawing = aHost.Drawing();
    const auto modelSpace = drawing ? drawing->Get_ModelSpace() : nullptr;
    return modelSpace ? modelSpace->Get_Count() : 0;
}

} // namespace

// Goes by the last extension in lower case, so "PLAN.GML" gives MenuItemImportGML; only ".xml"
// needs a look inside. The path need not exist: an ".xml" that cannot be opened ends as GML, and
// an unknown or absent extension goes to MenuItemImportOtherFormats.
QString CarthisGuiImportMenuItem(const QString &aPath)
{
    const QString suffix = QFileInfo(aPath).suffix().toLower();
    if (suffix == QLatin1String("gml"))
        return QStringLiteral("MenuItemImportGML");
    if (suffix == QLatin1String("xml")) {
        QFile file(aPath);
        // Looks for the exact bytes "<LandXML" among the first 4096, so a root element with a
        // namespace prefix, or one behind a longer header, counts as GML.
        if (file.open(QIODevice::ReadOnly) && file.read(4096).contains("<LandXML"))
            return QStringLiteral("MenuItemImportLandXML");
        return QStringLiteral("MenuItemImportGML");
    }
    if (suffix == QLatin1String("kml"))
        return QStringLiteral("MenuItemImportKML");
    if (suffix == QLatin1String("shp"))
        return QStringLiteral("MenuItemImportSHP");
    if (suffix == QLatin1String("asc"))
        return QStringLiteral("MenuItemImportASC");
    return QStringLiteral("MenuItemImportOtherFormats");
}

TCarthisDialogsAtDefaults::TCarthisDialogsAtDefaults()
{
    // A filter on the application object sees the events of its main-thread objects, so the
    // dialogs need not know about this class.
    qApp->installEventFilter(this);
}

TCarthisDialogsAtDefaults::~TCarthisDialogsAtDefaults()
{
    qApp->removeEventFilter(this);
}

// Only watches: it returns false on each path, so the dialog still handles its Show event. Two
// instances can live at once, as when CarthisGuiImportInto runs inside RunCarthisGuiImport; both
// then schedule an answer, and the later one does nothing if the dialog is already closed.
bool TCarthisDialogsAtDefaults::eventFilter(QObject *aObject, QEvent *aEvent)
{
    if (aEvent->type() != QEvent::Show)
        return false;
    auto *dialog = qobject_cast<QDialog *>(aObject);
    // A window that is not modal holds up no command and is left open.
    if (!dialog || !dialog->isModal())
        return false;
    QPointer<QDialog> shown(dialog);
    // Show arrives before the dialog's own event loop runs, so the answer waits for a zero timer
    // that fires inside that loop. The timer is bound to this object and lapses if the object is
    // destroyed first; the QPointer covers a dialog deleted in the meantime.
    QTimer::singleShot(0, this, [this, shown] {
        if (!shown || !shown->isVisible())
            return;
        QString text = shown->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(shown.data())) {
            text += QStringLiteral(": ") + box->text();
            // Noted before the click, since the click may delete the box.
            fAnswered << text;
            // The default button may be null; then the first button stands in for it, and a box
            // without buttons is accepted.
            QAbstractButton *button = box->defaultButton();
            if (!button && !box->buttons().isEmpty())
                button = box->buttons().first();
            if (button)
                button->click();
            else
                box->accept();
            return;
        }
        fAnswered << text;
        for (QPushButton *button : shown->findChildren<QPushButton *>()) {
            if (button->isDefault() && button->isVisible() && button->isEnabled()) {
                button->click();
                // Stop at once: the click may have closed and deleted the dialog, and the
                // remaining pointers in the list with it.
                break;
            }
        }
        // A default button that leaves the dialog open (or none): the dialog is accepted.
        if (shown && shown->isVisible())
            shown->accept();
    });
    return false;
}

// A file that fails does not end the loop; it only sets the status returned at the end. The host
// is optional, and the three lambdas below hide from the loop which of the two targets is in use.
int CarthisGuiImportInto(TCarthisFrm &aForm, const QStringList &aFiles, const QString &aDxf, TCarthisConsole &aConsole,
                         TCarthisCadHostWindow *aHostWindow)
{
    TTalvaneFrm *editor = aForm.Editor();
    if (!editor) {
        aConsole.Err << TranslateUserMsg(QStringLiteral("msgCliGuiEditorNotOpen"),
                                         QStringLiteral("Carthis: gui-import: edytor wbudowany nie jest otwarty"))
                     << "\n";
        aConsole.Err.flush();
        return cxUnavailable;
    }
    TDocumentCadHost *host = aHostWindow ? &aHostWindow->Host() : nullptr;
    // The drawing the commands draw into, and what they said on its prompt when nothing came.
    const auto entityCount = [&] {
        return host ? CarthisGuiImportHostEntityCount(*host) : CarthisGuiImportEntityCount(editor);
    };
    // Emptied before each command, so that a message found afterwards comes from this file and not
    // from the one before.
    const auto clearPrompt = [&] {
        if (host)
            host->SetPromptMessage(QString());
        else
            editor->StatusPrompt->clear();
    };
    const auto prompt = [&] { return host ? host->PromptMessage() : editor->StatusPrompt->text(); };
    // The commands find the host as they find a CAD program: the link is set up for it while
    // they run, and put back afterwards.
    std::optional<TCarthisHostLinkScope> link;
    if (host)
        link.emplace(*host);
    // Lives until the function returns, because its list of answered dialogs is reported after the
    // loop.
    TCarthisDialogsAtDefaults defaults;
    int status = cxOk;
    int imported = 0;
    for (const QString &path : aFiles) {
        QAction *item = aForm.MenuItem(CarthisGuiImportMenuItem(path));
        if (!QFileInfo(path).isFile()) {
            aConsole.Err << TranslateUserMsg(QStringLiteral("msgCliGuiNoSuchFile"), QStringLiteral("Carthis: %1: nie ma takiego pliku"))
                                .arg(path)
                         << "\n";
            status = cxNoInput;
            continue;
        }
        const int before = entityCount();
        clearPrompt();
        // The picker is in place for this one trigger only; cleared afterwards, the menu command
        // no longer answers with this path.
        aForm.FilePicker = ImportFilesGiven({path});
        item->trigger();
        aForm.FilePicker = nullptr;
        // Lets events the command has posted run before the entities are counted.
        QApplication::processEvents();
        // A net difference: a model space going from 120 to 150 entities gives 30, and a command
        // that removes as many as it adds counts as having imported nothing.
        const int added = entityCount() - before;
        if (added <= 0) {
            const QString said = prompt();
            aConsole.Err << "Carthis: " << path << ": "
                         << (said.isEmpty() ? TranslateUserMsg(QStringLiteral("msgCliGuiNothingImported"),
                                                             QStringLiteral("Nic nie zaimportowano"))
                                            : said) << "\n";
            // A missing file outranks one that gave nothing: cxNoInput overwrites an earlier
            // cxDataError, but cxDataError is set only over cxOk.
            if (status == cxOk)
                status = cxDataError;
        } else {
            aConsole.Out << TranslateUserMsg(QStringLiteral("msgCliGuiImported"), QStringLiteral("%1: zaimportowano obiektów: %2"))
                                .arg(path)
                                .arg(added)
                         << "\n";
            imported += added;
        }
    }
    // Ended here rather than at return, so the link is already put back when the drawing is saved.
    link.reset();
    for (const QString &answered : defaults.Answered())
        aConsole.Out << TranslateUserMsg(QStringLiteral("msgCliGuiAnsweredDefault"), QStringLiteral("odpowiedź domyślna: %1"))
                            .arg(answered)
                     << "\n";
    QString saveError;
    if (host) {
        // The host reports a failed save by throwing, the editor by returning false; both end as a
        // text in saveError.
        try {
            host->SaveDrawing(aDxf);
        } catch (const std::exception &e) {
            saveError = TranslateUserMsg(QStringLiteral("msgCliCannotWrite"), QStringLiteral("Nie można zapisać pliku \"%1\": %2"))
                            .arg(aDxf, QString::fromLocal8Bit(e.what()));
        }
    } else if (!editor->SaveDrawingAs(aDxf)) {
        saveError = TranslateUserMsg(QStringLiteral("msgCliGuiCannotSave"), QStringLiteral("Carthis: %1: nie można zapisać rysunku"))
                        .arg(aDxf);
    }
    if (!saveError.isEmpty()) {
        aConsole.Err << saveError << "\n";
        aConsole.Out.flush();
        aConsole.Err.flush();
        // A failed save replaces whatever status the files had left.
        return cxCantCreate;
    }
    // The file number is that of the files given: with 10 and 5 entities from two files and a
    // third one missing, it reports 15 objects and 3 files.
    aConsole.Out << TranslateUserMsg(QStringLiteral("msgCliGuiSummary"),
                                     QStringLiteral("obiektów: %1, plików: %2; rysunek zapisano jako %3"))
                        .arg(imported)
                        .arg(aFiles.size())
                        .arg(aDxf)
                 << "\n";
    aConsole.Out.flush();
    aConsole.Err.flush();
    return status;
}

int RunCarthisGuiImport(const QStringList &aFiles, const QString &aDxf, TDocumentCadHost *aHost, bool aStay,
                        TCarthisConsole &aConsole)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app) {
        aConsole.Err << TranslateUserMsg(QStringLiteral("msgCliGuiCannotStart"),
                                         QStringLiteral("Carthis: gui-import: okna programu nie mogą się tu uruchomić"))
                     << "\n";
        aConsole.Err.flush();
        return cxUnavailable;
    }
    ApplyCarthisDarkStyle(*app);
    // A test that drives the program from another process answers the editor's picks with
    // points of its own: "x,y,z;x,y,z". Without the variable every pick waits for the user.
    if (const QString picks = qEnvironmentVariable("CARTHIS_TEST_PICKS"); !picks.isEmpty()) {
        TCadPoint3DArray points;
        // "1,2,3;4,5" gives one point: the second entry has two parts and is skipped without a
        // word, while a number that throws on conversion is named on Err and its point left out.
        for (const QString &pick : picks.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList xyz = pick.split(QLatin1Char(','));
            if (xyz.size() != 3)
                continue;
            try {
                points.push_back(TCadPoint3D{InvariantStrToFloat(xyz[0]), InvariantStrToFloat(xyz[1]),
                                             InvariantStrToFloat(xyz[2])});
            } catch (const std::exception &) {
                aConsole.Err << "Carthis: CARTHIS_TEST_PICKS: " << pick << "\n";
            }
        }
        SetTalvaneScriptedPicks(points);
    }
    int status = cxOk;
    {
        // Held by a QPointer because closing the window may delete it; the code after the import
        // therefore tests form before using it.
        QPointer<TCarthisFrm> form = new TCarthisFrm(QStringList());
        std::unique_ptr<TCarthisCadHostWindow> hostWindow;
        {
            // Questions the windows ask while they come up are answered at their defaults too.
            TCarthisDialogsAtDefaults defaults;
            form->show();
            if (aHost) {
                hostWindow = std::make_unique<TCarthisCadHostWindow>(*aHost);
                hostWindow->ShowAndRegister();
                // Caption and class go in through one two-argument call, so a "%3" inside the
                // caption is not taken for a place marker.
                aConsole.Out << TranslateUserMsg(QStringLiteral("msgCliCadHostRegistered"),
                                                 QStringLiteral("gospodarz CAD platformy %1 zarejestrowany: okno \"%2\", klasa %3"))
                                    .arg(aHost->Platform())
                                    .arg(aHost->Caption(), aHost->WindowClassName())
                             << "\n";
            }
            QApplication::processEvents();
            status = CarthisGuiImportInto(*form, aFiles, aDxf, aConsole, hostWindow.get());
        }
        // The guard's block has ended by now, so dialogs opened from here on wait for the user.
        if (aStay && form) {
            // The user's turn: the program runs until its main window closes.
            QEventLoop loop;
            QObject::connect(qApp, &QApplication::lastWindowClosed, &loop, &QEventLoop::quit);
            auto *watch = new QTimer(form);
            // lastWindowClosed does not come while another window, such as the host's, is still
            // open, so the main window's visibility is polled as well, every 200 ms.
            QObject::connect(watch, &QTimer::timeout, &loop, [&loop, form] {
                if (!form || !form->isVisible())
                    loop.quit();
            });
            watch->start(200);
            loop.exec();
        }
        // The host goes with its window: unregistered, nothing of it left for the link to find.
        hostWindow.reset();
        // The drawing is saved (or could not be): the program ends without asking again.
        if (form && form->Editor())
            SetCarthisCloseQuery(form->Editor(), nullptr);
        if (form)
            form->close();
        // Does nothing if close() has already deleted the window, as the QPointer is null then.
        delete form.data();
        // Only windows without a parent are deleted here; the others go with their parents.
        const QList<QWidget *> windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows)
            if (!window->parent())
                window->deleteLater();
        QApplication::processEvents();
    }
    return status;
}
