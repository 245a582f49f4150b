/*
 * Creates, reports, rescales and draws whole series of cross-sections by running one section
 * window through many "*.prt" files. A run saves the window's own project, lets the user choose
 * files, opens them one after another in that window and applies a procedure to it; a file that
 * fails is noted with its reason and the run goes on. The window is the shared state: its grid,
 * current row and column, column indexes and drawing offsets are read and changed by the functions
 * here, so the order of SetRow, SetCol, ResolveColumns and CalculateDistances matters. Lists of
 * files are worked through from the end to the start.
 */
#include "CrossSectionMultiple.h"

#include "CrossSectionFill.h"
#include "CrossSectionFrm.h"

#include "AppShellServices.h"
#include "CadClientMessages.h"
#include "common/GeoTableCollection.h"
#include "CadDrawingQueries.h"
#include "CadModelEntityFactory.h"
#include "CadModelIntf.h"
#include "CadModelToolsEx.h"
#include "CadVectors.h"
#include "CadViews.h"
#include "GeoTableAbstract.h"
#include "GeoTableIndexedAbstract.h"
#include "InvariantNumbers.h"
#include "Lang.h"
#include "PointListImpl.h"
#include "ReportNumbers.h"
#include "RvxGeometry.h"
#include "RvxUtils.h"
#include "common/ui/FileListDialog.h"
#include "common/ui/SimpleGrid.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace
{

// Holds the replacement for the file dialog. The static lives inside the function, so it exists on
// first use whatever the order of initialisation; returning a reference lets the setter assign it.
// While it is empty, MultiChooseFiles shows the dialog.
std::function<bool(const QStringList &, QStringList &)> &MultiFilesChooser()
{
    static std::function<bool(const QStringList &, QStringList &)> chooser;
    return chooser;
}

// Holds the replacement for opening a finished report; while it is empty, MultiOpenReport hands
// the file to the system shell.
std::function<void(const QString &, const QString &)> &MultiReportOpener()
{
    static std::function<void(const QString &, const QString &)> opener;
    return opener;
}


// Both 0 and the marker 1e20 become an empty cell, so a vertex drawn at height 0 enters the table
// without an elevation.
QString MultiHeightText(double h)
{
    return (h == 0 || h == 1e20) ? QString() : FormatHeight(h);
}

// Unlike MultiHeightText this takes 0 for a real height. The comparison is exact, so only the
// marker value itself matches, not some other very large number.
bool MultiIsNoHeight(double h)
{
    return h == 1e20;
}

// The highest number N of the files "N.prt" in the folder; 0 when none.
int MultiHighestSectionNumber(const QString &aFolder)
{
    // At most nine digits are accepted, so toInt cannot overflow (999999999 still fits an int).
    // "007.PRT" counts as 7, while "12a.prt" is passed over.
    static const QRegularExpression numbered(QStringLiteral("^(\\d{1,9})\\.prt$"),
                                             QRegularExpression::CaseInsensitiveOption);
    int highest = 0;
    for (const QString &name : QDir(aFolder).entryList(QDir::Files))
    {
        const QRegularExpressionMatch m = numbered.match(name);
        if (m.hasMatch())
            highest = std::max(highest, m.captured(1).toInt());
    }
    return highest;
}

// Pads to three digits but does not cut: 7 gives "007.prt" and 1234 gives "1234.prt".
QString MultiSectionFileName(int aNumber)
{
    return QStringLiteral("%1.prt").arg(aNumber, 3, 10, QLatin1Char('0'));
}

// The folder is joined to the mask as it is, so it must end with a separator. The order is that of
// text, not of numbers: "1000.prt" comes before "999.prt".
QStringList MultiSectionFilesOf(const QString &aFolder)
{
    QStringList names = ListFilesByMask(aFolder + QStringLiteral("*.prt"));
    names.sort(Qt::CaseInsensitive);
    return names;
}

// Returns false when the choice is cancelled; the dialog then leaves aChosen as it was. The order
// of the chosen names is kept, because the runs and the drawing take them from the last to the
// first.
bool MultiChooseFiles(TCrossSectionFrm &F, QStringList &aChosen)
{
    const QStringList available = MultiSectionFilesOf(F.ProjDir);
    if (MultiFilesChooser())
        return MultiFilesChooser()(available, aChosen);
    TFileListDlg dlg(&F);
    dlg.setWindowTitle(TranslateUserMsg(QStringLiteral("msgChooseFiles"), QStringLiteral("Wybierz pliki")));
    dlg.MakeFileList(F.ProjDir + QStringLiteral("*.prt"));
    dlg.SetButtons();
    if (dlg.exec() != QDialog::Accepted)
        return false;
    aChosen.clear();
    for (int i = 0; i < dlg.DstList->count(); ++i)
        aChosen << dlg.DstList->item(i)->text();
    return true;
}

void MultiOpenReport(TCrossSectionFrm &F, const QString &aFile)
{
    if (MultiReportOpener())
        MultiReportOpener()(aFile, F.ProjDir);
    else
        ShellExecuteFile(aFile, QString(), F.ProjDir, 1);
}

// Appends (or with aFresh replaces) lines of text to a report file; CR LF between lines as the
// reports of the program have always been read on other systems too.
bool MultiWriteReport(const QString &aPath, const QStringList &aLines, bool aAppend)
{
    // The whole text is built first, so it goes out in one write and a single comparison of
    // lengths shows whether the append was complete.
    QByteArray text;
    for (const QString &l : aLines)
        text += l.toUtf8() + "\r\n";
    // Appending needs a file that is already there; the first section of a run finds none and
    // takes the path below, which creates it.
    if (aAppend && QFileInfo::exists(aPath))
    {
        QFile f(aPath);
        if (!f.open(QIODevice::Append))
            return false;
        return f.write(text) == text.size();
    }
    QSaveFile f(aPath);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The result of write needs no check here: QSaveFile remembers a write error and commit then
    // returns false, leaving a former file untouched.
    f.write(text);
    return f.commit();
}

// Gathers both lists into one message with a heading over each, and shows nothing when both are
// empty, so a run without trouble ends silently.
void MultiShowRunLists(const TSectionFilesRun &aRun)
{
    QStringList lines;
    if (!aRun.NotSectionFiles.isEmpty())
        lines << TranslateUserMsg(QStringLiteral("msgNotSectionFilesSkipped"),
                                  QStringLiteral("Pominięto pliki, które nie są plikami przekrojów:"))
              << aRun.NotSectionFiles;
    if (!aRun.Failed.isEmpty())
        lines << TranslateUserMsg(QStringLiteral("msgSectionFilesFailed"),
                                  QStringLiteral("Nie udało się przetworzyć plików:"))
              << aRun.Failed;
    if (!lines.isEmpty())
        CadClientMessageDlg(lines.join(QLatin1Char('\r')), TMsgDlgType::mtWarning, mbOK, 0);
}

// The program's own Exception carries its message as Unicode text, so it is tried first; what() of
// other exceptions is bytes in the local encoding.
QString MultiErrorText(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->Message();
    return QString::fromLocal8Bit(e.what());
}

double MultiNum(const QLineEdit *aEdit)
{
    return LooseStrToFloat(aEdit->text());
}

} // namespace

