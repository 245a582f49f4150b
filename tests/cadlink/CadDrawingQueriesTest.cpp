// The drawing queries against the recording CAD program, one table per routine with the platform
// as a column: the drawing's file name, 3D, opening a drawing with its view kept, the extents on
// every road (automation, the model-space walk, the VBA project's files, MicroStation's BASIC
// macro with x and y swapped), and MicroStation's scan criteria.
#include "CadDrawingQueries.h"
#include "CadProductVersion.h"
#include "CadStateTestSupport.h"

#include <QTemporaryFile>

using namespace cadstatetest;

namespace {

using TStateFails = std::map<QString, std::set<int>>;

// The four outputs of GetDrawingExtents, in their order.
struct TExtents {
    // The outputs start at -99, a value no expected box contains, so a failing query that writes
    // even one of them shows up. The order is y before x: {20, 10, 45.5, 30} in a table means MinY
    // 20, MinX 10, MaxY 45.5, MaxX 30.
    double MinY = -99, MinX = -99, MaxY = -99, MaxX = -99;
    // Compares exactly, without a tolerance. The tables can rely on that because their fractions
    // are quarters and halves, which a double holds without rounding.
    bool operator==(const TExtents &aOther) const
    {
        return MinY == aOther.MinY && MinX == aOther.MinX && MaxY == aOther.MaxY && MaxX == aOther.MaxX;
    }
};

// GoogleTest picks this up to print both boxes when an EXPECT_EQ on extents fails.
std::ostream &operator<<(std::ostream &aOut, const TExtents &aExtents)
{
    return aOut << "MinY " << aExtents.MinY << " MinX " << aExtents.MinX << " MaxY " << aExtents.MaxY << " MaxX "
                << aExtents.MaxX;
}

// What a TExtents holds before any query. Rows that expect false compare against it, so a failed
// query must leave all four outputs alone.
const TExtents Untouched{};

// A point as a plain list of x, y and z, the form the AutoCAD rows use; the IntelliCAD rows mostly
// pass StatePointObject instead, to cover the other way a point can arrive.
QVariantList StatePoint(double aX, double aY, double aZ)
{
    return QVariantList{aX, aY, aZ};
}

} // namespace

TEST_F(CadStateTest, GetCadDrawingFileNamePerPlatform)
{
    struct TCase {
        const char *Name;
        TStateColumn Column;
        // The lines the recording program hands back as the macro's output; an empty list means
        // that the macro gives no answer.
        QStringList MacroAnswer;
        QString FileName;
    };
    const TCase cases[] = {
        {"V8 over automation", TStateColumn::Ustn, {}, QStringLiteral("C:/Projekty/mapa.dgn")},
        {"V7: the macro writes the name in quotes", TStateColumn::Ustn7,
         {QStringLiteral("\"C:\\Projekty\\mapa 1.dgn\"")}, QStringLiteral("C:\\Projekty\\mapa 1.dgn")},
        {"V7: the macro does not answer", TStateColumn::Ustn7, {}, QString()},
        {"AutoCAD", TStateColumn::Acad, {}, QStringLiteral("C:/Projekty/działka 12.dwg")},
        {"IntelliCAD", TStateColumn::Icad, {}, QStringLiteral("C:/Projekty/działka 12.dwg")},
        {"AutoCAD over DDE", TStateColumn::AcadDde, {}, QString()},
        {"DesignCAD", TStateColumn::DesignCad, {}, QString()},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseColumn(c.Column);
        Cad->MacroAnswer = c.MacroAnswer;
        EXPECT_EQ(GetCadDrawingFileName(), c.FileName);
        // The V7 road exchanges a temporary file with the macro, and it must be gone afterwards,
        // also when no answer came.
        EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();
    }

    // The macro, as MicroStation BASIC reads it.
    UseColumn(TStateColumn::Ustn7);
    // The returned name does not matter here; the call is made only so that the macro's text is
    // recorded.
    GetCadDrawingFileName();
    // An ASSERT, because front() on an empty list would be undefined behaviour.
    ASSERT_EQ(Cad->Received.size(), 1);
    // Normalised puts $TMP and $U1 in place of the temporary folder and the unique file name,
    // which differ from run to run. The macro's error branch writes an empty string, so the file
    // is written even when the drawing name cannot be read. Only the start of the text is fixed by
    // this check.
    EXPECT_TRUE(Normalised(Cad->Received.front())
                    .startsWith(QStringLiteral("Sub main\r\nOpen \"$TMP/$U1.tmp\" For Output As #1\r\nOn Error Goto "
                                               "lab1\r\nWrite #1,MbeDgnInfo.dgnFileName\r\nGoto lab2\r\nlab1:\r\nWrite "
                                               "#1,\"\"\r\nlab2:\r\nClose #1\r\n")))
        << Cad->Received.front().toStdString();

    UseColumn(TStateColumn::Editor);
    Editor->FileName = QStringLiteral("/dane/mapa.dxf");
    EXPECT_EQ(GetCadDrawingFileName(), QStringLiteral("/dane/mapa.dxf"));
}

