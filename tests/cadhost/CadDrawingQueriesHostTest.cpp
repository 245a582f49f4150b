// Command state, variables and drawing queries against the CAD host: the link drives a registered
// host on each road (automation, DDE, typed LISP, BASIC and VBA macros) and the test looks at what
// the host's drawing and state became, and at what the link read back from it. Expected values
// come from the drawing the test writes and from what each platform is asked to do.
#include "CadCommandChannel.h"
#include "CadCommandState.h"
#include "CadDrawingQueries.h"
#include "CadHostTestSupport.h"
#include "CadProductVersion.h"
#include "Corvane.h"

#include <QDir>
#include <QFile>

#include <array>

using namespace cadhosttest;

namespace {

// Two lines whose points span x -5..30 and y 20..90.
const char *const TwoLines = "0\nSECTION\n2\nENTITIES\n"
                             "0\nLINE\n5\n2A\n8\n0\n10\n10\n20\n20\n30\n0\n11\n30\n21\n60\n31\n0\n"
                             "0\nLINE\n5\n2B\n8\n0\n10\n-5\n20\n40\n30\n0\n11\n12\n21\n90\n31\n0\n"
                             "0\nENDSEC\n0\nEOF\n";

using THostFails = std::map<QString, std::set<int>>;

// Fixture for the tests below. It adds a small known drawing to the base class and two views of
// the host's events: an exact lookup for checks, and one joined text for failure messages.
class CadDrawingQueriesHostTest : public CadHostTest
{
protected:
    /// \brief The two lines written as a DXF file of that name in the temporary folder.
    QString WriteDrawing(const QString &aName)
    {
        // The name is appended with no separator, so TempFolder has to end with one. The expected
        // texts with $DIR further down rely on the same rule.
        const QString path = TempFolder + aName;
        QFile file(path);
        // Truncate lets the loops write the same name again on each pass. The check is EXPECT
        // because gtest's ASSERT macros need a function returning void. The file is flushed and
        // closed when the local QFile is destroyed, so the host can open it as soon as this
        // returns.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(TwoLines);
        return path;
    }
    // Matches a whole event text, not a part of it. Tests that know only a piece of the event use
    // filter() on Events() instead.
    bool HasEvent(const QString &aEvent) const { return Events().contains(aEvent); }
    std::string EventText() const { return Events().join(QLatin1Char('\n')).toStdString(); }
};

// The three MicroStation roads share checks that the other roads lack: data points are read from
// UstnState, and an opened drawing is looked for as a key-in.
bool IsUstnColumn(THostColumn aColumn)
{
    return aColumn == THostColumn::UstnCom || aColumn == THostColumn::UstnDde || aColumn == THostColumn::Ustn7Dde;
}

} // namespace

// Per road: sets the mark, changes the drawing by one point, undoes, and compares the entity
// handles with those taken before the mark.
TEST_F(CadDrawingQueriesHostTest, UndoMarkThenUndoBackPerRoad)
{
    struct TCase {
        THostColumn Column;
        QString Product;
        int Mark;
        QString MarkEvent; ///< empty: the host hears nothing
        int Back;
        QString BackEvent;
        bool RollsBack; ///< the drawing is back as it was at the mark
    };
    const QString undoMark = QStringLiteral("Host: undo mark");
    const QString undoBack = QStringLiteral("Host: undo back");
    const TCase cases[] = {
        {THostColumn::Acad, QString(), 1, QStringLiteral("Host: undo mark start"), 1, QString(), false},
        // ZwCAD+ types its mark, which the typed undo reaches.
        {THostColumn::Acad, QStringLiteral("ZwCAD+"), 1, undoMark, 1, undoBack, true},
        {THostColumn::Icad, QString(), 1, undoMark, 1, undoBack, true},
        {THostColumn::AcadDde, QString(), 1, undoMark, 1, undoBack, true},
        {THostColumn::Acad11, QString(), -100, QString(), -100, QString(), false},
        // MicroStation's "undo mark" key-in is heard; its host does not roll the drawing back.
        {THostColumn::UstnCom, QString(), 1, undoMark, 1, undoBack, false},
        {THostColumn::UstnDde, QString(), 1, undoMark, 1, undoBack, false},
        {THostColumn::Ustn7Dde, QString(), 1, undoMark, 1, undoBack, false},
    };
    for (const TCase &c : cases) {
        // Names the road and product in each failure, since all the cases run through the same
        // assertions.
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(HostColumnName(c.Column)), c.Product).toStdString());
        UseColumn(c.Column, c.Product);
        Host->OpenDrawing(WriteDrawing(QStringLiteral("undo.dxf")));
        // Taken before the mark. The size proves that the later point arrived, and the list itself
        // is what a working undo has to bring back, handle for handle.
        const QStringList before = Host->EntityHandles();

        EXPECT_EQ(SetCadUndoMark(), c.Mark);
        if (c.MarkEvent.isEmpty()) {
            EXPECT_TRUE(Events().isEmpty()) << EventText();
        } else {
            EXPECT_TRUE(HasEvent(c.MarkEvent)) << EventText();
        }
        // ZwCAD+ answers StartUndoMark, but the mark must be typed.
        EXPECT_EQ(Host->Trace().contains(QStringLiteral("Document.StartUndoMark()")),
                  c.Column == THostColumn::Acad && c.Product.isEmpty());

        // The point goes straight into the host's drawing, not through the link. It gives the undo
        // something to take away without adding a command of the link's own.
        Host->Drawing()->Get_ModelSpace()->AddPoint(TCadPoint3D{1, 2, 0});
        // Fatal on purpose: had the point not been added, the drawing would equal the earlier one
        // anyway and the rollback check would prove nothing.
        ASSERT_EQ(Host->EntityHandles().size(), before.size() + 1);
        // Drops what the mark left in the trace, so the checks below see only the undo. The road
        // answering -100 needs this for its empty trace.
        ClearTrace();
        EXPECT_EQ(CadUndoBack(), c.Back);
        // An empty BackEvent only skips this lookup. Silence is demanded further down, of the road
        // that answers -100.
        if (!c.BackEvent.isEmpty()) {
            EXPECT_TRUE(HasEvent(c.BackEvent)) << EventText();
        }
        if (c.RollsBack) {
            EXPECT_EQ(Host->EntityHandles(), before);
        }
        // A road without this function must refuse before it reaches the host, so even a harmless
        // query in the trace fails the case.
        if (c.Back == -100) {
            EXPECT_TRUE(Host->Trace().isEmpty());
        }
    }
}

