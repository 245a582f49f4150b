// The point record as text: invariant numbers separated by single spaces.
#include "CadTypes.h"
#include "InvariantNumbers.h"

#include <QStringList>

QString TCadPoint3D::ToText(int Decimals) const
{
    return InvariantFloatToStrF(X, Decimals) + QLatin1Char(' ') +
           InvariantFloatToStrF(Y, Decimals) + QLatin1Char(' ') + InvariantFloatToStrF(Z, Decimals);
}

void TCadPoint3D::FromText(const QString &aText, bool aXFirst)
{
    // Only the space character separates; runs of spaces count as one.
    const QStringList tokens = aText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    double v[3] = {0.0, 0.0, 0.0};
    const int n = std::min<int>(3, tokens.size());
    for (int i = 0; i < n; ++i)
        v[i] = InvariantStrToFloat(tokens[i]);
    switch (n) {
    case 0:
        X = Y = Z = 0.0;
        break;
    case 1:
        X = Y = 0.0;
        Z = v[0];
        break;
    default:
        X = aXFirst ? v[0] : v[1];
        Y = aXFirst ? v[1] : v[0];
        Z = n == 3 ? v[2] : 0.0;
        break;
    }
}
