// Drawing a cross-section: the entities of small tables, recorded as they reach the entity
// factory (layer, kind, alignment, angle, height, points, text) and compared with dumps worked
// out by hand from the drawing rules.
#include "CrossSectionFrm.h"

#include "AppShellServices.h"
#include "CadModelEntityFactory.h"
#include "CadModelImplDocument.h"
#include "SimpleGrid.h"
#include "StdDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Records what the drawing asks of the factory, then lets the factory build it.
class TSectionDrawRecorder : public TCadModelEntityFactory
{
public:
    // The document is handed to the base factory, so each recorded call also builds a real entity
    // in it.
    explicit TSectionDrawRecorder(const std::shared_ptr<ICadModelDocument> &aDoc) : TCadModelEntityFactory(aDoc) {}
    // One dump line per finished entity, in the order of drawing. Tests that compare the whole
    // list therefore check the drawing order as well as the content.
    QStringList Lines;

    void SetLayer(const QString &aName) override
    {
        // Entity calls carry no layer, so the last one set is remembered here and written into the
        // dump line when an entity is finished. Angle, alignment, height and cell name are held
        // the same way.
        fLayer = aName;
        TCadModelEntityFactory::SetLayer(aName);
    }
    void SetAngle(double aAngle) override
    {
        fAngle = aAngle;
        TCadModelEntityFactory::SetAngle(aAngle);
    }
    void SetAlign(qint8 aAlign) override
    {
        fAlign = aAlign;
        TCadModelEntityFactory::SetAlign(aAlign);
    }
    void SetFontHeight(double aHeight) override
    {
        fHeight = aHeight;
        TCadModelEntityFactory::SetFontHeight(aHeight);
    }
    bool SetCellStyle(const QString &aName) override
    {
        // The name is stored before the base reports its result, so a later CELL line shows the
        // style asked for, whether or not the base accepted it.
        fCell = aName;
        return TCadModelEntityFactory::SetCellStyle(aName);
    }
    void AddText(double x, double y, const QString &text) override
    {
        // Text is recorded with the state current at this moment, as layer, kind, alignment,
        // angle, height, point and text. Changing this field order breaks the expected strings and
        // the searches for "|10,".
        Lines << QStringLiteral("%1|TEXT|%2|%3|%4|%5|%6")
                     .arg(fLayer, AlignName(fAlign), N(fAngle), N(fHeight), P(x, y), text);
        TCadModelEntityFactory::AddText(x, y, text);
    }
    void AddVertex(double x, double y) override
    {
        // Vertices gather here until EndPolyline, so one polyline gives one dump line with its
        // points joined by ";".
        fPoints << P(x, y);
        TCadModelEntityFactory::AddVertex(x, y);
    }
    void EndPolyline() override
    {
        // The layer is read at the end of the polyline, not at its first vertex, so a layer change
        // between vertices would file the whole line under the later layer.
        Lines << QStringLiteral("%1|POLY|%2").arg(fLayer, fPoints.join(QLatin1Char(';')));
        // Without this reset the next polyline would start with the points of the one before.
        fPoints.clear();
        TCadModelEntityFactory::EndPolyline();
    }
    void AddCell(double x, double y) override
    {
        Lines << QStringLiteral("%1|CELL|%2|%3").arg(fLayer, fCell, P(x, y));
        TCadModelEntityFactory::AddCell(x, y);
    }
    void AddEllipse(double xc, double yc, double R1, double R2, double A, double s, double e, int ex, double dx,
                    double dy) override
    {
        // The dump holds the centre and the two radii; rotation, arc limits and the remaining
        // arguments go to the base but are not compared.
        Lines << QStringLiteral("%1|ELLIPSE|%2|%3").arg(fLayer, P(xc, yc), P(R1, R2));
        TCadModelEntityFactory::AddEllipse(xc, yc, R1, R2, A, s, e, ex, dx, dy);
    }

    /// \brief The recorded lines on one layer.
    QStringList OnLayer(const QString &aLayer) const
    {
        QStringList out;
        for (const QString &l : Lines)
            if (l.startsWith(aLayer + QLatin1Char('|')))
                out << l;
        return out;
    }

