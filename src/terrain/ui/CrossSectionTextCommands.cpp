/*
 * Moves section data between the table of a TCrossSectionFrm and plain text files, and writes a
 * mileage into section files from the place where they cross a profile. Imports read a file into
 * lines, parse them and put the result into the grid; exports copy the grid into row structures,
 * turn those into lines and show them as a report or write them to a file. The column indexes and
 * the bounds of the vertex rows are fields of the window, so ResolveColumns and FindVertexRows
 * have to run before cells are read through them. The window is also the working space of the
 * multi-file tools, which open one section after another in it, so its own changes are settled
 * beforehand.
 */
#include "CrossSectionTextCommands.h"

#include "CrossSectionExchange.h"
#include "CrossSectionFrm.h"
#include "CrossSectionMultiple.h"

#include "CadClientMessages.h"
#include "ControlStateStore.h"
#include "FileDialogs.h"
#include "IniFiles.h"
#include "Lang.h"
#include "ReportNumbers.h"
#include "RvxGeometry.h"
#include "RvxUtils.h"
#include "SimpleGrid.h"
#include "SysErrors.h"
#include "TxtReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSaveFile>

#include <utility>

namespace
{

// Returns a reference to one function-local object, so the setter assigns through the same call
// that TextShowReport reads. The handler is empty until it is set.
std::function<void(const QString &)> &TextReportHandler()
{
    static std::function<void(const QString &)> handler;
    return handler;
}

void TextShowReport(const QStringList &aLines)
{
    // Lines are joined by a bare carriage return, without one after the last line; a handler gets
    // the same text as the report window would.
    const QString text = aLines.join(QLatin1Char('\r'));
    if (TextReportHandler())
        TextReportHandler()(text);
    else
        ShowTextReport(text, false);
}

const QString &TextFileFilter()
{
    static const QString filter = QStringLiteral("pliki tekstowe|*.txt|wszystkie pliki|*.*");
    return filter;
}

bool TextChooseFile(TCrossSectionFrm &F, const QString &aFilter, QString &aFileName)
{
    TOpenDialogEx dialog(&F);
    dialog.SetFilter(aFilter);
    // With no working folder set, the dialog keeps its own starting directory.
    if (!F.ProjDir.isEmpty())
        dialog.setDirectory(F.ProjDir);
    // On cancel aFileName is left as the caller passed it.
    if (!dialog.Execute())
        return false;
    aFileName = dialog.FileName();
    return true;
}

// Text files of sections are small; a file beyond this is no such file and is not read whole.
constexpr qint64 TextReadLimit = 256 * 1024 * 1024;

// The lines of a text file, decoded as the ini files are (UTF-8, else cp1250). A file that cannot
// be read says so.
bool TextReadLines(const QString &aFileName, QStringList &aLines)
{
    QFile file(aFileName);
    // The order matters: a folder or a missing path fails at isFile, and the size is compared
    // before the file is opened, so readAll below cannot be asked for more than the limit allowed
    // at this check.
    if (!QFileInfo(aFileName).isFile() || file.size() > TextReadLimit || !file.open(QIODevice::ReadOnly)) {
        CadClientMessageDlg(TranslateUserMsg(QStringLiteral("msgFileUnreadable"), QStringLiteral("Nie można odczytać pliku:")) +
                                QLatin1Char(' ') + QDir::toNativeSeparators(aFileName),
                            TMsgDlgType::mtError, mbOK, 0);
        return false;
    }
    // DecodeIniText needs somewhere to report the encoding it found; the value is not used
    // afterwards.
    TIniEncoding encoding;
    aLines = MemoTextLines(DecodeIniText(file.readAll(), encoding));
    return true;
}

// Asks for a number until one is typed; false when the box is cancelled.
bool TextAskNumber(TCrossSectionFrm &F, const QString &aTitle, QString &aValue, double &aNumber)
{
    // aValue is passed in again on each turn as the last answer left it. aNumber is written only
    // once the text passes IsFloatStr, so a cancelled box leaves it as it was.
    while (true) {
        if (!AskSectionInput(F, aTitle, QString(), aValue))
            return false;
        if (IsFloatStr(aValue)) {
            aNumber = LooseStrToFloat(aValue);
            return true;
        }
        CadClientMessageDlg(TranslateUserMsg(QStringLiteral("msgNotANumber"), QStringLiteral("Niepoprawna liczba")) +
                                QStringLiteral(": ") + aValue,
                            TMsgDlgType::mtError, mbOK, 0);
    }
}

QString TextCell(const TCrossSectionFrm &F, int aCol, int aRow)
{
    // A column the table does not have carries a negative index and reads as empty text, so
    // callers need no test of their own for optional columns.
    return aCol < 0 ? QString() : F.StG2->Cells(aCol, aRow);
}

void TextSetCell(TCrossSectionFrm &F, int aCol, int aRow, const QString &aText)
{
    // The counterpart of TextCell: writing to a column the table lacks does nothing.
    if (aCol >= 0)
        F.StG2->SetCells(aCol, aRow, aText);
}

// Resets the table to the rows of one imported section (one empty row when it has none).
void TextFillTable(TCrossSectionFrm &F, const std::vector<TSectionTextRow> &aRows)
{
    F.StG2->ClearGrid();
    // Row 0 is the heading, so the data needs one row more than aRows holds: three rows give a
    // count of 4, and none gives the minimum of 2, which is one empty row. This is also why
    // aRows[i] goes to grid row i + 1.
    F.StG2->SetRowCount(std::max<int>(2, int(aRows.size()) + 1));
    for (int i = 0; i < int(aRows.size()); ++i) {
        const TSectionTextRow &row = aRows[size_t(i)];
        TextSetCell(F, F.ColDist, i + 1, row.Dist);
        TextSetCell(F, F.ColH0, i + 1, row.H);
        // The mark is added to whatever the cell holds at this point instead of replacing it.
        if (!row.Special.isEmpty())
            TextSetCell(F, F.ColSpecial, i + 1, TextCell(F, F.ColSpecial, i + 1) + row.Special);
        if (!row.PtDesc.isEmpty())
            TextSetCell(F, F.ColPtDesc, i + 1, row.PtDesc);
    }
}

QString TextSectionLabel(const QString &aName)
{
    // An empty name is shown as a pair of quotes, so that the line in the list of refused sections
    // does not begin with nothing.
    return aName.isEmpty() ? QStringLiteral("\"\"") : aName;
}

// Writes lines through cp1250 into a file, replacing it only when complete.
bool TextWriteExportFile(const QString &aPath, const QStringList &aLines, const std::vector<int> &aRows,
                         QString &aError)
{
    QByteArray bytes;
    int bad = 0;
    QString character;
    // The whole text is encoded before the file is touched, so a character without a cp1250
    // counterpart leaves an existing file as it is.
    if (!EncodeExportLines(aLines, bytes, bad, character)) {
        // bad counts lines from 1, while aRows gives for each line the index, from 0, of the row
        // it came from. With bad = 3 and aRows[2] = 4 the message names table row 5. Outside that
        // range the line number itself is reported.
        const int row = bad >= 1 && bad <= int(aRows.size()) ? aRows[size_t(bad - 1)] + 1 : bad;
        aError = TranslateUserMsg(QStringLiteral("msgExportCharNotInCodePage"),
                                  QStringLiteral("Plik %1, wiersz %2: znak %3 nie ma odpowiednika w stronie kodowej 1250"))
                     .arg(QDir::toNativeSeparators(aPath), QString::number(row), character);
        return false;
    }
    const QFileInfo info(aPath);
    QSaveFile file(aPath);
    // An existing path that is not a regular file is refused first. QSaveFile writes to a
    // temporary file and puts it in place only in commit(), so a failed open, a short write or a
    // failed commit ends here with the old content kept.
    if ((info.exists() && !info.isFile()) || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
        !file.commit()) {
        aError = TranslateUserMsg(QStringLiteral("msgCannotWriteFile"), QStringLiteral("Nie można zapisać pliku:")) +
                 QLatin1Char(' ') + QDir::toNativeSeparators(aPath);
        return false;
    }
    return true;
}

void TextShowList(const QString &aTitle, const QStringList &aItems)
{
    // Lets callers pass their list of failures without checking it; an empty list shows no box.
    if (aItems.isEmpty())
        return;
    CadClientMessageDlg(aTitle + QLatin1Char('\r') + aItems.join(QLatin1Char('\r')), TMsgDlgType::mtWarning, mbOK, 0);
}

} // namespace

