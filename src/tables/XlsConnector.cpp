/*
 * Reads and writes cells of the sheet open in a running Calc or Excel through automation calls,
 * and saves or exports its document. Connect tries Calc first and Excel second, and fills one
 * state shared by the whole process; the other methods branch on its IsCalc flag. Rows and columns
 * count from 1 for the callers, while Calc counts from 0, so the Calc paths shift by one. Cells
 * belong to the sheet that was active at the last Refresh, so a change of sheet is followed only
 * after another Refresh.
 */
#include "XlsConnector.h"

#include "AutomationRuntime.h"
#include "OOoTools.h"
#include "RvxWinUtils.h"
#include "TopLevelWindows.h"
#include "UnoBridge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>

#include <cstdio>
#include <limits>

namespace {

// IsCalc decides how the other fields are to be read, so it has to be set before Refresh or
// Disconnect runs.
struct TXlsState {
    bool IsCalc = false;
    QVariant Document; // Calc: the document; Excel: the application
    QVariant Workbook; // Excel only
    QVariant Sheet;
};

// Made at the first call and then kept, so there is one connection at a time: a second Connect
// overwrites the first.
TXlsState &XlsState()
{
    static TXlsState state;
    return state;
}

// Calc takes the column first and counts from 0: row 3, column 2 (cell B3) becomes
// getCellByPosition(1, 2).
QVariant CalcCell(int aRow, int aCol)
{
    return OleCall(XlsState().Sheet, QStringLiteral("getCellByPosition"), {aCol - 1, aRow - 1});
}

// Excel takes the row first and counts from 1, so the numbers pass unchanged.
QVariant ExcelCell(int aRow, int aCol)
{
    return OleCall(XlsState().Sheet, QStringLiteral("Cells"), {aRow, aCol});
}

// The address counts from 0. In Calc a single selected cell has a CellAddress, while a selected
// range has a RangeAddress, so this serves a single cell.
QVariant CalcSelectionAddress()
{
    const QVariant selection = OleCall(XlsState().Document, QStringLiteral("getCurrentSelection"));
    return OleGet(selection, QStringLiteral("CellAddress"));
}

// The file written beside the target: hidden, unique, with the target's suffix.
QString SiblingTempName(const QString &aTarget)
{
    const QFileInfo target(aTarget);
    // The name stays in the target's folder because a rename cannot cross file systems.
    // "/data/map.v2.ods" gives the pattern "/data/.map.v2-XXXXXX.ods", whose X's QTemporaryFile
    // replaces.
    QString pattern = target.absolutePath() + QStringLiteral("/.") + target.completeBaseName() + QStringLiteral("-XXXXXX");
    if (!target.suffix().isEmpty())
        pattern += QLatin1Char('.') + target.suffix();
    QTemporaryFile reserve(pattern);
    if (!reserve.open())
        return QString();
    const QString name = reserve.fileName();
    reserve.close();
    // Only the name is wanted: the office creates the file itself. An empty name, when the folder
    // takes no new file, makes the caller stop before the target is touched.
    reserve.remove();
    return name;
}

// Calc's store to a file: the document is written beside the target and renamed over it, so that
// an existing file is kept until the new one is complete. aBecomeDocumentFile: the document then
// takes the target as its own file (storeAsURL), else it only wrote a copy (storeToURL).
int CalcStoreReplacing(const QString &aFileName, bool aBecomeDocumentFile)
{
    const QVariant document = XlsState().Document;
    const QVariantList noProperties;
    // Declared outside the try so that the clean-up after the handlers can see it. It is non-empty
    // only while a temporary file may be lying beside the target.
    QString temp;
    try {
        const QString url = ConvertToURL(aFileName);
        const QUrl parsed(url);
        // A target that is no local file cannot be renamed over, so the office writes it directly.
        if (!parsed.isLocalFile()) {
            OleCall(document, aBecomeDocumentFile ? QStringLiteral("storeAsURL") : QStringLiteral("storeToURL"),
                    {url, QVariant(noProperties)});
            return 0;
        }
        const QString target = parsed.toLocalFile();
        const QFileInfo targetInfo(target);
        if (targetInfo.exists() && !targetInfo.isFile())
            return -1; // a folder or a device is never replaced
        temp = SiblingTempName(target);
        if (temp.isEmpty())
            return -1;
        // storeToURL leaves the document attached to its old file, so a failure here or in the
        // rename changes neither the document's own file name nor the target.
        OleCall(document, QStringLiteral("storeToURL"), {ConvertToURL(temp), QVariant(noProperties)});
        if (!QFileInfo(temp).isFile())
            return -1;
        // std::rename replaces an existing target in one step, where QFile::rename would refuse.
        // It takes bytes, hence encodeName.
        if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
            QFile::remove(temp);
            return -1;
        }
        // The temporary name is gone after the rename; clearing it keeps a failing storeAsURL from
        // starting the clean-up.
        temp.clear();
        if (aBecomeDocumentFile)
            OleCall(document, QStringLiteral("storeAsURL"), {url, QVariant(noProperties)});
        return 0;
    } catch (const EOleError &) {
    } catch (const EOOoError &) {
    }
    if (!temp.isEmpty())
        QFile::remove(temp);
    return -1;
}

} // namespace

