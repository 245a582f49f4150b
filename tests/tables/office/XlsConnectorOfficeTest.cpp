// The spreadsheet connector and the office bridge against a real headless office, started once
// for this program (HeadlessOffice.h) with the fixture sheet loaded as its current document.
#include "AutomationRuntime.h"
#include "HeadlessOffice.h"
#include "OOoTools.h"
#include "TestSupport.h"
#include "UnoBridge.h"
#include "TableExport.h"
#include "XlsConnector.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

THeadlessOffice *gXlsOffice = nullptr;
QTemporaryDir *gXlsFixtureDir = nullptr;
QString gXlsOfficeError;

class XlsOfficeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        gXlsOffice = new THeadlessOffice;
        gXlsOfficeError = gXlsOffice->Start();
        if (!gXlsOfficeError.isEmpty())
            return;
        SetUnoOfficeConnection(gXlsOffice->Connection());
        try {
            // A copy: the office keeps a lock file beside the document it opened.
            gXlsFixtureDir = new QTemporaryDir;
            const QString fixture = gXlsFixtureDir->filePath(QStringLiteral("xls-connector.fods"));
            if (!QFile::copy(testsupport::DataPath(QStringLiteral("tables/xls-connector.fods")), fixture))
                throw std::runtime_error("the fixture cannot be copied");
            gXlsOffice->LoadDocument(QUrl::fromLocalFile(fixture).toString());
        } catch (const std::exception &e) {
            gXlsOfficeError = QStringLiteral("the fixture cannot be loaded: %1").arg(QString::fromUtf8(e.what()));
        } catch (const com::sun::star::uno::Exception &e) {
            gXlsOfficeError = QStringLiteral("the fixture cannot be loaded: %1")
                                  .arg(QString(reinterpret_cast<const QChar *>(e.Message.getStr()), e.Message.getLength()));
        }
    }
    void TearDown() override
    {
        TXlsConnector::Disconnect();
        delete gXlsOffice;
        gXlsOffice = nullptr;
        delete gXlsFixtureDir;
        gXlsFixtureDir = nullptr;
    }
};

const auto *const gXlsOfficeEnvironment = ::testing::AddGlobalTestEnvironment(new XlsOfficeEnvironment);

class XlsConnectorOffice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gXlsOfficeError.isEmpty()) << gXlsOfficeError.toStdString();
        ASSERT_TRUE(TXlsConnector::Connect());
        ASSERT_TRUE(TXlsConnector::IsCalc());
        ASSERT_TRUE(FDir.isValid());
    }
    void TearDown() override { TXlsConnector::Disconnect(); }

    static QVariant Sheet()
    {
        const QVariant document = OleGet(OOoDesktop(), QStringLiteral("CurrentComponent"));
        return OleGet(OleGet(document, QStringLiteral("CurrentController")), QStringLiteral("ActiveSheet"));
    }

    QTemporaryDir FDir;
};

TEST_F(XlsConnectorOffice, ReadsTheFixtureSheetAsShown)
{
    EXPECT_EQ(TXlsConnector::GetCellValue(1, 1), QVariant(QStringLiteral("Nr")));
    EXPECT_EQ(TXlsConnector::GetCellValue(2, 1), QVariant(QStringLiteral("101")));
    // A number is read as its displayed text, with the cell's two decimals.
    // (in the office's locale: the tests run it under a Polish one, with a decimal comma)
    EXPECT_EQ(TXlsConnector::GetCellValue(2, 2).toString().replace(QLatin1Char(','), QLatin1Char('.')), QStringLiteral("5432.10"));
    EXPECT_EQ(TXlsConnector::GetCellValue(2, 3), QVariant(QStringLiteral("Słup żelbetowy")));
    EXPECT_EQ(TXlsConnector::GetCellValue(40, 10), QVariant(QString()));
}

