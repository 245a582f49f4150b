// The state of a form's controls kept in an ini file: edits, check boxes, radio buttons, combo
// boxes, menu items, spin edits, memos and string grids are saved, restored and compared with
// what is stored (so that a form can ask whether to save before it closes).
//
// Stored files are shared with the Windows programs and between versions, and their sections are
// named after the controls' classes there ("TEdit", "TCheckBox", ...). A control takes part only
// when it carries one of those class names (SetStoredControlClass); one without it is passed over,
// as is one whose name is not in the list below.
//
// | class names                                                     | section     | key / value                        |
// |-----------------------------------------------------------------|-------------|------------------------------------|
// | "TEdit", "TValEdit", "TRavelNrEdit", "TFilenameEdit",           | "TEdit"     | object name = the "text" property  |
// |   "TDirectoryEdit"                                              |             |                                    |
// | "TCheckBox", "TRadioButton", "TMenuItem"                        | class name  | object name = "checked" as 1/0     |
// | "TComboBox"                                                     | "TComboBox" | object name = "currentIndex"       |
// | "TSpinEdit"                                                     | "TSpinEdit" | object name = "value"              |
// | "TRichEdit", "TMemo"                                            | object name | "0", "1", ... = quoted lines       |
// | "TStringGrid", "TCGrid", "TRvxGrid", "TGeoGrid"                 | object name | the grid block (ControlStateStore.h)|
//
// Values go through the controls' Qt properties, so any widget with the property serves
// (QLineEdit, QAbstractButton, QAction, QComboBox, QSpinBox, QPlainTextEdit, QTextEdit); grids
// are QTableWidgets (the program's TStringGrid family included).
#pragma once

#include "ControlStateStore.h"

#include <QList>
#include <QString>

#include <memory>

class QObject;
class QTableWidget;

/// \brief The dynamic property that holds a control's stored class name.
inline constexpr const char *StoredControlClassProperty = "carthisStoredClass";

/// \brief Gives the control the class name it is stored under ("TEdit", "TCheckBox", ...).
void SetStoredControlClass(QObject *aControl, const QString &aClassName);
/// \brief The control's stored class name; empty when it has none.
QString StoredControlClass(const QObject *aControl);

/// \brief Stores one control by its class (see above); a control of no listed class is passed
/// over. Failures (a file that cannot be written, a grid's file missing) are passed on.
void WriteControlState(TIniFile &aIni, QObject *aControl);
/// \brief Restores one control, the current value as the default of a missing key (memos and
/// grids: see ReadMemoState, ReadGridState). Never raises: a failure leaves the control as far
/// as restoring it got.
void ReadControlState(TIniFile &aIni, QObject *aControl) noexcept;
/// \brief WriteControlState for each control, in order.
void WriteControlsState(TIniFile &aIni, const QList<QObject *> &aControls);
/// \brief ReadControlState for each control, in order.
void ReadControlsState(TIniFile &aIni, const QList<QObject *> &aControls) noexcept;
/// \brief True when the stored state of every control equals its current state; stops at the
/// first that differs. A missing key reads as: the current index (combo boxes), empty (edits),
/// unchecked (check boxes, radio buttons, menu items), 0 (spin edits); memos and grids compare
/// their stored lines (MemoStateMatches, GridStateMatches). A control of no listed class counts
/// as equal.
bool ControlsStateMatches(TIniFile &aIni, const QList<QObject *> &aControls);

/// \brief The grid block of a table widget under its object name (WriteGridState of the store).
void WriteGridState(TIniFile &aIni, QTableWidget *aGrid);
/// \brief Restores a table widget's block (ReadGridState of the store); failures are passed on.
void ReadGridState(TIniFile &aIni, QTableWidget *aGrid);

/// \brief A table widget seen as the store's grid (the program's TStringGrid keeps its own rules
/// for counts and cells).
std::unique_ptr<IControlStateGrid> ControlStateGridOf(QTableWidget *aGrid);
