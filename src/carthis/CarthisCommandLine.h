// The batch command line of Carthis: "Carthis <command> [options] [arguments]", in the habits of
// ogr2ogr and cs2cs. Positional paths are taken as they are (commas and blanks included), "--"
// ends the options, an unknown command or option is an error with the usage on standard error.
//
// A command is one entry of the table in CarthisCommandLine.cpp and one function that takes
// the parsed arguments; the help texts are made from the table.
#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class ICadModelEntities;
class TConsoleProgress;
class TDocumentCadHost;

/// \brief A text of the help: a message key and its Polish text (see TranslateUserMsg).
struct TCarthisText {
    QString Key;
    QString Polish;
    /// \brief The text in the user's language.
    QString Text() const;
};

/// \brief One option a command accepts.
struct TCarthisOption {
    QString Name;        ///< without the leading "--"
    TCarthisText ValueName; ///< empty for a switch; otherwise the option takes a value ("--to EPSG:2180")
    TCarthisText Description;
};

/// \brief The arguments of one command after parsing.
struct TCarthisArgs {
    QStringList Positional;
    std::map<QString, QString> Options; ///< name to value ("" for a switch)
    bool IsSet(const QString &aName) const { return Options.contains(aName); }
    QString Value(const QString &aName) const;
};

/// \brief Where a command writes: its report, its errors and its progress bar.
struct TCarthisConsole {
    QTextStream &Out;
    QTextStream &Err;
    TConsoleProgress *Progress = nullptr;
};

/// \brief A command of the table: its name, what it does, its synopsis, options and function.
struct TCarthisCommand {
    QString Name;
    TCarthisText Summary;     ///< one line for "Carthis --help"
    TCarthisText Synopsis;    ///< the arguments after the command name
    TCarthisText Description; ///< the paragraph of "Carthis <command> --help"
    std::vector<TCarthisOption> Options;
    int MinPositional;
    int MaxPositional;
    int (*Run)(const TCarthisArgs &aArgs, TCarthisConsole &aConsole);
};

/// \brief The commands, in the order the help lists them.
const std::vector<TCarthisCommand> &CarthisCommands();

/// \brief Runs the command line aArgs (without the program name); returns the exit status
/// (TCarthisExitStatus). aProgress, when given, is the progress bar of long commands.
int RunCarthisCommandLine(const QStringList &aArgs, QTextStream &aOut, QTextStream &aErr,
                          TConsoleProgress *aProgress = nullptr);

/// \brief The language the batch commands speak: their help, reports, warnings and errors.
enum class TCarthisLanguage { Polish, English };

/// \brief The language the environment asks for, as the command-line tools of the system take
/// it: the first set of LC_ALL, LC_MESSAGES and LANG names the locale; unless that is "C" or
/// "POSIX", a set LANGUAGE (its first entry) goes before it. Polish when the chosen name starts
/// with "pl", English otherwise (also when nothing is set).
TCarthisLanguage CarthisLanguageFromEnvironment();
/// \brief Makes the program's messages (the batch commands' and the libraries' below them)
/// speak aLanguage. Polish is the program's own; English takes the language file "English.lng"
/// shipped with the program (in data/lang, or the folder named by CARTHIS_LANG_DATA). The
/// standard message dialogs' texts and Qt's translations follow. False, with the Polish texts in
/// force, when that file cannot be found.
bool SetCarthisLanguage(TCarthisLanguage aLanguage);
/// \brief Loads Qt's own translations of aLanguage (qtbase_pl from Qt's translations folder)
/// into the running application, in place of those loaded before: the buttons and texts of
/// Qt's dialogs (file dialogs, message-box buttons) speak the program's language. False when
/// there is no application or the translation file is missing (Qt's texts stay English).
bool LoadCarthisQtTranslations(TCarthisLanguage aLanguage);
/// \brief The path of the shipped language file of aLanguage; empty for Polish or when missing.
QString CarthisLanguageFile(TCarthisLanguage aLanguage);

/// \brief The text of "Carthis --help".
QString CarthisUsage();
/// \brief The text of "Carthis <command> --help".
QString CarthisCommandHelp(const TCarthisCommand &aCommand);

/// \brief What "Carthis gui-import" runs: the program with its windows imports aFiles and saves
/// the drawing as aDxf (with aStay the windows then stay until the user closes them); returns
/// the exit status. With aHost (from "--cad-host") the imports go through the CAD link into the
/// host's drawing, shown in a window of its own, and the host's drawing is saved; without one
/// into the built-in editor. The window library registers it.
using TCarthisGuiImport = std::function<int(const QStringList &aFiles, const QString &aDxf, TDocumentCadHost *aHost,
                                            bool aStay, TCarthisConsole &aConsole)>;
/// \brief Registers the runner of "gui-import" (empty removes it); without one the command fails.
void SetCarthisGuiImport(TCarthisGuiImport aRun);

/// \brief What "Carthis cad-host" runs once the host is made and holds its drawing: the program's
/// windows with the host shown in an editor window of its own and registered while they run;
/// returns the exit status. The window library registers it.
using TCarthisCadHost = std::function<int(TDocumentCadHost &aHost, TCarthisConsole &aConsole)>;
/// \brief Registers the runner of "cad-host" (empty removes it); without one the command fails
/// with 69 and nothing is registered.
void SetCarthisCadHost(TCarthisCadHost aRun);

/// \brief What "Carthis cad-transfer" shows of its run to whoever watches it (a test, a
/// benchmark): Read with the entities as the DXF reader gave them, before the host exists (what
/// the reader takes no value for, a text's background mask, can be set there as an importer sets
/// it); HostMade once the host exists, before it registers and the link connects; Transferred
/// once the transfer has returned, with the host and the entities as the transfer left them
/// (their handles the drawing's where the link read them back).
struct TCarthisCadTransferWatch {
    std::function<void(const std::shared_ptr<ICadModelEntities> &aEntities)> Read;
    std::function<void(TDocumentCadHost &aHost)> HostMade;
    std::function<void(TDocumentCadHost &aHost, const std::shared_ptr<ICadModelEntities> &aEntities)> Transferred;
};
/// \brief Sets the watch of "cad-transfer" (an empty one removes it).
void SetCarthisCadTransferWatch(TCarthisCadTransferWatch aWatch);

/// \brief The CAD link set up to drive aHost as a batch program drives a CAD program it started
/// itself: no questions to a user, automation, the command prefix of the host's family, the
/// host's product and version. The link's state is put back when the scope ends, so that a
/// program running it among other work finds its link as it was.
class TCarthisHostLinkScope
{
public:
    TCarthisHostLinkScope(const TDocumentCadHost &aHost, bool aEntityByEntity = false);
    ~TCarthisHostLinkScope();
    TCarthisHostLinkScope(const TCarthisHostLinkScope &) = delete;
    TCarthisHostLinkScope &operator=(const TCarthisHostLinkScope &) = delete;

private:
    bool FInteractive;
    bool FForce;
};
