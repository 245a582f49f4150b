// One entry of the coordinate-system catalogue: a named system with its switch, countries,
// projected rectangle, EPSG code, PROJ definition and custom parameters, and the catalogue's
// list item that holds it.
#pragma once

#include <QString>

/// \brief A catalogue entry. The empty record (no name) stands for "not found" in every lookup.
struct TProjectionData
{
    bool Enabled = false;          ///< switched on by the user; only such entries are found by coordinates
    QString Name;                  ///< compared exactly; built-in national systems carry their built-in names
    QString Countries;             ///< comma-separated country names, possibly empty
    double MinProjectedN = 0;
    double MinProjectedE = 0;
    double MaxProjectedN = 0;
    double MaxProjectedE = 0;
    qint32 EPSGcode = 0;           ///< 0: none
    QString Proj4definition;       ///< "+proj=..." parameters separated by blanks; may be empty
    QString CustomParams;          ///< attribute string with "localtrans", "kor65", "gridshift"

    /// \brief Name is not empty.
    bool HasData() const { return !Name.isEmpty(); }
    /// \brief Geographic degrees: the name "WGS 84" or a definition with "+proj=longlat".
    bool IsLatLon() const;
    /// \brief The definition is empty or says "+units=m".
    bool IsMetric() const;
    /// \brief A definition and no custom parameters: PROJ alone handles the system.
    bool CanUseProj4Only() const;
    /// \brief The definition names grids ("nadgrids=" other than "@null") or the custom
    /// parameters hold "gridshift=".
    bool UsesGridShiftFile() const;
    /// \brief The grid's file name from "nadgrids=" (up to the next " +"; empty for "@null"),
    /// else the "gridshift" value after its first ",". Used as written (a PROJ list stays one text).
    QString GridShiftFileName() const;
    /// \brief MinProjectedN < N < MaxProjectedN and MinProjectedE < E < MaxProjectedE.
    bool ContainsProjectedNE(double N, double E) const
    {
        return MinProjectedN < N && N < MaxProjectedN && MinProjectedE < E && E < MaxProjectedE;
    }

    bool operator==(const TProjectionData &) const = default;
};

/// \brief The list item of the loaded catalogue; the list owns it.
class TProjection
{
public:
    TProjection() = default;
    explicit TProjection(const TProjectionData &ProjData) : Data(ProjData) {}

    /// A slot for a PROJ object of the entry; nothing fills it yet.
    void *Proj4Obj = nullptr;
    TProjectionData Data;
};
