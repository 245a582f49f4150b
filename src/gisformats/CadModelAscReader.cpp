/*
 * Reads an ASCII elevation grid as a stream of words and joins neighbouring values into four-point
 * cells, which become faces in a CAD document. ReadHeader consumes the keyword pairs and one word
 * more, which is the first value, so the value loop has to start from the state OpenGrid leaves.
 * ReadNextValue holds one row of heights in RowData and hands complete cells to the virtual
 * DoReadTail, from where the derived reader passes them to its parameters object. Process drives
 * an import: header, Setup, contours through an intermediate document, faces in a separate pass
 * over the file, then the extent.
 */
#include "CadModelAscReader.h"

#include "CadLinkServices.h"
#include "CadModelAscReader_p.h"
#include "CadModelAscTools.h"
#include "CadModelTools.h"
#include "Lang.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Grids wider than this are refused: one row of values is held in memory.
constexpr int kAscMaxColumns = 10'000'000;

QString AscAt(const QString &aFile, qint64 aLine, const QString &aReason)
{
    return TranslateUserMsg(QStringLiteral("msgAscAtLine"), QStringLiteral("%1, wiersz %2: %3"))
        .arg(QDir::toNativeSeparators(aFile))
        .arg(aLine)
        .arg(aReason);
}

// Cuts the quoted word to 40 bytes so that a damaged file cannot flood the message.
QString AscWordText(std::string_view aWord)
{
    return QString::fromUtf8(aWord.data(), qsizetype(std::min<size_t>(aWord.size(), 40)));
}

QString AscTooLongText()
{
    return TranslateUserMsg(QStringLiteral("msgAscWordTooLong"),
                            QStringLiteral("zbyt długi ciąg znaków bez odstępu (ponad 256 znaków)"));
}

QString AscReadErrorText(const QString &aReason)
{
    return TranslateUserMsg(QStringLiteral("msgAscReadError"), QStringLiteral("błąd odczytu: %1")).arg(aReason);
}

// The values index the seen and values arrays in ReadHeader and the names in AscKeyOf, so all
// three depend on this order; akCount must stay last because it sizes them.
enum TAscKey { akNcols, akNrows, akXllCorner, akXllCenter, akYllCorner, akYllCenter, akCellSize, akNoData, akCount };

// Returns the TAscKey of a header word or -1. Only the file's word is lowered, so the table
// entries must be lower case: "NCOLS" matches "ncols" and gives 0.
int AscKeyOf(std::string_view aWord)
{
    static constexpr std::string_view names[akCount] = {"ncols",     "nrows",     "xllcorner", "xllcenter",
                                                        "yllcorner", "yllcenter", "cellsize",  "nodata_value"};
    for (int k = 0; k < akCount; ++k) {
        if (names[k].size() != aWord.size())
            continue;
        bool same = true;
        for (size_t i = 0; same && i < aWord.size(); ++i)
            same = char(std::tolower(static_cast<unsigned char>(aWord[i]))) == names[k][i];
        if (same)
            return k;
    }
    return -1;
}

// Tells a header keyword from a value by its first character; digits, signs and a decimal point
// end the header.
bool AscIsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TAscReader
// ---------------------------------------------------------------------------------------------

TAscReader::TAscReader(const QString &aFilePath, std::shared_ptr<ICancelable> aCancelable)
    : fProgress(std::make_shared<TCadModelAscReaderProgress>()), fCancelable(std::move(aCancelable)),
      fFilePath(aFilePath)
{
}

// Defined here because the header only forward-declares TAscTokenizer, and unique_ptr needs the
// complete type to delete it.
TAscReader::~TAscReader()
{
    CloseGrid();
}

// Keeps one tokenizer for the reader's lifetime and reopens it for each pass, so the header can be
// read first and the whole grid later with the same object.
void TAscReader::OpenTokenizer()
{
    if (!fTokenizer)
        fTokenizer = std::make_unique<TAscTokenizer>();
    if (!fTokenizer->Open(fFilePath))
        throw EAscReaderError(TranslateUserMsg(QStringLiteral("msgAscCannotOpen"),
                                               QStringLiteral("Nie można otworzyć pliku \"%1\": %2"))
                                  .arg(QDir::toNativeSeparators(fFilePath), fTokenizer->Error()));
    fFileOpened = true;
}