    // Makes coordinates comparable as text. Ten significant digits hide rounding noise, so a
    // computed 1020.0000000001 reads "1020", and trailing zeros are dropped, so 101.0 reads "101".
    static QString N(double v)
    {
        // Tiny remainders of a subtraction, and negative zero, become plain 0; otherwise a point
        // on an axis could read "-0" or "1e-15" and fail the comparison.
        if (std::fabs(v) < 1e-9)
            v = 0;
        return QString::number(v, 'g', 10);
    }
    static QString P(double x, double y) { return N(x) + QLatin1Char(',') + N(y); }

private:
    // Gives the alignment codes used in the dumps a readable name. A code outside the list is
    // printed as its number, so an unexpected alignment still shows up in a failed comparison.
    static QString AlignName(qint8 a)
    {
        switch (a) {
        case 6: return QStringLiteral("LT");
        case 9: return QStringLiteral("LC");
        case 10: return QStringLiteral("CC");
        case 12: return QStringLiteral("LB");
        case 13: return QStringLiteral("CB");
        case 14: return QStringLiteral("RB");
        default: return QString::number(a);
        }
    }
    QString fLayer, fCell;
    double fAngle = 0, fHeight = 0;
    qint8 fAlign = 0;
    QStringList fPoints;
};

// One table row as UTF-8 literals: point number, distance, elevation, description and special
// tags. The cells stay text because tests also put markers such as "$10" or "$=" where a number
// would stand.
struct TSectionDrawRow
{
    const char *nr, *dist, *h, *desc, *special;
};

// A section with the columns of a new one, scales 1:1000 horizontally and 1:100 vertically (a
// metre along the section is 1 drawing unit, a metre of height 10).
void SectionDrawFill(TCrossSectionFrm &aForm, std::initializer_list<TSectionDrawRow> aRows)
{
    // The index in this list is the grid column, and the fixed column numbers in the loop below
    // rely on it: 4 is distance, 5 elevation, 7 description, 8 special tags. Reordering the titles
    // means changing those numbers too.
    const QStringList titles{QStringLiteral(" "),          QStringLiteral("nr"),          QStringLiteral("x"),
                             QStringLiteral("y"),          QStringLiteral("odległości [m]"), QStringLiteral("rzędne [m]"),
                             QStringLiteral("użytki"),     QStringLiteral("opis punktu"), QStringLiteral("specjalne")};
    aForm.StG2->ClearGrid();
    aForm.StG2->SetColCount(titles.size());
    // One row more than the data, because row 0 holds the titles. Points therefore start at row 1,
    // which matches the index used in Distances, where the third point is Distances[3].
    aForm.StG2->SetRowCount(int(aRows.size()) + 1);
    for (int c = 0; c < titles.size(); ++c)
        aForm.StG2->SetCells(c, 0, titles[c]);
    // The form is given its column names as text, so these must equal the header cells exactly.
    // The elevation title also turns up in the dumps as the name of the profile's layer.
    aForm.EditColDist->setText(titles[4]);
    aForm.EditColH0->setText(titles[5]);
    aForm.EditColPlDesc->setText(titles[6]);
    aForm.EditColPtDesc->setText(titles[7]);
    aForm.Edit2->setText(QStringLiteral("1000"));
    aForm.Edit3->setText(QStringLiteral("100"));
    int r = 1;
    for (const TSectionDrawRow &row : aRows) {
        // The x, y and land use columns (2, 3 and 6) get no values here; a test that needs one
        // sets the cell itself after this call.
        aForm.StG2->SetCells(1, r, QString::fromUtf8(row.nr));
        aForm.StG2->SetCells(4, r, QString::fromUtf8(row.dist));
        aForm.StG2->SetCells(5, r, QString::fromUtf8(row.h));
        aForm.StG2->SetCells(7, r, QString::fromUtf8(row.desc));
        aForm.StG2->SetCells(8, r, QString::fromUtf8(row.special));
        ++r;
    }
}

