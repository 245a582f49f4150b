// The editor window's working modes, input logic, snapping and selection.
#include "TalvaneMain.h"

#include "CadModelCanvasDrawer_p.h"
#include "CadModelImpl.h"
#include "Lang.h"
#include "RvxGeometry.h"
#include "TalvaneDocument.h"
#include "UserNumbers.h"
#include "WaitClock.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QToolButton>

#include <algorithm>
#include <cmath>

// Turns mouse presses, moves and releases, and typed coordinates, into drawing, editing, zooming
// and selecting, as chosen by CadWorkingMode. A press is snapped to a nearby key point and handed
// to the press method of the current mode; a move then carries the entities in DrwEdLst, or the
// single point PntEd of DrwEd, along with the mouse; a release ends drags, rotations and
// selections. SetCadWorkingMode switches tools and must first clear away what the old tool left
// unfinished. The drawing thread reads the same entities, so a running redraw is stopped before
// they are changed, and a finished edit is saved, drawn and reported through DocumentChanged.
QString TalvaneMsg(const char *aKey, const char *aDefault)
{
    // The default texts hold Polish letters stored as UTF-8, so they need fromUtf8; read as
    // Latin-1, a letter such as "ż" would come out as two wrong characters.
    return TranslateUserMsg(QString::fromLatin1(aKey), QString::fromUtf8(aDefault));
}

