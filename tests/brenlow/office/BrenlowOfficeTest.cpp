// Brenlow against a real headless office (HeadlessOffice.h) with the fixture sheet loaded: the
// sheet's rows walked and searched through the Calc connection, and the tool window connecting
// at its first showing and writing a picked point of a scripted editor (the link's platform 50)
// into the active row.
#include "AppIniFile.h"
#include "BrenlowButtonsMain.h"
#include "BrenlowPoints.h"
#include "BrenlowSheetTestSupport.h"
#include "CadLinkTestSupport.h"
#include "Corvane.h"
#include "HeadlessOffice.h"
#include "RunningEditorTestSupport.h"
#include "RvxUtils.h"
#include "StdDialogs.h"
#include "TestSupport.h"
#include "XlsConnector.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

using namespace cadlinktest;

namespace {

// Runs the Calc connection and the tool window against one office process that both tests share. A
// global environment starts the office and loads a copy of the fixture sheet before the first
// test, and hands any failure on as text in a global, which the test fixture asserts to be empty.
// The fixture then connects afresh for its test, writes its rows into columns 20 and 21 and
// disconnects at the end. The document is loaded once, so cells written by one test stay in it for
// the next.
THeadlessOffice *gBrenlowOffice = nullptr;
QTemporaryDir *gBrenlowFixtureDir = nullptr;
QString gBrenlowOfficeError;

class BrenlowOfficeEnvironment : public ::testing::Environment
{
public:
    // A failure is stored as text instead of being raised here, so the tests themselves report it.
    // If the office does not start, the return leaves the fixture directory null, which the
    // deletes in TearDown accept.
    void SetUp() override
    {
        gBrenlowOffice = new THeadlessOffice;
        gBrenlowOfficeError = gBrenlowOffice->Start();
        if (!gBrenlowOfficeError.isEmpty())
            return;
        SetUnoOfficeConnection(gBrenlowOffice->Connection());
        // Two handlers are needed: UNO exceptions do not derive from std::exception, and their
        // message is UTF-16 text, which is converted to a QString by length.
        try {
            gBrenlowFixtureDir = new QTemporaryDir;
            // The office opens a copy in a temporary directory, so the shared test data stays as
            // it is whatever is written into the sheet.
            const QString fixture = gBrenlowFixtureDir->filePath(QStringLiteral("brenlow.fods"));
            if (!QFile::copy(testsupport::DataPath(QStringLiteral("tables/xls-connector.fods")), fixture))
                throw std::runtime_error("the fixture cannot be copied");
            gBrenlowOffice->LoadDocument(QUrl::fromLocalFile(fixture).toString());
        } catch (const std::exception &e) {
            gBrenlowOfficeError = QStringLiteral("the fixture cannot be loaded: %1").arg(QString::fromUtf8(e.what()));
        } catch (const com::sun::star::uno::Exception &e) {
            gBrenlowOfficeError = QStringLiteral("the fixture cannot be loaded: %1")
                                      .arg(QString(reinterpret_cast<const QChar *>(e.Message.getStr()), e.Message.getLength()));
        }
    }
    void TearDown() override
    {
        // The link goes first, while the office still runs, and the directory last, once the
        // office that had its file open is gone.
        TXlsConnector::Disconnect();
        delete gBrenlowOffice;
        gBrenlowOffice = nullptr;
        delete gBrenlowFixtureDir;
        gBrenlowFixtureDir = nullptr;
    }
};

// Registration has to happen before the tests run, so it sits in the initialiser of a global.
// GoogleTest takes ownership of the environment, so nothing here deletes it.
const auto *const gBrenlowOfficeEnvironment = ::testing::AddGlobalTestEnvironment(new BrenlowOfficeEnvironment);

class BrenlowOffice : public CadLinkTest
{
protected:
    // Row 1 is a heading, rows 2 and 5 are full points, row 3 is empty and row 4 has a northing
    // without an easting. Array column 0 goes to sheet column 20, column 1 to 21.
    void SetUp() override
    {
        CadLinkTest::SetUp();
        ASSERT_TRUE(gBrenlowOfficeError.isEmpty()) << gBrenlowOfficeError.toStdString();
        ASSERT_TRUE(TXlsConnector::Connect());
        // Columns far from the fixture's own cells.
        const QString rows[][2] = {{QStringLiteral("X"), QStringLiteral("Y")},
                                   {QStringLiteral("5600100.5"), QStringLiteral("7500200.25")},
                                   {QString(), QString()},
                                   {QStringLiteral("5600300"), QString()},
                                   {QStringLiteral("5600400"), QStringLiteral("7500400")}};
        // The empty cells are left as the fixture has them: never written.
        for (int row = 1; row <= 5; ++row)
            for (int col = 0; col < 2; ++col)
                if (!rows[row - 1][col].isEmpty())
                    TXlsConnector::SetCellValue(row, 20 + col, rows[row - 1][col]);
    }
    void TearDown() override
    {
        TXlsConnector::Disconnect();
        CadLinkTest::TearDown();
    }
};

} // namespace

