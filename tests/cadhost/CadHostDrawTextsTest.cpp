// The link's texts drawn into the CAD host: a randomized table of texts on each road puts every text
// at the easting and northing asked for (the two ranges far apart, so that swapped axes show), with
// its alignment, width factor, rotation and mask, and LastCreatedHandle naming it; the saved drawing
// is read back with python3-ezdxf. Texts that the command line would run arrive as texts and run
// nothing.
#include "CadDrawTexts.h"

#include "CadActiveProps.h"
#include "CadActiveSettings.h"
#include "CadDrawLines.h"
#include "CadHostTestSupport.h"
#include "CadModelIntf.h"
#include "../cadmodel/DxfTestSupport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <numbers>
#include <random>

using namespace cadhosttest;

namespace {

// What ezdxf reads of the saved drawing's texts, by handle: kind, text, insertion point, height,
// width factor, rotation, TEXT's alignments or MTEXT's attachment point, MTEXT's fill.
const char *const ReadTexts = R"(
import json, sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
out = {'order': [], 'lines': 0}
for e in doc.modelspace():
    t = e.dxftype()
    if t not in ('TEXT', 'MTEXT'):
        out['lines'] += 1
        continue
    h = e.dxf.handle
    out['order'].append(h)
    d = {'kind': t, 'x': e.dxf.insert[0], 'y': e.dxf.insert[1], 'rotation': e.dxf.get('rotation', 0.0)}
    if t == 'TEXT':
        d['text'] = e.dxf.text
        d['height'] = e.dxf.height
        d['width'] = e.dxf.get('width', 1.0)
        d['halign'] = e.dxf.get('halign', 0)
        d['valign'] = e.dxf.get('valign', 0)
        if d['halign'] or d['valign']:
            d['x'] = e.dxf.align_point[0]
            d['y'] = e.dxf.align_point[1]
    else:
        d['text'] = e.plain_text()
        d['height'] = e.dxf.char_height
        d['attachment'] = e.dxf.get('attachment_point', 1)
        d['fill'] = e.dxf.get('bg_fill', 0)
    out[h] = d
print(json.dumps(out))
)";

// The justification codes a caller gives, and how a TEXT carries them (group 72, group 73) and an
// MTEXT (group 71).
struct TJustification {
    int Code;
    int Horizontal;
    int Vertical;
    int Attachment;
};
const TJustification Justifications[] = {{0, 0, 0, 0},   {1, 1, 0, 8},   {2, 2, 0, 9},  {6, 0, 3, 1},
                                         {7, 1, 3, 2},   {8, 2, 3, 3},   {9, 0, 2, 4},  {10, 1, 2, 5},
                                         {11, 2, 2, 6},  {12, 0, 1, 7},  {13, 1, 1, 8}, {14, 2, 1, 9}};

struct TPlacedText {
    QString Text;
    double Northing, Easting;
    TJustification Justification;
    double WidthFactor;
    double Angle; ///< clockwise degrees
    bool Mask;
    QString Handle;
};

double DegreesMod360(double aDegrees)
{
    double d = std::fmod(aDegrees, 360.0);
    if (d < 0)
        d += 360;
    if (d > 359.9999999)
        d -= 360;
    return d;
}

class CadHostDrawTextsTest : public CadHostTest
{
protected:
    void UseTextColumn(THostColumn aColumn)
    {
        UseColumn(aColumn);
        ResetCadActiveSettingsCache();
        CachedStyleHeight = -1;
        CadActiveAngle = 0;
        LastCreatedHandle.clear();
    }

    QJsonObject SavedTexts()
    {
        const QString path = TempFolder + QStringLiteral("saved.dxf");
        Host->SaveDrawing(path);
        return dxftest::EzdxfScript(QLatin1String(ReadTexts), {path});
    }

    // Draws the texts as the per-entity drawing does: size, angle and justification first, the mask
    // around the text.
    void Draw(std::vector<TPlacedText> &aTexts)
    {
        for (TPlacedText &t : aTexts) {
            SetCadTextSize(2.5, 2.5 * t.WidthFactor, 0);
            CadActiveAngle = t.Angle;
            SetCadTextJustification(t.Justification.Code);
            TextBackgroundMask = t.Mask;
            EXPECT_EQ(DrawCadText(t.Text, t.Northing, t.Easting, 0), 1) << t.Text.toStdString();
            TextBackgroundMask = false;
            t.Handle = LastCreatedHandle;
        }
    }
};

