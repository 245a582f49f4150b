// What a drawing holds survives our reader and writer: splines followed along their curve, text
// alignments with their second point, attributes under their block reference, the global
// linetype scale, and an honest count of what is passed over.
#include "CadModelDxfReader.h"
#include "CadModelDxfWriter.h"
#include "CadModelImplDocument.h"
#include "DxfTestSupport.h"
#include "InvariantNumbers.h"
#include "KeyValueString.h"
#include "TestSupport.h"
#include "XDataStringTools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>

namespace {

std::string Wrap(const std::string &aEntities, const std::string &aHeader = std::string(),
                 const std::string &aBlocks = std::string())
{
    std::string s;
    if (!aHeader.empty())
        s += "0\nSECTION\n2\nHEADER\n" + aHeader + "0\nENDSEC\n";
    if (!aBlocks.empty())
        s += "0\nSECTION\n2\nBLOCKS\n" + aBlocks + "0\nENDSEC\n";
    return s + "0\nSECTION\n2\nENTITIES\n" + aEntities + "0\nENDSEC\n0\nEOF\n";
}

struct TDrawing
{
    std::shared_ptr<CmDocument> Doc = CmDocument::Create();
    std::shared_ptr<TCadModelDxfReader> Reader = TCadModelDxfReader::Create(Doc);

    explicit TDrawing(const std::string &aData) { Reader->ReadDXFData(aData, QStringLiteral("mem.dxf")); }
    std::shared_ptr<ICadModelEntities> Ms() const { return Doc->Get_ModelSpace(); }

    /// What the writer makes of the document, as groups.
    std::vector<dxftest::TGroup> Written() const
    {
        QTemporaryDir dir;
        EXPECT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("out.dxf"));
        TCadModelDxfWriter writer(Doc);
        EXPECT_TRUE(writer.WriteFile(path)) << writer.LastError().toStdString();
        return dxftest::Groups(dxftest::ReadAll(path));
    }
};

std::string Num(double v)
{
    return InvariantFloatToStr(v).toStdString();
}

