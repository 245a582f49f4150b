/*
 * Runs the console side of the program: it picks a command from a static table, checks the
 * arguments against that command's row, and calls its function, whose result becomes the exit
 * status. RunCarthisCommandLine is the way in: it answers help and version requests itself, lets
 * ParseCommandArgs fill a TCarthisArgs, and hands that with the output streams to the command. The
 * commands that open windows go through hooks that must be set beforehand; an unset hook ends them
 * with cxUnavailable. The transfer command works without windows: it reads a DXF, registers a CAD
 * host in this process, points the global state of the CAD link at it for the length of two
 * scopes, then reports and optionally saves the host's drawing. Messages are looked up by key with
 * the Polish text as the built-in wording, so the language has to be chosen before the first
 * message is printed.
 */
#include "CarthisCommandLine.h"

#include "CadHostServer.h"
#include "CadModelDxfReader.h"
#include "CadModelImplDocument.h"
#include "CadProductVersion.h"
#include "CadTransfer.h"
#include "CarthisJobs.h"
#include "ConsoleProgress.h"
#include "CoordsData.h"
#include "Corvane.h"
#include "DocumentCadHost.h"
#include "Lang.h"
#include "StdDialogs.h"
#include "SysErrors.h"
#include "VelmoraApplication.h"
#include "TransformCommand.h"
#include "UserTempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <cerrno>
#include <limits>
#include <unistd.h>

namespace {

// Starts the messages and the usage lines, and is also the name passed to TransferEntitiesToCad.
const QString cProgram = QStringLiteral("Carthis");

// Looks the message up by its key; aPolish is the wording kept when the language file lacks that
// key. The text comes back with its %1, %2 markers still in place, so the caller fills them after
// translation, and a translation must keep the same markers.
QString CliMsg(const char *aKey, const QString &aPolish)
{
    return TranslateUserMsg(QLatin1String(aKey), aPolish);
}

// Checks the one option whose values are a closed set and leaves the rest to RunConvert. Both
// positional arguments can be indexed without a test because the command's row demands exactly
// two. Options that were not given travel on as empty strings.
int CommandConvert(const TCarthisArgs &aArgs, TCarthisConsole &aConsole)
{
    // The test is on the option being given, not on its value: "--axis-order=" is stored as an
    // empty value and is refused here, while leaving the option out is accepted.
    if (aArgs.IsSet(QStringLiteral("axis-order"))) {
        const QString order = aArgs.Value(QStringLiteral("axis-order"));
        if (order != QLatin1String("en") && order != QLatin1String("ne")) {
            aConsole.Err << cProgram << ": convert: "
                         << CliMsg("msgCliAxisOrderValue",
                                QStringLiteral("--axis-order przyjmuje \"en\" (najpierw wschodnia) lub \"ne\" "
                                               "(najpierw północna), a nie \"%1\""))
                                .arg(order)
                         << "\n";
            aConsole.Err.flush();
            return cxUsage;
        }
    }
    return RunConvert(aArgs.Positional.at(0), aArgs.Positional.at(1), aConsole.Out, aConsole.Err, aConsole.Progress,
                      aArgs.Value(QStringLiteral("from")), aArgs.Value(QStringLiteral("to")),
                      aArgs.Value(QStringLiteral("axis-order")));
}

// Rebuilds an argument list for RunTransformCommand from the parsed options, in a fixed form
// whatever the user typed. For example "--to=B --from A in.txt" becomes "--from A --to B --
// in.txt". Options that were not given are left out rather than passed empty.
int CommandTransform(const TCarthisArgs &aArgs, TCarthisConsole &aConsole)
{
    QStringList args;
    for (const char *name : {"from", "to"})
        if (aArgs.IsSet(QLatin1String(name)))
            args << QStringLiteral("--") + QLatin1String(name) << aArgs.Value(QLatin1String(name));
    // The transform command takes its own "--" so that a path may start with "-".
    args << QStringLiteral("--") << aArgs.Positional;
    // Standard input is handed over in any case; by the command's help it is read when no input
    // path is given or the path is "-".
    QTextStream in(stdin);
    // Progress needs both a caller that wants it and a terminal on standard error, so that a
    // redirected error stream holds messages alone.
    return RunTransformCommand(args, in, aConsole.Out, aConsole.Err, aConsole.Progress && isatty(STDERR_FILENO));
}

// The three-argument form of arg() replaces all markers in one pass, so a percent sign inside a
// synopsis would not be taken for a marker.
QString Synopsis(const TCarthisCommand &aCommand)
{
    return QStringLiteral("%1 %2 %3").arg(cProgram, aCommand.Name, aCommand.Synopsis.Text());
}

// The short usage printed under an error: %1 is the whole synopsis, while %2 and %3 spell the
// program and command once more for the "--help" hint.
QString CommandUsageLine(const TCarthisCommand &aCommand)
{
    return CliMsg("msgCliCommandUsage", QStringLiteral("Użycie: %1\nWięcej: %2 %3 --help\n"))
        .arg(Synopsis(aCommand), cProgram, aCommand.Name);
}

// Prints the message and the usage and returns cxUsage, so a caller can write "return
// UsageError(...)". aUsage is printed as it stands and has to bring its own line end.
int UsageError(const QString &aMessage, const QString &aUsage, QTextStream &aErr)
{
    aErr << cProgram << ": " << aMessage << "\n" << aUsage;
    aErr.flush();
    return cxUsage;
}

QString UnknownOption(const QString &aOption)
{
    return CliMsg("msgCliUnknownOption", QStringLiteral("nieznana opcja \"%1\"")).arg(aOption);
}

QString UnknownCommand(const QString &aCommand)
{
    return CliMsg("msgCliUnknownCommand", QStringLiteral("nieznane polecenie \"%1\"")).arg(aCommand);
}

QString TooManyArguments(const QString &aCommand)
{
    return CliMsg("msgCliTooManyArguments", QStringLiteral("za dużo argumentów polecenia \"%1\"")).arg(aCommand);
}

// The comparison is exact, case included. The pointer goes into the static table of
// CarthisCommands, so it stays valid for the whole run; null means there is no such command.
const TCarthisCommand *FindCommand(const QString &aName)
{
    for (const auto &command : CarthisCommands())
        if (command.Name == aName)
            return &command;
    return nullptr;
}

// aName comes without its leading dashes. The pointer goes into aCommand's own option list and is
// good as long as that command is.
const TCarthisOption *FindOption(const TCarthisCommand &aCommand, const QString &aName)
{
    for (const auto &option : aCommand.Options)
        if (option.Name == aName)
            return &option;
    return nullptr;
}

// Used both for the first argument and for those after a command name, so the two spellings of
// help work in both places.
bool IsHelpOption(const QString &aArg)
{
    return aArg == QLatin1String("--help") || aArg == QLatin1String("-h");
}

/// Parses the arguments of aCommand; false (with the message in aError) on a wrong command line.
bool ParseCommandArgs(const TCarthisCommand &aCommand, const QStringList &aArgs, TCarthisArgs &aResult, QString &aError)
{
    // Set by the first "--"; from then on all arguments are paths, even those starting with a
    // dash.
    bool optionsEnded = false;
    for (qsizetype i = 0; i < aArgs.size(); ++i) {
        const QString &arg = aArgs.at(i);
        // A lone "-" is a path (standard input or output, for the formats that will take them).
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            // Options and paths may be mixed freely; the paths keep the order in which they were
            // typed, which is what tells the input from the output.
            aResult.Positional << arg;
            continue;
        }
        // The separator itself is swallowed once. A second "--" comes after optionsEnded is set
        // and so is kept as a path: "-- -- a" gives the two paths "--" and "a".
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // No command has one-letter options of its own. "-h" does not get this far, because
        // RunCarthisCommandLine looks for it before parsing.
        if (!arg.startsWith(QLatin1String("--"))) {
            aError = UnknownOption(arg);
            return false;
        }
        // Splits at the first equals sign, so the value may hold others. For "--to=EPSG:2180" eq
        // is 4, the name is the 2 characters from position 2 and the value starts at position 5.
        // Without a sign eq is -1 and the name runs to the end of the argument.
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        const QString name = arg.mid(2, eq < 0 ? -1 : eq - 2);
        const TCarthisOption *option = FindOption(aCommand, name);
        if (!option) {
            aError = UnknownOption(QStringLiteral("--") + name);
            return false;
        }
        // An option without a value name in the table is a switch, so filling in or emptying that
        // text changes how the command line is parsed, not just the help.
        if (option->ValueName.Polish.isEmpty()) {
            if (eq >= 0) {
                aError = CliMsg("msgCliOptionTakesNoValue", QStringLiteral("opcja \"--%1\" nie przyjmuje wartości")).arg(name);
                return false;
            }
            // A switch is recorded by its key with an empty value; it must be tested with IsSet,
            // since Value gives the same empty string for a switch that was not given.
            aResult.Options[name] = QString();
        } else if (eq >= 0) {
            // An empty value, as in "--drawing=", is accepted here and stored; the command decides
            // whether it makes sense. An option given twice keeps its last value.
            aResult.Options[name] = arg.mid(eq + 1);
        } else if (i + 1 < aArgs.size()) {
            // The next argument is taken as the value whatever it looks like, even when it starts
            // with a dash, and the increment keeps the loop from reading it again as a path or an
            // option.
            aResult.Options[name] = aArgs.at(++i);
        } else {
            aError = CliMsg("msgCliOptionNeedsValue", QStringLiteral("opcja \"--%1\" wymaga wartości (%2)"))
                         .arg(name, option->ValueName.Text());
            return false;
        }
    }
    // Counted after the whole line is read, so a wrong option is reported before a wrong number of
    // paths. The commands index their positional arguments relying on this check.
    const int count = int(aResult.Positional.size());
    if (count < aCommand.MinPositional || count > aCommand.MaxPositional) {
        aError = count < aCommand.MinPositional
                     ? CliMsg("msgCliTooFewArguments", QStringLiteral("za mało argumentów polecenia \"%1\"")).arg(aCommand.Name)
                     : TooManyArguments(aCommand.Name);
        return false;
    }
    return true;
}