// Covers two calls with one table: EndCadCommand and StartDefaultCadCommand(false). Both end in a
// cancel or in a MicroStation command, depending on the road.
TEST_F(CadDrawingQueriesHostTest, EndCommandAndStartDefaultCommandPerRoad)
{
    struct TCase {
        THostColumn Column;
        // Chooses the call under test: true runs EndCadCommand(), false runs
        // StartDefaultCadCommand(false). On MicroStation the first is heard as the default command
        // and the second as the null command.
        bool StartDefault;
        // What the host reports as CMDACTIVE. With automation, 1 leads to a cancel and 0 to
        // nothing beyond the read. The AcadDde and Acad11 cases set 0 and still expect the cancel,
        // because those roads do not ask.
        int CmdActive;
        int Result;
        QString Event; ///< empty: nothing reaches the host but the CMDACTIVE read
    };
    const QString cancel = QStringLiteral("Host: cancel");
    const QString defaultCommand = QStringLiteral("Host: default command");
    const QString nullCommand = QStringLiteral("Host: null command");
    const TCase cases[] = {
        {THostColumn::Acad, true, 1, 1, cancel},
        {THostColumn::Acad, false, 0, 1, QString()},
        {THostColumn::Icad, true, 1, 1, cancel},
        {THostColumn::Icad, false, 0, 1, QString()},
        // Without automation the command is taken as running.
        {THostColumn::AcadDde, true, 0, 1, cancel},
        {THostColumn::Acad11, false, 0, 1, cancel},
        {THostColumn::UstnCom, true, 0, 1, defaultCommand},
        {THostColumn::UstnCom, false, 0, 1, nullCommand},
        {THostColumn::UstnDde, true, 0, 1, defaultCommand},
        {THostColumn::UstnDde, false, 0, 1, nullCommand},
        {THostColumn::Ustn7Dde, true, 0, 1, defaultCommand},
        {THostColumn::Ustn7Dde, false, 0, 1, nullCommand},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(HostColumnName(c.Column))).arg(c.StartDefault).toStdString());
        UseColumn(c.Column);
        Host->SetCmdActive(c.CmdActive);
        EXPECT_EQ(c.StartDefault ? EndCadCommand() : StartDefaultCadCommand(false), c.Result);
        if (c.Event.isEmpty()) {
            // The whole list is compared, so a second read or any command sent beside the
            // CMDACTIVE query fails the case.
            EXPECT_EQ(Trace(true), QStringList{QStringLiteral("Document.GetVariable(\"CMDACTIVE\")")});
        } else {
            EXPECT_TRUE(HasEvent(c.Event)) << EventText();
        }
    }

    // A MicroStation that refuses the default command answers 0.
    UseColumn(THostColumn::UstnCom);
    // The failure is set on the host after UseColumn has chosen it. The answer 0 below, and the
    // missing event, show that the refusal reaches the caller instead of being taken for success.
    Host->FailCall(QStringLiteral("CommandState.StartDefaultCommand"), 0);
    EXPECT_EQ(EndCadCommand(), 0);
    EXPECT_FALSE(HasEvent(defaultCommand));
}