std::string SplineGroups(int aFlags, int aDegree, const std::vector<double> &aKnots,
                         const std::vector<std::array<double, 2>> &aControl, const std::vector<double> &aWeights,
                         const std::vector<std::array<double, 2>> &aFit)
{
    std::string s = "0\nSPLINE\n8\nKrzywe\n100\nAcDbSpline\n70\n" + std::to_string(aFlags) + "\n71\n"
                    + std::to_string(aDegree) + "\n72\n" + std::to_string(aKnots.size()) + "\n73\n"
                    + std::to_string(aControl.size()) + "\n74\n" + std::to_string(aFit.size()) + "\n";
    for (double k : aKnots)
        s += "40\n" + Num(k) + "\n";
    for (double w : aWeights)
        s += "41\n" + Num(w) + "\n";
    for (const auto &c : aControl)
        s += "10\n" + Num(c[0]) + "\n20\n" + Num(c[1]) + "\n30\n0.0\n";
    for (const auto &c : aFit)
        s += "11\n" + Num(c[0]) + "\n21\n" + Num(c[1]) + "\n31\n0.0\n";
    return s;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// SPLINE
// ---------------------------------------------------------------------------------------------

// A spline is a polyline of the spline kind that follows the curve: every vertex on the curve,
// every chord within a thousandth of the spline's extent of it.
TEST(DxfSpline, FollowsTheCurveOfItsControlPointsKnotsAndWeights)
{
    const double h = std::sqrt(0.5);
    // Cubic Bezier (0,0) (1,2) (3,2) (4,0): the distance to it, by a fine search over t.
    auto bezierOff = [](double x, double y) {
        auto at = [](double t) {
            const double u = 1 - t;
            return std::array<double, 2>{3 * u * u * t * 1 + 3 * u * t * t * 3 + t * t * t * 4,
                                         3 * u * u * t * 2 + 3 * u * t * t * 2};
        };
        auto off = [&](double t) { const auto p = at(t); return std::hypot(p[0] - x, p[1] - y); };
        double best = 0;
        for (int i = 1; i <= 2000; ++i)
            if (off(i / 2000.0) < off(best))
                best = i / 2000.0;
        double lo = std::max(0.0, best - 1 / 2000.0), hi = std::min(1.0, best + 1 / 2000.0);
        for (int i = 0; i < 200; ++i) {
            const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
            (off(a) < off(b) ? hi : lo) = off(a) < off(b) ? b : a;
        }
        return off((lo + hi) / 2);
    };
    struct Case
    {
        const char *Name;
        std::string Groups;
        std::function<double(double, double)> Off; // how far a point lies from the true curve
        double Tolerance;
        std::array<double, 2> Start, End;
        bool Closed;
    };
    const Case cases[] = {
        {"rational quarter circle",
         SplineGroups(8, 2, {0, 0, 0, 1, 1, 1}, {{1, 0}, {1, 1}, {0, 1}}, {1, h, 1}, {}),
         [](double x, double y) { return std::fabs(std::hypot(x, y) - 1.0); }, std::sqrt(2.0) / 1000, {1, 0}, {0, 1}, false},
        {"cubic Bezier",
         SplineGroups(8, 3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {1, 2}, {3, 2}, {4, 0}}, {}, {}),
         bezierOff, std::hypot(4.0, 2.0) / 1000, {0, 0}, {4, 0}, false},
        // Fit points as well: the control points define the curve.
        {"rational full circle, closed, with fit points",
         SplineGroups(11, 2, {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4},
                      {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}},
                      {1, h, 1, h, 1, h, 1, h, 1}, {{1, 0}, {0, 1}}),
         [](double x, double y) { return std::fabs(std::hypot(x, y) - 1.0); }, std::sqrt(8.0) / 1000, {1, 0}, {1, -0.0}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TDrawing d(Wrap(c.Groups));
        ASSERT_EQ(d.Ms()->Get_Count(), 1);
        const auto poly = std::dynamic_pointer_cast<ICadModelPolylineEntity>(d.Ms()->Item(0));
        ASSERT_TRUE(poly);
        EXPECT_EQ(poly->Get_PolyType(), DxfSplinePolyType);
        EXPECT_EQ(poly->Get_LayerName(), QStringLiteral("Krzywe"));
        EXPECT_EQ(poly->Get_Closed(), c.Closed);
        const int n = poly->Get_VertexCount();
        ASSERT_GT(n, 4);
        EXPECT_NEAR(poly->Get_Vertex(0).X, c.Start[0], 1e-12);
        EXPECT_NEAR(poly->Get_Vertex(0).Y, c.Start[1], 1e-12);
        if (!c.Closed) {
            EXPECT_NEAR(poly->Get_Vertex(n - 1).X, c.End[0], 1e-12);
            EXPECT_NEAR(poly->Get_Vertex(n - 1).Y, c.End[1], 1e-12);
        }
        const int segments = c.Closed ? n : n - 1;
        for (int i = 0; i < segments; ++i) {
            const TCadPoint3D a = poly->Get_Vertex(i), b = poly->Get_Vertex((i + 1) % n);
            EXPECT_LE(c.Off(a.X, a.Y), 1e-9) << "vertex " << i;
            EXPECT_LE(c.Off((a.X + b.X) / 2, (a.Y + b.Y) / 2), c.Tolerance) << "chord " << i;
        }
        // Not a vertex per control point: the curve, not its frame.
        for (int i = 0; i < n; ++i)
            EXPECT_FALSE(std::fabs(poly->Get_Vertex(i).X) == 1 && std::fabs(poly->Get_Vertex(i).Y) == 1);
    }
}