// The version is the one the application object was given; when none was set, the name stands
// alone without a trailing space.
QString VersionText()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? cProgram : cProgram + QLatin1Char(' ') + version;
}

// The host plays the AutoCAD family (12, 21) and MicroStation (2); 11 and 1 are its DDE roads,
// not programs of their own. 0 for anything else.
int CadHostPlatformOf(const QString &aText)
{
    // The text is compared as a whole, so "012" or "12 " is not accepted. Callers treat 0 as an
    // error and must test for it before making a host.
    return aText == QLatin1String("12")   ? cadAcad
           : aText == QLatin1String("21") ? cadIcad
           : aText == QLatin1String("2")  ? cadUstn
                                          : 0;
}

// Gives the message alone; callers put the command's name before it and add the usage.
QString CadHostPlatformError(const QString &aText)
{
    return CliMsg("msgCliCadHostPlatform", QStringLiteral("nieznana platforma CAD \"%1\": gospodarz gra 12 (AutoCAD), "
                                                          "21 (IntelliCAD) lub 2 (MicroStation)"))
        .arg(aText);
}

// A function-local static is created at its first use, so the hook can be set from any place in
// the start-up without depending on the order in which globals are initialised. It is empty until
// SetCarthisGuiImport fills it.
TCarthisGuiImport &CarthisGuiImportHook()
{
    static TCarthisGuiImport hook;
    return hook;
}

// Checks go from the command line to the target file to the presence of windows, each with its own
// exit status, and the hook runs only after all of them pass. The files to import are not looked
// at here; they are handed to the hook in their order, repeats included.
int CommandGuiImport(const TCarthisArgs &aArgs, TCarthisConsole &aConsole)
{
    const QString prefix = cProgram + QStringLiteral(": gui-import: ");
    const TCarthisCommand *command = FindCommand(QStringLiteral("gui-import"));
    // Taken from the command table so that the usage in an error cannot differ from the one in the
    // help.
    const QString usage = command ? CommandUsageLine(*command) : QString();
    // Stays 0 when no host was asked for, which further down means importing into the built-in
    // editor.
    int platform = 0;
    if (aArgs.IsSet(QStringLiteral("cad-host"))) {
        const QString platformText = aArgs.Value(QStringLiteral("cad-host"));
        platform = CadHostPlatformOf(platformText);
        if (platform == 0)
            return UsageError(QStringLiteral("gui-import: ") + CadHostPlatformError(platformText), usage, aConsole.Err);
    }
    // Value gives an empty string both for a missing option and for one given without text, so the
    // single test below covers both.
    const QString output = aArgs.Value(QStringLiteral("save-dxf"));
    if (output.isEmpty()) {
        aConsole.Err << prefix
                     << CliMsg("msgCliSaveDxfRequired", QStringLiteral("opcja --save-dxf WYJŚCIE jest wymagana")) << "\n";
        aConsole.Err.flush();
        return cxUsage;
    }
    // The drawing is saved only after every import: a target that can never be written is
    // refused before the windows start, the host is made or anything is imported.
    if (const QString refusal = OutputRefusal(output); !refusal.isEmpty()) {
        aConsole.Err << prefix
                     << CliMsg("msgCliCannotWrite", QStringLiteral("Nie można zapisać pliku \"%1\": %2")).arg(output, refusal)
                     << "\n";
        aConsole.Err.flush();
        return cxCantCreate;
    }
    // An empty hook would throw std::bad_function_call when called.
    if (!CarthisGuiImportHook()) {
        aConsole.Err << prefix << CliMsg("msgCliWindowsUnavailable", QStringLiteral("okna programu nie są tu dostępne"))
                     << "\n";
        aConsole.Err.flush();
        return cxUnavailable;
    }
    const bool stay = aArgs.IsSet(QStringLiteral("stay"));
    if (platform == 0)
        return CarthisGuiImportHook()(aArgs.Positional, output, nullptr, stay, aConsole);
    // The host lives for the command: the window runner shows and registers it, and it is gone
    // (unregistered) once the command returns. The link, the host and the library loaded into it
    // exchange files under fixed names in the temporary folder: the run has one of its own, so that
    // another run at the same time does not write over them.
    const TScopedTempFolder ownTemp;
    // Made after ownTemp and so destroyed before it: the host is gone by the time the temporary
    // folder is given up. Keep the two in this order.
    TDocumentCadHost host(platform);
    return CarthisGuiImportHook()(aArgs.Positional, output, &host, stay, aConsole);
}