std::vector<TPlacedText> RandomTexts(std::mt19937 &aRandom, int aCount, bool aTyped)
{
    const QStringList words{QStringLiteral("Działka 12/3"), QStringLiteral("Łąka"), QStringLiteral("pkt 1001"),
                            QStringLiteral("ŻÓŁW ĘĆ"), QStringLiteral("A"), QStringLiteral("granica \"B\"")};
    std::uniform_real_distribution<double> northing(5500000, 5600000);
    std::uniform_real_distribution<double> easting(7400000, 7500000);
    std::uniform_int_distribution<int> word(0, int(words.size()) - 1);
    std::uniform_int_distribution<int> justification(0, int(std::size(Justifications)) - 1);
    const double widths[] = {1.0, 0.8, 1.25};
    const double angles[] = {0, 30, 90, 200.5};
    std::uniform_int_distribution<int> pick(0, 2);
    std::uniform_int_distribution<int> angle(0, 3);
    std::vector<TPlacedText> texts;
    for (int i = 0; i < aCount; ++i) {
        TPlacedText t;
        t.Text = words.at(word(aRandom));
        // The typed road places its lines one by one: there, one line each.
        const bool multi = !aTyped && pick(aRandom) == 0;
        if (multi)
            t.Text += QLatin1Char('\r') + words.at(word(aRandom));
        t.Northing = northing(aRandom);
        t.Easting = easting(aRandom);
        t.Justification = Justifications[justification(aRandom)];
        t.WidthFactor = aTyped ? 1.0 : widths[pick(aRandom)];
        t.Angle = angles[angle(aRandom)];
        t.Mask = !aTyped && pick(aRandom) == 0;
        texts.push_back(t);
    }
    return texts;
}

} // namespace

// Automation on AutoCAD and IntelliCAD (with and without point objects) and the typed road over
// DDE: every text at its point, as the justification places it, turned and widened as asked.
TEST_F(CadHostDrawTextsTest, RandomTextsLandWhereAsked)
{
    struct TColumn {
        THostColumn Column;
        QString Product;
        bool PointObjects;
    };
    const TColumn columns[] = {{THostColumn::Acad, QString(), false},
                               {THostColumn::Icad, QString(), false},
                               {THostColumn::Icad, QStringLiteral("GstarCAD"), true},
                               {THostColumn::AcadDde, QString(), false}};
    std::mt19937 random(4812);
    for (const TColumn &column : columns) {
        SCOPED_TRACE(std::string(HostColumnName(column.Column)) + " " + column.Product.toStdString());
        UseTextColumn(column.Column);
        if (!column.Product.isEmpty()) {
            UseColumn(column.Column, column.Product);
            CachedStyleHeight = -1;
        }
        if (column.PointObjects) {
            Host->SetPointObjects(true);
            CadIcadPointObjects = true;
        }
        Host->Drawing()->Set_ActiveFontHeight(2.5);
        const bool typed = column.Column == THostColumn::AcadDde;
        std::vector<TPlacedText> texts = RandomTexts(random, 12, typed);
        Draw(texts);
        const QJsonObject read = SavedTexts();
        const QJsonArray order = read.value(QStringLiteral("order")).toArray();
        ASSERT_EQ(order.size(), qsizetype(texts.size()));
        for (size_t i = 0; i < texts.size(); ++i) {
            const TPlacedText &t = texts[i];
            SCOPED_TRACE(t.Text.toStdString());
            // Over DDE the link cannot know the handle; the texts come in the order drawn.
            const QString handle = typed ? order.at(qsizetype(i)).toString() : t.Handle;
            if (typed) {
                EXPECT_TRUE(t.Handle.isEmpty());
            } else {
                EXPECT_EQ(order.at(qsizetype(i)).toString(), t.Handle);
            }
            const QJsonObject e = read.value(handle).toObject();
            const bool multi = t.Text.contains(QLatin1Char('\r'));
            EXPECT_EQ(e.value(QStringLiteral("kind")).toString(), multi || t.Mask ? QStringLiteral("MTEXT") : QStringLiteral("TEXT"));
            QString expected = t.Text;
            expected.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            EXPECT_EQ(e.value(QStringLiteral("text")).toString(), expected);
            EXPECT_NEAR(e.value(QStringLiteral("x")).toDouble(), t.Easting, 1e-6);
            EXPECT_NEAR(e.value(QStringLiteral("y")).toDouble(), t.Northing, 1e-6);
            if (!typed) {
                EXPECT_NEAR(e.value(QStringLiteral("height")).toDouble(), 2.5, 1e-9);
            }
            // Clockwise degrees asked, counter-clockwise in the drawing.
            EXPECT_NEAR(DegreesMod360(e.value(QStringLiteral("rotation")).toDouble()), DegreesMod360(-t.Angle), 1e-6);
            if (e.value(QStringLiteral("kind")).toString() == QLatin1String("TEXT")) {
                EXPECT_NEAR(e.value(QStringLiteral("width")).toDouble(), t.WidthFactor, 1e-9);
                EXPECT_EQ(e.value(QStringLiteral("halign")).toInt(), t.Justification.Horizontal);
                EXPECT_EQ(e.value(QStringLiteral("valign")).toInt(), t.Justification.Vertical);
            } else {
                if (t.Justification.Code != 0) {
                    EXPECT_EQ(e.value(QStringLiteral("attachment")).toInt(), t.Justification.Attachment);
                }
                EXPECT_EQ(e.value(QStringLiteral("fill")).toInt() & 1, t.Mask ? 1 : 0);
            }
        }
    }
}