bool TAscReader::ReadFileProperties()
{
    OpenTokenizer();
    const bool read = ReadHeader();
    CloseGrid();
    return read;
}

// Collects the pairs by key, checks that the required ones are there, and only then fills the
// members. A failure in the later range checks leaves some members already changed, so they are
// meaningful only after a true result.
bool TAscReader::ReadHeader()
{
    bool seen[akCount] = {};
    double values[akCount] = {};
    fLastError.clear();
    const auto fail = [this](const QString &aReason) {
        fLastError = AscAt(fFilePath, fTokenizer->Line(), aReason);
        return false;
    };
    // Keyword and value pairs, in any order and case, until the first word that is not a keyword.
    for (;;) {
        std::string_view word;
        const auto result = fTokenizer->Next(word);
        if (result == TAscTokenizer::trTooLong)
            return fail(AscTooLongText());
        if (result == TAscTokenizer::trReadError)
            return fail(AscReadErrorText(fTokenizer->Error()));
        // "nan" is the first value (a cell without a height), not a keyword.
        if (result == TAscTokenizer::trEnd || !AscIsLetter(word[0]) || AscIsNotANumber(word)) {
            // This word is already consumed, so it is kept for ReadNextValue to use as the first
            // cell. At the end of the file it is left empty, which ReadNextValue reports as a grid
            // that ends early.
            fValueText = result == TAscTokenizer::trWord ? word : std::string_view();
            break;
        }
        const int key = AscKeyOf(word);
        if (key < 0)
            return fail(TranslateUserMsg(QStringLiteral("msgAscUnknownKeyword"),
                                         QStringLiteral("nieznane słowo nagłówka \"%1\""))
                            .arg(AscWordText(word)));
        // Corner and centre exclude each other on one axis, but the axes are independent:
        // xllcorner together with yllcenter is accepted.
        if (seen[key] || (key == akXllCorner && seen[akXllCenter]) || (key == akXllCenter && seen[akXllCorner]) ||
            (key == akYllCorner && seen[akYllCenter]) || (key == akYllCenter && seen[akYllCorner]))
            return fail(TranslateUserMsg(QStringLiteral("msgAscRepeatedKeyword"),
                                         QStringLiteral("powtórzone słowo nagłówka \"%1\""))
                            .arg(AscWordText(word)));
        // Copied before the next word is fetched, since word is a view that owns no text, and the
        // error message below still needs the keyword.
        const QString keyText = AscWordText(word);
        std::string_view value;
        const auto valueResult = fTokenizer->Next(value);
        if (valueResult == TAscTokenizer::trTooLong)
            return fail(AscTooLongText());
        if (valueResult != TAscTokenizer::trWord)
            value = {};
        bool ok = false;
        // Sizes must parse as integers. A double holds any 32-bit int exactly, so the cast back to
        // int further down loses nothing.
        if (key == akNcols || key == akNrows) {
            int n = 0;
            ok = AscParseInt(value, n);
            values[key] = n;
        } else {
            // Header numbers also take a decimal comma.
            std::string text(value);
            std::replace(text.begin(), text.end(), ',', '.');
            ok = AscParseDouble(text, values[key]);
            // A no-data value of "nan" is no number: the cells that are "nan" have no height.
            if (!ok && key == akNoData && AscIsNotANumber(value)) {
                // The key still counts as seen, so fHasNoData becomes true, but no height ever
                // equals NaN; the isnan test in ReadNextValue is what drops such cells.
                values[key] = std::numeric_limits<double>::quiet_NaN();
                ok = true;
            }
        }
        if (!ok)
            return fail(TranslateUserMsg(QStringLiteral("msgAscBadHeaderValue"),
                                         QStringLiteral("wartość \"%1\" słowa %2 nie jest liczbą"))
                            .arg(AscWordText(value), keyText));
        seen[key] = true;
    }
    const auto missing = [&](const char *aName) {
        return fail(TranslateUserMsg(QStringLiteral("msgAscMissingKeyword"), QStringLiteral("w nagłówku brak słowa %1"))
                        .arg(QLatin1String(aName)));
    };
    if (!seen[akNcols])
        return missing("ncols");
    if (!seen[akNrows])
        return missing("nrows");
    if (!seen[akXllCorner] && !seen[akXllCenter])
        return missing("xllcorner");
    if (!seen[akYllCorner] && !seen[akYllCenter])
        return missing("yllcorner");
    if (!seen[akCellSize])
        return missing("cellsize");
    fncols = int(values[akNcols]);
    fnrows = int(values[akNrows]);
    // The row count has no upper limit because rows are streamed, while a row of 10,000,000
    // doubles already takes 80 MB.
    if (fncols < 1 || fnrows < 1 || fncols > kAscMaxColumns)
        return fail(TranslateUserMsg(QStringLiteral("msgAscBadSize"),
                                     QStringLiteral("niedopuszczalny rozmiar siatki: %1 kolumn, %2 wierszy"))
                        .arg(fncols)
                        .arg(fnrows));
    fcellsize = values[akCellSize];
    // Written as a negation so that NaN, for which every comparison is false, is refused as well.
    if (!(fcellsize > 0))
        return fail(TranslateUserMsg(QStringLiteral("msgAscBadCellSize"),
                                     QStringLiteral("rozmiar komórki %1 musi być większy od zera"))
                        .arg(AscDoubleText(fcellsize)));
    // A corner-registered header gives the outer corner of the lower-left cell; its value lies
    // at the cell's centre, half a cell further in.
    fXCorner = seen[akXllCorner];
    fYCorner = seen[akYllCorner];
    // The position is kept as the header gave it, beside the centre position the calculations use,
    // so that the registration can be reproduced.
    fxllHeader = fXCorner ? values[akXllCorner] : values[akXllCenter];
    fyllHeader = fYCorner ? values[akYllCorner] : values[akYllCenter];
    // With a cell size of 10, xllcorner 100 gives a centre of 105, while xllcenter 100 stays 100
    // and puts the left edge at 95.
    fxllcenter = fXCorner ? values[akXllCorner] + fcellsize / 2 : values[akXllCenter];
    fyllcenter = fYCorner ? values[akYllCorner] + fcellsize / 2 : values[akYllCenter];
    // Every corner of every cell must be a number: a grid that reaches past the largest one
    // would give faces at infinity.
    const double left = fxllcenter - fcellsize / 2, bottom = fyllcenter - fcellsize / 2;
    if (!std::isfinite(left) || !std::isfinite(bottom) || !std::isfinite(left + fncols * fcellsize) ||
        !std::isfinite(bottom + fnrows * fcellsize))
        return fail(TranslateUserMsg(QStringLiteral("msgAscGridBeyondNumbers"),
                                     QStringLiteral("siatka o rozmiarze komórki %1 od punktu (%2, %3) wychodzi poza "
                                                    "zakres liczb"))
                        .arg(AscDoubleText(fcellsize), AscDoubleText(fxllHeader), AscDoubleText(fyllHeader)));
    // Without the keyword fnodata_value is 0, which is a valid height, so the flag must be tested
    // before the value is compared.
    fHasNoData = seen[akNoData];
    fnodata_value = values[akNoData];
    return true;
}

