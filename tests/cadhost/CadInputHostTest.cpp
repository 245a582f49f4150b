// The link's input routines against the CAD host, end to end: GetCadPoint, GetCadRectangle,
// GetCadShape and the entity picks on every platform and road (automation, LISP programs with
// answer files, BASIC macros with marker files, MicroStation's input queue), each answered from a
// scripted queue of the user's clicks, resets, typed commands and cancels. Expected results and the
// answer files' texts are written by hand: what each road must give for those inputs.
#include "CadHostTestSupport.h"
#include "CadPointInput.h"
#include "CadShapeInput.h"
#include "Corvane.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

// Named, so that the helpers stay apart from the other tests' in a unity build.
namespace cadinputhosttest {

using namespace cadhosttest;

using TIn = TCadHostInput;
using TUstnCommand = TCadHostUstnState::TCommand;

/// \brief A platform and road as the link is set up for it.
struct TRoad {
    const char *Name;
    THostColumn Column;
    bool UseOle;
    float ProductVersion;  ///< MicroStation's; 0: the column's
    bool PointObjects;     ///< IntelliCAD's automation gives point objects
};

const TRoad Acad12Com{"12 automation", THostColumn::Acad, true, 0, false};
const TRoad Acad12Lisp{"12 LISP", THostColumn::AcadDde, false, 0, false};
// IntelliCAD takes the LISP road for points, rectangles and shapes, automation for picks.
const TRoad Icad21{"21", THostColumn::Icad, true, 0, false};
const TRoad Icad21Com{"21 automation, point objects", THostColumn::Icad, true, 0, true};
const TRoad Nano21{"21 nanoCAD", THostColumn::Nano, true, 0, false};
const TRoad Acad11{"11 DDE", THostColumn::Acad11, false, 0, false};
const TRoad Ustn2Com{"2 automation", THostColumn::UstnCom, true, 0, false};
const TRoad Ustn2Connect{"2 automation, CONNECT", THostColumn::UstnCom, true, 10, false};
const TRoad Ustn2Macro{"2 macro", THostColumn::UstnDde, false, 0, false};
const TRoad Ustn1Macro{"1 macro, served by 2", THostColumn::Ustn7Dde, false, 0, false};

enum class TAsk { Point, Rectangle, Shape, Pick, PickEntity };

/// \brief The last-pick state of the link.
struct TLastPick {
    QString Handle;
    double X = 0, Y = 0, Z = 0;
    QString ModelRef;
};

/// \brief Files the host wrote for the link, in the order written: the name's part after the
/// unique stem ("", "_", ".tmp", "_.tmp") and the bytes.
using TAnswers = std::vector<std::pair<QString, QByteArray>>;

const QByteArray Nil = "\n\"nil\" ";
const QString Untouched = QStringLiteral("untouched");

TIn Component(double aX, double aY, const QString &aHeader, int aComponent)
{
    TIn input = TIn::Click(aX, aY, 0, aHeader);
    input.Component = aComponent;
    return input;
}

// The drawing (tests/data/cadhost/acad-entities.dxf): the line 1A from (0, 0) to (10, 5) is the
// first element, the block reference 20 of BLK at (100, 100) the seventh. MicroStation's automation
// names elements by their id (the handle read as hexadecimal), its macros by file position
// ((index + 1) x 256).
const QString Line = QStringLiteral("1A");
const QString Insert = QStringLiteral("20");

// The polygon's corners, and the same as the LISP road gives them: newest first.
const TIn P1 = TIn::Click(100.5, 200.25), P2 = TIn::Click(110.5, 200.25), P3 = TIn::Click(110.5, 210.75),
          P4 = TIn::Click(100.5, 210.75);

const QByteArray ShapeMacroAnswer = " 100.5\r\n 200.25\r\n 110.5\r\n 200.25\r\n 110.5\r\n 210.75\r\n 100.5\r\n 210.75\r\n"
                                    " 100.5\r\n 200.25\r\n";

/// \brief One input asked of the user on one road, and what must come of it.
struct TRow {
    TRow(const char *aName, const TRoad &aRoad, TAsk aAsk, std::vector<TIn> aInputs)
        : Name(aName), Road(aRoad), Ask(aAsk), Inputs(std::move(aInputs))
    {
    }
    /// \brief The result (point, rectangle, shape) and the outputs: point Y X Z; rectangle Y1 X1
    /// Y2 X2; shape Y X of each point; pick Y X.
    TRow Gives(int aResult, std::vector<double> aOut) const
    {
        TRow row = *this;
        row.Result = aResult;
        row.Out = std::move(aOut);
        return row;
    }
    TRow Counts(int aCount) const
    {
        TRow row = *this;
        row.Count = aCount;
        return row;
    }
    /// \brief The pick's handle and the last-pick state after it.
    TRow Picks(const QString &aHandle, const TLastPick &aLast) const
    {
        TRow row = *this;
        row.Handle = aHandle;
        row.Last = aLast;
        return row;
    }
    /// \brief The files the host wrote for the link.
    TRow Writes(TAnswers aAnswers) const
    {
        TRow row = *this;
        row.Answers = std::move(aAnswers);
        return row;
    }
    /// \brief A host event that must have happened.
    TRow Traces(const QString &aEvent) const
    {
        TRow row = *this;
        row.Events << aEvent;
        return row;
    }
    /// \brief MicroStation's command running at the end (and no fence left defined).
    TRow Ends(TUstnCommand aCommand) const
    {
        TRow row = *this;
        row.Command = aCommand;
        return row;
    }
    /// \brief Inputs no one asked for.
    TRow Unasked(size_t aLeft) const
    {
        TRow row = *this;
        row.Left = aLeft;
        return row;
    }