// Attaches to an office that is already running. An exception on the Calc side leads on to Excel;
// when neither answers, Document is emptied so that Connected gives false.
bool TXlsConnector::Connect()
{
    TXlsState &state = XlsState();
    state.IsCalc = true;
    try {
        ConnectOpenOffice();
        state.Document = OleGet(OOoDesktop(), QStringLiteral("CurrentComponent"));
    } catch (const std::exception &) {
        state.IsCalc = false;
        try {
            state.Document = OleVariant(GetActiveOleObject(QStringLiteral("Excel.Application")));
        } catch (const EOleError &) {
            state.Document = QVariant();
            return false;
        }
    }
    // A current document without a sheet, such as a text document, fails here. The connection is
    // then dropped, and Excel is not tried after Calc has been reached.
    try {
        Refresh();
    } catch (const std::exception &) {
        Disconnect();
        return false;
    }
    return true;
}

// IsCalc keeps its value, so Connected, not IsCalc, tells whether there is a connection.
void TXlsConnector::Disconnect()
{
    TXlsState &state = XlsState();
    if (state.IsCalc)
        DisconnectOpenOffice();
    state.Document = QVariant();
    state.Workbook = QVariant();
    state.Sheet = QVariant();
}

bool TXlsConnector::Connected()
{
    return VarIsOleObject(XlsState().Document);
}

bool TXlsConnector::IsCalc()
{
    return XlsState().IsCalc;
}

// In Calc this stays with the document found by Connect and only takes its active sheet anew; in
// Excel it also follows a change of the active workbook. Throws EOleError when there is no sheet,
// which Connect turns into false and other callers must handle.
void TXlsConnector::Refresh()
{
    TXlsState &state = XlsState();
    if (state.IsCalc) {
        const QVariant controller = OleGet(state.Document, QStringLiteral("CurrentController"));
        state.Sheet = OleGet(controller, QStringLiteral("ActiveSheet"));
    } else {
        state.Workbook = OleGet(state.Document, QStringLiteral("ActiveWorkbook"));
        state.Sheet = OleGet(state.Workbook, QStringLiteral("ActiveSheet"));
    }
    if (!VarIsOleObject(state.Sheet))
        throw EOleError(QStringLiteral("No active sheet"));
}

// The two programs answer differently: a cell holding 2.5 and shown as "2.50" gives the text
// "2.50" from Calc but the number 2.5 from Excel. Callers that compute have to accept both.
QVariant TXlsConnector::GetCellValue(int Row, int Col)
{
    if (!XlsState().IsCalc)
        return OleGet(ExcelCell(Row, Col), QStringLiteral("Value"));
    const QVariant cell = CalcCell(Row, Col);
    // A cell's text as shown: read directly where the office's object allows it.
    if (QString text; UnoObjectText(cell, text))
        return text;
    try {
        return OleGet(cell, QStringLiteral("String"));
    } catch (const EOleError &) {
        return OleGet(cell, QStringLiteral("Value"));
    }
}