// Draws the form into a new document and returns the dump. Options and scales must be set on the
// form beforehand. The form keeps its results, such as Distances, so a test can read them
// afterwards or draw again with other options.
QStringList SectionDraw(TCrossSectionFrm &aForm)
{
    const auto doc = CmDocument::Create();
    TSectionDrawRecorder recorder(doc);
    // The scale is set before drawing because the positions depend on it: 10 m along the section
    // is 10 units at 1:1000 and 20 at 1:500.
    aForm.SetDrawingScale();
    aForm.DrawCrossSection(recorder);
    return recorder.Lines;
}

// Picks the lines of one layer and keeps their order.
QStringList SectionDrawOn(const QStringList &aLines, const QString &aLayer)
{
    QStringList out;
    for (const QString &l : aLines)
        if (l.startsWith(aLayer + QLatin1Char('|')))
            out << l;
    return out;
}

// Fixture for the drawing tests. The expected texts, such as "Zmiana skali", "Spadki" and "Numer
// punktu", are Polish, so the language is set before each test. An empty message dialog hook is
// set after each one.
class CrossSectionDrawTest : public ::testing::Test
{
protected:
    void SetUp() override { SetCurrentLanguageName(QStringLiteral("Polski")); }
    void TearDown() override { SetMessageDialogHook({}); }
};

} // namespace

TEST_F(CrossSectionDrawTest, DefaultsGiveTheProfileTheTableAndTheReferenceLine)
{
    TCrossSectionFrm form(nullptr, false);
    SectionDrawFill(form, {{"1", "0.00", "101.00", "", ""}, {"2", "10.00", "102.50", "", ""}, {"3", "20.00", "101.50", "", ""}});
    // Heights are measured from the reference level 0.00 at 10 units a metre, so 102.50 m is drawn
    // at y 1025. The table hangs below y 0 in rows of 9, with text at the middle of each row:
    // -4.5, then -13.5. Its rules run from -30, the title width, to 20, the last point.
    const QStringList got = SectionDraw(form);
    // H = 2, Ht = 2, row height 9, title width 30; one table row of elevations, one of distances.
    const QStringList expected{
        QStringLiteral("Linie pomocnicze|POLY|0,1010;0,0"),
        QStringLiteral("Linie pomocnicze|POLY|10,1025;10,0"),
        QStringLiteral("Linie pomocnicze|POLY|20,1015;20,0"),
        QStringLiteral("rzędne [m]|POLY|0,1010;10,1025;20,1015"),
        QStringLiteral("Tabelka dane|TEXT|CB|90|2|0,-4.5|101.00"),
        QStringLiteral("Tabelka dane|TEXT|CB|90|2|0,-13.5|0.00"),
        QStringLiteral("Tabelka dane|TEXT|CB|90|2|10,-4.5|102.50"),
        QStringLiteral("Tabelka dane|TEXT|CB|90|2|10,-13.5|10.00"),
        QStringLiteral("Tabelka dane|TEXT|CB|90|2|20,-4.5|101.50"),
        QStringLiteral("Tabelka dane|TEXT|CB|90|2|20,-13.5|20.00"),
        QStringLiteral("Tabelka|TEXT|LC|0|2|-28,-4.5|rzędne [m]"),
        QStringLiteral("Tabelka|TEXT|LC|0|2|-28,-13.5|odległości [m]"),
        QStringLiteral("Tabelka|TEXT|RB|0|2|-2.4,2|p.p.=0.00 m"),
        QStringLiteral("Tabelka|POLY|-30,-9;20,-9"),
        QStringLiteral("Tabelka|POLY|-30,-18;20,-18"),
        QStringLiteral("Tabelka Poziom porównawczy|POLY|-30,0;20,0"),
    };
    // The whole list is compared, so an extra, missing or reordered entity fails. The dump is
    // printed on failure.
    EXPECT_EQ(got, expected) << got.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(form.ptcount, 3);
    EXPECT_DOUBLE_EQ(form.Distances[3], 20);
    // The lower edge of the table: two rows of 9 below the reference line.
    EXPECT_DOUBLE_EQ(double(form.o2ptaboffs), -18);

    // The layers: the profile's colour 7, continuous; dotted auxiliary lines; the reference line 0.25 mm.
    const auto doc = CmDocument::Create();
    // A second drawing with a plain factory, into a document the test holds itself, since
    // SectionDraw does not return its own. The scale set during the first drawing still applies.
    TCadModelEntityFactory factory(doc);
    form.DrawCrossSection(factory);
    auto layer = [&](const QString &aName) {
        return std::dynamic_pointer_cast<ICadModelLayer>(doc->Get_Layers()->GetOrCreate(aName));
    };
    EXPECT_EQ(layer(QStringLiteral("rzędne [m]"))->Get_Color(), 7);
    EXPECT_EQ(layer(QStringLiteral("rzędne [m]"))->Get_Linetype().toUpper(), QStringLiteral("CONTINUOUS"));
    EXPECT_EQ(layer(QStringLiteral("Linie pomocnicze"))->Get_Linetype(), QStringLiteral("DOT"));
    // Line weight is counted in hundredths of a millimetre, so 0.25 mm is 25.
    EXPECT_EQ(layer(QStringLiteral("Tabelka Poziom porównawczy"))->Get_Lineweight(), 25);
    EXPECT_GT(doc->Get_ModelSpace()->Get_Count(), 0);
}

