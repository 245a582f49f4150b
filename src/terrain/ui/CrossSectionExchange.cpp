/*
 * Moves cross-sections between the section window and text formats of other programs. An export
 * command passes a writer to RunSectionExport, which opens each chosen file in the window, lets
 * the writer read the window's grid and fields into a TSectionExportText, and joins the results
 * into one report. Import goes the other way: ImportRzgwArchive fills the same grid section by
 * section and saves each one as a project file. Both reuse the window as working storage, so the
 * open project has to be saved or given up before either starts. The menu functions at the end
 * connect the commands to the window.
 */
#include "CrossSectionExchange.h"

#include "CrossSectionFrm.h"
#include "CrossSectionMultiple.h"
#include "CrossSectionTextIO.h"

#include "AnsiCodePage.h"
#include "AppShellServices.h"
#include "CadClientMessages.h"
#include "IniFiles.h"
#include "InvariantNumbers.h"
#include "Lang.h"
#include "ReportNumbers.h"
#include "RvxUtils.h"
#include "common/ui/FileDialogs.h"
#include "common/ui/SimpleGrid.h"
#include "tables/ui/TxtReport.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStringDecoder>
#include <QToolButton>

#include <cmath>

namespace
{

// The encoder in AddLine and the decoder for the report share this number; if they differed, the
// text shown would not match the bytes written.
constexpr int ExchangeCodePage = 1250;

std::function<void(const QString &)> &ExchangeReportHandler()
{
    // The function-local static is created on first use and handed out by reference, so the setter
    // and ExchangeShowReport work on one object. An empty function means the report window is
    // used.
    static std::function<void(const QString &)> handler;
    return handler;
}

std::function<bool(QString &)> &ExchangeArchiveChooser()
{
    static std::function<bool(QString &)> chooser;
    return chooser;
}

QString ExchangeErrorText(const std::exception &e)
{
    // The program's own exceptions carry their text as a QString; other ones offer only bytes,
    // read here in the local 8-bit encoding.
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->Message();
    return QString::fromLocal8Bit(e.what());
}

QString ExchangeCell(const TCrossSectionFrm &F, int aCol, int aRow)
{
    // Column fields may be negative when the table lacks the column, so such a cell reads as
    // empty, just like one outside the grid.
    if (aCol < 0 || aCol >= F.StG2->ColCount() || aRow < 0 || aRow >= F.StG2->RowCount())
        return QString();
    return F.StG2->Cells(aCol, aRow);
}

QString ExchangeDecodeAnsi(const QByteArray &aBytes)
{
    QStringDecoder decoder(AnsiCodePageName(ExchangeCodePage).toLatin1().constData());
    // Without a decoder for the code page the bytes are read as Latin-1, which maps every byte to
    // some character, so the report still shows a text, though letters outside ASCII may differ.
    if (!decoder.isValid())
        return QString::fromLatin1(aBytes);
    return decoder.decode(aBytes);
}

// The report window's own save writes UTF-8; an exchange text is saved as the peers read it.
void ExchangeSaveText(TtxtreportF *aReport)
{
    TSaveDialogEx dialog(aReport);
    dialog.SetFilter(TranslateUserMsg(QStringLiteral("msgTextFiles"), QStringLiteral("pliki tekstowe")) +
                     QStringLiteral(" (*.txt)|*.txt|") +
                     TranslateUserMsg(QStringLiteral("msgAllFiles"), QStringLiteral("wszystkie pliki")) +
                     QStringLiteral("|*.*"));
    dialog.SetDefaultExt(QStringLiteral("txt"));
    if (!dialog.Execute())
        return;
    try
    {
        TSectionExportText out(QFileInfo(dialog.FileName()).fileName());
        QStringList lines = aReport->ReportText().split(QLatin1Char('\n'));
        // Every line ends with CR LF; a text ending with a line feed has no line after it.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        // The row number i + 1 is the line's place in the report, so an encoding error can name
        // the line the user has to correct.
        for (int i = 0; i < lines.size(); ++i)
            out.AddLine(lines[i], i + 1);
        // QSaveFile replaces the target only on commit, so a failed write leaves an earlier file
        // of that name as it was.
        QSaveFile file(dialog.FileName());
        if (!file.open(QIODevice::WriteOnly) || file.write(out.Bytes()) != out.Bytes().size() || !file.commit())
            throw Exception(TranslateUserMsg(QStringLiteral("msgCannotCreateFile"),
                                             QStringLiteral("Nie można utworzyć pliku:")) +
                            QLatin1Char(' ') + dialog.FileName());
    }
    catch (const std::exception &e)
    {
        CadClientMessageDlg(ExchangeErrorText(e), TMsgDlgType::mtError, mbOK, 0);
    }
}

void ExchangeShowReport(const QString &aText)
{
    if (ExchangeReportHandler())
    {
        ExchangeReportHandler()(aText);
        return;
    }
    auto *report = new TtxtreportF(nullptr);
    report->SetReportText(aText);
    // The window's own handler has to be detached first, or one click would run both ways of
    // saving.
    QObject::disconnect(report->BtnSave, &QToolButton::clicked, nullptr, nullptr);
    QObject::connect(report->BtnSave, &QToolButton::clicked, report, [report] { ExchangeSaveText(report); });
    report->show();
}

void ExchangeShowFailed(const QStringList &aFailed)
{
    if (aFailed.isEmpty())
        return;
    CadClientMessageDlg(TranslateUserMsg(QStringLiteral("msgSectionFilesFailed"),
                                         QStringLiteral("Nie udało się przetworzyć plików:")) +
                            QLatin1Char('\r') + aFailed.join(QLatin1Char('\r')),
                        TMsgDlgType::mtWarning, mbOK, 0);
}

QString ExchangeFixed(int aDecimals, const QString &aCell)
{
    // The cell is parsed and formatted anew, so the number of decimals in the output doesn't
    // depend on how the user typed the value.
    return FloatToFixedStr(aDecimals, LooseStrToFloat(aCell));
}

QString ExchangeWaterLevelShort(const TCrossSectionFrm &F)
{
    if (!F.strWaterLevelShort.isEmpty())
        return F.strWaterLevelShort;
    return TranslateUserMsg(QStringLiteral("msgWaterLewelShort"), QStringLiteral("l.w."));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Columns and descriptions
// ---------------------------------------------------------------------------------------------

bool IsValueColumn(const TCrossSectionFrm &F, int aCol)
{
    if (aCol < 1 || aCol >= F.StG2->ColCount())
        return false;
    // A column the table lacks has a negative number and can't match here, because aCol is at
    // least 1. The ColH0 column is not in the list, so it counts as a value column like the
    // others.
    return aCol != F.ColNr && aCol != F.ColX && aCol != F.ColY && aCol != F.ColDist && aCol != F.ColSpecial &&
           aCol != F.ColPlDesc && aCol != F.ColPtDesc;
}

QString ColumnTitle(const TCrossSectionFrm &F, int aCol)
{
    QString title = ExchangeCell(F, aCol, 0);
    // Just one leading "$" is dropped, and only from the returned copy; the grid's title cell
    // keeps it.
    if (title.startsWith(QLatin1Char('$')))
        title.remove(0, 1);
    return title;
}

std::vector<int> ValueColumnsRightToLeft(const TCrossSectionFrm &F)
{
    // The order matters to the Biprogeo writer, which uses this one list for the titles, the
    // format entries and the cells of each row, so that they stay aligned.
    std::vector<int> columns;
    for (int c = F.StG2->ColCount() - 1; c >= 1; --c)
        if (IsValueColumn(F, c))
            columns.push_back(c);
    return columns;
}

QString SegmentText(const TCrossSectionFrm &F, int aRow)
{
    if (F.ColPlDesc < 0)
        return QString();
    const QString cell = ExchangeCell(F, F.ColPlDesc, aRow);
    if (cell != QStringLiteral("="))
        return cell;
    // A "=" closes the segment named by the nearest filled cell above it. With "road" in row 3, an
    // empty row 4 and "=" in row 5, row 5 gives "road-koniec". A further "=" in row 6 meets the
    // one in row 5 first and gives an empty text, as does a "=" with nothing above it.
    for (int k = aRow - 1; k >= 1; --k)
    {
        const QString above = ExchangeCell(F, F.ColPlDesc, k);
        if (above.isEmpty())
            continue;
        return above == QStringLiteral("=") ? QString() : above + QStringLiteral("-koniec");
    }
    return QString();
}

// ---------------------------------------------------------------------------------------------
// The export frame
// ---------------------------------------------------------------------------------------------

TSectionExportText::TSectionExportText(QString aFileName) : FFileName(std::move(aFileName)) {}

void TSectionExportText::AddLine(const QString &aLine, int aRow)
{
    // Encoding comes before any change to the object, so a line that fails leaves FLines and
    // FBytes as they were, still matching each other. A row number above 0 is named in the error;
    // other lines are reported as belonging to the section header.
    const TAnsiText encoded = EncodeAnsi(aLine, ExchangeCodePage);
    if (!encoded.Ok())
    {
        const QString where = aRow > 0 ? TranslateUserMsg(QStringLiteral("msgRow"), QStringLiteral("wiersz")) +
                                             QLatin1Char(' ') + QString::number(aRow)
                                       : TranslateUserMsg(QStringLiteral("msgSectionHeader"),
                                                          QStringLiteral("nagłówek przekroju"));
        const QString what = encoded.CodePageKnown ? AnsiCharacterDescription(aLine, encoded.UnencodableAt)
                                                   : QStringLiteral("cp1250");
        throw ESectionExportError(TranslateUserMsg(QStringLiteral("msgCharNotInCodePage"),
                                                   QStringLiteral("Znaku %1 nie można zapisać w stronie kodowej 1250"))
                                      .arg(what) +
                                  QStringLiteral(" (") + FFileName + QStringLiteral(", ") + where + QLatin1Char(')'));
    }
    FLines << aLine;
    FBytes += encoded.Bytes;
    FBytes += "\r\n";
}

void SetSectionExportReportHandler(std::function<void(const QString &)> aHandler)
{
    ExchangeReportHandler() = std::move(aHandler);
}

TSectionExportRun RunSectionExport(TCrossSectionFrm &F, bool aCheckWorkingDirectory, const TSectionExportWriter &aWriter)
{
    // An early return leaves Ran unset, which lets the caller tell a run that never began from one
    // that began and had failures.
    TSectionExportRun run;
    if (aCheckWorkingDirectory && !F.CheckWorkingDirectory())
        return run;
    // The chosen files are opened into the window: its changes are saved or given up first.
    if (!F.SaveProject())
        return run;
    QStringList chosen;
    if (!ChooseSectionFiles(F, chosen))
        return run;
    run.Ran = true;
    const QSize size = F.size();
    // The active path stays; its document comes back at the end, so that a later save cannot
    // write an exported section over the active file.
    const QString active = F.FActiveFilePath;
    // Both ways out of the run call this, after success or error as well as after abandoning. The
    // path was copied before the loop, and nothing is reopened when it is empty or isn't a section
    // file.
    const auto restoreActive = [&F, &active] {
        if (!active.isEmpty() && TCrossSectionFrm::IsSectionFile(active))
            F.OpenFile(active, false);
    };
    F.resize(200, 0);
    F.repaint();
    QString stem;
    QString tempPath;
    try
    {
        // The bare name and the .txt name built from it are both removed on every way out. They
        // stay empty until assigned, so the handlers below can tell whether there is anything to
        // remove.
        stem = UniqueTempName();
        tempPath = stem + QStringLiteral(".txt");
        QFile temp(tempPath);
        if (!temp.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Exception(TranslateUserMsg(QStringLiteral("msgCannotCreateFile"),
                                             QStringLiteral("Nie można utworzyć pliku:")) +
                            QLatin1Char(' ') + tempPath);
        // Files are taken from the last chosen to the first, and the report, Bytes and Processed
        // all follow that order.
        for (int i = int(chosen.size()) - 1; i >= 0; --i)
        {
            const QString name = chosen[i];
            // Each file has its own try block, so one that can't be opened or encoded is noted in
            // Failed and the loop goes on with the next.
            try
            {
                if (!F.OpenFile(F.ProjDir + name, false))
                    throw Exception(F.LastFileError);
                F.ResolveColumns();
                F.UpdatePointCount();
                TSectionExportText out(name);
                // The writer fills a separate text that reaches the temporary file only when
                // complete, so a section that throws halfway leaves none of its lines in the
                // report.
                aWriter(out, name);
                if (temp.write(out.Bytes()) != out.Bytes().size())
                    throw Exception(TranslateUserMsg(QStringLiteral("msgCannotCreateFile"),
                                                     QStringLiteral("Nie można utworzyć pliku:")) +
                                    QLatin1Char(' ') + tempPath);
                run.Bytes += out.Bytes();
                run.Processed << name;
            }
            catch (const ESectionExportAbandoned &)
            {
                // Abandoning has to leave the loop; handled as an ordinary error it would only
                // mark this file as failed and the next one would be opened.
                throw;
            }
            catch (const std::exception &e)
            {
                run.Failed << name + QStringLiteral(" - ") + ExchangeErrorText(e);
            }
        }
        // Closing flushes what is still buffered, so that reading the file back sees all of it.
        temp.close();
        QFile back(tempPath);
        const QString text = back.open(QIODevice::ReadOnly) ? ExchangeDecodeAnsi(back.readAll()) : QString();
        back.close();
        QFile::remove(tempPath);
        QFile::remove(stem);
        // The report holds plain line feeds because ExchangeSaveText splits at them and AddLine
        // puts CR LF back at each line's end.
        ExchangeShowReport(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
    catch (const ESectionExportAbandoned &)
    {
        // An abandoned run shows neither a report nor the list of failures; the caller learns of
        // it from this flag, and the bytes gathered so far are dropped.
        run.Abandoned = true;
        run.Bytes.clear();
        if (!tempPath.isEmpty())
            QFile::remove(tempPath);
        if (!stem.isEmpty())
            QFile::remove(stem);
        restoreActive();
        F.resize(size);
        return run;
    }
    catch (const std::exception &e)
    {
        // Errors outside a single file, such as a temporary file that can't be created, land here
        // and are shown in the same list as the failed files.
        run.Failed << ExchangeErrorText(e);
        if (!tempPath.isEmpty())
            QFile::remove(tempPath);
        if (!stem.isEmpty())
            QFile::remove(stem);
    }
    // The active section and the window's size come back before the message, so the user reads it
    // over the document that was open at the start.
    restoreActive();
    F.resize(size);
    ExchangeShowFailed(run.Failed);
    return run;
}

// ---------------------------------------------------------------------------------------------
// RZGW listing
// ---------------------------------------------------------------------------------------------

void WriteRzgwSection(TCrossSectionFrm &F, TSectionExportText &aOut, const QString &aFileName)
{
    // The grid's columns and point count are refreshed here as well, so the writer doesn't rely on
    // its caller having done so. FindVertexRows has to run before IsVertexRow is asked in the loop
    // below.
    F.ResolveColumns();
    F.UpdatePointCount();
    F.FindVertexRows();
    const QString name = F.Edit6->text();
    QString date = F.EditDate->text();
    if (date.isEmpty())
    {
        QString answer;
        // Declining the question stops the export of all chosen files, not just this one, because
        // RunSectionExport passes this exception out of its loop.
        if (!AskSectionInput(F, QStringLiteral("Eksport RZGW"),
                             QStringLiteral("Podaj datę pomiaru dla ") + name + QStringLiteral(" (plik: ") + aFileName +
                                 QLatin1Char(')'),
                             answer))
            throw ESectionExportAbandoned();
        date = answer;
    }

    // One water level for the whole section, or none when the tags disagree.
    bool common = false;
    bool disagree = false;
    double level = 0;
    // Rows without a tag don't count. Levels 101.2, none, 101.2 leave common set with 101.2.
    // Levels 101.2, 101.5, 101.2 clear it at the second, and disagree then keeps the third from
    // setting it again.
    for (int r = 1; r <= F.ptcount; ++r)
    {
        QString v;
        if (!TCrossSectionFrm::TagValue(F.SpecialCell(r), QStringLiteral("zw"), QStringLiteral("wl"), v))
            continue;
        const double w = LooseStrToFloat(v);
        if (!common && !disagree)
        {
            common = true;
            level = w;
        }
        else if (common && w != level)
        {
            common = false;
            disagree = true;
        }
    }

    const QString km = F.EditKM->text();
    // Without a common level, whether the tags disagree or there are none, the header carries the
    // fixed text 0.000 in its place, so the kilometre stays in the same position.
    aOut.AddLine(common ? name + QLatin1Char(' ') + date + QLatin1Char(' ') + FloatToFixedStr(2, level) +
                              QLatin1Char(' ') + km
                        : name + QLatin1Char(' ') + date + QStringLiteral(" 0.000 ") + km);

    const QString wlShort = ExchangeWaterLevelShort(F);
    for (int r = 1; r <= F.ptcount; ++r)
    {
        QString line;
        // The first and last points get the star even when they are not vertices, so the ends of
        // the section are always marked.
        if (F.IsVertexRow(r) || r == 1 || r == F.ptcount)
            line += QStringLiteral("* ");
        // An empty cell is written as a dash, so every line keeps its five leading fields in
        // order. The test looks at the raw cell, because a formatted empty cell could pass for a
        // number.
        auto piece = [&line](const QString &aCell, const QString &aText) {
            line += aCell.isEmpty() ? QStringLiteral("- ") : aText + QStringLiteral("  ");
        };
        const QString nr = ExchangeCell(F, F.ColNr, r);
        piece(nr, nr);
        const QString x = ExchangeCell(F, F.ColX, r);
        piece(x, ExchangeFixed(2, x));
        const QString y = ExchangeCell(F, F.ColY, r);
        piece(y, ExchangeFixed(2, y));
        // The height goes through ResolveElevationText before it is tested and formatted, since
        // the grid cell may hold something other than a plain number.
        const QString h = F.ResolveElevationText(ExchangeCell(F, F.ColH0, r));
        piece(h, ExchangeFixed(2, h));
        const QString d = ExchangeCell(F, F.ColDist, r);
        piece(d, ExchangeFixed(2, d));

        QString description;
        // Segment names enter the listing only while ChBOod is checked; point descriptions are
        // written regardless.
        if (F.ChBOod->isChecked() && F.ColPlDesc >= 0)
            description = SegmentText(F, r);
        const QString point = ExchangeCell(F, F.ColPtDesc, r);
        if (!point.isEmpty())
            description += (description.isEmpty() ? QString() : QStringLiteral(",")) + point;
        QString w;
        // A level shared by the whole section already stands in the header, so points carry their
        // own only when there is no common one. The comma is added just when something precedes
        // it.
        if (!common && TCrossSectionFrm::TagValue(F.SpecialCell(r), QStringLiteral("zw"), QStringLiteral("wl"), w))
            description += (description.isEmpty() ? QString() : QStringLiteral(",")) + wlShort +
                           FormatHeight(LooseStrToFloat(w));
        aOut.AddLine(line + description, r);
    }
    // A line with a lone "$" ends the section, which separates it from the next one in the joined
    // report.
    aOut.AddLine(QStringLiteral("$"));
}

// ---------------------------------------------------------------------------------------------
// Biprogeo table
// ---------------------------------------------------------------------------------------------

void WriteBiprogeoSection(TCrossSectionFrm &F, TSectionExportText &aOut)
{
    F.ResolveColumns();
    F.UpdatePointCount();
    // The placeholders of the scale and the water level take this section's values, as its
    // drawing would, not those the last drawing of another section left in the window.
    const QString keptScale = F.HorizontalScaleStr;
    const QString keptLevel = F.RecentWaterLevelStr;
    QString tag;
    // The scale field is the default. A positive scale tag in row 1 replaces it when ChBscpoz is
    // checked, rounded to a whole number: 99.6 becomes 100.
    F.HorizontalScaleStr = F.Edit2->text();
    if (F.ChBscpoz->isChecked() && F.StG2->RowCount() > 2 &&
        TCrossSectionFrm::TagValue(F.SpecialCell(1), QStringLiteral("skala_poz"), QStringLiteral("h_scale"), tag) &&
        LooseStrToFloat(tag) > 0)
        F.HorizontalScaleStr = QString::number(std::llround(LooseStrToFloat(tag)));
    // Cleared first, so a section without a level tag doesn't inherit the level of another one.
    // Then the first tagged row wins and later ones are ignored, unlike the RZGW listing, which
    // compares them all.
    F.RecentWaterLevelStr.clear();
    for (int r = 1; r < F.StG2->RowCount(); ++r)
        if (TCrossSectionFrm::TagValue(F.SpecialCell(r), QStringLiteral("zw"), QStringLiteral("wl"), tag))
        {
            F.RecentWaterLevelStr = InvariantFloatToStr(LooseStrToFloat(tag));
            break;
        }
    QStringList memo;
    for (const QString &l : F.MemoOpisPrzekr->toPlainText().split(QLatin1Char('\n')))
        memo << F.ExpandDescriptionPlaceholders(l);
    // The borrowed fields are put back as soon as the description is expanded; nothing further
    // down in this writer reads them.
    F.HorizontalScaleStr = keptScale;
    F.RecentWaterLevelStr = keptLevel;
    // Splitting an empty text still yields one empty line, which would be expanded like any other.
    // The line is written below even when empty, so the titles are always the section's second
    // line.
    if (F.MemoOpisPrzekr->toPlainText().isEmpty())
        memo.clear();
    aOut.AddLine(memo.join(QLatin1Char(';')));

    const std::vector<int> values = ValueColumnsRightToLeft(F);
    QString titles = ColumnTitle(F, F.ColDist);
    // Two entries are fixed and each value column adds one, numbered from 2. With two value
    // columns the line is "0/60/0/0;0/1/0/0;0/2/0/0;0/3/0/0".
    QString formats = QStringLiteral("0/60/0/0;0/1/0/0");
    int k = 2;
    for (int c : values)
    {
        titles += QLatin1Char(';') + ColumnTitle(F, c);
        formats += QStringLiteral(";0/") + QString::number(k++) + QStringLiteral("/0/0");
    }
    aOut.AddLine(titles);
    aOut.AddLine(formats);
    aOut.AddLine(QStringLiteral("sc=") + ExchangeFixed(1, F.Edit2->text()) + QLatin1Char(';') +
                 ExchangeFixed(1, F.Edit3->text()));
    aOut.AddLine(QStringLiteral("pp=0.00;") + ExchangeFixed(2, F.VEpp->text()));

    for (int r = 1; r <= F.ptcount; ++r)
    {
        const QString d = ExchangeCell(F, F.ColDist, r);
        // A point without a distance, or with a "$" mark in its place, has no position along the
        // section, so the whole row is left out.
        if (d.isEmpty() || d.startsWith(QLatin1Char('$')))
            continue;
        QString line = ExchangeFixed(1, d);
        for (int c : values)
        {
            // "$=" and an empty cell get different marks, a dash and an equals sign. Each column
            // yields a field either way, which keeps the values under their titles. Filled cells
            // are resolved but not rounded.
            const QString cell = ExchangeCell(F, c, r);
            if (cell == QStringLiteral("$="))
                line += QStringLiteral(";   -  ");
            else if (cell.isEmpty())
                line += QStringLiteral(";   =  ");
            else
                line += QLatin1Char(';') + F.ResolveElevationText(cell);
        }
        // Here the segment text is written whatever the state of ChBOod, unlike in the RZGW
        // listing.
        QString description = SegmentText(F, r);
        const QString point = ExchangeCell(F, F.ColPtDesc, r);
        if (!point.isEmpty())
            description += (description.isEmpty() ? QString() : QStringLiteral(",")) + point;
        // Descriptions may contain "@", which the archive import puts before a water level; it is
        // dropped from this format.
        description.remove(QLatin1Char('@'));
        if (!description.isEmpty())
            line += QLatin1Char(';') + description;
        aOut.AddLine(line, r);
    }
}

// ---------------------------------------------------------------------------------------------
// Mike 11
// ---------------------------------------------------------------------------------------------

QString Mike11Chainage(const QString &aKm)
{
    // The kilometre "1+234.50" reads as 1.2345 km: what follows "+" are the decimals of the
    // kilometre, so separators there are dropped.
    QString s = aKm;
    const qsizetype plus = s.indexOf(QLatin1Char('+'));
    if (plus >= 0)
    {
        // Only the first "+" divides kilometres from decimals. "12+050" becomes "12,050" and gives
        // 12050, but "1+5" becomes "1,5" and gives 1500, not 1005, because the digits are not
        // padded. A text without "+" is read as kilometres as it stands.
        QString tail = s.mid(plus + 1);
        tail.remove(QLatin1Char('+'));
        tail.remove(QLatin1Char('.'));
        tail.remove(QLatin1Char(','));
        s = s.left(plus) + QLatin1Char(',') + tail;
    }
    const double metres = std::nearbyint(LooseStrToFloat(s) * 1000.0);
    // Checked before the conversion to an integer, which is undefined for an infinite or
    // not-a-number value.
    if (metres == 0 || !std::isfinite(metres))
        return QStringLiteral("0");
    return QString::number(qint64(metres));
}

void WriteMike11Section(TCrossSectionFrm &F, TSectionExportText &aOut, const QString &aDataSource,
                        const QString &aRiver)
{
    F.ResolveColumns();
    F.UpdatePointCount();
    // A section without vertices adds no lines at all. No exception is thrown, so the run still
    // lists its file as processed.
    if (!F.FindVertexRows())
        return;
    aOut.AddLine(aDataSource);
    aOut.AddLine(aRiver);
    const QString chainage = Mike11Chainage(F.EditKM->text());
    aOut.AddLine(chainage);
    aOut.AddLine(QStringLiteral("COORDINATES"));
    QString coordinates;
    int count = 0;
    // Vertices are gathered first because their count has to open the line: two vertices give "2"
    // followed by x and y of the first, then x and y of the second. The loop goes over the whole
    // table, not just the first ptcount rows.
    for (int r = 1; r < F.StG2->RowCount(); ++r)
        if (F.IsVertexRow(r))
        {
            ++count;
            coordinates += QLatin1Char(' ') + ExchangeFixed(2, ExchangeCell(F, F.ColX, r)) + QLatin1Char(' ') +
                           ExchangeFixed(2, ExchangeCell(F, F.ColY, r));
        }
    aOut.AddLine(QString::number(count) + coordinates);
    // Keywords and their values alternate, one to a line. The list ends with "SECTION ID" on
    // purpose, since its value depends on the section and is the next line added.
    for (const char *l : {"FLOW DIRECTION", "0", "DATUM", "0", "RADIUS TYPE", "0", "DIVIDE X-Section", "0",
                          "SECTION ID"})
        aOut.AddLine(QLatin1String(l));
    // The chainage makes the identifier more specific: "P12" at 1235 becomes "P12_1235". At
    // chainage 0 the name stands alone.
    aOut.AddLine(F.Edit6->text() +
                 (chainage.isEmpty() || chainage == QStringLiteral("0") ? QString() : QLatin1Char('_') + chainage));
    for (const char *l : {"INTERPOLATED", "0", "ANGLE", "0", "PROFILE"})
        aOut.AddLine(QLatin1String(l));
    for (int r = 1; r <= F.ptcount; ++r)
    {
        const QString d = ExchangeCell(F, F.ColDist, r);
        const QString h = F.ResolveElevationText(ExchangeCell(F, F.ColH0, r));
        // A profile point needs both a distance and a height; a row lacking either is skipped
        // instead of being written with a made-up number.
        if (d.isEmpty() || h.isEmpty())
            continue;
        aOut.AddLine(ExchangeFixed(2, d) + QLatin1Char(' ') + ExchangeFixed(3, h), r);
    }
    // A line of 26 asterisks closes the section.
    aOut.AddLine(QString(26, QLatin1Char('*')));
}

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

void EksportdoformatuRZGW1Click(TCrossSectionFrm &F)
{
    // The writer may hold F by reference because RunSectionExport calls it before returning and
    // doesn't keep it.
    RunSectionExport(F, true, [&F](TSectionExportText &aOut, const QString &aName) { WriteRzgwSection(F, aOut, aName); });
}

void EksportdoformatuBiprogeo1Click(TCrossSectionFrm &F)
{
    RunSectionExport(F, true, [&F](TSectionExportText &aOut, const QString &) { WriteBiprogeoSection(F, aOut); });
}

void EksportujdoformatuMike111Click(TCrossSectionFrm &F)
{
    QMenu *menu = F.findChild<QMenu *>(QStringLiteral("MenuExport"));
    // The dialogs' title follows the menu's current caption, without the "&" that marks its
    // shortcut key, and falls back to a fixed word when the menu doesn't exist.
    const QString title = (menu ? menu->title().remove(QLatin1Char('&')) : QStringLiteral("Eksport")) +
                          QStringLiteral(" - Mike11");
    // Source and river are asked once, before any file is opened, and go into every exported
    // section. Cancelling either question ends the command with the window untouched.
    QString source;
    if (!AskSectionInput(F, title,
                         TranslateUserMsg(QStringLiteral("msgDataSourceName"), QStringLiteral("Nazwa źródła danych")) +
                             QLatin1Char(':'),
                         source))
        return;
    QString river;
    if (!AskSectionInput(F, title,
                         TranslateUserMsg(QStringLiteral("msgRiverName"), QStringLiteral("Nazwa rzeki")) +
                             QLatin1Char(':'),
                         river))
        return;
    RunSectionExport(F, false, [&](TSectionExportText &aOut, const QString &) {
        WriteMike11Section(F, aOut, source, river);
    });
}

// ---------------------------------------------------------------------------------------------
// RZGW archive import
// ---------------------------------------------------------------------------------------------

namespace
{

void ExchangeResetTable(TCrossSectionFrm &F)
{
    // Row 0 holds the titles and stays; one blank row is left below it. That row is cleared cell
    // by cell because shrinking the table keeps its old content.
    F.StG2->SetRowCount(2);
    for (int c = 0; c < F.StG2->ColCount(); ++c)
        F.StG2->SetCells(c, 1, QString());
}

// Why a name read from an archive cannot name a section file of the working folder; empty when
// it can.
QString ExchangeUnsafeName(const QString &aName)
{
    if (aName.isEmpty() || aName == QStringLiteral(".") || aName == QStringLiteral(".."))
        return TranslateUserMsg(QStringLiteral("msgInvalidSectionName"), QStringLiteral("niedozwolona nazwa przekroju"));
    // Control characters and both kinds of slash are refused on every platform, so the name can
    // only be a single component of a path.
    for (const QChar ch : aName)
        if (ch.unicode() < 32 || ch == QLatin1Char('/') || ch == QLatin1Char('\\'))
            return TranslateUserMsg(QStringLiteral("msgInvalidSectionName"),
                                    QStringLiteral("niedozwolona nazwa przekroju"));
    return QString();
}

// Writes the table as the section aName; returns the file written, empty when none was.
QString ExchangeSaveImported(TCrossSectionFrm &F, const QString &aName, TRzgwImportResult &aResult)
{
    // The checks run from the name to the resulting path to the existing file, and each refusal is
    // recorded with its reason. Nothing is written until all have passed.
    const QString reason = ExchangeUnsafeName(aName);
    if (!reason.isEmpty())
    {
        aResult.Refused << QLatin1Char('"') + aName + QStringLiteral("\" - ") + reason;
        return QString();
    }
    const QString path = F.ProjDir + aName + QStringLiteral(".prt");
    const QFileInfo info(path);
    // The file's folder has to be the working folder itself after both paths are normalized; a
    // name that leads elsewhere is refused.
    if (QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(QFileInfo(F.ProjDir).absoluteFilePath()))
    {
        aResult.Refused << aName + QStringLiteral(" - ") +
                               TranslateUserMsg(QStringLiteral("msgInvalidSectionName"),
                                                QStringLiteral("niedozwolona nazwa przekroju"));
        return QString();
    }
    // exists() is false for a link whose target is missing, so links are tested separately; such a
    // link then fails isFile() and is refused along with folders.
    if (info.exists() || info.isSymLink())
    {
        if (!info.isFile())
        {
            aResult.Refused << aName + QStringLiteral(" - ") +
                                   TranslateUserMsg(QStringLiteral("msgNotRegularFile"),
                                                    QStringLiteral("istnieje i nie jest zwykłym plikiem"));
            return QString();
        }
        QString question = TranslateUserMsg(QStringLiteral("msgOverwriteFileConfirm"),
                                            QStringLiteral("Plik %s istnieje. Czy mam go zastąpić?"));
        question.replace(QStringLiteral("%s"), path);
        // Answering no skips the section without an entry in Refused, so the closing message
        // doesn't list what the user declined.
        if (CadClientMessageDlg(question, TMsgDlgType::mtWarning, mbYes | mbNo, 0) != mrYes)
            return QString();
    }
    F.Edit6->setText(aName);
    if (F.WriteProjectFile(path))
    {
        aResult.Written << aName + QStringLiteral(".prt");
        return path;
    }
    aResult.Refused << aName + QStringLiteral(" - ") + F.LastFileError;
    return QString();
}

} // namespace

TRzgwImportResult ImportRzgwArchive(TCrossSectionFrm &F, const QString &aFileName)
{
    TRzgwImportResult result;
    QFile file(aFileName);
    // Thrown before the table is reset, so a file that can't be opened leaves the window's content
    // alone.
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(TranslateUserMsg(QStringLiteral("msgCannotOpenFile"), QStringLiteral("Nie można otworzyć pliku:")) +
                        QLatin1Char(' ') + aFileName);
    TIniEncoding encoding = TIniEncoding::Utf8;
    const QString text = DecodeIniText(file.readAll(), encoding);
    file.close();

    F.ResolveColumns();
    ExchangeResetTable(F);
    // A section's name comes before its rows, so it is held here until the next header or the end
    // of the text shows that the rows are complete.
    QString pending;
    bool hasPending = false;
    double level = -999;
    QString levelText;
    int used = 0; // data rows of the section being read

    for (QString line : text.split(QLatin1Char('\n')))
    {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringList fields = SectionTextFields(line);
        const int count = int(fields.size());
        if (count == 0)
            continue;
        // A line with a single field, even a number, or one whose first field is not a number
        // starts a new section: "P12 left" is a header, "0.00 101.50" a data row.
        if (count == 1 || !IsFloatStr(fields[0]))
        {
            // The previous section has to be saved before the table is cleared for the new one. At
            // the first header there is none, and rows read before it are discarded by the reset.
            if (hasPending)
                ExchangeSaveImported(F, pending, result);
            ExchangeResetTable(F);
            used = 0;
            // The whole header line becomes the section's name and thus its file name, so path
            // characters are replaced first; ExchangeSaveImported still checks the result.
            pending = ReplacePathChars(line.trimmed());
            hasPending = true;
            continue;
        }
        // Data starts in row 1, under the titles, and the table grows by one row as needed.
        const int r = used + 1;
        if (r >= F.StG2->RowCount())
            F.StG2->SetRowCount(r + 1);
        ++used;
        if (F.ColDist >= 0)
            F.StG2->SetCells(F.ColDist, r, fields[0]);
        if (F.ColH0 >= 0)
        {
            // "*" repeats the height above. Heights 101.20, *, * fill three rows with 101.20,
            // since each star copies a row that is already filled in. In the first data row there
            // is nothing to copy and the cell stays empty.
            const QString h = fields[1] == QStringLiteral("*")
                                  ? (r > 1 ? F.ResolveElevationText(F.StG2->Cells(F.ColH0, r - 1)) : QString())
                                  : fields[1];
            F.StG2->SetCells(F.ColH0, r, h);
        }
        if (count < 3)
            continue;
        QString description;
        const QString f3 = fields[2];
        // A numeric third field is a water level, remembered both as a number and as written. A
        // later "*" in that place repeats it, so "100.5 bank" and then "* edge" both get a
        // description with the "@" height and 100.5, followed by their own words. The start value
        // -999 means no level has been read yet; a star is then kept as ordinary text.
        if (IsFloatStr(f3))
        {
            level = LooseStrToFloat(f3);
            levelText = f3;
            description = QStringLiteral("@") + FormatHeight(level);
            for (int i = 2; i < count; ++i)
                description += QLatin1Char(' ') + fields[i];
        }
        else if (f3 == QStringLiteral("*") && level > -999)
        {
            description = QStringLiteral("@") + FormatHeight(level) + QLatin1Char(' ') + levelText;
            for (int i = 3; i < count; ++i)
                description += QLatin1Char(' ') + fields[i];
        }
        else
            description = fields.mid(2, count - 2).join(QLatin1Char(' '));
        if (F.ColPtDesc >= 0)
            F.StG2->SetCells(F.ColPtDesc, r, description);
    }
    // The last section is written like the others, under the name that started it. The window
    // keeps it, and its file becomes the active one (none when it was not written), so that a
    // later save never writes it over the file that was active before the import.
    const QString last = hasPending ? ExchangeSaveImported(F, pending, result) : QString();
    F.CalculateDistances();
    F.SetActiveFilePath(last);
    return result;
}

void SetRzgwArchiveFileChooser(std::function<bool(QString &)> aChooser)
{
    ExchangeArchiveChooser() = std::move(aChooser);
}

void MenuItemImportRZGWClick(TCrossSectionFrm &F)
{
    // Saving comes before the file is chosen because the import clears the table; a failed check
    // or a cancelled save stops the command.
    if (!F.CheckWorkingDirectory() || !F.SaveProject())
        return;
    QString fileName;
    if (ExchangeArchiveChooser())
    {
        // A chooser that returns false counts as cancelling, like closing the dialog.
        if (!ExchangeArchiveChooser()(fileName))
            return;
    }
    else
    {
        TOpenDialogEx dialog(&F);
        dialog.SetFilter(QStringLiteral("pliki tekstowe|*.txt|wszystkie pliki|*.*"));
        if (!dialog.Execute())
            return;
        fileName = dialog.FileName();
    }
    try
    {
        const TRzgwImportResult result = ImportRzgwArchive(F, fileName);
        // Sections that were written pass without a message; only the refused ones are listed,
        // with their reasons.
        if (!result.Refused.isEmpty())
            CadClientMessageDlg(TranslateUserMsg(QStringLiteral("msgSectionsNotImported"),
                                                 QStringLiteral("Nie zapisano przekrojów:")) +
                                    QLatin1Char('\r') + result.Refused.join(QLatin1Char('\r')),
                                TMsgDlgType::mtWarning, mbOK, 0);
    }
    catch (const std::exception &e)
    {
        CadClientMessageDlg(ExchangeErrorText(e), TMsgDlgType::mtError, mbOK, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Menus
// ---------------------------------------------------------------------------------------------

namespace
{

QMenu *ExchangeFileMenu(TCrossSectionFrm &F)
{
    // The menu is recognized by its caption without "&". text() returns a copy, so removing the
    // character doesn't change the menu itself.
    for (QAction *a : F.menuBar()->actions())
        if (a->menu() && a->text().remove(QLatin1Char('&')) == QStringLiteral("Plik"))
            return a->menu();
    return F.menuBar()->addMenu(QStringLiteral("Plik"));
}

} // namespace

QMenu *SectionImportMenu(TCrossSectionFrm &F)
{
    // Looked up by object name first. A menu found by caption or newly made below is given that
    // name, so repeated calls return the same one.
    if (auto *menu = F.findChild<QMenu *>(QStringLiteral("MenuImport")))
        return menu;
    QMenu *file = ExchangeFileMenu(F);
    for (QAction *a : file->actions())
        if (a->menu() && a->text().remove(QLatin1Char('&')) == QStringLiteral("Import"))
        {
            a->menu()->setObjectName(QStringLiteral("MenuImport"));
            return a->menu();
        }
    QMenu *menu = file->addMenu(QStringLiteral("Import"));
    menu->setObjectName(QStringLiteral("MenuImport"));
    return menu;
}

QMenu *SectionExportMenu(TCrossSectionFrm &F)
{
    if (auto *menu = F.findChild<QMenu *>(QStringLiteral("MenuExport")))
        return menu;
    QMenu *file = ExchangeFileMenu(F);
    // Requested before the list of actions is read, because the call may itself add the Import
    // menu whose place is looked up below.
    QMenu *import = SectionImportMenu(F);
    auto *menu = new QMenu(QStringLiteral("Eksport"), file);
    menu->setObjectName(QStringLiteral("MenuExport"));
    // Right after "Import".
    const QList<QAction *> actions = file->actions();
    const qsizetype at = actions.indexOf(import->menuAction());
    // insertMenu places the new menu before a given action, so the one following Import is passed;
    // when Import is last there is none and the menu is appended.
    if (at >= 0 && at + 1 < actions.size())
        file->insertMenu(actions[at + 1], menu);
    else
        file->addMenu(menu);
    return menu;
}

void AddSectionExchangeMenuItems(TCrossSectionFrm &F)
{
    // The submenus are reused, but the actions are added anew on each call, so this should run
    // once per window.
    QMenu *exportMenu = SectionExportMenu(F);
    exportMenu->addAction(QStringLiteral("RZGW"), &F, [&F] { EksportdoformatuRZGW1Click(F); })
        ->setObjectName(QStringLiteral("EksportdoformatuRZGW1"));
    exportMenu->addAction(QStringLiteral("Biprogeo"), &F, [&F] { EksportdoformatuBiprogeo1Click(F); })
        ->setObjectName(QStringLiteral("EksportdoformatuBiprogeo1"));
    exportMenu->addAction(QStringLiteral("Mike 11"), &F, [&F] { EksportujdoformatuMike111Click(F); })
        ->setObjectName(QStringLiteral("EksportujdoformatuMike111"));
    QMenu *import = SectionImportMenu(F);
    QAction *archive = import->addAction(QStringLiteral("Archiwalne pliki przekrojów w formacie RZGW"), &F,
                                         [&F] { MenuItemImportRZGWClick(F); });
    archive->setObjectName(QStringLiteral("MenuItemImportRZGW"));
    // Archive files of the authority exist only in Polish; the item follows the program language.
    const auto polishOnly = [archive] { archive->setVisible(CurrentLanguageName() == QStringLiteral("Polski")); };
    // Applied at once for the initial state and again whenever the Import menu is about to open,
    // so a language changed in between takes effect.
    polishOnly();
    QObject::connect(import, &QMenu::aboutToShow, archive, polishOnly);
}