void TXlsConnector::SetCellValue(int Row, int Col, const QVariant &Value)
{
    if (!XlsState().IsCalc) {
        const TAutomationRef cell = OleObject(ExcelCell(Row, Col));
        if (!cell)
            throw EOleError(QStringLiteral("No cell"));
        cell->SetProperty(QStringLiteral("Value"), Value);
        return;
    }
    const TAutomationRef cell = OleObject(CalcCell(Row, Col));
    if (!cell)
        throw EOleError(QStringLiteral("No cell"));
    try {
        cell->SetProperty(QStringLiteral("Value"), Value);
    } catch (const EOleError &) {
        // A text is not a value: it becomes the cell's text.
        cell->SetProperty(QStringLiteral("String"), Value.toString());
    }
}

// Excel reads a text put into Value as if it were typed, so "12" becomes a number and "=A1" a
// formula. Calc's String keeps both as plain text.
void TXlsConnector::SetCellText(int Row, int Col, const QString &Text)
{
    if (!XlsState().IsCalc) {
        const TAutomationRef cell = OleObject(ExcelCell(Row, Col));
        if (!cell)
            throw EOleError(QStringLiteral("No cell"));
        cell->SetProperty(QStringLiteral("Value"), Text);
        return;
    }
    const TAutomationRef cell = OleObject(CalcCell(Row, Col));
    if (!cell)
        throw EOleError(QStringLiteral("No cell"));
    cell->SetProperty(QStringLiteral("String"), Text);
}

// Texts[0][0] lands on (Row, Col). Empty texts are skipped, so those cells keep what they hold,
// and a cell that fails is passed over without a report to the caller.
void TXlsConnector::SetCellTexts(int Row, int Col, const std::vector<QStringList> &Texts)
{
    // Both ranges exclude their end. The test against the row's size lets rows differ in length,
    // and allows the largest int to stand for "to the end of the row".
    const auto eachCell = [&](std::size_t aFirst, std::size_t aEnd, int aFrom, int aTo) {
        for (std::size_t i = aFirst; i < aEnd; ++i)
            for (int j = aFrom; j < aTo && j < Texts[i].size(); ++j) {
                if (Texts[i][j].isEmpty())
                    continue;
                try {
                    SetCellText(Row + int(i), Col + j, Texts[i][j]);
                } catch (const std::exception &) {
                }
            }
    };
    if (!XlsState().IsCalc) {
        eachCell(0, Texts.size(), 0, std::numeric_limits<int>::max());
        return;
    }
    // The runs of non-empty texts of a row: (first column, column after the last).
    const auto runsOf = [](const QStringList &aRow) {
        std::vector<std::pair<int, int>> runs;
        // {"a", "", "b", "c"} gives (0, 1) and (2, 4).
        for (int j = 0; j < aRow.size();) {
            if (aRow[j].isEmpty()) {
                ++j;
                continue;
            }
            const int from = j;
            while (j < aRow.size() && !aRow[j].isEmpty())
                ++j;
            runs.emplace_back(from, j);
        }
        return runs;
    };
    // Blocks of neighbouring rows with the same runs, of a size the office takes in one message.
    constexpr std::size_t kBlockCells = 20000;
    for (std::size_t first = 0; first < Texts.size();) {
        const auto runs = runsOf(Texts[first]);
        // An empty row counts as width 1, since with 0 the product below would never reach the
        // limit.
        const std::size_t width = Texts[first].isEmpty() ? 1 : std::size_t(Texts[first].size());
        std::size_t end = first + 1;
        // Equal runs make each run a full rectangle without gaps. With a width of 8 a block ends
        // at 2500 rows, as 2501 * 8 = 20008 exceeds the limit. The first row is taken whatever its
        // width, so the outer loop moves on each time.
        while (end < Texts.size() && (end - first + 1) * width <= kBlockCells && runsOf(Texts[end]) == runs)
            ++end;
        for (const auto &[from, to] : runs) {
            QVariantList rows;
            rows.reserve(qsizetype(end - first));
            for (std::size_t i = first; i < end; ++i) {
                QVariantList cells;
                cells.reserve(to - from);
                for (int j = from; j < to; ++j)
                    cells << Texts[i][j];
                rows << QVariant(cells);
            }
            try {
                // The order is left, top, right, bottom, from 0 and with the last cell included.
                // With Col 2, Row 5, run (2, 4) and rows 0 to 2 (end 3) this gives 3, 4, 4, 6,
                // which is D5:E7. setDataArray needs data of exactly this size.
                const QVariant range = OleCall(XlsState().Sheet, QStringLiteral("getCellRangeByPosition"),
                                               {Col - 1 + from, Row - 1 + int(first), Col - 2 + to, Row - 2 + int(end)});
                OleCall(range, QStringLiteral("setDataArray"), {QVariant(rows)});
            } catch (const std::exception &) {
                // Cell by cell: one that cannot be written does not keep the others out.
                eachCell(first, end, from, to);
            }
        }
        first = end;
    }
}