// Broken definitions make no coordinate up: the curve still runs from the first control point to
// the last, inside their box, and the read goes on.
TEST(DxfSpline, ABrokenDefinitionStillRunsFromItsFirstControlPointToItsLast)
{
    const std::vector<std::array<double, 2>> cv{{0, 0}, {10, 20}, {30, 20}, {40, 0}, {50, 10}};
    struct Case
    {
        const char *Name;
        int Degree;
        std::vector<double> Knots, Weights;
    };
    const Case cases[] = {
        {"no knots", 3, {}, {}},
        {"too few knots", 3, {0, 0, 0, 0, 1, 1, 1, 1}, {}},
        {"knots going back", 3, {0, 0, 0, 0, 2, 1, 1, 1, 1}, {}},
        {"all knots equal", 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {}},
        {"degree 0", 0, {}, {}},
        {"degree above the control points", 99, {}, {}},
        {"a weight of 0", 3, {0, 0, 0, 0, 1, 2, 2, 2, 2}, {1, 0, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TDrawing d(Wrap(SplineGroups(0, c.Degree, c.Knots, cv, c.Weights, {}) + "0\nPOINT\n10\n1\n20\n2\n"));
        ASSERT_EQ(d.Ms()->Get_Count(), 2);
        const auto poly = std::dynamic_pointer_cast<ICadModelPolylineEntity>(d.Ms()->Item(0));
        ASSERT_TRUE(poly);
        const int n = poly->Get_VertexCount();
        ASSERT_GE(n, 2);
        EXPECT_LT(n, 5000);
        EXPECT_NEAR(poly->Get_Vertex(0).X, 0.0, 1e-9);
        EXPECT_NEAR(poly->Get_Vertex(n - 1).X, 50.0, 1e-9);
        EXPECT_NEAR(poly->Get_Vertex(n - 1).Y, 10.0, 1e-9);
        for (int i = 0; i < n; ++i) {
            const TCadPoint3D v = poly->Get_Vertex(i);
            EXPECT_TRUE(v.X >= -1e-9 && v.X <= 50 + 1e-9 && v.Y >= -1e-9 && v.Y <= 20 + 1e-9) << i;
        }
    }
}

TEST(DxfSpline, AFitPointSplinePassesThroughItsFitPoints)
{
    const std::vector<std::array<double, 2>> fit{{0, 0}, {10, 5}, {20, 0}, {30, 5}};
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        TDrawing d(Wrap(SplineGroups(closed ? 1 : 0, 3, {}, {}, {}, fit)));
        ASSERT_EQ(d.Ms()->Get_Count(), 1);
        const auto poly = std::dynamic_pointer_cast<ICadModelPolylineEntity>(d.Ms()->Item(0));
        ASSERT_TRUE(poly);
        EXPECT_EQ(poly->Get_PolyType(), DxfSplinePolyType);
        EXPECT_EQ(poly->Get_Closed(), closed);
        // A smooth curve: more vertices than fit points, each fit point one of them, in order.
        EXPECT_GT(poly->Get_VertexCount(), int(fit.size()) * 3);
        int next = 0;
        for (int i = 0; i < poly->Get_VertexCount() && next < int(fit.size()); ++i) {
            const TCadPoint3D v = poly->Get_Vertex(i);
            if (v.X == fit[size_t(next)][0] && v.Y == fit[size_t(next)][1])
                ++next;
        }
        EXPECT_EQ(next, int(fit.size()));
        // Between fit points the curve bends: the vertex after the first leaves the chord.
        const TCadPoint3D second = poly->Get_Vertex(1);
        EXPECT_GT(std::fabs(second.Y - second.X * 0.5), 1e-3);
        // An open curve ends at its last fit point; a closed one goes on back to its first.
        const TCadPoint3D last = poly->Get_Vertex(poly->Get_VertexCount() - 1);
        EXPECT_EQ(last.X == 30.0 && last.Y == 5.0, !closed);
    }
}

// What the reader makes of a spline, the writer writes as a SPLINE, and reading that gives the
// same polyline back, vertex for vertex.
TEST(DxfSpline, ASplineKindPolylineIsWrittenAsASplineAndReadsBackTheSame)
{
    const double h = std::sqrt(0.5);
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        const std::string groups =
            closed ? SplineGroups(1, 1, {}, {}, {}, {{0, 0}, {4, 0}, {4, 3}})
                   : SplineGroups(0, 2, {0, 0, 0, 1, 1, 1}, {{1, 0}, {1, 1}, {0, 1}}, {1, h, 1}, {});
        TDrawing d(Wrap(groups));
        const auto first = std::dynamic_pointer_cast<ICadModelPolylineEntity>(d.Ms()->Item(0));
        ASSERT_TRUE(first);
        const auto written = d.Written();
        const auto splines = dxftest::Objects(written, "SPLINE");
        ASSERT_EQ(splines.size(), 1u);
        EXPECT_TRUE(dxftest::Objects(written, "POLYLINE").empty());
        EXPECT_TRUE(dxftest::Objects(written, "LWPOLYLINE").empty());
        EXPECT_EQ(dxftest::Value(splines[0], " 70").trimmed(), closed ? "1" : "0");
        EXPECT_EQ(dxftest::Value(splines[0], "8"), "Krzywe");

        QByteArray bytes;
        for (const auto &g : written)
            bytes += g.Code + "\r\n" + g.Value + "\r\n";
        TDrawing again(bytes.toStdString());
        ASSERT_EQ(again.Ms()->Get_Count(), 1);
        const auto back = std::dynamic_pointer_cast<ICadModelPolylineEntity>(again.Ms()->Item(0));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Get_PolyType(), DxfSplinePolyType);
        EXPECT_EQ(back->Get_Closed(), closed);
        ASSERT_EQ(back->Get_VertexCount(), first->Get_VertexCount());
        for (int i = 0; i < back->Get_VertexCount(); ++i) {
            EXPECT_NEAR(back->Get_Vertex(i).X, first->Get_Vertex(i).X, 1e-8) << i;
            EXPECT_NEAR(back->Get_Vertex(i).Y, first->Get_Vertex(i).Y, 1e-8) << i;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// TEXT alignment
// ---------------------------------------------------------------------------------------------

// Every 72/73 pair is kept as the model's alignment and written back as the same pair, with the
// second point where the text's alignment puts it.
TEST(DxfTextAlignment, EveryAlignmentIsKeptAndWrittenBackWithItsSecondPoint)
{
    struct Case
    {
        int H, V;       // groups 72 and 73 as read
        int Alignment;  // the model's value
        double X, Y;    // insertion point of the model
        double Rotation; // degrees
    };
    // The text's first point is (1, 0), its second (11, 0): on the X axis, as texts often stand.
    const Case cases[] = {
        {0, 0, 0, 1, 0, 0},   {1, 0, 1, 11, 0, 0},  {2, 0, 2, 11, 0, 0},  {3, 0, 3, 1, 0, 0},
        {4, 0, 4, 11, 0, 0},  {5, 0, 5, 1, 0, 0},   {0, 3, 6, 11, 0, 0},  {1, 3, 7, 11, 0, 0},
        {2, 3, 8, 11, 0, 0},  {0, 2, 9, 11, 0, 0},  {1, 2, 10, 11, 0, 0}, {2, 2, 11, 11, 0, 0},
        {0, 1, 12, 11, 0, 0}, {1, 1, 13, 11, 0, 0}, {2, 1, 14, 11, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "72=" << c.H << " 73=" << c.V);
        const std::string text = "0\nTEXT\n8\nOpisy\n10\n1\n20\n0\n30\n0\n40\n2.5\n1\nDz. 12/3\n72\n"
                                 + std::to_string(c.H) + "\n11\n11\n21\n0\n31\n0\n100\nAcDbText\n73\n"
                                 + std::to_string(c.V) + "\n";
        TDrawing d(Wrap(text));
        ASSERT_EQ(d.Ms()->Get_Count(), 1);
        const auto t = std::dynamic_pointer_cast<ICadModelTextEntity>(d.Ms()->Item(0));
        ASSERT_TRUE(t);
        EXPECT_EQ(t->Get_Alignment(), c.Alignment);
        EXPECT_DOUBLE_EQ(t->Get_InsertionPoint().X, c.X);
        EXPECT_DOUBLE_EQ(t->Get_InsertionPoint().Y, c.Y);
        EXPECT_NEAR(t->Get_Rotation(), c.Rotation, 1e-12);

        const auto texts = dxftest::Objects(d.Written(), "TEXT");
        ASSERT_EQ(texts.size(), 1u);
        const auto &w = texts[0];
        auto group = [&w](const char *aCode) {
            return dxftest::Has(w, aCode) ? dxftest::Value(w, aCode).trimmed().toInt() : 0;
        };
        EXPECT_EQ(group(" 72"), c.H);
        EXPECT_EQ(group(" 73"), c.V);
        // Aligned and fitted texts run from their first point to their second; all others but
        // left stand at their second point.
        if (c.Alignment != 0) {
            EXPECT_DOUBLE_EQ(dxftest::Value(w, " 11").toDouble(), 11.0);
            EXPECT_DOUBLE_EQ(dxftest::Value(w, " 21").toDouble(), 0.0);
        }
        EXPECT_DOUBLE_EQ(dxftest::Value(w, " 10").toDouble(), c.X);
        // The baseline length is the text's own geometry, not extended data.
        EXPECT_FALSE(dxftest::Has(w, "1001"));
    }
}

TEST(DxfTextAlignment, AFittedTextTurnedByItsPointsKeepsItsDirection)
{
    TDrawing d(Wrap("0\nTEXT\n10\n0\n20\n0\n40\n1\n1\nABC\n72\n5\n11\n3\n21\n4\n"));
    const auto t = std::dynamic_pointer_cast<ICadModelTextEntity>(d.Ms()->Item(0));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Get_Alignment(), 5);
    EXPECT_NEAR(t->Get_Rotation(), std::atan2(4.0, 3.0), 1e-12);
    const auto w = dxftest::Objects(d.Written(), "TEXT");
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NEAR(dxftest::Value(w[0], " 11").toDouble(), 3.0, 1e-7);
    EXPECT_NEAR(dxftest::Value(w[0], " 21").toDouble(), 4.0, 1e-7);
}

// ---------------------------------------------------------------------------------------------
// Attributes
// ---------------------------------------------------------------------------------------------

namespace {

const std::string kPointBlock = "0\nBLOCK\n8\n0\n2\nPUNKT\n70\n2\n10\n0\n20\n0\n"
                                "0\nCIRCLE\n8\n0\n10\n0\n20\n0\n40\n0.5\n"
                                "0\nATTDEF\n8\n0\n10\n1\n20\n1\n40\n1\n1\n\n3\nNumer?\n2\nNR\n70\n0\n"
                                "0\nDIMENSION\n8\n0\n"
                                "0\nENDBLK\n";

std::string PointWithAttributes(const std::string &aLayer, double aX, const std::string &aNumber)
{
    const std::string x = Num(aX);
    return "0\nINSERT\n5\nA1\n8\n" + aLayer + "\n66\n1\n2\nPUNKT\n10\n" + x + "\n20\n5\n"
           "0\nATTRIB\n5\nA2\n8\nNumery\n62\n3\n10\n" + x + "\n20\n6\n40\n1.5\n50\n30\n1\n" + aNumber
           + "\n72\n1\n11\n" + x + "\n21\n6\n100\nAcDbAttribute\n2\nNR\n70\n0\n74\n2\n"
           "0\nATTRIB\n8\nNumery\n10\n" + x + "\n20\n4\n40\n1\n1\nZażółć\n2\nOPIS\n70\n1\n"
           // a multi-line attribute's copy of itself as an MTEXT, which is not the attribute
           "101\nEmbedded Object\n10\n999\n20\n999\n40\n9\n1\ninny\n"
           "0\nSEQEND\n8\n" + aLayer + "\n";
}

} // namespace

TEST(DxfAttributes, AttribsStayUnderTheirBlockReferenceAndAreWrittenBack)
{
    const std::string loose = "0\nATTRIB\n8\nLuzne\n10\n0\n20\n0\n40\n1\n1\nsam\n2\nX\n";
    TDrawing d(Wrap(PointWithAttributes("Punkty osnowy", 10, "1024") + "0\nDIMENSION\n8\n0\n" + loose
                        + "0\nSEQEND\n8\n0\n",
                    "9\n$ACADVER\n1\nAC1021\n", kPointBlock));
    // The reference and the loose attribute (kept as a text); no attribute beside its reference.
    ASSERT_EQ(d.Ms()->Get_Count(), 2);
    const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(d.Ms()->Item(0));
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->Get_Handle(), QStringLiteral("A1"));
    EXPECT_EQ(symbol->Get_LayerName(), QStringLiteral("Punkty osnowy"));
    ASSERT_TRUE(symbol->HasAttributes());
    const auto attributes = symbol->GetAttributes();
    ASSERT_EQ(attributes->Get_Count(), 2);
    const auto number = std::dynamic_pointer_cast<ICadModelTextEntity>(attributes->Item(0));
    const auto note = std::dynamic_pointer_cast<ICadModelTextEntity>(attributes->Item(1));
    ASSERT_TRUE(number && note);
    EXPECT_EQ(KvGetValue(number->Get_XDataString(), QStringLiteral("AT")), QStringLiteral("NR"));
    EXPECT_EQ(number->Get_TextString(), QStringLiteral("1024"));
    EXPECT_EQ(number->Get_Handle(), QStringLiteral("A2"));
    EXPECT_EQ(number->Get_LayerName(), QStringLiteral("Numery"));
    EXPECT_EQ(number->Get_Color(), 3);
    EXPECT_DOUBLE_EQ(number->Get_Height(), 1.5);
    EXPECT_NEAR(number->Get_Rotation(), std::numbers::pi / 6, 1e-12);
    EXPECT_EQ(number->Get_Alignment(), 10);
    EXPECT_EQ(KvGetValue(note->Get_XDataString(), QStringLiteral("AT")), QStringLiteral("OPIS"));
    EXPECT_EQ(note->Get_TextString(), QStringLiteral("Zażółć"));
    EXPECT_DOUBLE_EQ(note->Get_InsertionPoint().Y, 4.0);
    EXPECT_DOUBLE_EQ(note->Get_Height(), 1.0);
    EXPECT_EQ(symbol->GetAttrString(false).count(QStringLiteral("=1024")), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelTextEntity>(d.Ms()->Item(1))->Get_TextString(), QStringLiteral("sam"));
    // Passed over: the DIMENSIONs, the one in the block too, and the ATTDEF; the ATTRIBs and
    // SEQENDs are part of what was read.
    const std::map<QString, int> skipped{{QStringLiteral("ATTDEF"), 1}, {QStringLiteral("DIMENSION"), 2}};
    EXPECT_EQ(d.Reader->SkippedEntityKinds(), skipped);

    const auto written = d.Written();
    std::vector<dxftest::TGroup> entities;
    bool inEntities = false;
    for (size_t i = 0; i < written.size(); ++i) {
        if (written[i].CodeInt() == 2 && written[i].Value == "ENTITIES")
            inEntities = true;
        else if (inEntities && written[i].CodeInt() == 0 && written[i].Value == "ENDSEC")
            break;
        else if (inEntities)
            entities.push_back(written[i]);
    }
    QStringList kinds;
    for (const auto &g : entities)
        if (g.CodeInt() == 0)
            kinds << QString::fromLatin1(g.Value);
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("INSERT"), QStringLiteral("ATTRIB"), QStringLiteral("ATTRIB"),
                                  QStringLiteral("SEQEND"), QStringLiteral("TEXT")}));
    const auto insert = dxftest::Objects(entities, "INSERT");
    ASSERT_EQ(insert.size(), 1u);
    EXPECT_EQ(dxftest::Value(insert[0], "66").trimmed(), "1");
    const auto attribs = dxftest::Objects(entities, "ATTRIB");
    ASSERT_EQ(attribs.size(), 2u);
    EXPECT_EQ(dxftest::Value(attribs[0], "2"), "NR");
    EXPECT_EQ(dxftest::Value(attribs[0], "1"), "1024");
    EXPECT_EQ(dxftest::Value(attribs[0], "8"), "Numery");
    EXPECT_EQ(dxftest::Value(attribs[0], "70").trimmed(), "0");
    EXPECT_EQ(dxftest::Value(attribs[0], " 72").trimmed(), "1");
    EXPECT_EQ(dxftest::Value(attribs[0], " 74").trimmed(), "2");
    EXPECT_EQ(dxftest::Value(attribs[1], "2"), "OPIS");
    EXPECT_EQ(dxftest::Value(attribs[1], "70").trimmed(), "1"); // invisible stays invisible
    const auto seqend = dxftest::Objects(entities, "SEQEND");
    ASSERT_EQ(seqend.size(), 1u);
    EXPECT_EQ(dxftest::Value(seqend[0], "8"), "Punkty osnowy");
}

