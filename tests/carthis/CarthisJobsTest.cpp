/*
 * Checks the batch side of the program: "convert", "transform", the help texts, the messages and
 * the exit statuses. The CarthisCommandLine tests stay inside the test process and collect both
 * output streams as strings; the CarthisProgram tests start the executable itself, for what
 * depends on its environment, such as language, display and catalogue folders. Files a test needs
 * go into its own temporary folder, and converted drawings are read back through the DXF reader
 * instead of being compared byte by byte. In-process texts are expected in Polish unless a
 * TEnglishScope is alive in the test.
 */
#include "CarthisRunSupport.h"
#include "CarthisCommandLine.h"
#include "CarthisJobs.h"

#include "CadModelDxfReader.h"
#include "CadModelDxfWriter.h"
#include "CadModelImpl.h"
#include "CoordinateTransformer.h"
#include "TestSupport.h"

#include "../coords/ManagerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

using TEnglishScope = TCarthisEnglishScope;

// The program as a process, in the language an environment asks for.
QProcessEnvironment EnvironmentWithLocale(const QString &aLocale)
{
    // Starts from the caller's environment, so paths and library settings survive. LC_ALL outranks
    // LANG and the other LC_ variables, but LANGUAGE can still ask for a translation on its own,
    // so it has to go.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LANGUAGE"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    env.insert(QStringLiteral("LC_ALL"), aLocale);
    return env;
}

// What two drawings must share to count as the same here: the number of entities in model space,
// the number of blocks and the entities per kind. Coordinates, layers and texts are not compared.
// The defaulted operator compares the three fields in turn, which lets EXPECT_EQ take whole
// drawings.
struct TDrawingCounts {
    int Entities = 0;
    int Blocks = 0;
    std::map<int, int> Kinds;
    bool operator==(const TDrawingCounts &) const = default;
};

// Reads the file into a fresh document and tallies its model space, keyed by the value of
// Get_EntityType. Entities inside block definitions add nothing to Entities or Kinds.
TDrawingCounts CountDrawing(const QString &aPath)
{
    const auto doc = CmDocument::Create();
    TCadModelDxfReader::Create(doc)->ReadDXF(aPath);
    TDrawingCounts counts;
    counts.Entities = doc->Get_ModelSpace()->Get_Count();
    counts.Blocks = doc->Get_Blocks()->Get_Count();
    // operator[] starts a missing kind at 0, so Kinds holds just the kinds that occur and its
    // values add up to Entities.
    for (int i = 0; i < counts.Entities; ++i)
        ++counts.Kinds[doc->Get_ModelSpace()->Item(i)->Get_EntityType()];
    return counts;
}

// Creates the file or empties an existing one. A failed open and a short write both give false;
// the QFile closes on return, so the bytes are flushed before the program under test opens the
// file.
bool WriteFile(const QString &aPath, const QByteArray &aData)
{
    QFile file(aPath);
    return file.open(QIODevice::WriteOnly) && file.write(aData) == aData.size();
}