// An empty function brings the dialog back.
void SetSectionFilesChooser(std::function<bool(const QStringList &, QStringList &)> aChooser)
{
    MultiFilesChooser() = std::move(aChooser);
}

void SetSectionReportOpener(std::function<void(const QString &, const QString &)> aOpener)
{
    MultiReportOpener() = std::move(aOpener);
}

// ---------------------------------------------------------------------------------------------
// Filling the table
// ---------------------------------------------------------------------------------------------

void SetRowPoint(TCrossSectionFrm &F, const QString &aNumber, double aNorthing, double aEasting, double aH)
{
    // Writes into the current row, so the caller has to place the grid on the right row first. The
    // column X takes the northing and Y the easting. The distance is not touched and stays out of
    // date until CalculateDistances.
    const int r = F.StG2->Row();
    F.StG2->SetCells(F.ColNr, r, aNumber);
    F.StG2->SetCells(F.ColX, r, FormatCoordinate(aNorthing));
    F.StG2->SetCells(F.ColY, r, FormatCoordinate(aEasting));
    F.StG2->SetCells(F.ColH0, r, MultiHeightText(aH));
}

// The grid of the section window as the fill sees it, the main elevation column being ColH0.
class TMultiGridRows : public ISectionFillRows
{
public:
    // Keeps only a reference to the window, and reads the column indexes afresh at each call.
    // CreateMultipleCrossSections depends on this when it points ColH0 at another column for a
    // while.
    explicit TMultiGridRows(TCrossSectionFrm &F) : FF(F) {}
    int RowCount() const override { return FF.StG2->RowCount(); }
    QString XCell(int r) const override { return FF.StG2->Cells(FF.ColX, r); }
    QString YCell(int r) const override { return FF.StG2->Cells(FF.ColY, r); }
    QString HCell(int r) const override { return FF.StG2->Cells(FF.ColH0, r); }
    void InsertPointRow(int r, const QString &nr, double n, double e, double h) override
    {
        // The row must be made current before InsRow, which inserts at the current row;
        // SetRowPoint then writes to the current row as well.
        FF.StG2->SetRow(r);
        FF.StG2->InsRow();
        SetRowPoint(FF, nr, n, e, h);
    }

private:
    TCrossSectionFrm &FF;
};

// The returned object refers to F, so it must not outlive the window.
std::unique_ptr<ISectionFillRows> SectionGridFillRows(TCrossSectionFrm &F)
{
    return std::make_unique<TMultiGridRows>(F);
}

// Adds one row per vertex of the entity. The row keeps the vertex's coordinates; a table point
// within aMaxDist lends only its name and height. With aMaxDist -1 the table is not searched and
// the number stays "=".
void FillFromNearestTablePoints(TCrossSectionFrm &F, const std::shared_ptr<ICadModelVertexListEntity> &aEntity,
                                double aMaxDist)
{
    if (!aEntity)
        return;
    for (int k = 0; k < aEntity->Get_VertexCount(); ++k)
    {
        const TCadPoint3D v = aEntity->Get_Vertex(k);
        // When the grid has no empty row left, one is added at the end and made current, as
        // SetRowPoint writes there.
        if (!F.StG2->GoToEmptyRow())
        {
            F.StG2->SetRowCount(F.StG2->RowCount() + 1);
            F.StG2->SetRow(F.StG2->RowCount() - 1);
        }
        const int r = F.StG2->Row();
        if (F.ColSpecial >= 0)
            F.StG2->SetCells(F.ColSpecial, r, QStringLiteral("$vtx"));
        // In the drawing X is the easting and Y the northing, hence the swapped order of the
        // arguments here and in the search below.
        SetRowPoint(F, QStringLiteral("="), v.Y, v.X, v.Z);
        if (aMaxDist != -1 && F.GeoTable)
        {
            QString name;
            double fx = 0, fy = 0, fh = 0;
            if (FindNearestGeoPoint(*F.GeoTable, false, name, v.Y, v.X, aMaxDist, fx, fy, fh))
            {
                // A found point without height leaves the vertex's own Z in the cell.
                if (!MultiIsNoHeight(fh))
                    F.StG2->SetCells(F.ColH0, r, FormatHeight(fh));
                // The prefix "_" tells that the named point does not lie on the vertex. Point 12
                // found 0.05 away is entered as "_12", found 0.00005 away as "12".
                const bool away = Distance2D(fx, fy, v.Y, v.X) > 0.0001;
                F.StG2->SetCells(F.ColNr, r, away ? QStringLiteral("_") + name : name);
            }
        }
        F.CalculateDistances();
    }
}

// Mode 1 writes one elevation into the current cell and adds no rows; any other mode inserts rows
// from the current row on. Without aVectors there are no crossings, and the heights come without
// break lines.
void AddPointsAlongSection(TCrossSectionFrm &F, int aMode, const TSimplePointList &aPoints, double aStep,
                           double aRadius, const TVectorList *aVectors)
{
    // Declared before the height source, which is given a plain pointer to the index: locals are
    // destroyed in reverse order, so the index outlives its user.
    std::unique_ptr<TSectionVectorIndex> index;
    if (aVectors)
        index = std::make_unique<TSectionVectorIndex>(*aVectors);
    const TSectionHeightSource heights(aPoints, index.get(), aRadius);
    TMultiGridRows rows(F);
    const int start = F.StG2->Row();
    if (aMode == 1)
    {
        // The cells are read as easting, then northing. The result goes to the current column,
        // which need not be ColH0.
        const double h = heights.HeightAt(LooseStrToFloat(rows.YCell(start)), LooseStrToFloat(rows.XCell(start)));
        F.StG2->SetCells(F.StG2->Col(), start, FormatHeight(h));
        return;
    }
    // Crossings go in first, so the densification that follows already finds them among the rows
    // of the section.
    if (index)
        AddSectionCrossings(rows, start, *index);
    // Mode 0 with the step 1e20 only inserts crossings; any other step is checked by the fill.
    if (aStep != 1e20)
        DensifySection(rows, start, aStep, heights);
}