// Asks the program at each call, not the stored sheet. Cell B3 gives 3 from both: Excel's own 3,
// or Calc's 2 plus 1.
int TXlsConnector::ActiveRow()
{
    if (!XlsState().IsCalc)
        return OleGet(OleGet(XlsState().Document, QStringLiteral("ActiveCell")), QStringLiteral("Row")).toInt();
    return OleGet(CalcSelectionAddress(), QStringLiteral("Row")).toInt() + 1;
}

int TXlsConnector::ActiveCol()
{
    if (!XlsState().IsCalc)
        return OleGet(OleGet(XlsState().Document, QStringLiteral("ActiveCell")), QStringLiteral("Column")).toInt();
    return OleGet(CalcSelectionAddress(), QStringLiteral("Column")).toInt() + 1;
}

// Excel can select a cell only on its active sheet, so Refresh has to come first when the user may
// have changed sheets.
void TXlsConnector::SelectCell(int Row, int Col)
{
    if (!XlsState().IsCalc) {
        OleCall(ExcelCell(Row, Col), QStringLiteral("Select"));
        return;
    }
    const QVariant controller = OleGet(XlsState().Document, QStringLiteral("CurrentController"));
    OleCall(controller, QStringLiteral("select"), {CalcCell(Row, Col)});
}

// Raising the window is a courtesy: the office's refusal is ignored, so that the caller's work
// goes on.
void TXlsConnector::SetFocus()
{
    if (!Connected())
        return;
    if (!XlsState().IsCalc) {
        // Other programs' windows cannot be found on Linux: this finds only a window of ours.
        if (const TWindowHandle window = FindWindowByTitle(QStringLiteral("Excel"), 0))
            PlatformSetForegroundWindow(window);
        return;
    }
    // The office raises the document's own frame: its window cannot be looked up by title here.
    try {
        const QVariant controller = OleGet(XlsState().Document, QStringLiteral("CurrentController"));
        const QVariant frame = OleGet(controller, QStringLiteral("Frame"));
        const QVariant window = OleGet(frame, QStringLiteral("ContainerWindow"));
        OleCall(window, QStringLiteral("toFront"));
        OleCall(frame, QStringLiteral("activate"));
    } catch (const EOleError &) {
    }
}

// 0 also comes back without a connection, so a caller who must know that something was written
// asks Connected first. A Calc document that never had a file cannot be stored this way and gives
// -1.
int TXlsConnector::Save()
{
    if (!Connected())
        return 0;
    try {
        if (XlsState().IsCalc)
            OleCall(XlsState().Document, QStringLiteral("store"));
        else
            OleCall(OleGet(XlsState().Document, QStringLiteral("ActiveWorkbook")), QStringLiteral("Save"));
        return 0;
    } catch (const EOleError &) {
        return -1;
    }
}

// The open document goes on under the new name, so a later Save writes there. ExportAs leaves its
// name as it was.
int TXlsConnector::SaveTo(const QString &aFileName)
{
    if (!Connected())
        return 0;
    if (XlsState().IsCalc)
        return CalcStoreReplacing(aFileName, true);
    try {
        OleCall(OleGet(XlsState().Document, QStringLiteral("ActiveWorkbook")), QStringLiteral("SaveAs"), {aFileName});
        return 0;
    } catch (const EOleError &) {
        return -1;
    }
}

int TXlsConnector::ExportAs(const QString &aFileName)
{
    if (!Connected())
        return 0;
    if (XlsState().IsCalc)
        return CalcStoreReplacing(aFileName, false);
    // Excel writes a copy of the workbook, as Calc does.
    try {
        // The workbook active now is asked for, not the one kept by Refresh. SaveCopyAs writes the
        // workbook's own format whatever suffix the name has.
        OleCall(OleGet(XlsState().Document, QStringLiteral("ActiveWorkbook")), QStringLiteral("SaveCopyAs"), {aFileName});
        return 0;
    } catch (const EOleError &) {
        return -1;
    }
}