/// An R12 drawing of a line, a text and a polyline of three vertices, with two dimensions and a
/// viewport the reader passes over.
QByteArray DrawingWithUnreadKinds()
{
    QByteArray dxf;
    // Appends one DXF group, the code on a line and the value on the next: g("0", "LINE") adds
    // "0\nLINE\n". The value goes in byte for byte, so the Polish text keeps the encoding of this
    // source.
    auto g = [&dxf](const char *code, const char *value) { dxf += QByteArray(code) + "\n" + value + "\n"; };
    // The drawing has an ENTITIES section alone, with no header or tables. Each statement below is
    // one entity, its groups joined by comma operators, which run from left to right and so keep
    // the groups in file order.
    g("0", "SECTION"), g("2", "ENTITIES");
    g("0", "LINE"), g("8", "0"), g("10", "0.0"), g("20", "0.0"), g("11", "10.0"), g("21", "5.0");
    // The two dimensions stand apart, one here and one after the polyline, so a correct "DIMENSION
    // 2" needs a tally per kind and not a count of neighbours.
    g("0", "DIMENSION"), g("8", "0"), g("10", "1.0"), g("20", "1.0");
    g("0", "TEXT"), g("8", "0"), g("10", "2.0"), g("20", "3.0"), g("40", "2.5"), g("1", "Zażółć");
    g("0", "VIEWPORT"), g("8", "0");
    // Group 66 with value 1 announces that VERTEX records follow, up to SEQEND; group 70 with
    // value 0 leaves the polyline open. The vertices and the SEQEND belong to the polyline and do
    // not count as entities of their own.
    g("0", "POLYLINE"), g("8", "0"), g("66", "1"), g("70", "0");
    for (const char *x : {"0.0", "1.0", "2.0"})
        g("0", "VERTEX"), g("8", "0"), g("10", x), g("20", "0.0");
    g("0", "SEQEND");
    g("0", "DIMENSION"), g("8", "0"), g("10", "4.0"), g("20", "4.0");
    g("0", "ENDSEC"), g("0", "EOF");
    return dxf;
}

} // namespace

// Each path is one argument and must reach the file system unsplit, whatever commas and blanks it
// holds. The entity counts on both sides show that the right files were read and written.
TEST(CarthisCommandLine, ConvertKeepsPathsWithCommasAndBlanks)
{
    QTemporaryDir dir;
    // mkpath makes both levels at once. The input lies one folder deeper than the output, so the
    // listing of the output's folder further down shows files the run left there and not the
    // input.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("survey, 2024/in put")));
    const QString input = dir.filePath(QStringLiteral("survey, 2024/in put/plot 7, north.dxf"));
    const QString output = dir.filePath(QStringLiteral("survey, 2024/out, final copy.dxf"));
    ASSERT_TRUE(QFile::copy(testsupport::DataPath(QStringLiteral("cadmodel/dxf/sample_block.dxf")), input));

    const TCarthisRun run = RunCarthisInProcess({QStringLiteral("convert"), input, output});
    ASSERT_EQ(run.Status, cxOk) << qPrintable(run.Err);
    const TDrawingCounts before = CountDrawing(input);
    // Two empty drawings would compare equal, so the input must be shown to hold something before
    // the comparison means anything.
    EXPECT_GT(before.Entities, 0);
    EXPECT_EQ(CountDrawing(output), before);
    EXPECT_TRUE(run.Out.contains(input + QStringLiteral(": odczytano"))) << qPrintable(run.Out);
    EXPECT_TRUE(run.Out.contains(output + QStringLiteral(": zapisano"))) << qPrintable(run.Out);
    // Nothing but the target is left in its folder.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("survey, 2024"))).entryList(QDir::Files),
              QStringList{QStringLiteral("out, final copy.dxf")});

    // "--" lets a path start with "-".
    const QString dashed = dir.filePath(QStringLiteral("-dashed.dxf"));
    ASSERT_TRUE(QFile::copy(input, dashed));
    // The path has to begin with "-" as typed, which an absolute path cannot, so the run needs the
    // temporary folder as its current one. The current folder belongs to the whole process: it is
    // put back before the checks, and the results are then read by absolute path.
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const TCarthisRun dash = RunCarthisInProcess({QStringLiteral("convert"), QStringLiteral("--"), QStringLiteral("-dashed.dxf"),
                                      QStringLiteral("-copy.dxf")});
    QDir::setCurrent(cwd);
    EXPECT_EQ(dash.Status, cxOk) << qPrintable(dash.Err);
    EXPECT_EQ(CountDrawing(dir.filePath(QStringLiteral("-copy.dxf"))), before);
}

