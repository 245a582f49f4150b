/*
 * Puts a tab with an editable table of terrain break lines on a cross-section form and uses those
 * lines to work out heights along the section. Each table row is one segment, start point in
 * columns 1 to 4 and end point in columns 5 to 8, and rows come from typing, from the saved model
 * file or from a dump of map elements. A densify command reads the table into a vector list, joins
 * it with the form's points in a temporary terrain model, and lets that model write into the
 * form's section grid. The form also gets pointers to the tab's grid and its two input fields.
 */
#include "CrossSectionModelTab.h"

#include "CrossSectionFill.h"
#include "CrossSectionFrm.h"
#include "CrossSectionMultiple.h"
#include "CrossSectionTableTools.h"

#include "AnsiCodePage.h"
#include "CadClientMessages.h"
#include "CadCoordinateDump.h"
#include "CadVectors.h"
#include "GeoTableAbstract.h"
#include "GeoTableIndexedAbstract.h"
#include "IniFiles.h"
#include "InvariantNumbers.h"
#include "Lang.h"
#include "PointListImpl.h"
#include "ReportNumbers.h"
#include "RvxUtils.h"
#include "SimpleGrid.h"
#include "SysErrors.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

namespace {

// Column 0, then number, x, y, h of the start and the same four of the end. The model file is cut
// into rows by this count, so changing it makes files saved earlier load shifted.
constexpr int ModelTabColumns = 9;
// A start point gets the name and height of a table point only this near to it.
constexpr double ModelTabVertexRange = 3.5;
// A model file holds at most this many lines: one far larger is no model of ours.
constexpr qsizetype ModelTabMaxLines = 9 * 1000000;

const QStringList &ModelTabTitles()
{
    static const QStringList titles{QStringLiteral(" "), QStringLiteral("nr P"), QStringLiteral("x"),
                                    QStringLiteral("y"), QStringLiteral("h"),    QStringLiteral("nr K"),
                                    QStringLiteral("x"), QStringLiteral("y"),    QStringLiteral("h")};
    return titles;
}

QString ModelTabMsg(const char *aKey, const char *aDefault)
{
    return TranslateUserMsg(QLatin1String(aKey), QString::fromUtf8(aDefault));
}

// The lines of a text, the line break after the last one not counting as another (empty) line.
QStringList ModelTabLines(const QString &aText)
{
    // The pair CR LF has to be replaced before the lone CR, or each Windows line end would become
    // two breaks. Only one final break is dropped: "a\r\n\r\n" gives "a" and an empty line, so an
    // empty last cell of a model survives.
    QString text = aText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // Splitting an empty string would give one empty line instead of none.
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('\n'));
}


} // namespace

// Takes ownership of both lists. Missing points become an empty list, so the height source has one
// to refer to; missing lines leave the index null, and heights are then worked out without it.
TSectionTerrainModel::TSectionTerrainModel(std::unique_ptr<TSimplePointList> aPoints,
                                           std::unique_ptr<TVectorList> aLines, double aRadius)
    : FPoints(std::move(aPoints)), FLines(std::move(aLines))
{
    if (!FPoints)
        FPoints = std::make_unique<TSimplePointList>();
    if (FLines)
        FIndex = std::make_unique<TSectionVectorIndex>(*FLines);
    // Must come after the index is built, because the height source receives its raw pointer.
    FHeights = std::make_unique<TSectionHeightSource>(*FPoints, FIndex.get(), aRadius);
}

TSectionTerrainModel::~TSectionTerrainModel() = default;