namespace {

/// A prompt of a mode that goes through steps: message key and Polish text of each step.
struct TTalvaneStepPrompt
{
    const char *Key;
    const char *Text;
};

// N comes from the array passed in, so a table can grow without any count being kept by hand. A
// step out of range shows the nearest prompt: with three entries, step 7 gives entry 2 and step -1
// gives entry 0.
template <size_t N>
QString TalvaneStepMsg(int aStep, const TTalvaneStepPrompt (&aSteps)[N])
{
    const TTalvaneStepPrompt &p = aSteps[size_t(std::clamp(aStep, 0, int(N) - 1))];
    return TalvaneMsg(p.Key, p.Text);
}

// Indexed by t5p. PressCopy goes from step 0 straight to step 2, so the middle prompt appears only
// when the tool starts with entities already selected.
const TTalvaneStepPrompt TalvaneCopySteps[] = {
    {"ccmStatusBarSelectCopyItem", "wskaż element do skopiowania"},
    {"ccmStatusBarIndicateCopyItem", "wskaż punkt odniesienia dla kopiowanych elementów"},
    {"ccmStatusBarIndicateInsertPoint", "wskaż punkt wstawienia"}};
// Indexed by t7p. The second pick fixes the radius as well as the start, and the third gives only
// the direction in which the arc ends.
const TTalvaneStepPrompt TalvaneArcCentreSteps[] = {{"ccmStatusBarIndicateCircleCenter", "wskaż środek okręgu"},
                                                    {"ccmStatusBarIndicateArcCenter", "wskaż początek łuku"},
                                                    {"ccmStatusBarIndicateArcEnd", "wskaż koniec łuku"}};
// Indexed by t13p. The end is asked for before the point on the arc, so that the last pick can
// bend the arc between two fixed ends.
const TTalvaneStepPrompt TalvaneArcPointsSteps[] = {{"ccmStatusBarIndicateArcCenter", "wskaż początek łuku"},
                                                    {"ccmStatusBarIndicateArcEnd", "wskaż koniec łuku"},
                                                    {"ccmStatusBarPickArcPoint", "wskaż punkt na łuku"}};
const TTalvaneStepPrompt TalvanePrintAreaSteps[] = {{"ccmStatusBarIndicateRefPoint", "wskaż punkt odniesienia"},
                                                    {"ccmStatusBarIndicateInsertPoint", "wskaż punkt wstawienia"},
                                                    {"ccmStatusBarFinishClick", "kliknij aby zakończyć"}};
const TTalvaneStepPrompt TalvaneRasterSteps[] = {{"ccmStatusBarPickRasterPoint", "wskaż punkt na rastrze"},
                                                 {"ccmStatusBarPickDrawPoint", "wskaż punkt na rysunku"},
                                                 // Attaching: the two picks that place the file.
                                                 {"ccmStatusBarPickRasterCorner", "wskaż lewy dolny narożnik rastra"},
                                                 {"ccmStatusBarPickRasterRight", "wskaż punkt na prawej krawędzi rastra"}};

// Modes whose presses put points into the drawing. With LockNoSnapIns set, onMouseDown drops a
// press in one of these modes unless it snapped to a key point, so a new mode that places points
// must be added here to obey the lock.
bool IsDrawingMode(int aMode)
{
    return aMode == 1 || aMode == 2 || aMode == 4 || aMode == 5 || aMode == 7 || aMode == 13 || aMode == 14
           || aMode == 15;
}

constexpr double TalvaneTwoPi = 2 * M_PI;

/// The direction from aCentre to (x, y), counter-clockwise from the X axis, in [0, 2 pi).
double TalvaneDirection(const TCadPoint3D &aCentre, double x, double y)
{
    // atan2 gives angles from -pi to pi, so the lower half plane is lifted by a full turn:
    // straight down comes as -pi/2 and leaves as 3 pi/2.
    const double a = std::atan2(y - aCentre.Y, x - aCentre.X);
    return a < 0 ? a + TalvaneTwoPi : a;
}

/// The arc from aStart through aOn to aEnd: its centre, radius, start angle and signed sweep
/// (negative when the points go clockwise). False when the three points lie on one line or two
/// of them coincide.
bool TalvaneArcThroughPoints(const TCadPoint3D &aStart, const TCadPoint3D &aOn, const TCadPoint3D &aEnd,
                             TCadPoint3D &aCentre, double &aRadius, double &aStartAngle, double &aSweep)
{
    // Relative to the start point: squares of survey coordinates (millions of metres) would lose
    // the millimetres.
    const double bx = aOn.X - aStart.X, by = aOn.Y - aStart.Y;
    const double cx = aEnd.X - aStart.X, cy = aEnd.Y - aStart.Y;
    // Twice the signed area of the triangle of the three points: positive when the path start, on,
    // end turns left, negative when it turns right. Its sign later chooses the direction of the
    // sweep.
    const double cross = bx * cy - by * cx;
    const double lb = std::hypot(bx, by), lc = std::hypot(cx, cy);
    // Points that turn by less than this (the sine of the angle at the start) make no arc a user
    // meant: its centre would lie kilometres away.
    if (lb == 0 || lc == 0 || std::hypot(aEnd.X - aOn.X, aEnd.Y - aOn.Y) == 0 || std::abs(cross) <= 1e-9 * lb * lc)
        return false;
    const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    // The centre is the point equally far from all three points, solved with the start as origin.
    // For start (0,0), on (1,1) and end (2,0), cross is -2, b2 is 2 and c2 is 4, which gives the
    // centre (1,0) and radius 1. The path turns right, so the sweep is -pi, the clockwise upper
    // half circle.
    const double ux = (cy * b2 - by * c2) / (2 * cross);
    const double uy = (bx * c2 - cx * b2) / (2 * cross);
    aCentre = {aStart.X + ux, aStart.Y + uy, 0};
    aRadius = std::hypot(ux, uy);
    aStartAngle = TalvaneDirection(aCentre, aStart.X, aStart.Y);
    const double endAngle = TalvaneDirection(aCentre, aEnd.X, aEnd.Y);
    // Start, point on the arc and end turning left go counter-clockwise about the centre.
    aSweep = cross > 0 ? FloatMod(endAngle - aStartAngle, TalvaneTwoPi, true)
                       : -FloatMod(aStartAngle - endAngle, TalvaneTwoPi, true);
    return true;
}

// An entity without a layer counts as being on a layer that is switched on. Snapping and SelectAll
// both use this test, so what the user cannot see is neither caught nor selected by them.
bool TalvaneIsShown(ICadModelEntity &aEntity)
{
    if (!aEntity.Get_Visible())
        return false;
    const std::shared_ptr<ICadModelLayer> layer = aEntity.GetLayer();
    return !layer || layer->Get_LayerOn();
}

// Compares the objects behind the pointers, not the pointers themselves. Null matches nothing, not
// even another null, so an unset DrwEd is never taken for an unset CelEd.
bool SameObject(const std::shared_ptr<ICadModelEntity> &a, const std::shared_ptr<ICadModelEntity> &b)
{
    return a && b && a->GetObject() == b->GetObject();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Prompts and commands

QString TTalvaneFrm::ModePrompt() const
{
    switch (CadWorkingMode) {
    case 0:
        return TalvaneMsg("ccmStatusBarSelectItem", "wskaż element");
    case 1:
        // PllEd is set by the first press and reset when the line is finished, so its presence
        // tells which of the two prompts fits.
        return PllEd ? TalvaneMsg("ccmStatusBarPickNextPoint", "wskaż kolejny punkt linii")
                     : TalvaneMsg("ccmStatusBarPickFirstPoint", "wskaż pierwszy punkt linii");
    case 2:
    case 6:
        return TalvaneMsg("ccmStatusBarCircleInsertionPoint", "wskaż punkt wstawienia symbolu");
    case 4:
        return TalvaneMsg("ccmStatusBarEnterTextPoint", "wpisz tekst i wskaż punkt wstawienia");
    case 5:
        return TalvaneStepMsg(t5p, TalvaneCopySteps);
    case 7:
        return TalvaneStepMsg(t7p, TalvaneArcCentreSteps);
    case 12:
        return TalvaneMsg("ccmStatusBarIndicateStartLine", "wskaż początek linii");
    case 13:
        return TalvaneStepMsg(t13p, TalvaneArcPointsSteps);
    case 14:
        return TalvaneMsg("ccmStatusBarPickCurvePoints", "wskaż punkty krzywej");
    case 15:
        return TalvaneMsg("ccmStatusBarPickShapePoints", "wskaż punkty kształtu");
    case 50:
        return TalvaneMsg("ccmStatusBarMovingPrintArea", "przesuwanie obszaru wydruku") + QStringLiteral(": ")
               + TalvaneStepMsg(t50p, TalvanePrintAreaSteps);
    case 100:
        switch (ZoomMode) {
        case TZoomMode::zoomin:
            return TalvaneMsg("ccmStatusBarSelectZoomPoint", "wskaż punkt powiększenia");
        case TZoomMode::zoomout:
            return TalvaneMsg("ccmStatusBarSelectZoomoutPoint", "wskaż punkt pomniejszenia");
        case TZoomMode::Center:
            return TalvaneMsg("ccmStatusBarSelectCenterPoint", "wskaż punkt centrowania");
        case TZoomMode::zoomwin:
            return TalvaneMsg("ccmStatusBarRectZoom", "Wskaż prostokąt do powiększenia") + QLatin1Char(':');
        }
        // Reached only with a ZoomMode value outside the four above; without this return, control
        // would fall into the prompts of mode 200.
        return QString();
    case 200:
        return TalvaneStepMsg(t200p, TalvaneRasterSteps);
    default:
        return QString();
    }
}

// An empty text means the prompt of the current mode and step, so a step counter must be changed
// before this is called. A message passed in stays in the status bar until the next call replaces
// it.
void TTalvaneFrm::Mess(const QString &s)
{
    StatusPrompt->setText(s.isEmpty() ? ModePrompt() : s);
}

// Case and outer blanks do not matter, but inner blanks do: " Select All " works, while "select
// all" with two blanks does not. An unknown command is ignored without a message.
void TTalvaneFrm::SendCommand(const QString &cmd)
{
    const QString c = cmd.trimmed().toLower();
    if (c == QLatin1String("select"))
        SetCadWorkingMode(0);
    else if (c == QLatin1String("polyline"))
        SetCadWorkingMode(1);
    else if (c == QLatin1String("symbol"))
        SetCadWorkingMode(2);
    else if (c == QLatin1String("text"))
        SetCadWorkingMode(4);
    else if (c == QLatin1String("spline"))
        SetCadWorkingMode(14);
    else if (c == QLatin1String("select all"))
        SelectAll();
}

// ---------------------------------------------------------------------------------------------
// Working modes

void TTalvaneFrm::SetCadWorkingMode(int NewCadWorkingMode)
{
    const int n = NewCadWorkingMode;
    // Modes 9 and 10 are actions, not states: they run once and return before CadWorkingMode is
    // touched, so the tool in use stays active.
    if (n == 9) {
        DeleteSelectedEntities();
        return;
    }
    if (n == 10) {
        ClosePolyline();
        return;
    }
    // Both modes build something from the selected entities. The refusal comes before any state
    // changes, so after the message the user is still in the old tool with its work intact.
    if ((n == 6 || n == 12) && SelectedCount(1) == 0) {
        const QString text = n == 6 ? TalvaneMsg("ccmNoSelectedSymbol",
                                                 "Brak zaznaczonych elementów. Aby zdefiniować nowy symbol, "
                                                 "zaznacz element(y) i spróbuj ponownie")
                                    : TalvaneMsg("ccmNoSelectedLineStyle",
                                                 "Brak zaznaczonych elementów. Aby zdefiniować nowy styl linii, "
                                                 "zaznacz element(y) i spróbuj ponownie");
        QMessageBox::information(this, windowTitle(), text);
        return;
    }
    OnUsrPropChange();
    const int old = CadWorkingMode;
    // The symbol or text that followed the mouse was never placed: it leaves the model space.
    LeaveFollowingEntity();
    // The right button in many tools returns to this mode. It is overwritten on each switch, also
    // on such a return: going from 0 to 2 and back leaves 0 as the current mode and 2 as the
    // previous one.
    PrevCadWorkingMode = old;
    CadWorkingMode = n;
    EraseRubberBand();
    // Must come after LeaveFollowingEntity: this call forgets CelEd and TxtEd, and a symbol or
    // text not yet placed would then stay in the model space for good.
    ClearEditing();
    if (old == 4 && n != 4)
        TextEditor->hide();
    switch (n) {
    case 1:
    case 14:
    case 15:
        // ClearEditing leaves PllEd alone, so a polyline begun earlier goes on after a detour
        // through another mode. Its last vertex is the floating one and is tied to the mouse again
        // here.
        if (PllEd && PllEd->Get_VertexCount() > 0) {
            DrwEd = PllEd;
            PntEd = PllEd->Get_VertexCount() - 1;
            DrwEdLst = {PllEd};
        }
        break;
    case 2:
        StartFollowingSymbol();
        break;
    case 4:
        StartFollowingText();
        break;
    case 5:
        // With something selected there is nothing to pick, so the tool starts by asking for the
        // reference point.
        t5p = SelectedCount(1) == 0 ? 0 : 1;
        break;
    case 7:
        t7p = 0;
        break;
    case 13:
        t13p = 0;
        break;
    case 50:
        t50p = 0;
        break;
    default:
        break;
    }
    // Comes last because the prompt depends on both the new mode and the step counters set above.
    Mess();
    Img->update();
}

// Drops the state of a drag, rotation, rubber band or follower, but not PllEd. Callers that still
// need the edited entities must copy DrwEd or DrwEdLst first, as EndRotation and EndDrag do.
void TTalvaneFrm::ClearEditing()
{
    RestoreHidden();
    DrwEdLst.clear();
    DrwEd.reset();
    PntEd = -1;
    TxtEd.reset();
    CelEd.reset();
    MMRotate = false;
    Drag = false;
}

// A symbol or text is put into the model space as soon as it starts to follow the mouse, so
// leaving the tool has to delete it again. PlaceFollower resets CelEd and TxtEd for an entity that
// was placed, which is why a placed one is not found here.
void TTalvaneFrm::LeaveFollowingEntity()
{
    // At most one follower is handled: the symbol when there is one, otherwise the text.
    std::shared_ptr<ICadModelEntity> follower = CelEd ? std::shared_ptr<ICadModelEntity>(CelEd)
                                                      : std::shared_ptr<ICadModelEntity>(TxtEd);
    if (!follower)
        return;
    CelEd.reset();
    TxtEd.reset();
    const std::shared_ptr<ICadModelEntities> space = ModelSpace();
    if (!space)
        return;
    StopRedraw();
    // Found by identity: a feature may have added entities after it.
    const ICadModelInterface *key = follower->GetObject();
    // Searches from the end, where an entity added lately is likely to be, and stops at the first
    // match, so the shift of indices after the deletion does no harm.
    for (int i = space->Get_Count() - 1; i >= 0; --i) {
        const std::shared_ptr<ICadModelEntity> e = space->Item(i);
        if (e && e->GetObject() == key) {
            // The entry in fHidden has to go together with the entity, or a later RestoreHidden
            // would still work on one that has left the drawing.
            const auto it = std::find(fHidden.begin(), fHidden.end(), e);
            if (it != fHidden.end())
                fHidden.erase(it);
            space->DeleteItem(i);
            break;
        }
    }
    if (SameObject(DrwEd, follower))
        DrwEd.reset();
    // The edited list must not keep the entity either, or the next mouse move would go on shifting
    // it.
    DrwEdLst.erase(std::remove_if(DrwEdLst.begin(), DrwEdLst.end(),
                                  [&](const auto &e) { return SameObject(e, follower); }),
                   DrwEdLst.end());
    DocumentChanged();
}

// Does nothing without a chosen symbol name; CelEd then stays empty and PressSymbol ignores left
// presses.
void TTalvaneFrm::StartFollowingSymbol()
{
    const std::shared_ptr<ICadModelEntities> space = ModelSpace();
    if (!space || actCDf.isEmpty())
        return;
    // Inserted exactly at the last mouse position, because onMouseMove later shifts the symbol
    // only by the difference between two positions. Any offset at the start would remain to the
    // end.
    CelEd = space->InsertBlock({xamm, yamm, 0}, actCDf, 1, 1, 1, ActiveRotation());
    if (!CelEd)
        return;
    CadDoc->ApplyActivePropsToEntity(CelEd);
    // Hidden while it follows the mouse, since it is shown through DrwEdLst; PlaceFollower lifts
    // this once the symbol is placed.
    SetHidden(CelEd, true);
    DrwEd = CelEd;
    // With PntEd at -1 the mouse shifts the whole entity instead of one of its points.
    PntEd = -1;
    DrwEdLst = {CelEd};
}

void TTalvaneFrm::StartFollowingText()
{
    const std::shared_ptr<ICadModelEntities> space = ModelSpace();
    if (!space)
        return;
    TextEditor->show();
    TextMemo->setFocus();
    // The text may still be empty here. TextMemoChanged passes on what is typed while the text
    // follows the mouse, and PressText refuses to place an empty one.
    TxtEd = space->AddText(TextMemo->toPlainText(), {xamm, yamm, 0}, CadDoc->Get_ActiveFontHeight());
    if (!TxtEd)
        return;
    CadDoc->ApplyActivePropsToEntity(TxtEd);
    TxtEd->Set_Alignment(actTextAlign);
    TxtEd->Set_Rotation(ActiveRotation());
    SetHidden(TxtEd, true);
    DrwEd = TxtEd;
    PntEd = -1;
    DrwEdLst = {TxtEd};
}

// Acts only while a new text follows the mouse. fMemoFilling is set while onMouseDown fills the
// box from a double-clicked text, so that filling is not mistaken for typing. An existing text is
// changed by ApplyTextEditor instead.
void TTalvaneFrm::TextMemoChanged()
{
    if (fMemoFilling || CadWorkingMode != 4 || !TxtEd)
        return;
    StopRedraw();
    TxtEd->Set_TextString(TextMemo->toPlainText());
    Img->update();
}

void TTalvaneFrm::ApplyTextEditor()
{
    const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(DrwDblClk);
    // DrwDblClk is remembered from an earlier double click, and the text may have been deleted
    // since, so its place in the model space is checked again.
    if (!text || !InModelSpace(DrwDblClk))
        return;
    StopRedraw();
    // The image is erased and the old state recorded before the new string is set, as both depend
    // on the text as it was.
    EraseImage(DrwDblClk);
    Undo.BeforeEntityChange(DrwDblClk);
    text->Set_TextString(TextMemo->toPlainText());
    SaveEntity(DrwDblClk, false);
    DrawImage(DrwDblClk);
    // This can list the same entity twice in fGrips; SelectedCount counts it once.
    if (DrwDblClk->Get_Selected())
        fGrips.push_back(DrwDblClk);
    DocumentChanged();
}

// Turns only the symbol or text that follows the mouse. An entity being dragged or a polyline
// being drawn is left as it is, although DrwEd points to it.
void TTalvaneFrm::RotateEdited(double aAngle)
{
    const auto rotated = std::dynamic_pointer_cast<ICadModelRotatedEntity>(DrwEd);
    if (!rotated || !(SameObject(DrwEd, CelEd) || SameObject(DrwEd, TxtEd)))
        return;
    StopRedraw();
    rotated->Set_Rotation(aAngle);
    Img->update();
}

// ----- polylines

void TTalvaneFrm::PressPolyline(Qt::MouseButton Button)
{
    if (Button == Qt::RightButton) {
        FinishPolyline();
        return;
    }
    if (Button != Qt::LeftButton)
        return;
    if (!PllEd) {
        // The polyline being drawn lives outside the model space until it is finished.
        auto scratch = std::make_shared<CmEntities>();
        // Starts with two equal vertices: the first is fixed by this press, the second floats with
        // the mouse. Each further press fixes the floating vertex and appends a new one, so after
        // three presses there are four vertices, three of them fixed.
        PllEd = scratch->Add3DPoly(TCadPoint3DArray{{xac, yac, 0}, {xac, yac, 0}});
        if (!PllEd)
            return;
        CadDoc->ApplyActivePropsToEntity(PllEd);
        // Modes 14 and 15 share all steps with mode 1 and differ only in the type set here, before
        // the line is shown.
        if (CadWorkingMode == 14)
            PllEd->Set_PolyType(1);
        else if (CadWorkingMode == 15)
            PllEd->Set_PolyType(4);
    } else {
        const int last = PllEd->Get_VertexCount() - 1;
        PllEd->Set_Vertex(last, {xac, yac, 0});
        PllEd->AppendVertex(xac, yac, 0);
    }
    DrwEd = PllEd;
    // The floating vertex is always the last one; onMouseMove writes the mouse position into this
    // index.
    PntEd = PllEd->Get_VertexCount() - 1;
    DrwEdLst = {PllEd};
    Mess();
    Img->update();
}

// The right button ends a line begun, and the tool stays ready for the next one; without a line it
// ends the tool itself.
void TTalvaneFrm::FinishPolyline()
{
    if (!PllEd || PllEd->Get_VertexCount() == 0) {
        PllEd.reset();
        SetCadWorkingMode(PrevCadWorkingMode);
        return;
    }
    EraseRubberBand();
    // The floating vertex was never picked, so it goes first. After a single press only one vertex
    // is left, too few for a line, and nothing is added to the drawing.
    PllEd->DeleteVertex(PllEd->Get_VertexCount() - 1);
    if (PllEd->Get_VertexCount() >= 2)
        AddEditedPolyline();
    ClearEditing();
    PllEd.reset();
    Mess();
}

// PllEd belongs to a scratch collection, so the model space gets its own copy. The caller must
// have removed the floating vertex before and must reset PllEd afterwards.
void TTalvaneFrm::AddEditedPolyline()
{
    StopRedraw();
    const std::shared_ptr<ICadModelEntity> copy = PllEd->Copy();
    copy->Set_Selected(false);
    ModelSpace()->AddObj(copy, true);
    SaveEntity(copy, true);
    DrawImage(copy);
    DocumentChanged();
}

// Needs at least three picked points, that is four vertices with the floating one, and works only
// in mode 1. In other cases it returns without changing anything, so the line can be continued.
void TTalvaneFrm::ClosePolyline()
{
    // The last point is the floating one under the mouse.
    if (CadWorkingMode != 1 || !PllEd || PllEd->Get_VertexCount() <= 3)
        return;
    EraseRubberBand();
    // Removed before closing, otherwise the mouse position would become a corner of the closed
    // shape.
    PllEd->DeleteVertex(PllEd->Get_VertexCount() - 1);
    PllEd->Set_Closed(true);
    AddEditedPolyline();
    ClearEditing();
    PllEd.reset();
    Mess();
}

// ----- arcs

bool TTalvaneFrm::TakesArcPoint(Qt::MouseButton Button, int &aStep)
{
    // aStep is the counter of the calling tool, t7p or t13p, so a reset here takes effect there.
    // True comes back only for the left button, when the caller should take the point; the middle
    // button is ignored.
    if (Button == Qt::RightButton) {
        // An arc begun is dropped; without one the tool ends.
        if (aStep == 0) {
            SetCadWorkingMode(PrevCadWorkingMode);
            return false;
        }
        aStep = 0;
        EraseRubberBand();
        Mess();
        return false;
    }
    return Button == Qt::LeftButton;
}

// Takes the centre, the start and the end, and draws counter-clockwise from start to end. After an
// arc is added the counter returns to 0, and the next press begins another one.
void TTalvaneFrm::PressArcByCentre(Qt::MouseButton Button)
{
    if (!TakesArcPoint(Button, t7p))
        return;
    const TCadPoint3D p{xac, yac, 0};
    // An exact comparison is enough, since only a point equal to the centre has no direction. The
    // step is kept, so the user simply picks again.
    if (t7p > 0 && p.X == fArcP1.X && p.Y == fArcP1.Y) {
        // The radius or the end's direction would be undefined.
        Mess(TalvaneMsg("ccmArcPointAtCentre", "Punkt leży w środku łuku: wskaż inny punkt"));
        return;
    }
    switch (t7p) {
    case 0:
        fArcP1 = p;
        t7p = 1;
        break;
    case 1:
        fArcP2 = p;
        t7p = 2;
        break;
    default: {
        const double start = TalvaneDirection(fArcP1, fArcP2.X, fArcP2.Y);
        // The difference is wrapped to a positive turn: with the start at 3 pi/2 and the end at
        // pi/2 it is -pi, which becomes a sweep of pi. The distance of the end point from the
        // centre plays no part.
        double sweep = FloatMod(TalvaneDirection(fArcP1, p.X, p.Y) - start, TalvaneTwoPi, true);
        // The end in the start's direction closes the circle.
        if (sweep <= 0)
            sweep = TalvaneTwoPi;
        EraseRubberBand();
        AddArc(fArcP1, std::hypot(fArcP2.X - fArcP1.X, fArcP2.Y - fArcP1.Y), start, sweep);
        t7p = 0;
        break;
    }
    }
    // Called after the counter has moved on, so the band already shows the next step. Once an arc
    // is finished the counter is 0 and this does nothing.
    UpdateArcBand(xamm, yamm);
    Mess();
}

// The first two presses fix the ends, and the third bends the arc. A third point in line with the
// ends leaves the counter at 2, so only that point has to be picked again.
void TTalvaneFrm::PressArcByPoints(Qt::MouseButton Button)
{
    if (!TakesArcPoint(Button, t13p))
        return;
    const TCadPoint3D p{xac, yac, 0};
    switch (t13p) {
    case 0:
        fArcP1 = p;
        t13p = 1;
        break;
    case 1:
        fArcP2 = p;
        t13p = 2;
        break;
    default: {
        TCadPoint3D centre;
        double radius = 0, start = 0, sweep = 0;
        // The point just picked goes in as the middle argument, although it is the last one
        // picked; its side of the chord decides whether the arc runs clockwise.
        if (!TalvaneArcThroughPoints(fArcP1, p, fArcP2, centre, radius, start, sweep)) {
            // The start and end stay: another point on the arc makes it.
            Mess(TalvaneMsg("ccmArcPointsInLine",
                            "Punkty leżą na jednej prostej, łuku nie utworzono: wskaż inny punkt na łuku"));
            return;
        }
        EraseRubberBand();
        AddArc(centre, radius, start, sweep);
        t13p = 0;
        break;
    }
    }
    UpdateArcBand(xamm, yamm);
    Mess();
}

// True from the first pick of an arc until it is added or dropped. In that time onMouseMove
// rebuilds the band rather than shifting the contents of DrwEdLst.
bool TTalvaneFrm::ArcBandRunning() const
{
    return (CadWorkingMode == 7 && t7p > 0) || (CadWorkingMode == 13 && t13p > 0);
}

void TTalvaneFrm::UpdateArcBand(double ax, double ay)
{
    if (!ArcBandRunning() || !CadDoc)
        return;
    // The band belongs to no document: a new one for each position of the mouse.
    const auto scratch = std::make_shared<CmEntities>();
    const TCadPoint3D m{ax, ay, 0};
    std::shared_ptr<ICadModelEntity> band;
    if (CadWorkingMode == 7) {
        // With the mouse exactly on the centre there is no end direction, so the fixed radius line
        // is shown instead of an arc.
        if (t7p == 1 || (m.X == fArcP1.X && m.Y == fArcP1.Y)) {
            band = scratch->Add3DPoly(TCadPoint3DArray{fArcP1, t7p == 1 ? m : fArcP2});
        } else {
            const double start = TalvaneDirection(fArcP1, fArcP2.X, fArcP2.Y);
            band = scratch->AddArc(fArcP1, std::hypot(fArcP2.X - fArcP1.X, fArcP2.Y - fArcP1.Y), start,
                                   TalvaneDirection(fArcP1, m.X, m.Y));
        }
    } else {
        TCadPoint3D centre;
        double radius = 0, start = 0, sweep = 0;
        // When the mouse is in line with the two ends no circle exists, and the band falls back to
        // the straight chord between them.
        if (t13p == 2 && TalvaneArcThroughPoints(fArcP1, m, fArcP2, centre, radius, start, sweep)) {
            const std::shared_ptr<ICadModelArcEntity> arc = scratch->AddArc(centre, radius, start, start + sweep);
            // The two angles alone do not tell which way the arc runs; the signed sweep makes a
            // clockwise band bend to the side where the mouse is.
            if (arc)
                arc->Set_SweepAngle(sweep);
            band = arc;
        } else {
            band = scratch->Add3DPoly(TCadPoint3DArray{fArcP1, t13p == 1 ? m : fArcP2});
        }
    }
    if (band) {
        CadDoc->ApplyActivePropsToEntity(band);
        DrwEdLst = {band};
    }
    Img->update();
}

// aSweep is signed, and the end angle is passed as start plus sweep, so it may go past a full turn
// or below zero. Properties and sweep are set before SaveEntity, so that the arc is recorded in
// its final form.
void TTalvaneFrm::AddArc(const TCadPoint3D &aCentre, double aRadius, double aStart, double aSweep)
{
    const std::shared_ptr<ICadModelEntities> space = ModelSpace();
    if (!space)
        return;
    StopRedraw();
    std::shared_ptr<ICadModelArcEntity> arc;
    {
        // Recorded as the user's own step below, not as a change from outside the history.
        const QScopedValueRollback quiet(fQuietModelSpace, true);
        arc = space->AddArc(aCentre, aRadius, aStart, aStart + aSweep);
    }
    if (!arc)
        return;
    CadDoc->ApplyActivePropsToEntity(arc);
    // Clockwise arcs keep their direction: the sweep is signed.
    arc->Set_SweepAngle(aSweep);
    SaveEntity(arc, true);
    DrawImage(arc);
    DocumentChanged();
}

// ----- symbols, texts, copies

void TTalvaneFrm::PressSymbol(Qt::MouseButton Button)
{
    if (Button == Qt::RightButton) {
        SetCadWorkingMode(PrevCadWorkingMode);
        return;
    }
    if (Button != Qt::LeftButton || !CelEd)
        return;
    PlaceFollower(CelEd);
    // A new copy of the same symbol starts to follow at once, so presses can place it repeatedly
    // until the right button ends the tool.
    StartFollowingSymbol();
}

void TTalvaneFrm::PlaceFollower(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    // The entity stays where it followed the mouse, now a part of the drawing.
    const std::shared_ptr<ICadModelEntity> placed = aEntity;
    // aEntity is a reference to CelEd or TxtEd itself, so these resets empty it as well; from here
    // on only the copy in placed holds the entity. Forgetting the follower also keeps
    // LeaveFollowingEntity from deleting it at the next change of mode.
    CelEd.reset();
    TxtEd.reset();
    DrwEdLst.clear();
    DrwEd.reset();
    SetHidden(placed, false);
    SaveEntity(placed, true);
    DrawImage(placed);
    DocumentChanged();
}

// The right button works in two stages: the first press clears the typed text, the next one, with
// the box empty, ends the tool. The left button places the text and lets another with the same
// contents follow.
void TTalvaneFrm::PressText(Qt::MouseButton Button)
{
    if (Button == Qt::RightButton) {
        if (!TextMemo->toPlainText().isEmpty()) {
            TextMemo->clear();
            if (TxtEd) {
                StopRedraw();
                TxtEd->Set_TextString(QString());
            }
            Img->update();
            return;
        }
        if (PrevCadWorkingMode != 4)
            TextEditor->hide();
        SetCadWorkingMode(PrevCadWorkingMode);
        return;
    }
    if (Button != Qt::LeftButton || !TxtEd)
        return;
    const QString text = TextMemo->toPlainText();
    // An empty text would be invisible in the drawing, so the press only leads the user back to
    // the text box.
    if (text.isEmpty()) {
        TextEditor->show();
        TextMemo->setFocus();
        return;
    }
    StopRedraw();
    // The marks that switch underlining on and off are put round the text only when it is placed:
    // "abc" becomes "%%uabc%%u". The box keeps the plain text, so the next follower starts without
    // them.
    if (actFontUnderline)
        TxtEd->Set_TextString(QStringLiteral("%%u") + text + QStringLiteral("%%u"));
    PlaceFollower(TxtEd);
    StartFollowingText();
}

void TTalvaneFrm::PressCopy(Qt::MouseButton Button)
{
    if (Button == Qt::RightButton) {
        SetCadWorkingMode(PrevCadWorkingMode);
        return;
    }
    if (Button != Qt::LeftButton)
        return;
    switch (t5p) {
    case 0:
        if (!DrwClk)
            return;
        // The copy stays outside the model space and only follows the mouse. It would inherit the
        // selected state of its source, so that is cleared.
        DrwEdLst = {TTalvaneDocument::CopyEntity(DrwClk)};
        DrwEdLst.front()->Set_Selected(false);
        t5p = 2;
        break;
    case 1:
        DrwEdLst.clear();
        for (const auto &e : SelectedEntities()) {
            DrwEdLst.push_back(TTalvaneDocument::CopyEntity(e));
            DrwEdLst.back()->Set_Selected(false);
        }
        t5p = 2;
        break;
    default: {
        // The entities in DrwEdLst are copied once more and keep following the mouse, so each
        // further press inserts another set. The counter stays at 2 until the right button ends
        // the tool.
        const std::shared_ptr<ICadModelEntities> space = ModelSpace();
        StopRedraw();
        // Lives until the end of the case, so the copies saved in the loop belong to one undo
        // step.
        const TUndoHistory::TStep step(Undo);
        for (const auto &e : DrwEdLst) {
            const std::shared_ptr<ICadModelEntity> copy = TTalvaneDocument::CopyEntity(e);
            copy->Set_Selected(false);
            space->AddObj(copy, true);
            SaveEntity(copy, true);
            DrawImage(copy);
        }
        DocumentChanged();
        break;
    }
    }
    Mess();
    Img->update();
}

void TTalvaneFrm::PressZoom(Qt::MouseButton Button)
{
    if (Button == Qt::RightButton) {
        // Only a window begun is dropped here; leaving the zoom mode happens in onMouseUp, when
        // the right button is released.
        if (ZoomMode == TZoomMode::zoomwin)
            t205p = 0;
        return;
    }
    if (Button != Qt::LeftButton)
        return;
    switch (ZoomMode) {
    case TZoomMode::zoomwin:
        ImgMouseUpLeave = true;
        if (t205p == 0) {
            t205p = 1;
            t205x = xac;
            t205y = yac;
        } else {
            t205p = 0;
            // The corners may be picked in any order: presses at (8,2) and (3,6) give the window
            // from (3,2) to (8,6).
            ZoomWindow({std::min(t205x, xac), std::min(t205y, yac), 0},
                       {std::max(t205x, xac), std::max(t205y, yac), 0});
        }
        break;
    case TZoomMode::zoomout:
        StopRedraw();
        // Zooming out uses ZoomStep and zooming in, done on release, uses its inverse, so one step
        // each way cancels out.
        View().Zoom({xac, yac, 0}, ZoomStep);
        Redraw();
        break;
    case TZoomMode::Center:
        ZoomCenter({xac, yac, 0}, 1.0);
        break;
    case TZoomMode::zoomin:
        break; // on release
    }
}

// ---------------------------------------------------------------------------------------------
// Input logic

void TTalvaneFrm::onMouseDown(Qt::MouseButton Button, const TShiftState &Shift, double ax, double ay)
{
    // A press reads the document (snapping, selection): a running drawing gives way and starts
    // again once the main thread is idle.
    if (IsRedrawing())
        ScheduleRedraw();
    MouseDwn = true;
    xcold = xc;
    ycold = yc;
    xacold = xac;
    yacold = yac;
    xac = ax;
    yac = ay;
    // The position before snapping. WindowSelect and PressInsideEntity need where the mouse really
    // was, while xac and yac may move to a key point below.
    fPressX = ax;
    fPressY = ay;
    View().WorldToScreen(ax, ay, xc, yc);

    // Zooming leaves here, before any snapping, so its points are always the plain mouse
    // positions.
    if (CadWorkingMode == 100) {
        PressZoom(Button);
        Mess();
        return;
    }
    if (!Shift.Double) {
        // The timer may have snapped already while the mouse stood still; that result is used, so
        // the press takes the point the user saw marked.
        if (!SnpDrw)
            Snap(ax, ay);
        DrwClk = SnpDrw;
        // Tells StartDrag whether a key point was pressed or only the entity somewhere else.
        PntClkValid = SnpDrw && SnapResult == TSnapResult::srPoint;
        PntClk = SnpPnt;
        if (SnapResult == TSnapResult::srPoint) {
            xac = xasnap;
            yac = yasnap;
        }
    } else {
        // The release of the first click may have moved the mouse to its snapped point and so
        // cleared the snap: the second press looks again.
        if (!SnpDrw)
            Snap(ax, ay);
    }
    if (Shift.Double && SnpDrw) {
        DrwDblClk = SnpDrw;
        if (CadWorkingMode == 0) {
            if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(SnpDrw)) {
                fMemoFilling = true;
                TextMemo->setPlainText(text->Get_TextString());
                fMemoFilling = false;
                TextEditor->show();
                TextMemo->setFocus();
            }
        }
    }
    // The boxes show the point the press gives, snapped, also when no release follows it.
    ShowPointInBoxes(xac, yac);
    if (LockNoSnapIns && IsDrawingMode(CadWorkingMode) && SnapResult != TSnapResult::srPoint)
        return;
    DispatchPress(Button, Shift);
}

void TTalvaneFrm::DispatchPress(Qt::MouseButton Button, const TShiftState &Shift)
{
    Q_UNUSED(Shift);
    switch (CadWorkingMode) {
    case 1:
    case 14:
    case 15:
        PressPolyline(Button);
        break;
    case 2:
        PressSymbol(Button);
        break;
    case 4:
        PressText(Button);
        break;
    case 5:
        PressCopy(Button);
        break;
    case 7:
        PressArcByCentre(Button);
        break;
    case 13:
        PressArcByPoints(Button);
        break;
    case 50:
        // The left button starts moving the print area, which follows the mouse while t50p is 1;
        // another button goes to step 2, where it stays put. The next press of any button returns
        // to 0.
        t50p = t50p == 0 ? (Button == Qt::LeftButton ? 1 : 2) : 0;
        Mess();
        break;
    case 200:
        PressRaster(Button);
        break;
    case 161:
        // A point was asked for: any button ends the wait, the left one with the (snapped) press.
        StatusPrompt->clear();
        GetPointResult = Button == Qt::LeftButton;
        // The mode is about to become 0, where the release of this same press would count as a
        // selecting click, so that release is skipped.
        ImgMouseUpLeave = true;
        // Set before the callback runs, so it already finds the wait over and may start another
        // mode itself.
        CadWorkingMode = PrevCadWorkingMode = 0;
        if (OnPickPress)
            OnPickPress(Button);
        break;
    default:
        break;
    }
}

// A text may be rotated, so its real box is tested; for other entities the upright bounding box is
// enough. An entity that gives no bounding box counts as not hit.
bool TTalvaneFrm::PressInsideEntity(const std::shared_ptr<ICadModelEntity> &aEntity, double ax, double ay) const
{
    if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(aEntity)) {
        TCadPoint3D c[4];
        text->GetTextBox(c[0], c[1], c[2], c[3]);
        // Corners 1 -> 2 -> 4 -> 3 run round the box.
        const TCadPoint3D ring[4] = {c[0], c[1], c[3], c[2]};
        bool inside = false;
        // Counts the edges to the right of the point; an odd count means inside. j trails i by
        // one, so the first pass takes the edge between the last corner and the first. For a box
        // from (0,0) to (4,2) and the point (1,1), only the edge at x = 4 counts.
        for (int i = 0, j = 3; i < 4; j = i++) {
            // The first test lets through only edges whose ends differ in Y, so the division after
            // it cannot be by zero.
            if ((ring[i].Y > ay) != (ring[j].Y > ay)
                && ax < (ring[j].X - ring[i].X) * (ay - ring[i].Y) / (ring[j].Y - ring[i].Y) + ring[i].X)
                inside = !inside;
        }
        return inside;
    }
    TCadPoint3D a, b;
    return aEntity->GetBoundingBox(a, b) && ax >= a.X && ax <= b.X && ay >= a.Y && ay <= b.Y;
}