// Runs each malformed command line and expects the usage status, an empty standard output, and
// both the specific message and the usage line on standard error.
TEST(CarthisCommandLine, WrongCommandLinesFailWithUsageOnStandardError)
{
    const TEnglishScope english;
    // Without the English texts the message comparisons below would fail one after another for the
    // same reason, so the test stops here.
    ASSERT_TRUE(english.Loaded) << "the English language file is shipped with the program";
    struct Case {
        QStringList Args;
        const char *Message;
    };
    // Options are recognised before and after the command and after the paths. One given with a
    // value is reported by its name alone: "--frobnicate=1" gives unknown option "--frobnicate".
    // The paths need not exist, as these lines fail before a file is opened.
    const Case cases[] = {
        {{}, "no command given"},
        {{"--frobnicate"}, "unknown option \"--frobnicate\""},
        {{"-x"}, "unknown option \"-x\""},
        {{"frobnicate", "a.dxf", "b.dxf"}, "unknown command \"frobnicate\""},
        {{"convert", "--frobnicate", "a.dxf", "b.dxf"}, "unknown option \"--frobnicate\""},
        {{"convert", "a.dxf", "b.dxf", "--frobnicate=1"}, "unknown option \"--frobnicate\""},
        {{"convert", "-q", "a.dxf", "b.dxf"}, "unknown option \"-q\""},
        {{"convert", "a.dxf"}, "too few arguments for \"convert\""},
        {{"convert", "a.dxf", "b.dxf", "c.dxf"}, "too many arguments for \"convert\""},
        {{"--dxf-roundtrip", "a.dxf,b.dxf"}, "unknown option \"--dxf-roundtrip\""},
        {{"help", "frobnicate"}, "unknown command \"frobnicate\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.Args.join(QLatin1Char(' '))));
        const TCarthisRun run = RunCarthisInProcess(c.Args);
        EXPECT_EQ(run.Status, cxUsage);
        EXPECT_TRUE(run.Out.isEmpty()) << qPrintable(run.Out);
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.Message))) << qPrintable(run.Err);
        EXPECT_TRUE(run.Err.contains(QStringLiteral("Usage: Carthis"))) << qPrintable(run.Err);
    }
    // The wrong command line touched no file.
    EXPECT_FALSE(QFile::exists(QStringLiteral("b.dxf")));
}

TEST(CarthisCommandLine, HelpListsCommandsOptionsAndExitStatuses)
{
    const TEnglishScope english;
    ASSERT_TRUE(english.Loaded);
    // The three spellings of the general help must behave alike: success, the text on standard
    // output and nothing on standard error.
    for (const QStringList &args : {QStringList{"--help"}, QStringList{"-h"}, QStringList{"help"}}) {
        const TCarthisRun run = RunCarthisInProcess(args);
        EXPECT_EQ(run.Status, cxOk);
        EXPECT_TRUE(run.Err.isEmpty());
        // Taken from the program's own command table, so a command added there is checked here as
        // well. The blanks on both sides keep a name from matching inside a longer word.
        for (const auto &command : CarthisCommands())
            EXPECT_TRUE(run.Out.contains(QStringLiteral("  ") + command.Name + QStringLiteral("  "))) << qPrintable(run.Out);
        EXPECT_TRUE(run.Out.contains(QStringLiteral("--version")));
        EXPECT_TRUE(run.Out.contains(QStringLiteral("66  the input does not exist")));
    }
    // A request for help wins over the argument count: "convert --help" has no paths and "convert
    // in.dxf -h" has one, yet both succeed instead of reporting too few arguments.
    for (const QStringList &args : {QStringList{"convert", "--help"}, QStringList{"help", "convert"},
                                    QStringList{"convert", "in.dxf", "-h"}}) {
        const TCarthisRun run = RunCarthisInProcess(args);
        EXPECT_EQ(run.Status, cxOk);
        EXPECT_TRUE(run.Out.startsWith(QStringLiteral("Usage: Carthis convert [options] [--] IN OUT")))
            << qPrintable(run.Out);
        EXPECT_TRUE(run.Out.contains(QStringLiteral("--help")));
        EXPECT_TRUE(run.Out.contains(QStringLiteral("73  the output cannot be written")));
    }
    // "transform" shows the same table, no other statuses of its own.
    const TCarthisRun transform = RunCarthisInProcess({"transform", "--help"});
    EXPECT_EQ(transform.Status, cxOk);
    // endsWith, not contains: nothing may follow the shared table of statuses.
    EXPECT_TRUE(transform.Out.endsWith(ExitStatusHelp())) << qPrintable(transform.Out);
    EXPECT_FALSE(transform.Out.contains(QStringLiteral("Exits"))) << qPrintable(transform.Out);
    // After "--" a "--help" is a path.
    const TCarthisRun path = RunCarthisInProcess({"convert", "--", "--help", "out.dxf"});
    // The "no input" status shows that "--help" was looked up as a file; taken as an option it
    // would have given cxOk.
    EXPECT_EQ(path.Status, cxNoInput);
    EXPECT_TRUE(path.Err.contains(QStringLiteral("\"--help\""))) << qPrintable(path.Err);
}

