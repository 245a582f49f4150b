// The tab "Model" of the section window: "Model.lnc" written in cp1250 with CR LF and read back
// cell for cell (a shorter file, a missing one, a character cp1250 lacks), lines of the drawing
// read from a dump into chained segment rows, start points completed from the point table, and
// the section densified from the break lines and the table's points.
#include "CrossSectionFrm.h"
#include "CrossSectionModelTab.h"

#include "CadLinkTestSupport.h"

#include "CadVectors.h"
#include "GeoTable.h"
#include "TestSupport.h"
#include "common/StdDialogs.h"
#include "common/ui/SimpleGrid.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CrossSectionModelTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        SetCadClientApplication(Client);
        Frm = std::make_unique<TCrossSectionFrm>(nullptr, false);
        Frm->setAttribute(Qt::WA_DeleteOnClose, false);
        Frm->ProjDir = Dir.path() + QStringLiteral("/");
        Frm->EditColH0->setText(Frm->StG2->Cells(5, 0));
        Frm->EditColDist->setText(Frm->StG2->Cells(4, 0));
        Table.SetGeoTableType(gttMemory);
        Table.SetActive(true);
        Frm->GeoTable = &Table;
        Frm->ResolveColumns();
        ASSERT_TRUE(Frm->ModelTab);
        Tab = Frm->ModelTab;
        G = Frm->StG3;
    }
    void TearDown() override
    {
        Frm.reset();
        SetCadClientApplication(nullptr);
    }
    QStringList Row(int aRow) const
    {
        QStringList out;
        for (int c = 1; c < 9; ++c)
            out << G->Cells(c, aRow);
        return out;
    }
    void SetRow(int aRow, const QStringList &aCells)
    {
        if (G->RowCount() <= aRow)
            G->SetRowCount(aRow + 1);
        for (int c = 0; c < aCells.size(); ++c)
            G->SetCells(c + 1, aRow, aCells[c]);
    }
    QString WriteDump(const QByteArray &aText)
    {
        const QString path = Dir.filePath(QStringLiteral("dump.tmp"));
        testsupport::WriteFileBytes(path, aText);
        return path;
    }

    QTemporaryDir Dir;
    TGeoTable Table;
    std::shared_ptr<cadlinktest::TRecordingClientApplication> Client =
        std::make_shared<cadlinktest::TRecordingClientApplication>();
    std::unique_ptr<TCrossSectionFrm> Frm;
    TCrossSectionModelTab *Tab = nullptr;
    TCGrid *G = nullptr;
};

} // namespace