TEST_F(BrenlowOffice, RowsOfTheCalcSheet)
{
    const std::shared_ptr<IBrenlowSheet> sheet = CreateXlsBrenlowSheet();
    TBrenlowScanLimits limits;
    limits.ColumnX = 20;
    // The enumerator moves this shared cursor as it walks, which is how the test learns the sheet
    // row of the point just returned.
    auto cursor = std::make_shared<TBrenlowRowCursor>();
    TBrenlowPoint3DEnumerable points(sheet, limits, cursor);
    std::vector<int> rows;
    std::vector<TCadPoint3D> found;
    const auto walk = points.GetEnumerator();
    // The bound of 10 ends the loop should the walk return far more points than the two expected.
    while (walk->MoveNext() && rows.size() < 10) {
        rows.push_back(cursor->CurrentRow);
        found.push_back(walk->GetCurrent());
    }
    // The heading, the empty row 3 and the half-filled row 4 yield no point. The sheet holds the
    // northing first, but the point carries the easting in X: row 2 gives X 7500200.25 from column
    // 21 and Y 5600100.5 from column 20.
    EXPECT_EQ(rows, (std::vector<int>{2, 5}));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_DOUBLE_EQ(found[0].X, 7500200.25);
    EXPECT_DOUBLE_EQ(found[0].Y, 5600100.5);
    // The search takes northing before easting. Row 5 is 10 m off in both directions, row 2 about
    // 290 m and 190 m.
    EXPECT_EQ(FindNearestSheetRow(*sheet, limits, 5600390, 7500390), 5);
    // With no empty cell allowed the search ends at row 3 and never sees the nearer row 5, so row
    // 2 is the answer.
    limits.MaxEmptyCells = 0;
    EXPECT_EQ(FindNearestSheetRow(*sheet, limits, 5600390, 7500390), 2);
}

TEST_F(BrenlowOffice, WindowConnectsAndWritesAPickedPointIntoTheRow)
{
    DoneAppIniFile();
    ASSERT_TRUE(brenlowtest::UseEmptyBrenlowIni(Folder.path()));
    auto editor = std::make_shared<TRecordingEditor>();
    auto app = TPickingEditorApplication::CreatePicking();
    app->Points.push_back(TCadPoint3D{7500500.75, 5600500.5, 0});
    editor->Application = app;
    SetCadLinkEditor(editor);
    CadPlatform = cadRvxCad;
    CadInteractive = false;
    QStringList messages;
    SetMessageDialogHook([&](const QString &aMsg, TMsgDlgType, TMsgDlgButtons, qint64) {
        messages << aMsg;
        return int(mrOk);
    });
    {
        // The window has a block of its own, so it is destroyed before the message hook and the
        // settings it may use are taken away.
        TBrenlowButtonsFrm form;
        ASSERT_TRUE(form.FirstShow()) << qPrintable(messages.join(QLatin1Char('\n')));
        // Set after the first showing, so that the point goes to the test's columns; row 6 is the
        // first one below the rows written by SetUp.
        form.ColumnX = 20;
        TXlsConnector::SelectCell(6, 20);
        form.BtnPointToCellClick();
        // The office shows numbers in its own locale.
        EXPECT_DOUBLE_EQ(LooseStrToFloat(TXlsConnector::GetCellValue(6, 20).toString()), 5600500.5);
        EXPECT_DOUBLE_EQ(LooseStrToFloat(TXlsConnector::GetCellValue(6, 21).toString()), 7500500.75);
    }
    SetMessageDialogHook({});
    DoneAppIniFile();
}
