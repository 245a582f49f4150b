// The command channel of the CAD link: how typed commands, MicroStation key-ins, AutoLISP
// programs, MicroStation BASIC macros and VBA macros reach the CAD program, per platform and
// connection (an automation call or a DDE execute), with the running command ended first where
// the CAD program needs it, long key-ins continued from a file, and the waits the callers ask for.
//
// Results: 1 sent (and, where the caller waits, finished), 0 not done (a failed call, a refused
// text, an unwritable file, a CAD program that stopped answering), -100 the current platform has
// no such channel. No automation or DDE failure ever reaches a caller as an exception.
//
// Every text goes out in the link's code page (CadLinkCodePage); a text with a character the code
// page lacks is not sent at all (0, with a line in the debug log). Values put into commands are
// escaped by CadCommandText.h. Files handed to the CAD program (LISP programs, BASIC macros,
// key-in continuations) are written whole beside their name and renamed into place, so the CAD
// program never reads half a file. Every pause takes the program's clock (WaitClock.h).
#pragma once

#include <QString>
#include <QStringList>

/// \brief How long the link goes on reading CMDACTIVE after a waited command when every read
/// fails: the CAD program is taken to be gone after this much time (ms) without an answer.
inline constexpr int CadCommandActiveFailLimitMs = 30000;

/// \brief The longest MicroStation key-in sent whole; longer ones continue from a file (";@").
inline constexpr int UstnKeyinMaxLength = 255;

/// \brief SendCadCommandEx without waiting.
int SendCadCommand(const QString &aText);

/// \brief Sends a typed command (AutoCAD and IntelliCAD families) or a key-in (MicroStation).
///
/// MicroStation (1, 2): over automation SendKeyin (2 with wait), SendCommand(text, False) (2
/// without wait) or MbeSendCommand (1); without automation a DDE execute. A key-in longer than
/// 255 characters is cut at its last ";" that leaves room for ";@" and a continuation file, which
/// holds the rest; with no such ";" the key-in is not sent (0). AutoCAD family (12, 21): an empty
/// text gives 1 and sends nothing; on nanoCAD a LISP text is preceded by "LSP" CR "E" CR. Over
/// automation, with aWait, a running command (CMDACTIVE bit 0) is ended by CadCommandPrefix
/// first, and after the text the link sleeps until CMDACTIVE shows no command, dialog or
/// transparent command: it goes on while reads show one (a user may be picking points), and
/// gives 0 after 30 s of failed reads. Platform 11: DDE only (-100 over automation).
int SendCadCommandEx(const QString &aText, bool aWait);

/// \brief Executes the text on the link's DDE conversation; 1 when the server accepted it.
int DdeExecuteCadCommand(const QString &aText, bool aWait);

/// \brief Runs an AutoLISP program in the AutoCAD or IntelliCAD program: through
/// EvaluateLispExpression on IntelliCAD over automation, typed when no automation is available
/// and the program is short (below 100 characters), else loaded from a file in the link's own
/// LISP folder. Where the CAD program only loads from trusted locations (SECURELOAD), that folder
/// joins TRUSTEDPATHS for the load and the old value is put back afterwards; when that cannot be
/// done, the user is told once which folder to add to the trusted locations.
int RunLispProgram(const QString &aProgram);

/// \brief The lines of an answer file the CAD side wrote (a LISP program, a BASIC or VBA macro),
/// decoded from the link's code page; empty when the file is missing, unreadable or larger than
/// aMaxBytes (then it is not the answer).
QStringList ReadCadAnswerLines(const QString &aPath, qint64 aMaxBytes = qint64(64) << 20);
/// \brief A text split at its line breaks (CR LF, a lone CR or a lone LF); empty parts are kept,
/// the one after a final break as well.
QStringList SplitCadAnswerLines(const QString &aText);
/// \brief The items as a file of one item a line, each ended by CR LF (the reverse of
/// SplitCadAnswerLines, whose last, empty part the final break gives), written into room taken
/// once: a transfer's lists hold a line per element.
QString JoinCadAnswerLines(const QStringList &aLines);
/// \brief Deletes an answer file when it exists; logs, under the routine's name, when it stays.
void RemoveCadAnswerFile(const QString &aPath, const QString &aRoutine);
/// \brief A fresh stem (a full path without extension) for a routine's answer files; empty, logged
/// under the routine's name, when none can be made.
QString CadAnswerFileStem(const QString &aRoutine);
/// \brief The number an answer line holds (blanks and double quotes around it allowed); false for
/// a line without any digit or with anything else, which a lenient reading would take as 0: a
/// half-written answer never gives a point at the origin.
bool CadAnswerNumber(const QString &aLine, double &aValue);

/// \brief The LISP folder RunLispProgram writes into: "lisp/" inside the user's private temporary
/// folder, created with owner-only rights; empty (with the reason logged) when it cannot be had.
QString CadLispFolder();

/// \brief Shows a text on the CAD program's command line: MicroStation (2) over automation its
/// command and prompt fields ("@" leaves a field as it is); the AutoCAD family (12, 21) the
/// document's Utility.Prompt of "command: prompt" (either alone when the other is empty).
int ShowCadPrompt(const QString &aCommand, const QString &aPrompt);

/// \brief Runs a MicroStation BASIC macro (lines "Sub main" .. "End Sub") from the fixed file
/// "rvxustnc.bas" of the temporary folder. With aWait and a last line "End Sub", the macro is
/// made to write a completion marker and the link waits for it (WaitForFile with aInfo, aOptions,
/// aLimit, aInfo2); a failed wait leaves the break marker "rvxustnc.bab", which the code inside
/// the CAD program watches. With aWait and another last line the link waits until MicroStation
/// is idle. 0 on MicroStation CONNECT (product version 10 and later: no BASIC macros), when the
/// old files cannot be cleared or the macro cannot be written or sent; -100 on other platforms.
int RunUstnBasicMacro(const QStringList &aLines, bool aWait, const QString &aInfo, int aOptions, int aLimit,
                      const QString &aInfo2);
/// \brief A waited run whose waiting window offers to abort after 12 seconds.
int RunUstnBasicMacroWithInfo(const QStringList &aLines);
/// \brief RunUstnBasicMacroWithInfo of the collected lines (UstnMacroLines).
int RunCollectedUstnMacro();
/// \brief The collected lines run without waiting.
int RunCollectedUstnMacroNoWait();

/// \brief Waits until MicroStation has run everything sent before: a fresh macro of its own
/// (unique name) writes a marker when MicroStation comes to it; 1 when the marker came, 0 when
/// the wait was aborted; -100 on platforms other than 1 and 2. Both files go afterwards.
int WaitForUstnIdle();

/// \brief Runs a macro of the link's VBA project (CadVbaProjectFile): load, run, unload, in the
/// form of the platform and product. 0 when VBA is off, or the project path or macro name cannot
/// go into a key-in; -100 on platforms without VBA.
int RunCadVbaMacro(const QString &aMacroName);