void TTalvaneFrm::StartDrag()
{
    Drag = true;
    StopRedraw();
    // Only "more than one" matters, so counting stops at two. With fewer selected, the pressed
    // entity is dragged, selected or not; otherwise the whole selection moves.
    if (SelectedCount(2) < 2) {
        DrwEd = DrwClk;
        // The old state is recorded and the image erased before the first shift, since both need
        // the entity at its original place.
        Undo.BeforeEntityChange(DrwEd);
        EraseImage(DrwEd);
        SetHidden(DrwEd, true);
        DrwEdLst = {DrwEd};
        PntEd = -1;
        if (PntClkValid) {
            if (const auto vertices = std::dynamic_pointer_cast<ICadModelVertexListEntity>(DrwEd)) {
                for (int i = 0; i < vertices->Get_VertexCount(); ++i) {
                    const TCadPoint3D v = vertices->Get_Vertex(i);
                    // Exact equality works because PntClk was copied from a key point of the
                    // entity. A key point that is no vertex matches nothing, PntEd stays -1 and
                    // the whole entity moves.
                    if (v.X == PntClk.X && v.Y == PntClk.Y) {
                        PntEd = i;
                        break;
                    }
                }
            } else if (const auto placed = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(DrwEd)) {
                const TCadPoint3D p = placed->Get_InsertionPoint();
                if (p.X == PntClk.X && p.Y == PntClk.Y)
                    PntEd = 0;
            }
        }
        return;
    }
    DrwEd.reset();
    PntEd = -1;
    DrwEdLst = SelectedEntities();
    for (const auto &e : DrwEdLst) {
        Undo.BeforeEntityChange(e);
        EraseImage(e);
        SetHidden(e, true);
    }
}

