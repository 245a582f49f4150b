// The CAD host's drawing as an independent reader sees it: the host saves its drawing as DXF and
// ezdxf reads it (readback_ezdxf.py), for the tests that compare what the link reads or changes
// in the drawing with the drawing itself.
#pragma once

#include "CadModelIntf.h"
#include "DocumentCadHost.h"
#include "../cadmodel/DxfTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace readbackpeer {

/// \brief How close coordinates read back must be.
inline constexpr double Tolerance = 1e-8;

/// \brief What ezdxf reads: "layers", "linetypes", "blocks" and the entities by handle.
struct TPeer {
    QJsonObject Whole;
    QList<QJsonObject> Entities; // in the saved drawing's order
    QHash<QString, QJsonObject> ByHandle;
};

inline QString Upper(const QJsonValue &aValue)
{
    return aValue.toString().toUpper();
}

inline TCadPoint3D PointOf(const QJsonValue &aValue)
{
    const QJsonArray xyz = aValue.toArray();
    return {xyz.at(0).toDouble(), xyz.at(1).toDouble(), xyz.at(2).toDouble()};
}

inline void ExpectNear(const TCadPoint3D &aActual, const TCadPoint3D &aExpected, const std::string &aWhat,
                double aTolerance = Tolerance)
{
    EXPECT_NEAR(aActual.X, aExpected.X, aTolerance) << aWhat;
    EXPECT_NEAR(aActual.Y, aExpected.Y, aTolerance) << aWhat;
    EXPECT_NEAR(aActual.Z, aExpected.Z, aTolerance) << aWhat;
}

// The line type as the drawing names it: by layer, CONTINUOUS or a name.
inline QString LinetypeName(const QString &aModelLinetype)
{
    if (aModelLinetype.isEmpty() || aModelLinetype == QLatin1String("-1") ||
        aModelLinetype.compare(QLatin1String("BYLAYER"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("BYLAYER");
    if (aModelLinetype == QLatin1String("0"))
        return QStringLiteral("CONTINUOUS");
    return aModelLinetype.toUpper();
}

/// \brief The host's drawing saved to aPath and read by ezdxf; the file is removed again.
inline TPeer ReadPeer(TDocumentCadHost &aHost, const QString &aPath)
{
    aHost.SaveDrawing(aPath);
    const QString script = QString::fromUtf8(
        testsupport::ReadFileBytes(testsupport::DataPath(QStringLiteral("cadhost/readback/readback_ezdxf.py"))));
    TPeer peer;
    peer.Whole = dxftest::EzdxfScript(script, {aPath});
    QFile::remove(aPath);
    EXPECT_TRUE(peer.Whole.value(QStringLiteral("errors")).toArray().isEmpty());
    for (const QJsonValue &item : peer.Whole.value(QStringLiteral("entities")).toArray()) {
        QJsonObject entity = item.toObject();
        // The DXF writer writes every text with a solid line type; the text's own is the
        // drawing's.
        const QString kind = entity.value(QStringLiteral("type")).toString();
        if (kind == QLatin1String("TEXT") || kind == QLatin1String("MTEXT"))
            if (const auto held = aHost.EntityByHandle(entity.value(QStringLiteral("handle")).toString()))
                entity.insert(QStringLiteral("linetype"), LinetypeName(held->Get_Linetype()));
        peer.Entities << entity;
        peer.ByHandle.insert(Upper(entity.value(QStringLiteral("handle"))), entity);
    }
    return peer;
}

} // namespace readbackpeer
