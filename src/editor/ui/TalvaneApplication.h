// The editor window as a drawing target. Features draw into the window's document and ask the
// user for points, entities, rectangles and shapes through ICadModelApplication, as they would
// in a CAD program; on Linux the editor is the only drawing target, so every pick works here.
//
// A pick shows its prompt in the status bar and waits in a nested event loop while the window
// stays usable (menus, zooms, the wheel, redraws). It answers with the user's click, and with
// nothing when the user presses Escape, chooses another tool, closes the window, stops a wait
// window of the program that is open beside the pick, or the program ends; a right click gives nothing too, except that it ends a shape. A window deleted
// while a pick waits is never touched again. WaitForInput offers the same wait for one input to
// a caller that makes up its own pick (the CAD host's window answering its commands).
#pragma once

#include "CadModelIntf.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class TTalvaneFrm;

/// \brief ICadModelApplication over one editor window.
class TTalvaneApplication : public ICadModelApplication, public std::enable_shared_from_this<TTalvaneApplication>
{
public:
    /// \brief The application of aMapa (the window keeps it as its CadApplication).
    static std::shared_ptr<TTalvaneApplication> Create(TTalvaneFrm *aMapa);
    explicit TTalvaneApplication(TTalvaneFrm *aMapa);
    ~TTalvaneApplication() override;

    /// \brief The window served; null once it is gone.
    TTalvaneFrm *Mapa() const { return fMapa.data(); }
    /// \brief A pick waits for the user.
    bool Picking() const { return fPicking; }
    /// \brief Ends the pick that waits with nothing picked, as Escape in the window does (the
    /// stop of a wait window open beside the pick calls it).
    void CancelPick();

    /// \brief The window's document; absent once the window is gone.
    std::shared_ptr<ICadModelDocument> Get_ActiveDocument() override;
    /// \brief The window shows and edits value from now on.
    void Set_ActiveDocument(const std::shared_ptr<ICadModelDocument> &value) override;
    /// \brief Refills the window's layer, line-style and symbol lists from the document.
    void Update() override;
    /// \brief Closes the window (the normal close, with its questions).
    void Quit() override;
    /// \brief The whole drawing; an empty one, or one of no size, leaves the view as it is.
    void ZoomExtents() override;
    /// \brief Centres the view on Center and shows ZoomFactor times the width (2 twice, 0.5 half);
    /// a factor that is not positive only centres.
    void ZoomCenter(const TCadPoint3D &Center, double ZoomFactor) override;
    void ZoomWindow(const TCadPoint3D &LowerLeft, const TCadPoint3D &UpperRight) override;
    /// \brief The (snapped) point of a left click given while it waited, Z = 0.
    bool GetPoint(const QString &Prompt, TCadPoint3D &CadPoint) override;
    bool GetPoint(const QString &Prompt, double &x, double &y, double &z) override;
    /// \brief The live entity under a left click, with the snapped point (Z = 0); a click on
    /// nothing asks again.
    bool GetEntity(const QString &Prompt, std::shared_ptr<ICadModelEntity> &entity, TCadPoint3D &PickedPoint) override;
    bool GetEntity(const QString &Prompt, std::shared_ptr<ICadModelEntity> &entity, double &x, double &y,
                   double &z) override;
    bool GetEntity(const QString &Prompt, std::shared_ptr<ICadModelEntity> &entity) override;
    /// \brief Shows the prompt in the status bar; shown between two picks, it stays in front of
    /// the next pick's prompt while that pick waits for its first click.
    void Prompt(const QString &aPrompt) override;
    /// \brief "description: prompt" in the status bar (the prompt alone without a description).
    void Prompt(const QString &aCommandDesc, const QString &aPrompt) override;
    /// \brief A move to (x, y) and a press of the left button there, as if the user clicked.
    void SendDataPoint(double x, double y, double z) override;
    /// \brief Two left clicks with a rubber rectangle between; the corners normalised (Z = 0).
    bool GetRect(const QString &Prompt, TCadPoint3D &minPoint, TCadPoint3D &maxPoint) override;
    bool GetRect(const QString &Prompt, double &xmin, double &ymin, double &xmax, double &ymax) override;
    /// \brief Left clicks until a right click, with a rubber polygon; three or more points give
    /// exactly those points in their order, Z = 0.
    bool GetShape(const QString &Prompt, TCadPoint3DArray &VerticesList) override;
    /// \brief One input of the user: a left click, a right click, or the wait given up.
    struct TUserInput
    {
        enum class TKind { Left, Right, Cancel };
        TKind Kind = TKind::Cancel;
        /// \brief Left: the snapped point of the press, Z = 0.
        TCadPoint3D Point{};
        /// \brief Left: the live entity under the press; empty: nothing there.
        std::shared_ptr<ICadModelEntity> Entity;
    };
    /// \brief The rubber band drawn from the points taken so far while an input is awaited.
    enum class TBand {
        None,
        Rectangle, ///< a rectangle from the first point taken to the mouse
        Polygon    ///< the points taken, then the mouse, closed back to the first
    };
    /// \brief Waits as the picks do for one input of the user, the prompt shown and the band
    /// (of at least one point taken) following the mouse. Escape, another tool, the window
    /// closed or gone and the program ending give Cancel; so does a call while a pick waits.
    TUserInput WaitForInput(const QString &aPrompt, TBand aBand = TBand::None, const TCadPoint3DArray &aTaken = {});
    /// \brief A new document with copies of the selected entities (handles and xdata kept) and
    /// the layers, linetypes and block definitions they use; absent without a selection.
    std::shared_ptr<ICadModelDocument> GetSelectedEntitiesDocument() override;
    std::shared_ptr<ICadModelDocument> GetEmptyDocument() override;
    std::shared_ptr<ICadModelEntities> GetEmptyEntities() override;

private:
    class TPickScope;
    enum class TPickAnswer { Left, Right, Cancel };
    /// The vertices of the rubber band with the mouse at (ax, ay); empty for none.
    using TRubberBand = std::function<TCadPoint3DArray(double ax, double ay)>;
    /// One click asked of the user in mode 161, with the rubber band (may be empty) following
    /// the mouse. Left leaves the snapped press in aPoint and the entity under it in aEntity.
    TPickAnswer WaitForClick(const QString &aPrompt, const TRubberBand &aRubber, TCadPoint3D &aPoint,
                             std::shared_ptr<ICadModelEntity> &aEntity);
    /// Mode 161 with the prompt and the rubber band shown.
    void EnterPickMode(const QString &aPrompt, const TRubberBand &aRubber);
    /// The window back to selection (when the pick still holds it) without a rubber band.
    void LeavePickMode();

    QPointer<TTalvaneFrm> fMapa;
    bool fPicking = false;
    // The pick was cancelled from outside its wait (a wait window's stop): its further clicks
    // are not asked.
    bool fPickCancelled = false;
    // Ends the wait for the click under way; empty between waits.
    std::function<void()> fEndWait;
    QString fMessageBeforePick;
    // The rubber band of the running pick, a polyline of no document.
    std::shared_ptr<ICadModelPolylineEntity> fRubber;
};

/// \brief Points that answer the editor's next picks, first to last, in place of clicks of the
/// user. Empty unless a program sets them, which it does only for a test that asks (the
/// environment variable CARTHIS_TEST_PICKS of a program started by a test).
void SetTalvaneScriptedPicks(const TCadPoint3DArray &aPoints);