// Walks through inputs that cannot be read and outputs that cannot be written. Each case expects
// its own exit status and a message naming the path or the cause, with the existing file and the
// folder left as they were.
TEST(CarthisCommandLine, UnusableInputsAndOutputsSayWhy)
{
    QTemporaryDir dir;
    const QString good = testsupport::DataPath(QStringLiteral("cadmodel/dxf/sample_block.dxf"));
    const QString broken = dir.filePath(QStringLiteral("broken.dxf"));
    // Group 10 of a LINE is a coordinate, so a text in its place makes the file readable but its
    // data wrong. That separates cxDataError from the cxNoInput of a missing file.
    ASSERT_TRUE(WriteFile(broken, "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nnot a number\n"));
    const QString existing = dir.filePath(QStringLiteral("existing.dxf"));
    // The content is no drawing on purpose: if a failed run wrote to this target, the bytes
    // compared at the end would differ.
    ASSERT_TRUE(WriteFile(existing, "keep me"));

    struct Case {
        QString Input, Output;
        int Status;
        QString Message;
    };
    const QString missingFolder = dir.filePath(QStringLiteral("no such folder"));
    // In order: a missing input, a folder as input, broken data, then a good input with a missing
    // output folder, with a folder as the output, and with a plain file used as a folder in the
    // output path.
    const Case cases[] = {
        {dir.filePath(QStringLiteral("missing.dxf")), existing, cxNoInput, dir.filePath(QStringLiteral("missing.dxf"))},
        {dir.path(), existing, cxNoInput, dir.path()},
        {broken, existing, cxDataError, QStringLiteral("broken.dxf")},
        {good, missingFolder + QStringLiteral("/out.dxf"), cxCantCreate,
         QStringLiteral("folder \"%1\" nie istnieje").arg(missingFolder)},
        {good, dir.path(), cxCantCreate, QStringLiteral("\"%1\" jest folderem").arg(dir.path())},
        {good, existing + QStringLiteral("/out.dxf"), cxCantCreate, QStringLiteral("nie jest folderem")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.Input + QStringLiteral(" -> ") + c.Output));
        const TCarthisRun run = RunCarthisInProcess({QStringLiteral("convert"), c.Input, c.Output});
        EXPECT_EQ(run.Status, c.Status);
        EXPECT_TRUE(run.Err.contains(c.Message)) << qPrintable(run.Err);
        // The command line itself was well formed, so the usage text would only hide the real
        // cause.
        EXPECT_FALSE(run.Err.contains(QStringLiteral("Usage:"))) << qPrintable(run.Err);
        // Inputs are checked first; a target that can never be written fails before the read.
        if (c.Status != cxDataError) {
            // Broken data is found while reading, when progress may already have been reported, so
            // that case is left out of this check.
            EXPECT_TRUE(run.Out.isEmpty()) << qPrintable(run.Out);
        }
        if (c.Status == cxCantCreate) {
            EXPECT_TRUE(run.Err.contains(QStringLiteral("Nie można zapisać pliku \"%1\": ").arg(c.Output)))
                << qPrintable(run.Err);
        }
    }
    // No failure touched the existing file or left anything beside it.
    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    // entryList sorts by name unless told otherwise, so the expected list has to be in that order
    // too.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("broken.dxf"), QStringLiteral("existing.dxf")}));
}

