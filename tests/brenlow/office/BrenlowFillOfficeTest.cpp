// Brenlow's fill commands as the user runs them, against a headless Calc of this test program: the
// tool window connects at its first showing, the user opens "Więcej opcji..." and picks a command
// of "Uzupełnij dane", and the sheet's cells are read back over UNO with their types: texts
// (coordinate-system names, sheet numbers, parcel identifiers, land-register data) are text cells
// even where they read as numbers, heights are number cells. Also: the empty-cell limit of 0 with a
// heading row, an information box closed while the program runs on, and the start without a
// spreadsheet, which ends the office it started.
#include "AppIniFile.h"
#include "BrenlowButtonsMain.h"
#include "BrenlowButtonsOptions.h"
#include "BrenlowGdalGrid.h"
#include "BrenlowSheetTestSupport.h"
#include "CadLinkTestSupport.h"
#include "GeoportalUtils.h"
#include "HeadlessOffice.h"
#include "LocalWebServer.h"
#include "RunningEditorTestSupport.h"
#include "RvxInetTools.h"
#include "StdDialogs.h"
#include "StdMessageDialog.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "UnoBridge.h"
#include "XlsConnector.h"

#include "../../coords/ManagerTestSupport.h"

#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/text/XTextRange.hpp>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <csignal>
#include <functional>
#include <unistd.h>

using namespace cadlinktest;
namespace css = com::sun::star;

namespace {

// A cell as the office holds it.
struct TCalcCell
{
    css::table::CellContentType Type = css::table::CellContentType_EMPTY;
    QString Text;
    double Value = 0;
};

class BrenlowFillOffice : public CadLinkTest
{
protected:
    static void SetUpTestSuite()
    {
        Office = new THeadlessOffice;
        OfficeError = Office->Start();
    }
    static void TearDownTestSuite()
    {
        TXlsConnector::Disconnect();
        delete Office;
        Office = nullptr;
    }

    void SetUp() override
    {
        CadLinkTest::SetUp();
        ASSERT_TRUE(OfficeError.isEmpty()) << OfficeError.toStdString();
        fPreviousConnection = UnoOfficeConnection();
        SetUnoOfficeConnection(Office->Connection());
        // Each test its own settings file beside the program.
        DoneAppIniFile();
        ASSERT_TRUE(brenlowtest::UseEmptyBrenlowIni(Folder.path()));
        auto editor = std::make_shared<TRecordingEditor>();
        editor->Application = TPickingEditorApplication::CreatePicking();
        SetCadLinkEditor(editor);
        CadPlatform = cadRvxCad;
        CadInteractive = false;
        InstallStdMessageDialog();
    }
    void TearDown() override
    {
        SetMessageDialogHook({});
        TXlsConnector::Disconnect();
        SetUnoOfficeConnection(fPreviousConnection);
        DoneAppIniFile();
        CadLinkTest::TearDown();
    }

    // A new sheet, the office's current document, with a heading in row 1 and the points' rows
    // (northing in B, easting in C) as the user types them.
    void NewSheet(const std::vector<std::pair<double, double>> &aRows)
    {
        try {
            Document = Office->LoadDocument(QStringLiteral("private:factory/scalc"));
        } catch (const css::uno::Exception &e) {
            FAIL() << OUStringToOString(e.Message, RTL_TEXTENCODING_UTF8).getStr();
        }
        ASSERT_TRUE(TXlsConnector::Connect());
        TXlsConnector::SetCellText(1, 2, QStringLiteral("X"));
        TXlsConnector::SetCellText(1, 3, QStringLiteral("Y"));
        for (std::size_t i = 0; i < aRows.size(); ++i) {
            if (aRows[i].first == 0 && aRows[i].second == 0)
                continue; // an empty row
            TXlsConnector::SetCellValue(int(i) + 2, 2, aRows[i].first);
            TXlsConnector::SetCellValue(int(i) + 2, 3, aRows[i].second);
        }
        TXlsConnector::Disconnect();
    }

    TCalcCell Cell(int aRow, int aCol)
    {
        TCalcCell cell;
        const css::uno::Reference<css::sheet::XSpreadsheetView> view(Document->getCurrentController(),
                                                                     css::uno::UNO_QUERY_THROW);
        const css::uno::Reference<css::table::XCell> found = view->getActiveSheet()->getCellByPosition(aCol - 1, aRow - 1);
        cell.Type = found->getType();
        cell.Value = found->getValue();
        const css::uno::Reference<css::text::XTextRange> text(found, css::uno::UNO_QUERY_THROW);
        const rtl::OUString shown = text->getString();
        cell.Text = QString(reinterpret_cast<const QChar *>(shown.getStr()), shown.getLength());
        return cell;
    }