// Sends a point on each road and compares where it arrived: in MicroStation's state, in an event
// text, or in a LISP variable for IntelliCAD.
TEST_F(CadDrawingQueriesHostTest, DataPointsReachTheRunningCommand)
{
    struct TCase {
        THostColumn Column;
        double Height;
        // Stored as x, y, z, that is east, north, height, while SendCadDataPoint takes north
        // first. A road that swapped the two would show here.
        std::array<double, 3> Point;
    };
    // The two values differ widely, so a swap cannot pass. Their fractions, .25 and .125, are
    // exact in binary, so the text form compared below has no rounding tail.
    const double north = 5000123.25, east = 6500456.125;
    const TCase cases[] = {
        {THostColumn::Acad, 12.5, {east, north, 12.5}},
        {THostColumn::Acad, CadNoHeight, {east, north, 0}},
        {THostColumn::AcadDde, CadNoHeight, {east, north, 0}},
        {THostColumn::Acad11, 12.5, {east, north, 12.5}},
        {THostColumn::UstnCom, 12.5, {east, north, 12.5}},
        {THostColumn::UstnCom, CadNoHeight, {east, north, 0}},
        {THostColumn::UstnDde, CadNoHeight, {east, north, 0}},
        {THostColumn::Ustn7Dde, 12.5, {east, north, 12.5}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(HostColumnName(c.Column))).arg(c.Height).toStdString());
        UseColumn(c.Column);
        EXPECT_EQ(SendCadDataPoint(north, east, c.Height), 1);
        if (IsUstnColumn(c.Column)) {
            // Fatal, because front() on an empty list is undefined. It also proves that the point
            // was sent once and not repeated.
            ASSERT_EQ(Host->UstnState().DataPoints.size(), 1u);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(Host->UstnState().DataPoints.front()[i], c.Point[i], 1e-6);
            EXPECT_TRUE(Events().filter(QStringLiteral("data point refused")).isEmpty()) << EventText();
        } else {
            const QStringList points = Events().filter(QStringLiteral("Host: point "));
            ASSERT_EQ(points.size(), 1) << EventText();
            // Compares text, so the number format counts too: no padding zeros, a point as decimal
            // sign, and commas only between coordinates. The table's heights are 12.5 and
            // CadNoHeight, and the latter must arrive as 0.
            EXPECT_EQ(points.front(), QStringLiteral("Host: point 6500456.125,5000123.25,%1")
                                          .arg(c.Height == CadNoHeight ? QStringLiteral("0") : QStringLiteral("12.5")));
        }
    }

    // IntelliCAD takes the point as a LISP list; without a height it stands at 0.
    for (const double height : {12.5, CadNoHeight}) {
        // Handled apart from the table because the result is read from the LISP variable tmppt and
        // not from a point event.
        UseColumn(THostColumn::Icad);
        EXPECT_EQ(SendCadDataPoint(north, east, height), 1);
        // A value that is no list turns into an empty one here, and the size check then stops the
        // test before at() reads beyond the end.
        const QVariantList point = Host->LispVariable(QStringLiteral("tmppt")).toList();
        ASSERT_EQ(point.size(), 3) << Host->LispVariable(QStringLiteral("tmppt")).toString().toStdString() << EventText();
        EXPECT_DOUBLE_EQ(point.at(0).toDouble(), east);
        EXPECT_DOUBLE_EQ(point.at(1).toDouble(), north);
        EXPECT_DOUBLE_EQ(point.at(2).toDouble(), height == CadNoHeight ? 0 : 12.5);
    }
}