// Calls the two helpers directly, as a real I/O error is hard to provoke. OutputRefusal gives a
// reason the target cannot be written, or an empty string; WriteFailureReason puts such a refusal
// before the system error passed to it.
TEST(CarthisCommandLine, WriteFailureReasonsNameTheCause)
{
    QTemporaryDir dir;
    const auto document = CmDocument::Create();
    const TCadModelDxfWriter writer(document);
    const QString target = dir.filePath(QStringLiteral("out.dxf"));
    // A writable target in a writable folder: the reason is what the system reported last.
    EXPECT_TRUE(OutputRefusal(target).isEmpty());
    // strerror answers in the locale's encoding, hence fromLocal8Bit.
    EXPECT_EQ(WriteFailureReason(writer, target, EIO), QString::fromLocal8Bit(std::strerror(EIO)));
    // Error number 0 means the system reported nothing; the user must still get some text.
    EXPECT_FALSE(WriteFailureReason(writer, target, 0).isEmpty());
    // A pipe is refused before anything is written into or over it.
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    // encodeName turns the path into the bytes the file system uses, as mkfifo is a plain C call.
    // ASSERT, because without the pipe the checks below would examine a missing file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_TRUE(OutputRefusal(fifo).contains(QStringLiteral("nie jest zwykłym plikiem")));
    // EIO is passed in, yet the answer is the refusal: the state of the target explains the
    // failure better than the error number.
    EXPECT_EQ(WriteFailureReason(writer, fifo, EIO), OutputRefusal(fifo));
}

TEST(CarthisCommandLine, SummaryNamesKindsReadAndPassedOver)
{
    const TEnglishScope english;
    ASSERT_TRUE(english.Loaded);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("kinds.dxf"));
    ASSERT_TRUE(WriteFile(input, DrawingWithUnreadKinds()));
    const TCarthisRun run = RunCarthisInProcess({QStringLiteral("convert"), input, dir.filePath(QStringLiteral("out.dxf"))});
    ASSERT_EQ(run.Status, cxOk) << qPrintable(run.Err);
    const TDrawingCounts counts = CountDrawing(input);
    // The line, the text and the polyline. The literal "read 3 entities" below relies on this
    // number.
    ASSERT_EQ(counts.Entities, 3);
    // The kinds in brackets are built from a separate read of the input, so the summary must agree
    // with what the reader delivers.
    EXPECT_TRUE(run.Out.contains(QStringLiteral(": read 3 entities (%1), ").arg(DescribeEntityKinds(counts.Kinds))))
        << qPrintable(run.Out);
    // Two dimensions and one viewport make the 3 passed over; they are named by their DXF type and
    // not mixed with the entities read.
    EXPECT_TRUE(run.Out.contains(QStringLiteral(": passed over 3 entities (DIMENSION 2, VIEWPORT 1)")))
        << qPrintable(run.Out);

    // Kind names, the most frequent first.
    EXPECT_EQ(DescribeEntityKinds({{cmeText, 3}, {cmePolyline, 202}}), QStringLiteral("polyline 202, text 3"));
    // With equal counts the order of the names is fixed as well, so the summary does not vary
    // between runs. A kind without a name, such as 99, appears by its number, while cmeNone has a
    // wording of its own.
    EXPECT_EQ(DescribeEntityKinds({{cmeArc, 1}, {cmeSymbol, 1}, {cmeCircle, 1}, {cmeEllipse, 1}, {cmePoint, 1},
                                   {cmePolyarc, 1}, {cmeComplex, 1}, {cmeNone, 1}, {99, 1}}),
              QStringLiteral("arc 1, block reference 1, circle 1, ellipse 1, point 1, polyline with bulges 1, "
                             "complex 1, kind 99 1, entity of no kind 1"));
    // An empty tally gives a word, so the brackets in the summary are not left blank.
    EXPECT_EQ(DescribeEntityKinds({}), QStringLiteral("none"));
}

