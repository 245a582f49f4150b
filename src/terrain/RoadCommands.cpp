// The road tool's commands against the CAD program; see RoadCommands.h.
#include "RoadCommands.h"

#include "CadActiveProps.h"
#include "CadActiveSettings.h"
#include "CadBlocks.h"
#include "CadCommandState.h"
#include "CadConnectionScope.h"
#include "CadDrawLines.h"
#include "CadDrawShapes.h"
#include "CadDrawTexts.h"
#include "CadEntityProperties.h"
#include "CadEntityObjects.h"
#include "CadLinkEditor.h"
#include "CadModelDxfReader.h"
#include "CadModelDxfWriter.h"
#include "CadModelImpl.h"
#include "CadModelIntf.h"
#include "CadPickedProperties.h"
#include "CadPointInput.h"
#include "CadReadBack.h"
#include "CoordsData.h"
#include "Corvane.h"
#include "Lang.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numbers>

// --- the canvas over the link ------------------------------------------------------------------

void TRoadCadCanvas::SetBatch(bool On)
{
    SetCadBatchMode(On);
    // The cached height is dropped when a batch starts, so each run asks the program afresh;
    // ending a batch keeps it.
    if (On)
        FActiveHeight = -1;
}

// A negative FActiveHeight means not asked yet. The first call queries the link and later calls
// return the stored value, so a run with many texts costs one query.
double TRoadCadCanvas::ActiveTextHeight()
{
    if (FActiveHeight < 0) {
        double weight = 0, height = 0, width = 0;
        int color = 0, justification = 0;
        QString level, style, font;
        if (GetCadActiveSettings(weight, height, width, color, justification, level, style, font) == 1 && height > 0)
            FActiveHeight = height;
        else
            FActiveHeight = 1; // a program that does not tell: texts one unit high
    }
    return FActiveHeight;
}

void TRoadCadCanvas::SetLayer(const QString &Layer)
{
    SetCadActiveLayer(Layer);
}

void TRoadCadCanvas::SetColor(int Color)
{
    SetCadActiveColor(Color);
}

void TRoadCadCanvas::SetTextHeight(double Height)
{
    SetCadTextSize(Height, Height, -1);
}

void TRoadCadCanvas::SetAngle(double Degrees)
{
    SetCadActiveAngle(Degrees);
}

void TRoadCadCanvas::SetJustification(int Code)
{
    SetCadTextJustification(Code);
}

void TRoadCadCanvas::Line(double X1, double Y1, double X2, double Y2)
{
    // The link's commands take the two plane coordinates in the opposite order to the canvas, so X
    // and Y change places here, as in the other drawing methods below. Line(10, 20, 30, 40)
    // becomes DrawCadLine(20, 10, 0, 40, 30, 0).
    DrawCadLine(Y1, X1, 0, Y2, X2, 0);
}

void TRoadCadCanvas::Rectangle(double X1, double Y1, double X2, double Y2)
{
    DrawCadRectangle(Y1, X1, Y2, X2);
}

void TRoadCadCanvas::Text(const QString &Text, double X, double Y)
{
    DrawCadText(Text, Y, X, 0);
}

void TRoadCadCanvas::Block(const QString &Name, double X, double Y, double Scale)
{
    InsertCadBlock(Name, Y, X, 0, Scale);
}

// --- the canvas over the editor ------------------------------------------------------------------

TRoadEditorCanvas::TRoadEditorCanvas(std::shared_ptr<ICadModelDocument> aDocument) : FDocument(std::move(aDocument)) {}

// The collection is created by the first entity drawn, not by SetBatch(true). A null FPending
// therefore means that nothing has been drawn since the last batch ended.
std::shared_ptr<ICadModelEntities> TRoadEditorCanvas::Target()
{
    if (!FPending)
        FPending = std::dynamic_pointer_cast<ICadModelEntities>(FDocument->Get_ModelSpace()->CreateEmpty());
    return FPending;
}

