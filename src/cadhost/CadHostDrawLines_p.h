// What the host draws for the link's drawing commands of lines, polylines, multilines, points,
// rectangles, circles and ellipses (CadHostDrawLines.cpp): the AutoCAD face's model-space members,
// and the typed commands, key-ins and BASIC macros the link sends, recognised whole.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TCadHostObject;
class TDocumentCadHost;

/// \brief Adds AddLine, AddPolyLine, AddMLine, AddPoint (AddPointEntity on 21), AddCircle, AddArc
/// and AddEllipse to the AutoCAD face's model space; the entities they give have SetBulge,
/// closed, Justification, StartAngle and EndAngle as their kind takes them. aEntityObject gives
/// the face's object of an entity by its handle.
void AddCadHostDrawLinesMembers(TDocumentCadHost &aHost, const std::shared_ptr<TCadHostObject> &aModelSpace,
                                std::function<std::shared_ptr<TCadHostObject>(const QString &)> aEntityObject);

/// \brief A whole typed text of the AutoCAD face that draws ("_LINE", "_PLINE", "_POINT",
/// "_CIRCLE", "_Rectangle", "_mline" with its options or after the multiline variables, a
/// variable set by its name); true when it was one and was drawn.
bool RunCadHostDrawLinesTyped(TDocumentCadHost &aHost, const QString &aText);
/// \brief A whole key-in text of the MicroStation face that draws ("place line", "place point",
/// "place block orthogonal" with their data points); true when it was one and was drawn.
bool RunCadHostDrawLinesKeyins(TDocumentCadHost &aHost, const QString &aText);
/// \brief A BASIC macro that draws (the "place smartline" line string, the ellipse placed through
/// its tool settings); true when it was one and was drawn.
bool RunCadHostDrawLinesMacro(TDocumentCadHost &aHost, const QStringList &aLines);
