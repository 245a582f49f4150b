// Drawing CAD-model entities one by one with the link's drawing commands: the calls each kind
// makes, what an entity takes from the object created for it, and what happens when a command
// fails or raises. A recording drawing stands for the CAD program: each platform column answers
// as that platform's drawing routines do (which of them it serves, whether the drawing names its
// last entity). The expected calls are written by hand from what each kind must send.
#include "CadDrawEntities.h"
#include "CadDrawEntities_p.h"

#include "CadActiveSettings.h"
#include "CadDrawLines.h"
#include "CadModelImpl.h"
#include "CadModelImplCurves.h"
#include "CadPropertyCodes.h"
#include "Corvane.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>

namespace {

using namespace cad_draw_entities_detail;

constexpr double DrawEntsPi = std::numbers::pi;

/// The platforms of the table: what each one's drawing routines answer.
struct TDrawEntsColumn {
    const char *Name;
    int Platform;
    bool Handles;                      ///< the drawing names its last entity
    QHash<QString, int> Answers = {};  ///< a routine's answer other than 1 (-100 not served)
};

// Two things rely on the order of the columns. The Outcomes string of a kind is indexed by
// position here, so "DDDFFN" reads Acad to Corel, and the first row is the one SetUp and the
// single-platform tests use. An answer of 0 is expected to count as failed, and -100 as not drawn.
const TDrawEntsColumn DrawEntsColumns[] = {
    {"Acad", cadAcad, true},
    {"Icad", cadIcad, true},
    {"UstnCommands", cadUstn, false},
    {"TurboCad", cadTurboCad, false,
     {{"DrawCadPoint", 0}, {"DrawCadMultiline", -100}, {"DrawCadPolyline", -100}}},
    {"DesignCad", cadDesignCad, false,
     {{"DrawCadPoint", 0},
      {"DrawCadMultiline", -100},
      {"DrawCadPolyline", -100},
      {"DrawCadEllipse", -100},
      {"DrawCadCircle", -100},
      {"InsertCadBlock", -100}}},
    {"Corel", cadCorelDraw, false,
     {{"DrawCadPoint", -100},
      {"DrawCadMultiline", -100},
      {"DrawCadPolyline", -100},
      {"DrawCadEllipse", -100},
      {"DrawCadCircle", -100},
      {"InsertCadBlock", -100}}},
};

/// Lines as one text, so that a failed comparison shows them line by line.
std::string DrawEntsText(const QStringList &aLines)
{
    return aLines.join(QLatin1Char('\n')).toStdString();
}

// Tiny values collapse to plain 0 so that rounding residue from sines and cosines, or a negative
// zero, cannot print as "-0" or "6e-17" and spoil a text comparison.
QString DrawEntsNumber(double aValue)
{
    // Six significant digits, with a point: QString::number ignores the locale.
    const double rounded = std::fabs(aValue) < 1e-9 ? 0.0 : aValue;
    return QString::number(rounded, 'g', 6);
}

// Writes the pairs as "[x y;x y]". The commands receive the model's second coordinate first, so
// model points (1,2) and (3,4) appear as "[2 1;4 3]".
QString DrawEntsVertices(const double *Xs, const double *Ys, int Count)
{
    QStringList pairs;
    for (int i = 0; i < Count; ++i)
        pairs << DrawEntsNumber(Xs[i]) + QLatin1Char(' ') + DrawEntsNumber(Ys[i]);
    return QLatin1Char('[') + pairs.join(QLatin1Char(';')) + QLatin1Char(']');
}

/// The recording drawing: every call the drawing makes becomes one trace line; drawing routines
/// create objects with handles counted from 1A1 (1A0 stands in the drawing at the start).
class TDrawEntsDrawing
{
public:
    explicit TDrawEntsDrawing(const TDrawEntsColumn &aColumn) : Column(aColumn) {}

    // Held by value, so a drawing keeps its own copy of the platform's answers.
    TDrawEntsColumn Column;
    QStringList Trace;
    // Kept in order of creation, because GetLastObject answers with the end of the list. The 1A0
    // already there lets a test notice an entity that takes an object it did not create.
    QStringList Objects{QStringLiteral("1A0")};
    QHash<QString, QString> Xdata;     ///< written at once, by object
    // Advances only when an object is created, so a call that draws nothing leaves no gap: after
    // 1A1 and a failed command the next object is 1A2.
    int Next = 0x1A1;
    QString FailRoutine;               ///< this routine's next call answers 0 and draws nothing
    QString SilentRoutine;             ///< this routine's next call answers 1 and draws nothing
    QString RaiseRoutine;              ///< this routine's next call raises
    bool CloseRenames = false;         ///< closing replaces the object by one with a new handle
    QHash<QString, bool> AttributeTags; ///< tags the block has attributes of
    bool Connected = true;

    // Common path of the drawing commands. The call is traced before any fault is applied, so a
    // failing or raising command still shows in the trace. The three faults are tested before the
    // platform's own answer.
    int Draw(const QString &aRoutine, const QString &aArgs)
    {
        Trace << aRoutine + QLatin1Char('(') + aArgs + QLatin1Char(')');
        // Each fault name is cleared as it strikes, so it hits one call and later calls of the
        // same routine behave normally again.
        if (aRoutine == RaiseRoutine) {
            RaiseRoutine.clear();
            throw std::runtime_error("the CAD program stopped answering");
        }
        if (aRoutine == FailRoutine) {
            FailRoutine.clear();
            return 0;
        }
        // Reports success while the last object stays the one drawn earlier, so a caller that
        // trusts the answer alone would pick up a foreign handle.
        if (aRoutine == SilentRoutine) {
            SilentRoutine.clear();
            return 1;
        }
        // A routine missing from the table answers 1. With TurboCad's DrawCadPoint the answer is 0
        // but an object is still added, while -100 adds none.
        const int answer = Column.Answers.value(aRoutine, 1);
        // A platform that reports no success may still have drawn.
        if (answer >= 0)
            Objects << QString::number(Next++, 16).toUpper();
        return answer;
    }