TEST_F(CrossSectionDrawTest, RealScaleDrawsMetres)
{
    TCrossSectionFrm form(nullptr, false);
    SectionDrawFill(form, {{"1", "0", "101", "", ""}, {"2", "10", "102.5", "", ""}});
    // Both scales are now 1:1000, so a metre has the same length along and up.
    form.Edit3->setText(QStringLiteral("1000"));
    // The reference level is typed with a decimal comma and must be read as 100.
    form.VEpp->setText(QStringLiteral("100,00"));
    form.ChBRealScale->setChecked(true);
    const QStringList got = SectionDraw(form);
    // The y values tell the two modes apart. At 1:1000 over a reference level of 100, the point at
    // 102.5 m would stand at 2.5; in real scale it stands at its own elevation, and the reference
    // line is drawn at y 100 instead of 0. The x values would be the same either way.
    EXPECT_EQ(SectionDrawOn(got, QStringLiteral("rzędne [m]")), QStringList{QStringLiteral("rzędne [m]|POLY|0,101;10,102.5")});
    EXPECT_TRUE(got.contains(QStringLiteral("Tabelka Poziom porównawczy|POLY|-30,100;10,100")));
}

TEST_F(CrossSectionDrawTest, DollarAndAmpersandCells)
{
    TCrossSectionFrm form(nullptr, false);
    SectionDrawFill(form, {{"1", "0", "101", "", ""},
                           {"2", "$10", "102", "", ""},
                           {"3", "&20", "&103", "", ""},
                           {"4", "30", "$=", "", ""},
                           {"5", "40", "104", "", ""},
                           {"6", "50", "105", "", ""}});
    const QStringList got = SectionDraw(form);
    // Auxiliary lines only for plain distances.
    EXPECT_EQ(SectionDrawOn(got, QStringLiteral("Linie pomocnicze")),
              (QStringList{QStringLiteral("Linie pomocnicze|POLY|0,1010;0,0"), QStringLiteral("Linie pomocnicze|POLY|40,1040;40,0"),
                           QStringLiteral("Linie pomocnicze|POLY|50,1050;50,0")}));
    // "$10" is in the profile, "&103" is not, "$=" breaks it.
    EXPECT_EQ(SectionDrawOn(got, QStringLiteral("rzędne [m]")),
              (QStringList{QStringLiteral("rzędne [m]|POLY|0,1010;10,1020"), QStringLiteral("rzędne [m]|POLY|40,1040;50,1050")}));
    // No table values for "$10"; "&103" written without "&", its distance as a number.
    const QStringList values = SectionDrawOn(got, QStringLiteral("Tabelka dane"));
    // A dump line has its point right after a separator, so "|10," finds anything that starts at x
    // 10, whichever table row it is in.
    EXPECT_FALSE(values.join(QLatin1Char('\n')).contains(QStringLiteral("|10,")));
    // The elevation keeps the form it was typed in, "103" and not "103.00", while the distance
    // below it is formatted to two decimals.
    EXPECT_TRUE(values.contains(QStringLiteral("Tabelka dane|TEXT|CB|90|2|20,-4.5|103")));
    EXPECT_TRUE(values.contains(QStringLiteral("Tabelka dane|TEXT|CB|90|2|20,-13.5|20.00")));
}