void TRoadEditorCanvas::SetBatch(bool On)
{
    // Starting a batch needs no work here, and ending one in which nothing was drawn must not
    // reach the editor.
    if (On || !FPending)
        return;
    // One import: one undo step and one redraw for the whole run.
    if (const auto editor = GetCadLinkEditor(); editor && FPending->Get_Count() > 0)
        editor->ImportEntities(FPending, false, 0);
    // Dropped even when there was no editor to import into: entities left here would be imported
    // again with the next batch.
    FPending.reset();
}

double TRoadEditorCanvas::ActiveTextHeight()
{
    const double height = FDocument->Get_ActiveFontHeight();
    return height > 0 ? height : 1;
}

double TRoadEditorCanvas::Rotation() const
{
    // The active angle turns clockwise; the drawing's rotations run counter-clockwise.
    double r = std::fmod(-FAngle, 360.0);
    // std::fmod keeps the sign of its first argument, so a positive active angle gives a negative
    // remainder. An angle of 90 gives -90, then 270 degrees; 450 gives the same.
    if (r < 0)
        r += 360;
    return r * std::numbers::pi / 180.0;
}

// Each drawing method calls this last. An empty layer or a negative colour means the setter was
// never given a usable value, and the entity then keeps what it was created with.
void TRoadEditorCanvas::Style(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    if (!FLayer.isEmpty()) {
        // The layer is requested from the drawing before the entity refers to it by name, so that
        // a layer the drawing lacks is there when the entity arrives.
        if (const auto layers = FDocument->Get_Layers())
            layers->GetOrCreate(FLayer);
        aEntity->Set_LayerName(FLayer);
    }
    if (FColor >= 0)
        aEntity->Set_Color(qint16(FColor));
}

void TRoadEditorCanvas::Line(double X1, double Y1, double X2, double Y2)
{
    auto line = Target()->Add3DPoly(TCadPoint3DArray{{X1, Y1, 0}, {X2, Y2, 0}});
    Style(line);
}

void TRoadEditorCanvas::Rectangle(double X1, double Y1, double X2, double Y2)
{
    auto box = Target()->Add3DPoly(TCadPoint3DArray{{X1, Y1, 0}, {X2, Y1, 0}, {X2, Y2, 0}, {X1, Y2, 0}});
    // Only four corners are listed; the closed flag supplies the side from (X1, Y2) back to (X1,
    // Y1).
    box->Set_Closed(true);
    Style(box);
}

void TRoadEditorCanvas::Text(const QString &Text, double X, double Y)
{
    // FHeight stays 0 until SetTextHeight is called. The text then takes the drawing's active font
    // height, or 1 if that is not positive.
    auto text = Target()->AddText(Text, TCadPoint3D{X, Y, 0}, FHeight > 0 ? FHeight : ActiveTextHeight());
    text->Set_Alignment(FJustification);
    text->Set_Rotation(Rotation());
    Style(text);
}

// Looks for the block in the drawing first, ignoring case, and reads its DXF file only when it is
// absent. A block already in the drawing is thus used as it is, even if it differs from the file.
bool TRoadEditorCanvas::EnsureBlock(const QString &aName)
{
    const auto blocks = FDocument->Get_Blocks();
    if (!blocks)
        return false;
    for (int i = 0; i < blocks->Get_Count(); ++i)
        if (const auto block = blocks->Item(i); block && block->Get_Name().compare(aName, Qt::CaseInsensitive) == 0)
            return true;
    const QString file = RoadBlocksFolder() + aName + QStringLiteral(".DXF");
    if (!QFileInfo(file).isFile())
        return false;
    // The file is read into a separate document, and the block is added to the drawing only after
    // the whole read succeeded. A file that fails halfway leaves no half-filled block that the
    // search above would later accept.
    const std::shared_ptr<ICadModelDocument> read = CmDocument::Create();
    try {
        TCadModelDxfReader::Create(read)->ReadDXF(file);
    } catch (const std::exception &) {
        return false;
    }
    const auto added = std::dynamic_pointer_cast<ICadModelBlock>(blocks->Add(aName));
    if (!added)
        return false;
    const auto space = read->Get_ModelSpace();
    // Copies go into the block, because the originals belong to the temporary document, which is
    // released on return.
    for (int i = 0; i < space->Get_Count(); ++i)
        if (const auto entity = std::dynamic_pointer_cast<ICadModelEntity>(space->ItemObj(i)))
            added->AddObj(entity->Copy(), true);
    return true;
}