    // Settings succeed on all platforms and create nothing, so they leave a trace line but do not
    // move the last object.
    int Setting(const QString &aCall)
    {
        Trace << aCall;
        return 1;
    }

    // The lambdas capture this drawing by pointer, so it must stay alive for as long as the
    // commands are installed. Use and TearDown keep to that.
    TCadEntityDrawCommands Commands()
    {
        TCadEntityDrawCommands c;
        // The link state reaches the drawing code through the global CadConnected, which is why a
        // test sets Connected here and TearDown restores the global. Connecting and disconnecting
        // leave no trace line, so expected traces start with the first real command.
        c.Connect = [this] {
            CadConnected = Connected;
            return false;
        };
        c.Disconnect = [] {};
        // Sets the global as well as tracing, so that code reading CadBatchMode sees the mode it
        // has just asked for and the tests can check that it is put back.
        c.SetBatchMode = [this](bool aOn) {
            Trace << QStringLiteral("SetCadBatchMode(%1)").arg(aOn ? "True" : "False");
            CadBatchMode = aOn;
        };
        c.SetActiveLayer = [this](const QString &aName) { return Setting("SetCadActiveLayer(" + aName + ")"); };
        c.SetActiveColor = [this](int aColor) { return Setting(QStringLiteral("SetCadActiveColor(%1)").arg(aColor)); };
        c.SetLineType = [this](const QString &aName) { return Setting("SetCadLineType(" + aName + ")"); };
        c.SetLineWeight = [this](int aWeight) { return Setting(QStringLiteral("SetCadLineWeight(%1)").arg(aWeight)); };
        c.SetActiveAngle = [this](double aAngle) { return Setting("SetCadActiveAngle(" + DrawEntsNumber(aAngle) + ")"); };
        c.SetTextSize = [this](double aHeight, double aWidth, double aSlant) {
            return Setting("SetCadTextSize(" + DrawEntsNumber(aHeight) + "," + DrawEntsNumber(aWidth) + "," +
                           DrawEntsNumber(aSlant) + ")");
        };
        c.SetTextJustification = [this](int aCode) {
            return Setting(QStringLiteral("SetCadTextJustification(%1)").arg(aCode));
        };
        c.DrawPoint = [this](double X, double Y, double Z) {
            return Draw("DrawCadPoint", DrawEntsNumber(X) + "," + DrawEntsNumber(Y) + "," + DrawEntsNumber(Z));
        };
        // With fewer than two vertices the call is traced but bypasses Draw: no object appears, a
        // pending fault is not used up and the platform's answer does not matter. The answer 2 is
        // expected to count as not drawn on all six columns.
        c.DrawMultiline = [this](const double *Xs, const double *Ys, int Count) {
            if (Count < 2) { // the routine sends nothing
                Trace << "DrawCadMultiline(" + DrawEntsVertices(Xs, Ys, Count) + "," + QString::number(Count) + ")";
                return 2;
            }
            return Draw("DrawCadMultiline", DrawEntsVertices(Xs, Ys, Count) + "," + QString::number(Count));
        };
        // The second bracket pairs elevation with bulge for each vertex, so "[1 1;2 0]" means z 1
        // with bulge 1, then z 2 with bulge 0.
        c.DrawPolyline = [this](const double *Xs, const double *Ys, const double *Zs, const double *Bulges, int Count,
                                bool Closed) {
            QStringList zb;
            for (int i = 0; i < Count; ++i)
                zb << DrawEntsNumber(Zs[i]) + QLatin1Char(' ') + DrawEntsNumber(Bulges[i]);
            return Draw("DrawCadPolyline", DrawEntsVertices(Xs, Ys, Count) + ",[" + zb.join(';') + "]," +
                                               QString::number(Count) + "," + (Closed ? "True" : "False"));
        };
        c.InsertBlock = [this](const QString &aName, double X, double Y, double Z, double aScale) {
            return Draw("InsertCadBlock", aName + "," + DrawEntsNumber(X) + "," + DrawEntsNumber(Y) + "," +
                                              DrawEntsNumber(Z) + "," + DrawEntsNumber(aScale));
        };
        // The mask is not an argument but a global read at the moment of the call. The ",mask"
        // suffix therefore proves that the flag was on while the text was being drawn, not merely
        // before or after.
        c.DrawText = [this](const QString &aText, double X, double Y, double Z) {
            return Draw("DrawCadText", aText + "," + DrawEntsNumber(X) + "," + DrawEntsNumber(Y) + "," +
                                           DrawEntsNumber(Z) + (TextBackgroundMask ? ",mask" : ""));
        };
        c.DrawCircle = [this](double X, double Y, double Z, double R) {
            return Draw("DrawCadCircle", DrawEntsNumber(X) + "," + DrawEntsNumber(Y) + "," + DrawEntsNumber(Z) + "," +
                                             DrawEntsNumber(R));
        };
        // P and S are whole axis lengths, not half axes: an arc of radius 5 arrives as 10,10 and
        // an ellipse with half axes 10 and 5 as 20,10. Angles are in degrees.
        c.DrawEllipse = [this](double X, double Y, double Z, double P, double S, double Rotation, double Start,
                               double Sweep) {
            QStringList args;
            for (double v : {X, Y, Z, P, S, Rotation, Start, Sweep})
                args << DrawEntsNumber(v);
            return Draw("DrawCadEllipse", args.join(','));
        };
        // Platforms without handles give a null variant. The entity then has no object to take a
        // handle from, and no closing or data call is expected after the drawing command.
        c.GetLastObject = [this](QVariant &aObj) {
            aObj = Column.Handles && !Objects.isEmpty() ? QVariant(Objects.last()) : QVariant();
        };
        c.GetHandle = [](const QVariant &aObj, QString &aHandle) { aHandle = aObj.toString(); };
        // Only handles still in the drawing resolve to themselves; any other gives the integer 1.
        // A handle replaced by closing no longer resolves.
        c.HandleToObject = [this](const QVariant &aHandle, QVariant &aObj) {
            Trace << "CadHandleToObject(" + aHandle.toString() + ")";
            aObj = Objects.contains(aHandle.toString()) ? aHandle : QVariant(1);
        };
        // With CloseRenames set, the closed object is removed and a new one takes its place at the
        // end: closing 1A1 leaves 1A2 as the last object.
        c.CloseEntity = [this](const QVariant &aObj) {
            Trace << "CloseCadEntity(" + aObj.toString() + ")";
            if (CloseRenames) {
                Objects.removeAll(aObj.toString());
                Objects << QString::number(Next++, 16).toUpper();
            }
            return true;
        };
        // This is the one place that fills Xdata, so that table shows what was written object by
        // object and nothing that went through the collected pass.
        c.WriteXdata = [this](const QVariant &aObj, const QString &aAppId, const QString &aXdata) {
            Trace << "WriteCadEntityXdata(" + aObj.toString() + "," + aAppId + "," + aXdata + ")";
            Xdata[aObj.toString()] = aXdata;
            return 1;
        };
        // Traced but not stored in Xdata, which lets a test tell the collected pass from immediate
        // writes. The data strings are joined with a bar because they contain semicolons
        // themselves.
        c.SetXdataStrings = [this](const QString &aAppId, const QStringList &aHandles, const QStringList &aXdatas) {
            Trace << "SetCadXdataStrings(" + aAppId + ",[" + aHandles.join(';') + "],[" + aXdatas.join('|') + "])";
            return 1;
        };
        // Answers whether the block has an attribute with this tag; a tag absent from
        // AttributeTags answers false.
        c.AttachTextToAttribute = [this](const QString &aTag, bool aLink, const QVariant &aBlock, QVariant &aText) {
            Trace << "AttachTextToBlockAttribute(" + aTag + "," + (aLink ? "True" : "False") + "," +
                         aBlock.toString() + "," + aText.toString() + ")";
            return AttributeTags.value(aTag, false);
        };
        return c;
    }
};

// The drawing code works through globals, namely the platform, batch mode, link state, text mask
// and application id. The fixture saves them and puts them back so that one test cannot colour the
// next.
class CadDrawEntitiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The values must follow the member order of FSaved. Three of them are neighbouring bools,
        // so a swap would compile and restore the wrong globals. They are saved before Use changes
        // the platform.
        FSaved = {CadPlatform, CadBatchMode, CadConnected, TextBackgroundMask, CadXdataAppId};
        CadXdataAppId = QStringLiteral("ARVEX");
        CadBatchMode = false;
        TextBackgroundMask = false;
        Use(DrawEntsColumns[0]);
    }

    void TearDown() override
    {
        // The default commands go back first, while Drawing still exists, because the installed
        // ones point into it.
        SetCadEntityDrawCommands(CadEntityDrawCommandsDefault());
        CadPlatform = FSaved.Platform;
        CadBatchMode = FSaved.Batch;
        CadConnected = FSaved.Connected;
        TextBackgroundMask = FSaved.Mask;
        CadXdataAppId = FSaved.AppId;
    }

    // Starts a fresh drawing with an empty trace, no pending faults and handles from 1A1 again.
    // Model space and batch mode are left as they are, so a loop that calls this has to clear the
    // model itself.
    void Use(const TDrawEntsColumn &aColumn)
    {
        // Assigning destroys the previous drawing while its commands are still installed, so
        // nothing may draw until the new commands are set two lines below.
        Drawing = std::make_unique<TDrawEntsDrawing>(aColumn);
        CadPlatform = aColumn.Platform;
        SetCadEntityDrawCommands(Drawing->Commands());
    }

    std::unique_ptr<TDrawEntsDrawing> Drawing;
    // Doc has to be declared before Ms, whose initialiser asks it for the model space.
    std::shared_ptr<CmDocument> Doc = CmDocument::Create();
    std::shared_ptr<ICadModelEntities> Ms = Doc->Get_ModelSpace();