// Works like the hook of gui-import: empty until SetCarthisCadHost sets it.
TCarthisCadHost &CarthisCadHostHook()
{
    static TCarthisCadHost hook;
    return hook;
}

// Makes a host for the platform, optionally loads a drawing into it and gives it to the window
// runner. A wrong platform, an unreadable file and a drawing that does not load end with different
// exit statuses, so a script can tell them apart.
int CommandCadHost(const TCarthisArgs &aArgs, TCarthisConsole &aConsole)
{
    const QString prefix = cProgram + QStringLiteral(": cad-host: ");
    // Present without a test, since the command's row demands exactly one positional argument.
    const QString platformText = aArgs.Positional.at(0);
    const int platform = CadHostPlatformOf(platformText);
    if (platform == 0) {
        const TCarthisCommand *command = FindCommand(QStringLiteral("cad-host"));
        return UsageError(QStringLiteral("cad-host: ") + CadHostPlatformError(platformText),
                          command ? CommandUsageLine(*command) : QString(), aConsole.Err);
    }
    const QString drawing = aArgs.Value(QStringLiteral("drawing"));
    // With "--drawing=" the name is empty, no such file exists and the command stops here. Past
    // this block an empty name therefore means that the option was not given, and the host keeps
    // its empty drawing.
    if (aArgs.IsSet(QStringLiteral("drawing"))) {
        const QFileInfo file(drawing);
        if (!file.exists() || file.isDir() || !file.isReadable()) {
            // QFileInfo answers yes or no and gives no error number, so a matching one is chosen
            // to get the system's own wording. The order matters: a missing file is also not
            // readable, and it must be reported as missing.
            const int error = !file.exists() ? ENOENT : file.isDir() ? EISDIR : EACCES;
            aConsole.Err << prefix
                         << CliMsg("msgCliCannotRead", QStringLiteral("Nie można czytać pliku \"%1\": %2"))
                                .arg(drawing, QString::fromLocal8Bit(std::strerror(error)))
                         << "\n";
            aConsole.Err.flush();
            return cxNoInput;
        }
    }
    TDocumentCadHost host(platform);
    if (!drawing.isEmpty()) {
        try {
            host.OpenDrawing(drawing);
        } catch (const Exception &e) {
            aConsole.Err << prefix << e.Message() << "\n";
            aConsole.Err.flush();
            return cxDataError;
        } catch (const std::exception &e) {
            aConsole.Err << prefix << drawing << ": " << QString::fromLocal8Bit(e.what()) << "\n";
            aConsole.Err.flush();
            return cxDataError;
        }
    }
    // Asked after the drawing has been loaded, so a bad drawing is reported as such even where
    // there are no windows.
    if (!CarthisCadHostHook()) {
        aConsole.Err << prefix << CliMsg("msgCliWindowsUnavailable", QStringLiteral("okna programu nie są tu dostępne"))
                     << "\n";
        aConsole.Err.flush();
        return cxUnavailable;
    }
    // The host is a local of this function and is passed by reference: the hook has to return only
    // when its windows are done with it.
    return CarthisCadHostHook()(host, aConsole);
}

// Callbacks for whoever wants to look on during a transfer. Each one may be empty and is tested
// before it is called: after reading, after the host is made, and after the transfer.
TCarthisCadTransferWatch &CarthisCadTransferWatch()
{
    static TCarthisCadTransferWatch watch;
    return watch;
}

// Three decimals, rounded: 1234567890 ns gives "1.235".
QString Seconds(qint64 aNanoseconds)
{
    // Read by people, not parsed: a point whatever the locale, as the other reports print numbers.
    return QString::number(double(aNanoseconds) / 1e9, 'f', 3);
}

// The host registered for the length of the command, with the outside server offered beside it
// (the road of the in-process library) unless someone else offers one already.
class TCadTransferHostScope
{
public:
    // The outside server is offered before the host registers, and the destructor undoes both in
    // the reverse order. The host is kept by reference and must outlive the scope.
    explicit TCadTransferHostScope(TDocumentCadHost &aHost) : FHost(aHost)
    {
        // Remembers whether the offer was made here, so that a server offered by someone else is
        // still there after the command.
        if (!OfferedCadHostServer()) {
            OfferCadHostServer();
            FOffered = true;
        }
        FHost.Register();
    }
    // Runs also when the code inside the scope raises, so no registration is left behind by a
    // failed transfer.
    ~TCadTransferHostScope()
    {
        FHost.Unregister();
        if (FOffered)
            WithdrawCadHostServer();
    }
    // A copy would unregister the host and withdraw the server a second time.
    TCadTransferHostScope(const TCadTransferHostScope &) = delete;
    TCadTransferHostScope &operator=(const TCadTransferHostScope &) = delete;

private:
    TDocumentCadHost &FHost;
    bool FOffered = false;
};