void TTalvaneFrm::MoveFollower(double dx, double dy)
{
    if (dx == 0 && dy == 0)
        return;
    for (const auto &e : DrwEdLst) {
        if (!e)
            continue;
        e->Move(TCadPoint3D{dx, dy, 0});
        // A block reference's attribute texts go with it.
        if (const auto attributes = TTalvaneDocument::AttributesOf(e))
            attributes->Move(TCadPoint3D{dx, dy, 0});
    }
}

void TTalvaneFrm::onMouseMove(const TShiftState &Shift, double ax, double ay)
{
    xammold = xamm;
    yammold = yamm;
    xmmold = xmm;
    ymmold = ymm;
    xamm = ax;
    yamm = ay;
    View().WorldToScreen(ax, ay, xmm, ymm);
    // A box with the keyboard focus is left alone, so moving the mouse does not overwrite a
    // coordinate being typed.
    if (!Editx->hasFocus())
        Editx->setText(UserFloatToStrF(ay, 3));
    if (!Edity->hasFocus())
        Edity->setText(UserFloatToStrF(ax, 3));
    if (xamm == xammold && yamm == yammold)
        return;

    // Edited entities of the model space change: the drawing thread must not read them.
    if (!fHidden.empty())
        StopRedraw();

    if (CadWorkingMode == 0 && MouseDwn && Shift.Left()) {
        if (!DrwClk) {
            SelWin = true;
        } else if (!Drag) {
            StartDrag();
        }
    } else if (CadWorkingMode == 0 && MouseDwn && Shift.Right() && !Drag && DrwClk && DrwClk->Get_Selected()) {
        // Rotation with the right button needs a single selected symbol or text, and the press
        // must lie inside it, not merely near enough to snap.
        const int kind = DrwClk->Get_EntityType();
        if ((kind == cmeSymbol || kind == cmeText) && SelectedCount(2) == 1 && PressInsideEntity(DrwClk, fPressX, fPressY)) {
            Drag = true;
            MMRotate = true;
            DrwEd = DrwClk;
            PntEd = -1;
            Undo.BeforeEntityChange(DrwEd);
            EraseImage(DrwEd);
            SetHidden(DrwEd, true);
            DrwEdLst = {DrwEd};
        }
    }

    if (CadWorkingMode != 100) {
        if (MMRotate) {
            if (const auto rotated = std::dynamic_pointer_cast<ICadModelRotatedEntity>(DrwEd)) {
                // Sideways movement counts seven times as much as vertical: 10 pixels to the right
                // give 70 * 0.2 * pi / 360, or 7 degrees, and 10 pixels vertically give 1 degree.
                const double turn = ((xmm - xmmold) * 7 + ymmold - ymm) * 0.2 * M_PI / 360;
                rotated->Set_Rotation(rotated->Get_Rotation() + turn);
                // A block reference's attribute texts turn with it about its insertion point.
                if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(DrwEd); symbol && symbol->HasAttributes())
                    symbol->GetAttributes()->Rotate(symbol->Get_InsertionPoint(), turn);
            }
        } else if (DrwEd && PntEd >= 0) {
            if (const auto vertices = std::dynamic_pointer_cast<ICadModelVertexListEntity>(DrwEd)) {
                if (PntEd < vertices->Get_VertexCount()) {
                    // The vertex is read first and only X and Y are replaced, so its height is
                    // kept.
                    TCadPoint3D v = vertices->Get_Vertex(PntEd);
                    v.X = xamm;
                    v.Y = yamm;
                    vertices->Set_Vertex(PntEd, v);
                }
            } else if (const auto placed = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(DrwEd)) {
                TCadPoint3D p = placed->Get_InsertionPoint();
                // The shift is measured from the insertion point itself, not from the last mouse
                // position, so the point lands exactly under the mouse and attribute texts move by
                // the same amount.
                MoveFollower(xamm - p.X, yamm - p.Y);
            }
        } else if (ArcBandRunning()) {
            UpdateArcBand(xamm, yamm);
        } else {
            MoveFollower(xamm - xammold, yamm - yammold);
        }
        // A snap holds only for the position where it was found. It is dropped, and the timer
        // starts counting again to look for a new one when the mouse rests.
        SnpPV = false;
        SnapResult = TSnapResult::srNone;
        SnpDrw.reset();
        fSnapTimerTicks = 0;
        fSnapTimer->Start();
    }
    if (CadWorkingMode == 50 && t50p == 1)
        MovePrintArea(xamm - xammold, yamm - yammold);
    if (CadWorkingMode == 161 && OnPickMove)
        OnPickMove(xamm, yamm);
    Img->update();
}

