/*
 * Answers questions about one coordinate system by searching its PROJ definition and custom
 * parameters as plain text; nothing is parsed ahead or cached, so the answers follow the fields as
 * they stand.
 */
#include "ProjectionData.h"

#include "KeyValueString.h"

namespace {

const QString NadGrids = QStringLiteral("nadgrids=");

} // namespace

bool TProjectionData::IsLatLon() const
{
    return Name == QStringLiteral("WGS 84") || Proj4definition.contains(QStringLiteral("+proj=longlat"));
}

bool TProjectionData::IsMetric() const
{
    return Proj4definition.isEmpty() || Proj4definition.contains(QStringLiteral("+units=m"));
}

bool TProjectionData::CanUseProj4Only() const
{
    return !Proj4definition.isEmpty() && CustomParams.isEmpty();
}

bool TProjectionData::UsesGridShiftFile() const
{
    return (Proj4definition.contains(NadGrids) && !Proj4definition.contains(QStringLiteral("nadgrids=@null")))
           || CustomParams.contains(QStringLiteral("gridshift="));
}

QString TProjectionData::GridShiftFileName() const
{
    const qsizetype at = Proj4definition.indexOf(NadGrids);
    if (at >= 0) {
        const qsizetype start = at + NadGrids.size();
        const qsizetype end = Proj4definition.indexOf(QStringLiteral(" +"), start);
        // The name ends before the next " +": "+nadgrids=a.gsb +units=m" gives "a.gsb". With no
        // parameter after it, the length -1 takes the rest of the text.
        const QString name = Proj4definition.mid(start, end < 0 ? -1 : end - start);
        return name == QStringLiteral("@null") ? QString() : name;
    }
    const QString value = KvGetValue(CustomParams, QStringLiteral("gridshift"));
    const qsizetype comma = value.indexOf(QLatin1Char(','));
    // A value "5,a.gsb" gives "a.gsb"; without a comma the whole value is the name.
    return comma < 0 ? value : value.mid(comma + 1);
}