// The connector reads a cell's text by a direct call: it is what the office's "String" gives by
// name, for every kind of cell (texts, numbers with their format, formulas, errors, empty cells).
TEST_F(XlsConnectorOffice, CellTextsReadDirectlyAreTheStringsReadByName)
{
    const QVariant sheet = Sheet();
    const auto cellAt = [&](int aRow, int aCol) { return OleCall(sheet, QStringLiteral("getCellByPosition"), {aCol - 1, aRow - 1}); };
    const struct {
        int Row, Col;
        const char *Formula; // null: the fixture's own cell
    } cases[] = {
        {1, 1, nullptr}, {2, 1, nullptr}, {2, 2, nullptr}, {2, 3, nullptr}, {40, 10, nullptr},
        {30, 1, "=2*3.25"}, {30, 2, "=1/0"}, {30, 3, "=\"ąę\"&\"x\""}, {30, 4, "12345678901234567890"},
        {30, 5, "Wiersz 1\nWiersz 2"}, {30, 6, "-0.000001"},
    };
    for (const auto &c : cases) {
        if (c.Formula)
            OleObject(cellAt(c.Row, c.Col))->SetProperty(QStringLiteral("Formula"), QString::fromUtf8(c.Formula));
        const QVariant byName = OleGet(cellAt(c.Row, c.Col), QStringLiteral("String"));
        EXPECT_EQ(TXlsConnector::GetCellValue(c.Row, c.Col), byName) << c.Row << "," << c.Col;
        QString direct = QStringLiteral("unchanged");
        EXPECT_TRUE(UnoObjectText(cellAt(c.Row, c.Col), direct));
        EXPECT_EQ(QVariant(direct), byName) << c.Row << "," << c.Col;
    }
    // Objects without a text, and values that are no office objects, are left to the by-name path.
    QString untouched = QStringLiteral("unchanged");
    EXPECT_FALSE(UnoObjectText(sheet.isValid() ? OleGet(OleGet(OOoDesktop(), QStringLiteral("CurrentComponent")), QStringLiteral("CurrentController")) : QVariant(), untouched));
    EXPECT_FALSE(UnoObjectText(QVariant(QStringLiteral("tekst")), untouched));
    EXPECT_EQ(untouched, QStringLiteral("unchanged"));
}

TEST_F(XlsConnectorOffice, NumbersSetValuesAndTextsSetStrings)
{
    TXlsConnector::SetCellValue(5, 1, 12.5);
    TXlsConnector::SetCellValue(5, 2, QStringLiteral("Działka 7/2"));
    const QVariant sheet = Sheet();
    const QVariant number = OleCall(sheet, QStringLiteral("getCellByPosition"), {0, 4});
    const QVariant text = OleCall(sheet, QStringLiteral("getCellByPosition"), {1, 4});
    EXPECT_EQ(OleGet(number, QStringLiteral("Value")).toDouble(), 12.5);
    EXPECT_EQ(TXlsConnector::GetCellValue(5, 1).toString().replace(QLatin1Char(','), QLatin1Char('.')), QStringLiteral("12.5"));
    EXPECT_EQ(OleGet(text, QStringLiteral("String")), QVariant(QStringLiteral("Działka 7/2")));
    EXPECT_EQ(OleGet(text, QStringLiteral("Value")).toDouble(), 0.0);
}

TEST_F(XlsConnectorOffice, ActiveCellFollowsTheSelectionAndARangeRaises)
{
    TXlsConnector::SelectCell(1, 1);
    EXPECT_EQ(TXlsConnector::ActiveRow(), 1);
    EXPECT_EQ(TXlsConnector::ActiveCol(), 1);
    TXlsConnector::SelectCell(7, 3);
    EXPECT_EQ(TXlsConnector::ActiveRow(), 7);
    EXPECT_EQ(TXlsConnector::ActiveCol(), 3);

    const QVariant document = OleGet(OOoDesktop(), QStringLiteral("CurrentComponent"));
    const QVariant range = OleCall(Sheet(), QStringLiteral("getCellRangeByName"), {QStringLiteral("A1:B2")});
    OleCall(OleGet(document, QStringLiteral("CurrentController")), QStringLiteral("select"), {range});
    EXPECT_THROW(TXlsConnector::ActiveRow(), EOleError);
    EXPECT_THROW(TXlsConnector::ActiveCol(), EOleError);
    TXlsConnector::SelectCell(1, 1);
    TXlsConnector::SetFocus(); // the office raises the frame; nothing to see headless, nothing raised
}