    const char *Name;
    TRoad Road;
    TAsk Ask;
    std::vector<TIn> Inputs;
    int Result = 0;
    std::vector<double> Out;
    int Count = 0;
    QString Handle;
    TLastPick Last;
    TAnswers Answers;
    QStringList Events;
    std::optional<TUstnCommand> Command;
    size_t Left = 0;
};

class CadInputHostTest : public CadHostTest
{
protected:
    void TearDown() override
    {
        ResetCadLastPick();
        CadHostTest::TearDown();
    }

    /// \brief The road's host with the entities' drawing, the files it writes noted as written.
    void Use(const TRoad &aRoad)
    {
        UseColumn(aRoad.Column);
        CadUseOle = aRoad.UseOle;
        if (aRoad.ProductVersion > 0)
            CadProductVersion = aRoad.ProductVersion;
        CadIcadPointObjects = aRoad.PointObjects;
        Host->SetPointObjects(aRoad.PointObjects);
        Host->OpenDrawing(testsupport::DataPath(QStringLiteral("cadhost/acad-entities.dxf")));
        WaitWindows.clear();
        Answers.clear();
        FSeen = 0;
        Host->SetOnCommandRan([this] { NoteAnswers(); });
    }

    TAnswers Answers;

private:
    // The files the host wrote since the last look, read before the link reads and deletes them.
    void NoteAnswers()
    {
        static const QRegularExpression written(QStringLiteral("^Host: file written \"(.*)\"$"));
        static const QRegularExpression stem(QStringLiteral("^\\d+(.*)$"));
        const QStringList trace = Host->Trace();
        QStringList paths;
        for (; FSeen < trace.size(); ++FSeen) {
            const QRegularExpressionMatch match = written.match(trace.at(FSeen));
            if (match.hasMatch() && !paths.contains(match.captured(1)))
                paths << match.captured(1);
        }
        for (const QString &path : paths) {
            const QRegularExpressionMatch name = stem.match(QFileInfo(path).fileName());
            QFile file(path);
            Answers.emplace_back(name.hasMatch() ? name.captured(1) : QStringLiteral("<%1>").arg(path),
                                 file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
        }
    }

    qsizetype FSeen = 0;
};

std::string Shown(const TAnswers &aAnswers)
{
    std::string text;
    for (const auto &[suffix, bytes] : aAnswers)
        text += "[" + suffix.toStdString() + "] " + QString::fromLatin1(bytes.toPercentEncoding(" \"-.")).toStdString() + "\n";
    return text;
}

TEST_F(CadInputHostTest, EveryRoadAnswersFromTheUsersInputs)
{
    const QByteArray lispPoint = "\n\"6500123.12500000 5400456.50000000 12.75000000\" ";
    // The point file (y, x, z), the marker, then the marker of the macro that starts the default
    // command afterwards (not after "break": the point macro has started it).
    const TAnswers macroPoint{{QString(), " 5400456.5\r\n 6500123.125\r\n 12.75\r\n"},
                              {QStringLiteral("_"), "ok\r\n"},
                              {QString(), "123\r\n"}};
    const TAnswers macroBreak{{QStringLiteral("_"), "break\r\n"}};
    const std::vector<double> point{5400456.5, 6500123.125, 12.75};
    const TIn click = TIn::Click(6500123.125, 5400456.5, 12.75);

    // Upper right first: the corners come back lower left first.
    const std::vector<TIn> corners{TIn::Click(20.5, 30.25), TIn::Click(-10.75, -5.5)};
    const std::vector<double> normalised{-5.5, -10.75, 30.25, 20.5};
    const QByteArray lispRect = "\n\"20.50000000 30.25000000 -10.75000000 -5.50000000\" ";
    const TAnswers macroRect{{QStringLiteral(".tmp"), " 20.5\r\n 30.25\r\n-10.75\r\n-5.5\r\n"},
                             {QStringLiteral("_.tmp"), "123\r\n"}};
    const std::vector<TIn> oneCorner{TIn::Click(20.5, 30.25), TIn::ResetInput()};

    const std::vector<TIn> closedShape{P1, P2, P3, P4, P1};
    const std::vector<TIn> lispShape{P1, P2, P3, P4, TIn::ResetInput()};
    const std::vector<double> shapeOut{200.25, 100.5, 200.25, 110.5, 210.75, 110.5, 210.75, 100.5};
    const std::vector<double> shapeNewestFirst{210.75, 100.5, 210.75, 110.5, 200.25, 110.5, 200.25, 100.5};
    const QByteArray lispShapeAnswer = "100.50000000\n210.75000000\n0.00000000\n110.50000000\n210.75000000\n0.00000000\n"
                                       "110.50000000\n200.25000000\n0.00000000\n100.50000000\n200.25000000\n0.00000000\n" +
                                       Nil;
    std::vector<double> shapeClosed = shapeOut;
    shapeClosed.insert(shapeClosed.end(), {200.25, 100.5});
    const std::pair<QString, QByteArray> shapeMarker{QStringLiteral("_.tmp"), "123\r\n"};

    const TIn onLine = TIn::Click(5, 2.5, 1.25, Line);
    const QByteArray lispOnLine = "\n\"1A\" \n\"5.00000000\" \n\"2.50000000\" \n\"1.25000000\" ";
    const TAnswers macroOnLine{{QStringLiteral(".tmp"), " 256\r\n 5\r\n 2.5\r\n 1.25\r\n 0\r\n"},
                               {QStringLiteral("_.tmp"), "123\r\n"}};
    const TIn onBlockPart = Component(100.5, 100, Insert, 1);
    const TAnswers macroOnBlockPart{{QStringLiteral(".tmp"), " 1792\r\n 100.5\r\n 100\r\n 0\r\n 0\r\n"},
                                    {QStringLiteral("_.tmp"), "123\r\n"}};
    const TAnswers pickMarker{{QStringLiteral("_.tmp"), "123\r\n"}};
    // Nothing picked: the outputs keep what they held (-1, -2), the last pick takes them.
    const TLastPick nothingRead{QString(), -2, -1, 0, QString()};
    // Nothing read on MicroStation's macro road, or no pick at all: the last pick stays empty.
    const TLastPick nothingKept{QString(), 0, 0, 0, QString()};

    const std::vector<TRow> rows = {
        // A click gives its point.
        TRow("point", Acad12Com, TAsk::Point, {click}).Gives(1, point),
        TRow("point", Acad12Lisp, TAsk::Point, {click}).Gives(1, point).Writes({{QString(), lispPoint}}),
        TRow("point", Icad21, TAsk::Point, {click}).Gives(1, point).Writes({{QString(), lispPoint}}),
        TRow("point", Nano21, TAsk::Point, {click}).Gives(1, point).Writes({{QString(), lispPoint}}),
        TRow("point", Acad11, TAsk::Point, {click}).Gives(1, point).Writes({{QString(), lispPoint}}),
        TRow("point", Ustn2Com, TAsk::Point, {click}).Gives(1, point).Ends(TUstnCommand::Default),
        TRow("point", Ustn2Macro, TAsk::Point, {click}).Gives(1, point).Writes(macroPoint).Ends(TUstnCommand::Default),
        TRow("point", Ustn1Macro, TAsk::Point, {click}).Gives(1, point).Writes(macroPoint).Ends(TUstnCommand::Default),
        // A cancel (Esc) gives 0; the LISP command's error handler writes "nil", the macro "break".
        TRow("point, escape", Acad12Com, TAsk::Point, {TIn::EscapeInput()}).Gives(0, {0, 0, 0}),
        TRow("point, escape", Acad12Lisp, TAsk::Point, {TIn::EscapeInput()})
            .Gives(0, {0, 0, 0})
            .Writes({{QString(), Nil}})
            .Traces(QStringLiteral("Host: LISP cancel C:RVX_GET_POINT2")),
        TRow("point, escape", Ustn2Com, TAsk::Point, {TIn::EscapeInput()}).Gives(0, {0, 0, 0}),
        TRow("point, escape", Ustn2Macro, TAsk::Point, {TIn::EscapeInput()})
            .Gives(0, {0, 0, 0})
            .Writes(macroBreak)
            .Ends(TUstnCommand::Default),
        // A reset (right click) gives 0.
        TRow("point, reset", Acad12Com, TAsk::Point, {TIn::ResetInput()}).Gives(0, {0, 0, 0}),
        TRow("point, reset", Icad21, TAsk::Point, {TIn::ResetInput()}).Gives(0, {0, 0, 0}).Writes({{QString(), Nil}}),
        TRow("point, reset", Ustn2Com, TAsk::Point, {TIn::ResetInput()}).Gives(0, {0, 0, 0}).Ends(TUstnCommand::Default),
        TRow("point, reset", Ustn1Macro, TAsk::Point, {TIn::ResetInput()})
            .Gives(0, {0, 0, 0})
            .Writes(macroBreak)
            .Ends(TUstnCommand::Default),

        // Corners clicked upper right first come back lower left first.
        TRow("rectangle", Acad12Com, TAsk::Rectangle, corners).Gives(1, normalised),
        TRow("rectangle", Acad12Lisp, TAsk::Rectangle, corners).Gives(1, normalised).Writes({{QString(), lispRect}}),
        TRow("rectangle", Icad21, TAsk::Rectangle, corners).Gives(1, normalised).Writes({{QString(), lispRect}}),
        TRow("rectangle", Nano21, TAsk::Rectangle, corners).Gives(1, normalised).Writes({{QString(), lispRect}}),
        TRow("rectangle", Acad11, TAsk::Rectangle, corners).Gives(1, normalised).Writes({{QString(), lispRect}}),
        TRow("rectangle", Ustn2Connect, TAsk::Rectangle, corners)
            .Gives(1, normalised)
            .Traces(QStringLiteral("Host: data point 20.5,30.25,0"))
            .Ends(TUstnCommand::Default),
        // Before CONNECT the rectangle takes the macro road, over automation too.
        TRow("rectangle", Ustn2Com, TAsk::Rectangle, corners).Gives(1, normalised).Writes(macroRect).Ends(TUstnCommand::Default),
        TRow("rectangle", Ustn2Macro, TAsk::Rectangle, corners).Gives(1, normalised).Writes(macroRect).Ends(TUstnCommand::Default),
        TRow("rectangle", Ustn1Macro, TAsk::Rectangle, corners).Gives(1, normalised).Writes(macroRect).Ends(TUstnCommand::Default),
        // One corner only gives 0; MicroStation's roads keep the corner taken in the outputs.
        TRow("rectangle, one corner", Acad12Com, TAsk::Rectangle, oneCorner).Gives(0, {0, 0, 0, 0}),
        TRow("rectangle, one corner", Acad12Lisp, TAsk::Rectangle, oneCorner).Gives(0, {0, 0, 0, 0}).Writes({{QString(), Nil}}),
        TRow("rectangle, one corner", Ustn2Connect, TAsk::Rectangle, oneCorner)
            .Gives(0, {30.25, 20.5, 0, 0})
            .Ends(TUstnCommand::Default),
        TRow("rectangle, one corner", Ustn2Macro, TAsk::Rectangle, oneCorner)
            .Gives(0, {30.25, 20.5, 0, 0})
            .Writes({{QStringLiteral(".tmp"), " 20.5\r\n 30.25\r\n"}, {QStringLiteral("_.tmp"), "123\r\n"}})
            .Ends(TUstnCommand::Default),
        TRow("rectangle, escape", Icad21, TAsk::Rectangle, {TIn::EscapeInput()})
            .Gives(0, {0, 0, 0, 0})
            .Writes({{QString(), Nil}}),

        // A shape closed on its first point: the macro road keeps the closing click, automation
        // drops it; on the LISP road Enter ends it and the points come newest first.
        TRow("shape", Ustn2Com, TAsk::Shape, closedShape)
            .Gives(1, shapeOut)
            .Counts(4)
            .Traces(QStringLiteral("Host: fence defined: shape of 4 points"))
            .Ends(TUstnCommand::Default),
        TRow("shape", Ustn2Macro, TAsk::Shape, closedShape)
            .Gives(1, shapeClosed)
            .Counts(5)
            .Writes({{QStringLiteral(".tmp"), ShapeMacroAnswer}, shapeMarker})
            .Ends(TUstnCommand::Default),
        TRow("shape", Ustn1Macro, TAsk::Shape, closedShape)
            .Gives(1, shapeClosed)
            .Counts(5)
            .Writes({{QStringLiteral(".tmp"), ShapeMacroAnswer}, shapeMarker})
            .Ends(TUstnCommand::Default),
        TRow("shape", Acad12Com, TAsk::Shape, lispShape).Gives(1, shapeNewestFirst).Counts(4).Writes({{QString(), lispShapeAnswer}}),
        TRow("shape", Acad12Lisp, TAsk::Shape, lispShape).Gives(1, shapeNewestFirst).Counts(4).Writes({{QString(), lispShapeAnswer}}),
        TRow("shape", Icad21, TAsk::Shape, lispShape).Gives(1, shapeNewestFirst).Counts(4).Writes({{QString(), lispShapeAnswer}}),
        // Two points are no shape: 0, the two points kept; automation keeps none of an open fence.
        TRow("shape of two points", Acad12Lisp, TAsk::Shape, {P1, P2, TIn::ResetInput()})
            .Gives(0, {200.25, 110.5, 200.25, 100.5})
            .Counts(2)
            .Writes({{QString(), "110.50000000\n200.25000000\n0.00000000\n100.50000000\n200.25000000\n0.00000000\n" + Nil}}),
        TRow("shape of two points", Ustn2Macro, TAsk::Shape, {P1, P2, TIn::ResetInput()})
            .Gives(0, {200.25, 100.5, 200.25, 110.5})
            .Counts(2)
            .Writes({{QStringLiteral(".tmp"), " 100.5\r\n 200.25\r\n 110.5\r\n 200.25\r\n"}, shapeMarker})
            .Ends(TUstnCommand::Default),
        TRow("shape of two points", Ustn2Com, TAsk::Shape, {P1, P2, TIn::ResetInput()}).Gives(0, {}).Ends(TUstnCommand::Default),
        // Platform 11 has no shape road: nothing is asked.
        TRow("shape", Acad11, TAsk::Shape, lispShape).Gives(-100, {}).Unasked(5),

        // A pick gives the entity's handle and the clicked point, kept as the last pick.
        TRow("pick", Acad12Com, TAsk::Pick, {onLine}).Gives(0, {2.5, 5}).Picks(Line, {Line, 5, 2.5, 1.25, QString()}),
        TRow("pick", Acad12Lisp, TAsk::Pick, {onLine})
            .Gives(0, {2.5, 5})
            .Picks(Line, {Line, 5, 2.5, 1.25, QString()})
            .Writes({{QString(), lispOnLine}}),
        TRow("pick entity", Icad21, TAsk::PickEntity, {onLine}).Picks(Line, {Line, 5, 2.5, 1.25, QString()}),
        TRow("pick", Icad21Com, TAsk::Pick, {onLine}).Gives(0, {2.5, 5}).Picks(Line, {Line, 5, 2.5, 1.25, QString()}),
        TRow("pick", Ustn2Com, TAsk::Pick, {onLine})
            .Gives(0, {2.5, 5})
            .Picks(QStringLiteral("26"), {QStringLiteral("26"), 5, 2.5, 1.25, QString()})
            .Traces(QStringLiteral("Host: element selected 1A"))
            .Ends(TUstnCommand::Default),
        TRow("pick", Ustn2Macro, TAsk::Pick, {onLine})
            .Gives(0, {2.5, 5})
            .Picks(QStringLiteral("256"), {QStringLiteral("256"), 5, 2.5, 1.25, QString()})
            .Writes(macroOnLine)
            .Ends(TUstnCommand::Default),
        TRow("pick entity", Ustn1Macro, TAsk::PickEntity, {onLine})
            .Picks(QStringLiteral("256"), {QStringLiteral("256"), 5, 2.5, 1.25, QString()})
            .Writes(macroOnLine)
            .Ends(TUstnCommand::Default),
        // Platform 11 has no pick: the handle is not written, the last pick is empty.
        TRow("pick", Acad11, TAsk::Pick, {onLine}).Gives(0, {-1, -2}).Picks(Untouched, nothingKept).Unasked(1),
        // A component of a block reference: the block reference, on MicroStation its complex header.
        TRow("pick a block's part", Acad12Com, TAsk::Pick, {onBlockPart})
            .Gives(0, {100, 100.5})
            .Picks(Insert, {Insert, 100.5, 100, 0, QString()}),
        TRow("pick a block's part", Acad12Lisp, TAsk::Pick, {onBlockPart})
            .Gives(0, {100, 100.5})
            .Picks(Insert, {Insert, 100.5, 100, 0, QString()})
            .Writes({{QString(), "\n\"20\" \n\"100.50000000\" \n\"100.00000000\" \n\"0.00000000\" "}}),
        TRow("pick a block's part", Ustn2Com, TAsk::Pick, {onBlockPart})
            .Gives(0, {100, 100.5})
            .Picks(QStringLiteral("32"), {QStringLiteral("32"), 100.5, 100, 0, QString()})
            .Traces(QStringLiteral("Host: element selected 20"))
            .Ends(TUstnCommand::Default),
        TRow("pick a block's part", Ustn2Macro, TAsk::Pick, {onBlockPart})
            .Gives(0, {100, 100.5})
            .Picks(QStringLiteral("1792"), {QStringLiteral("1792"), 100.5, 100, 0, QString()})
            .Writes(macroOnBlockPart)
            .Traces(QStringLiteral("Host: element located 20"))
            .Ends(TUstnCommand::Default),
        TRow("pick a block's part", Ustn1Macro, TAsk::Pick, {onBlockPart})
            .Gives(0, {100, 100.5})
            .Picks(QStringLiteral("1792"), {QStringLiteral("1792"), 100.5, 100, 0, QString()})
            .Writes(macroOnBlockPart)
            .Ends(TUstnCommand::Default),
        // A command typed during the pick: the macro passes it on as a key-in, which then runs;
        // AutoCAD's GetEntity takes it for a keyword and runs nothing.
        TRow("pick, typed command", Ustn2Macro, TAsk::Pick, {TIn::Typed(QStringLiteral("PLACE FENCE ICON"))})
            .Gives(0, {-1, -2})
            .Picks(QString(), nothingKept)
            .Writes(pickMarker)
            .Traces(QStringLiteral("Host: fence placement"))
            .Ends(TUstnCommand::PlaceFence),
        TRow("pick, typed command", Ustn1Macro, TAsk::Pick, {TIn::Typed(QStringLiteral("PAN VIEW 1"))})
            .Gives(0, {-1, -2})
            .Picks(QString(), nothingKept)
            .Writes(pickMarker)
            .Traces(QStringLiteral("Host: pan view 1"))
            .Ends(TUstnCommand::PanView),
        TRow("pick, typed command", Acad12Com, TAsk::Pick, {TIn::Typed(QStringLiteral("_LINE"))})
            .Gives(0, {-1, -2})
            .Picks(QString(), nothingRead),
        // Nothing picked: a click on nothing, a reset or a cancel.
        TRow("pick on nothing", Acad12Com, TAsk::Pick, {TIn::Click(500, 500)}).Gives(0, {-1, -2}).Picks(QString(), nothingRead),
        TRow("pick on nothing", Icad21Com, TAsk::Pick, {TIn::Click(500, 500)}).Gives(0, {-1, -2}).Picks(QString(), nothingRead),
        TRow("pick, escape", Acad12Lisp, TAsk::Pick, {TIn::EscapeInput()})
            .Gives(0, {-1, -2})
            .Picks(QString(), nothingRead)
            .Writes({{QString(), Nil}}),
        // MicroStation's automation asks again after a click on nothing; its point is kept.
        TRow("pick on nothing, then reset", Ustn2Com, TAsk::Pick, {TIn::Click(500, 400.5, 3), TIn::ResetInput()})
            .Gives(0, {400.5, 500})
            .Picks(QString(), {QString(), 500, 400.5, 3, QString()})
            .Traces(QStringLiteral("Host: no element selected at 500,400.5"))
            .Ends(TUstnCommand::Default),
        TRow("pick, reset", Ustn2Macro, TAsk::Pick, {TIn::ResetInput()})
            .Gives(0, {-1, -2})
            .Picks(QString(), nothingKept)
            .Writes(pickMarker)
            .Ends(TUstnCommand::Default),
    };

    for (const TRow &row : rows) {
        SCOPED_TRACE(std::string(row.Road.Name) + ": " + row.Name);
        Use(row.Road);
        Host->QueueInputs(row.Inputs);
        CadLastPickHandle = CadLastPickModelRef = QStringLiteral("stale");
        CadLastPickX = CadLastPickY = CadLastPickZ = 99;

        int result = 0;
        std::vector<double> out;
        int count = -1;
        QString handle = Untouched;
        switch (row.Ask) {
        case TAsk::Point: {
            double y = -1, x = -2, z = -3;
            result = GetCadPoint(QStringLiteral("Wskaż punkt"), y, x, z);
            out = {y, x, z};
            break;
        }
        case TAsk::Rectangle: {
            double y1 = -1, x1 = -2, y2 = -3, x2 = -4;
            result = GetCadRectangle(QStringLiteral("Wskaż prostokąt"), y1, x1, y2, x2);
            out = {y1, x1, y2, x2};
            break;
        }
        case TAsk::Shape: {
            std::vector<double> ys{9, 9}, xs{9};
            count = 77;
            result = GetCadShape(QStringLiteral("Wskaż wielobok"), ys, xs, count);
            ASSERT_EQ(ys.size(), size_t(std::max(count, 0)));
            ASSERT_EQ(xs.size(), ys.size());
            for (size_t i = 0; i < ys.size(); ++i)
                out.insert(out.end(), {ys[i], xs[i]});
            break;
        }
        case TAsk::Pick: {
            double y = -1, x = -2;
            PickCadElement(QStringLiteral("Wskaż obiekt"), y, x, handle);
            out = {y, x};
            break;
        }
        case TAsk::PickEntity:
            PickCadEntity(QStringLiteral("Wskaż obiekt"), handle);
            break;
        }

        const bool pick = row.Ask == TAsk::Pick || row.Ask == TAsk::PickEntity;
        if (!pick) {
            EXPECT_EQ(result, row.Result);
        }
        ASSERT_EQ(out.size(), row.Out.size());
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_DOUBLE_EQ(out[i], row.Out[i]) << "output " << i;
        if (row.Ask == TAsk::Shape) {
            EXPECT_EQ(count, row.Count);
        }
        if (pick) {
            EXPECT_EQ(handle, row.Handle);
            EXPECT_EQ(CadLastPickHandle, row.Last.Handle);
            EXPECT_DOUBLE_EQ(CadLastPickX, row.Last.X);
            EXPECT_DOUBLE_EQ(CadLastPickY, row.Last.Y);
            EXPECT_DOUBLE_EQ(CadLastPickZ, row.Last.Z);
            EXPECT_EQ(CadLastPickModelRef, row.Last.ModelRef);
        }
        EXPECT_EQ(Answers, row.Answers) << Shown(Answers) << Trace(true).join(QLatin1Char('\n')).toStdString();
        const QStringList events = Events();
        for (const QString &event : row.Events)
            EXPECT_TRUE(events.contains(event)) << event.toStdString() << "\n" << events.join(QLatin1Char('\n')).toStdString();
        if (row.Command) {
            EXPECT_EQ(Host->UstnState().Command, *row.Command);
            EXPECT_FALSE(Host->UstnState().FenceDefined);
        }
        EXPECT_EQ(Host->QueuedInputCount(), row.Left);
        // The host answered at once: no wait ran into its time limit.
        EXPECT_TRUE(WaitWindows.empty());
        // Every answer file was read and deleted.
        EXPECT_TRUE(LeftFiles().filter(QRegularExpression(QStringLiteral("^\\d"))).isEmpty())
            << LeftFiles().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(CadInputHostTest, PromptWithQuotesAndALineBreakReachesTheUser)
{
    // A prompt must never break the program or macro that carries it: LISP takes it escaped,
    // MicroStation's point and rectangle macros with quotes and line breaks made blanks, its pick
    // macro with the line break left out and the quotes kept.
    const QString prompt = QStringLiteral("Działka \"A\"\nnr 7");
    struct TCase {
        TRoad Road;
        TAsk Ask;
        QString Shown; ///< what the user is asked with
    };
    const QString lisp = QStringLiteral("Działka \"A\"\nnr 7");
    const QString blanks = QStringLiteral("Działka  A  nr 7");
    const TCase cases[] = {
        {Acad12Com, TAsk::Point, QStringLiteral("Działka \"A\"\nnr 7 \r")},
        {Acad12Lisp, TAsk::Point, lisp},
        {Icad21, TAsk::Point, lisp},
        {Nano21, TAsk::Point, lisp},
        {Acad11, TAsk::Point, lisp},
        {Ustn2Com, TAsk::Point, blanks},
        {Ustn2Macro, TAsk::Point, blanks},
        {Ustn1Macro, TAsk::Point, blanks},
        {Acad12Com, TAsk::Rectangle, QStringLiteral("Działka \"A\"\nnr 7 ")},
        {Acad12Lisp, TAsk::Rectangle, lisp},
        {Ustn2Connect, TAsk::Rectangle, blanks},
        {Ustn2Macro, TAsk::Rectangle, blanks},
        {Acad12Lisp, TAsk::Shape, lisp},
        {Acad12Com, TAsk::Pick, prompt},
        {Acad12Lisp, TAsk::Pick, lisp},
        {Ustn2Com, TAsk::Pick, prompt},
        {Ustn2Macro, TAsk::Pick, QStringLiteral("Działka \"A\"nr 7")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Road.Name) + " " + std::to_string(int(c.Ask)));
        Use(c.Road);
        QStringList shown;
        // The user answers with a reset; the automation roads put the prompt into the prompt field.
        Host->SetInputSource([&](const TCadHostInputRequest &aRequest) {
            shown << (aRequest.Prompt.isEmpty() ? Host->PromptMessage() : aRequest.Prompt);
            return TIn::ResetInput();
        });
        double y = 0, x = 0, z = 0, y2 = 0, x2 = 0;
        std::vector<double> ys, xs;
        int count = 0;
        QString handle;
        switch (c.Ask) {
        case TAsk::Point:
            EXPECT_EQ(GetCadPoint(prompt, y, x, z), 0);
            break;
        case TAsk::Rectangle:
            EXPECT_EQ(GetCadRectangle(prompt, y, x, y2, x2), 0);
            break;
        case TAsk::Shape:
            EXPECT_EQ(GetCadShape(prompt, ys, xs, count), 0);
            break;
        case TAsk::Pick:
        case TAsk::PickEntity:
            PickCadElement(prompt, y, x, handle);
            break;
        }
        if (shown.isEmpty()) {
            ADD_FAILURE() << "the user was not asked\n" << Trace(true).join(QLatin1Char('\n')).toStdString();
            continue;
        }
        EXPECT_EQ(shown.front(), c.Shown);
        EXPECT_TRUE(Events().filter(QStringLiteral("unrecognised")).isEmpty()) << Events().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(CadInputHostTest, NationalGridShapeComesBackThroughLispToTheMicrometre)
{
    // Easting, northing and height of five clicks, with fractions of a millimetre.
    const std::array<std::array<double, 3>, 5> clicks{{{7512345.6785, 5543210.1235, 101.25},
                                                       {7512355.679, 5543203.122, 102.5},
                                                       {7512360.0005, 5543190.9995, 0},
                                                       {7512340.4321, 5543185.8765, -3.125},
                                                       {7512330.1115, 5543200.0045, 99.75}}};
    const QByteArray answer = "7512330.11150000\n5543200.00450000\n99.75000000\n"
                              "7512340.43210000\n5543185.87650000\n-3.12500000\n"
                              "7512360.00050000\n5543190.99950000\n0.00000000\n"
                              "7512355.67900000\n5543203.12200000\n102.50000000\n"
                              "7512345.67850000\n5543210.12350000\n101.25000000\n" +
                              Nil;
    for (const TRoad &road : {Acad12Lisp, Icad21}) {
        SCOPED_TRACE(road.Name);
        Use(road);
        for (const auto &click : clicks)
            Host->QueueInput(TIn::Click(click[0], click[1], click[2]));
        Host->QueueInput(TIn::ResetInput());
        std::vector<double> ys, xs;
        int count = 0;
        EXPECT_EQ(GetCadShape(QStringLiteral("Wskaż działkę"), ys, xs, count), 1);
        EXPECT_EQ(Answers, (TAnswers{{QString(), answer}})) << Shown(Answers);
        ASSERT_EQ(count, 5);
        ASSERT_EQ(ys.size(), 5u);
        ASSERT_EQ(xs.size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_NEAR(xs[i], clicks[4 - i][0], 1e-6) << i;
            EXPECT_NEAR(ys[i], clicks[4 - i][1], 1e-6) << i;
        }
    }
}

} // namespace cadinputhosttest