private:
    struct {
        int Platform;
        bool Batch, Connected, Mask;
        QString AppId;
    } FSaved{};
};

TCadPoint3D DrawEntsP(double x, double y, double z = 0)
{
    return TCadPoint3D{x, y, z};
}

// The symbology every case below carries: layer "L", colour 3, line type "DASHED", weight 0.35 mm.
void DrawEntsStyle(ICadModelEntity &aEntity)
{
    aEntity.Set_LayerName(QStringLiteral("L"));
    aEntity.Set_Color(3);
    aEntity.Set_Linetype(QStringLiteral("DASHED"));
    aEntity.Set_Lineweight(35);
    // A handle the recording drawing cannot produce. If it is still there after drawing, the
    // entity took nothing from the drawing.
    aEntity.Set_Handle(QStringLiteral("DXF1"));
    aEntity.Set_XDataString(QStringLiteral("K=1"));
}

// The weight is expected in converted form on all columns, not just UstnCommands, so it is
// computed with the same function the link uses.
const QStringList DrawEntsSymbology{QStringLiteral("SetCadActiveLayer(L)"), QStringLiteral("SetCadActiveColor(3)"),
                                    QStringLiteral("SetCadLineType(DASHED)"),
                                    QStringLiteral("SetCadLineWeight(%1)").arg(LineWeightToUstnWeight(35))};