// The whole extended-data string of an attribute, not only its tag: what the general key-value
// routine makes of the data the ATTRIB brings (none, or ours under ARVEX), its tag and flags.
TEST(DxfAttributes, AnAttributeKeepsItsDataTaggedAsTheKeyValueRoutineTagsIt)
{
    struct Case
    {
        std::string Tag;
        int Flags;
        std::string OurData; // groups under ARVEX, or none
    };
    const Case cases[] = {
        {"NR", 0, ""},
        {"", 0, ""},
        {"A;B=C(D)", 0, ""},
        {"OPIS", 9, ""},
        {"NR", 0, "1001\nARVEX\n1000\nID=7\n"},
        {"NR", 8, "1001\nARVEX\n1000\nAT=STARY\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Tag + " " + std::to_string(c.Flags) + " " + c.OurData);
        const std::string entities = "0\nINSERT\n8\n0\n66\n1\n2\nPUNKT\n10\n1\n20\n2\n"
                                     "0\nATTRIB\n8\n0\n10\n1\n20\n2\n40\n1\n1\n7\n2\n" + c.Tag + "\n70\n"
                                     + std::to_string(c.Flags) + "\n" + c.OurData + "0\nSEQEND\n8\n0\n";
        TDrawing d(Wrap(entities, std::string(), kPointBlock));
        ASSERT_EQ(d.Ms()->Get_Count(), 1);
        const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(d.Ms()->Item(0));
        ASSERT_TRUE(symbol && symbol->HasAttributes());
        ASSERT_EQ(symbol->GetAttributes()->Get_Count(), 1);
        QString expected;
        if (!c.OurData.empty())
            expected = GroupCodesToXData({QStringLiteral("1000")},
                                         {QString::fromStdString(c.OurData).section(QLatin1Char('\n'), 3, 3)});
        KvSetValue(expected, QStringLiteral("AT"), QString::fromStdString(c.Tag));
        if (c.Flags != 0)
            KvSetValue(expected, DxfAttribFlagsKey(), QString::number(c.Flags));
        EXPECT_EQ(symbol->GetAttributes()->Item(0)->Get_XDataString(), expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Header
// ---------------------------------------------------------------------------------------------

TEST(DxfHeader, TheGlobalLinetypeScaleIsKeptInTheDocumentAndWrittenBack)
{
    struct Case
    {
        std::string Header;
        double Expected;
    };
    const Case cases[] = {
        {"9\n$LTSCALE\n40\n2.5\n", 2.5},
        {"9\n$ACADVER\n1\nAC1015\n", 1.0}, // none given
        {"9\n$LTSCALE\n40\n-3\n", 1.0},    // no scale
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Header);
        TDrawing d(Wrap("0\nPOINT\n10\n1\n20\n1\n", c.Header));
        EXPECT_DOUBLE_EQ(d.Doc->GetVariable(QStringLiteral("LTSCALE")).toDouble(), c.Expected);
        const auto written = d.Written();
        bool found = false;
        for (size_t i = 0; i + 1 < written.size(); ++i) {
            if (written[i].Value == "$LTSCALE") {
                found = true;
                EXPECT_DOUBLE_EQ(written[i + 1].Value.toDouble(), c.Expected);
            }
        }
        EXPECT_TRUE(found);
    }
    // A later read without the variable does not keep the earlier file's scale.
    TDrawing d(Wrap("0\nPOINT\n10\n1\n20\n1\n", "9\n$LTSCALE\n40\n4\n"));
    d.Reader->ReadDXFData(Wrap("0\nPOINT\n10\n1\n20\n1\n"), QStringLiteral("mem.dxf"));
    EXPECT_DOUBLE_EQ(d.Doc->GetVariable(QStringLiteral("LTSCALE")).toDouble(), 1.0);
}

// ---------------------------------------------------------------------------------------------
// Open and save a drawing of every kind, made by ezdxf
// ---------------------------------------------------------------------------------------------

// ezdxf makes a drawing with every kind the model holds and Polish layer names; we read it and
// write it; ezdxf's plain reader opens what we wrote, and per kind what came back is what went
// in, or the kind was reported as passed over.
TEST(DxfRoundTrip, EveryKindComesBackFromOpenAndSaveOrIsReported)
{
    const QString python = dxftest::PythonWithEzdxf();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with ezdxf (Debian package python3-ezdxf) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = testsupport::DataPath(QStringLiteral("cadmodel/dxf/keep_roundtrip.py"));
    const QString source = dir.filePath(QStringLiteral("wszystko.dxf"));
    const QString saved = dir.filePath(QStringLiteral("zapisany.dxf"));
    QProcess make;
    make.start(python, {script, QStringLiteral("make"), source});
    ASSERT_TRUE(make.waitForFinished(120000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

    auto doc = CmDocument::Create();
    TCadModelDxfReader reader(doc);
    reader.ReadDXF(source);
    const std::map<QString, int> skipped = reader.SkippedEntityKinds();
    TCadModelDxfWriter writer(doc);
    ASSERT_TRUE(writer.WriteFile(saved)) << writer.LastError().toStdString();

    QProcess compare;
    compare.start(python, {script, QStringLiteral("compare"), source, saved});
    ASSERT_TRUE(compare.waitForFinished(120000));
    ASSERT_EQ(compare.exitCode(), 0) << "ezdxf refuses what we wrote: " << compare.readAllStandardError().toStdString();
    const QJsonObject result = QJsonDocument::fromJson(compare.readAllStandardOutput()).object();
    EXPECT_TRUE(result.value(QStringLiteral("audit")).toArray().isEmpty())
        << QJsonDocument(result.value(QStringLiteral("audit")).toArray()).toJson().toStdString();
    EXPECT_DOUBLE_EQ(result.value(QStringLiteral("ltscale")).toDouble(), 2.5);
    const QJsonObject kinds = result.value(QStringLiteral("kinds")).toObject();

    struct Case
    {
        const char *Kind;
        int Count;     // entities of the kind in the drawing
        bool Reported; // passed over and reported, not written
    };
    const Case cases[] = {
        {"LINE", 1, false},  {"POINT", 1, false},     {"CIRCLE", 1, false}, {"ARC", 1, false},
        {"ELLIPSE", 1, false}, {"LWPOLYLINE", 1, false}, {"POLYLINE", 2, false}, {"TEXT", 8, false},
        {"MTEXT", 1, false}, {"INSERT", 3, false},    {"HATCH", 2, false},  {"SPLINE", 3, false},
        {"DIMENSION", 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Kind);
        const QJsonObject k = kinds.value(QLatin1String(c.Kind)).toObject();
        EXPECT_EQ(k.value(QStringLiteral("in")).toInt(), c.Count);
        if (c.Reported) {
            const auto it = skipped.find(QLatin1String(c.Kind));
            EXPECT_TRUE(it != skipped.end() && it->second == c.Count);
            EXPECT_EQ(k.value(QStringLiteral("out")).toInt(), 0);
        } else {
            EXPECT_EQ(k.value(QStringLiteral("kept")).toInt(), c.Count)
                << QJsonDocument(k.value(QStringLiteral("detail")).toArray()).toJson().toStdString();
            EXPECT_FALSE(skipped.contains(QLatin1String(c.Kind)));
        }
    }
    // Nothing else passed over but the attribute definition of the point block, and nothing
    // written that was not in the drawing (no attribute as a loose text).
    const std::map<QString, int> expected{{QStringLiteral("ATTDEF"), 1}, {QStringLiteral("DIMENSION"), 1}};
    EXPECT_EQ(skipped, expected);
    EXPECT_TRUE(result.value(QStringLiteral("unmatched_out")).toArray().isEmpty())
        << QJsonDocument(result.value(QStringLiteral("unmatched_out")).toArray()).toJson().toStdString();
}