// Projects the points of the table onto the section and gives those within aTolerance a row, or
// only a height where a row already stands at that distance. Heights go into the current column,
// so the caller chooses the column beforehand.
void InsertTablePointsAlongSection(TCrossSectionFrm &F, double aTolerance)
{
    if (!F.GeoTable || !F.GeoTable->First())
        return;
    bool inserted = false;
    do
    {
        QString name, code;
        double n = 0, e = 0, h = 0;
        // In a do-while loop continue jumps to the condition, so Next() still runs and the table
        // moves on past a skipped point.
        if (!F.GeoTable->GetPoint(name, code, n, e, h))
            continue;
        int p = 0;
        double d = 0, o = 0;
        if (!F.LocatePointOnSection(n, e, aTolerance, p, d, o))
            continue;
        const int col = F.StG2->Col();
        F.StG2->SetRow(p);
        const QString hText = MultiIsNoHeight(h) ? QString() : FormatHeight(h);
        const QString cell = F.StG2->Cells(col, p);
        // A row no more than 0.03 away counts as the same place if its cell is empty or already
        // shows this height; then only the height is filled in and its number is kept. For a point
        // at 12.34 a row at 12.36 is such a row, one at 12.30 is not. A different height in the
        // cell leads to a new row.
        if (std::fabs(LooseStrToFloat(F.StG2->Cells(F.ColDist, p)) - d) <= 0.03 &&
            (cell.isEmpty() || cell == FormatHeight(h)))
        {
            if (!hText.isEmpty())
                F.StG2->SetCells(col, p, hText);
            continue;
        }
        F.StG2->InsRow();
        // The prefix "_" marks a point that lies off the section line by more than 0.0001, and any
        // point entered while another column than the main elevation is being filled.
        const bool prefixed = col != F.ColH0 || std::fabs(o) > 0.0001;
        F.StG2->SetCells(F.ColNr, p, prefixed ? QStringLiteral("_") + name : name);
        F.StG2->SetCells(F.ColX, p, FormatCoordinate(n));
        F.StG2->SetCells(F.ColY, p, FormatCoordinate(e));
        // The distance is written at once, because the comparison above may read this row for the
        // next table point, while CalculateDistances runs only after the loop.
        F.StG2->SetCells(F.ColDist, p, FormatCoordinate(d));
        F.StG2->SetCells(col, p, hText);
        inserted = true;
    } while (F.GeoTable->Next());
    if (inserted)
        F.CalculateDistances();
}

// Takes the lowest and highest elevation of rows 1 to ptcount. An elevation of 0 means none and is
// skipped: 101.2, 0 and 99.5 give 99.5 and 101.2. When no row has an elevation, both results are
// 0.
void GetElevationRange(TCrossSectionFrm &F, double &aMin, double &aMax)
{
    F.UpdatePointCount();
    aMin = 0;
    aMax = 0;
    bool first = true;
    for (int r = 1; r <= F.ptcount && r < F.StG2->RowCount(); ++r)
    {
        const double h = F.RowElevation(r);
        if (h == 0)
            continue;
        // The first elevation found sets both limits; starting from 0 would keep the minimum at 0
        // for terrain above it.
        if (first)
        {
            aMin = aMax = h;
            first = false;
        }
        aMin = std::min(aMin, h);
        aMax = std::max(aMax, h);
    }
}

// Returns a list in any case, empty when there is no table or no point. Points marked 1e20 are
// left out, those at height 0 are kept.
std::unique_ptr<TPointList> GetTablePointsWithHeight(TCrossSectionFrm &F)
{
    auto list = std::make_unique<TPointList>();
    if (!F.GeoTable || !F.GeoTable->First())
        return list;
    do
    {
        QString name, code;
        double n = 0, e = 0, h = 0;
        // GetPoint yields northing before easting, while the list takes the easting first as its
        // X.
        if (F.GeoTable->GetPoint(name, code, n, e, h) && !MultiIsNoHeight(h))
            list->AddPoint(e, n, h);
    } while (F.GeoTable->Next());
    return list;
}

// ---------------------------------------------------------------------------------------------
// Many sections from the drawing
// ---------------------------------------------------------------------------------------------

QStringList CreateMultipleCrossSections(TCrossSectionFrm &F, const TCrossSectionWizardArgs &aArgs)
{
    // Makes one section file per location line, then draws the files that were written. Each
    // section passes through the same window: new file from the template, vertices, crossings with
    // the main and the additional lines, table points, reference level, saving. The result holds
    // the names of the written files in the order of creation.
    QStringList created;
    if (!aArgs.LocationEntities || !F.CheckWorkingDirectory())
        return created;
    std::unique_ptr<TVectorList> v1, v2;
    if (aArgs.MainSectionData3dEntities)
    {
        // A list that stays null means its step is skipped altogether for each section.
        v1 = std::make_unique<TVectorList>();
        AddPolylineSegmentsToVectors(*v1, aArgs.MainSectionData3dEntities);
    }
    if (aArgs.AdditionalSectionData3dEntities)
    {
        v2 = std::make_unique<TVectorList>();
        AddPolylineSegmentsToVectors(*v2, aArgs.AdditionalSectionData3dEntities);
    }
    const TSimplePointList noPoints;
    const int count = aArgs.LocationEntities->Get_Count();

    // Files of the same names are never replaced silently: one question for the whole run.
    int firstNumber = 1;
    bool anyExists = false;
    // Only the names this run would use with numbering from 1 are looked up; other section files
    // in the folder raise no question.
    for (int i = 0; i < count && !anyExists; ++i)
        anyExists = QFileInfo::exists(F.ProjDir + MultiSectionFileName(i + 1));
    if (anyExists)
    {
        const int answer = CadClientMessageDlg(
            TranslateUserMsg(QStringLiteral("msgSectionFilesExistReplace"),
                             QStringLiteral("W folderze roboczym są już pliki przekrojów o tych nazwach. Zastąpić je?")),
            TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel, 0);
        // No keeps the present files and numbers on after the highest one: with 001.prt, 002.prt
        // and 012.prt in the folder the first new file is 013.prt. Yes starts again from 001.prt;
        // any other answer creates nothing.
        if (answer == mrNo)
            firstNumber = MultiHighestSectionNumber(F.ProjDir) + 1;
        else if (answer != mrYes)
            return created;
    }

    QStringList names; // last first, as the drawing takes them
    for (int i = 0; i < count; ++i)
    {
        const auto entity = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aArgs.LocationEntities->Item(i));
        // An item that is not a vertex list is skipped but uses up its number: if the second of
        // three is such an item, the files are 001.prt and 003.prt.
        if (!entity)
            continue;
        const int number = firstNumber + i;
        const QString fileName = MultiSectionFileName(number);
        F.NewFile(aArgs.TemplateFilePath);
        // The columns come from the template just loaded, so their indexes are found again before
        // one is used.
        F.ResolveColumns();
        // The current column decides where InsertTablePointsAlongSection later puts its heights,
        // so the main elevation column is chosen here.
        F.StG2->SetCol(F.ColH0);
        F.StG2->SetRow(1);
        FillFromNearestTablePoints(F, entity, aArgs.MaxDist);
        F.CalculateDistances();
        if (v1)
        {
            F.StG2->SetRow(1);
            // The step 1e20 means crossings only. The empty point list is enough for that, since
            // the crossings come from the vector index.
            AddPointsAlongSection(F, 0, noPoints, 1e20, 0, v1.get());
            F.CalculateDistances();
        }
        if (v2 && aArgs.AdditionalSectionData3dEntities->Get_Count() > 0)
        {
            // The additional lines get a column of their own to the right of the main elevation,
            // titled with the layer name of their first entity.
            F.StG2->SetCol(F.StG2->Col() + 1);
            F.StG2->InsCol();
            F.StG2->SetCells(F.StG2->Col(), 0, aArgs.AdditionalSectionData3dEntities->Item(0)->Get_LayerName());
            // An inserted column can shift the ones to its right, so the indexes are found again
            // before the main one is remembered.
            F.ResolveColumns();
            const int mainColumn = F.ColH0;
            // The row functions write and read heights through ColH0, so pointing it at the new
            // column sends the crossings' heights there. It has to be set back before further
            // steps use the main elevation.
            F.ColH0 = F.StG2->Col();
            F.StG2->SetRow(1);
            AddPointsAlongSection(F, 0, noPoints, 1e20, 0, v2.get());
            F.ColH0 = mainColumn;
            F.CalculateDistances();
            // Back to the main column; otherwise the table points below would put their heights
            // into the additional one and have "_" before their names.
            F.StG2->SetCol(F.ColH0);
        }
        if (aArgs.MaxDist != -1)
        {
            F.StG2->SetRow(1);
            InsertTablePointsAlongSection(F, aArgs.MaxDist);
            F.CalculateDistances();
        }
        double lo = 0, hi = 0;
        GetElevationRange(F, lo, hi);
        // The reference level is a whole metre below the terrain: the lowest elevation 101.73
        // gives 100, and -3.4 gives -4.
        F.VEpp->setText(QString::number(qint64(std::trunc(lo)) - 1));
        F.Edit6->setText(QString::number(number));
        const QString path = F.ProjDir + fileName;
        F.SetActiveFilePath(path);
        // A file that cannot be written ends the creation, but those written before it stay and
        // are still drawn below.
        if (!F.WriteProjectFile(path))
        {
            CadClientMessageDlg(F.LastFileError, TMsgDlgType::mtError, mbOK, 0);
            break;
        }
        // DrawFileList starts from the end of its list, so names put in front are drawn in the
        // order in which they were created.
        names.prepend(fileName);
        created << fileName;
    }
    F.NewFile();

    F.CheckBoxUseTalvaneForVerticalDrawings->setChecked(aArgs.UseTalvane);
    std::shared_ptr<ICadModelDocument> document;
    std::shared_ptr<ICadModelApplication> application;
    if (!names.isEmpty() && F.GetCadTarget(false, true, document, application, false))
    {
        const QStringList failed = DrawFileList(F, application, document, false, QString(), QString(), names);
        if (!failed.isEmpty())
            CadClientMessageDlg(TranslateUserMsg(QStringLiteral("msgSectionFilesNotDrawn"),
                                                 QStringLiteral("Nie udało się narysować przekrojów:")) +
                                    QLatin1Char('\r') + failed.join(QLatin1Char('\r')),
                                TMsgDlgType::mtWarning, mbOK, 0);
    }
    return created;
}