TEST_F(CrossSectionDrawTest, ReferenceLevelChangeBreaksTheProfile)
{
    TCrossSectionFrm form(nullptr, false);
    SectionDrawFill(form, {{"1", "0", "101", "", ""}, {"2", "10", "102", "", "$pp=100"}, {"3", "20", "103", "", ""}});
    const QStringList got = SectionDraw(form);
    // The point at the change belongs to both parts. Over the old level 0 it lies at 102 x 10 =
    // 1020, over the new level 100 at (102 - 100) x 10 = 20, and the next point follows at 30.
    EXPECT_EQ(SectionDrawOn(got, QStringLiteral("rzędne [m]")),
              (QStringList{QStringLiteral("rzędne [m]|POLY|0,1010;10,1020"), QStringLiteral("rzędne [m]|POLY|10,20;20,30")}));
    // The new level's label stands 2.4 left of the change, 10 - 2.4 = 7.6, just as the first label
    // stands at -2.4.
    EXPECT_TRUE(got.contains(QStringLiteral("Tabelka|TEXT|RB|0|2|7.6,2|p.p.=100.00 m")));
    // A vertical rule through the full table height marks where the new level begins.
    EXPECT_TRUE(got.contains(QStringLiteral("Tabelka|POLY|10,0;10,-18")));
    // The auxiliary line at the change uses the lower datum; after it the new one.
    EXPECT_TRUE(got.contains(QStringLiteral("Linie pomocnicze|POLY|10,1020;10,0")));
    EXPECT_TRUE(got.contains(QStringLiteral("Linie pomocnicze|POLY|20,30;20,0")));
}

TEST_F(CrossSectionDrawTest, HorizontalScaleChange)
{
    TCrossSectionFrm form(nullptr, false);
    SectionDrawFill(form, {{"1", "0", "101", "", ""},
                           {"2", "10", "101", "", ""},
                           {"3", "20", "101", "", ""},
                           {"4", "30", "101", "", "$skala_poz=500"},
                           {"5", "40", "101", "", ""},
                           {"6", "50", "101", "", ""}});
    // The tag in row 4 takes effect with this option checked; the end of the test draws the same
    // table without it.
    form.ChBscpoz->setChecked(true);
    form.MemoOpisPrzekr->setPlainText(QStringLiteral("skala $spo"));
    const QStringList got = SectionDraw(form);
    EXPECT_DOUBLE_EQ(form.Distances[4], 30);
    // Up to 30 m a metre is 1 unit; from there, at 1:500, it is 2. So 40 m lies at 30 + 10 x 2 =
    // 50, and 50 m at 70.
    EXPECT_DOUBLE_EQ(form.Distances[5], 50);
    EXPECT_DOUBLE_EQ(form.Distances[6], 70);
    EXPECT_EQ(form.HorizontalScaleStr, QStringLiteral("1000/500"));
    // The change is marked by two strokes 1.2 either side of x 30. Each part has its scale written
    // below the table at its middle: 15 for 0 to 30, and 50 for 30 to 70.
    EXPECT_EQ(SectionDrawOn(got, QStringLiteral("Zmiana skali")),
              (QStringList{QStringLiteral("Zmiana skali|TEXT|LC|270|2|30,1|Zmiana skali"),
                           QStringLiteral("Zmiana skali|POLY|28.8,1;28.8,17"), QStringLiteral("Zmiana skali|POLY|31.2,1;31.2,17"),
                           QStringLiteral("Zmiana skali|TEXT|CB|0|2|15,-22|skala 1:100/1000"),
                           QStringLiteral("Zmiana skali|TEXT|CB|0|2|50,-22|skala 1:100/500")}));
    // "$spo" in the description is replaced by both horizontal scales, in the order they apply.
    EXPECT_TRUE(got.join(QLatin1Char('\n')).contains(QStringLiteral("|skala 1000/500")));
    // Without the option the tag is passed over.
    form.ChBscpoz->setChecked(false);
    // The same form is drawn again, so this also checks that the distances are worked out afresh
    // and keep nothing from the earlier scale change.
    SectionDraw(form);
    EXPECT_DOUBLE_EQ(form.Distances[6], 50);
}

