// The MicroStation face's element tags (named values attached to an element), as a test sets
// them on the host's drawing (CadHostUstnTags.cpp; its members are in the README).
#pragma once

#include <QString>

#include <array>
#include <vector>

class TDocumentCadHost;

/// \brief One tag of an element: its definition's name, its value, whether it is hidden, and
/// the place where its value is shown (and where "CHANGE TAGS DROPTEXT" puts its text).
struct TCadHostUstnTag {
    QString Name;
    QString Value;
    bool Hidden = false;
    std::array<double, 3> Origin{};
};

/// \brief Replaces the tags of the element with that handle (any case), in their array order.
void SetCadHostUstnTags(TDocumentCadHost &aHost, const QString &aHandle, const std::vector<TCadHostUstnTag> &aTags);
/// \brief The tags the element carries now, in array order.
std::vector<TCadHostUstnTag> CadHostUstnTags(const TDocumentCadHost &aHost, const QString &aHandle);
