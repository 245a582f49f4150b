#include "CarthisCommandLine.h"

#include "CarthisJobs.h"
#include "TransformCommand.h"

#include <QCoreApplication>

#include <cstdio>
#include <limits>
#include <unistd.h>

namespace {

const QString cProgram = QStringLiteral("Carthis");

const QString cExitStatuses = QStringLiteral(
    "Exit status:\n"
    "  0   done\n"
    "  1   done, but some points or entities could not be transformed (the output is written)\n"
    "  64  wrong command line (unknown command, option or coordinate system, wrong number of arguments)\n"
    "  65  the input is not a readable file of its format\n"
    "  66  the input does not exist or cannot be read\n"
    "  69  the program's windows cannot start (gui-import without a display)\n"
    "  73  the output cannot be written\n");

int CommandConvert(const TCarthisArgs &aArgs, TCarthisConsole &aConsole)
{
    if (aArgs.IsSet(QStringLiteral("axis-order"))) {
        const QString order = aArgs.Value(QStringLiteral("axis-order"));
        if (order != QLatin1String("en") && order != QLatin1String("ne")) {
            aConsole.Err << cProgram << ": convert: --axis-order takes \"en\" (easting first) or \"ne\" (northing first), not \""
                         << order << "\"\n";
            aConsole.Err.flush();
            return cxUsage;
        }
    }
    return RunConvert(aArgs.Positional.at(0), aArgs.Positional.at(1), aConsole.Out, aConsole.Err, aConsole.Progress,
                      aArgs.Value(QStringLiteral("from")), aArgs.Value(QStringLiteral("to")),
                      aArgs.Value(QStringLiteral("axis-order")));
}

int CommandTransform(const TCarthisArgs &aArgs, TCarthisConsole &aConsole)
{
    QStringList args;
    for (const char *name : {"from", "to"})
        if (aArgs.IsSet(QLatin1String(name)))
            args << QStringLiteral("--") + QLatin1String(name) << aArgs.Value(QLatin1String(name));
    // The transform command takes its own "--" so that a path may start with "-".
    args << QStringLiteral("--") << aArgs.Positional;
    QTextStream in(stdin);
    return RunTransformCommand(args, in, aConsole.Out, aConsole.Err, aConsole.Progress && isatty(STDERR_FILENO));
}

TCarthisGuiImport &CarthisGuiImportHook()
{
    static TCarthisGuiImport hook;
    return hook;
}

int CommandGuiImport(const TCarthisArgs &aArgs, TCarthisConsole &aConsole)
{
    const QString output = aArgs.Value(QStringLiteral("save-dxf"));
    if (output.isEmpty()) {
        aConsole.Err << cProgram << ": gui-import: --save-dxf OUT is required\n";
        aConsole.Err.flush();
        return cxUsage;
    }
    if (!CarthisGuiImportHook()) {
        aConsole.Err << cProgram << ": gui-import: the program's windows are not available here\n";
        aConsole.Err.flush();
        return cxUnavailable;
    }
    return CarthisGuiImportHook()(aArgs.Positional, output, aArgs.IsSet(QStringLiteral("stay")), aConsole);
}

QString Synopsis(const TCarthisCommand &aCommand)
{
    return QStringLiteral("%1 %2 %3").arg(cProgram, aCommand.Name, aCommand.Synopsis);
}

QString CommandUsageLine(const TCarthisCommand &aCommand)
{
    return QStringLiteral("Usage: %1\nTry '%2 %3 --help' for more.\n").arg(Synopsis(aCommand), cProgram, aCommand.Name);
}

int UsageError(const QString &aMessage, const QString &aUsage, QTextStream &aErr)
{
    aErr << cProgram << ": " << aMessage << "\n" << aUsage;
    aErr.flush();
    return cxUsage;
}

const TCarthisCommand *FindCommand(const QString &aName)
{
    for (const auto &command : CarthisCommands())
        if (command.Name == aName)
            return &command;
    return nullptr;
}

const TCarthisOption *FindOption(const TCarthisCommand &aCommand, const QString &aName)
{
    for (const auto &option : aCommand.Options)
        if (option.Name == aName)
            return &option;
    return nullptr;
}

bool IsHelpOption(const QString &aArg)
{
    return aArg == QLatin1String("--help") || aArg == QLatin1String("-h");
}

/// Parses the arguments of aCommand; false (with the message in aError) on a wrong command line.
bool ParseCommandArgs(const TCarthisCommand &aCommand, const QStringList &aArgs, TCarthisArgs &aResult, QString &aError)
{
    bool optionsEnded = false;
    for (qsizetype i = 0; i < aArgs.size(); ++i) {
        const QString &arg = aArgs.at(i);
        // A lone "-" is a path (standard input or output, for the formats that will take them).
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            aResult.Positional << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!arg.startsWith(QLatin1String("--"))) {
            aError = QStringLiteral("unknown option \"%1\"").arg(arg);
            return false;
        }
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        const QString name = arg.mid(2, eq < 0 ? -1 : eq - 2);
        const TCarthisOption *option = FindOption(aCommand, name);
        if (!option) {
            aError = QStringLiteral("unknown option \"--%1\"").arg(name);
            return false;
        }
        if (option->ValueName.isEmpty()) {
            if (eq >= 0) {
                aError = QStringLiteral("option \"--%1\" takes no value").arg(name);
                return false;
            }
            aResult.Options[name] = QString();
        } else if (eq >= 0) {
            aResult.Options[name] = arg.mid(eq + 1);
        } else if (i + 1 < aArgs.size()) {
            aResult.Options[name] = aArgs.at(++i);
        } else {
            aError = QStringLiteral("option \"--%1\" needs a value (%2)").arg(name, option->ValueName);
            return false;
        }
    }
    const int count = int(aResult.Positional.size());
    if (count < aCommand.MinPositional || count > aCommand.MaxPositional) {
        aError = count < aCommand.MinPositional ? QStringLiteral("too few arguments for \"%1\"").arg(aCommand.Name)
                                                : QStringLiteral("too many arguments for \"%1\"").arg(aCommand.Name);
        return false;
    }
    return true;
}