TEST_F(CrossSectionDrawTest, SlopesReadTheSameAtAnyHorizontalScale)
{
    // The terrain rises 1 m over 20 m, which is 5% or 1:20. At 1:500 those 20 m are 40 drawing
    // units, so a slope taken from drawn distances would come out as 2.5%; the test requires the
    // ground value at both scales.
    for (const char *scale : {"1000", "500"}) {
        for (const int format : {0, 1}) {
            // A new form for each pair of scale and format, so no setting carries over from the
            // previous pass.
            TCrossSectionFrm form(nullptr, false);
            SectionDrawFill(form, {{"1", "0", "100", "", ""}, {"2", "20", "101", "", ""}});
            form.Edit2->setText(QLatin1String(scale));
            form.ChBdh->setChecked(true);
            form.CBdhfrmt->setCurrentIndex(format);
            const QStringList got = SectionDraw(form);
            // Half the drawn length, 10 at 1:1000 and 20 at 1:500, because the slope text is
            // centred between the two points.
            const double mid = form.Distances[2] / 2;
            const QString slope = format == 0 ? QStringLiteral("5.00%") : QStringLiteral("1:20.00");
            EXPECT_TRUE(got.contains(QStringLiteral("Tabelka2 dane|TEXT|CC|0|2|%1,-21|%2").arg(TSectionDrawRecorder::N(mid), slope)))
                << got.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(got.contains(QStringLiteral("Tabelka2|TEXT|LC|0|2|-28,-21|Spadki")));
            // The slope row adds 4 to the two rows of 9, so the table now ends at -22.
            EXPECT_DOUBLE_EQ(double(form.o2ptaboffs), -22);
        }
    }
}

TEST_F(CrossSectionDrawTest, WaterLevels)
{
    // No crossing on the left: the line starts at 0; on the right the terrain rises through it.
    {
        TCrossSectionFrm form(nullptr, false);
        SectionDrawFill(form, {{"1", "0", "99", "", ""}, {"2", "10", "99", "", "$zw=99.5"}, {"3", "20", "101", "", ""}});
        const QStringList got = SectionDraw(form);
        // The level 99.5 lies at y 995. Between 99 at x 10 and 101 at x 20 the terrain reaches it
        // after 0.5 / 2 of the way, at x 12.5. The label is centred on the line, at 6.25, and
        // stands 0.7 above it.
        EXPECT_EQ(SectionDrawOn(got, QStringLiteral("Zwierciadło")),
                  (QStringList{QStringLiteral("Zwierciadło|TEXT|CB|0|2|6.25,995.7|l.w. 99.50"),
                               QStringLiteral("Zwierciadło|POLY|0,995;12.5,995")}));
        // The level is kept as typed, while the label shows it with two decimals.
        EXPECT_EQ(form.RecentWaterLevelStr, QStringLiteral("99.5"));
    }
    // Terrain lying flat at the level: the segment's near end, never a division by zero.
    {
        TCrossSectionFrm form(nullptr, false);
        SectionDrawFill(form, {{"1", "0", "100", "", ""},
                               {"2", "10", "99.5", "", ""},
                               {"3", "20", "99.5", "", "$wl=99.5"},
                               {"4", "30", "99.5", "", ""},
                               {"5", "40", "100", "", ""}});
        const QStringList got = SectionDraw(form);
        // Both neighbours of the tagged point have the same height as the water, so interpolating
        // would divide 0 by 0. The crossing falls back to the point itself on either side, which
        // leaves a line of zero length at x 20.
        EXPECT_EQ(SectionDrawOn(got, QStringLiteral("Zwierciadło")),
                  (QStringList{QStringLiteral("Zwierciadło|TEXT|CB|0|2|20,995.7|l.w. 99.50"),
                               QStringLiteral("Zwierciadło|POLY|20,995;20,995")}));
        EXPECT_FALSE(got.join(QLatin1Char('\n')).contains(QStringLiteral("nan"), Qt::CaseInsensitive));
    }
}