// Names in another case reach the office's members (a method the office does not know would end
// the whole connection), sequences and structures come back whole.
TEST_F(XlsConnectorOffice, BridgeNamesIgnoreCaseAndCarryStructsAndSequences)
{
    const QVariant document = OleGet(OOoDesktop(), QStringLiteral("CurrentComponent"));
    const QVariant names = OleCall(OleGet(document, QStringLiteral("sheets")), QStringLiteral("GETELEMENTNAMES"));
    EXPECT_EQ(names, QVariant(QVariantList{QStringLiteral("Punkty")}));
    const QVariant cell = OleCall(Sheet(), QStringLiteral("getCellByPosition"), {2, 1});
    EXPECT_EQ(OleGet(cell, QStringLiteral("string")), QVariant(QStringLiteral("Słup żelbetowy")));
    const QVariant address = OleGet(cell, QStringLiteral("CellAddress"));
    EXPECT_EQ(OleGet(address, QStringLiteral("Column")), QVariant(2));
    EXPECT_EQ(OleGet(address, QStringLiteral("Row")), QVariant(1));
    EXPECT_THROW(OleGet(cell, QStringLiteral("NoSuchMember")), EOleError);
    EXPECT_THROW(OleCall(Sheet(), QStringLiteral("getCellByPosition"), {-1, 0}), EOleError);
}

TEST_F(XlsConnectorOffice, ExportAsWritesACopyThatGdalReads)
{
    TXlsConnector::SetCellValue(3, 1, 102);
    TXlsConnector::SetCellValue(3, 2, 5440.25);
    TXlsConnector::SetCellValue(3, 3, QStringLiteral("Róg budynku"));
    const QString copy = FDir.filePath(QStringLiteral("kopia.ods"));
    {
        QFile old(copy);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old file");
    }
    ASSERT_EQ(TXlsConnector::ExportAs(copy), 0);

    GDALAllRegister();
    std::unique_ptr<GDALDataset> dataset(GDALDataset::Open(copy.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    ASSERT_NE(dataset, nullptr);
    OGRLayer *layer = dataset->GetLayerByName("Punkty");
    ASSERT_NE(layer, nullptr);
    std::vector<std::tuple<int, double, QString>> rows;
    for (auto &feature : *layer)
        rows.emplace_back(feature->GetFieldAsInteger("Nr"), feature->GetFieldAsDouble("X"),
                          QString::fromUtf8(feature->GetFieldAsString("Opis")));
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], std::make_tuple(101, 5432.1, QStringLiteral("Słup żelbetowy")));
    EXPECT_EQ(rows[1], std::make_tuple(102, 5440.25, QStringLiteral("Róg budynku")));
    // Nothing is left beside the copy.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kopia.ods")});
}

TEST_F(XlsConnectorOffice, SaveToMakesTheFileTheDocumentsOwn)
{
    const QString target = FDir.filePath(QStringLiteral("arkusz@biuro.ods"));
    ASSERT_EQ(TXlsConnector::SaveTo(target), 0);
    ASSERT_TRUE(QFileInfo(target).isFile());
    const QVariant document = OleGet(OOoDesktop(), QStringLiteral("CurrentComponent"));
    EXPECT_EQ(QUrl(OleGet(document, QStringLiteral("URL")).toString()).toLocalFile(), target);
    TXlsConnector::SetCellValue(9, 1, 1);
    EXPECT_EQ(TXlsConnector::Save(), 0);
}

// The attribute table's export: titles in row 1 (the hidden column's too), the rows that pass
// the filter from row 2, every value as text, from A1 whatever cell is active; an empty value
// leaves its cell as it was.
TEST_F(XlsConnectorOffice, TableExportStartsAtA1WithHiddenColumnsAndLeavesEmptyCells)
{
    TTableData data;
    data.Titles = {QStringLiteral("Nazwa"), QStringLiteral("Ukryta"), QStringLiteral("Nr")};
    data.ColumnVisible = {true, false, true};
    data.Rows = {{QStringLiteral("Łąka"), QStringLiteral("h1"), QStringLiteral("007")},
                 {QStringLiteral("pominięta"), QStringLiteral("h2"), QStringLiteral("2")},
                 {QStringLiteral("Żwirownia"), QString(), QStringLiteral("12,5")}};
    data.RowVisible = {true, false, true};
    TXlsConnector::SetCellValue(3, 2, QStringLiteral("stara"));
    TXlsConnector::SelectCell(9, 5);
    QString error;
    ASSERT_TRUE(ExportTableToSpreadsheet(data, TableRowsToExport(data, {}, false), true, error)) << error.toStdString();
    ASSERT_TRUE(TXlsConnector::Connect());
    const QVariant sheet = Sheet();
    const auto cellString = [&](int aRow, int aCol) {
        return OleGet(OleCall(sheet, QStringLiteral("getCellByPosition"), {aCol - 1, aRow - 1}), QStringLiteral("String")).toString();
    };
    EXPECT_EQ(cellString(1, 1), QStringLiteral("Nazwa"));
    EXPECT_EQ(cellString(1, 2), QStringLiteral("Ukryta"));
    EXPECT_EQ(cellString(1, 3), QStringLiteral("Nr"));
    EXPECT_EQ(cellString(2, 1), QStringLiteral("Łąka"));
    EXPECT_EQ(cellString(2, 2), QStringLiteral("h1"));
    EXPECT_EQ(cellString(2, 3), QStringLiteral("007")); // text, not the number 7
    EXPECT_EQ(cellString(3, 1), QStringLiteral("Żwirownia"));
    EXPECT_EQ(cellString(3, 2), QStringLiteral("stara"));
    EXPECT_EQ(cellString(3, 3), QStringLiteral("12,5"));
}