// Reads the DXF, transfers it to a host without windows, reports, and saves the host's drawing on
// request. All that can be refused from the command line alone is refused before reading starts.
// Once the transfer has begun, errors no longer return at once: they are collected so that the
// counts, the messages and the saved drawing still come out, and the exit status is settled at the
// end.
int CommandCadTransfer(const TCarthisArgs &aArgs, TCarthisConsole &aConsole)
{
    const QString prefix = cProgram + QStringLiteral(": cad-transfer: ");
    const TCarthisCommand *command = FindCommand(QStringLiteral("cad-transfer"));
    const QString usage = command ? CommandUsageLine(*command) : QString();
    // For errors that are not about how the command was typed: the message goes out without the
    // usage, and the status is returned so that the caller can return it in turn.
    const auto fail = [&](const QString &aMessage, int aStatus) {
        aConsole.Err << prefix << aMessage << "\n";
        aConsole.Err.flush();
        return aStatus;
    };

    // The table cannot mark an option as required, so it is checked here.
    if (!aArgs.IsSet(QStringLiteral("cad-host")))
        return UsageError(QStringLiteral("cad-transfer: ")
                              + CliMsg("msgCliCadTransferHostRequired",
                                       QStringLiteral("opcja --cad-host 12|21|2 jest wymagana")),
                          usage, aConsole.Err);
    const QString platformText = aArgs.Value(QStringLiteral("cad-host"));
    const int platform = CadHostPlatformOf(platformText);
    if (platform == 0)
        return UsageError(QStringLiteral("cad-transfer: ") + CadHostPlatformError(platformText), usage, aConsole.Err);
    const QString version = aArgs.Value(QStringLiteral("version"));
    // Checked for all platforms, although the link scope reads the number just for MicroStation.
    // Zero and negative numbers are refused together with text that is no number. When the option
    // is missing, the host gets an empty version.
    if (aArgs.IsSet(QStringLiteral("version"))) {
        bool readable = false;
        const double number = UstnVersionNumber(version, readable);
        if (!readable || number <= 0)
            return UsageError(QStringLiteral("cad-transfer: ")
                                  + CliMsg("msgCliCadTransferVersion",
                                           QStringLiteral("wersja programu CAD \"%1\" nie jest liczbą (np. 8.05, 10.14, 24.1)"))
                                        .arg(version),
                              usage, aConsole.Err);
    }

    const QString input = aArgs.Positional.at(0);
    const QFileInfo inputFile(input);
    if (!inputFile.exists() || inputFile.isDir() || !inputFile.isReadable()) {
        // Same choice of error number as in cad-host: missing first, then a folder, then no
        // permission.
        const int error = !inputFile.exists() ? ENOENT : inputFile.isDir() ? EISDIR : EACCES;
        return fail(CliMsg("msgCliCannotRead", QStringLiteral("Nie można czytać pliku \"%1\": %2"))
                        .arg(input, QString::fromLocal8Bit(std::strerror(error))),
                    cxNoInput);
    }
    // The drawing is saved only after the transfer: a target that can never be written is
    // refused before anything reaches the host.
    const QString readBack = aArgs.Value(QStringLiteral("read-back"));
    // Asking whether the option was given catches "--read-back=", which would otherwise look like
    // no request at all and end without a saved drawing.
    if (aArgs.IsSet(QStringLiteral("read-back"))) {
        const QString refusal = readBack.isEmpty() ? CliMsg("msgCliCadTransferReadBackEmpty", QStringLiteral("pusta nazwa pliku"))
                                                   : OutputRefusal(readBack);
        if (!refusal.isEmpty())
            return fail(CliMsg("msgCliCannotWrite", QStringLiteral("Nie można zapisać pliku \"%1\": %2")).arg(readBack, refusal),
                        cxCantCreate);
    }

    // The link, the host and the library loaded into it exchange files under fixed names in the
    // temporary folder: the run has one of its own, so that another run at the same time does not
    // write over them. Made before the reader's thread starts.
    const TScopedTempFolder ownTemp;
    // Stands in when the caller passed no progress, so the code below can use a reference and
    // needs no null tests.
    TConsoleProgress quiet(stderr, false);
    TConsoleProgress &progress = aConsole.Progress ? *aConsole.Progress : quiet;
    // Messages are looked up on the reader's thread too: the engine must belong to this one.
    GlobalLanguage();

    QElapsedTimer timer;
    timer.start();
    // The reader fills this document; its model space is taken further down, after reading has
    // ended without an error.
    const auto document = CmDocument::Create();
    const auto reader = TCadModelDxfReader::Create(document);
    QString readError;
    try {
        progress.Start(CliMsg("msgCliProgressReading", QStringLiteral("czytanie %1")).arg(inputFile.fileName()));
        // The first function does the reading, the second shows how far it has come. The counter
        // is read with load() because the reader raises it on another thread meanwhile.
        progress.Run([&] { reader->ReadDXF(input); },
                     [&](TConsoleProgress &p) {
                         p.Pulse(QString::number(reader->DxfReaderElementCount.load()));
                     });
    } catch (const Exception &e) {
        // The error is kept instead of returned, so that the progress line is finished on both
        // roads before anything is written to the error stream.
        readError = e.Message();
    } catch (const std::exception &e) {
        readError = QStringLiteral("%1: %2").arg(input, QString::fromLocal8Bit(e.what()));
    }
    progress.Finish();
    if (!readError.isEmpty())
        return fail(readError, cxDataError);
    // The same entities go through the transfer, which may give them the drawing's handles, so the
    // number read is taken now for the report.
    const std::shared_ptr<ICadModelEntities> entities = document->Get_ModelSpace();
    const int read = entities->Get_Count();
    aConsole.Out << CliMsg("msgCliCadTransferRead", QStringLiteral("%1: odczytano obiektów: %2 (%3 s)"))
                        .arg(input)
                        .arg(read)
                        .arg(Seconds(timer.nsecsElapsed()))
                 << "\n";

    if (CarthisCadTransferWatch().Read)
        CarthisCadTransferWatch().Read(entities);
    // Product and version are empty when their options are missing. The report uses host.Product()
    // rather than the options, so it names what the host really plays.
    TDocumentCadHost host(platform, TCadHostProduct{aArgs.Value(QStringLiteral("product")), version, {}, {}});
    if (CarthisCadTransferWatch().HostMade)
        CarthisCadTransferWatch().HostMade(host);
    // Starts as failed: if the transfer raises, the assignment does not happen and this value
    // stands.
    TCadTransferStatus status = ctsFailed;
    TCadTransferReport report;
    QString transferError;
    qint64 transferTime = 0;
    {
        // The host has to be registered before the link is set up to use it. At the end of the
        // block the scopes are left in reverse, so the link is shut down while the host is still
        // registered.
        const TCadTransferHostScope hostScope(host);
        const TCarthisHostLinkScope linkScope(host, aArgs.IsSet(QStringLiteral("entity-by-entity")));
        progress.Start(CliMsg("msgCliProgressTransferring", QStringLiteral("przenoszenie do %1 (%2)"))
                           .arg(host.Product().Name, platformText));
        progress.Pulse();
        // Restarted after host and link are ready, so the reported time covers the transfer alone.
        timer.restart();
        try {
            // The report is filled through the pointer rather than returned, so the counts reached
            // before an exception are still there for the summary.
            status = TransferEntitiesToCad(entities, aArgs.IsSet(QStringLiteral("update-relations")), false, false,
                                           cProgram, 0, &report);
        } catch (const Exception &e) {
            transferError = e.Message();
        } catch (const std::exception &e) {
            transferError = QString::fromLocal8Bit(e.what());
        }
        // Taken before the progress line is closed and the watcher is called, so neither is
        // counted as transfer time.
        transferTime = timer.nsecsElapsed();
        progress.Finish();
        // Called after a failed transfer too, while the host is still registered and the link is
        // still up.
        if (CarthisCadTransferWatch().Transferred)
            CarthisCadTransferWatch().Transferred(host, entities);
    }
    // A transfer that raised says itself what reached the drawing before the error.
    if (!transferError.isEmpty())
        status = report.Status == ctsDone ? ctsFailed : report.Status;

    // A transfer with nothing to draw takes no road.
    const QString road = report.Road == QLatin1String("dxf")
                             ? CliMsg("msgCliCadTransferRoadDxf", QStringLiteral("przez przygotowany DXF"))
                         : report.Road.isEmpty()
                             ? CliMsg("msgCliCadTransferRoadNone", QStringLiteral("nic do przeniesienia"))
                             : CliMsg("msgCliCadTransferRoadEntities", QStringLiteral("obiekt po obiekcie"));
    // Each arg() call fills the lowest markers still open, so the calls must stay in the order of
    // the numbers: the first fills %1 and %2, the count written %3, road and time %4 and %5, then
    // %6 to %8. A translation may move the markers about freely.
    aConsole.Out << CliMsg("msgCliCadTransferDone",
                           QStringLiteral("%1 (%2): przeniesiono obiektów: %3, %4 (%5 s); nadano uchwytów: %6, "
                                          "nie narysowano: %7, nieudanych poleceń: %8"))
                        .arg(host.Product().Name, platformText)
                        .arg(report.Written)
                        .arg(road, Seconds(transferTime))
                        .arg(report.HandlesAssigned)
                        .arg(report.Draw.NotDrawn)
                        .arg(report.Draw.Failed)
                 << "\n";

    // After a transfer that raised with a message, the status is not ctsDone any more, so an error
    // cannot end in cxOk. Drawn entities without new handles count as a partial success; the rest
    // is a failure.
    int exitStatus = status == ctsDone ? cxOk : status == ctsHandlesNotAssigned ? cxPartial : cxCantCreate;
    if (!transferError.isEmpty())
        aConsole.Err << prefix << transferError << "\n";
    // Two causes share the status ctsHandlesNotAssigned. The failed relations are the special case
    // and are tested first, or the general message about handles would hide them.
    if (status == ctsHandlesNotAssigned && report.RelationsFailed)
        aConsole.Err << prefix
                     << CliMsg("msgCliCadTransferRelationsFailed",
                               QStringLiteral("obiekty narysowano, ale powiązań w rysunku nie zaktualizowano (wskazują "
                                              "uchwyty sprzed przeniesienia)"))
                     << "\n";
    else if (status == ctsHandlesNotAssigned)
        aConsole.Err << prefix
                     << CliMsg("msgCliCadTransferHandlesNotAssigned",
                               QStringLiteral("obiekty narysowano, ale nie każdy otrzymał uchwyt rysunku (zachował uchwyt z "
                                              "pliku)"))
                     << "\n";
    else if (status == ctsFailed)
        aConsole.Err << prefix
                     << CliMsg("msgCliCadTransferFailed",
                               QStringLiteral("przenoszenie nie powiodło się; obiektom nie nadano uchwytów rysunku"))
                     << "\n";

    // Saving does not depend on the transfer's result: after a failure the file holds whatever did
    // reach the host's drawing.
    if (!readBack.isEmpty()) {
        timer.restart();
        try {
            // The host is still alive here, though already unregistered; the drawing is saved from
            // the object itself, not through the link.
            host.SaveDrawing(readBack);
            aConsole.Out << CliMsg("msgCliCadTransferSaved", QStringLiteral("%1: zapisano rysunek gospodarza, obiektów: %2 (%3 s)"))
                                .arg(readBack)
                                .arg(host.Drawing()->Get_ModelSpace()->Get_Count())
                                .arg(Seconds(timer.nsecsElapsed()))
                         << "\n";
        } catch (const std::exception &e) {
            aConsole.Err << prefix
                         << CliMsg("msgCliCannotWrite", QStringLiteral("Nie można zapisać pliku \"%1\": %2"))
                                .arg(readBack, QString::fromLocal8Bit(e.what()))
                         << "\n";
            // 1 says the output is written: a drawing that was not saved outranks it.
            exitStatus = cxCantCreate;
        }
    }
    // The messages since the last flush were written without one, so both streams are emptied
    // before returning.
    aConsole.Out.flush();
    aConsole.Err.flush();
    return exitStatus;
}

} // namespace

