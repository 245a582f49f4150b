// The text tools' members of the host's objects (CadHostTextTools.cpp), added by the units that
// build those objects.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class ICadModelEntity;
class TCadHostObject;
class TDocumentCadHost;
class TUstnObject;

/// \brief An entity object of the AutoCAD face gets "Visible"; a single-line text (class
/// AcDbText) a "BackgroundFill" that raises unless it was made as a multiline text; a block
/// reference HasAttributes and GetAttributes (an array; on progeCAD a collection counted from the
/// host's item base).
void AddCadHostTextToolsEntityMembers(TDocumentCadHost &aHost, TCadHostObject &aObject, const QString &aClassName,
                                      std::function<std::shared_ptr<ICadModelEntity>()> aLive);
/// \brief Notes a text made as a multiline text (ModelSpace.AddMText).
void CadHostTextToolsNoteMText(TDocumentCadHost &aHost, const QString &aHandle);
/// \brief A MicroStation element gets AsTextElement and TextStyle (its background).
void CadHostTextToolsElementMembers(TUstnObject &aElement);
/// \brief The EXBLK program (block attributes into texts).
void RegisterCadHostTextTools(TDocumentCadHost &aHost);