TEST(CarthisProgram, RunsConvertAndRejectsUnknownOptions)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("a, b.dxf"));
    const QString output = dir.filePath(QStringLiteral("c, d.dxf"));
    ASSERT_TRUE(QFile::copy(testsupport::DataPath(QStringLiteral("cadmodel/dxf/r2018_utf8.dxf")), input));

    QProcess program;
    // This locale asks for English, which is why "entities" and "Usage: Carthis" are looked for
    // below.
    program.setProcessEnvironment(EnvironmentWithLocale(QStringLiteral("C.UTF-8")));
    program.start(QStringLiteral(CARTHIS_PROGRAM), {QStringLiteral("convert"), input, output});
    // False after a minute, or when the program did not start; the exit code read below would then
    // mean nothing.
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    // The text after << is evaluated only when the check fails, so on success standard error is
    // still unread for the carriage return check below.
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();
    EXPECT_EQ(CountDrawing(output), CountDrawing(input));
    // Standard error is a pipe here: no progress bar.
    EXPECT_FALSE(program.readAllStandardError().contains('\r'));
    EXPECT_TRUE(program.readAllStandardOutput().contains("entities"));

    // Both paths joined by a comma form one argument after an unknown option; the run must end
    // with the usage text and nothing on standard output.
    program.start(QStringLiteral(CARTHIS_PROGRAM), {QStringLiteral("--dxf-roundtrip"), input + QLatin1Char(',') + output});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), cxUsage);
    EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(program.readAllStandardError().contains("Usage: Carthis"));

    program.start(QStringLiteral(CARTHIS_PROGRAM), {QStringLiteral("--version")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(program.readAllStandardOutput().startsWith("Carthis "));

    // Started for its windows with no display: it says so and ends instead of failing in Qt.
    QProcessEnvironment noDisplay = EnvironmentWithLocale(QStringLiteral("C.UTF-8"));
    // QT_QPA_PLATFORM goes too: a test machine that sets it to "offscreen" would let the windows
    // start without a display.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        noDisplay.remove(QString::fromLatin1(name));
    program.setProcessEnvironment(noDisplay);
    // No arguments and "/R" both lead to the windows and not to the batch commands, so "/R" must
    // not be answered as a wrong command line.
    for (const QStringList &arguments : {QStringList(), QStringList{QStringLiteral("/R")}}) {
        program.start(QStringLiteral(CARTHIS_PROGRAM), arguments);
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitCode(), cxUnavailable) << arguments.join(' ').toStdString();
        EXPECT_TRUE(program.readAllStandardError().contains("no display is available"));
    }
}