void TRoadEditorCanvas::Block(const QString &Name, double X, double Y, double Scale)
{
    // A symbol whose block cannot be found or read is left out, and the rest of the run goes on.
    if (!EnsureBlock(Name))
        return;
    auto symbol = Target()->InsertBlock(TCadPoint3D{X, Y, 0}, Name, Scale, Scale, Scale, Rotation());
    Style(symbol);
}

// --- the tool ----------------------------------------------------------------------------------

QString RoadBlocksFolder()
{
    // A folder counts only if it holds KM1.DXF, and the first such folder wins. The closing slash
    // matters: callers append file names directly.
    for (const QString &folder : ShippedDataFolders(QStringLiteral("terrain"), "CARTHIS_TERRAIN_DATA"))
        if (QFileInfo(QDir(folder).filePath(QStringLiteral("KM1.DXF"))).isFile())
            return QDir(folder).absolutePath() + QLatin1Char('/');
    return QString();
}

TRoadTool::TRoadTool()
{
    Names.SetDefaultLabels();
    const QString folder = RoadBlocksFolder();
    // These two settings belong to the link, not to this object, so creating a tool changes them
    // for other users of the link too. They stay untouched when no folder is found.
    if (!folder.isEmpty()) {
        CadBlockFolder = folder;
        CadUstnCellLibrary = folder + QStringLiteral("Roads.cel");
    }
}

// An assigned Canvas takes precedence over the platform's own. On the editor platform every call
// builds a new canvas for the document active at that moment and releases the previous one with
// anything it still had pending, so a command must fetch the reference once and keep it for the
// whole run.
IRoadCanvas &TRoadTool::ActiveCanvas()
{
    if (Canvas)
        return *Canvas;
    if (CadPlatform == cadRvxCad) {
        if (const auto app = CadLinkEditorApplication(); app && app->Get_ActiveDocument()) {
            FPlatformCanvas = std::make_shared<TRoadEditorCanvas>(app->Get_ActiveDocument());
            return *FPlatformCanvas;
        }
    }
    // The cast fails both for an empty pointer and for an editor canvas left from another
    // platform; an existing link canvas is reused.
    if (!std::dynamic_pointer_cast<TRoadCadCanvas>(FPlatformCanvas))
        FPlatformCanvas = std::make_shared<TRoadCadCanvas>();
    return *FPlatformCanvas;
}

void TRoadTool::ReadSettingsFile(const QString &FileName)
{
    ReadRoadsIni(FileName, Names);
}

bool RoadPickerTakesText(TRoadPicker aPicker)
{
    return aPicker == TRoadPicker::VerticesDescriptionsText || aPicker == TRoadPicker::MileageText ||
           aPicker == TRoadPicker::CrossbarsText;
}

QString RoadPickerPrompt(TRoadPicker aPicker)
{
    const QString prompt =
        RoadPickerTakesText(aPicker)
            ? TranslateUserMsg(QStringLiteral("msgClickTextToMatchProperties"), QStringLiteral("Wskaż tekst, aby pobrać cechy"))
            : TranslateUserMsg(QStringLiteral("msgClickElementToMatchProperties"),
                               QStringLiteral("Wskaż element, aby pobrać cechy"));
    return prompt + QLatin1Char(':');
}

// The picker affects only the prompt. The same three properties are returned for all pickers, and
// the caller takes those it needs. Picked is left unchanged when the pick fails.
bool PickRoadProperties(TRoadPicker aPicker, TRoadPickedProperties &Picked)
{
    double weight = 0, height = 0, width = 0;
    QString kind, level, lineStyle, font, cell, text;
    int color = -1, justification = 0;
    // A prompt that begins with "#" would name a handle: the pick always asks the user.
    QString prompt = RoadPickerPrompt(aPicker);
    if (prompt.startsWith(QLatin1Char('#')))
        prompt.prepend(QLatin1Char(' '));
    if (GetPickedEntityProperties(prompt, weight, height, width, kind, color, justification, level, lineStyle, font, cell,
                                  text) <= 0)
        return false;
    Picked = TRoadPickedProperties();
    Picked.Layer = level;
    Picked.Height = height;
    // The colour in the CAD program's own numbering, as the drawing commands take it (the
    // properties give it in MicroStation's).
    Picked.Color = CadLastPickColor;
    return true;
}