TEST_F(CrossSectionDrawTest, PipesStakesLinesAndDescriptions)
{
    TCrossSectionFrm form(nullptr, false);
    // One special cell may hold several tags in a row, and row 2 has three. A tag's value is an
    // elevation, so "$palik=12.5" puts a stake at y 125 whatever the terrain height there.
    SectionDrawFill(form, {{"1", "0", "101", "rura śr.400", "$przewod=98.00"},
                           {"2", "10", "102", "", "$vtx$palik=12.5$linia=103"},
                           {"3", "20", "103", "", "$pipe=99$koniec_linii=104"},
                           {"4", "30", "104", "palik", "$mark"}});
    form.EditKM->setText(QStringLiteral("1+200"));
    form.Edit6->setText(QStringLiteral("P7"));
    // Both the line break and "|" start a new line of the description. "$nprz" takes the text of
    // Edit6, "$km" that of EditKM, and "$spi" the vertical scale.
    form.MemoOpisPrzekr->setPlainText(QStringLiteral("Przekrój $nprz|km $km\n$th=5;skala 1:$spi"));
    form.VEOpisPrzekrX->setText(QStringLiteral("0"));
    form.VEOpisPrzekrY->setText(QStringLiteral("0"));
    const QStringList got = SectionDraw(form);
    // Diameter 0.4 m: radii 0.2 along (scale 1:1000) and 2 up (1:100); no diameter: the cell.
    EXPECT_EQ(SectionDrawOn(got, QStringLiteral("Przewody")),
              (QStringList{QStringLiteral("Przewody|ELLIPSE|0,982|0.2,2"), QStringLiteral("Przewody|CELL|pipe|20,990")}));
    // The stake at x 30 appears twice because row 4 asks for it twice, by the description "palik"
    // and by "$mark".
    EXPECT_EQ(SectionDrawOn(got, QStringLiteral("Paliki")),
              (QStringList{QStringLiteral("Paliki|CELL|mark|30,1040"), QStringLiteral("Paliki|CELL|mark|10,125"),
                           QStringLiteral("Paliki|CELL|mark|30,1040")}));
    // "$linia" opens the line at its own point and "$koniec_linii" closes it at a later one, so
    // the line joins 103 m at x 10 with 104 m at x 20.
    EXPECT_EQ(SectionDrawOn(got, QStringLiteral("Inne")), QStringList{QStringLiteral("Inne|POLY|10,1030;20,1040")});
    // The description "rura śr.400" stands at the table; "palik" alone is removed.
    EXPECT_TRUE(got.contains(QStringLiteral("Opis punktu|TEXT|RB|90|2|0,1|rura śr.400")));
    EXPECT_EQ(SectionDrawOn(got, QStringLiteral("Opis punktu")).size(), 1);
    // Anchor "⭶": left at the start of the title column; lines split at "|", "$th" sets the height.
    EXPECT_EQ(SectionDrawOn(got, QStringLiteral("Rysunek opis")),
              (QStringList{QStringLiteral("Rysunek opis|TEXT|LB|0|3|-30,-5|Przekrój P7"),
                           QStringLiteral("Rysunek opis|TEXT|LB|0|3|-30,-10|km 1+200"),
                           QStringLiteral("Rysunek opis|TEXT|LB|0|5|-30,%1|skala 1:100").arg(TSectionDrawRecorder::N(-10 - 5 / 0.6))}));
}