TEST(CarthisCommandLine, TransformMovesPointsBetweenFilesEastingFirst)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString in = dir.filePath(QStringLiteral("punkty, 1992.txt"));
    const QString out = dir.filePath(QStringLiteral("punkty 2000.txt"));
    // A point of central Poland in "1992" (easting first) and a line that is no point.
    ASSERT_TRUE(WriteFile(in, "# nr 1\n500000 500000 100\nx y\n"));

    // Uses both ways to give an option a value, as the next argument and after "=".
    const TCarthisRun run = RunCarthisInProcess({QStringLiteral("transform"), QStringLiteral("--from"), QStringLiteral("1992"),
                                     QStringLiteral("--to=2000/7"), in, out});
    EXPECT_EQ(run.Status, cxPartial) << run.Err.toStdString(); // the second line failed
    // "x y" is the third line of the input when the comment line is counted.
    EXPECT_TRUE(run.Err.contains(QLatin1String("3"))) << run.Err.toStdString();
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One output line for each input line, even a failed one, so both files can be matched line by
    // line.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(0), QStringLiteral("# nr 1"));
    const QStringList values = lines.at(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_EQ(values.size(), 3);
    // Zone 7 of "2000" has its central meridian at 21°E, as "1992" had 19°E: the point moves
    // east of 7,500,000 m and keeps its height; 4 decimals, a point as separator.
    EXPECT_TRUE(values.at(0).startsWith(QLatin1String("7")) && values.at(0).contains(QLatin1Char('.')));
    // section from 1 takes all that follows the first point, so its length is the number of
    // decimals.
    EXPECT_EQ(values.at(0).section(QLatin1Char('.'), 1).size(), 4);
    // The height is no part of the plane transformation: 100 comes back as the same value, written
    // with four decimals.
    EXPECT_EQ(values.at(2), QStringLiteral("100.0000"));
    EXPECT_EQ(lines.at(2), QStringLiteral("* *"));

    const TCarthisRun unknown = RunCarthisInProcess({QStringLiteral("transform"), QStringLiteral("--from"), QStringLiteral("1993"),
                                         QStringLiteral("--to"), QStringLiteral("1992"), in, out});
    EXPECT_EQ(unknown.Status, cxUsage);
    // "2000/7" was not on this command line, so it can only come from the list of names in the
    // message.
    EXPECT_TRUE(unknown.Err.contains(QLatin1String("2000/7"))) << "lists the known names";
}