TEST_F(CadStateTest, IsCadDrawing3DPerPlatform)
{
    UseColumn(TStateColumn::Ustn);
    EXPECT_FALSE(IsCadDrawing3D()) << "a 2D model";
    // Replaces the flag's getter with one that raises. The query must swallow the error and answer
    // true, so a drawing of unknown kind is treated as 3D.
    Cad->Model->Getter(QStringLiteral("Is3D"), []() -> QVariant { throw EOleError(QStringLiteral("gone")); });
    EXPECT_TRUE(IsCadDrawing3D()) << "an unreadable flag";
    // None of these columns is given a 3D flag here, and each is expected to fall on the same side
    // as the unreadable one: true.
    for (TStateColumn column : {TStateColumn::Ustn7, TStateColumn::UstnDde, TStateColumn::Acad, TStateColumn::Editor}) {
        SCOPED_TRACE(StateColumnName(column));
        UseColumn(column);
        EXPECT_TRUE(IsCadDrawing3D());
    }
}

TEST_F(CadStateTest, OpenCadDrawingPerPlatform)
{
    // Stands for a current drawing that exists on disk. Qt replaces the XXXXXX and removes the
    // file when this object goes out of scope, so it has to outlive the loop below.
    QTemporaryFile current(TempFolder + QStringLiteral("XXXXXX.dwg"));
    // The file and its final name come into being only with open(); fileName() would be of no use
    // to the rows before that.
    ASSERT_TRUE(current.open());
    struct TCase {
        const char *Name;
        TStateColumn Column;
        QString FileName;
        bool Redline;
        bool CurrentSaved;  // the current drawing's FullName is a file
        QVariant Centre;    // VIEWCTR; unassigned: none
        TStateFails Fails;
        // 1 for a drawing opened or a key-in sent, 0 for a refusal or a failure, -100 for a
        // platform without this function. 0 does not mean that nothing was sent: two DDE rows
        // expect 0 with both commands in the trace.
        int Result;
        QStringList Trace;
    };
    // Written as the trace shows it, with quotes and carriage returns escaped, hence the doubled
    // backslashes. Saving comes before closing, so the close finds no unsaved changes.
    const QString save = QStringLiteral("(command \\\"_qsave\\\")\\r(command \\\"_CLOSE\\\")\\r");
    // The blank in the name is deliberate: over DDE such a name must be put in quotes, while the
    // row with /dwg/mapa.dwg shows that a name without a blank goes bare.
    const QString name = QStringLiteral("/dwg/mapa 2.dwg");
    const QString view = QStringLiteral("Document.GetVariable(\"VIEWCTR\")");
    const QString size = QStringLiteral("Document.GetVariable(\"VIEWSIZE\")");
    const QString open = QStringLiteral("Documents.Open(\"/dwg/mapa 2.dwg\")");
    // The kept view is rebuilt as a zoom window around VIEWCTR. With the centre (100, 200) and
    // VIEWSIZE 50, y runs over 200 ± 25, so 175 to 225, and x over a narrower 100 ± 5, so 95 to
    // 105; z is taken from the centre, 0 or 3. If ZoomWindow fails, the same corners are typed as
    // a command with four decimals. Names holding a quote or a semicolon are refused with an empty
    // trace wherever the name would become part of a command text.
    const TCase cases[] = {
        {"MicroStation", TStateColumn::Ustn, QStringLiteral("C:/dgn/mapa 2.dgn"), false, false, {}, {}, 1,
         {QStringLiteral("InputQueue.SendCommand(\"xd=C:/dgn/mapa 2.dgn\", False)")}},
        {"MicroStation redline", TStateColumn::Ustn7, QStringLiteral("C:/dgn/a.dgn"), true, false, {}, {}, 1,
         {QStringLiteral("Application.MbeSendCommand(\"rd=C:/dgn/a.dgn\")")}},
        {"a name that ends the key-in", TStateColumn::Ustn, QStringLiteral("a.dgn;delete *"), false, false, {}, {}, 0,
         {}},
        {"a name with a double quote", TStateColumn::UstnDde, QStringLiteral("a\".dgn"), false, false, {}, {}, 0, {}},
        {"AutoCAD: the view is kept", TStateColumn::Acad, name, false, true, StatePoint(100, 200, 0), {}, 1,
         {view, size, QStringLiteral("Document.SendCommand(\"%1\")").arg(save), open,
          QStringLiteral("Application.ZoomWindow([95, 175, 0], [105, 225, 0])")}},
        {"AutoCAD: a drawing never saved is not saved", TStateColumn::Acad, name, false, false, StatePoint(100, 200, 0),
         {}, 1, {view, size, open, QStringLiteral("Application.ZoomWindow([95, 175, 0], [105, 225, 0])")}},
        {"AutoCAD: ZoomWindow refused, the zoom is typed", TStateColumn::Acad, name, false, false,
         StatePoint(100, 200, 0), {{QStringLiteral("Application.ZoomWindow"), {0}}}, 1,
         {view, size, open, QStringLiteral("Application.ZoomWindow([95, 175, 0], [105, 225, 0]) !failed"),
          QStringLiteral("Document.SendCommand(\"\\e\\e_Zoom _w 95.0000,175.0000,0 105.0000,225.0000,0 \\r\\r\")")}},
        {"AutoCAD: no view to keep", TStateColumn::Acad, name, false, false, {}, {}, 1, {view + " !failed", open}},
        {"AutoCAD: the drawing does not open", TStateColumn::Acad, name, false, false, {},
         {{QStringLiteral("Documents.Open"), {0}}}, 0, {view + " !failed", open + " !failed"}},
        {"IntelliCAD: a point object as the centre", TStateColumn::Icad, name, false, false,
         StatePointObject(100, 200, 3), {}, 1,
         {view, size, QStringLiteral("Sleep(2000)"), open, QStringLiteral("Library.CreatePoint(95, 175, 3)"),
          QStringLiteral("Library.CreatePoint(105, 225, 3)"),
          QStringLiteral("Application.ZoomWindow(Point(95 175 3), Point(105 225 3))")}},
        {"AutoCAD over DDE: the name with a blank in quotes", TStateColumn::AcadDde, name, false, false, {}, {}, 0,
         {QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"%1\")").arg(save),
          QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"\\e\\e_FILEOPEN \\\"/dwg/mapa 2.dwg\\\"\\r\")")}},
        {"AutoCAD over DDE: a name without a blank", TStateColumn::AcadDde, QStringLiteral("/dwg/mapa.dwg"), false,
         false, {}, {}, 0,
         {QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"%1\")").arg(save),
          QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"\\e\\e_FILEOPEN /dwg/mapa.dwg\\r\")")}},
        // Refused before the current drawing is closed.
        {"AutoCAD over DDE: a name that ends the command", TStateColumn::AcadDde, QStringLiteral("/dwg/a\".dwg"),
         false, false, {}, {}, 0, {}},
        {"the editor", TStateColumn::Editor, name, false, false, {}, {}, -100, {}},
        {"TurboCAD", TStateColumn::TurboCad, name, false, false, {}, {}, -100, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseColumn(c.Column);
        // Selects the MicroStation key-in: rd= for the redline product, xd= otherwise.
        CadUstnRedline = c.Redline;
        // Maps a call's name to the numbers of the calls that are to fail, so {0} fails the first
        // one. A failed call still appears in the trace, marked "!failed".
        Cad->Fails = c.Fails;
        // Over automation the save-and-close command is expected only when FullName names an
        // existing file; the AutoCAD row without one goes straight from reading the view to
        // Documents.Open.
        if (c.CurrentSaved)
            Cad->Document->Value(QStringLiteral("FullName"), current.fileName());
        // Without a centre the VIEWCTR read fails. The size is then not asked for and no zoom
        // follows, but the drawing is opened all the same.
        if (c.Centre.isValid()) {
            Cad->Variables.insert(QStringLiteral("VIEWCTR"), c.Centre);
            Cad->Variables.insert(QStringLiteral("VIEWSIZE"), 50.0);
        }
        // Any value other than -1 would do; it makes the reset checked below visible.
        UstnAngleMode = 3;
        EXPECT_EQ(OpenCadDrawing(c.FileName), c.Result);
        // The whole trace is compared, so the order counts as well: the view must be read before
        // the current drawing is closed or another one opened, or it would be the wrong drawing's
        // view.
        EXPECT_EQ(Trace, c.Trace);
        // Rows refused before any call are left out, since their current drawing stays. The row
        // whose Documents.Open fails is included and expects the reset too.
        if ((c.Column == TStateColumn::Acad || c.Column == TStateColumn::AcadDde) && !c.Trace.isEmpty()) {
            EXPECT_EQ(UstnAngleMode, -1) << "a new drawing's angle mode is read again";
        }
    }
}