// Asks for system, LISP and configuration variables on each road, and checks both the value and
// whether it travelled through the LISP file.
TEST_F(CadDrawingQueriesHostTest, VariablesPerRoad)
{
    struct TCase {
        THostColumn Column;
        QString Name;
        // Compared as text, so the number 1 and the string "1" count as equal.
        QVariant Expected;
        bool LispRoad; ///< the value came through the LISP program's file
    };
    const TCase cases[] = {
        {THostColumn::Acad, QStringLiteral("DWGNAME"), QStringLiteral("zmienne.dxf"), false},
        {THostColumn::Icad, QStringLiteral("CLAYER"), QStringLiteral("0"), false},
        // A LISP variable: the host has no such system variable, print writes the text quoted.
        {THostColumn::Acad, QStringLiteral("rvx_opis"), QStringLiteral("\"Łąka 5\""), true},
        {THostColumn::Icad, QStringLiteral("rvx_opis"), QStringLiteral("\"Łąka 5\""), true},
        // Without automation every variable comes by the LISP file.
        {THostColumn::AcadDde, QStringLiteral("DWGNAME"), QStringLiteral("zmienne.dxf"), true},
        {THostColumn::AcadDde, QStringLiteral("rvx_opis"), QStringLiteral("\"Łąka 5\""), true},
        // A name that is no LISP symbol never enters a program: the value stays 1.
        {THostColumn::Acad, QStringLiteral("a\" b"), 1, false},
        {THostColumn::AcadDde, QStringLiteral("(princ)"), 1, false},
        {THostColumn::Acad11, QStringLiteral("DWGNAME"), 1, false},
        {THostColumn::UstnCom, QStringLiteral("MS_CELL"), QStringLiteral("C:/komórki/"), false},
        {THostColumn::UstnCom, QStringLiteral("MS_NONE"), 1, false},
        {THostColumn::UstnDde, QStringLiteral("MS_CELL"), QStringLiteral("C:/komórki/"), false},
        {THostColumn::Ustn7Dde, QStringLiteral("MS_CELL"), QStringLiteral("C:/komórki/"), false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(HostColumnName(c.Column)), c.Name).toStdString());
        UseColumn(c.Column);
        Host->OpenDrawing(WriteDrawing(QStringLiteral("zmienne.dxf")));
        // Set in capitals and asked for as rvx_opis: LISP symbols ignore case, and the lookup has
        // to do so as well. The Polish letters test the text encoding on the way back through the
        // file.
        Host->SetLispVariable(QStringLiteral("RVX_OPIS"), QStringLiteral("Łąka 5"));
        Host->SetConfigVar(QStringLiteral("MS_CELL"), QStringLiteral("C:/komórki/"));
        // Starts as neither an expected value nor 1. The cases that expect 1 therefore prove that
        // GetCadVariable itself wrote it, and that the caller's old content was not simply left in
        // place.
        QVariant value = QStringLiteral("before");
        GetCadVariable(c.Name, value);
        EXPECT_EQ(value.toString(), c.Expected.toString());
        // Works in both directions: a LISP case must show the event, and a case marked false must
        // not, even when its value is right.
        EXPECT_EQ(!Events().filter(QStringLiteral("Host: LISP variable to file")).isEmpty(), c.LispRoad) << EventText();
        // The answer file is gone.
        EXPECT_TRUE(LeftFiles().filter(QRegularExpression(QStringLiteral("^(?!lisp/)(?!.*\\.dxf$)"))).isEmpty())
            << LeftFiles().join(QLatin1Char(' ')).toStdString();
    }
}

// Attaches the library named by the global CadUstnCellLibrary, starting from different attached
// libraries, and checks the answer, the library attached afterwards and, for refusals, that the
// host heard nothing.
TEST_F(CadDrawingQueriesHostTest, CellLibraryAttachedOnce)
{
    const QString library = QStringLiteral("C:/Bentley/komórki/Geodezja.cel");
    struct TCase {
        THostColumn Column;
        QString Library;
        QString Attached; ///< attached before
        THostFails Fails;
        int Result;
        // What the host must have attached at the end. When the same library was attached from
        // another folder, this stays the old path and does not become the configured one.
        QString AttachedAfter;
    };
    const TCase cases[] = {
        {THostColumn::UstnCom, library, QString(), {}, 1, library},
        // Already attached (another folder, other case): nothing is attached anew.
        {THostColumn::UstnCom, library, QStringLiteral("D:/inne/GEODEZJA.CEL"), {}, 1, QStringLiteral("D:/inne/GEODEZJA.CEL")},
        // The automation call refused: the key-in attaches it.
        {THostColumn::UstnCom, library, QStringLiteral("D:/inne/stare.cel"),
         {{QStringLiteral("Application.AttachCellLibrary"), {0}}}, 1, library},
        {THostColumn::UstnDde, library, QString(), {}, 1, library},
        {THostColumn::Ustn7Dde, library, QString(), {}, 1, library},
        // A name that would end the key-in is refused, nothing sent.
        {THostColumn::UstnDde, QStringLiteral("C:/a;mark.cel"), QString(), {}, 0, QString()},
        {THostColumn::Ustn7Dde, QStringLiteral("C:/a\"b.cel"), QString(), {}, 0, QString()},
        {THostColumn::UstnCom, QString(), QString(), {}, 0, QString()},
        {THostColumn::Acad, library, QString(), {}, -100, QString()},
    };
    // CadUstnCellLibrary is global and outlives the test. The loop uses only EXPECT, so a failed
    // check does not return early and the value is put back after the loop.
    const QString saved = CadUstnCellLibrary;
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(HostColumnName(c.Column)), c.Library).toStdString());
        UseColumn(c.Column);
        Host->UstnState().CellLibrary = c.Attached;
        FailCalls(c.Fails);
        CadUstnCellLibrary = c.Library;
        EXPECT_EQ(AttachUstnCellLibrary(), c.Result);
        EXPECT_EQ(Host->UstnState().CellLibrary, c.AttachedAfter);
        // Covers both 0, a refused or missing name, and -100, a host that is not MicroStation. In
        // either case the link has to decide before calling the host.
        if (c.Result <= 0) {
            EXPECT_TRUE(Host->Trace().isEmpty()) << Host->Trace().join(QLatin1Char('\n')).toStdString();
        }
    }
    CadUstnCellLibrary = saved;
}

