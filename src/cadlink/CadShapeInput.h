// A polygon the user clicks point by point in the CAD program, and one entity the user picks
// there, returned as its handle with the clicked point. The roads per platform: MicroStation's
// automation input queue with its fence, MicroStation BASIC macros with answer and marker files,
// AutoLISP programs with answer files (AutoCAD family, IntelliCAD) and TurboCAD's automation.
//
// Outputs come northing (CAD y) first. An answer file that is missing, empty, half written or
// unreadable gives no input, never a point at the origin; a handle read from a file is taken only
// when it is a handle of the platform. Every wait runs on the program's clock (WaitClock.h).
#pragma once

#include <QString>

#include <vector>

/// \brief The last pick's entity handle (empty: nothing picked), its point and, on MicroStation,
/// the model reference of an element lying in an attachment (empty for the active model).
extern QString CadLastPickHandle;
extern double CadLastPickX, CadLastPickY, CadLastPickZ;
extern QString CadLastPickModelRef;

/// \brief Empties the last-pick state (the link's start).
void ResetCadLastPick();

/// \brief Asks the user for a polygon. Ys and Xs receive the CAD y and x of each point, in
/// parallel; they are resized to Count (set to 0 first), so any number of points fits. 1 when at
/// least three points were taken, 0 when not, -100 on a platform without the road (every
/// platform but 1, 2, 12, 21, 31 and the editor, 50). MicroStation's automation road leaves out the click that
/// closed the fence; its macro road keeps it; the AutoLISP road lists the points newest first.
int GetCadShape(const QString &aPrompt, std::vector<double> &Ys, std::vector<double> &Xs, int &Count);

/// \brief Asks the user for an entity (platforms 1, 2, 12, 21 and the editor, 50). Handle receives its handle
/// (empty: nothing picked), Y and X the clicked point; a component of a complex MicroStation
/// element gives the complex header. Sets the last-pick state; on other platforms only empties it.
void PickCadElement(const QString &aPrompt, double &Y, double &X, QString &Handle);
/// \brief PickCadElement.
void PickCadEntityEx(const QString &aPrompt, double &Y, double &X, QString &Handle);
/// \brief PickCadElement without the point.
void PickCadEntity(const QString &aPrompt, QString &Handle);