namespace
{

// What DrawFileList lists for sections whose transfer into the CAD program's drawing failed.
QString MultiNotTransferredText()
{
    return TranslateUserMsg(QStringLiteral("msgSectionsNotTransferred"),
                            QStringLiteral("Nie przeniesiono przekrojów do rysunku."));
}

// One sheet of DrawFileList: a section file, in two rows also the one drawn below it.
struct TMultiSheet
{
    // NameB stays empty when the sheet holds a single section. Label is also the file name of the
    // sheet's own drawing, without extension.
    QString NameA, NameB, Label;
};

// Takes the files from the last to the first. In two rows {003.prt, 002.prt, 001.prt} gives the
// sheet "001_002" with 002 below 001, then the sheet "003" alone. An empty list gives no sheets.
std::vector<TMultiSheet> MultiSheetsOf(const QStringList &aFiles, bool aTwoRows)
{
    std::vector<TMultiSheet> sheets;
    int n = int(aFiles.size()) - 1;
    while (n >= 0)
    {
        TMultiSheet sheet;
        sheet.NameA = aFiles[n];
        sheet.Label = QFileInfo(sheet.NameA).completeBaseName();
        --n;
        if (aTwoRows && n >= 0)
        {
            sheet.NameB = aFiles[n];
            sheet.Label += QStringLiteral("_") + QFileInfo(sheet.NameB).completeBaseName();
            --n;
        }
        sheets.push_back(sheet);
    }
    return sheets;
}

// Writes a copy of the seed drawing to aTarget. The copy takes the target's place only once it
// is whole, so a failed copy leaves a drawing that was there as it was.
void MultiCopySeedDrawing(const QString &aSeed, const QString &aTarget)
{
    QFile in(aSeed);
    QByteArray data;
    QString error;
    if (!in.open(QIODevice::ReadOnly))
        error = in.errorString();
    else
    {
        // readAll hands back what it got even when reading breaks off, so the error state is asked
        // separately; otherwise a shortened copy could pass for a whole one.
        data = in.readAll();
        if (in.error() != QFileDevice::NoError)
            error = in.errorString();
    }
    // The target is opened only after a complete read. The error text of whichever step failed
    // ends up in the one exception below.
    if (error.isEmpty())
    {
        QSaveFile out(aTarget);
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
            error = out.errorString();
    }
    if (!error.isEmpty())
        throw Exception(TranslateUserMsg(QStringLiteral("msgCannotCreateFile"), QStringLiteral("Nie można utworzyć pliku:")) +
                        QLatin1Char(' ') + aTarget + QStringLiteral(" (") + error + QLatin1Char(')'));
}

// The section window's editor window that aApplication belongs to; null for the CAD link.
std::shared_ptr<ICrossSectionEditorWindow> MultiEditorWindowOf(TCrossSectionFrm &F,
                                                               const std::shared_ptr<ICadModelApplication> &aApplication)
{
    // A window is asked for its application only after it has proved to be set and alive. A null
    // application matches no window.
    for (const auto &w : {F.TalvaneV, F.TalvaneH})
        if (aApplication && w && w->IsAlive() && w->Application() == aApplication)
            return w;
    return nullptr;
}

} // namespace