// Imports a semicolon-separated list of style files on the MicroStation roads, then checks that an
// unusable folder and a host other than MicroStation leave the trace empty.
TEST_F(CadDrawingQueriesHostTest, LineStylesImportedTwiceEachSkippingDollarAndEmptyNames)
{
    const QString folder = QStringLiteral("C:/Bentley/");
    // The link puts symb and one backslash between the folder and each file name, so the expected
    // paths mix both kinds of slash.
    const QString a = folder + QStringLiteral("symb\\granice.rsc");
    const QString b = folder + QStringLiteral("symb\\drogi.rsc");
    for (const THostColumn column : {THostColumn::UstnCom, THostColumn::UstnDde, THostColumn::Ustn7Dde}) {
        SCOPED_TRACE(HostColumnName(column));
        UseColumn(column);
        // A text that is not empty, so that clearing it can be seen. The DDE roads must leave it
        // standing.
        Host->UstnState().Status = QStringLiteral("zajęty");
        // Five entries go in: a good name, one starting with a dollar sign, an empty one, one with
        // a double quote, and a good name. Only the first and the last may reach the host.
        ImportUstnLineStyles(folder, QStringLiteral("granice.rsc;$stary.rsc;;zły\".rsc;drogi.rsc"));
        // The order matters: each file is imported twice in a row before the next one, giving a,
        // a, b, b and not a, b, a, b.
        EXPECT_EQ(Host->UstnState().ImportedLineStyles, QStringList({a, a, b, b}));
        // Automation clears the status bar after each key-in.
        EXPECT_EQ(Host->UstnState().Status.isEmpty(), column == THostColumn::UstnCom);
    }

    // A folder that would end the key-in imports nothing.
    UseColumn(THostColumn::UstnDde);
    ImportUstnLineStyles(QStringLiteral("C:/a;mark/"), QStringLiteral("granice.rsc"));
    EXPECT_TRUE(Host->UstnState().ImportedLineStyles.isEmpty());
    // The list of imported styles would also be empty had the host refused the key-in. The empty
    // trace shows that it was never sent.
    EXPECT_TRUE(Host->Trace().isEmpty());

    UseColumn(THostColumn::Acad);
    ImportUstnLineStyles(folder, QStringLiteral("granice.rsc"));
    EXPECT_TRUE(Host->Trace().isEmpty());
}