// One row gives the trace on all platforms: Calls is expected everywhere, and AfterDraw is added
// where the outcome is D and the platform names its objects.
struct TDrawEntsKindCase {
    const char *Kind;
    std::function<std::shared_ptr<ICadModelEntity>(ICadModelEntities &)> Make;
    QStringList Calls;     ///< up to and including the drawing command
    QStringList AfterDraw; ///< where the new object is known: what follows ({obj} its handle)
    /// per column (Acad, Icad, UstnCommands, TurboCad, DesignCad, Corel): D drawn, N not drawn,
    /// F failed
    const char *Outcomes;
};

TEST_F(CadDrawEntitiesTest, EachKindSendsItsCallsOnEveryPlatform)
{
    const TDrawEntsKindCase cases[] = {
        {"point",
         [](ICadModelEntities &ms) { return ms.AddPoint(DrawEntsP(10, 20, 3)); },
         DrawEntsSymbology + QStringList{"DrawCadPoint(20,10,3)"},
         {"WriteCadEntityXdata({obj},ARVEX,K=1)"},
         "DDDFFN"},
        {"plain vertex list",
         [](ICadModelEntities &ms) {
             // A bare entity without vertices is expected as a point at the origin. Colour 255 is
             // expected although the style sets 3, and neither line type nor weight is sent.
             auto e = std::make_shared<CmEntity>();
             ms.AddObj(e, true);
             return std::static_pointer_cast<ICadModelEntity>(e);
         },
         {"SetCadActiveLayer(L)", "SetCadActiveColor(255)", "DrawCadPoint(0,0,0)"},
         {"WriteCadEntityXdata({obj},ARVEX,K=1)"},
         "DDDFFN"},
        {"open polyline",
         [](ICadModelEntities &ms) {
             // The elevations 5 and 6 do not appear in the call, because DrawCadMultiline takes x
             // and y only.
             return ms.Add3DPoly(TCadPoint3DArray{DrawEntsP(1, 2, 5), DrawEntsP(3, 4, 6)});
         },
         DrawEntsSymbology + QStringList{"DrawCadMultiline([2 1;4 3],2)"},
         {"WriteCadEntityXdata({obj},ARVEX,K=1)"},
         "DDDNNN"},
        {"closed polyline",
         [](ICadModelEntities &ms) {
             // DrawCadMultiline has no argument for closing, so the new object is closed by a
             // second command, which needs to know the object. On UstnCommands, which names none,
             // that call is not expected.
             auto p = ms.Add3DPoly(TCadPoint3DArray{DrawEntsP(0, 0), DrawEntsP(5, 0), DrawEntsP(5, 5)});
             p->Set_Closed(true);
             return p;
         },
         DrawEntsSymbology + QStringList{"DrawCadMultiline([0 0;0 5;5 5],3)"},
         {"CloseCadEntity({obj})", "WriteCadEntityXdata({obj},ARVEX,K=1)"},
         "DDDNNN"},
        {"polyline of one vertex",
         [](ICadModelEntities &ms) { return ms.Add3DPoly(TCadPoint3DArray{DrawEntsP(1, 2)}); },
         DrawEntsSymbology + QStringList{"DrawCadMultiline([2 1],1)"},
         {},
         "NNNNNN"},
        {"closed polyline with bulges",
         [](ICadModelEntities &ms) {
             // Elevations and bulges do reach DrawCadPolyline, and so does the closed flag. A
             // closing command is still expected afterwards where the object is known.
             auto p = ms.AddPolyline(TCadPoint3DArray{DrawEntsP(0, 0, 1), DrawEntsP(10, 0, 2)});
             p->SetBulge(0, 1);
             p->Set_Closed(true);
             return p;
         },
         DrawEntsSymbology + QStringList{"DrawCadPolyline([0 0;0 10],[1 1;2 0],2,True)"},
         {"CloseCadEntity({obj})", "WriteCadEntityXdata({obj},ARVEX,K=1)"},
         "DDDNNN"},
        {"block reference",
         [](ICadModelEntities &ms) { return ms.InsertBlock(DrawEntsP(7, 8, 1), "KRZYŻ", 2, 2, 2, DrawEntsPi / 2); },
         DrawEntsSymbology + QStringList{"SetCadActiveAngle(-90)", "InsertCadBlock(KRZYŻ,8,7,1,2)"},
         {"WriteCadEntityXdata({obj},ARVEX,K=1)"},
         "DDDDNN"},
        {"block reference without a name",
         [](ICadModelEntities &ms) { return ms.InsertBlock(DrawEntsP(7, 8, 1), QString(), 2, 2, 2, DrawEntsPi / 4); },
         DrawEntsSymbology + QStringList{"SetCadActiveAngle(-45)", "DrawCadPoint(8,7,1)"},
         {"WriteCadEntityXdata({obj},ARVEX,K=1)"},
         "DDDFFN"},
        {"masked text",
         [](ICadModelEntities &ms) {
             auto t = ms.AddText("Łąka 1", DrawEntsP(100, 200, 0), 2.5);
             // The width sent is the height times the scale factor: 2.5 * 0.8 = 2, as in
             // SetCadTextSize(2.5,2,0). The line type is expected as 0, not the DASHED of the
             // style.
             t->Set_ScaleFactor(0.8);
             // Text and block rotations change sign and turn into degrees: pi/6 becomes -30 here,
             // as pi/2 becomes -90 for the block.
             t->Set_Rotation(DrawEntsPi / 6);
             t->Set_Alignment(7);
             // The mask must be on for the drawing command and off again afterwards; the loop
             // below checks the second half for all kinds.
             t->Set_Mask(true);
             return t;
         },
         {"SetCadActiveLayer(L)", "SetCadActiveColor(3)", "SetCadLineType(0)",
          QStringLiteral("SetCadLineWeight(%1)").arg(LineWeightToUstnWeight(35)), "SetCadTextSize(2.5,2,0)",
          "SetCadActiveAngle(-30)", "SetCadTextJustification(7)", "DrawCadText(Łąka 1,200,100,0,mask)"},
         {"WriteCadEntityXdata({obj},ARVEX,K=1)"},
         "DDDDDD"},
        {"circle",
         [](ICadModelEntities &ms) { return ms.AddCircle(DrawEntsP(1, 2, 3), 4); },
         DrawEntsSymbology + QStringList{"DrawCadCircle(2,1,3,4)"},
         {"WriteCadEntityXdata({obj},ARVEX,K=1)"},
         "DDDDNN"},
        {"clockwise arc",
         [](ICadModelEntities &ms) {
             // From pi/2 to 0 could be a quarter turn clockwise or three quarters
             // counter-clockwise, so the sweep is set explicitly. Start 90 and sweep -90 go out
             // with their signs unchanged, unlike the rotation of texts.
             auto a = ms.AddArc(DrawEntsP(1, 2, 0), 5, DrawEntsPi / 2, 0);
             a->Set_SweepAngle(-DrawEntsPi / 2);
             return a;
         },
         DrawEntsSymbology + QStringList{"DrawCadEllipse(2,1,0,10,10,0,90,-90)"},
         {"WriteCadEntityXdata({obj},ARVEX,K=1)"},
         "DDDDNN"},
        {"elliptical arc",
         // Major axis north (rotation 0 from north), parameters from 0 to pi/4 counter-clockwise.
         [](ICadModelEntities &ms) {
             // The rotation goes out as 90 minus the model's, so 0 becomes 90. The end is a
             // parameter of the ellipse, not an angle: at pi/4 the true angle is atan(5/10), about
             // 26.5651 degrees, and that is the sweep expected instead of 45.
             return ms.AddEllipse(DrawEntsP(1, 2, 0), DrawEntsP(10, 5, 0), DrawEntsP(0, DrawEntsPi / 4, 1), 0, 0);
         },
         DrawEntsSymbology + QStringList{"DrawCadEllipse(2,1,0,20,10,90,0," +
                                         DrawEntsNumber(std::atan(0.5) * 180 / DrawEntsPi) + ")"},
         {"WriteCadEntityXdata({obj},ARVEX,K=1)"},
         "DDDDNN"},
        {"whole ellipse",
         // Major axis pointing east-north-east: 30 degrees clockwise from east.
         [](ICadModelEntities &ms) {
             // Rotation pi/3 gives 90 - 60 = 30. A parameter range of a full turn is sent as start
             // 0 and sweep 0.
             return ms.AddEllipse(DrawEntsP(1, 2, 0), DrawEntsP(10, 5, DrawEntsPi / 3), DrawEntsP(0, 2 * DrawEntsPi, 1),
                                  0, 0);
         },
         DrawEntsSymbology + QStringList{"DrawCadEllipse(2,1,0,20,10,30,0,0)"},
         {"WriteCadEntityXdata({obj},ARVEX,K=1)"},
         "DDDDNN"},
    };
    // Iterate by reference: the column's index is worked out below from its address within the
    // table, which a copy would break.
    for (const TDrawEntsColumn &column : DrawEntsColumns) {
        for (std::size_t k = 0; k < std::size(cases); ++k) {
            const TDrawEntsKindCase &kind = cases[k];
            SCOPED_TRACE(std::string(kind.Kind) + " on " + column.Name);
            // A new drawing for each pair keeps the handles predictable: the first object is 1A1
            // whatever ran before.
            Use(column);
            const auto entity = kind.Make(*Ms);
            DrawEntsStyle(*entity);
            TCadDrawCounts counts;
            DrawSingleEntity(entity, &counts);

            const char outcome = kind.Outcomes[&column - DrawEntsColumns];
            // An entity can be drawn without being named: on UstnCommands the outcome is D, yet it
            // keeps its old handle and gets no data call.
            const bool named = outcome == 'D' && column.Handles;
            QStringList expected = kind.Calls;
            // More than one object means something was added to the initial 1A0. That can hold for
            // a failed call too, such as a point on TurboCad, so the handle is used only where
            // named is true.
            const QString newHandle = Drawing->Objects.size() > 1 ? Drawing->Objects.last() : QString();
            // The calls are iterated by value because replace changes the string in place and the
            // table is used again for the next column.
            if (named)
                for (QString call : kind.AfterDraw)
                    expected << call.replace(QStringLiteral("{obj}"), newHandle);
            // Comparing the whole trace also catches calls that are out of order or not expected
            // at all.
            EXPECT_EQ(DrawEntsText(Drawing->Trace), DrawEntsText(expected));
            EXPECT_EQ(counts.Drawn, outcome == 'D' ? 1 : 0);
            EXPECT_EQ(counts.NotDrawn, outcome == 'N' ? 1 : 0);
            EXPECT_EQ(counts.Failed, outcome == 'F' ? 1 : 0);
            EXPECT_EQ(entity->Get_Handle(), named ? newHandle : QStringLiteral("DXF1"));
            EXPECT_EQ(entity->Get_XDataString(), QStringLiteral("K=1"));
            EXPECT_FALSE(TextBackgroundMask);
            // The model is shared by all rounds of the loop, so the entity has to go before the
            // next kind is added.
            Ms->Clear();
        }
    }
}