    // "Więcej opcji..." > "Uzupełnij dane" > aItem, clicked as the user does.
    static void ClickFillItem(TBrenlowButtonsFrm &aForm, QAction *aItem)
    {
        QTest::mouseClick(aForm.BtnMooreOptions, Qt::LeftButton);
        QMenu *popup = aForm.PopupMenuMoreOptions;
        ASSERT_TRUE(popup->isVisible());
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(aForm.MenuItemFillColumn->menuAction()).center());
        QMenu *fill = aForm.MenuItemFillColumn;
        ASSERT_TRUE(QTest::qWaitFor([fill] { return fill->isVisible(); }, 5000));
        ASSERT_TRUE(aItem->isEnabled()) << aItem->text().toStdString();
        QTest::mouseClick(fill, Qt::LeftButton, {}, fill->actionGeometry(aItem).center());
    }

    static inline THeadlessOffice *Office = nullptr;
    static inline QString OfficeError;
    css::uno::Reference<css::frame::XModel> Document;

private:
    QString fPreviousConnection;
};

const char *const kParcelService = "cgi-bin/KrajowaIntegracjaEwidencjiGruntow";

} // namespace

// Every fill command from its menu item: a text is a text cell with that text, a height a number.
// The 2000/7 point's sheet number was worked out by hand (VozaDuzPointServicesTest); the
// geoportal answers come from the local server standing for its hosts.
TEST_F(BrenlowFillOffice, FillCommandsWriteTextsAsTextsAndHeightsAsNumbers)
{
    cataloguetest::TScratchCatalogue catalogue;
    testsupport::LocalWebServer &server = testsupport::LocalWebServer::Instance();
    ASSERT_TRUE(server.Error().isEmpty()) << qPrintable(server.Error());
    server.UseForDownloads();
    const QString site = server.Dir() + QStringLiteral("/site/brenlow-fill");
    ASSERT_TRUE(QDir().mkpath(site + QStringLiteral("/cgi-bin")));
    testsupport::WriteFileBytes(site + QLatin1Char('/') + QLatin1String(kParcelService),
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FeatureInfoResponse><Layer Name=\"dzialki\">"
                                "<Feature><Attribute Name=\"Identyfikator działki\">141802_2.0001.123/4</Attribute>"
                                "<Attribute Name=\"Numer działki\">123/4</Attribute></Feature></Layer>"
                                "</FeatureInfoResponse>\n");
    testsupport::WriteFileBytes(site + QStringLiteral("/nmt"), "215,5");
    const QUrl url(server.HttpUrl(QStringLiteral("/site/brenlow-fill")));
    const QString host = url.host() + QLatin1Char(':') + QString::number(url.port()) + url.path();
    SetGeoportalHosts({host, host, host});
    const auto restoreHosts = qScopeGuard([] {
        SetGeoportalHosts(DefaultGeoportalHosts());
        SetDownloadOptions({});
    });
    SetMessageDialogHook([](const QString &aMsg, TMsgDlgType, TMsgDlgButtons, qint64) {
        ADD_FAILURE() << "unexpected message: " << aMsg.toStdString();
        return int(mrOk);
    });

    NewSheet({{5787654.32, 7501234.56}, {500000, 500000}});
    TBrenlowButtonsFrm form;
    form.show();
    ASSERT_TRUE(TXlsConnector::Connected());

    struct Case {
        QAction *Item;
        int Column;
        css::table::CellContentType Type;
        QString Row2, Row3;
        double Value2 = 0, Value3 = 0;
    };
    const auto text = css::table::CellContentType_TEXT;
    // The 1992 point has no sheet number here: its cell stays empty (never a 0).
    const Case cases[] = {
        {form.MenuItemCSname, 5, text, QStringLiteral("2000/7"), QStringLiteral("1992")},
        {form.MenuItemMapID, 6, text, QStringLiteral("7.173.21.11.2.4"), QString()},
        {form.MenuItemParcelID, 7, text, QStringLiteral("141802_2.0001.123/4"), QStringLiteral("141802_2.0001.123/4")},
        {form.MenuItemGeoportalEwidInfo, 8, text, QStringLiteral("141802_2.0001.123/4,,,,,123/4,,"),
         QStringLiteral("141802_2.0001.123/4,,,,,123/4,,")},
        {form.MenuItemGeoportalElevation, 9, css::table::CellContentType_VALUE, QString(), QString(), 215.5, 215.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Item->text().toStdString());
        TXlsConnector::Refresh();
        TXlsConnector::SelectCell(1, c.Column);
        ClickFillItem(form, c.Item);
        EXPECT_EQ(Cell(1, c.Column).Type, css::table::CellContentType_EMPTY) << "the heading row is no point";
        for (int row : {2, 3}) {
            const TCalcCell cell = Cell(row, c.Column);
            const QString expected = row == 2 ? c.Row2 : c.Row3;
            const bool empty = c.Type == text && expected.isEmpty();
            EXPECT_EQ(cell.Type, empty ? css::table::CellContentType_EMPTY : c.Type)
                << "row " << row << ": " << cell.Text.toStdString();
            if (c.Type == text) {
                EXPECT_EQ(cell.Text.toStdString(), expected.toStdString()) << "row " << row;
                EXPECT_EQ(cell.Value, 0) << "row " << row << " holds a text, not a number";
            } else {
                EXPECT_DOUBLE_EQ(cell.Value, row == 2 ? c.Value2 : c.Value3) << "row " << row;
            }
        }
    }
    // The point written by a pick stays a number too.
    EXPECT_EQ(Cell(2, 2).Type, css::table::CellContentType_VALUE);
    form.close();
}