// convert --from/--to moves every entity of the drawing: written, read back and compared with
// the defining points transformed one by one.
TEST(CarthisCommandLine, ConvertTransformsTheWholeDrawing)
{
    cataloguetest::TScratchCatalogue catalogue;
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("mapa 1992.dxf"));
    const QString out = dir.filePath(QStringLiteral("mapa 2000.dxf"));
    {
        // The block ends the life of the document and the writer before the conversion, so
        // everything checked later comes from the files.
        const auto doc = CmDocument::Create();
        const auto ms = doc->Get_ModelSpace();
        ms->Add3DPoly(TCadPoint3DArray{TCadPoint3D{500000, 500000, 1}, TCadPoint3D{500300, 500400, 2}});
        ms->AddArc(TCadPoint3D{501000, 501000, 0}, 250, 0.5, 2.5);
        ms->AddText(QStringLiteral("Łódź"), TCadPoint3D{500100, 500200, 0}, 2.0);
        TCadModelDxfWriter writer(doc);
        ASSERT_TRUE(writer.WriteFile(in));
    }
    // The grid is named by its EPSG code here and as "1992" in the transformer below. The results
    // must agree, and the summary repeats the name as it was typed.
    const TCarthisRun run = RunCarthisInProcess({QStringLiteral("convert"), QStringLiteral("--from"), QStringLiteral("EPSG:2180"),
                                     QStringLiteral("--to=2000/7"), in, out});
    ASSERT_EQ(run.Status, cxOk) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("przeliczono obiektów: 3 z układu \"EPSG:2180\" do układu \"2000/7\"")))
        << run.Out.toStdString();

    TCoordinateTransformer t;
    ASSERT_TRUE(t.SetProjections(QStringLiteral("1992"), QStringLiteral("2000/7")));
    // ASSERT_TRUE returns from the function it stands in and so needs one returning void; the
    // results therefore come back through references.
    const auto T = [&t](double x, double y, double &x2, double &y2) { ASSERT_TRUE(t.Transform(x, y, x2, y2)); };
    const auto doc = CmDocument::Create();
    TCadModelDxfReader::Create(doc)->ReadDXF(out);
    const auto ms = doc->Get_ModelSpace();
    ASSERT_EQ(ms->Get_Count(), 3);
    double e = 0, n = 0;
    // Items keep the order in which they were added: polyline, arc, text. A failed cast gives
    // null, and the assertion then stops the test before it is used.
    const auto poly = std::dynamic_pointer_cast<ICadModelVertexListEntity>(ms->Item(0));
    ASSERT_TRUE(poly);
    T(500300, 500400, e, n);
    EXPECT_NEAR(poly->Get_Vertex(1).X, e, 1e-6);
    EXPECT_NEAR(poly->Get_Vertex(1).Y, n, 1e-6);
    EXPECT_EQ(poly->Get_Vertex(1).Z, 2);
    const auto arc = std::dynamic_pointer_cast<ICadModelArcEntity>(ms->Item(1));
    ASSERT_TRUE(arc);
    // The arc runs from 0.5 to 2.5 radians, so its end lies at 501000 - 200.286 = 500799.714 and
    // 501000 + 149.618 = 501149.618. Comparing this point tests centre, radius and angle together.
    T(501000 + 250 * std::cos(2.5), 501000 + 250 * std::sin(2.5), e, n);
    // The file keeps angles to the degree's eighth decimal: 0.04 mm at 250 m.
    EXPECT_NEAR(arc->GetEndPoint().X, e, 1e-4);
    EXPECT_NEAR(arc->GetEndPoint().Y, n, 1e-4);
    const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(ms->Item(2));
    ASSERT_TRUE(text);
    T(500100, 500200, e, n);
    EXPECT_NEAR(text->Get_InsertionPoint().X, e, 1e-6);
    // The text was added without a rotation. Between the meridians 19°E and 21°E the grids differ
    // at this latitude by about 2° * sin 52° = 1.6°, well above the limit.
    EXPECT_GT(std::abs(text->Get_Rotation()), 1e-3) << "the text turns with the grid";

    // Both options or neither; a pair that cannot be transformed is refused before reading.
    EXPECT_EQ(RunCarthisInProcess({QStringLiteral("convert"), QStringLiteral("--from=1992"), in, out}).Status, cxUsage);
    const TCarthisRun unknown = RunCarthisInProcess({QStringLiteral("convert"), QStringLiteral("--from=1992"),
                                         QStringLiteral("--to=Atlantyda"), in, out});
    EXPECT_EQ(unknown.Status, cxUsage);
    EXPECT_TRUE(unknown.Err.contains(QStringLiteral("Atlantyda"))) << unknown.Err.toStdString();
}

TEST(CarthisProgram, UsesTheShippedCatalogueWhereNoneIsInstalled)
{
    // A machine with no catalogue of its own: the GML's axis order and the KML's WGS 84 come
    // from the catalogue shipped with the program.
    QTemporaryDir dir;
    const QString kml = dir.filePath(QStringLiteral("punkty.kml"));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // XDG_DATA_DIRS replaces the system's shared folders and the other two replace the user's own;
    // all three point to folders that do not exist, so no installed catalogue is found.
    env.insert(QStringLiteral("XDG_DATA_DIRS"), dir.filePath(QStringLiteral("shared")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(CARTHIS_PROGRAM),
                  {QStringLiteral("convert"), testsupport::DataPath(QStringLiteral("gisformats/gml/epsg2180_northing_first.gml")),
                   kml, QStringLiteral("--from"), QStringLiteral("1992"), QStringLiteral("--to"), QStringLiteral("1992")});
    ASSERT_TRUE(program.waitForFinished(60000));
    // Reading empties the buffer, so the text is kept for the two checks that need it.
    const QByteArray err = program.readAllStandardError();
    EXPECT_EQ(program.exitCode(), 0) << err.constData();
    EXPECT_FALSE(err.contains("EPSG:2180")) << err.constData(); // the axis order was decided
    // The size of a missing file is 0, so this also fails when nothing was written.
    EXPECT_TRUE(QFileInfo(kml).size() > 0);
}