void TTalvaneFrm::onMouseUp(Qt::MouseButton Button, const TShiftState &Shift, double ax, double ay)
{
    if (ImgMouseUpLeave) {
        ImgMouseUpLeave = false;
        return;
    }
    if (CadWorkingMode == 100) {
        if (Button == Qt::LeftButton && ZoomMode == TZoomMode::zoomin) {
            StopRedraw();
            View().Zoom({ax, ay, 0}, 1.0 / ZoomStep);
            Redraw();
        } else if (Button == Qt::RightButton) {
            SetCadWorkingMode(PrevCadWorkingMode);
        }
        Drag = SelWin = MouseDwn = false;
        return;
    }
    // A snap point still valid at release becomes the mouse position, so what is being edited is
    // moved there too. The nested call also clears the snap, unless the mouse was on that very
    // point.
    if (SnapResult == TSnapResult::srPoint && !SelWin)
        onMouseMove(Shift, xasnap, yasnap);
    // Tested before the button, as a rotation is driven by the right one and also has Drag set.
    if (MMRotate) {
        EndRotation();
    } else if (CadWorkingMode == 0 && Button == Qt::LeftButton) {
        if (Drag)
            EndDrag();
        else if (!SelWin)
            ClickSelect(Shift);
        else
            WindowSelect(Shift);
    }
    if (CadWorkingMode == 0)
        ShowSelectionProperties();
    Drag = SelWin = MouseDwn = false;
    Img->update();
}