QString VersionText()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? cProgram : cProgram + QLatin1Char(' ') + version;
}

} // namespace

void SetCarthisGuiImport(TCarthisGuiImport aRun)
{
    CarthisGuiImportHook() = std::move(aRun);
}

QString TCarthisArgs::Value(const QString &aName) const
{
    const auto it = Options.find(aName);
    return it == Options.end() ? QString() : it->second;
}

const std::vector<TCarthisCommand> &CarthisCommands()
{
    static const std::vector<TCarthisCommand> commands = {
        {QStringLiteral("convert"), QStringLiteral("read a drawing or GIS file and write it in another format"),
         QStringLiteral("[options] [--] IN OUT"),
         QStringLiteral("Reads IN into the CAD model with the reader its content calls for: a DXF drawing (any\n"
                        "version, in its declared code page), GML or a WFS answer, LandXML, an ESRI ASCII grid,\n"
                        "or any vector source GDAL opens (shapefiles in their declared code page). Writes OUT\n"
                        "in the format of its extension: .dxf (the prepared DXF, AC1015, the CAD programs\n"
                        "merge), .shp, .gml or .geojson (with attributes and the drawing's system, the --to\n"
                        "or else the --from one), .kml (in WGS 84; needs the drawing's system). OUT is written\n"
                        "beside itself and renamed into place only when complete. Paths are taken as given,\n"
                        "commas and blanks included; put \"--\" before a path that starts with \"-\".\n"
                        "Reports the entities read per kind, the entity kinds passed over and what was written.\n"
                        "With --from and --to every entity is transformed between the two coordinate systems\n"
                        "(names as \"transform\" takes them): points, vertices, arcs, bulges, ellipses, texts\n"
                        "with their angle and height, block references with scale and rotation. An entity that\n"
                        "cannot be transformed is written unchanged, counted on standard error, and the exit\n"
                        "status is then 1."),
         {{QStringLiteral("from"), QStringLiteral("NAME"), QStringLiteral("the coordinate system of the drawing")},
          {QStringLiteral("to"), QStringLiteral("NAME"), QStringLiteral("the coordinate system to transform it into")},
          {QStringLiteral("axis-order"), QStringLiteral("en|ne"),
           QStringLiteral("the order of the input's coordinates (GML): easting or northing first")}},
         2,
         2,
         CommandConvert},
        {QStringLiteral("transform"), QStringLiteral("transform point coordinates between coordinate systems"),
         QStringLiteral("--from NAME --to NAME [--] [IN [OUT]]"),
         QStringLiteral("Reads lines \"E N [H]\" (blanks or tabs; \"#\" lines and empty lines are copied through)\n"
                        "from IN, or standard input when IN is missing or \"-\", and writes the transformed\n"
                        "\"E N [H]\" in the same order to OUT or standard output: easting (longitude) first, 4\n"
                        "decimals for metres, 9 for degrees. A point that cannot be transformed is written as\n"
                        "\"* *\" and reported on standard error with its line number. Systems are the built-in\n"
                        "national ones (\"1992\", \"2000/5\" .. \"2000/8\", \"1965/1\" .. \"1965/5\", \"GUGiK-80\",\n"
                        "the 1942 zones, each also with \" ETRF89\"), \"WGS 84\", any system of the projection\n"
                        "catalogue by name, and \"EPSG:nnnn\" for the catalogue system with that code; input and\n"
                        "output stay easting (longitude) first whatever a system's official axis order. An\n"
                        "unknown name lists them.\n"
                        "Exits 1 when any point failed and 2 when a system is unknown or a file cannot be read\n"
                        "or written."),
         {{QStringLiteral("from"), QStringLiteral("NAME"), QStringLiteral("the system of the input points")},
          {QStringLiteral("to"), QStringLiteral("NAME"), QStringLiteral("the system of the output points")}},
         0,
         2,
         CommandTransform},
        {QStringLiteral("gui-import"), QStringLiteral("import files through the program's windows and save the drawing"),
         QStringLiteral("--save-dxf OUT [--stay] [--] FILE..."),
         QStringLiteral("Starts the program with its windows (the main window and the built-in editor beside it),\n"
                        "runs each FILE, in the order given (a file may repeat), through the import command of\n"
                        "its extension: .gml (and .xml that is not LandXML) GML, .xml LandXML, .kml KML, .shp\n"
                        "ESRI shapefile, .asc ESRI grid, anything else the import of other formats. Every dialog\n"
                        "is taken at its defaults. Then saves the editor's drawing as DXF into OUT and ends.\n"
                        "A file that imports nothing is reported on standard error and the other files are\n"
                        "still imported; the exit status is then 65. Needs a display (or QT_QPA_PLATFORM=offscreen)."),
         {{QStringLiteral("save-dxf"), QStringLiteral("OUT"), QStringLiteral("the DXF file the drawing is saved into")},
          {QStringLiteral("stay"), QString(), QStringLiteral("keep the windows open after saving, until the main window closes")}},
         1,
         std::numeric_limits<int>::max(),
         CommandGuiImport},
    };
    return commands;
}

