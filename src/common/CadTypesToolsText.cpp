// Point lists to and from text of space-separated invariant numbers.
#include "CadTypesTools.h"

#include "InvariantNumbers.h"

#include <QStringList>

// Tokens are consumed in groups of two or three, and each group is appended to whatever the list
// already holds. Without EastNorthOrder the first two numbers change places, so "10 20" adds the
// point (20, 10, 0).
void TPointListTools::AddXYZSpaceSeparatedText(const std::shared_ptr<IPoint3DList> &points,
                                               const QString &xyzText, bool HasZ,
                                               bool EastNorthOrder)
{
    if (!points)
        return;
    // Only the space character separates (runs count as one); a line break does not.
    const QStringList tokens = xyzText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const int group = HasZ ? 3 : 2;
    // An incomplete last group is dropped: seven tokens with HasZ give two points and the seventh
    // is ignored.
    for (int i = 0; i + group <= tokens.size(); i += group) {
        const double first = InvariantStrToFloat(tokens[i]);
        const double second = InvariantStrToFloat(tokens[i + 1]);
        const double z = HasZ ? InvariantStrToFloat(tokens[i + 2]) : 0.0;
        if (EastNorthOrder)
            points->AddPoint(first, second, z);
        else
            points->AddPoint(second, first, z);
    }
}

// Z is written for each point, so reading the text back needs HasZ. A null or empty list gives
// empty text.
QString TPointListTools::ToXYZSpaceSeparatedText(const std::shared_ptr<IPoint3DList> &points)
{
    QStringList parts;
    const int n = points ? points->Count() : 0;
    parts.reserve(3 * n);
    for (int i = 0; i < n; ++i) {
        const TCadPoint3D p = points->Get_Item(i);
        parts << InvariantFloatToStrF(p.X, 4) << InvariantFloatToStrF(p.Y, 4)
              << InvariantFloatToStrF(p.Z, 4);
    }
    return parts.join(QLatin1Char(' '));
}