// Sets the global state of the CAD link by hand to what it would be with the host's program
// running, for as long as the scope lives. The interactive flag and the forced road are saved
// before anything is changed, and the destructor puts back these two itself. As the state is
// global, scopes must be nested, not interleaved.
TCarthisHostLinkScope::TCarthisHostLinkScope(const TDocumentCadHost &aHost, bool aEntityByEntity)
    : FInteractive(CadInteractive), FForce(TransferForceEntityByEntity)
{
    // Called before the assignments below, so the values taken from the host are the ones in force
    // when the transfer starts.
    InitCorvaneUnit();
    // Whether the outside server runs the in-process library is asked at its first use, as a
    // link that started asks it.
    CadServerTested = -1;
    // The command runs without windows, so nobody could answer a question from the link.
    CadInteractive = false;
    CadPlatform = aHost.Platform();
    CadUseOle = true;
    // What is sent ahead of a command to end one still running: AutoLISP's (command) without
    // arguments acts as a cancel, and ^C^C is the menu-macro form of it. MicroStation gets no
    // prefix.
    CadCommandPrefix = aHost.Platform() == cadUstn   ? QString()
                       : aHost.Platform() == cadIcad ? QStringLiteral("^C^C")
                                                     : QStringLiteral("(command)\r");
    CadProgramName = aHost.Product().Name;
    // The road on MicroStation depends on its version: read as the link reads it at start-up.
    if (aHost.Platform() == cadUstn) {
        // The version comes from the host's product rather than from the option. The flag is
        // filled but not tested here; cad-transfer has already refused an unreadable version given
        // by the user.
        bool readable = false;
        CadProductVersion = float(UstnVersionNumber(aHost.Product().Version, readable));
    }
    // True makes the transfer draw one entity after another even where the link would choose the
    // prepared DXF.
    TransferForceEntityByEntity = aEntityByEntity;
}

// The interactive flag comes back last, after DoneCorvaneUnit, so that shutting the link down
// still happens in non-interactive mode.
TCarthisHostLinkScope::~TCarthisHostLinkScope()
{
    TransferForceEntityByEntity = FForce;
    DoneCorvaneUnit();
    CadInteractive = FInteractive;
}

// Replaces all callbacks at once; passing an empty watch switches the watching off.
void SetCarthisCadTransferWatch(TCarthisCadTransferWatch aWatch)
{
    CarthisCadTransferWatch() = std::move(aWatch);
}

// Has to be called before the command line runs, otherwise gui-import ends with cxUnavailable. The
// later of two calls wins.
void SetCarthisGuiImport(TCarthisGuiImport aRun)
{
    CarthisGuiImportHook() = std::move(aRun);
}

// The counterpart for cad-host, with the same rule: set it before RunCarthisCommandLine.
void SetCarthisCadHost(TCarthisCadHost aRun)
{
    CarthisCadHostHook() = std::move(aRun);
}

// A missing option and one with an empty value look the same here; use IsSet where the difference
// counts.
QString TCarthisArgs::Value(const QString &aName) const
{
    const auto it = Options.find(aName);
    return it == Options.end() ? QString() : it->second;
}