void SetSectionTextReportHandler(std::function<void(const QString &)> aHandler)
{
    // Passing an empty function brings back the ordinary report window.
    TextReportHandler() = std::move(aHandler);
}

// ---------------------------------------------------------------------------------------------
// Imports
// ---------------------------------------------------------------------------------------------

TSectionTextImportResult ImportDistanceElevationFile(TCrossSectionFrm &F, const QString &aFileName)
{
    // Ran stays false when the file cannot be read, and the table is then untouched. Otherwise
    // each block passes through the window's table and is saved from there, ending up in Written
    // or Refused; a nameless last block is in neither.
    TSectionTextImportResult result;
    QStringList lines;
    if (!TextReadLines(aFileName, lines))
        return result;
    result.Ran = true;
    // TextFillTable writes through ColDist, ColH0 and the other indexes, so they must be current
    // before the first block.
    F.ResolveColumns();
    const std::vector<TSectionTextBlock> blocks = ParseDistanceElevationText(lines, F.StakeTagName, F.WaterLevelTagName);
    // Done outside the loop as well, so a file that yields no blocks still leaves a cleared table.
    F.StG2->ClearGrid();
    // The file of the section the window holds at the end: none for rows no name claims, or a
    // section that was not written.
    QString held;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const TSectionTextBlock &block = blocks[i];
        TextFillTable(F, block.Rows);
        // The table now shows this block, so the path of the one before no longer applies. If the
        // first section is written and the second is refused, held ends empty even though Written
        // has an entry.
        held.clear();
        if (block.Name.isEmpty()) {
            // Rows no name claims stay in the window when nothing comes after them; otherwise
            // the next section replaces them, and the user hears how many were not written.
            if (i + 1 < blocks.size())
                result.Refused << TextSectionLabel(block.Name) + QStringLiteral(" - ") +
                                      TranslateUserMsg(QStringLiteral("msgRowsWithoutSectionName"),
                                                       QStringLiteral("wiersze bez nazwy przekroju: %d"))
                                          .replace(QStringLiteral("%d"), QString::number(block.Rows.size()));
            continue;
        }
        QString error;
        const QString path = ImportedSectionPath(block.Name, F.ProjDir, error);
        // An empty path is the refusal signal; error then carries the reason, and the remaining
        // blocks are still tried.
        if (path.isEmpty()) {
            result.Refused << TextSectionLabel(block.Name) + QStringLiteral(" - ") + error;
            continue;
        }
        F.Edit6->setText(block.Name);
        // A name that occurs twice in the text reaches this question too, once its first block has
        // been written. Any answer but Yes counts as a refusal of this block alone.
        if (QFileInfo::exists(path)) {
            const QString question = TranslateUserMsg(QStringLiteral("msgOverwriteFileConfirm"),
                                                      QStringLiteral("Plik %s istnieje. Czy mam go zastąpić?"))
                                         .replace(QStringLiteral("%s"), QDir::toNativeSeparators(path));
            if (CadClientMessageDlg(question, TMsgDlgType::mtWarning, mbYes | mbNo, 0) != mrYes) {
                result.Refused << block.Name + QStringLiteral(" - ") +
                                      TranslateUserMsg(QStringLiteral("msgFileNotReplaced"), QStringLiteral("plik nie został zastąpiony"));
                continue;
            }
        }
        if (!F.WriteProjectFile(path)) {
            result.Refused << block.Name + QStringLiteral(" - ") + F.LastFileError;
        } else {
            // Only a successful write makes the window the holder of a file.
            result.Written << QFileInfo(path).fileName();
            held = path;
        }
    }
    F.CalculateDistances();
    // The window no longer holds the file that was active: a later save must not write the
    // imported rows over it.
    F.SetActiveFilePath(held);
    TextShowList(TranslateUserMsg(QStringLiteral("msgSectionsNotImported"), QStringLiteral("Nie zapisano przekrojów:")),
                 result.Refused);
    return result;
}