// Reads back the drawing's full path and its 3D flag. A road that cannot tell answers an empty
// name and true for 3D.
TEST_F(CadDrawingQueriesHostTest, DrawingFileNameAndThreeDimensionsPerRoad)
{
    struct TCase {
        THostColumn Column;
        bool Named; ///< the road can tell the name
    };
    const TCase cases[] = {
        {THostColumn::Acad, true},      {THostColumn::Icad, true},     {THostColumn::AcadDde, false},
        {THostColumn::Acad11, false},   {THostColumn::UstnCom, true},  {THostColumn::UstnDde, true},
        {THostColumn::Ustn7Dde, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(HostColumnName(c.Column));
        UseColumn(c.Column);
        // The name holds a Polish letter and a blank, so a road that loses the encoding or cuts at
        // the blank does not return the same path.
        const QString path = WriteDrawing(QStringLiteral("działka 12.dxf"));
        Host->OpenDrawing(path);
        EXPECT_EQ(GetCadDrawingFileName(), c.Named ? path : QString());

        // Only MicroStation's automation can tell a 2D model.
        Host->UstnState().Is3D = false;
        // With a 2D model set in the host, the expected answer is false on UstnCom and true
        // elsewhere, which makes 3D the fallback for roads that cannot ask.
        EXPECT_EQ(IsCadDrawing3D(), c.Column != THostColumn::UstnCom);
        Host->UstnState().Is3D = true;
        EXPECT_TRUE(IsCadDrawing3D());
    }
    // A drawing never saved has no name.
    UseColumn(THostColumn::Acad);
    Host->NewDrawing();
    EXPECT_EQ(GetCadDrawingFileName(), QString());
}

// Opens a second drawing over a first one on each road. It checks the answer, which drawing the
// host holds, and the exact command on the roads that type or key it in.
TEST_F(CadDrawingQueriesHostTest, OpeningADrawingPerRoad)
{
    struct TCase {
        THostColumn Column;
        // Selects the key-in on MicroStation: rd= when true, xd= when false. It is passed through
        // the global CadUstnRedline.
        bool Redline;
        QString Name;
        THostFails Fails;
        int Result;
        QString Event; ///< empty: the drawing stays and nothing is sent
    };
    const QString blank = QStringLiteral("nowa mapa.dxf");
    const QString plain = QStringLiteral("nowa.dxf");
    const TCase cases[] = {
        {THostColumn::Acad, false, blank, {}, 1, QString()},
        {THostColumn::Icad, false, plain, {}, 1, QString()},
        // Typed: the name with a blank stands in double quotes; the result of a typed open is 0.
        {THostColumn::AcadDde, false, blank, {}, 0, QStringLiteral("Host: drawing opened \"$DIR%1\"").arg(blank)},
        {THostColumn::Acad11, false, plain, {}, 0, QStringLiteral("Host: drawing opened \"$DIR%1\"").arg(plain)},
        {THostColumn::AcadDde, false, QStringLiteral("a\"b.dxf"), {}, 0, QString()},
        {THostColumn::Acad11, false, QStringLiteral("a;b.dxf"), {}, 0, QString()},
        {THostColumn::UstnCom, false, blank, {}, 1, QStringLiteral("Host: drawing opened \"$DIR%1\"").arg(blank)},
        {THostColumn::UstnDde, false, plain, {}, 1, QStringLiteral("Host: drawing opened \"$DIR%1\"").arg(plain)},
        {THostColumn::Ustn7Dde, false, plain, {}, 1, QStringLiteral("Host: drawing opened \"$DIR%1\"").arg(plain)},
        {THostColumn::UstnDde, true, plain, {}, 1, QStringLiteral("Host: drawing opened \"$DIR%1\"").arg(plain)},
        {THostColumn::UstnDde, false, QStringLiteral("x;mark.dxf"), {}, 0, QString()},
        {THostColumn::UstnCom, false, QStringLiteral("x\".dxf"), {}, 0, QString()},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(HostColumnName(c.Column)), c.Name).toStdString());
        UseColumn(c.Column);
        CadUstnRedline = c.Redline;
        const QString first = WriteDrawing(QStringLiteral("pierwsza.dxf"));
        Host->OpenDrawing(first);
        const QString next = WriteDrawing(c.Name);
        FailCalls(c.Fails);
        // Opening the first drawing is part of the setup. Clearing here leaves only what
        // OpenCadDrawing causes, which the empty-trace check for refused names depends on.
        ClearTrace();
        EXPECT_EQ(OpenCadDrawing(next), c.Result);
        QString event = c.Event;
        // TempFolder already ends with a separator, so "$DIRnowa.dxf" becomes the full path of the
        // file just written.
        event.replace(QStringLiteral("$DIR"), TempFolder);
        // An empty event alone does not mean a refusal. With result 0 the first drawing must stay
        // and the trace be empty, but with result 1, as on Acad and Icad, the new drawing must be
        // open and merely no event text is compared.
        if (event.isEmpty() && c.Result == 0) {
            EXPECT_EQ(Host->DrawingFileName(), first);
            EXPECT_TRUE(Host->Trace().isEmpty()) << EventText();
        } else {
            EXPECT_EQ(Host->DrawingFileName(), next) << EventText();
            if (!event.isEmpty()) {
                EXPECT_TRUE(HasEvent(event)) << EventText();
            }
        }
        // The trace spells a double quote as \" and a carriage return as \r. So "nowa mapa.dxf",
        // which has a blank, is looked for between \" marks, while "nowa.dxf" follows _FILEOPEN
        // bare, and both end in \r.
        if ((c.Column == THostColumn::AcadDde || c.Column == THostColumn::Acad11) && !event.isEmpty()) {
            // The current drawing is saved and closed before the typed open.
            const QString typed = QStringLiteral("_FILEOPEN ") +
                                  (next.contains(QLatin1Char(' ')) ? QStringLiteral("\\\"") + next + QStringLiteral("\\\"")
                                                                   : next) +
                                  QStringLiteral("\\r");
            EXPECT_EQ(Host->Trace().filter(typed).size(), 1) << Host->Trace().join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(HasEvent(QStringLiteral("Host: drawing saved \"%1\"").arg(first))) << EventText();
        }
        if (IsUstnColumn(c.Column) && !event.isEmpty()) {
            const QString keyin = (c.Redline ? QStringLiteral("rd=") : QStringLiteral("xd=")) + next;
            EXPECT_TRUE(Host->Trace().filter(keyin).size() == 1) << Host->Trace().join(QLatin1Char('\n')).toStdString();
        }
        // Puts the global back after each case, so the redline case does not change the key-in of
        // the next one or of a later test.
        CadUstnRedline = false;
    }
}