// The table that drives parsing, usage, help and dispatch, so a new command needs a row here and a
// function, nothing else. It is built at the first call. The rows hold keys and Polish texts, not
// translations, so choosing the language after the table exists still works.
const std::vector<TCarthisCommand> &CarthisCommands()
{
    // Pairs a message key with its Polish text without looking anything up; TCarthisText::Text
    // does that when the text is shown.
    const auto T = [](const char *aKey, const char *aPolish) {
        return TCarthisText{QLatin1String(aKey), QString::fromUtf8(aPolish)};
    };
    const TCarthisText name = T("msgCliValueSystem", "UKŁAD");
    // A row holds name, summary, synopsis, help, options, the least and greatest number of paths,
    // and the function. The two numbers are a promise to the function, which indexes its paths
    // without checking: lowering the minimum of "convert" from 2 would make it read past the end
    // of the list.
    static const std::vector<TCarthisCommand> commands = {
        {QStringLiteral("convert"), T("msgCliConvertSummary", "czyta rysunek lub plik GIS i zapisuje go w innym formacie"),
         T("msgCliConvertSynopsis", "[opcje] [--] WEJŚCIE WYJŚCIE"),
         T("msgCliConvertHelp",
           "Czyta WEJŚCIE do modelu CAD czytnikiem, którego wymaga jego treść: rysunek DXF (każda wersja,\n"
           "w zadeklarowanej stronie kodowej), GML lub odpowiedź WFS, LandXML, siatkę ESRI ASCII albo\n"
           "dowolne źródło wektorowe, które otwiera GDAL (shapefile w zadeklarowanej stronie kodowej).\n"
           "Zapisuje WYJŚCIE w formacie jego rozszerzenia: .dxf (przygotowany DXF AC1015, który scalają\n"
           "programy CAD), .shp, .gml lub .geojson (z atrybutami i układem rysunku: z --to, a bez niego\n"
           "z --from, a bez nich układem, który podaje plik wejściowy), .kml (w WGS 84; wymaga układu\n"
           "rysunku). WYJŚCIE powstaje obok siebie i zastępuje plik dopiero gotowe; WYJŚCIE, które\n"
           "jest plikiem WEJŚCIE, jest odrzucane. Ścieżki są brane tak, jak podano, z przecinkami\n"
           "i spacjami; przed ścieżką zaczynającą się od \"-\" podaj \"--\".\n"
           "Podaje obiekty odczytane według rodzaju, rodzaje pominięte i to, co zapisano.\n"
           "Z --from i --to każdy obiekt jest przeliczany między dwoma układami współrzędnych (nazwy\n"
           "jak w poleceniu \"transform\"; nieznana nazwa jest błędem): punkty, wierzchołki, łuki,\n"
           "wybrzuszenia, elipsy, teksty z kątem i wysokością, wstawienia bloków ze skalą i obrotem.\n"
           "Obiekt, którego punktu nie można umieścić w układzie docelowym, zostaje zapisany bez zmian\n"
           "i policzony na standardowym wyjściu błędów; kod wyjścia jest wtedy 1. Gdy plik wejściowy\n"
           "sam podaje swój układ (.prj, srsName, crs) inny niż --from, pojawia się ostrzeżenie."),
         {{QStringLiteral("from"), name, T("msgCliConvertFromHelp", "układ współrzędnych rysunku")},
          {QStringLiteral("to"), name, T("msgCliConvertToHelp", "układ, do którego go przeliczyć")},
          {QStringLiteral("axis-order"), T("msgCliValueAxisOrder", "en|ne"),
           T("msgCliConvertAxisOrderHelp", "kolejność współrzędnych wejścia (GML): najpierw wschodnia lub północna")}},
         2,
         2,
         CommandConvert},
        {QStringLiteral("transform"), T("msgCliTransformSummary", "przelicza współrzędne punktów między układami"),
         T("msgCliTransformSynopsis", "--from UKŁAD --to UKŁAD [--] [WEJŚCIE [WYJŚCIE]]"),
         T("msgCliTransformHelp",
           "Czyta wiersze \"E N [H]\" (spacje lub tabulatory; wiersze \"#\" i puste są przepisywane)\n"
           "z pliku WEJŚCIE albo ze standardowego wejścia, gdy go nie podano lub jest \"-\", i zapisuje\n"
           "przeliczone \"E N [H]\" w tej samej kolejności do WYJŚCIE lub na standardowe wyjście:\n"
           "najpierw wschodnia (długość), 4 miejsca po przecinku dla metrów, 9 dla stopni. Punkt, którego\n"
           "nie można umieścić, jest zapisywany jako \"* *\" i zgłaszany z numerem wiersza: współrzędne\n"
           "geograficzne poza ±180° długości i ±90° szerokości oraz wynik, który przeliczony z powrotem\n"
           "nie wraca do punktu wejściowego w granicach 1 mm (daleko poza obszarem układu). Punkt poza\n"
           "obszarem swojego układu w katalogu, albo przeliczony poza obszar układu wyniku, jest\n"
           "zapisywany z ostrzeżeniem z numerem wiersza. WYJŚCIE, które jest plikiem WEJŚCIE (także\n"
           "inaczej zapisaną ścieżką), jest odrzucane (kod wyjścia 64).\n"
           "Układy to wbudowane układy krajowe (\"1992\", \"2000/5\" .. \"2000/8\", \"1965/1\" ..\n"
           "\"1965/5\", \"GUGiK-80\", strefy 1942, każdy także z \" ETRF89\"), \"WGS 84\", każdy układ\n"
           "katalogu układów współrzędnych z nazwy oraz \"EPSG:nnnn\" dla układu katalogu o tym kodzie;\n"
           "wejście i wyjście mają zawsze najpierw wschodnią (długość), bez względu na oficjalną kolejność\n"
           "osi układu. Nieznana nazwa wypisuje listę znanych."),
         {{QStringLiteral("from"), name, T("msgCliTransformFromHelp", "układ punktów wejściowych")},
          {QStringLiteral("to"), name, T("msgCliTransformToHelp", "układ punktów wynikowych")}},
         0,
         2,
         CommandTransform},
        {QStringLiteral("gui-import"),
         T("msgCliGuiImportSummary", "importuje pliki przez okna programu i zapisuje rysunek"),
         T("msgCliGuiImportHostSynopsis", "[--cad-host 12|21|2] --save-dxf WYJŚCIE [--stay] [--] PLIK..."),
         T("msgCliGuiImportHostHelp",
           "Uruchamia program z jego oknami (okno główne i obok niego wbudowany edytor), przepuszcza\n"
           "każdy PLIK, w podanej kolejności (plik może się powtarzać), przez polecenie importu jego\n"
           "rozszerzenia: .gml (i .xml, który nie jest LandXML) GML, .xml LandXML, .kml KML, .shp\n"
           "shapefile ESRI, .asc siatka ESRI, wszystko inne import innych formatów. Każde okno dialogowe\n"
           "przyjmuje wartości domyślne. Potem zapisuje rysunek edytora jako DXF do WYJŚCIE i kończy.\n"
           "Z --cad-host import trafia łączem CAD do rysunku gospodarza CAD grającego w tym procesie\n"
           "AutoCAD (12), program z rodziny IntelliCAD (21) albo MicroStation (2), pokazanego w drugim\n"
           "oknie edytora, a do WYJŚCIE zapisywany jest rysunek gospodarza. WYJŚCIE, którego nie można\n"
           "zapisać, jest odrzucane przed importem (kod wyjścia 73).\n"
           "Plik, z którego nic nie zaimportowano, jest zgłaszany na standardowym wyjściu błędów, a pozostałe\n"
           "są importowane dalej; kod wyjścia jest wtedy 65. Wymaga ekranu (lub QT_QPA_PLATFORM=offscreen)."),
         {{QStringLiteral("cad-host"), T("msgCliValueCadHost", "12|21|2"),
           T("msgCliGuiImportHostOptionHelp", "importuj do gospodarza CAD tej platformy zamiast do edytora")},
          {QStringLiteral("save-dxf"), T("msgCliValueOutput", "WYJŚCIE"),
           T("msgCliGuiImportSaveHelp", "plik DXF, do którego zapisać rysunek")},
          {QStringLiteral("stay"), TCarthisText{},
           T("msgCliGuiImportStayHelp", "po zapisaniu zostaw okna otwarte, aż okno główne zostanie zamknięte")}},
         1,
         std::numeric_limits<int>::max(),
         CommandGuiImport},
        {QStringLiteral("cad-host"),
         T("msgCliCadHostSummary", "uruchamia okna programu z gospodarzem CAD, którym steruje łącze CAD"),
         T("msgCliCadHostSynopsis", "12|21|2 [--drawing PLIK.dxf]"),
         T("msgCliCadHostHelp",
           "Uruchamia program z jego oknami (okno główne i obok niego wbudowany edytor) oraz drugie okno\n"
           "edytora z rysunkiem gospodarza CAD: programu CAD grającego w tym procesie AutoCAD (12), program\n"
           "z rodziny IntelliCAD (21) albo MicroStation (2). Rysunek gospodarza jest pusty albo jest plikiem\n"
           "PLIK.dxf z opcji --drawing. Gospodarz rejestruje swój obiekt automatyzacji, usługi DDE i okno\n"
           "(tytuł i klasa okna programu, który gra), więc łącze CAD znajduje go i steruje nim jak\n"
           "programem CAD; to, co polecenie narysuje w rysunku, okno pokazuje po poleceniu. Polecenia okna\n"
           "głównego pracują w tym przebiegu na rysunku gospodarza, jak na programie CAD wskazanym\n"
           "przełącznikiem /cad:. Program działa, aż jego okna zostaną zamknięte; gospodarz wyrejestrowuje\n"
           "się wtedy. Bez tego polecenia żaden\n"
           "gospodarz nie jest rejestrowany. Wymaga ekranu (lub QT_QPA_PLATFORM=offscreen)."),
         {{QStringLiteral("drawing"), T("msgCliValueDxfFile", "PLIK.dxf"),
           T("msgCliCadHostDrawingHelp", "rysunek DXF, który gospodarz otwiera (bez opcji: pusty rysunek)")}},
         1,
         1,
         CommandCadHost},
        {QStringLiteral("cad-transfer"),
         T("msgCliCadTransferSummary", "przenosi rysunek DXF do gospodarza CAD przez łącze CAD"),
         T("msgCliCadTransferSynopsis",
           "--cad-host 12|21|2 [--entity-by-entity] [--update-relations] [--read-back WYJŚCIE.dxf] [--product NAZWA] "
           "[--version WERSJA] [--] WEJŚCIE.dxf"),
         T("msgCliCadTransferHelp",
           "Czyta WEJŚCIE.dxf do modelu CAD i przenosi jego obiekty łączem CAD do rysunku gospodarza CAD\n"
           "uruchomionego bez okien w tym procesie: AutoCAD (12), program z rodziny IntelliCAD (21) albo\n"
           "MicroStation (2). Droga jest ta, którą łącze wybiera dla platformy i wersji: przygotowany DXF,\n"
           "który program CAD scala (na 2 przez bibliotekę w procesie programu, gdy leży obok programu), albo\n"
           "obiekt po obiekcie. Z --update-relations odczytuje nowe uchwyty i przepisuje na nie powiązania\n"
           "danych rozszerzonych. Podaje, ile obiektów odczytano, przeniesiono, ile dostało uchwyt rysunku,\n"
           "ilu nie narysowano, i czasy. Z --read-back zapisuje potem rysunek gospodarza jako DXF.\n"
           "Kod wyjścia 1: obiekty narysowano, ale nie wszystkie dostały uchwyty rysunku; 73: przenoszenie\n"
           "się nie powiodło (obiekty zachowują uchwyty z pliku) albo nie można zapisać WYJŚCIE.dxf."),
         {{QStringLiteral("cad-host"), T("msgCliValueCadHost", "12|21|2"),
           T("msgCliCadTransferHostHelp", "platforma CAD, którą gra gospodarz")},
          {QStringLiteral("entity-by-entity"), TCarthisText{},
           T("msgCliCadTransferEntityHelp", "rysuj obiekt po obiekcie zamiast przez przygotowany DXF")},
          {QStringLiteral("update-relations"), TCarthisText{},
           T("msgCliCadTransferRelationsHelp", "przepisz powiązania danych rozszerzonych na nowe uchwyty")},
          {QStringLiteral("read-back"), T("msgCliValueOutputDxf", "WYJŚCIE.dxf"),
           T("msgCliCadTransferReadBackHelp", "zapisz potem rysunek gospodarza do tego pliku DXF")},
          {QStringLiteral("product"), T("msgCliValueName", "NAZWA"),
           T("msgCliCadTransferProductHelp", "program, który gra gospodarz (AutoCAD, progeCAD, MicroStation ...)")},
          {QStringLiteral("version"), T("msgCliValueVersion", "WERSJA"),
           T("msgCliCadTransferVersionHelp", "wersja tego programu (na 2: 8.0, 8.05, 10.10, 10.14 ...)")}},
         1,
         1,
         CommandCadTransfer},
    };
    return commands;
}