int ImportProfileWithFitting(TCrossSectionFrm &F, const QString &aFileName)
{
    // Returns the number of rows inserted, 0 when there is no column to write to or no point found
    // a place, and -1 when the file could not be read or a question was cancelled.
    F.ResolveColumns();
    const int col = F.StG2->Col();
    // The values go to the current column if it is a value column, otherwise to ColH0.
    const int target = col >= 1 && IsValueColumn(F, col) ? col : F.ColH0;
    if (target < 0 || F.ColDist < 0)
        return 0;
    QStringList lines;
    if (!TextReadLines(aFileName, lines))
        return -1;
    // Keeps the heading row from being read when the cursor is on it.
    const int current = std::max(1, F.StG2->Row());
    TProfileFitting fit;
    // Total has to come from the file before the questions, because it is also the proposed
    // reduced distance; accepting that proposal leaves the length as it is in the file, up to the
    // rounding of the formatted text.
    fit.Total = ProfileTotalDistance(lines);
    auto title = [](const char *aKey, const char *aDefault) {
        return TranslateUserMsg(QLatin1String(aKey), QString::fromUtf8(aDefault));
    };
    QString start = F.StG2->Cells(F.ColDist, current);
    QString reduced = FormatCoordinate(fit.Total);
    QString height = F.ResolveElevationText(F.StG2->Cells(target, current));
    QString scale = QStringLiteral("1");
    // The questions are chained, so the first cancelled one ends the command. Nothing has been
    // written to the table by then.
    if (!TextAskNumber(F, title("msgInitialDistance", "Odległość początkowa"), start, fit.Start) ||
        !TextAskNumber(F, title("msgReducedDistance", "Odległość zredukowana"), reduced, fit.Reduced) ||
        !TextAskNumber(F, title("msgInitialElevation", "Wysokość początkowa"), height, fit.StartHeight) ||
        !TextAskNumber(F, title("msgElevationRescaling", "Przeskalowanie wysokości"), scale, fit.Scale))
        return -1;
    const std::vector<TFittedPoint> points = FitProfilePoints(lines, fit, F.StakeTagName, F.WaterLevelTagName);
    int inserted = 0;
    // Hidden while rows are inserted one by one; no return lies between this and show().
    F.StG2->hide();
    for (const TFittedPoint &p : points) {
        // Finds the first row, from row 2 on, with a distance greater than the station, and
        // inserts before it. With distances 0, 10 and 20 in rows 1 to 3, station 10 goes to row 3,
        // after the equal one, while station 25 finds no row and is skipped. Row 1 always stays
        // first. The grid is read anew for each point, so rows inserted earlier take part in the
        // search.
        int at = -1;
        for (int r = 2; r < F.StG2->RowCount(); ++r)
            if (LooseStrToFloat(F.StG2->Cells(F.ColDist, r)) > p.Station) {
                at = r;
                break;
            }
        if (at < 0)
            continue; // never after the last row
        F.StG2->insertRow(at);
        // Blanks the whole new row, column 0 included, so that only the cells set below have
        // content.
        for (int c = 0; c < F.StG2->ColCount(); ++c)
            F.StG2->SetCells(c, at, QString());
        F.StG2->SetCells(F.ColDist, at, FormatCoordinate(p.Station));
        F.StG2->SetCells(target, at, p.H);
        if (!p.Special.isEmpty())
            TextSetCell(F, F.ColSpecial, at, p.Special);
        ++inserted;
    }
    F.StG2->show();
    if (inserted > 0)
        F.CalculateDistances();
    return inserted;
}