// With "maksymalna liczba pustych komórek" at 0 the fill stops at the first empty X cell; the
// heading row above the points does not count as one.
TEST_F(BrenlowFillOffice, NoEmptyCellsAllowedStopsAtTheFirstEmptyCellPastTheHeading)
{
    cataloguetest::TScratchCatalogue catalogue;
    NewSheet({{5787654.32, 7501234.56}, {500000, 500000}, {0, 0}, {500100, 500100}});
    TBrenlowButtonsFrm form;
    form.show();
    ASSERT_TRUE(TXlsConnector::Connected());
    // "Opcje" > "Ustawienia programu...": the limit set to 0, OK.
    uitest::OnNextModal([](QWidget *aModal) {
        auto *options = qobject_cast<TBrenlowButtonsOptionsFrm *>(aModal);
        ASSERT_TRUE(options) << aModal->metaObject()->className();
        options->EditMaxEmptyCells->setValue(0);
        QTest::mouseClick(options->ButtonOK, Qt::LeftButton);
    });
    form.MenuItemSetup->trigger();
    ASSERT_EQ(form.ScanLimits().MaxEmptyCells, 0);

    TXlsConnector::Refresh();
    TXlsConnector::SelectCell(1, 5);
    ClickFillItem(form, form.MenuItemCSname);
    EXPECT_EQ(Cell(2, 5).Text, QStringLiteral("2000/7"));
    EXPECT_EQ(Cell(3, 5).Text, QStringLiteral("1992"));
    EXPECT_EQ(Cell(4, 5).Type, css::table::CellContentType_EMPTY);
    EXPECT_EQ(Cell(5, 5).Type, css::table::CellContentType_EMPTY) << "the row past the empty cell is not reached";
    form.close();
}