// Needs a header that was read successfully. With a lower-left centre of 105, a cell size of 10
// and 3 columns, X runs from 100 to 130.
void TAscReader::GetBoundingBox(TCadPoint3D &BottomLeft, TCadPoint3D &TopRight) const
{
    const double left = fxllcenter - fcellsize / 2;
    const double bottom = fyllcenter - fcellsize / 2;
    BottomLeft = TCadPoint3D{left, bottom, 0};
    TopRight = TCadPoint3D{left + fncols * fcellsize, bottom + fnrows * fcellsize, 0};
}

// Brings the reader to the state just before the first value. It starts the file again from the
// header, so one reader can make several passes.
void TAscReader::OpenGrid()
{
    X = Y = Z = 0;
    BottomLeftZ = TopLeftZ = TopRightZ = 0;
    fListPosition = -1;
    OpenTokenizer();
    if (!ReadHeader()) {
        // ReadFile calls this method outside its try block, so the file has to be closed here
        // before throwing.
        CloseGrid();
        throw EAscReaderError(fLastError);
    }
    // The row grows with the first row's values, so that a header claiming a huge width costs
    // nothing until the values are there.
    RowData.clear();
    RowData.reserve(size_t(std::min(fncols, 1 << 16)));
    x0 = fxllcenter;
    // The file starts with the top row, while the header gives the bottom one. With yllcenter 105,
    // 4 rows and a cell size of 10, the first row lies at Y 135.
    y0 = fyllcenter + (fnrows - 1) * fcellsize;
    irow = 0;
    Y = y0;
    // ReadNextValue increments before it uses the column, so -1 makes the first value column 0.
    icol = -1;
    // A new object for each pass: a pointer taken from Progress() before this call keeps the old
    // counters and no longer moves.
    fProgress = std::make_shared<TCadModelAscReaderProgress>();
    fProgress->fMax = fnrows;
}