QStringList DrawFileList(TCrossSectionFrm &F, const std::shared_ptr<ICadModelApplication> &aApplication,
                         const std::shared_ptr<ICadModelDocument> &aDocument, bool aSeparateFiles,
                         const QString &aFolder, const QString &aExtension, const QStringList &aFiles)
{
    // Draws the sheets either side by side into aDocument, or each into its own copy of the seed
    // drawing. A failing sheet is put on the returned list with its reason and the next one
    // follows. An empty list is also the answer when the user cancels the question about
    // replacing.
    QStringList failed;
    const std::vector<TMultiSheet> sheets = MultiSheetsOf(aFiles, F.ChB2Row->isChecked());
    // The parts are joined as they are, so aFolder must end with a separator and aExtension must
    // begin with its dot.
    auto targetOf = [&](const TMultiSheet &aSheet) { return aFolder + aSheet.Label + aExtension; };

    // Drawings already in the target folder are replaced only when the user says so: one question
    // for the whole list; No passes over those sheets (and lists them), Cancel draws nothing.
    bool replaceExisting = true;
    if (aSeparateFiles)
    {
        QStringList existing;
        for (const TMultiSheet &sheet : sheets)
            if (QFileInfo::exists(targetOf(sheet)))
                existing << QFileInfo(targetOf(sheet)).fileName();
        if (!existing.isEmpty())
        {
            const int answer = CadClientMessageDlg(
                TranslateUserMsg(QStringLiteral("msgSectionDrawingsExistReplace"),
                                 QStringLiteral("W folderze docelowym są już rysunki o tych nazwach. Zastąpić je?")) +
                    QLatin1Char('\r') + existing.join(QLatin1Char('\r')),
                TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel, 0);
            if (answer == mrNo)
                replaceExisting = false;
            else if (answer != mrYes)
                return failed;
        }
    }

    // Separate files in the built-in editor: each copy is opened in the editor window, drawn and
    // saved before the next one. Through the CAD link each copy is opened in the CAD program and
    // gets only its own sheet's entities.
    const std::shared_ptr<ICrossSectionEditorWindow> editor =
        aSeparateFiles ? MultiEditorWindowOf(F, aApplication) : nullptr;
    // The window is made small while it serves as the working space for the files; the old size is
    // set back after the outer catch, so also when the drawing breaks off.
    const QSize size = F.size();
    F.resize(200, 0);
    F.repaint();
    F.DrawOffsetY = 0;
    try
    {
        // One factory serves the whole list when the sheets share a drawing. For separate files it
        // stays null and each sheet makes its own.
        std::unique_ptr<TCadModelEntityFactory> sharedFactory;
        if (!aSeparateFiles)
            sharedFactory = std::make_unique<TCadModelEntityFactory>(aDocument);
        // The number of entities in the shared document before the first sheet. If it is 4 and a
        // sheet adds 120, the clean-up deletes from the end until 4 are left, so what was there
        // before remains.
        const int linkBaseCount =
            aSeparateFiles && !editor && aDocument ? aDocument->Get_ModelSpace()->Get_Count() : 0;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        for (const TMultiSheet &sheet : sheets)
        {
            const QString &nameA = sheet.NameA;
            const QString &nameB = sheet.NameB;
            const QString &label = sheet.Label;
            // Through the CAD link this stays the shared document; with the editor it is replaced
            // by the document of the drawing just opened.
            std::shared_ptr<ICadModelDocument> document = aDocument;
            std::unique_ptr<TCadModelEntityFactory> ownFactory;
            // This inner try keeps a failure within its sheet; the outer one catches only what
            // happens outside the sheets.
            try
            {
                QString target;
                if (aSeparateFiles)
                {
                    target = targetOf(sheet);
                    // After the answer No the exception is the way to pass over the sheet and list
                    // it with a reason, before the present drawing is touched.
                    if (!replaceExisting && QFileInfo::exists(target))
                        throw Exception(TranslateUserMsg(QStringLiteral("msgDrawingExistsNotReplaced"),
                                                         QStringLiteral("Rysunek istnieje i nie został zastąpiony:")) +
                                        QLatin1Char(' ') + target);
                    MultiCopySeedDrawing(F.FilenameEditSeed->text(), target);
                    const QString cannotOpen =
                        TranslateUserMsg(QStringLiteral("msgCannotOpenDrawing"), QStringLiteral("Nie można otworzyć rysunku:")) +
                        QLatin1Char(' ') + target;
                    if (editor)
                    {
                        if (!editor->OpenDrawing(target) || !editor->Document())
                            throw Exception(cannotOpen);
                        document = editor->Document();
                    }
                    else if (OpenCadDrawing(target) <= 0)
                        throw Exception(cannotOpen); // the sheet would go into another drawing
                    // Made only now, since the factory is bound to its document and the editor's
                    // document is known only after opening.
                    ownFactory = std::make_unique<TCadModelEntityFactory>(document);
                }
                TCadModelEntityFactory &factory = ownFactory ? *ownFactory : *sharedFactory;
                if (!F.OpenFile(F.ProjDir + nameA, false))
                    throw Exception(F.LastFileError);
                F.SetDrawingScale();
                F.DrawCrossSection(factory);
                // The distance of the last point is the length of the section. Distances is
                // indexed by row, so ptcount must lie inside it; otherwise the length counts as 0.
                double length = F.ptcount < int(F.Distances.size()) ? F.Distances[size_t(F.ptcount)] : 0;
                double xo = F.DrawOffsetX;
                if (!nameB.isEmpty())
                {
                    if (!F.OpenFile(F.ProjDir + nameB, false))
                        throw Exception(F.LastFileError);
                    F.SetDrawingScale();
                    // The second section is drawn lower by the row height VE2RowH, and the offset
                    // is restored after it. The lowered value stays in xo, so that the frame
                    // starts below the lower section.
                    F.DrawOffsetX -= MultiNum(F.VE2RowH);
                    xo = F.DrawOffsetX;
                    F.DrawCrossSection(factory);
                    F.DrawOffsetX += MultiNum(F.VE2RowH);
                    // The sheet has to hold both sections, so the longer one sets its width.
                    length = std::max(length, F.ptcount < int(F.Distances.size()) ? F.Distances[size_t(F.ptcount)] : 0);
                }
                // Space to the left of the section's start. With VEsot 40 and VEOpisPrzekrY 10 it
                // is 60; at DrawOffsetY 0, length 80, VE2RowW 20 and rescale 1 the frame runs from
                // -60 to 100. The next offset is 80 + 20 + 60 = 160, so a next sheet with the same
                // margin begins at 100, where this frame ends.
                const double m = MultiNum(F.VEsot) - MultiNum(F.VEOpisPrzekrY) + 30;
                const double r = F.DrawingRescale;
                const double base = double(F.o2ptaboffs) + xo - 30;
                // DrawOffsetY runs along the drawing's horizontal axis and DrawOffsetX along its
                // vertical one, so the first goes into the x values and the second, through base,
                // into the y values.
                x1 = (F.DrawOffsetY - m) * r;
                x2 = (F.DrawOffsetY + length + MultiNum(F.VE2RowW)) * r;
                y1 = base * r;
                y2 = (base + MultiNum(F.VEArkH)) * r;
                if (F.ChBArkRamk->isChecked())
                {
                    // The title of the group box in the window serves as the layer name of the
                    // frame.
                    factory.SetLayer(F.GroupBoxSheetFrame->title());
                    factory.AddVertex(x1, y1);
                    factory.AddVertex(x2, y1);
                    factory.AddVertex(x2, y2);
                    factory.AddVertex(x1, y2);
                    factory.ClosePolyline();
                    if (F.ChBArkFN->isChecked())
                    {
                        factory.SetLayer(TranslateUserMsg(QStringLiteral("msgFileName"), QStringLiteral("Nazwa pliku")));
                        factory.SetAngle(0);
                        factory.SetAlign(12);
                        factory.SetFontHeight(1.5 * r);
                        // The label stands 0.2 inside the lower left corner of the frame, before
                        // rescaling.
                        factory.AddText((F.DrawOffsetY - m + 0.2) * r, (base + 0.2) * r, label);
                    }
                }
                if (aSeparateFiles)
                {
                    // The sheet's factory is let go before the document is handed over for
                    // finishing, the same order as for the shared factory after the loop.
                    ownFactory.reset();
                    if (!F.FinishSectionDrawing(aApplication, document, false))
                        throw Exception(MultiNotTransferredText());
                    if (editor)
                    {
                        aApplication->ZoomWindow(TCadPoint3D{std::min(x1, x2), std::min(y1, y2), 0},
                                                 TCadPoint3D{std::max(x1, x2), std::max(y1, y2), 0});
                        // Must succeed before the next sheet, because the same editor window then
                        // opens another drawing.
                        if (!editor->SaveDrawing())
                            throw Exception(TranslateUserMsg(QStringLiteral("msgDrawingNotSaved"),
                                                             QStringLiteral("Nie zapisano rysunku:")) +
                                            QLatin1Char(' ') + target);
                    }
                    else
                    {
                        // Takes the vertical coordinate of each corner first, unlike the editor's
                        // ZoomWindow above.
                        ZoomCadWindow(y1, x1, y2, x2);
                        // The next drawing gets only its own sheet.
                        const auto space = document->Get_ModelSpace();
                        while (space->Get_Count() > linkBaseCount)
                            space->DeleteItem(space->Get_Count() - 1);
                    }
                }
                else
                    F.DrawOffsetY += length + MultiNum(F.VE2RowW) + m;
            }
            catch (const std::exception &e)
            {
                // An entry reads "001.prt, 002.prt - reason", so both sections of a two-row sheet
                // are named even if only one of them failed.
                failed << nameA + (nameB.isEmpty() ? QString() : QStringLiteral(", ") + nameB) +
                              QStringLiteral(" - ") + MultiErrorText(e);
                // Needed only for the CAD link, where the sheets pass through one document one
                // after another; without it the next drawing would also receive the remains of
                // this sheet.
                if (aSeparateFiles && !editor && document)
                {
                    // What a failed sheet left in the shared document goes nowhere.
                    const auto space = document->Get_ModelSpace();
                    while (space->Get_Count() > linkBaseCount)
                        space->DeleteItem(space->Get_Count() - 1);
                }
            }
        }
        sharedFactory.reset();
        // In a common drawing the transfer happens once for all the sheets, so its failure adds
        // one entry without file names.
        if (!aSeparateFiles && !F.FinishSectionDrawing(aApplication, aDocument, true))
            failed << MultiNotTransferredText();
        F.EnableSectionCadTools(false);
    }
    catch (const std::exception &e)
    {
        failed << MultiErrorText(e);
    }
    F.resize(size);
    F.DrawOffsetY = 0;
    return failed;
}