int ImportValuesByPointKeys(TCrossSectionFrm &F, const QString &aFileName)
{
    // Returns how many times a cell was set, which is 0 as well when the file cannot be read or
    // the table has no suitable column.
    F.ResolveColumns();
    const int col = F.StG2->Col();
    if (col < 1 || F.ColPtDesc < 0)
        return 0;
    QStringList lines;
    if (!TextReadLines(aFileName, lines))
        return 0;
    int set = 0;
    // Neither loop stops at a match: one key fills all rows whose description has it, and a later
    // line of the file overwrites an earlier one. If a key comes twice and one row matches, the
    // cell keeps the second value and the result is 2.
    for (const TKeyedValue &v : ParseKeyedValues(lines))
        for (int r = 1; r < F.StG2->RowCount(); ++r)
            if (DescriptionHasPointKey(F.StG2->Cells(F.ColPtDesc, r), v.Number)) {
                // Cell evaluation leaves texts beginning with "&" as they are, so the imported
                // value is not reformatted by column kind.
                F.StG2->SetCells(col, r, QLatin1Char('&') + v.Value);
                ++set;
            }
    return set;
}

// ---------------------------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------------------------

std::vector<TSectionExportRow> SectionExportRows(TCrossSectionFrm &F)
{
    // No grid row below the heading is skipped, not even an empty one, so element i is always
    // table row i + 1. The exports rely on this when they turn a source index into a row number
    // for messages.
    F.ResolveColumns();
    std::vector<TSectionExportRow> rows;
    for (int r = 1; r < F.StG2->RowCount(); ++r) {
        TSectionExportRow row;
        row.Nr = TextCell(F, F.ColNr, r);
        row.X = TextCell(F, F.ColX, r);
        row.Y = TextCell(F, F.ColY, r);
        row.Dist = TextCell(F, F.ColDist, r);
        // Heights are taken in resolved form, unlike the other columns, which are copied as the
        // cells show them.
        row.H = F.ResolveElevationText(TextCell(F, F.ColH0, r));
        row.Special = F.SpecialCell(r);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<TSectionStation> GetSectionPolyline(TCrossSectionFrm &F)
{
    std::vector<TSectionStation> line;
    F.ResolveColumns();
    // An empty result means the section has no line. The call also sets VtxRowStart and VtxRowEnd,
    // which the loop below uses.
    if (!F.FindVertexRows())
        return line;
    double base = 0;
    // The line starts at the distance of the first row that has one and whose number does not
    // begin with "-". If there is no such row, it starts at 0.
    for (int r = 1; r < F.StG2->RowCount(); ++r) {
        const QString dist = TextCell(F, F.ColDist, r);
        if (!TextCell(F, F.ColNr, r).startsWith(QLatin1Char('-')) && !dist.isEmpty()) {
            base = LooseStrToFloat(dist);
            break;
        }
    }
    double running = base;
    // Stations are summed from the coordinates and not read from the distance column. With a base
    // of 100 and vertices (0,0), (3,4) and (3,10) the steps are 5 and 6, giving stations 100, 105
    // and 111.
    for (int r = F.VtxRowStart; r <= F.VtxRowEnd; ++r) {
        if (!F.IsVertexRow(r))
            continue;
        const double x = LooseStrToFloat(TextCell(F, F.ColX, r));
        const double y = LooseStrToFloat(TextCell(F, F.ColY, r));
        if (!line.empty())
            running += Distance2D(line.back().X, line.back().Y, x, y);
        line.push_back({running, x, y});
    }
    return line;
}

QStringList SectionHectometreLines(TCrossSectionFrm &F)
{
    F.ResolveColumns();
    if (F.ColDist < 0 || !F.FindVertexRows())
        return {};
    // Unlike GetSectionPolyline, this takes the station straight from the distance cell.
    auto station = [&F](int r) {
        return TSectionStation{LooseStrToFloat(TextCell(F, F.ColDist, r)), LooseStrToFloat(TextCell(F, F.ColX, r)),
                               LooseStrToFloat(TextCell(F, F.ColY, r))};
    };
    std::vector<TSectionStation> vertices;
    // Row 1 is passed separately as the starting station, so the search begins at row 2. Rows with
    // an empty distance are left out, since their text gives no station.
    for (int r = 2; r < F.StG2->RowCount(); ++r)
        if (!TextCell(F, F.ColDist, r).isEmpty() && F.IsVertexRow(r))
            vertices.push_back(station(r));
    return HectometreMarkLines(station(1), vertices, QLocale());
}

TSectionPointFilesRun ExportPointsToSeparateFiles(TCrossSectionFrm &F)
{
    TSectionPointFilesRun run;
    // The chosen files are opened into the window: its changes are saved or given up first, and
    // the active file comes back at the end.
    if (!F.SaveProject())
        return run;
    QStringList chosen;
    if (!ChooseSectionFiles(F, chosen))
        return run;
    run.Ran = true;
    // Remembered before the loop, because OpenFile loads other sections into this window.
    const QString active = F.FActiveFilePath;
    const QSize size = F.size();
    F.resize(200, 0);
    F.repaint();
    // Runs from the last chosen file to the first, so Written and Failed are in reverse order of
    // the choice.
    for (qsizetype i = chosen.size() - 1; i >= 0; --i) {
        const QString &name = chosen.at(i);
        const QString path = F.ProjDir + name;
        // The try block covers a single file: a standard exception is recorded against its name
        // and the loop goes on with the next one.
        try {
            if (!F.OpenFile(path, false)) {
                run.Failed << name + QStringLiteral(" - ") + F.LastFileError;
                continue;
            }
            // Repeated for each file, as the newly opened section may lay out its columns
            // differently.
            F.ResolveColumns();
            if (!F.FindVertexRows())
                continue; // a section without a line gives no file
            std::vector<int> sources;
            const QStringList lines = PointLines(SectionExportRows(F), &sources);
            // The text file lies beside the section and has its name, so cut.prt gives cut.txt; an
            // existing one is replaced.
            const QString target = PathWithoutExt(path) + QStringLiteral(".txt");
            QString error;
            if (TextWriteExportFile(target, lines, sources, error))
                run.Written << target;
            else
                run.Failed << name + QStringLiteral(" - ") + error;
        } catch (const std::exception &e) {
            // The program's own Exception carries its text in Message(); other standard exceptions
            // offer only the bytes of what(), read here in the local encoding.
            const auto *own = dynamic_cast<const Exception *>(&e);
            run.Failed << name + QStringLiteral(" - ") + (own ? own->Message() : QString::fromLocal8Bit(e.what()));
        }
    }
    if (!active.isEmpty() && TCrossSectionFrm::IsSectionFile(active))
        F.OpenFile(active, false);
    F.resize(size);
    TextShowList(TranslateUserMsg(QStringLiteral("msgSectionFilesFailed"), QStringLiteral("Nie udało się przetworzyć plików:")),
                 run.Failed);
    return run;
}

TSectionMileageRun AddMileageFromProfile(TCrossSectionFrm &F, const QString &aProfileFile)
{
    // Ran stays false if the profile cannot be opened or has no usable line.
    TSectionMileageRun result;
    if (!F.OpenFile(aProfileFile))
        return result;
    // The polyline is kept as a separate copy, because the same window is reused for the sections
    // below and their cells would replace the profile's.
    const std::vector<TSectionStation> profile = GetSectionPolyline(F);
    // A crossing needs at least one segment, which takes two vertices.
    if (profile.size() < 2) {
        CadClientMessageDlg(TranslateUserMsg(QStringLiteral("msgUndefinedSectionLocation"),
                                             QStringLiteral("Przebieg profilu jest nieokreślony!")),
                            TMsgDlgType::mtWarning, mbOK, 0);
        return result;
    }
    // The callback works on whatever section the window holds when it is called, so it must read
    // the polyline afresh each time and not keep it between calls.
    const TSectionFilesRun run = ProcessFiles(F, [&] {
        const std::vector<TSectionStation> section = GetSectionPolyline(F);
        double at = 0;
        // A section without a segment or without a crossing is listed and left unwritten; at has a
        // meaning only after a successful crossing test.
        if (section.size() < 2 || !ProfileCrossingDistance(profile, section, at)) {
            result.NotChanged << F.Edit6->text();
            return;
        }
        F.EditKM->setText(KilometreText(at));
        // The mileage is set in the window's field first and then saved with the section. Throwing
        // on a failed write also keeps the file out of Changed.
        if (!F.WriteProjectFile(F.FActiveFilePath))
            throw Exception(F.LastFileError);
        result.Changed << QFileInfo(F.FActiveFilePath).fileName();
    });
    result.Ran = run.Ran;
    if (!result.NotChanged.isEmpty()) {
        QString text = TranslateUserMsg(QStringLiteral("msgNotChanged"), QStringLiteral("Nie zmieniono")) + QLatin1Char(':');
        for (const QString &name : std::as_const(result.NotChanged))
            text += QStringLiteral("\r\n") + name;
        CadClientMessageDlg(text, TMsgDlgType::mtWarning, mbOK, 0);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

void MenuItemImportTxtDistanceElevationClick(TCrossSectionFrm &F)
{
    // The import replaces the whole table and may write several files, so a working folder is
    // required and the current section is saved before the file is chosen.
    if (!F.CheckWorkingDirectory() || !F.SaveProject())
        return;
    QString file;
    if (TextChooseFile(F, TextFileFilter(), file))
        ImportDistanceElevationFile(F, file);
}

void MenuItemImportTxtDistanceElevationWithScalingClick(TCrossSectionFrm &F)
{
    // Adds rows to the section that is open, so it is not saved first as it is before the full
    // import.
    QString file;
    if (TextChooseFile(F, TextFileFilter(), file))
        ImportProfileWithFitting(F, file);
}

void Importujdanewgnrprzekrojwzpliku1Click(TCrossSectionFrm &F)
{
    QString file;
    if (TextChooseFile(F, TextFileFilter(), file))
        ImportValuesByPointKeys(F, file);
}

void MenuItemExportTxtDistanceElevationClick(TCrossSectionFrm &F)
{
    TextShowReport(DistanceElevationLines(SectionExportRows(F)));
}

void MenuItemExportTxtStationDistanceElevationClick(TCrossSectionFrm &F)
{
    TextShowReport(NumberDistanceElevationLines(SectionExportRows(F)));
}

void MenuItemExportCoordinatesMarksClick(TCrossSectionFrm &F)
{
    RunSectionExport(F, true, [&F](TSectionExportText &aOut, const QString &) {
        F.ResolveColumns();
        // Brings ptcount up to date before it is used as the limit below.
        F.UpdatePointCount();
        std::vector<TSectionExportRow> rows = SectionExportRows(F);
        // Cuts the rows to the counted points without ever adding any: 10 rows with a count of 7
        // leave 7, with a count of 12 they stay 10, and a negative count leaves none.
        rows.resize(std::min<size_t>(rows.size(), size_t(std::max(0, F.ptcount))));
        std::vector<int> sources;
        const QStringList lines = StakeLines(rows, QStringLiteral("palik"), QStringLiteral("mark"), &sources);
        // sources holds row indexes from 0, so adding 1 gives the table row passed along with the
        // line.
        for (qsizetype i = 0; i < lines.size(); ++i)
            aOut.AddLine(lines.at(i), sources[size_t(i)] + 1);
    });
}

void MenuItemExportCoordinatesMileageClick(TCrossSectionFrm &F)
{
    F.ResolveColumns();
    // Checked here too, so that a section without a line opens no empty report.
    if (!F.FindVertexRows())
        return;
    TextShowReport(SectionHectometreLines(F));
}

void MenuItemExportCoordinatesChosenToSeperateFilesClick(TCrossSectionFrm &F)
{
    ExportPointsToSeparateFiles(F);
}

void MenuItemAddMileageBasedOnProfileFileClick(TCrossSectionFrm &F)
{
    // The profile is opened into this window and replaces its content, so changes have to be saved
    // or given up before that.
    if (!F.SaveProject())
        return;
    QString file;
    if (TextChooseFile(F, QStringLiteral("Przekroje terenu|*.prt|Wszystkie pliki|*.*"), file))
        AddMileageFromProfile(F, file);
}

void AddSectionTextMenuItems(TCrossSectionFrm &F)
{
    // The lambdas outlive this call, so they hold a copy of the pointer. The form is also the
    // context object of the connections, which end when it is destroyed.
    TCrossSectionFrm *frm = &F;
    auto add = [frm](QMenu *aMenu, const QString &aCaption, const char *aName, void (*aCommand)(TCrossSectionFrm &)) {
        // The object name identifies the action independently of its caption.
        aMenu->addAction(aCaption, frm, [frm, aCommand] { aCommand(*frm); })->setObjectName(QLatin1String(aName));
    };
    QMenu *import = SectionImportMenu(F);
    add(import, QStringLiteral("Odległość, rzędna (*.txt)"), "MenuItemImportTxtDistanceElevation",
        &MenuItemImportTxtDistanceElevationClick);
    add(import, QStringLiteral("Odległość, rzędna, z wpasowaniem (*.txt)"),
        "MenuItemImportTxtDistanceElevationWithScaling", &MenuItemImportTxtDistanceElevationWithScalingClick);
    add(import, QStringLiteral("Dane profilu wg numerów przekroju z pliku"), "Importujdanewgnrprzekrojwzpliku1",
        &Importujdanewgnrprzekrojwzpliku1Click);

    QMenu *exportMenu = SectionExportMenu(F);
    add(exportMenu, QStringLiteral("Odległość, rzędna (*.txt)"), "MenuItemExportTxtDistanceElevation",
        &MenuItemExportTxtDistanceElevationClick);
    add(exportMenu, QStringLiteral("Numer, odległość, rzędna (*.txt)"), "MenuItemExportTxtStationDistanceElevation",
        &MenuItemExportTxtStationDistanceElevationClick);
    QMenu *coordinates = exportMenu->addMenu(QStringLiteral("Współrzędne"));
    add(coordinates, QStringLiteral("Paliki"), "MenuItemExportCoordinatesMarks", &MenuItemExportCoordinatesMarksClick);
    add(coordinates, QStringLiteral("Kilometraż"), "MenuItemExportCoordinatesMileage",
        &MenuItemExportCoordinatesMileageClick);
    QMenu *chosen = coordinates->addMenu(QStringLiteral("Wybrane"));
    add(chosen, QStringLiteral("Osobne pliki"), "MenuItemExportCoordinatesChosenToSeperateFiles",
        &MenuItemExportCoordinatesChosenToSeperateFilesClick);

    // The menu is found by its caption with "&" removed, so an accelerator mark does not matter.
    // The loop stops at the first match, which adds the command once; without such a menu it is
    // not added.
    for (QAction *top : F.menuBar()->actions())
        if (top->menu() && top->text().remove(QLatin1Char('&')) == QStringLiteral("Narzędzia")) {
            add(top->menu(), QStringLiteral("Dopisz kilometraż na podstawie pliku profilu..."),
                "MenuItemAddMileageBasedOnProfileFile", &MenuItemAddMileageBasedOnProfileFileClick);
            break;
        }
}