bool TRoadTool::SelectAxis(bool FromEnd)
{
    const TCadConnectionScope connection;
    if (!CadConnected)
        return false;
    double x = 0, y = 0, z = 0;
    std::shared_ptr<ICadModelEntity> entity;
    PickCadModelEntityEx(TranslateUserMsg(QStringLiteral("msgSelectRouteLine"), QStringLiteral("Wskaż linię trasy")) +
                             QLatin1Char(':'),
                         x, y, z, entity);
    if (!entity)
        return false;
    // The handle and the empty grid are set before the type check, so picking another kind of
    // element changes both, while AxisEntity stays. The next command that calls FillAxisGrid
    // builds the grid from that earlier axis again.
    enthandlestr = entity->Get_Handle();
    Axis = TRoadAxis();
    const int type = entity->Get_EntityType();
    if (type != cmePolyline && type != cmePolyarc)
        return false;
    // Later rebuilds work from this copy, so changes made to the line in the drawing take effect
    // only after it is picked again.
    AxisEntity = entity->Copy();
    FillAxisGrid(FromEnd);
    // A new axis starts its own crossbar count, and DrawMileage may draw on it without asking for
    // confirmation.
    Crossbars.Counter = 0;
    wykreslonopzkm = false;
    return true;
}

// Commands call this with their current FromEnd before drawing, so a change of direction needs no
// new pick. AxisEntity must be set; callers check it first.
void TRoadTool::FillAxisGrid(bool FromEnd)
{
    Axis = TRoadAxis::FromEntity(AxisEntity, FromEnd);
}

bool TRoadTool::DrawMileage(const TRoadSettings &Settings, const std::function<bool()> &Confirm)
{
    // Asked before the link is opened, so a refusal costs nothing. Without a Confirm function the
    // mileage is drawn again without a question.
    if (wykreslonopzkm && Confirm && !Confirm())
        return false;
    const TCadConnectionScope connection;
    if (!CadConnected || !AxisEntity)
        return false;
    FillAxisGrid(Settings.FromEnd);
    if (CadPlatform == cadUstn)
        AttachUstnCellLibrary();
    if (Axis.Count() < 2)
        return false;
    if (!DrawRoadMileage(Axis, Settings, Names, ActiveCanvas(), MileageReport))
        return false;
    // Set only after a successful run, so a failed attempt does not make the next one ask.
    wykreslonopzkm = true;
    return true;
}

int TRoadTool::DrawCrossbars(const TRoadSettings &Settings, double Spacing)
{
    // A NaN is not less than zero, so it needs the second test: it is the one value that differs
    // from itself. Zero passes, because it selects the picking mode below.
    if (Spacing < 0 || !(Spacing == Spacing))
        return -1;
    const TCadConnectionScope connection;
    if (!CadConnected)
        return 0;
    // Crossbars follow the direction the mileage runs in.
    if (AxisEntity)
        FillAxisGrid(Settings.FromEnd);
    // Each run is one batch: the editor's canvas adds what it collected (one undo step, one
    // redraw) when the batch ends, so a run that never ends its batch draws nothing there.
    IRoadCanvas &canvas = ActiveCanvas();
    if (Spacing > 0) {
        canvas.SetBatch(true);
        const int drawn = Crossbars.DrawSpaced(Axis, Settings, Names, Spacing, canvas, GeoTable);
        canvas.SetBatch(false);
        return drawn;
    }
    int drawn = 0;
    const QString prompt = TranslateUserMsg(QStringLiteral("msgClickRouteCrossbarPlace"),
                                            QStringLiteral("Wskaż oś trasy w miejscu wstawienia poprzecznika")) +
                           QLatin1Char(':');
    // Each pick is a separate user action: a bounded number of them keeps a CAD program that
    // answers every question with a point from holding the window for ever.
    for (int pick = 0; pick < 100000; ++pick) {
        double north = 0, east = 0, z = 0;
        // Any answer other than a point ends the picking; the crossbars placed so far stay and are
        // counted.
        if (GetCadPoint(prompt, north, east, z) != 1)
            break;
        // A batch of its own for each place: the crossbar shows before the next pick.
        canvas.SetBatch(true);
        // GetCadPoint returns north first, while DrawAt takes east first.
        if (Crossbars.DrawAt(Axis, Settings, Names, east, north, canvas, GeoTable))
            ++drawn;
        canvas.SetBatch(false);
        // This ends the loop after the first pick even when that pick drew no crossbar.
        if (Settings.OneAtATime)
            break;
    }
    return drawn;
}