// Works from the current row of the section grid and does nothing on the header. Mode 1 writes a
// single height into the current cell; any other mode inserts rows, first where the section
// crosses the break lines, then at the given step.
void TSectionTerrainModel::Densify(TCrossSectionFrm &F, int aMode, double aStep) const
{
    const auto rowsOwner = SectionGridFillRows(F);
    ISectionFillRows &rows = *rowsOwner;
    const int start = F.StG2->Row();
    if (start < 1)
        return;
    if (aMode == 1) {
        // The y cell goes first and the x cell second, the same order in which BreakLines hands
        // over the ends of a segment. Swapping only one of the two would look heights up in the
        // wrong place.
        const double h = FHeights->HeightAt(LooseStrToFloat(rows.YCell(start)), LooseStrToFloat(rows.XCell(start)));
        F.StG2->SetCells(F.StG2->Col(), start, FormatHeight(h));
        return;
    }
    // The step is checked before the crossings change the table.
    if (!(aStep > 0) || !std::isfinite(aStep))
        throw ESectionFillError(TranslateUserMsg(QStringLiteral("msgStepMustBePositive"),
                                                 QStringLiteral("Krok musi być liczbą dodatnią.")));
    // Without break lines there is nothing to cross, and only the step applies.
    if (FIndex)
        AddSectionCrossings(rows, start, *FIndex);
    DensifySection(rows, start, aStep, *FHeights);
}