// "Rzędna z pliku siatki NMT...": the grid picked in the program's (Polish) file dialog, one point
// outside the grid, so the summary comes as an information box; OK closes it and the program
// runs on until its window is closed.
TEST_F(BrenlowFillOffice, InformationBoxClosedLeavesTheProgramRunning)
{
    const TBrenlowGridConnectorFactory previousGrids = InstallBrenlowGdalGridConnector();
    const auto restoreGrids = qScopeGuard([&previousGrids] { SetBrenlowGridConnectorFactory(previousGrids); });
    // 4 × 4 cells of 1000 m from (N 5786000, E 7500000); heights 100 + the cell's number.
    const QString grid = Folder.filePath(QStringLiteral("nmt.asc"));
    testsupport::WriteFileBytes(grid, "ncols 4\nnrows 4\nxllcorner 7500000\nyllcorner 5786000\ncellsize 1000\n"
                                      "NODATA_value -9999\n101 102 103 104\n105 106 107 108\n109 110 111 112\n"
                                      "113 114 115 116\n");
    NewSheet({{5787654.32, 7501234.56}, {500000, 500000}});

    TBrenlowButtonsFrm form;
    QString lookIn, box;
    bool runsOn = false;
    uitest::OnNextModal(
        [&lookIn, &grid](QWidget *aModal) {
            auto *dialog = static_cast<QFileDialog *>(aModal);
            lookIn = dialog->labelText(QFileDialog::LookIn);
            dialog->selectFile(grid);
            static_cast<QDialog *>(dialog)->accept();
            // The user works in the spreadsheet meanwhile: no window of the program is active
            // when the summary comes.
            QApplication::setActiveWindow(nullptr);
        },
        nullptr, [](QWidget *aModal) { return qobject_cast<QFileDialog *>(aModal) != nullptr; }, 20000);
    uitest::OnNextModal(
        [&box](QWidget *aModal) {
            auto *dialog = static_cast<TVmMessageDialog *>(aModal);
            box = dialog->Message()->text();
            QTest::mouseClick(dialog->Button(mbOK), Qt::LeftButton);
        },
        nullptr, [](QWidget *aModal) { return qobject_cast<TVmMessageDialog *>(aModal) != nullptr; }, 20000);
    // The user starts once the window has connected to the sheet (the connection lets pending
    // events run while it waits for the office).
    std::function<void()> user = [&form, &runsOn, &user] {
        if (!TXlsConnector::Connected()) {
            QTimer::singleShot(10, &form, user);
            return;
        }
        TXlsConnector::Refresh();
        TXlsConnector::SelectCell(1, 5);
        ClickFillItem(form, form.MenuItemElevationFromGrid);
        // The program answers the next command after the box: "Ustawienia programu...", Anuluj;
        // then the user closes the window.
        QTimer::singleShot(0, &form, [&form, &runsOn] {
            uitest::OnNextModal(
                [&runsOn](QWidget *aModal) {
                    runsOn = true;
                    QTest::mouseClick(static_cast<TBrenlowButtonsOptionsFrm *>(aModal)->ButtonCancel, Qt::LeftButton);
                },
                nullptr, [](QWidget *aModal) { return qobject_cast<TBrenlowButtonsOptionsFrm *>(aModal) != nullptr; }, 5000);
            form.MenuItemSetup->trigger();
            form.close();
        });
    };
    QTimer::singleShot(0, &form, user);
    // A program that hangs is ended by its window.
    QTimer::singleShot(60000, &form, [&form] { form.close(); });
    EXPECT_EQ(RunBrenlowWindow(form), 0);

    EXPECT_TRUE(runsOn) << "closing the information box ended the program";
    EXPECT_FALSE(lookIn.isEmpty());
    EXPECT_NE(lookIn, QStringLiteral("Look in:")) << "the file dialog speaks Qt's English";
    EXPECT_TRUE(box.contains(QStringLiteral("Pominięto 1 punktów poza obszarem siatki."))) << box.toStdString();
    EXPECT_FALSE(TXlsConnector::Connected()) << "the window's end drops the spreadsheet link";
    // The point lies in the third row from the top, second column: 110.
    const TCalcCell height = Cell(2, 5);
    EXPECT_EQ(height.Type, css::table::CellContentType_VALUE);
    EXPECT_DOUBLE_EQ(height.Value, 110);
    EXPECT_EQ(Cell(3, 5).Type, css::table::CellContentType_EMPTY);
}

// No office runs for this user and none is named: the program starts one to look for a sheet,
// finds none, warns, ends, and ends that office with it.
TEST_F(BrenlowFillOffice, NoSpreadsheetLeavesNoOfficeBehind)
{
    SetUnoOfficeConnection(QString());
    const QString userPipe = QStringLiteral("pipe,name=carthis-office-%1").arg(::getuid());
    if (UnoOfficeAnswers(userPipe))
        GTEST_SKIP() << "an office of this user runs already";
    QStringList messages;
    qint64 started = 0, group = 0;
    SetMessageDialogHook([&messages, &started, &group](const QString &aMsg, TMsgDlgType, TMsgDlgButtons, qint64) {
        messages << aMsg;
        started = UnoOfficeStartedHere();
        group = UnoOfficeGroupStartedHere();
        return int(mrOk);
    });
    TBrenlowButtonsFrm form;
    QTimer::singleShot(60000, &form, [&form] { form.close(); });
    RunBrenlowWindow(form);

    EXPECT_EQ(messages, QStringList{QStringLiteral("Nie wykryto arkusza kalkulacyjnego.\nUruchom Excel lub Calc i spróbuj ponownie.")});
    ASSERT_GT(started, 0) << "the program started no office";
    ASSERT_GT(group, 0);
    ASSERT_NE(group, qint64(::getpgid(0))) << "the office was started in a session of its own";
    EXPECT_EQ(UnoOfficeStartedHere(), 0);
    // The office program and the office it ran share its process group; a signal ends them at
    // once, but the kernel takes its moment.
    const auto groupRuns = [group] {
        const QDir proc(QStringLiteral("/proc"));
        for (const QString &entry : proc.entryList(QDir::Dirs)) {
            bool number = false;
            const int pid = entry.toInt(&number);
            if (!number || ::getpgid(pid) != static_cast<pid_t>(group))
                continue;
            QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.read(4096);
            const qsizetype close = text.lastIndexOf(')');
            if (close < 0 || close + 2 >= text.size() || text.at(close + 2) != 'Z')
                return true;
        }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor([&groupRuns] { return !groupRuns(); }, 10000)) << "the office started is still running";
    if (groupRuns())
        ::kill(-static_cast<pid_t>(group), SIGKILL);
}
