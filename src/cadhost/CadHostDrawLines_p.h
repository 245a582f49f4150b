// What the host draws for the link's drawing commands of lines, polylines, multilines, points,
// rectangles, circles and ellipses (CadHostDrawLines.cpp): the AutoCAD face's model-space members,
// and the typed commands, key-ins and BASIC macros the link sends, recognised whole.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TCadHostObject;
class TDocumentCadHost;
class TUstnObject;
struct TCadHostUstnMember;

/// \brief Adds AddLine, AddPolyLine, AddMLine, AddPoint (AddPointEntity on 21), AddCircle, AddArc
/// and AddEllipse to the AutoCAD face's model space; the entities they give have SetBulge,
/// closed, Justification, StartAngle and EndAngle as their kind takes them. aEntityObject gives
/// the face's object of an entity by its handle.
void AddCadHostDrawLinesMembers(TDocumentCadHost &aHost, const std::shared_ptr<TCadHostObject> &aModelSpace,
                                std::function<std::shared_ptr<TCadHostObject>(const QString &)> aEntityObject);

/// \brief A whole typed text of the AutoCAD face that draws ("_LINE", "_PLINE", "_POINT",
/// "_CIRCLE", "_Rectangle", "_mline" with its options or after the multiline variables, a
/// variable set by its name); true when it was one and was drawn. A cancel prefix ahead of it
/// (ESC, "^C", "(command)") calls aCancel first.
bool RunCadHostDrawLinesTyped(TDocumentCadHost &aHost, const QString &aText, const std::function<void()> &aCancel);
/// \brief Takes the same commands as a LISP program's (command "_LINE" ...) calls, every answer a
/// string taken whole as a value ("_LINE", "_PLINE", "_POINT", "_CIRCLE", "_RECTANG", "_ELLIPSE"
/// "_C", "_mline" with its options, variables set by name ahead of a command or alone); hands
/// every other call on to the recogniser registered before.
void RegisterCadHostDrawLinesLisp(TDocumentCadHost &aHost);
/// \brief A whole key-in text of the MicroStation face that draws ("place line", "place point",
/// "place block orthogonal" with their data points); true when it was one and was drawn.
bool RunCadHostDrawLinesKeyins(TDocumentCadHost &aHost, const QString &aText);
/// \brief The lines of a BASIC macro from aAt that draw: the "place smartline" key-in with the
/// data points that follow it (a line string), the ellipse tool's settings with its centre (the
/// whole ellipse), and the point declarations they use. The number of lines taken; 0 when the
/// line at aAt begins none of them or what follows is not all there (nothing is drawn then).
int RunCadHostDrawLinesBasicLines(TDocumentCadHost &aHost, const QStringList &aLines, qsizetype aAt);

/// \brief MicroStation's application members for lines and arcs: CreateLineElement2(template,
/// start, end) and CreateArcElement2(template, centre, primary radius, secondary radius, rotation,
/// start, sweep) make elements outside the model (Model.AddElement puts them in);
/// Matrix3dFromAxisAndRotationAngle(axis, angle) gives the rotation about the x, y or z axis (0, 1,
/// 2). None for objects other than "Application".
std::vector<TCadHostUstnMember> CadHostDrawLinesUstnMembers(TDocumentCadHost &aHost, const QString &aObject);
/// \brief The element members for lines: AddVertex(point) appends a vertex to a line or line
/// string (an element of another kind raises).
void CadHostDrawLinesElementMembers(TUstnObject &aElement);
