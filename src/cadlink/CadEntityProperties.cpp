#include "CadEntityProperties.h"

#include "Corvane.h"

#include <QVariantList>
#include <QVariantMap>

QVariant MakeCadPointVariant(double X, double Y, double Z)
{
    if (CadPlatform == cadIcad && CadIcadPointObjects) {
        try {
            return OleCall(OleGet(CadApplication, QStringLiteral("Library")), QStringLiteral("CreatePoint"), {X, Y, Z});
        } catch (...) {
            // An application without point objects takes the array as the others do.
        }
    }
    return QVariantList{X, Y, Z};
}

void ReadCadPointVariant(const QVariant &aPoint, double &X, double &Y, double &Z)
{
    X = Y = Z = 0;
    bool okX = false, okY = false, okZ = true;
    double x = 0, y = 0, z = 0;
    try {
        if (VarIsOleObject(aPoint)) {
            x = OleGet(aPoint, QStringLiteral("x")).toDouble(&okX);
            y = OleGet(aPoint, QStringLiteral("y")).toDouble(&okY);
            z = OleGet(aPoint, QStringLiteral("z")).toDouble(&okZ);
        } else if (aPoint.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = aPoint.toMap();
            x = map.value(QStringLiteral("X")).toDouble(&okX);
            y = map.value(QStringLiteral("Y")).toDouble(&okY);
            if (map.contains(QStringLiteral("Z")))
                z = map.value(QStringLiteral("Z")).toDouble(&okZ);
        } else if (aPoint.canConvert<QVariantList>() && aPoint.typeId() != QMetaType::QString) {
            const QVariantList list = aPoint.toList();
            if (list.size() >= 2) {
                x = list.at(0).toDouble(&okX);
                y = list.at(1).toDouble(&okY);
                if (list.size() >= 3)
                    z = list.at(2).toDouble(&okZ);
            }
        }
    } catch (...) {
        return;
    }
    if (okX && okY && okZ) {
        X = x;
        Y = y;
        Z = z;
    }
}