// ---------------------------------------------------------------------------------------------
// Runs over chosen files
// ---------------------------------------------------------------------------------------------

TSectionFilesRun ProcessFiles(TCrossSectionFrm &F, const std::function<void()> &aProcedure)
{
    // Opens the chosen files one by one in the window and calls aProcedure on each. The procedure
    // reports trouble by throwing; the file is then listed as failed and the next one follows. Ran
    // stays false when the run stopped before the first file. Afterwards the window is left with
    // what was opened last, not with the project it held before.
    TSectionFilesRun run;
    // The window's project is saved first, because opening the chosen files replaces it.
    if (!F.CheckWorkingDirectory() || !F.SaveProject())
        return run;
    QStringList chosen;
    if (!MultiChooseFiles(F, chosen))
        return run;
    run.Ran = true;
    const QSize size = F.size();
    F.resize(200, 0);
    F.repaint();
    for (int i = int(chosen.size()) - 1; i >= 0; --i)
    {
        const QString name = chosen[i];
        const QString path = F.ProjDir + name;
        // Files of another kind are only listed; opening them is not tried.
        if (!TCrossSectionFrm::IsSectionFile(path))
        {
            run.NotSectionFiles << name;
            continue;
        }
        try
        {
            if (!F.OpenFile(path, false))
                throw Exception(F.LastFileError);
            aProcedure();
            run.Processed << name;
        }
        catch (const std::exception &e)
        {
            run.Failed << name + QStringLiteral(" - ") + MultiErrorText(e);
        }
    }
    F.resize(size);
    MultiShowRunLists(run);
    return run;
}

// The single and the collected reports share this path, so a new one takes the place of the other.
QString SectionReportPath(TCrossSectionFrm &F)
{
    return F.ProjDir + F.ReportFileName;
}

// Writes the report of the section now in the window. With aRun it is appended to the file and not
// opened, as MultiReportRun opens the whole once at the end; without it the file is replaced and
// opened. A section without points writes nothing; a file that cannot be written throws.
void SectionReport(TCrossSectionFrm &F, bool aRun)
{
    F.UpdatePointCount();
    if (F.ptcount == 0 || !F.CheckWorkingDirectory())
        return;
    F.ResolveColumns();
    double lo = 0, hi = 0;
    GetElevationRange(F, lo, hi);
    const QString rule(33, QLatin1Char('-'));
    QStringList lines;
    lines << TranslateUserMsg(QStringLiteral("msgCrossSection"), QStringLiteral("Przekrój")) + QLatin1Char(' ') +
                 F.Edit6->text();
    lines << QStringLiteral("H min: ") + InvariantFloatToStrF(lo, 3);
    lines << QStringLiteral("H max: ") + InvariantFloatToStrF(hi, 3);
    lines << TranslateUserMsg(QStringLiteral("msgLength"), QStringLiteral("Długość")) + QStringLiteral(": ") +
                 F.StG2->Cells(F.ColDist, F.ptcount);
    lines << QString();
    lines << F.StG2->Cells(F.ColNr, 0) + QStringLiteral("\tD\tH\t") +
                 TranslateUserMsg(QStringLiteral("msgDescription"), QStringLiteral("Opis"));
    lines << rule;
    // Goes one row past the last point. Where the grid ends sooner, the line consists of its tabs
    // alone.
    for (int r = 1; r <= F.ptcount + 1; ++r)
    {
        const bool inGrid = r < F.StG2->RowCount();
        lines << (inGrid ? F.StG2->Cells(F.ColNr, r) : QString()) + QLatin1Char('\t') +
                     (inGrid ? F.StG2->Cells(F.ColDist, r) : QString()) + QLatin1Char('\t') +
                     (inGrid ? F.ResolveElevationText(F.StG2->Cells(F.ColH0, r)) : QString()) + QLatin1Char('\t') +
                     (inGrid && F.ColPtDesc >= 0 ? F.StG2->Cells(F.ColPtDesc, r) : QString());
    }
    lines << rule;
    const QString path = SectionReportPath(F);
    if (!MultiWriteReport(path, lines, aRun))
        throw Exception(TranslateUserMsg(QStringLiteral("msgCannotCreateFile"), QStringLiteral("Nie można utworzyć pliku:")) +
                        QLatin1Char(' ') + path);
    if (!aRun)
        MultiOpenReport(F, path);
}