// Unlike OpenCadDrawing, loading neither reads the view nor saves and closes the current drawing:
// the AutoCAD trace holds the open call alone.
TEST_F(CadStateTest, LoadCadDrawingPerPlatform)
{
    UseColumn(TStateColumn::Acad);
    EXPECT_EQ(LoadCadDrawing(QStringLiteral("/dwg/a.dwg")), 1);
    EXPECT_EQ(Trace, QStringList{QStringLiteral("Documents.Open(\"/dwg/a.dwg\")")});

    // Automation takes any name as a value.
    UseColumn(TStateColumn::Icad);
    EXPECT_EQ(LoadCadDrawing(QStringLiteral("/dwg/a;\"b\".dwg")), 1);
    EXPECT_EQ(Trace, QStringList{QStringLiteral("Documents.Open(\"/dwg/a;\\\"b\\\".dwg\")")});

    UseColumn(TStateColumn::AcadR14);
    // The semicolon that the automation column above accepts is refused here, and nothing may have
    // been sent by then.
    EXPECT_EQ(LoadCadDrawing(QStringLiteral("/dwg/a;b.dwg")), 0);
    EXPECT_TRUE(Trace.isEmpty());

    UseColumn(TStateColumn::Ustn);
    // MicroStation has no loading, hence -100, yet the remembered angle mode is still dropped.
    UstnAngleMode = 2;
    EXPECT_EQ(LoadCadDrawing(QStringLiteral("/dwg/a.dgn")), -100);
    EXPECT_EQ(UstnAngleMode, -1);
    EXPECT_TRUE(Trace.isEmpty());
}