// The new drawing must show the part of the plane the old one showed. Tested with the zoom call
// refused, then with it working, and last with a drawing that has no name to save under.
TEST_F(CadDrawingQueriesHostTest, OpeningADrawingOnAutoCadKeepsTheView)
{
    for (const THostColumn column : {THostColumn::Acad, THostColumn::Icad}) {
        SCOPED_TRACE(HostColumnName(column));
        UseColumn(column);
        const QString first = WriteDrawing(QStringLiteral("pierwsza.dxf"));
        Host->OpenDrawing(first);
        // Centre and height of the view that must survive the change of drawing. They are set on
        // the first drawing, before the link is called.
        Host->SetVariable(QStringLiteral("VIEWCTR"), QVariantList{100.0, 200.0, 0.0});
        Host->SetVariable(QStringLiteral("VIEWSIZE"), 50.0);
        // The zoom window refused: the typed zoom shows the window's corners.
        Host->FailCall(QStringLiteral("Application.ZoomWindow"), 0);
        const QString next = WriteDrawing(QStringLiteral("druga.dxf"));
        EXPECT_EQ(OpenCadDrawing(next), 1);
        EXPECT_EQ(Host->DrawingFileName(), next);
        // The current drawing was saved and closed first.
        EXPECT_TRUE(HasEvent(QStringLiteral("Host: drawing saved \"%1\"").arg(first))) << EventText();
        EXPECT_TRUE(HasEvent(QStringLiteral("Host: drawing closed"))) << EventText();
        // The corners come from centre 100,200 and size 50: y runs from 200 - 25 = 175 to 200 + 25
        // = 225, and x from 95 to 105. The height of 50 is what VIEWSIZE measures, so the next
        // check expects 50 again.
        EXPECT_TRUE(HasEvent(QStringLiteral("Host: zoom window 95,175,0 105,225,0"))) << EventText();
        EXPECT_EQ(Host->Variable(QStringLiteral("VIEWSIZE")).toDouble(), 50.0);
        // Compared exactly: the IntelliCAD road waits 2000 in all and the AutoCAD road not at all.
        // A changed wait in the link changes this number.
        EXPECT_EQ(Elapsed(), column == THostColumn::Icad ? 2000 : 0);
    }

    // Automation's zoom window: centre and size as before.
    UseColumn(THostColumn::Acad);
    Host->OpenDrawing(WriteDrawing(QStringLiteral("pierwsza.dxf")));
    Host->SetVariable(QStringLiteral("VIEWCTR"), QVariantList{100.0, 200.0, 0.0});
    Host->SetVariable(QStringLiteral("VIEWSIZE"), 50.0);
    EXPECT_EQ(OpenCadDrawing(WriteDrawing(QStringLiteral("druga.dxf"))), 1);
    // One call only: the view is restored once, after the new drawing is open, with no second
    // attempt.
    EXPECT_EQ(Host->Trace().filter(QStringLiteral("Application.ZoomWindow(")).size(), 1);
    const QVariantList centre = Host->Variable(QStringLiteral("VIEWCTR")).toList();
    ASSERT_EQ(centre.size(), 3);
    EXPECT_DOUBLE_EQ(centre.at(0).toDouble(), 100);
    EXPECT_DOUBLE_EQ(centre.at(1).toDouble(), 200);
    EXPECT_DOUBLE_EQ(Host->Variable(QStringLiteral("VIEWSIZE")).toDouble(), 50);

    // A drawing never saved is not saved before the other one opens.
    UseColumn(THostColumn::Acad);
    Host->NewDrawing();
    EXPECT_EQ(OpenCadDrawing(WriteDrawing(QStringLiteral("druga.dxf"))), 1);
    // Two lookups are needed because "drawing not saved" does not contain "drawing sav". Together
    // they show that a save was neither done nor tried and failed.
    EXPECT_TRUE(Events().filter(QStringLiteral("drawing sav")).isEmpty()) << EventText();
    EXPECT_TRUE(Events().filter(QStringLiteral("drawing not saved")).isEmpty()) << EventText();
}

