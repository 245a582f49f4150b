// The program's help: which file it is, who answers a help request, and the hook that shows the
// file. There is no HTML help viewer on Linux, so the hook opens the help file in the desktop's
// own viewer for its type (xdg-open, taken from a fixed place, never looked up on the search
// path); the file goes to it as one argument, never through a command interpreter. The desktop's
// viewers cannot jump to a help context, so a request for a context opens the file's start page.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

/// \brief Help commands of a help request.
enum : quint16
{
    HELP_CONTEXT = 1, ///< Data is the help context of the topic
    HELP_FINDER = 11  ///< the help file's start page; Data is 0
};

/// \brief The application's help handler: answers a help request; CallHelp false keeps any
/// built-in help from being asked as well. True when the help was shown.
using TApplicationHelpEvent = std::function<bool(quint16 Command, qint64 Data, bool &CallHelp)>;

/// \brief The application's help file (full path; empty when there is none).
void SetApplicationHelpFile(const QString &aFileName);
QString ApplicationHelpFile();
/// \brief Installs the help handler (an empty one removes it).
void SetApplicationOnHelp(TApplicationHelpEvent aEvent);
/// \brief A help request to the handler; false when there is none or it showed nothing.
bool ApplicationHelpCommand(quint16 Command, qint64 Data);
/// \brief ApplicationHelpCommand(HELP_CONTEXT, aContext).
bool ApplicationHelpContext(qint64 aContext);

/// \brief The help hook: shows the application's help file in a viewer process of its own.
class TVmHtmlHelpHook
{
public:
    /// \brief The application's help handler. Closes the viewer started before, then starts the
    /// viewer on the help file in the file's folder. Command is not examined; Data, the help
    /// context, cannot reach the desktop's viewer (the start page opens). CallHelp becomes
    /// false. True when the viewer started; false without a help file, when the file does not
    /// exist or when the viewer cannot start (the previous viewer's id is then kept).
    static bool OnHelp(quint16 Command, qint64 Data, bool &CallHelp);
    /// \brief Ends the viewer process that this program started last, when it still runs.
    /// Nothing else is ever ended: a viewer that the desktop handed the file to stays open.
    static void CloseHelpWnd();
    /// \brief The process id of the viewer started last; 0 when none was started.
    static qint64 HelpProcessId();

    /// \brief The viewer program and its arguments for a help file and context: the program is
    /// an absolute path, the help file's absolute path is one argument.
    static QString ViewerProgram();
    static QStringList ViewerArguments(const QString &aHelpFile, qint64 aContext);

    /// \brief Opens a help file of another type (a PDF) in the desktop's viewer, as a document:
    /// it is never run as a program. True when the viewer started.
    static bool OpenDocument(const QString &aFileName);

    /// \brief Installs OnHelp as the application's help handler (program start).
    static void Install();
    /// \brief Closes the viewer (program end).
    static void Done();

    /// \brief For tests: another viewer program (an absolute path); empty restores the desktop's.
    static void SetViewerProgramForTests(const QString &aProgram);
};