// Can be called repeatedly, and also before a tokenizer exists.
void TAscReader::CloseGrid()
{
    if (fTokenizer)
        fTokenizer->Close();
    fFileOpened = false;
}

// Cancelling ends the loop like the end of the grid and also returns true, so a caller that must
// tell them apart has to ask Canceled(). Exceptions thrown by cell handlers close the file too.
bool TAscReader::ReadFile()
{
    OpenGrid();
    try {
        while (ReadNextValue()) {
        }
    } catch (...) {
        CloseGrid();
        throw;
    }
    CloseGrid();
    return true;
}

void TAscReader::ThrowValueError(const QString &aReason) const
{
    throw EAscReaderError(AscAt(fFilePath, fTokenizer->Line(), aReason));
}

// Advances one column, reads the height there and, from the second row and second column on,
// completes the cell whose bottom-right corner it is. A grid of R rows and C columns thus has
// (R-1)*(C-1) cells.
bool TAscReader::ReadNextValue()
{
    if (irow >= fnrows || Canceled())
        return false;
    if (++icol == fncols) {
        icol = 0;
        ++irow;
        // Computed from the top row each time instead of subtracting a step, so rounding errors do
        // not add up over many rows.
        Y = y0 - irow * fcellsize;
        fProgress->fProgress.store(irow, std::memory_order_relaxed);
        // Progress is reported once per finished row, and only when running inside an asynchronous
        // task.
        if (const void *task = TAsyncMan::CurrentAsyncHandle())
            TAsyncMan::ProgressUpdate(task, fProgress);
        // Returns before fetching another word, so text after the last expected value is not read.
        if (irow == fnrows)
            return false;
    }
    X = x0 + icol * fcellsize;
    // The first value was read with the header, which stops at the first word that is no keyword.
    if (irow != 0 || icol != 0) {
        const auto result = fTokenizer->Next(fValueText);
        if (result == TAscTokenizer::trTooLong)
            ThrowValueError(AscTooLongText());
        if (result == TAscTokenizer::trReadError)
            ThrowValueError(AscReadErrorText(fTokenizer->Error()));
        if (result == TAscTokenizer::trEnd)
            fValueText = {};
    }
    // The count is that of the values before this one: with 4 columns, row 2 and column 1 give 9.
    // It is widened to qint64 because rows times columns can exceed an int.
    if (fValueText.empty())
        ThrowValueError(TranslateUserMsg(QStringLiteral("msgAscEndsEarly"),
                                         QStringLiteral("plik kończy się po %1 z %2 wartości"))
                            .arg(qint64(irow) * fncols + icol)
                            .arg(qint64(fnrows) * fncols));
    // "nan" is a cell without a height, whatever the no-data line says.
    if (AscIsNotANumber(fValueText))
        Z = std::numeric_limits<double>::quiet_NaN();
    else if (!AscParseDouble(fValueText, Z))
        ThrowValueError(TranslateUserMsg(QStringLiteral("msgAscNotANumber"), QStringLiteral("\"%1\" nie jest liczbą"))
                            .arg(AscWordText(fValueText)));
    // The first row has no row above it, so it only fills RowData, which reaches its full width
    // here.
    if (irow == 0) {
        RowData.push_back(Z);
        BottomLeftZ = Z;
        return true;
    }
    if (icol > 0) {
        // RowData holds the current row left of icol and the row above from icol on. With 1 2 3
        // above 4 5 6, column 1 sees top-left 1, top-right 2, bottom-left 4 and Z 5.
        TopRightZ = RowData[size_t(icol)];
        // Counts cells without heights too, so it is the cell's place in the grid,
        // (irow-1)*(ncols-1)+icol-1, and not the number handed out.
        ++fListPosition;
        const auto hasHeight = [this](double aZ) { return !std::isnan(aZ) && (!fHasNoData || aZ != fnodata_value); };
        // A single missing corner drops the whole cell, so a lone gap inside the grid leaves a
        // hole of four cells.
        if (hasHeight(BottomLeftZ) && hasHeight(Z) && hasHeight(TopLeftZ) && hasHeight(TopRightZ)) {
            // The order must match the tp constants. Corners lie on value positions, so the faces
            // end half a cell inside the bounding box on each side.
            const TTailPoints cell = {TCadPoint3D{X - fcellsize, Y, BottomLeftZ}, TCadPoint3D{X, Y, Z},
                                      TCadPoint3D{X - fcellsize, Y + fcellsize, TopLeftZ},
                                      TCadPoint3D{X, Y + fcellsize, TopRightZ}};
            DoReadTail(cell);
        }
    }
    // The height above must be saved before Z overwrites it, as it is the top-left corner of the
    // next cell. This also runs at column 0 to prepare the row's first cell.
    TopLeftZ = RowData[size_t(icol)];
    RowData[size_t(icol)] = Z;
    BottomLeftZ = Z;
    return true;
}