// Adds one tab-separated line about the section in the window to the summary sheet. A section
// without points adds none.
void SectionSheetLine(TCrossSectionFrm &F)
{
    F.UpdatePointCount();
    if (F.ptcount == 0)
        return;
    const QString path = SectionReportPath(F);
    QStringList lines;
    // The titles are written only while the file does not exist yet, so a run that begins by
    // removing it gets them once, above the first section.
    if (!QFileInfo::exists(path))
        lines << (CurrentLanguageName() == QStringLiteral("Polski")
                      ? QStringLiteral("Nr\tData\tKM\tHmin\tHmax\tDlugość\tPikiet\tZałamań\tPalików\txp\typ\txk\tyk")
                      : QStringLiteral("Name\tDate\tKM\tminH\tmaxH\tLength\tStations\tVertices\tMarks\txs\tys\txe\tye"));
    double lo = 0, hi = 0;
    GetElevationRange(F, lo, hi);
    // Must come before IsVertexRow, which depends on the rows found here for the section now
    // loaded.
    F.FindVertexRows();
    int vertices = 0;
    int stakes = 0;
    for (int r = 1; r <= F.ptcount; ++r)
        if (F.IsVertexRow(r))
        {
            ++vertices;
            // A stake is counted only on a vertex row, so its number never exceeds that of the
            // vertices. The tag is accepted in Polish or in English.
            if (TCrossSectionFrm::HasTag(F.SpecialCell(r), QStringLiteral("palik"), QStringLiteral("mark")))
                ++stakes;
        }
    auto coord = [&](int col, int row) { return InvariantFloatToStrF(LooseStrToFloat(F.StG2->Cells(col, row)), 2); };
    // The thirteen values must keep the order of the titles above, ending with the coordinates of
    // the first and the last point.
    lines << QStringList{F.Edit6->text(),
                         F.EditDate->text(),
                         F.EditKM->text(),
                         InvariantFloatToStrF(lo, 3),
                         InvariantFloatToStrF(hi, 3),
                         F.StG2->Cells(F.ColDist, F.ptcount),
                         QString::number(F.ptcount),
                         QString::number(vertices),
                         QString::number(stakes),
                         coord(F.ColX, 1),
                         coord(F.ColY, 1),
                         coord(F.ColX, F.ptcount),
                         coord(F.ColY, F.ptcount)}
                 .join(QLatin1Char('\t'));
    if (!MultiWriteReport(path, lines, true))
        throw Exception(TranslateUserMsg(QStringLiteral("msgCannotCreateFile"), QStringLiteral("Nie można utworzyć pliku:")) +
                        QLatin1Char(' ') + path);
}

// SectionReport throws when the file cannot be written. From the menu nothing else turns that into
// a message; in a run over files ProcessFiles does it.
void Raport1Click(TCrossSectionFrm &F)
{
    try
    {
        SectionReport(F, false);
    }
    catch (const std::exception &e)
    {
        CadClientMessageDlg(MultiErrorText(e), TMsgDlgType::mtError, mbOK, 0);
    }
}

namespace
{

// Collects one report from many sections, with aLine appending the part of the section just
// opened.
void MultiReportRun(TCrossSectionFrm &F, const std::function<void()> &aLine)
{
    if (!F.CheckWorkingDirectory())
        return;
    const QString path = SectionReportPath(F);
    // The lines are appended, so a report left from before would otherwise stay above the new
    // ones.
    QFile::remove(path);
    ProcessFiles(F, aLine);
    // The file exists only if some section wrote to it, so after a cancelled choice there is
    // nothing to open.
    if (QFileInfo::exists(path))
        MultiOpenReport(F, path);
}

} // namespace

void MenuItemReportChosenClick(TCrossSectionFrm &F)
{
    MultiReportRun(F, [&F] { SectionReport(F, true); });
}

void MenuItemCrossSectionSheetClick(TCrossSectionFrm &F)
{
    MultiReportRun(F, [&F] { SectionSheetLine(F); });
}

// Sets the same reference level in the chosen files and saves them. An empty text changes nothing
// and does not even ask for files; other text is passed on as typed, without a check here.
void ChangeReferenceElevations(TCrossSectionFrm &F, const QString &aElevation)
{
    if (aElevation.isEmpty())
        return;
    ProcessFiles(F, [&] {
        F.VEpp->setText(aElevation);
        // Throwing makes ProcessFiles list the file as failed instead of processed.
        if (!F.WriteProjectFile(F.FActiveFilePath))
            throw Exception(F.LastFileError);
    });
}

// An empty text leaves that scale as each file has it: "100" and "" change only the horizontal
// one. With both empty no files are asked for.
void ChangeScales(TCrossSectionFrm &F, const QString &aHorizontal, const QString &aVertical)
{
    if (aHorizontal.isEmpty() && aVertical.isEmpty())
        return;
    ProcessFiles(F, [&] {
        if (!aHorizontal.isEmpty())
            F.Edit2->setText(aHorizontal);
        if (!aVertical.isEmpty())
            F.Edit3->setText(aVertical);
        if (!F.WriteProjectFile(F.FActiveFilePath))
            throw Exception(F.LastFileError);
    });
}

namespace
{

using TSectionInputQuery = std::function<bool(const QString &, const QString &, QString &)>;

// Holds the replacement for the input box; while it is empty, AskSectionValue shows the box
// itself.
TSectionInputQuery &SectionInputQuery()
{
    static TSectionInputQuery query;
    return query;
}

// Returns false on Cancel, and the input box then leaves aValue unchanged. The value passed in is
// what the box shows at first.
bool AskSectionValue(TCrossSectionFrm &F, const QString &aTitle, const QString &aPrompt, QString &aValue)
{
    if (const TSectionInputQuery &query = SectionInputQuery())
        return query(aTitle, aPrompt, aValue);
    bool ok = false;
    const QString answer = QInputDialog::getText(&F, aTitle, aPrompt, QLineEdit::Normal, aValue, &ok);
    if (ok)
        aValue = answer;
    return ok;
}

// The caption a form row shows beside the field.
QString SectionFieldCaption(QWidget *aField, const QString &aDefault)
{
    // Works only if the field sits directly in a form layout of its parent; a missing field,
    // another layout or a missing label falls back to the default text.
    if (aField && aField->parentWidget())
        if (auto *form = qobject_cast<QFormLayout *>(aField->parentWidget()->layout()))
            if (auto *label = qobject_cast<QLabel *>(form->labelForField(aField)))
                return label->text();
    return aDefault;
}

} // namespace