// An empty text gives an empty string without a lookup. Switches rely on this: their value name is
// an empty TCarthisText with no key.
QString TCarthisText::Text() const
{
    return Polish.isEmpty() ? QString() : TranslateUserMsg(Key, Polish);
}

// Follows the usual order of the locale variables, then lets LANGUAGE override the result. What is
// not Polish becomes English, including an environment with none of these variables set.
TCarthisLanguage CarthisLanguageFromEnvironment()
{
    QString locale;
    // The first variable that is not empty decides; one set to an empty string counts as not set.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = qEnvironmentVariable(name);
        if (!locale.isEmpty())
            break;
    }
    QString chosen = locale;
    // As in gettext, LANGUAGE has no effect in the C locale. With LANG=en_US.UTF-8 and
    // LANGUAGE=pl:en the result is Polish; with LC_ALL=C and the same LANGUAGE it is English. Just
    // the first entry of the list is looked at.
    const QString languages = qEnvironmentVariable("LANGUAGE");
    if (!languages.isEmpty() && !locale.isEmpty() && locale != QLatin1String("C") && locale != QLatin1String("POSIX")
        && !locale.startsWith(QLatin1String("C.")))
        chosen = languages.section(QLatin1Char(':'), 0, 0);
    // A prefix test, so "pl", "pl_PL" and "pl_PL.UTF-8" all match.
    return chosen.startsWith(QLatin1String("pl")) ? TCarthisLanguage::Polish : TCarthisLanguage::English;
}