TEST_F(CadStateTest, GetDrawingExtentsOnAutomationRoads)
{
    struct TCase {
        const char *Name;
        TStateColumn Column;
        QVariant ExtMin; // unassigned: the read raises
        QVariant ExtMax;
        // One pair of corners for each entity in model space, used when EXTMIN cannot be read. A
        // pair of unassigned values is an entity without a box, which the walk must skip rather
        // than stop at.
        QList<std::pair<QVariant, QVariant>> Boxes;
        // The index of the first model-space item: 0 in the AutoCAD rows, 1 in the IntelliCAD
        // walk. A walk that assumed 0 would miss or misread items there.
        int ItemBase;
        bool Result;
        TExtents Extents;
    };
    const QVariant noBox;
    // Points are given x first, results y first: (10, 20) to (30, 45.5) becomes {20, 10, 45.5,
    // 30}. In the walk, (0, 0)-(10, 5) joined with (-2, 3)-(4, 20) gives x from -2 to 10 and y
    // from 0 to 20, so {0, -2, 20, 10}. An empty drawing reports a minimum of 1e20 above a maximum
    // of -1e20, and that inversion must give false, not a huge box.
    const TCase cases[] = {
        {"V8: the model's range", TStateColumn::Ustn, {}, {}, {}, 0, true, {5600000.25, 7500000.5, 5600200.75, 7500100}},
        {"AutoCAD: EXTMIN and EXTMAX", TStateColumn::Acad, StatePoint(10, 20, 0), StatePoint(30, 45.5, 7), {}, 0, true,
         {20, 10, 45.5, 30}},
        {"AutoCAD: an empty drawing's inverted extents", TStateColumn::Acad, StatePoint(1e20, 1e20, 1e20),
         StatePoint(-1e20, -1e20, -1e20), {}, 0, false, Untouched},
        {"IntelliCAD: point objects", TStateColumn::Icad, StatePointObject(10, 20, 0), StatePointObject(30, 45.5, 0),
         {}, 0, true, {20, 10, 45.5, 30}},
        {"AutoCAD: no EXTMIN, the walk widens box by box", TStateColumn::Acad, {}, {},
         {{StatePoint(0, 0, 0), StatePoint(10, 5, 0)},
          {noBox, noBox},
          {StatePoint(-2, 3, 0), StatePoint(4, 20, 0)}},
         0, true, {0, -2, 20, 10}},
        {"IntelliCAD: the walk from item 1", TStateColumn::Icad, {}, {},
         {{StatePoint(1, 2, 0), StatePoint(3, 4, 0)}, {StatePoint(-1, -2, 0), StatePoint(0, 0, 0)}}, 1, true,
         {-2, -1, 4, 3}},
        {"AutoCAD: no EXTMIN and an empty model space", TStateColumn::Acad, {}, {}, {}, 0, false, Untouched},
        {"AutoCAD: no entity has a box", TStateColumn::Acad, {}, {}, {{noBox, noBox}}, 0, false, Untouched},
        {"DesignCAD: six outputs", TStateColumn::DesignCad, {}, {}, {}, 0, true, {2, -1.5, 40, 30.25}},
        {"TurboCAD", TStateColumn::TurboCad, {}, {}, {}, 0, false, Untouched},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseColumn(c.Column);
        // Both variables are set or neither is; leaving them out makes the EXTMIN read raise and
        // sends the query to the walk over Boxes.
        if (c.ExtMin.isValid()) {
            Cad->Variables.insert(QStringLiteral("EXTMIN"), c.ExtMin);
            Cad->Variables.insert(QStringLiteral("EXTMAX"), c.ExtMax);
        }
        Cad->Boxes = c.Boxes;
        Cad->ItemBase = c.ItemBase;
        TExtents extents;
        EXPECT_EQ(GetDrawingExtents(extents.MinY, extents.MinX, extents.MaxY, extents.MaxX), c.Result);
        EXPECT_EQ(extents, c.Extents);
    }

    UseColumn(TStateColumn::Ustn);
    // A failing range ends the query: the trace holds this one call, with no second road tried
    // after it.
    Cad->Fails = {{QStringLiteral("Model.Range"), {0}}};
    TExtents extents;
    EXPECT_FALSE(GetDrawingExtents(extents.MinY, extents.MinX, extents.MaxY, extents.MaxX));
    EXPECT_EQ(Trace, QStringList{QStringLiteral("Model.Range(False) !failed")}) << "the range without attachments";

    UseColumn(TStateColumn::DesignCad);
    // With this flag set the box is asked for by a single DrawingBoundingBox(4) call and must give
    // the same numbers as the DesignCAD row in the table.
    CadDcadNoBoundingBox = true;
    EXPECT_TRUE(GetDrawingExtents(extents.MinY, extents.MinX, extents.MaxY, extents.MaxX));
    EXPECT_EQ(extents, (TExtents{2, -1.5, 40, 30.25}));
    EXPECT_EQ(Trace, QStringList{QStringLiteral("Document.DrawingBoundingBox(4)")});
}