void TTalvaneFrm::EndRotation()
{
    // Copied first, because ClearEditing resets DrwEd.
    const std::shared_ptr<ICadModelEntity> e = DrwEd;
    ClearEditing();
    if (!e)
        return;
    DrawImage(e);
    if (e->Get_Selected())
        fGrips.push_back(e);
    SaveEntity(e, false);
    DocumentChanged();
}

void TTalvaneFrm::EndDrag()
{
    // ClearEditing empties DrwEdLst, so the list is copied before the entities are drawn and saved
    // at their new places.
    const std::vector<std::shared_ptr<ICadModelEntity>> moved = DrwEdLst;
    ClearEditing();
    const TUndoHistory::TStep step(Undo);
    for (const auto &e : moved) {
        DrawImage(e);
        if (e->Get_Selected())
            fGrips.push_back(e);
        SaveEntity(e, false);
    }
    DocumentChanged();
}

// Without Ctrl all entities are deselected first, so the swap below always selects: a click on a
// selected entity keeps it selected, and a click on empty space clears the selection. With Ctrl
// the clicked entity is toggled and the rest stays.
void TTalvaneFrm::ClickSelect(const TShiftState &Shift)
{
    if (!Shift.Ctrl())
        DeselectAll();
    if (DrwClk) {
        const bool selected = SwapDrwSelection(DrwClk);
        if (!Shift.Ctrl() && selected)
            DrwOnlyOneSelected = DrwClk;
    }
    if (SelectedCount(1) == 0)
        UpdateCBs();
}