// Runs each road twice, on the two-line drawing and on an empty one, and checks from the trace or
// events that the values came by the road the case names.
TEST_F(CadDrawingQueriesHostTest, ExtentsPerRoadAndOfAnEmptyDrawing)
{
    struct TCase {
        THostColumn Column;
        // A label that also steers the test: it appears in failure messages, and the checks at the
        // end of the loop compare it by text. A renamed label would silently skip its check.
        QString Road;
        bool Vba;
        THostFails Fails;
        // 1 makes the host count its items from 1, so the walk over model space must find the
        // right first and last index. 0 leaves the host's own setting.
        int ItemBase;
        bool Read; ///< the road gives the extents of a drawing with elements
    };
    // With every variable read refused, the EXTMIN/EXTMAX road cannot answer and the link has to
    // measure the model space.
    const THostFails noVariables{{QStringLiteral("Document.GetVariable"), {0}}};
    const TCase cases[] = {
        {THostColumn::Acad, QStringLiteral("EXTMIN/EXTMAX"), false, {}, 0, true},
        {THostColumn::Icad, QStringLiteral("EXTMIN/EXTMAX"), false, {}, 0, true},
        {THostColumn::Acad, QStringLiteral("model space"), false, noVariables, 0, true},
        {THostColumn::Icad, QStringLiteral("model space from 1"), false, noVariables, 1, true},
        {THostColumn::AcadDde, QStringLiteral("VBA"), true, {}, 0, true},
        {THostColumn::AcadDde, QStringLiteral("no VBA"), false, {}, 0, false},
        {THostColumn::Acad11, QStringLiteral("none"), true, {}, 0, false},
        {THostColumn::UstnCom, QStringLiteral("range"), false, {}, 0, true},
        {THostColumn::UstnDde, QStringLiteral("BASIC"), false, {}, 0, true},
        {THostColumn::Ustn7Dde, QStringLiteral("BASIC"), false, {}, 0, true},
    };
    for (const TCase &c : cases) {
        for (const bool empty : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 %2%3")
                             .arg(QLatin1String(HostColumnName(c.Column)), c.Road,
                                  empty ? QStringLiteral(" empty") : QString())
                             .toStdString());
            UseColumn(c.Column);
            CadUseVba = c.Vba;
            if (c.ItemBase)
                Host->SetItemBase(c.ItemBase);
            if (empty)
                Host->NewDrawing();
            else
                Host->OpenDrawing(WriteDrawing(QStringLiteral("zakres.dxf")));
            FailCalls(c.Fails);
            // Four distinct values, none equal to the extents expected below. A failed read must
            // leave all four as they are. Note the order of the arguments: y comes before x.
            double minY = 1, minX = 2, maxY = 3, maxX = 4;
            const bool read = GetDrawingExtents(minY, minX, maxY, maxX);
            // Reset right after the call and before any check, so the global is restored whatever
            // the checks find.
            CadUseVba = false;
            if (c.Read && !empty) {
                EXPECT_TRUE(read) << EventText();
                // No single line gives all four limits. The first, 10,20 to 30,60, sets the lowest
                // y and the highest x. The second, -5,40 to 12,90, sets the lowest x and the
                // highest y. Reading just one of them fails.
                EXPECT_NEAR(minY, 20, 1e-9);
                EXPECT_NEAR(minX, -5, 1e-9);
                EXPECT_NEAR(maxY, 90, 1e-9);
                EXPECT_NEAR(maxX, 30, 1e-9);
            } else {
                EXPECT_FALSE(read);
                EXPECT_EQ(minY, 1);
                EXPECT_EQ(minX, 2);
                EXPECT_EQ(maxY, 3);
                EXPECT_EQ(maxX, 4);
            }
            if (c.Fails == noVariables) {
                // Only a drawing with elements must show bounding box calls. An empty one has no
                // entity to measure, so the condition lets it pass without them.
                EXPECT_FALSE(Host->Trace().filter(QStringLiteral("GetBoundingBox")).isEmpty() && !empty);
            }
            // Each road is the one the case names.
            const QStringList trace = Host->Trace();
            if (c.Road == QStringLiteral("EXTMIN/EXTMAX")) {
                EXPECT_TRUE(trace.contains(QStringLiteral("Document.GetVariable(\"EXTMIN\")")));
                // Holds for the empty drawing as well: once the variables could be read, the link
                // accepts their answer and does not go on to measure entities.
                EXPECT_TRUE(trace.filter(QStringLiteral("GetBoundingBox")).isEmpty());
            }
            if (c.Road == QStringLiteral("VBA")) {
                EXPECT_TRUE(HasEvent(QStringLiteral("Host: VBA run \"ThisDrawing.GetDrawingBoundingBox\""))) << EventText();
            }
            // Either spelling is accepted, because the trace marks a call that raised with
            // !failed.
            if (c.Road == QStringLiteral("range")) {
                EXPECT_TRUE(trace.contains(QStringLiteral("Model.Range(False)")) ||
                            trace.contains(QStringLiteral("Model.Range(False) !failed")))
                    << trace.join(QLatin1Char('\n')).toStdString();
            }
            if (c.Road == QStringLiteral("BASIC")) {
                EXPECT_TRUE(HasEvent(QStringLiteral("Host: BASIC element range"))) << EventText();
            }
            // No answer file is left behind.
            EXPECT_TRUE(LeftFiles().filter(QStringLiteral(".tmp")).isEmpty())
                << LeftFiles().join(QLatin1Char(' ')).toStdString();
        }
    }
}