// Polish needs no file, because its texts are built into the code. An empty result for English
// means that the file was not found, which SetCarthisLanguage reports.
QString CarthisLanguageFile(TCarthisLanguage aLanguage)
{
    if (aLanguage == TCarthisLanguage::Polish)
        return QString();
    // The folders are tried in the order given and the first one holding the file wins; a folder
    // of that name does not count.
    for (const QString &folder : ShippedDataFolders(QStringLiteral("lang"), "CARTHIS_LANG_DATA")) {
        const QString path = QDir(folder).filePath(QStringLiteral("English.lng"));
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

// Switches messages, dialog texts and Qt's translations together, so that one run does not mix
// languages. It can be called again to change the language: Polish dialog texts are reset when
// English is chosen.
bool SetCarthisLanguage(TCarthisLanguage aLanguage)
{
    const QString file = CarthisLanguageFile(aLanguage);
    // The shipped file is only read: keys it lacks keep their Polish text and are not added to it.
    GlobalLanguage()->SetCreateEmptyMessagesKeys(false);
    GlobalLanguage()->SetLanguageFile(file);
    // The standard message dialogs and Qt's own dialogs speak the same language.
    if (aLanguage == TCarthisLanguage::Polish)
        LocalizeDialogTexts(QStringLiteral("PL"));
    else
        ResetDialogTexts();
    LoadCarthisQtTranslations(aLanguage);
    // False means English was asked for and its file is missing; the messages then keep their
    // Polish text. Missing Qt translations are not reported here, LoadCarthisQtTranslations
    // returns that itself.
    return aLanguage == TCarthisLanguage::Polish || !file.isEmpty();
}

bool LoadCarthisQtTranslations(TCarthisLanguage aLanguage)
{
    return LoadQtTranslations(aLanguage == TCarthisLanguage::Polish ? QStringLiteral("PL") : QStringLiteral("EN"));
}

// The command list is made from the table, so a new row appears here without further work.
QString CarthisUsage()
{
    QString text = CliMsg("msgCliUsage", QStringLiteral("Użycie: %1 <polecenie> [opcje] [argumenty]\n"
                                                      "       %1 --help | --version\n"
                                                      "       %1 help [polecenie]\n\n"
                                                      "Narzędzia GIS-CAD dla geodetów.\n\nPolecenia:\n"))
                       .arg(cProgram);
    // The longest name sets the column, which takes a pass of its own before any line is written.
    // With "cad-transfer" at 12 characters, "convert" is padded with 5 spaces.
    qsizetype width = 0;
    for (const auto &command : CarthisCommands())
        width = std::max(width, command.Name.size());
    for (const auto &command : CarthisCommands())
        text += QStringLiteral("  %1  %2\n").arg(command.Name.leftJustified(width), command.Summary.Text());
    text += CliMsg("msgCliUsageOptions", QStringLiteral("\nOpcje:\n"
                                                     "  -h, --help  ta pomoc, a z poleceniem pomoc polecenia\n"
                                                     "  --version   wersja programu\n\n"))
            + ExitStatusHelp();
    return text;
}

// Builds the help of one command from its row; "--help" after the command and "help" before it
// both end here.
QString CarthisCommandHelp(const TCarthisCommand &aCommand)
{
    QString text = CliMsg("msgCliCommandHelp", QStringLiteral("Użycie: %1\n\n%2\n\nOpcje:\n"))
                       .arg(Synopsis(aCommand), aCommand.Description.Text());
    // The left column is collected first, since its width is known only after all options have
    // been put together with their translated value names.
    std::vector<std::pair<QString, QString>> rows;
    for (const auto &option : aCommand.Options)
        rows.emplace_back(QStringLiteral("--") + option.Name
                              + (option.ValueName.Polish.isEmpty() ? QString() : QLatin1Char(' ') + option.ValueName.Text()),
                          option.Description.Text());
    // Added to all commands because help is handled outside their option lists. It also means
    // there is at least one row, even for a command without options.
    rows.emplace_back(QStringLiteral("-h, --help"), CliMsg("msgCliHelpOption", QStringLiteral("ta pomoc")));
    qsizetype width = 0;
    for (const auto &row : rows)
        width = std::max(width, row.first.size());
    for (const auto &[left, right] : rows)
        text += QStringLiteral("  %1  %2\n").arg(left.leftJustified(width), right);
    return text + QLatin1Char('\n') + ExitStatusHelp();
}

// aArgs starts with the command, without the program's path. Help goes to aOut with cxOk when it
// was asked for; after a mistake the usage goes to aErr with cxUsage, so piped output stays free
// of it.
int RunCarthisCommandLine(const QStringList &aArgs, QTextStream &aOut, QTextStream &aErr, TConsoleProgress *aProgress)
{
    if (aArgs.isEmpty())
        return UsageError(CliMsg("msgCliNoCommand", QStringLiteral("nie podano polecenia")), CarthisUsage(), aErr);
    const QString &first = aArgs.first();
    if (IsHelpOption(first)) {
        aOut << CarthisUsage();
        return cxOk;
    }
    if (first == QLatin1String("--version")) {
        aOut << VersionText() << "\n";
        return cxOk;
    }
    if (first == QLatin1String("help")) {
        if (aArgs.size() == 1) {
            aOut << CarthisUsage();
            return cxOk;
        }
        const TCarthisCommand *command = FindCommand(aArgs.at(1));
        // The unknown name is reported in preference to the surplus argument: "help nothing more"
        // complains about "nothing", "help convert more" about too many arguments.
        if (!command || aArgs.size() > 2)
            return UsageError(command ? TooManyArguments(QStringLiteral("help")) : UnknownCommand(aArgs.at(1)),
                              CarthisUsage(), aErr);
        aOut << CarthisCommandHelp(*command);
        return cxOk;
    }
    // Options belong after the command, so a dash here is reported as an unknown option instead of
    // an unknown command.
    if (first.startsWith(QLatin1Char('-')))
        return UsageError(UnknownOption(first), CarthisUsage(), aErr);
    const TCarthisCommand *command = FindCommand(first);
    if (!command)
        return UsageError(UnknownCommand(first), CarthisUsage(), aErr);

    const QStringList rest = aArgs.mid(1);
    // "--help" anywhere among the options shows the command's help, as the tools of this field do.
    const qsizetype end = rest.indexOf(QStringLiteral("--"));
    // The search ends at "--", so "convert -- --help out.dxf" takes "--help" as a path. It runs
    // before parsing, so help is shown even when the rest of the line is wrong or incomplete.
    for (qsizetype i = 0; i < (end < 0 ? rest.size() : end); ++i)
        if (IsHelpOption(rest.at(i))) {
            aOut << CarthisCommandHelp(*command);
            return cxOk;
        }
    TCarthisArgs args;
    QString error;
    if (!ParseCommandArgs(*command, rest, args, error))
        return UsageError(error, CommandUsageLine(*command), aErr);
    // Holds the streams by reference and the progress as given, which may be null; commands have
    // to test it before use.
    TCarthisConsole console{aOut, aErr, aProgress};
    // Reached only with arguments that passed ParseCommandArgs, which is what lets the commands
    // trust the number of paths and the names of the options.
    const int status = command->Run(args, console);
    // Covers commands that return without emptying the streams themselves.
    aOut.flush();
    aErr.flush();
    return status;
}