TEST_F(CrossSectionDrawTest, OptionsOfTheTableBand)
{
    TCrossSectionFrm form(nullptr, false);
    // The section starts at 950 m, and the drawing puts its first point at x 0, so a distance d
    // lies at d - 950. Kilometre 1 falls between two points and has to be placed by calculation.
    SectionDrawFill(form, {{"1", "950", "101", "", ""}, {"2", "1050", "102", "", ""}, {"3", "1150", "103", "", ""}});
    form.StG2->SetCells(6, 1, QStringLiteral("łąka"));
    form.StG2->SetCells(6, 2, QStringLiteral("pole"));
    form.ChBTabNrp->setChecked(true);
    form.ChBTabZ->setChecked(true);
    form.ChBOod->setChecked(true);
    form.ChBkm->setChecked(true);
    form.ChBhm->setChecked(true);
    form.ChBLegend->setChecked(true);
    form.ChBodh->setChecked(true);
    const QStringList got = SectionDraw(form);
    // Number row 0, elevations row 1, distances row 2 (remainder within the kilometre).
    EXPECT_TRUE(got.contains(QStringLiteral("Tabelka dane|TEXT|CB|90|2|0,-4.5|1")));
    // 1050 m is written as 50, the part past the full kilometre.
    EXPECT_TRUE(got.contains(QStringLiteral("Tabelka dane|TEXT|CB|90|2|100,-22.5|50")));
    EXPECT_TRUE(got.contains(QStringLiteral("Tabelka|TEXT|LC|0|2|-28,-4.5|Numer punktu")));
    // The legend sample is a short line on the profile's own layer, drawn beside the title at the
    // middle of the elevation row.
    EXPECT_TRUE(got.contains(QStringLiteral("rzędne [m]|POLY|-5,-13.5;-12,-13.5")));
    // Three rows of 9 and one of 4 put the lower edge of the table at -31.
    EXPECT_TRUE(got.contains(QStringLiteral("Tabelka|POLY|200,0;200,-31")));
    // Segment descriptions: "łąka" from 0 to 100, "pole" from 100 to the end.
    EXPECT_TRUE(got.contains(QStringLiteral("Tabelka2 dane|TEXT|CC|0|2|50,-30|łąka")));
    EXPECT_TRUE(got.contains(QStringLiteral("Tabelka2 dane|TEXT|CC|0|2|150,-30|pole")));
    // Kilometre 1 at distance 1000 (x 50); hectometres 1.1 at 1100 (x 150) but not 1.0.
    EXPECT_TRUE(got.contains(QStringLiteral("Kilometraż|TEXT|LT|0|2|51,-38|1")));
    EXPECT_TRUE(got.contains(QStringLiteral("Kilometraż|CELL|vkilometer|50,-31")));
    EXPECT_TRUE(got.contains(QStringLiteral("Hektometraż|TEXT|LT|0|2|151,-35|1.1")));
    // One mark gives two entries, so a count of 2 shows that 1100 m is the one hectometre drawn
    // and that 1000 m is left to the kilometre mark.
    EXPECT_EQ(SectionDrawOn(got, QStringLiteral("Hektometraż")).size(), 2);
}

TEST_F(CrossSectionDrawTest, ATableOfAnyLengthDraws)
{
    TCrossSectionFrm form(nullptr, false);
    // One row is enough to set titles, columns and scales; the loop then overwrites its distance
    // and elevation and fills the rest.
    SectionDrawFill(form, {{"1", "0", "100", "", ""}});
    const int rows = 6001;
    // One more than the points, for the title row.
    form.StG2->SetRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r) {
        form.StG2->SetCells(4, r, QString::number(r - 1));
        // Heights repeat every seven rows between 100.00 and 100.60, so the profile is not a flat
        // line.
        form.StG2->SetCells(5, r, QString::number(100 + (r % 7) * 0.1, 'f', 2));
    }
    const QStringList got = SectionDraw(form);
    EXPECT_EQ(form.ptcount, rows);
    EXPECT_DOUBLE_EQ(form.Distances[rows], 6000);
    const QStringList profile = SectionDrawOn(got, QStringLiteral("rzędne [m]"));
    // Stops the test here if the profile is missing or split, since the next line reads element 0.
    ASSERT_EQ(profile.size(), 1);
    // 6001 points in a single polyline are joined by 6000 separators, so no point was dropped and
    // the line was not cut into pieces.
    EXPECT_EQ(profile[0].count(QLatin1Char(';')), rows - 1);
}
