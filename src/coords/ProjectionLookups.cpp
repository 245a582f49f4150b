/*
 * Forwards lookups to the global projections manager and adds one fixed pair of its own, the
 * Google projection and its code, which is answered without asking the catalogue.
 */
#include "ProjectionLookups.h"

#include "ProjectionsManager.h"

namespace {

const QString GoogleProjection = QStringLiteral("Google Projection");
const QString GoogleCode = QStringLiteral("900913");

} // namespace

QString GetProjectionNameByNE(double N, double E)
{
    return GlobalProjectionsManager().GetProjectionNameByProjectedNE(N, E);
}

QString GetProjectionNameByEPSG(const QString &aEPSG)
{
    if (aEPSG == GoogleCode)
        return GoogleProjection;
    bool ok = false;
    const int code = aEPSG.trimmed().toInt(&ok);
    // Text that is no integer is looked up as -1, a code BuildSnapshot does not index.
    return GlobalProjectionsManager().GetProjectionDataByEPSG(ok ? code : -1).Name;
}

QString GetEPSGByProjectionName(const QString &aName)
{
    if (aName.isEmpty())
        return {};
    if (aName == GoogleProjection)
        return GoogleCode;
    return QString::number(GlobalProjectionsManager().GetProjectionDataByName(aName).EPSGcode);
}