// The form's PageControl and StG2 must already exist, since the tab is parented to the one and
// adds an action to the other. Widgets made here belong to the tab through Qt parenting; the
// pointers copied into the form own nothing.
TCrossSectionModelTab::TCrossSectionModelTab(TCrossSectionFrm &aForm) : QWidget(aForm.PageControl), F(aForm)
{
    setObjectName(QStringLiteral("TabSheetModel"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Linie nieciągłości modelu terenu:"), this));
    StG3 = new TCGrid(this);
    StG3->setObjectName(QStringLiteral("StG3"));
    StG3->SGI = QStringLiteral("n1x1y1z1n5x5y5z5");
    layout->addWidget(StG3);
    SetDefaultGrid();
    // The signal gives row before column, while the slot takes column before row, hence the swap.
    connect(StG3, &QTableWidget::currentCellChanged, this,
            [this](int, int, int aPrevRow, int aPrevCol) { StG3SelectCell(aPrevCol, aPrevRow); });

    auto *form = new QFormLayout;
    VEZag = new QLineEdit(QStringLiteral("5,00"), this);
    VEZag->setObjectName(QStringLiteral("VEZag"));
    VEMaxD = new QLineEdit(QStringLiteral("50,00"), this);
    VEMaxD->setObjectName(QStringLiteral("VEMaxD"));
    form->addRow(QStringLiteral("Gęstość interpolacji:"), VEZag);
    form->addRow(QStringLiteral("Promień przeszukiwania:"), VEMaxD);
    layout->addLayout(form);

    // Each button calls a member function through a pointer. The tab is the context object of the
    // connection, so no call can arrive after it is destroyed.
    auto button = [this](const char *aName, const QString &aText, void (TCrossSectionModelTab::*aCommand)()) {
        auto *b = new QPushButton(aText, this);
        b->setObjectName(QLatin1String(aName));
        connect(b, &QPushButton::clicked, this, [this, aCommand] { (this->*aCommand)(); });
        return b;
    };
    Button7 = button("Button7", QStringLiteral("Zagęść przekrój"), &TCrossSectionModelTab::Button7Click);
    Button4 = button("Button4", QStringLiteral("Wczytaj"), &TCrossSectionModelTab::Button4Click);
    Button3 = button("Button3", QStringLiteral("Zapisz"), &TCrossSectionModelTab::Button3Click);
    Button2 = button("Button2", QStringLiteral("Pobierz z mapy..."), &TCrossSectionModelTab::Button2Click);
    ButtonModelAddHeightsToVertices =
        button("ButtonModelAddHeightsToVertices", QStringLiteral("Uzupełnij brakujące rzędne werteksów rzędnymi z bazy"),
               &TCrossSectionModelTab::ButtonModelAddHeightsToVerticesClick);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {Button7, Button4, Button3, Button2})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    layout->addWidget(ButtonModelAddHeightsToVertices);

    F.PageControl->addTab(this, QStringLiteral("Model"));
    F.StG3 = StG3;
    F.VEZag = VEZag;
    F.VEMaxD = VEMaxD;

    // The action is owned by the section grid, not by this tab, but its handler is tied to the
    // tab's lifetime.
    auto *interpolate = new QAction(QStringLiteral("Interpoluj rzędną z modelu"), F.StG2);
    interpolate->setObjectName(QStringLiteral("MenuItemInterpolateElevation2"));
    connect(interpolate, &QAction::triggered, this, [this] { MenuItemInterpolateElevation2Click(); });
    F.StG2->addAction(interpolate);
}

// Leaves the titles in row 0 and one empty row for data.
void TCrossSectionModelTab::SetDefaultGrid()
{
    StG3->ClearGrid();
    StG3->SetColCount(ModelTabColumns);
    StG3->SetRowCount(2);
    for (int c = 0; c < ModelTabColumns; ++c)
        StG3->SetCells(c, 0, ModelTabTitles().at(c));
}

// Evaluates the cell being left, not the one entered. The header row and column 0 are passed over.
void TCrossSectionModelTab::StG3SelectCell(int aPrevCol, int aPrevRow)
{
    // Only the user's moves: a cell the program filled is no entry to evaluate.
    if (aPrevRow < 1 || aPrevCol < 1 || !StG3->hasFocus())
        return;
    EvaluateCell(F.GeoTable, *StG3, aPrevCol, aPrevRow);
}

QString TCrossSectionModelTab::ModelFilePath() const
{
    // No separator is added, so ProjDir has to end with one: "C:/p/" gives "C:/p/Model.lnc".
    return F.ProjDir + QStringLiteral("Model.lnc");
}

// Writes one cell per line, row by row, with the title row included. On failure it returns false
// and leaves the reason in LastError.
bool TCrossSectionModelTab::WriteModelFile(const QString &aPath)
{
    LastError.clear();
    QString text;
    for (int r = 0; r < StG3->RowCount(); ++r)
        for (int c = 0; c < ModelTabColumns; ++c)
            text += StG3->Cells(c, r) + QStringLiteral("\r\n");
    // The whole text is encoded before the file is touched, so an unencodable character leaves the
    // earlier file as it was.
    const TAnsiText encoded = EncodeAnsi(text, 1250);
    if (!encoded.Ok()) {
        // The row of the cell: the line breaks before the character, nine lines a row.
        const qsizetype line = text.left(encoded.UnencodableAt).count(QStringLiteral("\r\n"));
        LastError = ModelTabMsg("msgModelCharNotInCodePage",
                                "Znak %s nie występuje w stronie kodowej Windows (1250); plik %f nie został "
                                "zapisany (wiersz %r).")
                        .replace(QStringLiteral("%s"), encoded.CodePageKnown
                                                           ? AnsiCharacterDescription(text, encoded.UnencodableAt)
                                                           : QStringLiteral("?"))
                        .replace(QStringLiteral("%f"), QDir::toNativeSeparators(aPath))
                        .replace(QStringLiteral("%r"), QString::number(line / ModelTabColumns));
        return false;
    }
    const QFileInfo info(aPath);
    // QSaveFile replaces the target only on commit, so a failed or short write keeps the old file.
    QSaveFile file(aPath);
    if ((info.exists() && !info.isFile()) || !file.open(QIODevice::WriteOnly) ||
        file.write(encoded.Bytes) != encoded.Bytes.size() || !file.commit()) {
        LastError = ModelTabMsg("msgCannotWriteFile", "Nie można zapisać pliku:") + QLatin1Char(' ') +
                    QDir::toNativeSeparators(aPath);
        return false;
    }
    return true;
}

// Refuses a missing, unreadable or oversized file before clearing the grid, so a failed read keeps
// the table shown.
bool TCrossSectionModelTab::ReadModelFile(const QString &aPath)
{
    QFile file(aPath);
    if (!QFileInfo(aPath).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    TIniEncoding encoding;
    const QStringList lines = ModelTabLines(DecodeIniText(file.readAll(), encoding));
    if (lines.size() > ModelTabMaxLines)
        return false;
    // The model read replaces the one shown: no break line of the previous one stays behind.
    StG3->ClearGrid();
    StG3->SetColCount(ModelTabColumns);
    StG3->SetRowCount(std::max(2, StG3->RowCount()));
    // Filling starts at row 0 because the saved file begins with the titles. The line with index
    // 29 lands in row 3, column 2.
    int row = 0, col = 0;
    for (const QString &line : lines) {
        if (row >= StG3->RowCount())
            StG3->SetRowCount(StG3->RowCount() + 20);
        StG3->SetCells(col, row, line);
        if (++col >= ModelTabColumns) {
            col = 0;
            ++row;
        }
    }
    return true;
}

// Adds the vertices of dumped lines from the selected row downwards, overwriting the cells there.
// A vertex whose first field is "0" starts a new line; any other one closes the current segment
// and opens the next. Vertices 0:A, 1:B, 1:C give the rows A-B and B-C.
void TCrossSectionModelTab::ReadLinesDump(const QString &aPath)
{
    QFile file(aPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    TIniEncoding encoding;
    const QStringList lines = ModelTabLines(DecodeIniText(file.readAll(), encoding));
    StG3->hide();
    int row = std::max(StG3->Row(), 1);
    if (row >= StG3->RowCount())
        StG3->SetRowCount(row + 1);
    // A point's columns follow its number column: X (the northing, the dump's y), Y, h.
    auto setPoint = [this](int aRow, int aNumberCol, double aX, double aY, double aZ) {
        // The number cell itself is not written. A height that is not above zero empties its cell,
        // so no height from an earlier entry stays there.
        StG3->SetCells(aNumberCol + 1, aRow, InvariantFloatToStrF(aY, 2));
        StG3->SetCells(aNumberCol + 2, aRow, InvariantFloatToStrF(aX, 2));
        StG3->SetCells(aNumberCol + 3, aRow, aZ > 0 ? InvariantFloatToStrF(aZ, 2) : QString());
    };
    for (const QString &line : lines) {
        int count = 0;
        QStringList fields;
        SplitFields(line, 0, 65, count, fields);
        if (fields.size() < 4)
            continue;
        double x = 0, y = 0, z = 0;
        if (!TryLooseStrToFloat(fields[1], x) || !TryLooseStrToFloat(fields[2], y))
            continue;
        // The result is ignored on purpose of the flow: a vertex needs readable x and y, but not a
        // height.
        TryLooseStrToFloat(fields[3], z);
        // Writing the start again replaces the one left in this row by the end of the previous
        // line, so two separate lines are not joined.
        if (fields[0] == QLatin1String("0")) {
            setPoint(row, 1, x, y, z);
            continue;
        }
        setPoint(row, 5, x, y, z);
        // The next row must exist before the shared vertex is written as its start.
        if (row == StG3->RowCount() - 1)
            StG3->SetRowCount(StG3->RowCount() + 1);
        ++row;
        setPoint(row, 1, x, y, z);
    }
    // The last vertex begins no segment.
    for (int c = 1; c <= 4; ++c)
        StG3->SetCells(c, row, QString());
    StG3->show();
}

// Builds a new list from the table on each call, so edits count from the next command on. A row
// with an empty start x is not a segment and is skipped.
std::unique_ptr<TVectorList> TCrossSectionModelTab::BreakLines() const
{
    auto lines = std::make_unique<TVectorList>();
    auto num = [this](int aCol, int aRow) { return LooseStrToFloat(StG3->Cells(aCol, aRow)); };
    for (int r = 1; r < StG3->RowCount(); ++r) {
        if (StG3->Cells(2, r).isEmpty())
            continue;
        lines->AddVector(num(3, r), num(2, r), num(4, r), num(7, r), num(6, r), num(8, r));
    }
    return lines;
}

void TCrossSectionModelTab::Button3Click()
{
    if (!F.CheckWorkingDirectory())
        return;
    if (!WriteModelFile(ModelFilePath()))
        CadClientMessageDlg(LastError, TMsgDlgType::mtError, mbOK, 0);
}

void TCrossSectionModelTab::Button4Click()
{
    if (!F.CheckWorkingDirectory())
        return;
    // A missing file gets its own warning; a folder of that name passes here and is refused by
    // ReadModelFile.
    if (!QFileInfo::exists(ModelFilePath())) {
        CadClientMessageDlg(ModelTabMsg("msgModelFileNotFound", "Nie znaleziono pliku modelu w folderze roboczym."),
                            TMsgDlgType::mtWarning, mbOK, 0);
        return;
    }
    if (!ReadModelFile(ModelFilePath()))
        CadClientMessageDlg(ModelTabMsg("msgFileUnreadable", "Nie można odczytać pliku:") + QLatin1Char(' ') +
                                QDir::toNativeSeparators(ModelFilePath()),
                            TMsgDlgType::mtError, mbOK, 0);
}

void TCrossSectionModelTab::Button2Click()
{
    QString dump;
    DumpUstnElementCoordinates(dump, 4, 1);
    if (dump.isEmpty())
        return;
    try {
        ReadLinesDump(dump);
    } catch (...) {
        // A dump that cannot be read adds nothing more; the grid is shown again.
        StG3->show();
    }
    // Reached after a failed read too, since the handler above swallows every exception, so the
    // temporary dump does not stay behind.
    QFile::remove(dump);
}

// Gives the start point of each row the name and height of the nearest table point. Points lacking
// a coordinate or a height are left out beforehand, so they cannot win over a complete point
// farther away.
void TCrossSectionModelTab::ButtonModelAddHeightsToVerticesClick()
{
    struct TModelTabPoint
    {
        QString Name;
        double X, Y, H;
    };
    std::vector<TModelTabPoint> points;
    if (F.GeoTable && F.GeoTable->First()) {
        do {
            TGeoPoint p;
            if (F.GeoTable->GetPoint(p.name, p.code, p.X, p.Y, p.H) && p.X != GeoMissingValue &&
                p.Y != GeoMissingValue && p.H != GeoMissingValue)
                points.push_back({p.name, p.X, p.Y, p.H});
        } while (F.GeoTable->Next());
    }
    if (points.empty())
        return;
    for (int r = 1; r < StG3->RowCount(); ++r) {
        const double x = LooseStrToFloat(StG3->Cells(2, r));
        const double y = LooseStrToFloat(StG3->Cells(3, r));
        // An empty or zero coordinate counts as not filled in.
        if (x == 0 || y == 0)
            continue;
        double best = 99999999;
        const TModelTabPoint *nearest = nullptr;
        for (const TModelTabPoint &p : points) {
            const double d = GeoPlanarDistance(x, y, p.X, p.Y);
            // The strict comparison keeps the first of several equally near points.
            if (d < best) {
                best = d;
                nearest = &p;
            }
        }
        // The limit itself is excluded: a point 3.49 away is taken, one exactly 3.5 away is not.
        if (!nearest || !(best < ModelTabVertexRange))
            continue;
        StG3->SetCells(1, r, nearest->Name);
        // A height of zero or less is not copied; the name is still set and the height cell keeps
        // its content.
        if (nearest->H > 0)
            StG3->SetCells(4, r, InvariantFloatToStrF(nearest->H, 3));
    }
}

// Shared by both commands: 0 densifies the section, 1 fills one height. The columns are resolved
// first because the checks below depend on them, and a negative index stops the command.
void TCrossSectionModelTab::DensifyFromModel(int aMode)
{
    F.ResolveColumns();
    if (F.ColX < 0 || F.ColY < 0 || F.ColH0 < 0 || F.StG2->Row() < 1 || F.StG2->Col() < 1)
        return;
    try {
        // The model lives for one command only, so it reflects the break lines and search radius
        // as they stand now.
        const TSectionTerrainModel model(GetTablePointsWithHeight(F), BreakLines(), LooseStrToFloat(VEMaxD->text()));
        model.Densify(F, aMode, LooseStrToFloat(VEZag->text()));
    } catch (const Exception &e) {
        CadClientMessageDlg(e.Message(), TMsgDlgType::mtError, mbOK, 0);
    }
}

void TCrossSectionModelTab::Button7Click()
{
    DensifyFromModel(0);
}

void TCrossSectionModelTab::MenuItemInterpolateElevation2Click()
{
    DensifyFromModel(1);
}