TEST_F(CrossSectionModelTabTest, TheTabHoldsItsControls)
{
    EXPECT_EQ(Frm->PageControl->tabText(Frm->PageControl->indexOf(Tab)), QStringLiteral("Model"));
    EXPECT_EQ(G->ColCount(), 9);
    EXPECT_EQ(G->RowCount(), 2);
    EXPECT_EQ(G->Rows(0), (QStringList{" ", "nr P", "x", "y", "h", "nr K", "x", "y", "h"}));
    EXPECT_EQ(G->SGI, QStringLiteral("n1x1y1z1n5x5y5z5"));
    EXPECT_EQ(Frm->VEZag->text(), QStringLiteral("5,00"));
    EXPECT_EQ(Frm->VEMaxD->text(), QStringLiteral("50,00"));
    for (QPushButton *b : {Tab->Button7, Tab->Button4, Tab->Button3, Tab->Button2, Tab->ButtonModelAddHeightsToVertices})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

TEST_F(CrossSectionModelTabTest, APointNumberTypedFillsItsEndFromTheTable)
{
    Table.AddPoint(QStringLiteral("K7"), QString(), 5600100.5, 7500200.25, 101.5);
    Frm->show();
    Frm->PageControl->setCurrentWidget(Tab);
    QApplication::setActiveWindow(Frm.get());
    G->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(G->hasFocus());
    G->setCurrentCell(1, 5);
    G->SetCells(5, 1, QStringLiteral("K7"));
    // Leaving the cell evaluates it: the end point K takes the point's coordinates and height.
    G->setCurrentCell(1, 1);
    EXPECT_EQ(Row(1), (QStringList{"", "", "", "", "K7", "5600100.50", "7500200.25", "101.50"}));
    // A start number unknown to the table stays as typed.
    G->SetCells(1, 1, QStringLiteral("brak"));
    G->setCurrentCell(1, 2);
    EXPECT_EQ(Row(1).mid(0, 4), (QStringList{"brak", "", "", ""}));
}

TEST_F(CrossSectionModelTabTest, ModelFileRoundTripsEveryCell)
{
    SetRow(1, {"Ł1", "100.00", "200.00", "101.50", "Ł2", "110.00", "200.00", ""});
    SetRow(2, {"", "110.00", "200.00", "", "ś-3", "120.00", "205.00", "102.00"});
    G->SetCells(0, 2, QStringLiteral("x"));
    G->SetCells(4, 0, QStringLiteral("h [m]"));
    Tab->Button3->click();
    EXPECT_TRUE(Client->Messages.empty());
    QFile file(Tab->ModelFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    // One cell a line, 9 a row, CR LF, Polish letters in cp1250.
    EXPECT_EQ(bytes.count("\r\n"), 27);
    EXPECT_TRUE(bytes.startsWith(QByteArray(" \r\nnr P\r\nx\r\ny\r\nh [m]\r\nnr K\r\n")));
    EXPECT_TRUE(bytes.contains(QByteArray("\r\n\xa3" "1\r\n100.00\r\n")));
    EXPECT_EQ(QStringDecoder("windows-1250").decode(bytes).operator QString().count(QStringLiteral("\r\n")), 27);

    TCrossSectionFrm other(nullptr, false);
    other.setAttribute(Qt::WA_DeleteOnClose, false);
    other.ProjDir = Frm->ProjDir;
    other.ModelTab->Button4->click();
    ASSERT_GE(other.StG3->RowCount(), 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 9; ++c)
            EXPECT_EQ(other.StG3->Cells(c, r), G->Cells(c, r)) << r << "," << c;

    // A file of fewer lines fills the grid partly: the model it held before is gone.
    testsupport::WriteFileBytes(Tab->ModelFilePath(), " \r\nnr P\r\nx\r\ny\r\nh\r\nnr K\r\nx\r\ny\r\nh\r\n\r\nA\r\n5\r\n");
    other.ModelTab->Button4->click();
    EXPECT_EQ(other.StG3->Rows(1).mid(0, 4), (QStringList{"", "A", "5", ""}));
    EXPECT_EQ(other.StG3->Cells(5, 1), QString());
    EXPECT_EQ(other.StG3->Cells(1, 2), QString());

    // A missing file: the warning, the grid stays.
    QFile::remove(Tab->ModelFilePath());
    other.ModelTab->Button4->click();
    ASSERT_EQ(Client->Messages.size(), 1u);
    EXPECT_EQ(Client->Messages[0].Msg, QStringLiteral("Nie znaleziono pliku modelu w folderze roboczym."));
    EXPECT_EQ(other.StG3->Cells(1, 1), QStringLiteral("A"));
}

TEST_F(CrossSectionModelTabTest, ACharacterOutsideCp1250IsRefusedWithFileAndRow)
{
    const QByteArray before = "kept\r\n";
    testsupport::WriteFileBytes(Tab->ModelFilePath(), before);
    SetRow(1, {"P1", "1", "2", "3", "P2", "4", "5", "6"});
    SetRow(2, {"P2", "4", "5", "6", QString::fromUtf8("Ж7"), "7", "8", "9"});
    Tab->Button3->click();
    ASSERT_EQ(Client->Messages.size(), 1u);
    const QString msg = Client->Messages[0].Msg;
    EXPECT_TRUE(msg.contains(QStringLiteral("Model.lnc"))) << msg.toStdString();
    EXPECT_TRUE(msg.contains(QStringLiteral("wiersz 2"))) << msg.toStdString();
    EXPECT_TRUE(msg.contains(QString::fromUtf8("Ж"))) << msg.toStdString();
    QFile file(Tab->ModelFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "nothing was written over the file";
}

TEST_F(CrossSectionModelTabTest, DrawingLinesBecomeChainedSegmentRows)
{
    // Index, x (easting), y (northing), z, then the link's other fields.
    const QString dump = WriteDump("0 200.000000 100.000000 101.250000 0 2A\r\n"
                                   "1 210.000000 100.000000 0.000000 0 2A\r\n"
                                   "2 220.500000 105.000000 102.000000 0 2A\r\n");
    G->setCurrentCell(1, 1);
    Tab->ReadLinesDump(dump);
    EXPECT_EQ(Row(1), (QStringList{"", "100.00", "200.00", "101.25", "", "100.00", "210.00", ""}));
    EXPECT_EQ(Row(2), (QStringList{"", "100.00", "210.00", "", "", "105.00", "220.50", "102.00"}));
    ASSERT_GE(G->RowCount(), 4);
    EXPECT_EQ(Row(3), QStringList(8, QString()));
    EXPECT_TRUE(G->isVisibleTo(Tab));

    // A second read goes on at the current row; two elements give their own chains.
    const QString two = WriteDump("0 0 0 1\r\n1 10 0 2\r\n0 50 50 3\r\n1 60 50 4\r\n");
    G->setCurrentCell(3, 1);
    Tab->ReadLinesDump(two);
    EXPECT_EQ(Row(3).mid(1, 2), (QStringList{"0.00", "0.00"}));
    EXPECT_EQ(Row(3).mid(5, 2), (QStringList{"0.00", "10.00"}));
    EXPECT_EQ(Row(4).mid(1, 2), (QStringList{"50.00", "50.00"}));
    EXPECT_EQ(Row(4).mid(5, 3), (QStringList{"50.00", "60.00", "4.00"}));
    EXPECT_EQ(Row(5), QStringList(8, QString()));

    // The break lines of the grid: easting first, one per row with a start X.
    const std::unique_ptr<TVectorList> lines = Tab->BreakLines();
    ASSERT_EQ(lines->Count(), 4);
    EXPECT_DOUBLE_EQ(lines->Items(0)->P1.X, 200.0);
    EXPECT_DOUBLE_EQ(lines->Items(0)->P1.Y, 100.0);
    EXPECT_DOUBLE_EQ(lines->Items(0)->P1.Z, 101.25);
    EXPECT_DOUBLE_EQ(lines->Items(1)->P2.X, 220.5);
}

TEST_F(CrossSectionModelTabTest, StartPointsTakeTheNearestTablePointWithin3_5)
{
    SetRow(1, {"", "100.00", "200.00", "", "", "100.00", "203.40", ""});
    SetRow(2, {"", "150.00", "200.00", "", "", "150.00", "200.00", ""});
    SetRow(3, {"", "0", "200.00", "", "", "", "", ""});
    Table.AddPoint(QStringLiteral("A"), QString(), 100.0, 203.4, 101.2346);
    Table.AddPoint(QStringLiteral("B"), QString(), 150.0, 203.6, 99.0);
    Table.AddPoint(QStringLiteral("C"), QString(), 0.0, 200.0, 98.0);
    Table.AddPoint(QStringLiteral("N"), QString(), 100.0, 201.0, 0, true, true, false);
    Tab->ButtonModelAddHeightsToVertices->click();
    // 3.4 away (the nearest with a height): name and height with three decimals.
    EXPECT_EQ(Row(1), (QStringList{"A", "100.00", "200.00", "101.235", "", "100.00", "203.40", ""}))
        << qPrintable(Row(1).join(QLatin1Char('|')));
    // 3.6 away: nothing; the end point is never completed.
    EXPECT_EQ(Row(2), (QStringList{"", "150.00", "200.00", "", "", "150.00", "200.00", ""}));
    // A start with X 0 is passed over.
    EXPECT_EQ(G->Cells(1, 3), QString());
}

TEST_F(CrossSectionModelTabTest, DensifyingInsertsCrossingsAndSteppedPoints)
{
    // A section along the easting at northing 100, rows 5 apart; a break line crosses it at
    // easting 207.5 from h 100 to 104 (2 at the section).
    const char *rows[][4] = {{"1", "100.00", "200.00", "101.00"},
                             {"2", "100.00", "205.00", "101.50"},
                             {"3", "100.00", "210.00", "102.00"}};
    Frm->StG2->SetRowCount(5);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            Frm->StG2->SetCells(k + 1, r + 1, QLatin1String(rows[r][k]));
    for (int r = 0; r < 3; ++r)
        Frm->StG2->SetCells(5, r + 1, QLatin1String(rows[r][3]));
    Frm->ResolveColumns();
    Frm->CalculateDistances();
    SetRow(1, {"", "98.00", "207.50", "100.00", "", "102.00", "207.50", "104.00"});
    Frm->StG2->setCurrentCell(1, 5);
    Tab->Button7->click();
    // Segments shorter than 6 with the step 5: only the crossing, numbered "x".
    QStringList numbers;
    for (int r = 1; r < Frm->StG2->RowCount(); ++r)
        numbers << Frm->StG2->Cells(1, r);
    EXPECT_EQ(numbers.mid(0, 4), (QStringList{"1", "2", "x", "3"}));
    EXPECT_EQ(Frm->StG2->Cells(3, 3), QStringLiteral("207.50"));
    EXPECT_EQ(Frm->StG2->Cells(5, 3), QStringLiteral("102.00"));

    // Mode 1: the current cell gets the model's elevation at the row's point (the table point
    // lies 10 away on the same side of the break line).
    Table.AddPoint(QStringLiteral("T"), QString(), 100.0, 220.0, 103.0);
    Frm->StG2->setCurrentCell(4, 6);
    Tab->MenuItemInterpolateElevation2Click();
    EXPECT_EQ(Frm->StG2->Cells(6, 4), QStringLiteral("103.00"));

    // A longer segment gets points every 5 m ("=="), heights from the table's points.
    Frm->StG2->SetCells(3, 4, QStringLiteral("230.00"));
    Frm->CalculateDistances();
    Frm->StG2->setCurrentCell(3, 5);
    Tab->Button7->click();
    numbers.clear();
    for (int r = 1; r < Frm->StG2->RowCount(); ++r)
        numbers << Frm->StG2->Cells(1, r);
    EXPECT_EQ(numbers.mid(0, 8), (QStringList{"1", "2", "x", "==", "==", "==", "==", "3"}));
    EXPECT_EQ(Frm->StG2->Cells(3, 4), QStringLiteral("212.50"));
    EXPECT_EQ(Frm->StG2->Cells(5, 6), QStringLiteral("103.00"));

    // A step that is no number is refused with a message; the table stays, although a new break
    // line crosses the first segment.
    SetRow(2, {"", "98.00", "202.50", "100.00", "", "102.00", "202.50", "104.00"});
    Frm->VEZag->setText(QStringLiteral("x"));
    const int before = Frm->StG2->RowCount();
    Frm->StG2->setCurrentCell(1, 5);
    Tab->Button7->click();
    EXPECT_EQ(Frm->StG2->RowCount(), before) << "not even the crossings went in";
    ASSERT_EQ(Client->Messages.size(), 1u);
    EXPECT_EQ(Client->Messages[0].Msg, QStringLiteral("Krok musi być liczbą dodatnią."));
}
