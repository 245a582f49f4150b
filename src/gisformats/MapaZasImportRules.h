// Import rules of the base-map GML import built from the object catalogue, and the objects that
// special drawing rules add after the reading. Every object template with a GML target becomes
// one import rule (element, geometry, fixed attributes, and the layer, colour, line style,
// symbol and labels the object gets); the rules are sorted so that the more specific rule of an
// element is tried first. While building, the hachure properties of slopes and the direction
// arrow of buildings are taken from the catalogue; DrawSpecialRules uses them to draw the
// hachures of slopes and the arrows after the file has been read.
//
// The hachure and arrow properties are process-wide state of the main thread, set by every
// rule build.
#pragma once

#include "CadModelIntf.h"
#include "CadModelRulesProcessing.h"
#include "CadObjTemplateBase.h"
#include "SlopeHachures.h"

#include <QString>

#include <memory>

/// \brief Property string (layer, colour, lineweight) of the hachures of slopes coded "OTRK" and
/// "WSQ".
extern QString SlopeTopProps;
/// \brief Property string of the hachures of every other slope.
extern QString SlopeBottomProps;
/// \brief Block name and properties ("SN=...;LA=...;CO=...;LW=...") of the direction arrow of
/// objects coded "EGBP15": the catalogue's symbol template of that code; empty when the
/// catalogue has none, and then no arrow is drawn.
extern QString DirectionArrowProps;

/// \brief The most hachures one slope gets.
constexpr int cMaxSlopeHachures = SlopeHachuresMaxCount;

/// \brief What DrawSpecialRules added.
struct TSpecialRulesReport {
    int Arrows = 0;          ///< direction arrows placed
    int Slopes = 0;          ///< slopes that got hachures
    int Hachures = 0;        ///< hachure polylines made
    int SlopesSkipped = 0;   ///< slopes whose edges could not be found or that gave no hachure
};

/// \brief The sorted import rules of the templates for a file of producer code GmlType; fills
/// SlopeTopProps, SlopeBottomProps and DirectionArrowProps. The caller owns the list.
TGmRuleList GmCreateImportRules(const TCadObjTemplateBase &Templates, int GmlType);
/// \brief One rule of a template; null when its GML target is empty or "null".
std::unique_ptr<TGM_rule> TemplateToImportRule(const TCadObjTemplate &t);
/// \brief The label part of a rule's EntityProps.
QString TemplateTextRuleProps(const TCadObjTemplate &t);
/// \brief Layer, colour and lineweight of the label's CAD properties, then the text properties,
/// every key followed by "_" + aSuffix.
QString TextPropsString(const QString &aSuffix, bool UseFixedDefaultTextOnly, const TCadProperties &aTextCadProperties,
                        const TTextProperties &aTextProperties);

/// \brief Adds the objects of the special drawing rules for the entities present at the call:
/// direction arrows of objects coded "EGBP15" (into Entities) and the hachures of slopes (one
/// polyline into Entities, several as one complex entity into Hachures).
TSpecialRulesReport DrawSpecialRules(const std::shared_ptr<ICadModelEntities> &Entities,
                                     const std::shared_ptr<ICadModelEntities> &Hachures, double SymbolScale);
