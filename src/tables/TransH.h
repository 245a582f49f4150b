// The height transformation: every selected text whose content is a number is shifted by a
// constant or replaced by the height of the nearest point of the point table, optionally rounded
// to fixed decimals, and optionally its element moved in Z to the new height. The options are the
// window's (TTransHfrm, ui); the work runs through the CAD link in the way the platform needs:
// BASIC macros on MicroStation before version 10, MicroStation's automation from 10 on, the
// automation of AutoCAD-like programs, and the built-in editor's drawing directly.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class IFormOwner;
class TTrelvoService;

/// \brief The window's options, as TranslateSingleH reads them.
struct TTransHOptions {
    bool UpdateFromTable = false; ///< RadioButtonUpd; else RadioButtonDH (a constant shift)
    double DH = 0;                ///< ValEditDH
    bool HRange = false;          ///< CheckBoxHRange
    double HMin = 0;              ///< ValEditHmin
    double HMax = 1000;           ///< ValEditHmax
    bool FixedPrecision = false;  ///< RadioButtonPrecFixed; else RadioButtonOrg
    int Precision = 2;            ///< SpinEditPrec, 1 to 3
    bool Update3D = false;        ///< CheckBox3D
};

/// \brief The options in force (the window writes them before each run).
TTransHOptions &TransHOptions();

/// \brief The window's entry, installed by the widget library: shows the window for the
/// service and runs the transformation on "Start". Without it the command does nothing.
using TTransHExecuteHook = std::function<void(const std::shared_ptr<IFormOwner> &aOwner, TTrelvoService &aService)>;
TTransHExecuteHook SetTransHExecuteHook(TTransHExecuteHook aHook);
TTransHExecuteHook TransHExecuteHook();

/// \brief The wait window of the macro way: shows the text, an empty text closes it. Installed by
/// the widget library; without it nothing is shown.
using TTransHWaitTextHook = std::function<void(const QString &aText)>;
TTransHWaitTextHook SetTransHWaitTextHook(TTransHWaitTextHook aHook);

/// \brief Runs the transformation with the options in force on the current CAD platform (step 5
/// of the command); the options may change (CheckBox3D cleared on a 2D MicroStation model).
/// Answers the number of labels changed where the way counts them, else -1.
int RunHeightTransformation(TTrelvoService &aService);

/// \brief The texts of the macro way.
struct TTransHMacroTexts {
    QString Title;             ///< msgElevationsUpdate
    QString Analyzing;         ///< msgAnalyzing
    QString NoElements;        ///< msgNoElementsSelected of the macro
    QString ReadingFence;      ///< strProcessing, fence
    QString ReadingSelection;  ///< strProcessing, selection
    QString Finished;          ///< msgFinished
};
TTransHMacroTexts TransHMacroTexts();

/// \brief The BASIC macro that dumps the selected (else fenced) texts into aDumpFile; empty when
/// a text cannot be written as a BASIC string.
QStringList TransHDumpMacro(const QString &aDumpFile, const TTransHMacroTexts &aTexts);
/// \brief The BASIC macro that applies the update file; empty as above.
QStringList TransHUpdateMacro(const QString &aUpdateFile, bool aUpdate3D, const TTransHMacroTexts &aTexts);
/// \brief The update file's lines for the dump file's lines (position, origin, text triples):
/// per changed label its position, its new text in double quotes and, with aUpdate3D, the height
/// difference with 4 decimals; "-1" at the end.
QStringList TransHUpdateLines(TTrelvoService &aService, const QStringList &aDumpLines, bool aUpdate3D);