void TAscReader::DoReadTail(const TTailPoints &aPoints)
{
    if (fOnReadTail)
        fOnReadTail(*this, aPoints);
}

// ---------------------------------------------------------------------------------------------
// TCadModelAscReader
// ---------------------------------------------------------------------------------------------

TCadModelAscReader::TCadModelAscReader(const QString &aFilePath, std::shared_ptr<IAscReaderParams> aParams,
                                       std::shared_ptr<ICancelable> aCancelable)
    : TAscReader(aFilePath, std::move(aCancelable)), fParams(std::move(aParams))
{
}

// The event handler runs before the cell is drawn. fParams is used unchecked, so the constructor
// must be given a parameters object.
void TCadModelAscReader::DoReadTail(const TTailPoints &aPoints)
{
    TAscReader::DoReadTail(aPoints);
    fParams->AddTail(aPoints);
}

TCadModelAscReader::THelperTypeForExtTreads TCadModelAscReader::HelperTypeForExtTreads(const QString &aFileName,
                                                                                       const TCadRect3D &aArea)
{
    return THelperTypeForExtTreads{aFileName, aArea};
}

// Accepts "0,25" as 0.25 and ignores surrounding spaces. The message quotes the text as the user
// typed it, cut to 40 characters.
double TCadModelAscReader::ParseContourInterval(const QString &aText)
{
    QString text = aText.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    const QByteArray bytes = text.toLatin1();
    double value = 0;
    if (text.isEmpty() || bytes.size() > 64 || !AscParseDouble(std::string_view(bytes.constData(), size_t(bytes.size())), value) ||
        !(value > 0))
        throw EAscReaderError(TranslateUserMsg(QStringLiteral("msgAscBadInterval"),
                                               QStringLiteral("Nieprawidłowy odstęp warstwic: \"%1\" (wymagana liczba większa od zera)"))
                                  .arg(aText.left(40)));
    return value;
}