TEST_F(CadStateTest, GetDrawingExtentsFromMicroStationsMacro)
{
    struct TCase {
        const char *Name;
        QStringList Answer; // the macro's four lines: its xmin is the smallest northing
        bool Result;
        TExtents Extents;
    };
    // The macro's line order matches TExtents as it stands, because its x is already the northing.
    // The numbers come with a leading blank and must still be read. In the last row 1 and 2 are
    // readable, but the x after them fails the whole answer, so not even MinY may be written.
    const TCase cases[] = {
        {"elements", {QStringLiteral(" 5600000.25"), QStringLiteral(" 7500000.5"), QStringLiteral(" 5600200"),
                      QStringLiteral(" 7500100.75")},
         true, {5600000.25, 7500000.5, 5600200, 7500100.75}},
        {"a drawing without elements writes no file", {}, false, Untouched},
        {"an answer that is no number", {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("x")}, false,
         Untouched},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseColumn(TStateColumn::Ustn7);
        Cad->MacroAnswer = c.Answer;
        TExtents extents;
        EXPECT_EQ(GetDrawingExtents(extents.MinY, extents.MinX, extents.MaxY, extents.MaxX), c.Result);
        EXPECT_EQ(extents, c.Extents);
        EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();
    }

    // The macro swaps x and y and writes xmin, ymin, xmax, ymax.
    ASSERT_EQ(Cad->Received.size(), 1);
    const QStringList lines = Normalised(Cad->Received.front()).split(QStringLiteral("\r\n"));
    // Picked by position, counting from 0, so a line added to the macro above this point shifts
    // both this check and the next one.
    EXPECT_EQ(lines.mid(17, 2), (QStringList{QStringLiteral("        x = points(iPoint).y"),
                                             QStringLiteral("        y = points(iPoint).x")}));
    // The file is opened only when elmok is 1. A drawing without elements therefore leaves no file
    // at all, which is the second row of the table.
    EXPECT_EQ(lines.mid(42, 8), (QStringList{QStringLiteral("   If elmok=1 Then"),
                                             QStringLiteral("      Open \"$TMP/$U1.tmp\" For Output As #1"),
                                             QStringLiteral("      print #1, xmin"), QStringLiteral("      print #1, ymin"),
                                             QStringLiteral("      print #1, xmax"), QStringLiteral("      print #1, ymax"),
                                             QStringLiteral("      Close #1"), QStringLiteral("   End If")}));
}