TEST_F(CadDrawEntitiesTest, CollectionDrawsInBatchModeAndWritesTheDataInOnePass)
{
    // Batch mode that was already on belongs to the caller: it must be neither switched on again
    // nor switched off at the end.
    for (bool batchBefore : {false, true}) {
        SCOPED_TRACE(batchBefore ? "batch mode on before" : "batch mode off before");
        Use(DrawEntsColumns[0]);
        CadBatchMode = batchBefore;
        auto point = Ms->AddPoint(DrawEntsP(1, 2));
        point->Set_XDataString(QStringLiteral("A=1"));
        // Gets its handle 1A2 like the others but has to be missing from the collected lists,
        // which go from 1A1 straight to 1A3.
        auto circle = Ms->AddCircle(DrawEntsP(3, 4), 1);                       // no data
        auto ellipse = Ms->AddEllipse(DrawEntsP(0, 0), DrawEntsP(2, 1, 0), DrawEntsP(0, 0, 1), 0, 0);
        ellipse->Set_XDataString(QStringLiteral("E=1"));
        // One vertex is too few for a line, so this counts as not drawn, keeps handle 77, and its
        // S=1 must not reach the collected pass.
        auto single = Ms->Add3DPoly(TCadPoint3DArray{DrawEntsP(0, 0)}); // nothing to draw
        single->Set_Handle(QStringLiteral("77"));
        single->Set_XDataString(QStringLiteral("S=1"));

        const TCadDrawCounts counts = DrawEntitiesByCommands(Ms);
        EXPECT_EQ(counts.Drawn, 3);
        EXPECT_EQ(counts.NotDrawn, 1);
        EXPECT_EQ(counts.Failed, 0);
        EXPECT_EQ(point->Get_Handle(), QStringLiteral("1A1"));
        EXPECT_EQ(circle->Get_Handle(), QStringLiteral("1A2"));
        EXPECT_EQ(ellipse->Get_Handle(), QStringLiteral("1A3"));
        EXPECT_EQ(single->Get_Handle(), QStringLiteral("77"));
        EXPECT_EQ(single->Get_XDataString(), QStringLiteral("S=1"));
        // Nothing is written entity by entity; one pass at the end, after batch mode ended.
        const QStringList &trace = Drawing->Trace;
        EXPECT_FALSE(trace.join('\n').contains(QStringLiteral("WriteCadEntityXdata")));
        ASSERT_FALSE(trace.isEmpty());
        // The two lists run in parallel: A=1 belongs to 1A1 and E=1 to 1A3.
        EXPECT_EQ(trace.last(), QStringLiteral("SetCadXdataStrings(ARVEX,[1A1;1A3],[A=1|E=1])"));
        // Comparing two truth values covers both rounds: the switching call must be present when
        // the mode was off before and absent when it was on.
        EXPECT_EQ(trace.first() == QStringLiteral("SetCadBatchMode(True)"), !batchBefore);
        EXPECT_EQ(trace.contains(QStringLiteral("SetCadBatchMode(False)")), !batchBefore);
        EXPECT_EQ(CadBatchMode, batchBefore);
        Ms->Clear();
    }
}