// Contours come before faces, so an unusable interval or a failed contouring throws before any
// face is read.
void TCadModelAscReader::Process(const QString &aFilePath, const std::shared_ptr<IAscReaderParams> &aParams,
                                 const std::shared_ptr<ICancelable> &aCancelable)
{
    std::shared_ptr<ICadModelApplication> app;
    if (!CadLinkServices().GetCadModelApplication(app, capEntitiesCreating) || !app)
        return;
    const auto document = app->GetEmptyDocument();
    if (!document)
        return;

    TCadPoint3D bottomLeft, topRight;
    {
        TAscReader header(aFilePath, aCancelable);
        if (!header.ReadFileProperties())
            throw EAscReaderError(header.LastError());
        // Setup must follow the header reading, because it decides by the grid's size, and precede
        // the options queried below, because it may change them.
        if (!aParams->Setup(header, app, document))
            return;
        if (const auto active = app->Get_ActiveDocument())
            CopyDocumentActiveProps(active, document);
        header.GetBoundingBox(bottomLeft, topRight);
    }
    if (aCancelable && aCancelable->Canceled())
        return;

    if (aParams->GetImportAsContours()) {
        QString intervalText;
        aParams->GetContourInterval(intervalText);
        const double interval = ParseContourInterval(intervalText);
        // Set before the contours are generated, so that they are created on this layer.
        document->SetActiveLayer(QStringLiteral("CONTOURS"));
        const auto modelSpace = document->Get_ModelSpace();
        GenerateContours(aFilePath, interval, modelSpace, aCancelable);
        // Runs while the contours are still in the intermediate document, so colouring and
        // transformation are done before they are copied to the active one.
        aParams->ImportContours(document, modelSpace);
        if (modelSpace->Get_Count() > 0) {
            if (const auto active = app->Get_ActiveDocument())
                active->ImportEntities(modelSpace, false, 0);
            modelSpace->Clear();
        }
    }
    // Cancellation is checked again because contouring can take long. The faces need a reader of
    // their own, which opens the file anew.
    if (!(aCancelable && aCancelable->Canceled()) && aParams->GetImportAs3DFace()) {
        TCadModelAscReader reader(aFilePath, aParams, aCancelable);
        reader.ReadFile();
    }
    // Also reached when the face pass was cancelled, but not after an exception or an earlier
    // return.
    aParams->SetExtent(bottomLeft, topRight);
}

// ---------------------------------------------------------------------------------------------
// TAscReaderDefaultParams
// ---------------------------------------------------------------------------------------------

bool TAscReaderDefaultParams::Setup(TAscReader &aReader, const std::shared_ptr<ICadModelApplication> &,
                                    const std::shared_ptr<ICadModelDocument> &)
{
    fSetupCalled = true;
    // As the dialog offers it: no faces for a big grid.
    if (aReader.IsBigData())
        ImportAs3DFace = false;
    // With the default options a grid of 1001 by 1000 values counts as big, loses its faces and,
    // as contours are off, is declined altogether.
    return ImportAs3DFace || ImportAsContours;
}

void TAscReaderDefaultParams::ImportContours(const std::shared_ptr<ICadModelDocument> &,
                                             const std::shared_ptr<ICadModelEntities> &aContours)
{
    if (!ColourStrip.isNull())
        TCadModelAscTools::ColourCountours(aContours, ColourStrip);
}

void TAscReaderDefaultParams::SetExtent(const TCadPoint3D &BottomLeft, const TCadPoint3D &TopRight)
{
    ExtentBottomLeft = BottomLeft;
    ExtentTopRight = TopRight;
}

// Needs a target document that is not null, since fTarget is used unchecked.
void TAscReaderDefaultParams::AddTail(const TAscReader::TTailPoints &aPoints)
{
    // Goes round the edge of the cell: bottom-left, top-left, top-right, bottom-right. The order
    // of TTailPoints would make the outline cross itself.
    const TCadPoint3DArray corners = {aPoints[TAscReader::tpBottomLeft], aPoints[TAscReader::tpTopLeft],
                                      aPoints[TAscReader::tpTopRight], aPoints[TAscReader::tpBottomRight]};
    const auto face = fTarget->Get_ModelSpace()->Add3DPoly(corners);
    face->Set_Closed(true);
    // Atomic so that another thread can read the count during the import; relaxed order is enough
    // because nothing else is published through it.
    fFaceCount.fetch_add(1, std::memory_order_relaxed);
}
