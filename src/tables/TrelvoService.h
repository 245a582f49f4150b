// The drawing services of the main window: the translation, rounding and update of height labels
// (through the height transformation, TransH.h), flattening of a 3D drawing and cutting the map
// along a picked closed boundary. The one instance is made by the main window with its callback,
// through which the service reaches the window's current point table.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class TAbstractGeoTable;

/// \brief The drawing services; at most one instance exists.
class TTrelvoService
{
public:
    /// \brief What the service asks of the main window.
    class ITrelvoService
    {
    public:
        virtual ~ITrelvoService() = default;
        /// \brief The largest distance (metres) at which a point of the table lies at a label.
        virtual double GetMaxPointDistance() = 0;
        /// \brief The window's current point table; null when none.
        virtual TAbstractGeoTable *GetPointTable() = 0;
    };

    /// \brief Becomes the unit's instance; EAssertionFailed ("Assertion failure") when one exists.
    explicit TTrelvoService(std::shared_ptr<ITrelvoService> aCallback);
    ~TTrelvoService();
    TTrelvoService(const TTrelvoService &) = delete;
    TTrelvoService &operator=(const TTrelvoService &) = delete;

    /// \brief The unit's instance; null when none exists.
    static TTrelvoService *Instance();
    /// \brief Frees the unit's instance, when there is one.
    static void FreeInstance();

    /// \brief True when the callback gives a point table holding at least one point.
    bool CoordFilesEnabled() const;
    /// \brief The callback's largest point distance (1.0 without a callback).
    double MaxPointDistance() const;
    /// \brief The callback's point table; null when none.
    TAbstractGeoTable *PointTable() const;

    /// \brief Runs the height transformation window (TransH.h).
    void TranslacjaZaokraglenieRzednych();
    /// \brief The new height text of one height label at (xi = northing, yi = easting) under the
    /// height transformation's options (TransHOptions); zi is not used. False for a label that
    /// must stay as it is.
    bool TranslateSingleH(double xi, double yi, double zi, QString &nh, double &z) const;
    /// \brief Flattens the drawing (every Z becomes 0).
    void SplaszczRysunek();
    /// \brief Cuts the drawing along a picked closed boundary (AutoCAD-like programs).
    void CropMap();

private:
    std::shared_ptr<ITrelvoService> fCallback;
};

/// \brief The key-in that flattens a MicroStation design (its Z scaled to nothing in a top view).
QString TrelvoUstnFlattenKeyin();
/// \brief The LISP expression that flattens an AutoCAD-like drawing (moves by ±1e99 in Z), with
/// its carriage return.
QString TrelvoAcadFlattenCommand();

/// \brief The texts the map-cutting command shows, in the order msgOutside, msgInside, msgYes,
/// msgNo, msgdwgcttr1 .. msgdwgcttr9, translated.
QStringList CookieCutterMessages();
/// \brief The AutoLISP program defining "c:CookieCutter2" with the texts (as CookieCutterMessages
/// orders them) put in as escaped LISP strings; empty when a text cannot be written as one.
QString CookieCutterLispProgram(const QStringList &aMessages);