TEST_F(CadDrawEntitiesTest, EmptyCollectionWritesNothingAndLeavesBatchMode)
{
    EXPECT_EQ(DrawEntitiesByCommands(Ms).Drawn, 0);
    // Batch mode is entered and left even with nothing to draw, but no SetCadXdataStrings call
    // with empty lists may follow.
    EXPECT_EQ(DrawEntsText(Drawing->Trace), DrawEntsText({"SetCadBatchMode(True)", "SetCadBatchMode(False)"}));
    EXPECT_FALSE(CadBatchMode);

    // Without a link nothing at all is sent.
    Use(DrawEntsColumns[0]);
    // The point added below is neither drawn, skipped nor failed: without a link all three counts
    // stay 0, and batch mode is not touched either.
    Drawing->Connected = false;
    Ms->AddPoint(DrawEntsP(1, 1));
    const TCadDrawCounts counts = DrawEntitiesByCommands(Ms);
    EXPECT_EQ(counts.Drawn + counts.NotDrawn + counts.Failed, 0);
    EXPECT_TRUE(Drawing->Trace.isEmpty());
}

TEST_F(CadDrawEntitiesTest, FailedCommandGivesNoOtherObjectsHandleNorData)
{
    // Both faults must end the same way. With Fail the command answers 0; with Silent it answers
    // 1, but the last object is still 1A1, which belongs to the point drawn before.
    struct TCase {
        const char *Name;
        QString Fail, Silent;
    } cases[] = {
        {"the command reports a failure", QStringLiteral("DrawCadMultiline"), QString()},
        {"no new object appears", QString(), QStringLiteral("DrawCadMultiline")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Use(DrawEntsColumns[0]);
        auto before = Ms->AddPoint(DrawEntsP(0, 0));
        before->Set_XDataString(QStringLiteral("P=1"));
        // Closed on purpose: if the polyline took the point's object by mistake, a CloseCadEntity
        // call on it would show in the trace.
        auto closed = Ms->Add3DPoly(TCadPoint3DArray{DrawEntsP(0, 0), DrawEntsP(5, 0), DrawEntsP(5, 5)});
        closed->Set_Closed(true);
        closed->Set_Handle(QStringLiteral("DXF2"));
        closed->Set_XDataString(QStringLiteral("C=1"));
        auto after = Ms->AddPoint(DrawEntsP(9, 9));
        after->Set_XDataString(QStringLiteral("Q=1"));
        Drawing->FailRoutine = c.Fail;
        Drawing->SilentRoutine = c.Silent;

        const TCadDrawCounts counts = DrawEntitiesByCommands(Ms);
        EXPECT_EQ(counts.Drawn, 2);
        EXPECT_EQ(counts.Failed, 1);
        EXPECT_EQ(closed->Get_Handle(), QStringLiteral("DXF2"));
        EXPECT_EQ(closed->Get_XDataString(), QStringLiteral("C=1"));
        // The point drawn before is not closed, and its data goes only onto its own object.
        EXPECT_FALSE(Drawing->Trace.join('\n').contains(QStringLiteral("CloseCadEntity")));
        // The failed polyline used no handle, so the second point is 1A2, and C=1 appears nowhere
        // in the lists.
        EXPECT_EQ(Drawing->Trace.last(), QStringLiteral("SetCadXdataStrings(ARVEX,[1A1;1A2],[P=1|Q=1])"));
        EXPECT_EQ(after->Get_Handle(), QStringLiteral("1A2"));
        Ms->Clear();
    }

    // Drawn singly, nothing is written for the failed entity either.
    Use(DrawEntsColumns[0]);
    auto text = Ms->AddText(QStringLiteral("x"), DrawEntsP(0, 0), 1);
    text->Set_Handle(QStringLiteral("DXF3"));
    text->Set_XDataString(QStringLiteral("T=1"));
    Drawing->FailRoutine = QStringLiteral("DrawCadText");
    TCadDrawCounts counts;
    DrawSingleEntity(text, &counts);
    EXPECT_EQ(counts.Failed, 1);
    EXPECT_EQ(text->Get_Handle(), QStringLiteral("DXF3"));
    // Drawn singly, data would be written at once and land in Xdata, so an empty table shows that
    // T=1 went to no object.
    EXPECT_TRUE(Drawing->Xdata.isEmpty());
}

TEST_F(CadDrawEntitiesTest, RaisingRoutineLeavesBatchModeMaskAndCollectedDataBehind)
{
    auto first = Ms->AddPoint(DrawEntsP(1, 1));
    first->Set_XDataString(QStringLiteral("A=1"));
    auto text = Ms->AddText(QStringLiteral("t"), DrawEntsP(2, 2), 1);
    // Makes the raise happen while the mask is on, so the flag has to be reset on the way out of
    // the exception.
    text->Set_Mask(true);
    text->Set_XDataString(QStringLiteral("T=1"));
    auto last = Ms->AddPoint(DrawEntsP(3, 3));
    last->Set_Handle(QStringLiteral("DXF5"));
    Drawing->RaiseRoutine = QStringLiteral("DrawCadText");

    // The exception must reach the caller, but only after the clean-up checked below has run.
    EXPECT_THROW(DrawEntitiesByCommands(Ms), std::runtime_error);
    EXPECT_FALSE(CadBatchMode);
    EXPECT_FALSE(TextBackgroundMask);
    const QStringList &trace = Drawing->Trace;
    ASSERT_GE(trace.size(), 2);
    // Order matters here: batch mode ends first, then the data collected so far is written. The
    // text has no object, so T=1 is not in the list.
    EXPECT_EQ(trace[trace.size() - 2], QStringLiteral("SetCadBatchMode(False)"));
    EXPECT_EQ(trace.last(), QStringLiteral("SetCadXdataStrings(ARVEX,[1A1],[A=1])"));
    EXPECT_EQ(first->Get_Handle(), QStringLiteral("1A1"));
    EXPECT_EQ(last->Get_Handle(), QStringLiteral("DXF5")) << "the entities after the raise are not drawn";
}

TEST_F(CadDrawEntitiesTest, ClosedPolylineKeepsTheHandleReadBeforeClosing)
{
    // Closing replaces 1A1 by 1A2. The entity is expected to hold 1A1, which shows that its handle
    // was read before the closing command and not again after it.
    Drawing->CloseRenames = true;
    auto p = Ms->AddPolyline(TCadPoint3DArray{DrawEntsP(0, 0), DrawEntsP(1, 0), DrawEntsP(1, 1)});
    p->Set_Closed(true);
    DrawSingleEntity(p);
    EXPECT_EQ(p->Get_Handle(), QStringLiteral("1A1"));
    EXPECT_EQ(Drawing->Objects.last(), QStringLiteral("1A2"));
}

TEST_F(CadDrawEntitiesTest, TextWithLeaderDrawsTwoObjectsAndKeepsTheTextsHandle)
{
    auto text = Ms->AddText(QStringLiteral("12"), DrawEntsP(10, 20), 1);
    text->Set_LayerName(QStringLiteral("T"));
    text->Set_Color(1);
    text->Set_XDataString(QStringLiteral("K=1"));
    // The leader belongs to the text and is not added to the model space, so it can only be drawn
    // through the text.
    auto leader = std::make_shared<CmPolylineEntity>();
    leader->AppendVertex(10, 20, 0);
    leader->AppendVertex(30, 40, 0);
    leader->Set_LayerName(QStringLiteral("LEADERS"));
    leader->Set_Color(5);
    text->Set_Leader(leader);

    DrawSingleEntity(text);
    // The text comes first as 1A1 and its leader second as 1A2, so by the time the data is written
    // the last object is no longer the text's.
    EXPECT_EQ(Drawing->Objects, (QStringList{"1A0", "1A1", "1A2"}));
    EXPECT_EQ(text->Get_Handle(), QStringLiteral("1A1"));
    // Drops everything up to and including the DrawCadText call, leaving just what the leader
    // adds.
    const QStringList tail = Drawing->Trace.mid(Drawing->Trace.indexOf(QRegularExpression("^DrawCadText.*")) + 1);
    // The leader is sent with its own layer and colour and without line type or weight calls. The
    // text's data follows the leader but still goes onto 1A1.
    EXPECT_EQ(DrawEntsText(tail), DrawEntsText({"SetCadActiveLayer(LEADERS)", "SetCadActiveColor(5)",
                                                "DrawCadMultiline([20 10;40 30],2)",
                                                "WriteCadEntityXdata(1A1,ARVEX,K=1)"}));
}

TEST_F(CadDrawEntitiesTest, BlockAttributesAttachAndLinkTheBlocksKeys)
{
    // In the attribute's data, AT names the block attribute to attach to and AL the key of the
    // block's data whose value the text may replace.
    struct TAttr {
        QString Text, Xdata;
    };
    // The block is drawn first as 1A1 and its attributes follow. In the first case text 12.5
    // equals H=12.50 as a number, so H becomes a reference to 1A2 that keeps the block's spelling
    // "12.50". In the second, text 0 matches Z=0 but not W=0.0, so W stays as it was.
    struct TCase {
        const char *Name;
        QString BlockXdata;
        std::vector<TAttr> Attributes;
        QHash<QString, bool> Tags; ///< tags the block has
        QString BlockAfter;
        // Three results are possible: an attached attribute ends with empty data, one whose tag
        // the block lacks gets LINK with the block's handle, and one with empty text is not drawn
        // and keeps its data.
        QStringList AttributeXdata; ///< after drawing, in order
        QString Collected;          ///< SetCadXdataStrings line
    } cases[] = {
        {"numeric match 12.50 and 12.5",
         QStringLiteral("H=12.50;N=7"),
         {{QStringLiteral("12.5"), QStringLiteral("AT=WYS;AL=H")}},
         {{QStringLiteral("WYS"), true}},
         QStringLiteral("H=$texthandle[1A2,\"12.50\"];N=7"),
         {QString()},
         QStringLiteral("SetCadXdataStrings(ARVEX,[1A1],[H=$texthandle[1A2,\"12.50\"];N=7])")},
        {"zero matches by text only; empty attributes skipped; a missing tag links to the block",
         QStringLiteral("Z=0;W=0.0"),
         {{QString(), QStringLiteral("AT=E;AL=Z")},
          {QStringLiteral("0"), QStringLiteral("AT=A;AL=Z")},
          {QStringLiteral("0"), QStringLiteral("AT=B;AL=W")}},
         {{QStringLiteral("A"), true}},
         QStringLiteral("Z=$texthandle[1A2,\"0\"];W=0.0"),
         {QStringLiteral("AT=E;AL=Z"), QString(), QStringLiteral("LINK=1A1")},
         QStringLiteral("SetCadXdataStrings(ARVEX,[1A3;1A1],[LINK=1A1|Z=$texthandle[1A2,\"0\"];W=0.0])")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Use(DrawEntsColumns[0]);
        Drawing->AttributeTags = c.Tags;
        auto block = Ms->InsertBlock(DrawEntsP(0, 0), QStringLiteral("B"), 1, 1, 1, 0);
        block->Set_XDataString(c.BlockXdata);
        std::vector<std::shared_ptr<ICadModelTextEntity>> attributes;
        for (const TAttr &a : c.Attributes) {
            // Attributes live in the block's own collection, so drawing the model space reaches
            // them through the block.
            attributes.push_back(block->GetAttributes()->AddText(a.Text, DrawEntsP(1, 1), 1));
            attributes.back()->Set_XDataString(a.Xdata);
        }
        DrawEntitiesByCommands(Ms);
        EXPECT_EQ(block->Get_Handle(), QStringLiteral("1A1"));
        EXPECT_EQ(block->Get_XDataString(), c.BlockAfter);
        for (std::size_t i = 0; i < attributes.size(); ++i)
            EXPECT_EQ(attributes[i]->Get_XDataString(), c.AttributeXdata[i]) << i;
        // Holds because the last attribute in both cases has text and is therefore drawn last; an
        // empty one at the end would leave another object there.
        EXPECT_EQ(attributes.back()->Get_Handle(), Drawing->Objects.last());
        // In the second case the unattached attribute 1A3 is listed before its block 1A1, whose
        // data is final only once its attributes have been matched.
        EXPECT_EQ(Drawing->Trace.last(), c.Collected);
        // Attributes attach to the block object without linking (the link goes with the lists).
        EXPECT_TRUE(Drawing->Trace.contains("AttachTextToBlockAttribute(" + c.Attributes.back().Xdata.section(';', 0, 0).mid(3) +
                                            ",False,1A1," + Drawing->Objects.last() + ")"));
        Ms->Clear();
    }
}

TEST_F(CadDrawEntitiesTest, ComplexStandsForItsLastMembersObject)
{
    auto complex = std::make_shared<CmComplexEntity>();
    Ms->AddObj(complex, true);
    complex->Set_XDataString(QStringLiteral("C=1"));
    auto a = complex->Get_Members()->AddCircle(DrawEntsP(0, 0), 1);
    a->Set_XDataString(QStringLiteral("A=1"));
    auto b = complex->Get_Members()->AddCircle(DrawEntsP(0, 0), 2);
    b->Set_XDataString(QStringLiteral("B=1"));

    TCadDrawCounts counts = DrawEntitiesByCommands(Ms);
    // The complex counts as one entity; its two circles do not add to the count.
    EXPECT_EQ(counts.Drawn, 1);
    EXPECT_EQ(a->Get_Handle(), QStringLiteral("1A1"));
    EXPECT_EQ(b->Get_Handle(), QStringLiteral("1A2"));
    EXPECT_EQ(complex->Get_Handle(), QStringLiteral("1A2"));
    // The members' data is written at once, onto their own objects, even while the collection is
    // being drawn. The complex's own C=1 goes with the collected pass, so Xdata still shows B=1
    // for 1A2.
    EXPECT_EQ(Drawing->Xdata.value("1A1"), QStringLiteral("A=1"));
    EXPECT_EQ(Drawing->Xdata.value("1A2"), QStringLiteral("B=1"));
    EXPECT_EQ(Drawing->Trace.last(), QStringLiteral("SetCadXdataStrings(ARVEX,[1A2],[C=1])"));

    // A member that fails leaves the complex without the object of another.
    Use(DrawEntsColumns[0]);
    // The model is not cleared, so the same complex is drawn again. A new handle replaces the 1A2
    // of the first round to show whether it changes.
    complex->Set_Handle(QStringLiteral("DXF9"));
    Drawing->FailRoutine = QStringLiteral("DrawCadCircle");
    counts = DrawEntitiesByCommands(Ms);
    EXPECT_EQ(counts.Failed, 1);
    EXPECT_EQ(complex->Get_Handle(), QStringLiteral("DXF9"));
    // Batch mode ending is the last call, so no collected pass follows and C=1 is not written to
    // any object.
    EXPECT_EQ(Drawing->Trace.last(), QStringLiteral("SetCadBatchMode(False)"));
}

} // namespace