void SetSectionInputQuery(std::function<bool(const QString &aTitle, const QString &aPrompt, QString &aValue)> aQuery)
{
    SectionInputQuery() = std::move(aQuery);
}

bool AskSectionInput(TCrossSectionFrm &F, const QString &aTitle, const QString &aPrompt, QString &aValue)
{
    return AskSectionValue(F, aTitle, aPrompt, aValue);
}

// Cancel ends it here; OK with an empty text is stopped by ChangeReferenceElevations.
void MenuItemChangeReferenceElevationsClick(TCrossSectionFrm &F)
{
    QString elevation;
    if (!AskSectionValue(F,
                         TranslateUserMsg(QStringLiteral("msgChangingReferenceElevations"),
                                          QStringLiteral("Zmiana poziomów porównawczych")),
                         TranslateUserMsg(QStringLiteral("msgElevation"), QStringLiteral("Wysokość")) +
                             QLatin1Char(':'),
                         elevation))
        return;
    ChangeReferenceElevations(F, elevation);
}

// Asks for both scales in turn. Cancelling one question only clears that value, so the other scale
// can still be changed; cancelling both changes nothing.
void MenuItemChangeScalesClick(TCrossSectionFrm &F)
{
    const QString title = TranslateUserMsg(QStringLiteral("msgChangingScales"), QStringLiteral("Zmiana skal"));
    QString horizontal;
    QString vertical;
    if (!AskSectionValue(F, title, SectionFieldCaption(F.Edit2, QStringLiteral("Skala pozioma:")) + QStringLiteral(" 1:"),
                         horizontal))
        horizontal.clear();
    if (!AskSectionValue(F, title, SectionFieldCaption(F.Edit3, QStringLiteral("Skala pionowa:")) + QStringLiteral(" 1:"),
                         vertical))
        vertical.clear();
    ChangeScales(F, horizontal, vertical);
}

// Draws the chosen files into the active drawing or into separate ones. The project is saved
// first, because drawing opens the files in this same window. Target folder and seed file are
// checked before the user is asked to choose files.
void MenuItemDrawChosenClick(TCrossSectionFrm &F)
{
    if (!F.SaveProject())
        return;
    std::shared_ptr<ICadModelDocument> document;
    std::shared_ptr<ICadModelApplication> application;
    if (!F.GetCadTarget(false, true, document, application, false) || !F.CheckWorkingDirectory())
        return;
    // In the built-in editor each separate file is opened in the editor window, drawn and saved.
    const bool separate = !F.RBActiveDrawingFile->isChecked();
    QString folder;
    QString extension;
    if (separate)
    {
        folder = F.DirectoryEditDst->text();
        if (!QFileInfo(folder).isDir())
        {
            CadClientMessageDlg(F.LabelDirectoryDst->text() + QLatin1Char(' ') + folder + QLatin1Char('\r') +
                                    TranslateUserMsg(QStringLiteral("msgPathNotExists"), QStringLiteral("Ścieżka nie istnieje.")),
                                TMsgDlgType::mtError, mbOK, 0);
            return;
        }
        // DrawFileList joins folder and label directly, so the slash has to be there.
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        const QString seed = F.FilenameEditSeed->text();
        if (!QFileInfo(seed).isFile())
        {
            CadClientMessageDlg(F.LabelFilenameSeed->text() + QLatin1Char(' ') + seed + QLatin1Char('\r') +
                                    TranslateUserMsg(QStringLiteral("msgFileNotExists"), QStringLiteral("Plik nie istnieje.")),
                                TMsgDlgType::mtError, mbOK, 0);
            return;
        }
        // The new drawings take the format of the seed. Only the part after the last dot counts:
        // "seed.v2.dwg" gives ".dwg".
        extension = QStringLiteral(".") + QFileInfo(seed).suffix();
    }
    QStringList chosen;
    if (!MultiChooseFiles(F, chosen))
        return;
    TSectionFilesRun run;
    QStringList sections;
    // Sorts the names into two lists in one pass, keeping their order; only real section files go
    // on to the drawing.
    for (const QString &name : chosen)
        (TCrossSectionFrm::IsSectionFile(F.ProjDir + name) ? sections : run.NotSectionFiles) << name;
    run.Failed = DrawFileList(F, application, document, separate, folder, extension, sections);
    MultiShowRunLists(run);
}

// ---------------------------------------------------------------------------------------------
// The wizard's host
// ---------------------------------------------------------------------------------------------

namespace
{

// Lets the wizard create sections without an open section window: it makes a hidden one, works
// through it and deletes it again.
class TMultiWizardHost : public ICrossSectionWizardHost
{
public:
    QString TemplateFilePath() override { return TCrossSectionFrm::TemplateFilePath(); }
    void CreateMultipleCrossSections(TAbstractGeoTable *aGeoTable, const TCrossSectionWizardArgs &aArgs) override
    {
        // Opened on the template, so that starting the first new file has nothing to ask.
        auto *frm = new TCrossSectionFrm(nullptr, true);
        // The window is deleted by hand below, so closing it must not delete it as well.
        frm->setAttribute(Qt::WA_DeleteOnClose, false);
        frm->GeoTable = aGeoTable;
        try
        {
            ::CreateMultipleCrossSections(*frm, aArgs);
        }
        catch (const std::exception &e)
        {
            // The error is shown here and goes no further, so the deletion below is reached after
            // a failure too.
            CadClientMessageDlg(MultiErrorText(e), TMsgDlgType::mtError, mbOK, 0);
        }
        delete frm;
    }
};

} // namespace

// Has to run before the wizard is used. It hands over the host and the function that opens a
// template for editing.
void RegisterCrossSectionWizardHost()
{
    SetCrossSectionWizardHost(std::make_shared<TMultiWizardHost>());
    SetCrossSectionTemplateEditor([](const QString &aPath, TGeoTableCollection *aTables) {
        auto *frm = new TCrossSectionFrm(nullptr, false);
        // The window keeps a plain pointer to the table, so the collection must live as long as
        // the window does.
        frm->GeoTable = aTables ? &aTables->Table() : nullptr;
        frm->show();
        // The path becomes the active one only after a successful opening, so a template that
        // failed to load is not set as the file being edited.
        if (frm->OpenFile(aPath))
            frm->SetActiveFilePath(aPath);
    });
}

// Gives other parts of the program the same choice of files as the runs here, with the replacement
// chooser included.
bool ChooseSectionFiles(TCrossSectionFrm &F, QStringList &aChosen)
{
    return MultiChooseFiles(F, aChosen);
}