void TTalvaneFrm::WindowSelect(const TShiftState &Shift)
{
    if (!Shift.Ctrl())
        DeselectAll();
    const auto sets = CadDoc->Get_SelectionSets();
    const auto set = std::dynamic_pointer_cast<ICadModelSelectionSet>(sets->Add(QStringLiteral("PICKIRST")));
    if (!set)
        return;
    // Right to left (or level) selects what crosses the window, left to right what lies inside.
    const int mode = fPressX >= xamm ? cmsmCrossing : cmsmWindow;
    set->Select(mode, {std::min(fPressX, xamm), std::min(fPressY, yamm), 0},
                {std::max(fPressX, xamm), std::max(fPressY, yamm), 0});
    const int found = set->Get_Count();
    std::vector<std::shared_ptr<ICadModelEntity>> entities;
    for (int i = 0; i < found; ++i)
        if (const auto e = set->Item(i))
            entities.push_back(e);
    // The swap makes sure that each entity found gets into fGrips. One already marked as selected
    // would be skipped by SelectDrw; the swap turns it off and the second loop selects and lists
    // it. One not selected is listed by the swap, and the second loop leaves it alone. In the end
    // all are selected, so with Ctrl the window adds and does not toggle.
    for (const auto &e : entities)
        SwapDrwSelection(e);
    for (const auto &e : entities)
        SelectDrw(e);
    if (entities.size() == 1)
        DrwOnlyOneSelected = entities.front();
    set->Delete();
}

// Leaves the boxes as they are unless exactly one entity is selected; the limit of 2 is enough to
// tell one from several.
void TTalvaneFrm::ShowSelectionProperties()
{
    std::shared_ptr<ICadModelEntity> e;
    if (SelectedCount(2, &e) != 1)
        return;
    // findText gives -1 for a name that is not in the list; the maximum turns that into the first
    // entry instead of an empty box.
    LayerBox->setCurrentIndex(std::max(0, LayerBox->findText(e->Get_LayerName())));
    LinetypeBox->setCurrentIndex(std::max(0, LinetypeBox->findText(e->Get_Linetype())));
    ColorButton->setToolTip(TalvaneMsg("msgColor", "Kolor") + QLatin1Char(' ') + QString::number(e->Get_Color()));
    if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(e))
        SymbolBox->setCurrentIndex(std::max(0, SymbolBox->findText(symbol->Get_Name())));
    if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(e))
        FontHeightBox->setEditText(UserFloatToStr(text->Get_Height()));
    // Lists that show an entity's values instead of the active ones are painted differently.
    for (QWidget *w : std::initializer_list<QWidget *>{LayerBox, LinetypeBox, LineweightBox, SymbolBox})
        w->setBackgroundRole(QPalette::Button);
}

// ---------------------------------------------------------------------------------------------
// Typed coordinates

bool TTalvaneFrm::EnterNorthing(const QString &aText)
{
    double value = 0;
    if (!UserStrToFloat(aText, value)) {
        Mess(TalvaneMsg("msgNotANumber", "Niepoprawna liczba") + QStringLiteral(": ") + aText);
        // A failed entry also forgets an earlier northing, so a following easting cannot be paired
        // with an outdated value.
        fNorthingSet = false;
        return false;
    }
    fNorthing = value;
    fNorthingSet = true;
    return true;
}

bool TTalvaneFrm::EnterEasting(const QString &aText)
{
    double easting = 0;
    // The northing has to come first. Without it the easting is not read at all, and the focus
    // goes to the box that is still missing its value.
    if (!fNorthingSet) {
        Editx->setFocus();
        return false;
    }
    if (!UserStrToFloat(aText, easting)) {
        Mess(TalvaneMsg("msgNotANumber", "Niepoprawna liczba") + QStringLiteral(": ") + aText);
        return false;
    }
    // A typed point is played as mouse input: move there, press the left button, move back. The
    // first move brings the follower or floating vertex to the point, and the last returns what is
    // edited next to the real mouse.
    const double backX = xamm, backY = yamm;
    // The moves carry no buttons, so in mode 0 the way back after the press starts neither a drag
    // nor a selection window.
    const TShiftState none;
    onMouseMove(none, easting, fNorthing);
    TShiftState left;
    left.Buttons = Qt::LeftButton;
    onMouseDown(Qt::LeftButton, left, easting, fNorthing);
    onMouseMove(none, backX, backY);
    fNorthingSet = false;
    // The mouse went back where it was; the boxes keep the point just entered.
    ShowPointInBoxes(xac, yac);
    return true;
}

// The axes are crossed on purpose: Editx shows the northing, which is Y in the drawing, and Edity
// the easting, which is X. EnterNorthing and EnterEasting follow the same order.
void TTalvaneFrm::ShowPointInBoxes(double ax, double ay)
{
    Editx->setText(UserFloatToStrF(ay, 3));
    Edity->setText(UserFloatToStrF(ax, 3));
}

// ---------------------------------------------------------------------------------------------
// Snapping

std::vector<std::shared_ptr<ICadModelEntity>> TTalvaneFrm::SnapCandidates(double xa, double ya, double r)
{
    std::vector<std::shared_ptr<ICadModelEntity>> found;
    const std::shared_ptr<ICadModelEntities> space = ModelSpace();
    if (!space)
        return found;
    const TCadPoint3D lo{xa - r, ya - r, 0}, hi{xa + r, ya + r, 0};
    const auto take = [&](const std::shared_ptr<ICadModelEntity> &e) {
        if (!e || !TalvaneIsShown(*e))
            return;
        if (!e->IsCrossingRect(lo, hi) && !e->IsInsideRect(lo, hi))
            return;
        // Entities being edited are left out, otherwise something dragged would snap to its own
        // points and stick there.
        for (const auto &band : DrwEdLst)
            if (SameObject(band, e))
                return;
        found.push_back(e);
    };
    const int count = space->Get_Count();
    // The index is rebuilt when it was marked invalid or no longer fits the model space and its
    // count, so the first snap after such a change costs more than the next ones.
    if (!fSnapIndexValid || !fSnapIndex->IsBuiltFor(space, count)) {
        // A flag that stays false, so this build runs to its end.
        static const std::atomic<bool> never{false};
        fSnapIndex->Clear();
        fSnapIndexValid = fSnapIndex->Build(space, never);
    }
    std::vector<int> candidates;
    // The index only narrows the choice; take tests each candidate again. Without a usable index
    // all entities are examined, which is slower but gives the same kind of result.
    if (fSnapIndexValid && fSnapIndex->Query(lo.X, lo.Y, hi.X, hi.Y, candidates)) {
        for (const int i : candidates)
            if (i < count)
                take(space->Item(i));
    } else {
        for (int i = 0; i < count; ++i)
            take(space->Item(i));
    }
    return found;
}