QString CarthisUsage()
{
    QString text = QStringLiteral("Usage: %1 <command> [options] [arguments]\n"
                                  "       %1 --help | --version\n"
                                  "       %1 help [command]\n\n"
                                  "GIS-to-CAD toolset for surveyors.\n\nCommands:\n")
                       .arg(cProgram);
    qsizetype width = 0;
    for (const auto &command : CarthisCommands())
        width = std::max(width, command.Name.size());
    for (const auto &command : CarthisCommands())
        text += QStringLiteral("  %1  %2\n").arg(command.Name.leftJustified(width), command.Summary);
    text += QStringLiteral("\nOptions:\n"
                           "  -h, --help  show this help, or with a command, the command's help\n"
                           "  --version   show the version\n\n")
            + cExitStatuses;
    return text;
}

QString CarthisCommandHelp(const TCarthisCommand &aCommand)
{
    QString text = QStringLiteral("Usage: %1\n\n%2\n\nOptions:\n").arg(Synopsis(aCommand), aCommand.Description);
    std::vector<std::pair<QString, QString>> rows;
    for (const auto &option : aCommand.Options)
        rows.emplace_back(QStringLiteral("--") + option.Name
                              + (option.ValueName.isEmpty() ? QString() : QLatin1Char(' ') + option.ValueName),
                          option.Description);
    rows.emplace_back(QStringLiteral("-h, --help"), QStringLiteral("show this help"));
    qsizetype width = 0;
    for (const auto &row : rows)
        width = std::max(width, row.first.size());
    for (const auto &[left, right] : rows)
        text += QStringLiteral("  %1  %2\n").arg(left.leftJustified(width), right);
    return text + QLatin1Char('\n') + cExitStatuses;
}

int RunCarthisCommandLine(const QStringList &aArgs, QTextStream &aOut, QTextStream &aErr, TConsoleProgress *aProgress)
{
    if (aArgs.isEmpty())
        return UsageError(QStringLiteral("no command given"), CarthisUsage(), aErr);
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
        if (!command || aArgs.size() > 2)
            return UsageError(command ? QStringLiteral("too many arguments for \"help\"")
                                      : QStringLiteral("unknown command \"%1\"").arg(aArgs.at(1)),
                              CarthisUsage(), aErr);
        aOut << CarthisCommandHelp(*command);
        return cxOk;
    }
    if (first.startsWith(QLatin1Char('-')))
        return UsageError(QStringLiteral("unknown option \"%1\"").arg(first), CarthisUsage(), aErr);
    const TCarthisCommand *command = FindCommand(first);
    if (!command)
        return UsageError(QStringLiteral("unknown command \"%1\"").arg(first), CarthisUsage(), aErr);

    const QStringList rest = aArgs.mid(1);
    // "--help" anywhere among the options shows the command's help, as the tools of this field do.
    const qsizetype end = rest.indexOf(QStringLiteral("--"));
    for (qsizetype i = 0; i < (end < 0 ? rest.size() : end); ++i)
        if (IsHelpOption(rest.at(i))) {
            aOut << CarthisCommandHelp(*command);
            return cxOk;
        }
    TCarthisArgs args;
    QString error;
    if (!ParseCommandArgs(*command, rest, args, error))
        return UsageError(error, CommandUsageLine(*command), aErr);
    TCarthisConsole console{aOut, aErr, aProgress};
    const int status = command->Run(args, console);
    aOut.flush();
    aErr.flush();
    return status;
}