bool TRoadTool::CollectCrossbars(const TRoadSettings &Settings, std::vector<TRoadCrossbar> &Found,
                                 const std::function<void(const QString &)> &Warn)
{
    // Emptied before any check, so a caller never sees crossbars of an earlier call after a
    // failure.
    Found.clear();
    if (Settings.PoLayer.isEmpty()) {
        if (Warn)
            Warn(TranslateUserMsg(QStringLiteral("msgRoad2"),
                                  QStringLiteral("Musisz wpisać warstwę: Poprzeczniki - Ustawienia - Warstwa")));
        return false;
    }
    const TCadConnectionScope connection;
    if (!CadConnected)
        return false;
    if (AxisEntity)
        FillAxisGrid(Settings.FromEnd);
    std::shared_ptr<ICadModelEntities> entities;
    ReadAllCadEntities(entities);
    if (!entities)
        return false;
    std::vector<std::shared_ptr<ICadModelEntity>> list;
    for (int i = 0; i < entities->Get_Count(); ++i)
        if (auto e = std::dynamic_pointer_cast<ICadModelEntity>(entities->ItemObj(i)))
            list.push_back(e);
    // Cleared only once the drawing has been read, so an earlier failure leaves the previous
    // report standing.
    Crossbars.Report.clear();
    Found = Crossbars.Collect(Axis, Settings, Names, list);
    return true;
}

int TRoadTool::RenumberCrossbars(const TRoadSettings &Settings, const std::function<void(const QString &)> &Warn)
{
    // This scope covers the text changes below as well as the collecting, which opens a scope of
    // its own.
    const TCadConnectionScope connection;
    std::vector<TRoadCrossbar> found;
    if (!CollectCrossbars(Settings, found, Warn) || found.empty())
        return 0;
    // The stable sort keeps crossbars with equal d in the order they were collected. Values of
    // 250, 40 and 120 receive the numbers 3, 1 and 2.
    std::stable_sort(found.begin(), found.end(), [](const TRoadCrossbar &a, const TRoadCrossbar &b) { return a.d < b.d; });
    // Cleared again after collecting, so the report holds just the rows added in the loop below.
    Crossbars.Report.clear();
    int place = 0;
    for (TRoadCrossbar &bar : found) {
        ++place;
        SetCadEntityTextByHandle(bar.handle, Names.LP + QLatin1Char('-') + QString::number(place));
        // Stored before the report row is added, so the row carries the new number and not the one
        // read from the drawing.
        bar.lp = place;
        Crossbars.AddReportRow(Settings, bar.lp, bar.az, bar.y, bar.x, bar.d, GeoTable);
    }
    return place;
}

// Unlike renumbering, this writes nothing to the drawing. The numbers are taken as read, with gaps
// and duplicates: 1, 3, 3 gives three rows, the equal ones in the order collected.
int TRoadTool::RefreshCrossbarReport(const TRoadSettings &Settings, const std::function<void(const QString &)> &Warn)
{
    const TCadConnectionScope connection;
    std::vector<TRoadCrossbar> found;
    if (!CollectCrossbars(Settings, found, Warn) || found.empty())
        return 0;
    std::stable_sort(found.begin(), found.end(),
                     [](const TRoadCrossbar &a, const TRoadCrossbar &b) { return a.lp < b.lp; });
    Crossbars.Report.clear();
    for (const TRoadCrossbar &bar : found)
        Crossbars.AddReportRow(Settings, bar.lp, bar.az, bar.y, bar.x, bar.d, GeoTable);
    return int(found.size());
}