TEST_F(XlsConnectorOffice, BlockOfTextsKeepsTextsAndLeavesTheCellsOfEmptyOnes)
{
    // Far from the fixture's cells: rows 40 to 43, columns 2 to 4.
    TXlsConnector::SetCellValue(41, 3, QStringLiteral("stara"));
    TXlsConnector::SetCellValue(43, 2, QStringLiteral("też stara"));
    TXlsConnector::SetCellTexts(40, 2, {{QStringLiteral("007"), QStringLiteral("=1+1"), QStringLiteral("a;b")},
                                        {QStringLiteral("Łąka"), QString(), QStringLiteral("12,5")},
                                        {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")},
                                        {QString(), QStringLiteral("1E3")}});
    const QVariant sheet = Sheet();
    const auto cell = [&](int aRow, int aCol) { return OleCall(sheet, QStringLiteral("getCellByPosition"), {aCol - 1, aRow - 1}); };
    const auto text = [&](int aRow, int aCol) { return OleGet(cell(aRow, aCol), QStringLiteral("String")).toString(); };
    EXPECT_EQ(text(40, 2), QStringLiteral("007"));
    // A text is never a formula, nor a number.
    EXPECT_EQ(text(40, 3), QStringLiteral("=1+1"));
    EXPECT_EQ(OleGet(cell(40, 2), QStringLiteral("Value")).toDouble(), 0.0);
    EXPECT_EQ(text(40, 4), QStringLiteral("a;b"));
    EXPECT_EQ(text(41, 2), QStringLiteral("Łąka"));
    EXPECT_EQ(text(41, 3), QStringLiteral("stara"));
    EXPECT_EQ(text(41, 4), QStringLiteral("12,5"));
    EXPECT_EQ(text(42, 3), QStringLiteral("y"));
    EXPECT_EQ(text(43, 2), QStringLiteral("też stara"));
    EXPECT_EQ(text(43, 3), QStringLiteral("1E3"));
    EXPECT_EQ(text(43, 4), QString());
}

// A write to a connection whose far end is closed fails with an error once the bridge runs; it
// would otherwise end the program (the bridge writes an office's pipe that way when the office
// went away between two calls).
TEST_F(XlsConnectorOffice, WritingToAClosedConnectionFailsInsteadOfEndingTheProgram)
{
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    ::close(ends[1]);
    errno = 0;
    const char byte = 'x';
    EXPECT_EQ(::write(ends[0], &byte, 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(ends[0]);
}

// Last: the office goes away under a connection.
TEST_F(XlsConnectorOffice, AnOfficeThatWentAwayGivesErrorsNotCrashes)
{
    gXlsOffice->Stop();
    EXPECT_THROW(TXlsConnector::GetCellValue(1, 1), EOleError);
    EXPECT_THROW(TXlsConnector::SetCellValue(1, 1, 1), EOleError);
    EXPECT_THROW(TXlsConnector::ActiveRow(), EOleError);
    EXPECT_EQ(TXlsConnector::Save(), -1);
    EXPECT_EQ(TXlsConnector::ExportAs(FDir.filePath(QStringLiteral("a.ods"))), -1);
    TXlsConnector::SetFocus();
    TXlsConnector::Disconnect();
    EXPECT_FALSE(TXlsConnector::Connect());
    gXlsOfficeError = QStringLiteral("the office was stopped");
}

} // namespace