// A text the command line would run, typed or through automation that fell back to the typed
// command, arrives as a text; the line drawn before stays.
TEST_F(CadHostDrawTextsTest, UnsafeTextsArriveAsTexts)
{
    const QString erase = QStringLiteral("(command \"_ERASE\" \"_ALL\" \"\")");
    struct TCase {
        THostColumn Column;
        QString Text;
        QStringList Expected; ///< the texts of the drawing afterwards
    };
    const TCase cases[] = {
        {THostColumn::AcadDde, erase, {erase}},
        {THostColumn::Acad, erase, {erase}},
        {THostColumn::AcadDde, QStringLiteral("A\nERASE"), {QStringLiteral("A\nERASE")}},
        {THostColumn::AcadDde, QStringLiteral("!x"), {QStringLiteral("!x")}},
        {THostColumn::AcadDde, QStringLiteral("Pierwszy\r(command \"_ERASE\" \"_ALL\" \"\")"),
         {QStringLiteral("Pierwszy"), erase}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(HostColumnName(c.Column) + (": " + c.Text.toStdString()));
        UseTextColumn(c.Column);
        Host->Drawing()->Set_ActiveFontHeight(2.5);
        Host->Drawing()->Get_ModelSpace()->AddPolyline({TCadPoint3D{0, 0, 0}, TCadPoint3D{10, 10, 0}});
        // Automation refuses the text: the typed command follows.
        if (c.Column == THostColumn::Acad) {
            Host->FailCall(QStringLiteral("ModelSpace.AddText"), 0);
            Host->FailCall(QStringLiteral("ModelSpace.AddMText"), 0);
        }
        EXPECT_EQ(DrawCadText(c.Text, 5600000, 7400000, 0), 1);
        const QJsonObject read = SavedTexts();
        EXPECT_EQ(read.value(QStringLiteral("lines")).toInt(), 1) << Trace(true).join('\n').toStdString();
        QStringList texts;
        for (const QJsonValue handle : read.value(QStringLiteral("order")).toArray())
            texts << read.value(handle.toString()).toObject().value(QStringLiteral("text")).toString();
        EXPECT_EQ(texts, c.Expected) << Trace(true).join('\n').toStdString();
        if (c.Column == THostColumn::Acad) {
            ASSERT_FALSE(read.value(QStringLiteral("order")).toArray().isEmpty());
            EXPECT_EQ(LastCreatedHandle, read.value(QStringLiteral("order")).toArray().last().toString()) << Trace(true).join('\n').toStdString();
        }
    }
}

// MicroStation's key-in road (V8 and V7 over DDE): each text at its point, easting first; a text
// with ";" or a line break goes through the text macro and arrives whole, running nothing.
TEST_F(CadHostDrawTextsTest, UstnKeyinTextsLandWhereAsked)
{
    struct TText {
        QString Text;
        double Northing, Easting;
        QString Expected; ///< as ezdxf reads it
    };
    const TText texts[] = {
        {QStringLiteral("Działka 12/3"), 5512345.25, 7412345.5, QStringLiteral("Działka 12/3")},
        {QStringLiteral("a;mark;undo mark"), 5523456.75, 7423456.125, QStringLiteral("a;mark;undo mark")},
        {QStringLiteral("xy=1,2;\"B\""), 5534567.5, 7434567.25, QStringLiteral("xy=1,2;\"B\"")},
        {QStringLiteral("Pierwszy\rDrugi"), 5545678.0, 7445678.0, QStringLiteral("Pierwszy\nDrugi")},
    };
    for (const THostColumn column : {THostColumn::UstnDde, THostColumn::Ustn7Dde}) {
        SCOPED_TRACE(HostColumnName(column));
        UseTextColumn(column);
        Host->Drawing()->Set_ActiveFontHeight(1.5);
        for (const TText &t : texts)
            EXPECT_EQ(DrawCadText(t.Text, t.Northing, t.Easting, 0), 1) << t.Text.toStdString();
        EXPECT_FALSE(Events().contains(QStringLiteral("Host: undo mark"))) << Events().join('\n').toStdString();
        EXPECT_FALSE(Events().contains(QStringLiteral("Host: undo back")));
        const QJsonObject read = SavedTexts();
        const QJsonArray order = read.value(QStringLiteral("order")).toArray();
        ASSERT_EQ(order.size(), qsizetype(std::size(texts))) << Trace(true).join('\n').toStdString();
        for (qsizetype i = 0; i < order.size(); ++i) {
            const TText &t = texts[i];
            const QJsonObject e = read.value(order.at(i).toString()).toObject();
            EXPECT_EQ(e.value(QStringLiteral("text")).toString(), t.Expected);
            EXPECT_NEAR(e.value(QStringLiteral("x")).toDouble(), t.Easting, 1e-6);
            EXPECT_NEAR(e.value(QStringLiteral("y")).toDouble(), t.Northing, 1e-6);
            EXPECT_NEAR(e.value(QStringLiteral("height")).toDouble(), 1.5, 1e-9);
        }
    }
}

// MicroStation V8's automation members the text road uses: the rotation about z, a text element
// and a text node with its lines, added to the model where asked, turned by the matrix.
TEST_F(CadHostDrawTextsTest, UstnTextElementsByAutomation)
{
    UseTextColumn(THostColumn::UstnCom);
    Host->Drawing()->Set_ActiveFontHeight(2.0);
    const QVariant app = OleVariant(GetActiveOleObject(QStringLiteral("MicroStationDGN.Application")));
    const QVariant model = OleGet(app, QStringLiteral("ActiveModelReference"));
    const QVariant matrix = OleCall(app, QStringLiteral("Matrix3dFromAxisAndRotationAngle"), {2, std::numbers::pi / 6});
    const QVariant origin = OleCall(app, QStringLiteral("Point3dFromXYZ"), {7400000.5, 5600000.25, 0.0});
    const QVariant text = OleCall(app, QStringLiteral("CreateTextElement1"), {QVariant(), QStringLiteral("Łąka"), origin, matrix});
    OleCall(model, QStringLiteral("AddElement"), {text});
    const QVariant node = OleCall(app, QStringLiteral("CreateTextNodeElement1"),
                                  {QVariant(), OleCall(app, QStringLiteral("Point3dFromXYZ"), {7400100.0, 5600200.0, 0.0}), matrix});
    OleCall(node, QStringLiteral("AddTextLine"), {QStringLiteral("Pierwszy")});
    OleCall(node, QStringLiteral("AddTextLine"), {QStringLiteral("Drugi")});
    OleCall(model, QStringLiteral("AddElement"), {node});
    EXPECT_TRUE(OleCall(node, QStringLiteral("IsTextNodeElement")).toBool());

    const QJsonObject read = SavedTexts();
    const QJsonArray order = read.value(QStringLiteral("order")).toArray();
    ASSERT_EQ(order.size(), 2);
    const QJsonObject first = read.value(order.at(0).toString()).toObject();
    EXPECT_EQ(first.value(QStringLiteral("text")).toString(), QStringLiteral("Łąka"));
    EXPECT_NEAR(first.value(QStringLiteral("x")).toDouble(), 7400000.5, 1e-6);
    EXPECT_NEAR(first.value(QStringLiteral("y")).toDouble(), 5600000.25, 1e-6);
    EXPECT_NEAR(first.value(QStringLiteral("rotation")).toDouble(), 30, 1e-6);
    const QJsonObject second = read.value(order.at(1).toString()).toObject();
    EXPECT_EQ(second.value(QStringLiteral("text")).toString(), QStringLiteral("Pierwszy\nDrugi"));
    EXPECT_NEAR(second.value(QStringLiteral("x")).toDouble(), 7400100, 1e-6);
    EXPECT_NEAR(second.value(QStringLiteral("y")).toDouble(), 5600200, 1e-6);
    EXPECT_NEAR(second.value(QStringLiteral("rotation")).toDouble(), 30, 1e-6);
    EXPECT_NEAR(second.value(QStringLiteral("height")).toDouble(), 2.0, 1e-9);
}

// The whole automation road on MicroStation V8: the active angle turns the text, a text with
// several lines becomes a text node, and LastCreatedHandle names what was added.
TEST_F(CadHostDrawTextsTest, UstnAutomationTextsLandWhereAsked)
{
    UseTextColumn(THostColumn::UstnCom);
    Host->Drawing()->Set_ActiveFontHeight(2.0);
    SetCadActiveAngle(30);
    EXPECT_EQ(DrawCadText(QStringLiteral("Łąka"), 5600000.25, 7400000.5, 0), 1);
    const QString first = LastCreatedHandle;
    EXPECT_EQ(DrawCadText(QStringLiteral("Pierwszy\rDrugi"), 5600200, 7400100, 0), 1);
    const QString second = LastCreatedHandle;
    const QJsonObject read = SavedTexts();
    const QJsonArray order = read.value(QStringLiteral("order")).toArray();
    ASSERT_EQ(order.size(), 2) << Trace(true).join('\n').toStdString();
    EXPECT_EQ(order.at(0).toString(), first);
    EXPECT_EQ(order.at(1).toString(), second);
    const QJsonObject a = read.value(first).toObject();
    EXPECT_EQ(a.value(QStringLiteral("text")).toString(), QStringLiteral("Łąka"));
    EXPECT_NEAR(a.value(QStringLiteral("x")).toDouble(), 7400000.5, 1e-6);
    EXPECT_NEAR(a.value(QStringLiteral("y")).toDouble(), 5600000.25, 1e-6);
    EXPECT_NEAR(DegreesMod360(a.value(QStringLiteral("rotation")).toDouble()), 330, 1e-6);
    const QJsonObject b = read.value(second).toObject();
    EXPECT_EQ(b.value(QStringLiteral("text")).toString(), QStringLiteral("Pierwszy\nDrugi"));
    EXPECT_NEAR(b.value(QStringLiteral("x")).toDouble(), 7400100, 1e-6);
    EXPECT_NEAR(b.value(QStringLiteral("y")).toDouble(), 5600200, 1e-6);
}

// A masked text on MicroStation V8: the active text style's background is on for the text only;
// the text is saved with its fill and the user's style is as it was, also when the text cannot be
// made.
TEST_F(CadHostDrawTextsTest, UstnMaskedTextAndTheStyleAfterIt)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the text cannot be made" : "drawn");
        UseTextColumn(THostColumn::UstnCom);
        Host->Drawing()->Set_ActiveFontHeight(2.0);
        const QVariant style = OleGet(OleGet(OleVariant(GetActiveOleObject(QStringLiteral("MicroStationDGN.Application"))),
                                             QStringLiteral("ActiveSettings")),
                                      QStringLiteral("TextStyle"));
        OleObject(style)->SetProperty(QStringLiteral("BackgroundFillColor"), 3);
        OleObject(style)->SetProperty(QStringLiteral("BackgroundBorderPaddingX"), 0.1);
        if (fails)
            Host->FailCall(QStringLiteral("Application.CreateTextElement1"), 0);
        TextBackgroundMask = true;
        EXPECT_EQ(DrawCadText(QStringLiteral("Maska"), 5600000, 7400000, 0), fails ? 0 : 1);
        TextBackgroundMask = false;
        EXPECT_FALSE(OleGet(style, QStringLiteral("HasBackground")).toBool());
        EXPECT_EQ(OleGet(style, QStringLiteral("BackgroundFillColor")).toInt(), 3);
        EXPECT_EQ(OleGet(style, QStringLiteral("BackgroundBorderLineWeight")).toInt(), 0);
        EXPECT_DOUBLE_EQ(OleGet(style, QStringLiteral("BackgroundBorderPaddingX")).toDouble(), 0.1);
        const QJsonObject read = SavedTexts();
        const QJsonArray order = read.value(QStringLiteral("order")).toArray();
        ASSERT_EQ(order.size(), fails ? 0 : 1);
        if (!fails) {
            const QJsonObject e = read.value(order.at(0).toString()).toObject();
            EXPECT_EQ(e.value(QStringLiteral("kind")).toString(), QStringLiteral("MTEXT"));
            EXPECT_EQ(e.value(QStringLiteral("fill")).toInt() & 1, 1);
        }
    }
}
