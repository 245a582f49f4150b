// The result codes shared by the geoportal clients (parcel downloads, point services, WFS
// downloads) and the texts shown for them.
#pragma once

#include <QString>

/// \brief Result codes and their texts (class of class operations; no instances).
class TGeoportalCommon
{
public:
    TGeoportalCommon() = delete;

    static constexpr int gprOK = 0;            ///< success
    static constexpr int gprConnection = -1;   ///< connection problem
    static constexpr int gprNoValidAnswer = -2; ///< the service gave no valid answer
    static constexpr int gprUserBreak = -3;    ///< cancelled by the user
    static constexpr int gprUnknown = -9999;   ///< unknown error

    /// \brief The text of a known error code in aErrorMsg and true; false (aErrorMsg emptied)
    /// for any other code, 0 included.
    static bool StrValueOfError(int aErrorValue, QString &aErrorMsg);
};