void TTalvaneFrm::Snap(double xa, double ya)
{
    SnpPV = false;
    SnapResult = TSnapResult::srNone;
    SnpDrw.reset();
    if (IsRedrawing())
        ScheduleRedraw();
    // Multiplying by the view scale turns the screen distance into drawing units, so the reach
    // looks the same at any zoom. With snpr 8 and a scale of 0.05 it is 0.4.
    const double r = snpr * View().Scale();
    std::vector<std::shared_ptr<ICadModelEntity>> found = SnapCandidates(xa, ya, r);
    const TCadPoint3D lo{xa - r, ya - r, 0}, hi{xa + r, ya + r, 0};
    std::shared_ptr<ICadModelEntity> single;
    // The only selected entity is added at the end, and the loop below starts from the end, so its
    // key points win over those of overlapping neighbours. It may be listed twice, which changes
    // nothing.
    if (SelectedCount(2, &single) == 1 && !SameObject(single, DrwEd)
        && (single->IsInsideRect(lo, hi) || single->IsCrossingRect(lo, hi)))
        found.push_back(single);
    const TCadPoint3D ref{xa, ya, 0};
    // The first entity from the end with a key point in reach wins, even if another one has a
    // closer point.
    for (int i = int(found.size()) - 1; i >= 0; --i) {
        PCadPoint3D key = nullptr;
        if (!found[size_t(i)]->GetClosestKeyPoint(ref, key) || !key)
            continue;
        // Candidates only touch a square, but the reach is a circle: a key point at 0.9 r in both
        // directions is about 1.27 r away and is refused.
        if (std::hypot(key->X - xa, key->Y - ya) < r) {
            SnapResult = TSnapResult::srPoint;
            SnpPnt = *key;
            SnpDrw = found[size_t(i)];
            xasnap = key->X;
            yasnap = key->Y;
            zasnap = key->Z;
            break;
        }
    }
    // Without a key point the press can still hit an entity: the first candidate, or else the one
    // whose point is being edited. SnapResult stays srNone, so the position of the press is not
    // changed.
    if (SnapResult != TSnapResult::srPoint) {
        if (!found.empty())
            SnpDrw = found.front();
        else if (DrwEd && PntEd >= 0)
            SnpDrw = DrwEd;
    }
    SnpDrwOld = SnpDrw;
    if (SnapResult == TSnapResult::srPoint) {
        SnpPV = true;
        SnpP = SnpPnt;
    }
    Img->update();
}

// The first two ticks note the mouse position, and the third stops the timer and snaps if the
// mouse is still there. Each real move outside the zoom mode sets the count back to 0, so snapping
// waits for the mouse to rest.
void TTalvaneFrm::SnapTimerTick()
{
    ++fSnapTimerTicks;
    if (fSnapTimerTicks <= 2) {
        xtmc = xamm;
        ytmc = yamm;
        return;
    }
    fSnapTimer->Stop();
    fSnapTimerTicks = 0;
    // No snap while the drawing thread reads the document.
    if (xamm != xtmc || yamm != ytmc || IsRedrawing() || MouseDwn)
        return;
    try {
        Snap(xamm, yamm);
    } catch (...) {
        // A failed delayed snap only leaves the marker off.
    }
}

// ---------------------------------------------------------------------------------------------
// Selection

bool TTalvaneFrm::SelectDrw(const std::shared_ptr<ICadModelEntity> &Drw)
{
    if (!Drw)
        return false;
    // Listed in fGrips only when the state really changes, so repeated calls do not pile up
    // entries. The result is the new state, true for selected.
    if (!Drw->Get_Selected()) {
        Drw->Set_Selected(true);
        fGrips.push_back(Drw);
        Img->update();
    }
    return true;
}

// The entry in fGrips stays; SelectedCount passes over entities that are no longer selected. It
// always returns false, as the new state.
bool TTalvaneFrm::DeselectDrw(const std::shared_ptr<ICadModelEntity> &Drw)
{
    if (!Drw)
        return false;
    Drw->Set_Selected(false);
    Img->update();
    return false;
}

bool TTalvaneFrm::SwapDrwSelection(const std::shared_ptr<ICadModelEntity> &Drw)
{
    if (!Drw)
        return false;
    return Drw->Get_Selected() ? DeselectDrw(Drw) : SelectDrw(Drw);
}

// Reads the flags in the model space and not fGrips, so the result has no repeats and keeps the
// order of the model space, which dragged and copied entities then keep as well.
std::vector<std::shared_ptr<ICadModelEntity>> TTalvaneFrm::SelectedEntities() const
{
    std::vector<std::shared_ptr<ICadModelEntity>> result;
    const std::shared_ptr<ICadModelEntities> space = ModelSpace();
    if (!space)
        return result;
    const int count = space->Get_Count();
    for (int i = 0; i < count; ++i)
        if (const auto e = space->Item(i); e && e->Get_Selected())
            result.push_back(e);
    return result;
}

// Stops at aLimit, so a large selection costs little: a limit of 1 asks whether anything is
// selected, a limit of 2 whether it is exactly one. aFirst is written only when something is
// found.
int TTalvaneFrm::SelectedCount(int aLimit, std::shared_ptr<ICadModelEntity> *aFirst) const
{
    // Every entity the window selects shows grips; entries of entities deselected since are
    // passed over, the same entity listed twice counts once.
    std::vector<const ICadModelInterface *> seen;
    for (const auto &weak : fGrips) {
        const std::shared_ptr<ICadModelEntity> e = weak.lock();
        if (!e || !e->Get_Selected())
            continue;
        const ICadModelInterface *key = e->GetObject();
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            continue;
        if (seen.empty() && aFirst)
            *aFirst = e;
        seen.push_back(key);
        if (int(seen.size()) >= aLimit)
            break;
    }
    return int(seen.size());
}

// Clears both the entities listed in fGrips and whatever else the model space has marked, so no
// flag outlives the list.
void TTalvaneFrm::DeselectAll()
{
    for (const auto &weak : fGrips)
        if (const auto e = weak.lock())
            e->Set_Selected(false);
    fGrips.clear();
    if (const auto space = ModelSpace())
        space->DeselectAll();
    DrwOnlyOneSelected.reset();
    Img->update();
}

// Adds to the present selection and skips entities that are invisible or on a layer switched off.
void TTalvaneFrm::SelectAll()
{
    const std::shared_ptr<ICadModelEntities> space = ModelSpace();
    if (!space)
        return;
    const int count = space->Get_Count();
    for (int i = 0; i < count; ++i)
        if (const auto e = space->Item(i); e && TalvaneIsShown(*e))
            SelectDrw(e);
}

void TTalvaneFrm::DeleteSelectedEntities()
{
    const std::shared_ptr<ICadModelEntities> space = ModelSpace();
    if (!space)
        return;
    StopRedraw();
    // Collected before anything is deleted, since deleting while walking would shift the indices.
    // The shared pointers also keep the entities alive for the undo history to take over.
    std::vector<std::shared_ptr<ICadModelEntity>> selected;
    const int count = space->Get_Count();
    for (int i = 0; i < count; ++i)
        if (std::shared_ptr<ICadModelEntity> e = space->Item(i); e && e->Get_Selected())
            selected.push_back(std::move(e));
    // A few erased images show at once; many wait for the new drawing, which replaces them all.
    if (selected.size() <= kMaxOverlayImages)
        for (const auto &e : selected)
            EraseImage(e);
    {
        // One pass over the model space and one undo step, whatever the count.
        const QScopedValueRollback quiet(fQuietModelSpace, true);
        Undo.DeleteEntities(selected);
    }
    DrwOnlyOneSelected.reset();
    fGrips.clear();
    // With nothing selected the document is not reported as changed.
    if (!selected.empty())
        DocumentChanged();
}
