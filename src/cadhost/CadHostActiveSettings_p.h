// The host's active drawing settings, what the link's setting routines change: on the AutoCAD face
// the layer and line type tables' Add and the writable ActiveLayer and ActiveLinetype, the typed
// "_-layer", "CELTYPE", "_-Color" and "CELWEIGHT" commands and their (command ...) forms; on the
// MicroStation face the application's ActiveSettings, the design file's levels and line styles and
// the key-ins "lv=", "level create", "co=", "wt=", "lc=", "th=", "tw=", "active txj=" and "active
// angle". Both faces keep the settings in the drawing (active layer, colour, line type, weight,
// text height), so new entities take them.
#pragma once

#include "CadHostObjects_p.h"
#include "CadHostUstnElements_p.h"

/// \brief Adds Layers.Add, the writable ActiveLayer and ActiveLinetype and Application.Update.
void AddCadHostAcadActiveSettings(TDocumentCadHost &aHost, const std::shared_ptr<TCadHostObject> &aApplication,
                                  const std::shared_ptr<TCadHostObject> &aDocument,
                                  const std::shared_ptr<TCadHostObject> &aLayers);
/// \brief Adds the MicroStation application's ActiveSettings and GetCExpressionValue, and the
/// design file's LineStyles, AddNewLevel, LineStyleNameToNumber, LineStyleNumberToName and the
/// Levels' Find and Rewrite.
void AddCadHostUstnActiveSettings(TDocumentCadHost &aHost, const std::shared_ptr<TCadHostObject> &aApplication,
                                  const std::shared_ptr<TCadHostObject> &aDesignFile);
/// \brief Plays a key-in of the active settings; false when it is none of them.
bool RunCadHostActiveSettingsKeyin(TDocumentCadHost &aHost, const QString &aKeyin);
/// \brief Registers the typed setting commands (wrapping the typed commands registered before) and
/// their (command ...) forms.
void RegisterCadHostActiveSettings(TDocumentCadHost &aHost);
/// \brief Plays a line "Write #N,MbeSettings.NAME" of the settings macro (level, levelname, color,
/// weight, lineStyle, textHeight, textWidth, font, textJustification) into the open file N, as
/// Write puts it: a text in double quotes, a number bare. False for any other line.
bool RunCadHostActiveSettingsBasicLine(TDocumentCadHost &aHost, const QString &aLine, TCadHostBasicRun &aRun);
