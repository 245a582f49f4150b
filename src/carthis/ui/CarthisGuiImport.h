// "Carthis gui-import FILE... --save-dxf OUT": the program with its windows, as a user would run
// it, driven by the command line. Each file goes through the handler of its import command (the
// menu item is clicked, the file dialog answers with that one file), every other dialog is taken
// at its defaults, and the built-in editor's drawing is saved as DXF at the end. With
// "--cad-host" the commands draw through the CAD link into the CAD host's window instead, and
// the host's drawing is saved.
#pragma once

#include "CarthisCommandLine.h"

#include <QEvent>
#include <QObject>
#include <QString>
#include <QStringList>

class TCarthisCadHostWindow;
class TCarthisFrm;
class TDocumentCadHost;

/// \brief The menu item of the import command for a file, by its extension ("MenuItemImportGML");
/// an ".xml" file is LandXML when it says so near its start, GML otherwise.
QString CarthisGuiImportMenuItem(const QString &aPath);

/// \brief Imports aFiles through aForm's import commands into its editor and saves the editor's
/// drawing as aDxf. With aHostWindow the commands reach the window's CAD host through the CAD
/// link instead (set up for the host while the files are imported), and the host's drawing is
/// saved. Reports each file that imports nothing on aConsole.Err (the other files are still
/// imported). Returns the exit status: 0, 65 when a file imported nothing, 73 when the drawing
/// could not be saved, 69 without an editor.
int CarthisGuiImportInto(TCarthisFrm &aForm, const QStringList &aFiles, const QString &aDxf, TCarthisConsole &aConsole,
                         TCarthisCadHostWindow *aHostWindow = nullptr);

/// \brief Runs gui-import in a running application: makes the main window (and, with aHost, the
/// host's window, the host registered while it is open), imports, saves and closes the windows
/// (with aStay, once the user has closed the main window).
int RunCarthisGuiImport(const QStringList &aFiles, const QString &aDxf, TDocumentCadHost *aHost, bool aStay,
                        TCarthisConsole &aConsole);

/// \brief Answers every modal dialog of the program at its defaults (the default button) while
/// it lives: batch runs of the windows never wait for a user.
class TCarthisDialogsAtDefaults : public QObject
{
public:
    TCarthisDialogsAtDefaults();
    ~TCarthisDialogsAtDefaults() override;
    /// \brief Window titles and texts of the dialogs answered so far.
    const QStringList &Answered() const { return fAnswered; }

protected:
    bool eventFilter(QObject *aObject, QEvent *aEvent) override;

private:
    QStringList fAnswered;
};