TEST_F(CadStateTest, GetDrawingExtentsFromTheVbaProject)
{
    struct TCase {
        const char *Name;
        bool UseVba;
        QStringList Out;  // Corvane_out.tmp; empty: not written
        bool WritesEnd;   // Corvane_end.tmp is written
        bool Result;
        TExtents Extents;
    };
    // The answer as the project writes it: a count, then MinY, MinX, MaxY, MaxX. The first number
    // has a decimal comma on purpose: "5600000,5" must be read as 5600000.5, whatever separator
    // the CAD side uses.
    const QStringList box{QStringLiteral("1"), QStringLiteral("5600000,5"), QStringLiteral("7500000.25"),
                          QStringLiteral("5600100"), QStringLiteral("7500200")};
    // The box cut short keeps the count and two of the four numbers, and may not be used in part.
    // In the last row an answer is prepared, but with VBA off no command goes out to trigger it.
    const TCase cases[] = {
        {"the project answers", true, box, true, true, {5600000.5, 7500000.25, 5600100, 7500200}},
        {"an empty drawing: count 0", true, {QStringLiteral("0")}, true, false, Untouched},
        {"a box cut short", true, box.mid(0, 3), true, false, Untouched},
        {"the project never ends", true, {}, false, false, Untouched},
        {"VBA switched off", false, box, true, false, Untouched},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseColumn(TStateColumn::AcadDde);
        CadUseVba = c.UseVba;
        CadVbaProjectFile = QStringLiteral("/opt/corvane/Corvane.dvb");
        // Plays the VBA project: files appear only once the run command arrives. The row is
        // captured by reference, so the handler may run only while that row is current.
        Cad->OnCommand = [this, &c](const QString &aCommand) {
            if (!aCommand.contains(QStringLiteral("_-VBARUN")))
                return;
            // The answer is written before the end file, whose appearance tells the reader that
            // the answer is complete.
            if (!c.Out.isEmpty())
                StateWriteCadFile(TempFolder + QStringLiteral("Corvane_out.tmp"), c.Out);
            if (c.WritesEnd)
                StateWriteCadFile(TempFolder + QStringLiteral("Corvane_end.tmp"), {QStringLiteral("1")});
        };
        TExtents extents;
        EXPECT_EQ(GetDrawingExtents(extents.MinY, extents.MinX, extents.MaxY, extents.MaxX), c.Result);
        EXPECT_EQ(extents, c.Extents);
        // Filtered to the run command, so other commands sent on this road do not disturb the
        // check.
        EXPECT_EQ(Trace.filter(QStringLiteral("VBARUN")),
                  c.UseVba ? QStringList{QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"\\e\\e_-VBARUN "
                                                        "\\\"/opt/corvane/Corvane.dvb!ThisDrawing.GetDrawingBoundingBox"
                                                        "\\\"\\r\")")}
                           : QStringList{});
        // The message that AutoCAD did not respond is expected only when the project was started
        // and its end file never came; a count of 0 or a short box fails silently.
        EXPECT_EQ(WaitWindows, c.UseVba && !c.WritesEnd
                                   ? QStringList{QStringLiteral("Komunikacja z AutoCAD...|Program AutoCAD nie odpowiedział.")}
                                   : QStringList{});
        // Both exchange files must be removed in every row, including those whose answer could not
        // be used.
        EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(CadStateTest, GetDrawingExtentsOfTheEditorAndTheSamplePoint)
{
    UseColumn(TStateColumn::Editor);
    TExtents extents;
    EXPECT_FALSE(GetDrawingExtents(extents.MinY, extents.MinX, extents.MaxY, extents.MaxX)) << "an empty drawing";
    EXPECT_EQ(extents, Untouched);
    // Two points are enough for a box: (10, 20) and (30, 60) give y from 20 to 60 and x from 10 to
    // 30.
    Editor->App->Document->Get_ModelSpace()->AddPoint({10, 20, 0});
    Editor->App->Document->Get_ModelSpace()->AddPoint({30, 60, 0});
    EXPECT_TRUE(GetDrawingExtents(extents.MinY, extents.MinX, extents.MaxY, extents.MaxX));
    EXPECT_EQ(extents, (TExtents{20, 10, 60, 30}));

    // The sample point of MicroStation is the centre of its extents.
    UseColumn(TStateColumn::Ustn);
    double northing = 0, easting = 0;
    // The centre of the V8 range used above: northing (5600000.25 + 5600200.75) / 2 = 5600100.5,
    // easting (7500000.5 + 7500100) / 2 = 7500050.25.
    ASSERT_TRUE(GetDrawingSamplePoint(northing, easting));
    EXPECT_DOUBLE_EQ(northing, 5600100.5);
    EXPECT_DOUBLE_EQ(easting, 7500050.25);
}

TEST_F(CadStateTest, CreateUstnScanCriteriaInsideMicroStationElseHere)
{
    UseColumn(TStateColumn::Ustn);
    QVariant criteria;
    CreateUstnScanCriteria(OleVariant(Cad->App), criteria);
    EXPECT_EQ(StateTraceValue(criteria), QStringLiteral("criteria in MicroStation"));
    EXPECT_EQ(Trace, QStringList{QStringLiteral(
                         "Application.CreateObjectInMicroStation(\"MicroStationDGN.ElementScanCriteria\")")});

    // From here on MicroStation refuses to make the object, so the later calls have to create it
    // in this process.
    Cad->Fails = {{QStringLiteral("Application.CreateObjectInMicroStation"), {0}}};
    // Emptied so that the object from the first call cannot pass for a new result.
    criteria.clear();
    CreateUstnScanCriteria(OleVariant(Cad->App), criteria);
    EXPECT_FALSE(criteria.isValid()) << "no class to make it here either";
    // Must stay after the check above, which needs the class to be unknown. The object's Name
    // tells it apart from the one made inside MicroStation.
    RegisterOleClass(QStringLiteral("MicroStationDGN.ElementScanCriteria"), [] {
        auto object = std::make_shared<TAutomationObject>();
        object->Value(QStringLiteral("Name"), QStringLiteral("criteria here"));
        return object;
    });
    CreateUstnScanCriteria(OleVariant(Cad->App), criteria);
    EXPECT_EQ(StateTraceValue(criteria), QStringLiteral("criteria here"));
}

TEST_F(CadStateTest, MicroStationVersionTextsAsNumbers)
{
    struct TCase {
        const char *Text;
        bool Readable;
        double Number;
    };
    const TCase cases[] = {
        {"08.11.09.578", true, 8.1109578},
        {"08.05.02.35", true, 8.050235},
        {"Version 10.14.02.01", true, 10.140201},
        {"Wersja 8.11", true, 8.11},
        {"08.11.07.443 x64", true, 8.1107443},
        {"8", false, 0},
        {"", false, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text);
        // Starts as the opposite of what is expected, so the function has to set it itself to
        // pass.
        bool readable = !c.Readable;
        EXPECT_NEAR(UstnVersionNumber(QString::fromUtf8(c.Text), readable), c.Number, 1e-9);
        EXPECT_EQ(readable, c.Readable);
    }
}

TEST_F(CadStateTest, GetCadProductVersionPerPlatform)
{
    struct TCase {
        const char *Name;
        TStateColumn Column;
        QString FullName;    // the application's FullName
        QVariant Version;    // Version (ProgramVersion on DesignCAD); unassigned: the read raises
        QStringList MacroAnswer;
        float Result;
        bool Redline;
        bool V8OrLater;
    };
    // 0 stands for a version that could not be read, -100 for a column that does not supply one:
    // AutoCAD over DDE gives -100 although a Version text is set. AutoCAD and DesignCAD keep only
    // the leading whole number, so 24.1s gives 24, while MicroStation keeps all parts. Redline
    // comes from the program's file name on V8 and from product code 100 on V7. V8 counts as V8 or
    // later even without a version text.
    const TCase cases[] = {
        {"V8 over automation", TStateColumn::Ustn, QStringLiteral("C:/Bentley/ustation.exe"),
         QStringLiteral("08.11.09.578"), {}, 8.1109578f, false, true},
        {"the redline product", TStateColumn::Ustn, QStringLiteral("C:/Bentley/BentleyRdl.exe"),
         QStringLiteral("08.05.02.35"), {}, 8.050235f, true, true},
        {"V8 without a version text", TStateColumn::Ustn, QString(), {}, {}, 0, false, true},
        {"V7 by macro, product code 100", TStateColumn::Ustn7, QString(), {},
         {QStringLiteral("07.01.05.01"), QStringLiteral("100")}, 7.010501f, true, false},
        {"V7: the macro does not answer", TStateColumn::Ustn7, QString(), {}, {}, 0, false, false},
        {"AutoCAD: the release leads the text", TStateColumn::Acad, QString(), QStringLiteral("24.1s (LMS Tech)"), {},
         24, false, false},
        {"AutoCAD: no version", TStateColumn::Acad, QString(), {}, {}, 0, false, false},
        {"AutoCAD over DDE", TStateColumn::AcadDde, QString(), QStringLiteral("24.1"), {}, -100, false, false},
        {"DesignCAD", TStateColumn::DesignCad, QString(), QStringLiteral("17.2"), {}, 17, false, false},
        {"TurboCAD not running", TStateColumn::TurboCad, QString(), {}, {}, 0, false, false},
        {"the editor", TStateColumn::Editor, QString(), {}, {}, -100, false, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseColumn(c.Column);
        Cad->App->Value(QStringLiteral("FullName"), c.FullName);
        // Left unset when the row has no version, so that reading the property raises.
        if (c.Version.isValid())
            Cad->App->Value(c.Column == TStateColumn::DesignCad ? QStringLiteral("ProgramVersion")
                                                                : QStringLiteral("Version"),
                            c.Version);
        Cad->MacroAnswer = c.MacroAnswer;
        EXPECT_NEAR(GetCadProductVersion(), c.Result, 1e-6);
        // The call also stores its result in this global, which must agree with the returned
        // value.
        EXPECT_NEAR(CadProductVersion, c.Result, 1e-6);
        // A side result of the same call; OpenCadDrawing later chooses its key-in by this flag.
        EXPECT_EQ(CadUstnRedline, c.Redline);
        EXPECT_EQ(CadUstnV8OrLater, c.V8OrLater);
        EXPECT_TRUE(LeftFiles().isEmpty()) << LeftFiles().join(QLatin1Char(' ')).toStdString();
    }
}
