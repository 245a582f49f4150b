/*
 * Plays a subset of AutoLISP and of the AutoCAD command line against the drawing held by a
 * TDocumentCadHost. Registration gives the host recognisers that check a form without running it;
 * an accepted form is run later by TLispRun. LISP variables live in the host, while selection
 * sets, made objects, recognised defuns and a half-answered command live in one TLispProgramsState
 * shared by the registered closures. Typed lines and (command ...) calls feed the same
 * TTypedCommandLine, so either can continue a command the other began. The evaluator indexes into
 * a form's items relying on the recogniser's checks, and its ELispRunError becomes a trace line
 * and a false result where the host calls in.
 */
#include "CadHostLispPrograms.h"

#include "CadHostTrace.h"
#include "CadModelDxfWriter.h"
#include "CadModelIntf.h"
#include "DocumentCadHost.h"
#include "InvariantNumbers.h"
#include "SysErrors.h"
#include "UserTempFolder.h"

#include <QMetaType>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <algorithm>
#include <optional>

// Named, so that the helpers stay apart from the other units' in a unity build.
namespace cadhostlisp {
namespace {

// ---------------------------------------------------------------------------------------------
// LISP values beyond atoms and lists. nil is an invalid QVariant (an empty list is nil too), T is
// true, numbers are int or double, strings QString, lists QVariantList.

/// An entity name: a model-space entity, the named-object dictionary, a dictionary in it, a
/// record of a dictionary, or an object entmakex made that no dictionary holds yet.
struct TLispEname {
    // The kind decides which of the fields below mean something; the others are left at their
    // defaults.
    enum class TKind { Entity, NamedObjects, Dictionary, Record, Made };
    TKind Kind = TKind::Entity;
    QString Handle;     ///< the entity's handle
    QString Dictionary; ///< the dictionary (Dictionary, Record)
    QString Record;     ///< the record's name (Record)
    int Made = 0;       ///< the made object's number (Made)

    // Comparing all the fields works for each kind because the ones a kind does not use keep their
    // default values on both sides.
    friend bool operator==(const TLispEname &a, const TLispEname &b)
    {
        return a.Kind == b.Kind && a.Handle == b.Handle && a.Dictionary == b.Dictionary && a.Record == b.Record &&
               a.Made == b.Made;
    }
};

/// A selection set: the number of the set the state keeps, so that ssadd changes it in place.
struct TLispPickSet {
    // Numbers are handed out from 1, so the default 0 names no set.
    int Id = 0;
    friend bool operator==(const TLispPickSet &a, const TLispPickSet &b) { return a.Id == b.Id; }
};

/// A dotted pair (code . value).
struct TLispPair {
    // Consing onto a list or onto nil gives a QVariantList instead of this type, so code that
    // reads groups has to accept both shapes: (8 . "0") is a pair, (10 1.0 2.0) is a list.
    QVariant Car;
    QVariant Cdr;
};

} // namespace
} // namespace cadhostlisp

// The macro has to stand at global scope and before the types are first put into a QVariant, which
// is why the two namespaces are closed above and opened again below.
Q_DECLARE_METATYPE(cadhostlisp::TLispEname)
Q_DECLARE_METATYPE(cadhostlisp::TLispPickSet)
Q_DECLARE_METATYPE(cadhostlisp::TLispPair)

namespace cadhostlisp {
namespace {

// AutoCAD keeps at most 128 selection sets; the objects entmakex made and no dictionary took are
// bounded likewise, so that a program run in a loop cannot make the host grow.
constexpr int MaxPickSets = 128;
// At this bound EntMakeX drops the oldest object and goes on, whereas a full table of selection
// sets fails the program once nothing can be collected.
constexpr int MaxMadeObjects = 1024;
// Calls of the programs' own functions within one another.
constexpr int MaxCallDepth = 100;
// Passes of one repeat loop.
constexpr int MaxRepeat = 1000000;

// The application id whose data undo back restores: the system's own.
const QString UndoAppId = QStringLiteral("ARVEX");

/// A failure of a running program (a wrong argument, a missing function): the program stops.
class ELispRunError : public Exception
{
public:
    using Exception::Exception;
};

// Nil has two shapes, an invalid value and an empty list, so test with this function and not with
// isValid() alone.
bool IsNil(const QVariant &aValue)
{
    return !aValue.isValid() || (aValue.metaType().id() == QMetaType::QVariantList && aValue.toList().isEmpty());
}

// False must become an invalid value: a QVariant holding false is valid and IsNil would take it
// for true.
QVariant LispBool(bool aValue)
{
    return aValue ? QVariant(true) : QVariant();
}

// An exact type test without conversion. It has to come before value<T>(), which silently gives a
// default T when the variant holds something else.
template <class T>
bool Holds(const QVariant &aValue)
{
    return aValue.metaType() == QMetaType::fromType<T>();
}

bool IsList(const QVariant &aValue)
{
    return aValue.metaType().id() == QMetaType::QVariantList;
}

// Where a function needs a whole number the callers test for QMetaType::Int themselves, as REPEAT
// and NTH do; this test lets reals through.
bool IsNumber(const QVariant &aValue)
{
    const int id = aValue.metaType().id();
    return id == QMetaType::Int || id == QMetaType::Double || id == QMetaType::LongLong;
}

QVariant Ename(const TLispEname &aEname)
{
    return QVariant::fromValue(aEname);
}

// Makes the name without looking the handle up; HANDENT does that first.
QVariant EntityEname(const QString &aHandle)
{
    TLispEname e;
    e.Kind = TLispEname::TKind::Entity;
    e.Handle = aHandle;
    return Ename(e);
}

QVariant Pair(const QVariant &aCar, const QVariant &aCdr)
{
    return QVariant::fromValue(TLispPair{aCar, aCdr});
}

// Structural equality behind ASSOC, SUBST and "=". The order of the tests matters: nil comes first
// so that an empty list equals an invalid value, and numbers come before the type comparison so
// that 1 equals 1.0.
bool LispEqual(const QVariant &a, const QVariant &b)
{
    if (IsNil(a) || IsNil(b))
        return IsNil(a) && IsNil(b);
    if (IsNumber(a) && IsNumber(b))
        return a.toDouble() == b.toDouble();
    if (Holds<TLispPair>(a) && Holds<TLispPair>(b)) {
        const TLispPair pa = a.value<TLispPair>();
        const TLispPair pb = b.value<TLispPair>();
        return LispEqual(pa.Car, pb.Car) && LispEqual(pa.Cdr, pb.Cdr);
    }
    if (Holds<TLispEname>(a) && Holds<TLispEname>(b))
        return a.value<TLispEname>() == b.value<TLispEname>();
    if (Holds<TLispPickSet>(a) && Holds<TLispPickSet>(b))
        return a.value<TLispPickSet>() == b.value<TLispPickSet>();
    // Lists are equal when they have the same length and equal items at each position, with the
    // same loose number rule applied inside.
    if (IsList(a) && IsList(b)) {
        const QVariantList la = a.toList();
        const QVariantList lb = b.toList();
        if (la.size() != lb.size())
            return false;
        for (qsizetype i = 0; i < la.size(); ++i)
            if (!LispEqual(la.at(i), lb.at(i)))
                return false;
        return true;
    }
    // Texts, T and mismatched kinds arrive here. Requiring the same type keeps T apart from the
    // number 1, whatever conversion QVariant's own comparison would apply.
    if (a.metaType() != b.metaType())
        return false;
    return a == b;
}

// A value as the error messages show it.
QString LispShow(const QVariant &aValue)
{
    if (IsNil(aValue))
        return QStringLiteral("nil");
    if (Holds<TLispEname>(aValue)) {
        const TLispEname e = aValue.value<TLispEname>();
        // Record is filled for a dictionary's record only, so a dictionary or a made object shows
        // nothing after the colon.
        return QStringLiteral("<Entity name: %1>").arg(e.Kind == TLispEname::TKind::Entity ? e.Handle : e.Record);
    }
    if (Holds<TLispPickSet>(aValue))
        return QStringLiteral("<Selection set: %1>").arg(aValue.value<TLispPickSet>().Id);
    if (Holds<TLispPair>(aValue)) {
        const TLispPair p = aValue.value<TLispPair>();
        return QLatin1Char('(') + LispShow(p.Car) + QStringLiteral(" . ") + LispShow(p.Cdr) + QLatin1Char(')');
    }
    if (IsList(aValue)) {
        QStringList items;
        for (const QVariant &item : aValue.toList())
            items << LispShow(item);
        return QLatin1Char('(') + items.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    if (aValue.metaType().id() == QMetaType::QString)
        return CadHostQuote(aValue.toString());
    // LispBool and AtomValue make no false, so a bool is shown as T without looking at it.
    if (aValue.metaType().id() == QMetaType::Bool)
        return QStringLiteral("T");
    if (aValue.metaType().id() == QMetaType::Double)
        return InvariantFloatToStr(aValue.toDouble());
    return aValue.toString();
}

// Being noreturn, it lets callers go on to read the value after a failed check without an else.
// (handent nil) ends here as "bad argument type: stringp nil". The shown value is cut at 200
// characters so that a long list does not swamp the trace, and the two-argument arg() leaves a
// "%1" inside the value alone.
[[noreturn]] void BadArgument(const char *aType, const QVariant &aValue)
{
    throw ELispRunError(QStringLiteral("bad argument type: %1 %2").arg(QLatin1String(aType), LispShow(aValue).left(200)));
}

// A number as read: an integer when it is one, else a real; the text was read as a number already.
QVariant NumberValue(const QString &aText)
{
    // "8" becomes the int 8 and "8.0" the real 8.0. A whole number outside the int range, such as
    // 3000000000, fails toInt and so becomes a real too.
    bool ok = false;
    const int integer = aText.toInt(&ok);
    if (ok)
        return integer;
    try {
        return InvariantStrToFloat(aText);
    } catch (const Exception &) {
        throw ELispRunError(QStringLiteral("bad number: ") + aText);
    }
}


// The DXF name of an entity's kind (group 0), as the drawing written to DXF names it.
QString DxfKindName(ICadModelEntity &aEntity)
{
    // EntGet and EntMod use this name to decide whether (10 x y) groups stand for the entity's
    // vertices, so changing a polyline's answer here changes what entmod may move.
    switch (aEntity.Get_EntityType()) {
    case cmePolyline:
    case cmePolyarc: {
        if (TCadModelDxfWriter::IsMultiLineStyleName(aEntity.Get_Linetype()))
            return QStringLiteral("MLINE");
        auto *vertices = dynamic_cast<ICadModelVertexListEntity *>(&aEntity);
        if (vertices) {
            const int n = vertices->Get_VertexCount();
            // One vertex at another height than the first is enough: heights 0, 0, 5 give
            // POLYLINE, while 5, 5, 5 give LWPOLYLINE. With fewer than two vertices the loop does
            // not run and the answer is LWPOLYLINE.
            for (int i = 1; i < n; ++i)
                if (vertices->Get_Vertex(i).Z != vertices->Get_Vertex(0).Z)
                    return QStringLiteral("POLYLINE");
        }
        return QStringLiteral("LWPOLYLINE");
    }
    case cmeText:
        return QStringLiteral("TEXT");
    case cmeSymbol:
        return QStringLiteral("INSERT");
    case cmeCircle:
        return QStringLiteral("CIRCLE");
    case cmeArc:
        return QStringLiteral("ARC");
    case cmeEllipse:
        return QStringLiteral("ELLIPSE");
    case cmePoint:
        return QStringLiteral("POINT");
    default:
        return QStringLiteral("UNKNOWN");
    }
}

// Entities an explode made have no handle yet: each gets the next one above the drawing's
// highest, as AutoCAD gives new entities handles of their own.
void GiveHandles(TDocumentCadHost &aHost)
{
    // Handles are hexadecimal texts. The first loop finds the highest value and passes over any
    // text that is not a hexadecimal number; with "2F" as the highest, the next new entity gets
    // "30".
    const std::shared_ptr<ICadModelEntities> space = aHost.Drawing()->Get_ModelSpace();
    quint64 highest = 0;
    for (const QString &handle : aHost.EntityHandles()) {
        bool ok = false;
        const quint64 value = handle.toULongLong(&ok, 16);
        if (ok)
            highest = std::max(highest, value);
    }
    // Only entities without a handle are touched. The new text is upper case because HANDENT turns
    // the handle it is given into upper case before looking it up.
    for (int i = 0; i < space->Get_Count(); ++i)
        if (const auto object = space->ItemObj(i); object && object->Get_Handle().isEmpty())
            object->Set_Handle(QString::number(++highest, 16).toUpper());
}

// Both conditions are needed: the drawing holds a multiline as a polyline whose linetype is a
// multiline style name. It agrees with the MLINE answer of DxfKindName.
bool IsMultiLine(ICadModelEntity &aEntity)
{
    return (aEntity.Get_EntityType() == cmePolyline || aEntity.Get_EntityType() == cmePolyarc) &&
           TCadModelDxfWriter::IsMultiLineStyleName(aEntity.Get_Linetype());
}

// ---------------------------------------------------------------------------------------------
// The commands typed on the command line (and given by the programs' (command ...) calls)

/// One answer to the command line: a word, a selection set, or an Enter (an empty word).
struct TTypedToken {
    // Empty when Selection is set, so a handler looks at Selection first; otherwise a given
    // selection would pass for an Enter.
    QString Text;
    std::optional<QStringList> Selection;
};

// Reads "10,20" as (10, 20, 0) and "10,20,5" with its height. A lone "10" is no point, which
// leaves it free to be a zoom height, and one bad part, as in "1,,3", refuses the whole text.
std::optional<TCadPoint3D> ParseTypedPoint(const QString &aText)
{
    const QStringList parts = aText.split(QLatin1Char(','));
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    const std::optional<double> x = CadHostTypedNumber(parts.at(0));
    const std::optional<double> y = CadHostTypedNumber(parts.at(1));
    const std::optional<double> z = parts.size() == 3 ? CadHostTypedNumber(parts.at(2)) : std::optional<double>(0.0);
    if (!x || !y || !z)
        return std::nullopt;
    return TCadPoint3D{*x, *y, *z};
}

QString PointText(const TCadPoint3D &aPoint)
{
    return InvariantFloatToStr(aPoint.X) + QLatin1Char(',') + InvariantFloatToStr(aPoint.Y) + QLatin1Char(',') +
           InvariantFloatToStr(aPoint.Z);
}

// A command's or an option's word without the "_" (English name), "." (built-in command) and "'"
// (transparent use) in front, upper case.
QString OptionWord(const QString &aText)
{
    // The marks are stripped in a loop, so they may come in any order and number: "'_.zoom" gives
    // "ZOOM".
    QString word = aText.trimmed().toUpper();
    while (word.startsWith(QLatin1Char('_')) || word.startsWith(QLatin1Char('.')) || word.startsWith(QLatin1Char('\'')))
        word.remove(0, 1);
    return word;
}

// A state machine fed one answer at a time. An empty FCommand means that no command runs, and
// FStep counts within the running command. Each handler calls Reset itself once its command has
// ended, so a handler that forgets to would swallow the answers that follow. Undo marks are not
// part of a command and outlive it.
class TTypedCommandLine
{
public:
    /// A typed line: true when taken (a command of ours runs or starts, or one waits for it).
    bool TakeLine(TDocumentCadHost &aHost, const QString &aLine)
    {
        // An empty line is an Enter. It is taken only while a command waits, and that is read
        // before Feed, since the Enter may end the command and the line would then be reported as
        // not taken.
        if (aLine.isEmpty()) {
            const bool busy = Busy();
            if (busy)
                Feed(aHost, {});
            return busy;
        }
        // "C:NAME" at nanoCAD's LISP prompt ("LSP", "E") calls the command function NAME.
        static const QRegularExpression lispCommand(QStringLiteral("^C:[A-Za-z0-9_:\\-]+$"));
        // While a command waits, the same text is an answer to it and not a call. The pattern
        // allows name characters only, so the line put in brackets is a single call without
        // arguments. The line counts as taken even when the function fails.
        if (!Busy() && lispCommand.match(aLine).hasMatch() && aHost.DefinedLispFunctions().contains(aLine.toUpper())) {
            aHost.RunLispProgram(QLatin1Char('(') + aLine + QLatin1Char(')'));
            return true;
        }
        const QStringList words = CadHostTypedWords(aLine);
        if (words.isEmpty())
            return false;
        // Only the first word decides whether the line is ours. The later words are answers, or
        // start another command once the first has ended: "undo mark zoom w 0,0 10,5" sets a mark
        // and then zooms.
        if (!Busy() && !Starts(words.front()))
            return false;
        // No Enter is added after the last word, so "change l" still waits for the empty line that
        // closes its selection.
        for (const QString &word : words)
            Feed(aHost, {word, std::nullopt});
        return true;
    }

    /// One answer, as the programs' (command ...) calls give them.
    void Feed(TDocumentCadHost &aHost, const TTypedToken &aToken)
    {
        // Without a running command the token is a command name and goes to Start; otherwise the
        // handler of FCommand takes it and moves FStep on.
        if (!Busy()) {
            Start(aHost, aToken);
            return;
        }
        // The stripped, upper-case word serves for options only. Values such as a file path or a
        // layer name are taken from the token's own text, which the stripping would damage.
        const QString option = OptionWord(aToken.Text);
        if (FCommand == QLatin1String("UNDO"))
            Undo(aHost, option);
        else if (FCommand == QLatin1String("ZOOM"))
            Zoom(aHost, aToken, option);
        else if (FCommand == QLatin1String("FILEOPEN"))
            FileOpen(aHost, aToken.Text);
        else if (FCommand == QLatin1String("EXPLODE"))
            Explode(aHost, aToken, option);
        else if (FCommand == QLatin1String("CHANGE"))
            Change(aHost, aToken, option);
        else
            Reset();
    }

    // FCorner may stay as it is because Zoom writes it before reading it. FUndoMarks has to stay,
    // since a later UNDO goes back to it.
    void Reset()
    {
        FCommand.clear();
        FStep = 0;
        FSelection.clear();
        FProperty.clear();
    }

    bool Busy() const { return !FCommand.isEmpty(); }

private:
    // Also true for a point, so that Start can trace it, although a point starts no command. Start
    // relies on this list: a name added here without a branch there or in Feed becomes a command
    // that Feed drops at its next answer.
    static bool Starts(const QString &aWord)
    {
        static const QSet<QString> commands{QStringLiteral("UNDO"),     QStringLiteral("ZOOM"),
                                            QStringLiteral("FILEOPEN"), QStringLiteral("EXPLODE"),
                                            QStringLiteral("CHANGE"),   QStringLiteral("AI_DESELECT"),
                                            QStringLiteral("QSAVE"),    QStringLiteral("CLOSE")};
        return commands.contains(OptionWord(aWord)) || ParseTypedPoint(aWord).has_value();
    }

    // Nothing that arrives while no command runs is an error for the program: a stray selection,
    // point or unknown word is traced and dropped, and an Enter repeats no earlier command.
    void Start(TDocumentCadHost &aHost, const TTypedToken &aToken)
    {
        if (aToken.Selection) {
            aHost.TraceEvent(QStringLiteral("selection given to no command"));
            return;
        }
        if (aToken.Text.isEmpty())
            return;
        if (const std::optional<TCadPoint3D> point = ParseTypedPoint(aToken.Text)) {
            // A point for whatever command runs in the CAD program; the host plays none that takes one.
            aHost.TraceEvent(QStringLiteral("point ") + PointText(*point));
            return;
        }
        const QString name = OptionWord(aToken.Text);
        if (!Starts(name)) {
            aHost.TraceEvent(QStringLiteral("unknown command ") + CadHostQuote(aToken.Text));
            return;
        }
        aHost.TraceEvent(QStringLiteral("command ") + name);
        // These three commands finish here and leave FCommand empty; the others in the list wait
        // for answers.
        if (name == QLatin1String("AI_DESELECT")) {
            aHost.SetPickFirstSelection({});
            aHost.TraceEvent(QStringLiteral("selection cleared"));
        } else if (name == QLatin1String("QSAVE")) {
            QSave(aHost);
        } else if (name == QLatin1String("CLOSE")) {
            aHost.NewDrawing();
            // The marks hold copies of the closed drawing's entities, which an undo back would
            // otherwise put into the new one.
            FUndoMarks.clear();
            aHost.TraceEvent(QStringLiteral("drawing closed"));
        } else {
            FCommand = name;
            FStep = 0;
        }
    }

    // Marks form a stack: after two marks, the first BACK returns to the second mark and the next
    // BACK to the first. One option ends the command, known or not.
    void Undo(TDocumentCadHost &aHost, const QString &aOption)
    {
        if (aOption == QLatin1String("MARK") || aOption == QLatin1String("M")) {
            FUndoMarks.push_back(Snapshot(aHost));
            aHost.TraceEvent(QStringLiteral("undo mark"));
        } else if (aOption == QLatin1String("BACK") || aOption == QLatin1String("B")) {
            if (FUndoMarks.empty()) {
                aHost.TraceEvent(QStringLiteral("undo back: no mark"));
            } else {
                // Restore works on a reference to the last mark, so the mark may be dropped only
                // afterwards.
                Restore(aHost, FUndoMarks.back());
                FUndoMarks.pop_back();
                aHost.TraceEvent(QStringLiteral("undo back"));
            }
        } else {
            aHost.TraceEvent(QStringLiteral("undo option ") + CadHostQuote(aOption));
        }
        Reset();
    }

    // The window form goes through steps 0, 1 and 2: "W", "0,0", "10,5" ends in ZoomViewTo(0, 0,
    // 10, 5). The centre form goes through 0, 3 and 4: "C", a point, a height. Anything unreadable
    // on the way is traced and ends the command, so the tokens after it are taken as new commands.
    void Zoom(TDocumentCadHost &aHost, const TTypedToken &aToken, const QString &aOption)
    {
        enum { Option = 0, FirstCorner = 1, SecondCorner = 2, Centre = 3, Height = 4 };
        if (FStep == Option) {
            if (aOption == QLatin1String("W") || aOption == QLatin1String("WINDOW")) {
                FStep = FirstCorner;
                return;
            }
            if (aOption == QLatin1String("C") || aOption == QLatin1String("CENTER")) {
                FStep = Centre;
                return;
            }
            aHost.TraceEvent(QStringLiteral("zoom option ") + CadHostQuote(aOption));
            Reset();
            return;
        }
        // The height has to be handled before the point is parsed, because a plain number or an
        // Enter is no point and would be refused.
        if (FStep == Height) {
            ZoomCentre(aHost, aToken.Text);
            return;
        }
        const std::optional<TCadPoint3D> point = ParseTypedPoint(aToken.Text);
        if (!point) {
            aHost.TraceEvent((FStep == Centre ? QStringLiteral("zoom centre: no point in ")
                                              : QStringLiteral("zoom window: no point in ")) +
                             CadHostQuote(aToken.Text));
            Reset();
            return;
        }
        // Both forms keep their first point in FCorner; the step it was read in decides whether a
        // height or a second corner comes next.
        if (FStep == FirstCorner || FStep == Centre) {
            FCorner = *point;
            FStep = FStep == Centre ? Height : SecondCorner;
            return;
        }
        const TCadPoint3D &a = FCorner;
        const TCadPoint3D &b = *point;
        // A window of no size (the same point twice: how the link centres nanoCAD's view) centres
        // the view there and keeps its height.
        if (a.X == b.X && a.Y == b.Y)
            aHost.SetView(a.X, a.Y, aHost.View().Height);
        else
            aHost.ZoomViewTo(a.X, a.Y, b.X, b.Y);
        aHost.TraceEvent(QStringLiteral("zoom window ") + PointText(a) + QLatin1Char(' ') + PointText(b));
        Reset();
    }

    // Zoom centre's last answer: the height; Enter keeps the view's, "nX" divides it by n.
    void ZoomCentre(TDocumentCadHost &aHost, const QString &aAnswer)
    {
        // The centre is taken out and the command ended first, so that each way out of this method
        // leaves the command line free.
        const TCadPoint3D centre = FCorner;
        Reset();
        double height = aHost.View().Height;
        const QString answer = aAnswer.trimmed().toUpper();
        if (!answer.isEmpty()) {
            // With a view 50 high, "2X" gives 25, "20" gives 20 and an Enter leaves 50. "2XP" is
            // not read as a factor and is traced as no height. Zero and negative numbers are
            // refused below, which also keeps the division sound.
            const bool relative = answer.endsWith(QLatin1Char('X')) && !answer.endsWith(QLatin1String("XP"));
            const std::optional<double> number = CadHostTypedNumber(relative ? answer.chopped(1) : answer);
            if (!number || *number <= 0) {
                aHost.TraceEvent(QStringLiteral("zoom centre: no height in ") + CadHostQuote(aAnswer));
                return;
            }
            height = relative ? height / *number : *number;
        }
        aHost.SetView(centre.X, centre.Y, height);
        aHost.TraceEvent(QStringLiteral("zoom centre ") + PointText(centre) + QStringLiteral(" height ") +
                         InvariantFloatToStr(height));
    }

    // The path is the command's only answer, so the command ends before the drawing is opened,
    // whatever comes of it. The undo marks are dropped only after a successful open; when it
    // throws they are kept. A failure is traced and does not reach the program that gave the
    // command.
    void FileOpen(TDocumentCadHost &aHost, const QString &aPath)
    {
        Reset();
        try {
            aHost.OpenDrawing(aPath);
            FUndoMarks.clear();
            aHost.TraceEvent(QStringLiteral("drawing opened ") + CadHostQuote(aPath));
        } catch (const Exception &e) {
            aHost.TraceEvent(QStringLiteral("drawing not opened ") + CadHostQuote(aPath) + QStringLiteral(": ") +
                             e.Message());
        } catch (const std::exception &e) {
            aHost.TraceEvent(QStringLiteral("drawing not opened ") + CadHostQuote(aPath) + QStringLiteral(": ") +
                             QString::fromLocal8Bit(e.what()));
        }
    }

    static void QSave(TDocumentCadHost &aHost)
    {
        const QString file = aHost.DrawingFileName();
        // A drawing without a folder has no file to be saved to; the command does not ask for a
        // name and leaves the drawing unsaved.
        if (aHost.DrawingFolder().isEmpty()) {
            aHost.TraceEvent(QStringLiteral("drawing not saved: never saved"));
            return;
        }
        try {
            aHost.SaveDrawing(file);
            aHost.TraceEvent(QStringLiteral("drawing saved ") + CadHostQuote(file));
        } catch (const Exception &e) {
            aHost.TraceEvent(QStringLiteral("drawing not saved ") + CadHostQuote(file) + QStringLiteral(": ") + e.Message());
        } catch (const std::exception &e) {
            aHost.TraceEvent(QStringLiteral("drawing not saved ") + CadHostQuote(file) + QStringLiteral(": ") +
                             QString::fromLocal8Bit(e.what()));
        }
    }

    // The last entity is the last one in the order EntityHandles lists them. In an empty drawing
    // the answer is an empty text, which ExplodeEntity tests for.
    static QString LastHandle(TDocumentCadHost &aHost)
    {
        const QStringList handles = aHost.EntityHandles();
        return handles.isEmpty() ? QString() : handles.last();
    }

    // The handles are copied out of the token before the command ends. An Enter gives no handles
    // and ends it without a trace.
    void Explode(TDocumentCadHost &aHost, const TTypedToken &aToken, const QString &aOption)
    {
        QStringList handles;
        if (aToken.Selection)
            handles = *aToken.Selection;
        else if (aOption == QLatin1String("L") || aOption == QLatin1String("LAST"))
            handles << LastHandle(aHost);
        else if (!aToken.Text.isEmpty())
            aHost.TraceEvent(QStringLiteral("explode: no selection in ") + CadHostQuote(aToken.Text));
        // Exploding from a program takes one selection and ends, as typed it does as well here.
        Reset();
        for (const QString &handle : handles)
            ExplodeEntity(aHost, handle);
    }

    // A block reference goes through its own Explode and a polyline of three or more vertices is
    // cut up here. A two-vertex polyline is a single segment already, and a multiline is left
    // whole. What cannot be exploded, including a reference whose Explode answers false, reaches
    // the trace at the end unchanged.
    static void ExplodeEntity(TDocumentCadHost &aHost, const QString &aHandle)
    {
        const std::shared_ptr<ICadModelEntity> entity = aHandle.isEmpty() ? nullptr : aHost.EntityByHandle(aHandle);
        if (!entity) {
            aHost.TraceEvent(QStringLiteral("explode: nothing to explode"));
            return;
        }
        if (auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(entity)) {
            if (symbol->Explode(true)) {
                // The parts need handles at once, because selections, extended data and later
                // commands find entities by handle.
                GiveHandles(aHost);
                aHost.TraceEvent(QStringLiteral("explode ") + aHandle);
                return;
            }
        } else if (auto polyline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(entity);
                   polyline && !IsMultiLine(*entity) && polyline->Get_VertexCount() >= 3) {
            // A polyline becomes its segments, each with the polyline's properties.
            const int n = polyline->Get_VertexCount();
            // A closed polyline of four vertices has four segments, the last joining vertex 3 to
            // (3 + 1) % 4 = 0. An open one has three, and the remainder then changes nothing.
            const int segments = polyline->Get_Closed() ? n : n - 1;
            const std::shared_ptr<ICadModelEntities> space = aHost.Drawing()->Get_ModelSpace();
            for (int i = 0; i < segments; ++i) {
                const auto segment = space->Add3DPoly(
                    TCadPoint3DArray{polyline->Get_Vertex(i), polyline->Get_Vertex((i + 1) % n)});
                // The properties are read from the polyline, so it is deleted only after the loop.
                segment->CopyPropertiesFromEntity(entity);
            }
            entity->Delete();
            GiveHandles(aHost);
            aHost.TraceEvent(QStringLiteral("explode ") + aHandle);
            return;
        }
        aHost.TraceEvent(QStringLiteral("explode ") + aHandle + QStringLiteral(": cannot be exploded"));
    }

    // The dialogue is: selections until an Enter, then "P", then pairs of property and value until
    // an Enter. A set, "", "P", "LA", "WALLS", "" moves the step through 0, 1, 2, 3 and back to 2,
    // and then ends. Selections given one after the other add up.
    void Change(TDocumentCadHost &aHost, const TTypedToken &aToken, const QString &aOption)
    {
        enum { Select = 0, Mode = 1, Property = 2, Value = 3 };
        switch (FStep) {
        case Select:
            if (aToken.Selection)
                FSelection << *aToken.Selection;
            else if (aOption == QLatin1String("L") || aOption == QLatin1String("LAST"))
                FSelection << LastHandle(aHost);
            else if (aToken.Text.isEmpty())
                FStep = Mode;
            else
                aHost.TraceEvent(QStringLiteral("change: no selection in ") + CadHostQuote(aToken.Text));
            // An Enter with nothing selected ends the command, as there is nothing to change.
            if (FStep == Mode && FSelection.isEmpty())
                Reset();
            return;
        case Mode:
            if (aOption == QLatin1String("P") || aOption == QLatin1String("PROPERTIES")) {
                FStep = Property;
                return;
            }
            aHost.TraceEvent(QStringLiteral("change: change point ") + CadHostQuote(aToken.Text));
            Reset();
            return;
        case Property:
            if (aToken.Text.isEmpty()) {
                Reset();
                return;
            }
            // The name is not checked here; an unknown property still takes its value, so the
            // dialogue stays in step, and ChangeProperty then traces it as not played.
            FProperty = aOption;
            FStep = Value;
            return;
        default:
            ChangeProperty(aHost, aToken.Text);
            FStep = Property;
            return;
        }
    }

    // Applies one value to each selected entity and passes over handles that no longer name one.
    // The selection is kept, so further property and value pairs work on the same entities.
    void ChangeProperty(TDocumentCadHost &aHost, const QString &aValue)
    {
        for (const QString &handle : std::as_const(FSelection)) {
            const std::shared_ptr<ICadModelEntity> entity = aHost.EntityByHandle(handle);
            if (!entity)
                continue;
            if (FProperty == QLatin1String("E") || FProperty == QLatin1String("ELEV")) {
                // The value is the same for all entities, so a bad number shows at the first one
                // found and the return leaves them all unchanged.
                const std::optional<double> number = CadHostTypedNumber(aValue);
                if (!number) {
                    aHost.TraceEvent(QStringLiteral("change: no elevation in ") + CadHostQuote(aValue));
                    return;
                }
                const double elevation = *number;
                SetElevation(*entity, elevation);
                aHost.TraceEvent(QStringLiteral("change ") + handle + QStringLiteral(" elevation ") +
                                 InvariantFloatToStr(elevation));
            } else if (FProperty == QLatin1String("LA") || FProperty == QLatin1String("LAYER")) {
                entity->Set_LayerName(aValue);
                aHost.TraceEvent(QStringLiteral("change ") + handle + QStringLiteral(" layer ") + CadHostQuote(aValue));
            } else {
                aHost.TraceEvent(QStringLiteral("change ") + handle + QStringLiteral(" property ") +
                                 CadHostQuote(FProperty) + QStringLiteral(" not played"));
            }
        }
    }

    // A vertex list is flattened to the one height, losing any differences between its vertices;
    // an entity with an insertion point has that moved. X and Y stay, and an entity of neither
    // sort is left as it is.
    static void SetElevation(ICadModelEntity &aEntity, double aElevation)
    {
        if (auto *vertices = dynamic_cast<ICadModelVertexListEntity *>(&aEntity)) {
            for (int i = 0; i < vertices->Get_VertexCount(); ++i) {
                TCadPoint3D v = vertices->Get_Vertex(i);
                v.Z = aElevation;
                vertices->Set_Vertex(i, v);
            }
        } else if (auto *placed = dynamic_cast<ICadModelInsertionPointEntity *>(&aEntity)) {
            TCadPoint3D p = placed->Get_InsertionPoint();
            p.Z = aElevation;
            placed->Set_InsertionPoint(p);
        }
    }

    // The drawing's entities at an undo mark: copies, with their handles, their "ARVEX" data and
    // the order of model space; undo back puts them back in place of what the drawing has then.
    // The data of other application ids stays as it is.
    struct TEntityCopy {
        QString Handle;
        std::shared_ptr<ICadModelEntity> Copy;
        // Without a value the entity had no such data at the mark, and Restore then removes what
        // it may have gained since.
        std::optional<TCadHostXData> XData;
    };
    using TSnapshot = std::vector<TEntityCopy>;

    // The entities are copied, so later changes to them do not reach the mark. The order of the
    // vector is the order in which Restore adds them again.
    static TSnapshot Snapshot(TDocumentCadHost &aHost)
    {
        TSnapshot snapshot;
        for (const QString &handle : aHost.EntityHandles())
            if (const std::shared_ptr<ICadModelEntity> entity = aHost.EntityByHandle(handle))
                snapshot.push_back({handle, entity->Copy(), aHost.EntityXData(handle, UndoAppId)});
        return snapshot;
    }

    // Replaces the whole of model space: entities made since the mark vanish and erased ones
    // return under their old handles.
    static void Restore(TDocumentCadHost &aHost, const TSnapshot &aSnapshot)
    {
        // The handles have to be listed before Clear, since the data of entities made after the
        // mark is found through them and has to go too.
        const QStringList before = aHost.EntityHandles();
        const std::shared_ptr<ICadModelEntities> space = aHost.Drawing()->Get_ModelSpace();
        space->Clear();
        for (const QString &handle : before)
            aHost.RemoveEntityXData(handle, UndoAppId);
        for (const TEntityCopy &item : aSnapshot) {
            // The mark's copy is copied once more, so the entity in the drawing and the one in the
            // snapshot stay separate. Its handle is set before the extended data, which is stored
            // by handle.
            const std::shared_ptr<ICadModelEntity> entity = item.Copy->Copy();
            entity->Set_Handle(item.Handle);
            space->AddObj(entity, true);
            if (item.XData)
                aHost.SetEntityXData(item.Handle, UndoAppId, *item.XData);
            else
                aHost.RemoveEntityXData(item.Handle, UndoAppId);
        }
        // Handles of entities that did not exist at the mark no longer resolve and are taken out
        // of the pick-first selection.
        QStringList selection = aHost.PickFirstSelection();
        selection.removeIf([&aHost](const QString &aHandle) { return !aHost.EntityByHandle(aHandle); });
        aHost.SetPickFirstSelection(selection);
    }

    QString FCommand;
    // The meaning comes from the enum inside the running command's handler; 0 is the first step in
    // each of them, which is what Start and Reset set.
    int FStep = 0;
    // The first corner of a zoom window, or the centre of a centred zoom.
    TCadPoint3D FCorner;
    QStringList FSelection;
    QString FProperty;
    // The newest mark is last. Opening or closing a drawing empties the list.
    std::vector<TSnapshot> FUndoMarks;
};

// ---------------------------------------------------------------------------------------------
// The programs' state and their evaluation

struct TLispProgramsState {
    // Holds handles, not entities. Erasing an entity does not take its handle out of a set, so a
    // reader has to check that the handle still resolves, as SSSETFIRST does.
    QHash<int, QStringList> PickSets; // by number
    int NextPickSet = 1;
    struct TMade {
        QString Kind; // "DICTIONARY" or "XRECORD"
        // The list exactly as entmakex got it, with the group 0 that gave the kind; RecordData
        // later leaves out what describes the object itself.
        QVariantList Groups;
    };
    // An object leaves the table when dictadd takes it, when entdel removes it or when the bound
    // pushes it out.
    QHash<int, TMade> Made; // by number
    int NextMade = 1;
    // Names are added when a set is assigned and checked only by CollectPickSets, so a name here
    // may by now hold something else.
    QSet<QString> PickSetHolders;         // the variables that were given a selection set
    // Filled when a defun is recognised, which is before it runs; Call therefore also asks the
    // host whether the function is defined.
    QHash<QString, TLispValue> Functions; // the defuns recognised, by upper-case name
    TTypedCommandLine Typed;
    // The names the program being recognised defines: its forms are asked about one by one.
    const TLispValue *DefinedIn = nullptr;
    size_t DefinedInSize = 0;
    QString DefinedInEnds; // the first and the last form's text: another program in the same place differs
    QSet<QString> Defined;
};

struct TArity {
    int Min;
    int Max; // -1: any
};

// The functions the link's programs call, with the argument counts they take.
const QHash<QString, TArity> &LispFunctions()
{
    // One table serves registration, the check of argument counts and, through that check, Call. A
    // name added here also needs its branch in Call; without one a form is accepted and then stops
    // with "no function definition". Where a count has a range, Call sees an argument that was
    // left out as nil.
    static const QHash<QString, TArity> functions{
        {QStringLiteral("HANDENT"), {1, 1}},      {QStringLiteral("ENTGET"), {1, 2}},
        {QStringLiteral("ENTMOD"), {1, 1}},       {QStringLiteral("ENTUPD"), {1, 1}},
        {QStringLiteral("ENTDEL"), {1, 1}},       {QStringLiteral("ENTMAKEX"), {1, 1}},
        {QStringLiteral("NAMEDOBJDICT"), {0, 0}}, {QStringLiteral("DICTSEARCH"), {2, 3}},
        {QStringLiteral("DICTADD"), {3, 3}},      {QStringLiteral("TBLSEARCH"), {2, 3}},
        {QStringLiteral("REGAPP"), {1, 1}},       {QStringLiteral("SSGET"), {1, 1}},
        {QStringLiteral("SSADD"), {0, 2}},        {QStringLiteral("SSSETFIRST"), {1, 2}},
        {QStringLiteral("CONS"), {2, 2}},         {QStringLiteral("CAR"), {1, 1}},
        {QStringLiteral("CDR"), {1, 1}},          {QStringLiteral("ASSOC"), {2, 2}},
        {QStringLiteral("SUBST"), {3, 3}},        {QStringLiteral("APPEND"), {0, -1}},
        {QStringLiteral("LIST"), {0, -1}},        {QStringLiteral("NULL"), {1, 1}},
        {QStringLiteral("NOT"), {1, 1}},          {QStringLiteral("COMMAND"), {1, -1}},
        {QStringLiteral("NTH"), {2, 2}},          {QStringLiteral("LENGTH"), {1, 1}},
        {QStringLiteral("1+"), {1, 1}},           {QStringLiteral("="), {1, -1}},
        {QStringLiteral("CADDR"), {1, 1}},        {QStringLiteral("CDDR"), {1, 1}},
    };
    return functions;
}

// Whether every call in the form is one the programs make, with an argument count it takes.
bool IsPlayableForm(const TLispValue &aForm, const QSet<QString> &aUserFunctions)
{
    // A check by structure alone: nothing is evaluated, and branches that may not be reached at
    // run time have to pass as well. Atoms and the empty list pass; a list that does not begin
    // with a name is refused. One form refused deep inside refuses the whole, so a program is not
    // begun and then found unplayable halfway.
    if (!aForm.IsList() || aForm.Items.empty())
        return true;
    const QString head = aForm.Head();
    if (head.isEmpty())
        return false;
    const auto args = [&aForm](size_t aFrom) {
        return std::vector<TLispValue>(aForm.Items.begin() + qsizetype(aFrom), aForm.Items.end());
    };
    const auto allPlayable = [&aUserFunctions](const std::vector<TLispValue> &aForms) {
        for (const TLispValue &form : aForms)
            if (!IsPlayableForm(form, aUserFunctions))
                return false;
        return true;
    };
    const size_t n = aForm.Items.size() - 1;
    // What is quoted is data, so its inside is not checked: '(foo 1) passes although there is no
    // foo.
    if (head == QLatin1String("QUOTE"))
        return n == 1;
    if (head == QLatin1String("SETQ")) {
        // Needs at least one complete pair of name and value. NIL and T are refused as names,
        // because Eval reads them as constants and would never see the assigned value.
        if (n == 0 || n % 2 != 0)
            return false;
        for (size_t i = 1; i < aForm.Items.size(); i += 2)
            if (aForm.Items.at(i).Kind != TLispValue::TKind::Symbol || aForm.Items.at(i).Text == QLatin1String("NIL") ||
                aForm.Items.at(i).Text == QLatin1String("T") || !IsPlayableForm(aForm.Items.at(i + 1), aUserFunctions))
                return false;
        return true;
    }
    if (head == QLatin1String("IF"))
        return (n == 2 || n == 3) && allPlayable(args(1));
    if (head == QLatin1String("PROGN"))
        return allPlayable(args(1));
    if (head == QLatin1String("REPEAT"))
        return n >= 1 && allPlayable(args(1));
    if (head == QLatin1String("COND")) {
        // A clause is not itself a call, so its items are checked one by one: in (T (entupd e))
        // the T is the test and the rest is the body.
        for (const TLispValue &clause : args(1))
            if (!clause.IsList() || clause.Items.empty() || !allPlayable(clause.Items))
                return false;
        return true;
    }
    if (head == QLatin1String("SSGET")) {
        // Only the pick-first selection: any other mode would ask the user.
        const QString mode = n == 1 && aForm.Items.at(1).IsString() ? aForm.Items.at(1).Text.toUpper() : QString();
        return mode == QLatin1String("_I") || mode == QLatin1String("I");
    }
    // The built-in functions are looked up before the programs' own, in the same order as in Call.
    if (const auto function = LispFunctions().constFind(head); function != LispFunctions().constEnd()) {
        if (int(n) < function->Min || (function->Max >= 0 && int(n) > function->Max))
            return false;
        return allPlayable(args(1));
    }
    // The number of arguments is not known to fit here; CallDefined compares it with the
    // parameters when the call is made.
    if (aUserFunctions.contains(head))
        return allPlayable(args(1));
    return false;
}

// The names a program defines with defun, so that its forms may call them before they run.
QSet<QString> ProgramFunctions(TLispProgramsState &aState, const std::vector<TLispValue> &aForms)
{
    // The forms' own names are gathered once per program, not once per form.
    const QString ends = aForms.empty() ? QString() : aForms.front().ToText() + QChar(0) + aForms.back().ToText();
    // The address and the size alone could match a later program stored in the same place, hence
    // the texts of both ends as well. An empty list, which DefunRecogniser passes, also resets the
    // cache, so the next form asked about gathers its program's names again.
    if (aState.DefinedIn != aForms.data() || aState.DefinedInSize != aForms.size() || aState.DefinedInEnds != ends) {
        aState.Defined.clear();
        for (const TLispValue &form : aForms)
            if (form.Head() == QLatin1String("DEFUN") && form.Items.size() >= 3 &&
                form.Items.at(1).Kind == TLispValue::TKind::Symbol)
                aState.Defined.insert(form.Items.at(1).Text);
        aState.DefinedIn = aForms.data();
        aState.DefinedInSize = aForms.size();
        aState.DefinedInEnds = ends;
    }
    // The functions recognised earlier are added each time, so a program may call what another one
    // defined before it.
    QSet<QString> names = aForms.empty() ? QSet<QString>() : aState.Defined;
    for (auto it = aState.Functions.cbegin(); it != aState.Functions.cend(); ++it)
        names.insert(it.key());
    return names;
}

// A defun's parameters and locals: (a b / c d).
bool ReadDefunParameters(const TLispValue &aList, QStringList &aParameters, QStringList &aLocals)
{
    // An empty parameter list can come as a list without items or as the symbol NIL; both mean no
    // parameters and no locals.
    if (!aList.IsList())
        return aList.IsSymbol("NIL");
    bool locals = false;
    for (const TLispValue &item : aList.Items) {
        if (item.Kind != TLispValue::TKind::Symbol)
            return false;
        // The names before the slash are parameters and those after it locals: (a b / c) gives a
        // and b, then c. A second slash or an item that is not a symbol refuses the defun.
        if (item.Text == QLatin1String("/")) {
            if (locals)
                return false;
            locals = true;
            continue;
        }
        (locals ? aLocals : aParameters) << item.Text;
    }
    return true;
}

// nil and T stand for themselves; any other symbol names a variable when evaluated.
bool IsConstantSymbol(const TLispValue &aForm)
{
    return aForm.Text == QLatin1String("NIL") || aForm.Text == QLatin1String("T");
}

// An atom as data: a number, a text, nil (no value), T (true), another symbol as its name.
QVariant AtomValue(const TLispValue &aForm)
{
    // A quoted symbol turns into a text with its name, so 'FOO and "FOO" are the same value
    // afterwards. Lists are handled by the callers before they come here.
    switch (aForm.Kind) {
    case TLispValue::TKind::Number:
        return NumberValue(aForm.Text);
    case TLispValue::TKind::String:
        return aForm.Text;
    case TLispValue::TKind::Symbol:
        if (aForm.Text == QLatin1String("NIL"))
            return {};
        if (aForm.Text == QLatin1String("T"))
            return true;
        return aForm.Text;
    case TLispValue::TKind::List:
        break;
    }
    return {};
}

// Evaluates forms that IsPlayableForm has accepted; the items.at() calls below depend on the
// counts checked there, so a form must not come here unchecked. Values are passed by value, and a
// list is not changed through another variable that holds it. Selection sets are the exception:
// the value is a number and the contents lie in the shared state.
class TLispRun
{
public:
    TLispRun(TDocumentCadHost &aHost, TLispProgramsState &aState) : FHost(aHost), FState(aState) {}

    QVariant Eval(const TLispValue &aForm)
    {
        // Variables are read from the host at each use, so a form sees what earlier forms, other
        // programs or the host itself have set.
        if (aForm.Kind == TLispValue::TKind::Symbol && !IsConstantSymbol(aForm))
            return FHost.LispVariable(aForm.Text);
        if (aForm.Kind != TLispValue::TKind::List)
            return AtomValue(aForm);
        if (aForm.Items.empty())
            return {};
        const QString head = aForm.Head();
        const std::vector<TLispValue> &items = aForm.Items;
        if (head == QLatin1String("QUOTE"))
            return Datum(items.at(1));
        if (head == QLatin1String("SETQ")) {
            QVariant value;
            // The pairs are worked off from left to right and a later one sees the earlier: (setq
            // a 1 b a) sets b to 1. The last value is the form's value.
            for (size_t i = 1; i + 1 < items.size(); i += 2) {
                value = Eval(items.at(i + 1));
                SetVariable(items.at(i).Text, value);
            }
            return value;
        }
        if (head == QLatin1String("IF")) {
            // Only the chosen branch is evaluated, so its side effects alone take place. This is
            // why the special forms have to come before the general call, which evaluates all its
            // arguments.
            if (!IsNil(Eval(items.at(1))))
                return Eval(items.at(2));
            return items.size() > 3 ? Eval(items.at(3)) : QVariant();
        }
        if (head == QLatin1String("PROGN")) {
            QVariant value;
            for (size_t i = 1; i < items.size(); ++i)
                value = Eval(items.at(i));
            return value;
        }
        if (head == QLatin1String("REPEAT")) {
            const QVariant count = Eval(items.at(1));
            // The count is evaluated once and has to be an int: 3.0 is refused. With zero or a
            // negative count the body is not run and the value is nil.
            if (count.metaType().id() != QMetaType::Int)
                BadArgument("fixnump", count);
            // A program's loop is bounded as the host's other resources are.
            if (count.toInt() > MaxRepeat)
                throw ELispRunError(QStringLiteral("repeat count too large"));
            QVariant value;
            for (int k = 0; k < count.toInt(); ++k)
                for (size_t i = 2; i < items.size(); ++i)
                    value = Eval(items.at(i));
            return value;
        }
        if (head == QLatin1String("COND")) {
            for (size_t i = 1; i < items.size(); ++i) {
                const TLispValue &clause = items.at(i);
                // The first clause whose test is not nil ends the search. A clause with a test and
                // no body gives the value of the test.
                QVariant value = Eval(clause.Items.front());
                if (IsNil(value))
                    continue;
                for (size_t k = 1; k < clause.Items.size(); ++k)
                    value = Eval(clause.Items.at(k));
                return value;
            }
            return {};
        }
        // The arguments are evaluated from left to right before the function is looked at; a name
        // that cannot be called fails only after their side effects.
        QVariantList args;
        for (size_t i = 1; i < items.size(); ++i)
            args << Eval(items.at(i));
        return Call(head, args);
    }

    /// A function the programs defined, with evaluated arguments; AutoCAD binds the parameters and
    /// locals for the call and gives the variables their values back after it.
    QVariant CallDefined(const TLispValue &aDefun, const QVariantList &aArgs)
    {
        // The guard stops endless recursion of a program before it can exhaust the host's own
        // stack. Until the restore function below exists, each way out has to take the level back
        // by hand.
        if (++FDepth > MaxCallDepth) {
            --FDepth;
            throw ELispRunError(QStringLiteral("calls nested too deep"));
        }
        QStringList parameters, locals;
        // The result can be ignored because DefunRecogniser has read the same list successfully
        // before it kept the defun.
        ReadDefunParameters(aDefun.Items.at(2), parameters, locals);
        if (aArgs.size() != parameters.size()) {
            --FDepth;
            throw ELispRunError(aArgs.size() < parameters.size() ? QStringLiteral("too few arguments")
                                                                  : QStringLiteral("too many arguments"));
        }
        // Variables are dynamically scoped: a called function sees its caller's parameters and
        // locals. All the old values are saved before the first is overwritten, so a name that
        // stands twice in the list still gets its value from before the call.
        QHash<QString, QVariant> saved;
        for (const QString &name : parameters + locals)
            saved.insert(name, FHost.LispVariable(name));
        // The arguments were evaluated before the call, so binding one parameter cannot change the
        // value meant for the next.
        for (qsizetype i = 0; i < parameters.size(); ++i)
            SetVariable(parameters.at(i), aArgs.at(i));
        // Locals begin as nil even when the caller has a variable of the same name with a value.
        for (const QString &name : std::as_const(locals))
            SetVariable(name, {});
        const auto restore = [this, &saved] {
            for (auto it = saved.cbegin(); it != saved.cend(); ++it)
                FHost.SetLispVariable(it.key(), it.value());
            --FDepth;
        };
        QVariant value;
        // Whatever is thrown, the caller's variables and the call depth are put back before it
        // goes on; in nested calls the innermost restores first, so the outermost values win in
        // the end.
        try {
            for (size_t i = 3; i < aDefun.Items.size(); ++i)
                value = Eval(aDefun.Items.at(i));
        } catch (...) {
            restore();
            throw;
        }
        restore();
        return value;
    }

private:
    // A variable given a selection set is noted here, which is how CollectPickSets knows the set
    // is still in use; assigning through the host directly would skip that. An empty list is
    // stored as an invalid value, so nil has one shape in the host.
    void SetVariable(const QString &aName, const QVariant &aValue)
    {
        if (Holds<TLispPickSet>(aValue))
            FState.PickSetHolders.insert(aName);
        FHost.SetLispVariable(aName, IsNil(aValue) ? QVariant() : aValue);
    }

    // A quoted form as data.
    QVariant Datum(const TLispValue &aForm)
    {
        if (aForm.Kind != TLispValue::TKind::List)
            return AtomValue(aForm);
        // Three items with a dot in the middle make a pair, so '(8 . "WALLS") has the same shape
        // as the groups EntGet builds; anything else becomes a list.
        if (aForm.Items.size() == 3 && aForm.Items.at(1).IsSymbol("."))
            return Pair(Datum(aForm.Items.at(0)), Datum(aForm.Items.at(2)));
        QVariantList list;
        for (const TLispValue &item : aForm.Items)
            list << Datum(item);
        return list.isEmpty() ? QVariant() : QVariant(list);
    }

    // Numbers are not turned into texts: a call such as (handent 25) fails with "stringp".
    static QString String(const QVariant &aValue)
    {
        if (aValue.metaType().id() != QMetaType::QString)
            BadArgument("stringp", aValue);
        return aValue.toString();
    }

    // Nil counts as an empty list, so optional arguments and empty results pass without a test by
    // the caller. A dotted pair is refused, which is why CAR and CDR look for one first.
    static QVariantList List(const QVariant &aValue)
    {
        if (IsNil(aValue))
            return {};
        if (!IsList(aValue))
            BadArgument("listp", aValue);
        return aValue.toList();
    }

    // Checks that it is a name, not what it names; the callers look at Kind themselves.
    static TLispEname EnameArg(const QVariant &aValue)
    {
        if (!Holds<TLispEname>(aValue))
            BadArgument("lentityp", aValue);
        return aValue.value<TLispEname>();
    }

    // The set also has to be in the table still: a value whose set was collected is refused like a
    // value of another type.
    int PickSetArg(const QVariant &aValue) const
    {
        if (!Holds<TLispPickSet>(aValue) || !FState.PickSets.contains(aValue.value<TLispPickSet>().Id))
            BadArgument("lselsetp", aValue);
        return aValue.value<TLispPickSet>().Id;
    }

    // The code is the first element of either shape, 8 in (8 . "0") and 10 in (10 1.0 2.0).
    // Without a value the item is no group: an atom, an empty list or one whose first element is
    // not an int.
    static std::optional<int> GroupCode(const QVariant &aItem)
    {
        QVariant car;
        if (Holds<TLispPair>(aItem))
            car = aItem.value<TLispPair>().Car;
        else if (IsList(aItem) && !aItem.toList().isEmpty())
            car = aItem.toList().front();
        if (car.metaType().id() != QMetaType::Int)
            return std::nullopt;
        return car.toInt();
    }

    // The item must have passed GroupCode before, because a list without elements has no first one
    // to remove. (8 . "0") gives "0" and (10 1.0 2.0) gives the list (1.0 2.0).
    static QVariant Rest(const QVariant &aItem)
    {
        if (Holds<TLispPair>(aItem))
            return aItem.value<TLispPair>().Cdr;
        QVariantList list = aItem.toList();
        list.removeFirst();
        return list.isEmpty() ? QVariant() : QVariant(list);
    }

    QVariant NewPickSet(const QStringList &aHandles)
    {
        if (FState.PickSets.size() >= MaxPickSets) {
            // Sets no variable holds any more are gone, as AutoCAD's collector frees them.
            CollectPickSets();
            if (FState.PickSets.size() >= MaxPickSets)
                throw ELispRunError(QStringLiteral("too many selection sets"));
        }
        // Numbers only count up and are not given again, so an old value whose set is gone fails
        // in PickSetArg and cannot name a newer set.
        const int id = FState.NextPickSet++;
        FState.PickSets.insert(id, aHandles);
        return QVariant::fromValue(TLispPickSet{id});
    }

    void CollectPickSets()
    {
        QSet<int> held;
        // The numbers are copied first because the last loop removes entries from the table
        // itself.
        for (auto it = FState.PickSets.cbegin(); it != FState.PickSets.cend(); ++it)
            held.insert(it.key());
        QSet<int> referenced;
        for (auto it = FState.PickSetHolders.begin(); it != FState.PickSetHolders.end();) {
            const QVariant value = FHost.LispVariable(*it);
            // The variable has been given something else since, so its name is forgotten; a later
            // assignment of a set through SetVariable notes it again.
            if (!Holds<TLispPickSet>(value)) {
                it = FState.PickSetHolders.erase(it);
                continue;
            }
            referenced.insert(value.value<TLispPickSet>().Id);
            ++it;
        }
        for (int id : std::as_const(held))
            if (!referenced.contains(id))
                FState.PickSets.remove(id);
    }

    // The entity a handle names for handent, entget, entmod and entupd: one of the model space,
    // or an attribute of one of its block references, as the program finds both by handle.
    std::shared_ptr<ICadModelEntity> LispEntity(const QString &aHandle) const
    {
        if (std::shared_ptr<ICadModelEntity> entity = FHost.EntityByHandle(aHandle))
            return entity;
        const std::shared_ptr<ICadModelDocument> drawing = FHost.Drawing();
        const std::shared_ptr<ICadModelEntities> modelSpace = drawing ? drawing->Get_ModelSpace() : nullptr;
        // Reached for a handle that is not an entity of model space itself: the attribute is found
        // by handle and then accepted only if its chain of owners leads back to model space.
        const std::shared_ptr<ICadModelBaseObject> object = modelSpace && !aHandle.isEmpty() ? modelSpace->HandleToObject(aHandle) : nullptr;
        ICadModelEntity *const entity = object ? object->QueryEntity() : nullptr;
        if (!entity)
            return nullptr;
        // An attribute is owned by its reference's attribute list, which the reference owns.
        const auto attributes = std::dynamic_pointer_cast<ICadModelBaseObject>(entity->Get_Owner());
        const auto reference = attributes ? std::dynamic_pointer_cast<ICadModelSymbolEntity>(attributes->Get_Owner()) : nullptr;
        // The reference has to lie in model space and the list has to be that reference's own.
        // Casting to a void pointer gives the address of the complete object, so two different
        // interface pointers to the same object compare equal.
        if (!reference || reference->Get_Owner().get() != static_cast<ICadModelInterface *>(modelSpace.get()) ||
            dynamic_cast<const void *>(reference->GetAttributes().get()) != dynamic_cast<const void *>(attributes.get()))
            return nullptr;
        // This shared pointer points to the entity interface but shares the ownership of the
        // object it belongs to; a plain pointer could outlive it.
        return std::shared_ptr<ICadModelEntity>(object, entity);
    }

    QVariant Call(const QString &aName, const QVariantList &aArgs)
    {
        // An optional argument that was left out reads as nil, the same as a nil given on purpose.
        const auto arg = [&aArgs](qsizetype i) { return i < aArgs.size() ? aArgs.at(i) : QVariant(); };
        if (aName == QLatin1String("HANDENT")) {
            // The name is made only if the handle resolves now. The entity may be erased later, so
            // the functions that take a name look it up again.
            const QString handle = String(arg(0)).trimmed().toUpper();
            return LispEntity(handle) ? EntityEname(handle) : QVariant();
        }
        if (aName == QLatin1String("ENTGET"))
            return EntGet(EnameArg(arg(0)), List(arg(1)));
        if (aName == QLatin1String("ENTMOD"))
            return EntMod(List(arg(0)));
        if (aName == QLatin1String("ENTUPD")) {
            const TLispEname e = EnameArg(arg(0));
            // Changes nothing in the drawing; the call is traced and answers the name it got, or
            // nil for an entity that is gone.
            if (e.Kind != TLispEname::TKind::Entity || !LispEntity(e.Handle))
                return {};
            FHost.TraceEvent(QStringLiteral("LISP entupd ") + e.Handle);
            return arg(0);
        }
        if (aName == QLatin1String("ENTDEL"))
            return EntDel(arg(0));
        if (aName == QLatin1String("ENTMAKEX"))
            return EntMakeX(List(arg(0)));
        if (aName == QLatin1String("NAMEDOBJDICT")) {
            TLispEname e;
            e.Kind = TLispEname::TKind::NamedObjects;
            return Ename(e);
        }
        if (aName == QLatin1String("DICTSEARCH"))
            return DictSearch(EnameArg(arg(0)), String(arg(1)));
        if (aName == QLatin1String("DICTADD"))
            return DictAdd(EnameArg(arg(0)), String(arg(1)), EnameArg(arg(2)));
        if (aName == QLatin1String("TBLSEARCH")) {
            const QString table = String(arg(0)).toUpper();
            const QString name = String(arg(1));
            // Of the symbol tables only the application ids are played; another table gives nil,
            // as does an id that was not registered. A third argument is accepted and not used.
            if (table != QLatin1String("APPID") || !FHost.IsAppIdRegistered(name))
                return {};
            return QVariantList{Pair(0, QStringLiteral("APPID")), Pair(2, name), Pair(70, 0)};
        }
        if (aName == QLatin1String("REGAPP"))
            return RegApp(String(arg(0)));
        if (aName == QLatin1String("SSGET")) {
            // Handles that no longer resolve are left out. If none is left the answer is nil and
            // not an empty set, which is what a program tests for.
            QStringList handles;
            for (const QString &handle : FHost.PickFirstSelection())
                if (FHost.EntityByHandle(handle))
                    handles << handle;
            return handles.isEmpty() ? QVariant() : NewPickSet(handles);
        }
        if (aName == QLatin1String("SSADD")) {
            // No argument makes an empty set, a name alone makes a new set of one, and a name with
            // a set adds to that set.
            if (aArgs.isEmpty())
                return NewPickSet({});
            const TLispEname e = EnameArg(arg(0));
            if (e.Kind != TLispEname::TKind::Entity)
                BadArgument("lentityp", arg(0));
            if (aArgs.size() < 2)
                return NewPickSet({e.Handle});
            const int id = PickSetArg(arg(1));
            QStringList &set = FState.PickSets[id];
            // The set is changed in the shared table, so each variable that holds its number sees
            // the addition. Adding an entity twice leaves it in once.
            if (!set.contains(e.Handle))
                set << e.Handle;
            return arg(1);
        }
        if (aName == QLatin1String("SSSETFIRST")) {
            // The selection comes from the second argument; the first is only handed back in the
            // result. With nil or no second argument the selection is cleared.
            QStringList handles;
            if (!IsNil(arg(1)))
                for (const QString &handle : FState.PickSets.value(PickSetArg(arg(1))))
                    if (FHost.EntityByHandle(handle))
                        handles << handle;
            FHost.SetPickFirstSelection(handles);
            FHost.TraceEvent(handles.isEmpty() ? QStringLiteral("selection cleared")
                                               : QStringLiteral("selection ") + handles.join(QLatin1Char(' ')));
            return QVariantList{arg(0), arg(1)};
        }
        if (aName == QLatin1String("CONS")) {
            // (cons 1 nil) gives the list (1), consing onto a list gives a longer list, and only
            // consing onto an atom gives a pair, as in (cons 8 "0").
            if (IsNil(arg(1)))
                return QVariantList{arg(0)};
            if (IsList(arg(1))) {
                QVariantList list = arg(1).toList();
                list.prepend(arg(0));
                return list;
            }
            return Pair(arg(0), arg(1));
        }
        if (aName == QLatin1String("CAR")) {
            if (Holds<TLispPair>(arg(0)))
                return arg(0).value<TLispPair>().Car;
            const QVariantList list = List(arg(0));
            return list.isEmpty() ? QVariant() : list.front();
        }
        if (aName == QLatin1String("CDR")) {
            if (Holds<TLispPair>(arg(0)))
                return arg(0).value<TLispPair>().Cdr;
            QVariantList list = List(arg(0));
            if (list.isEmpty())
                return {};
            list.removeFirst();
            return list.isEmpty() ? QVariant() : QVariant(list);
        }
        if (aName == QLatin1String("ASSOC")) {
            // Items without a first element are passed over. The first match is returned whole, so
            // with several (10 x y) groups a program gets the first vertex.
            for (const QVariant &item : List(arg(1))) {
                QVariant car;
                if (Holds<TLispPair>(item))
                    car = item.value<TLispPair>().Car;
                else if (IsList(item) && !item.toList().isEmpty())
                    car = item.toList().front();
                else
                    continue;
                if (LispEqual(car, arg(0)))
                    return item;
            }
            return {};
        }
        if (aName == QLatin1String("SUBST")) {
            QVariantList list = List(arg(2));
            // Each item equal to the old one is replaced, not just the first, and only at the top
            // level of the list.
            for (QVariant &item : list)
                if (LispEqual(item, arg(1)))
                    item = arg(0);
            return list.isEmpty() ? QVariant() : QVariant(list);
        }
        if (aName == QLatin1String("APPEND")) {
            QVariantList list;
            // List() returns a QVariantList, so the operator joins its elements to the result
            // instead of nesting it; nil parts add nothing.
            for (const QVariant &part : aArgs)
                list << List(part);
            return list.isEmpty() ? QVariant() : QVariant(list);
        }
        if (aName == QLatin1String("LIST"))
            return aArgs.isEmpty() ? QVariant() : QVariant(aArgs);
        if (aName == QLatin1String("NTH")) {
            if (arg(0).metaType().id() != QMetaType::Int)
                BadArgument("fixnump", arg(0));
            const QVariantList list = List(arg(1));
            const int i = arg(0).toInt();
            // Counts from 0. An index below 0 or past the end gives nil and is no error.
            return i >= 0 && i < list.size() ? list.at(i) : QVariant();
        }
        if (aName == QLatin1String("LENGTH"))
            return int(List(arg(0)).size());
        if (aName == QLatin1String("1+")) {
            if (!IsNumber(arg(0)))
                BadArgument("numberp", arg(0));
            // An int stays an int: (1+ 4) is 5 and (1+ 4.5) is 5.5. The result can thus be used
            // where a whole number is demanded, as in REPEAT.
            return arg(0).metaType().id() == QMetaType::Double ? QVariant(arg(0).toDouble() + 1) : QVariant(arg(0).toInt() + 1);
        }
        if (aName == QLatin1String("=")) {
            // Each argument is compared with the first one, and a single argument gives T. Texts
            // can be compared as well.
            for (qsizetype i = 1; i < aArgs.size(); ++i)
                if (!LispEqual(aArgs.at(0), aArgs.at(i)))
                    return {};
            return LispBool(true);
        }
        if (aName == QLatin1String("CADDR") || aName == QLatin1String("CDDR")) {
            QVariantList list = List(arg(0));
            // With two items or fewer there is neither a third one nor a rest. For (1 2 3 4) CADDR
            // gives 3 and CDDR gives (3 4).
            if (list.size() <= 2)
                return {};
            list.remove(0, 2);
            return aName == QLatin1String("CADDR") ? list.front() : QVariant(list);
        }
        if (aName == QLatin1String("NULL") || aName == QLatin1String("NOT"))
            return LispBool(IsNil(arg(0)));
        if (aName == QLatin1String("COMMAND")) {
            // Each argument is one answer to the command line. All were evaluated before the first
            // is fed. A command that still waits at the end stays open, and the next call or typed
            // line continues it.
            for (const QVariant &value : aArgs)
                FState.Typed.Feed(FHost, CommandToken(value));
            return {};
        }
        // Both conditions are needed: the body was recognised here and the host still counts the
        // name as defined.
        if (const auto defun = FState.Functions.constFind(aName);
            defun != FState.Functions.constEnd() && FHost.DefinedLispFunctions().contains(aName))
            return CallDefined(defun.value(), aArgs);
        throw ELispRunError(QStringLiteral("no function definition: ") + aName);
    }

    // A set or an entity name becomes a selection, anything else the text a user would type. Nil,
    // lists and names of other objects are refused and stop the program, after the arguments
    // before them have been fed.
    TTypedToken CommandToken(const QVariant &aValue) const
    {
        if (Holds<TLispPickSet>(aValue))
            return {QString(), FState.PickSets.value(PickSetArg(aValue))};
        if (Holds<TLispEname>(aValue) && aValue.value<TLispEname>().Kind == TLispEname::TKind::Entity)
            return {QString(), QStringList{aValue.value<TLispEname>().Handle}};
        if (aValue.metaType().id() == QMetaType::QString)
            return {aValue.toString(), std::nullopt};
        if (aValue.metaType().id() == QMetaType::Int)
            return {QString::number(aValue.toInt()), std::nullopt};
        if (aValue.metaType().id() == QMetaType::Double)
            return {InvariantFloatToStr(aValue.toDouble()), std::nullopt};
        BadArgument("command input", aValue);
    }

    // Builds the group list a program reads with ASSOC, and gives nil when the named object is
    // gone. The leading -1 group carries the name; EntMod finds its target by it when the program
    // hands a changed list back.
    QVariant EntGet(const TLispEname &aEname, const QVariantList &aApps)
    {
        QVariantList list{Pair(-1, Ename(aEname))};
        switch (aEname.Kind) {
        case TLispEname::TKind::Entity: {
            const std::shared_ptr<ICadModelEntity> entity = LispEntity(aEname.Handle);
            if (!entity)
                return {};
            list << Pair(0, DxfKindName(*entity)) << Pair(5, aEname.Handle) << Pair(100, QStringLiteral("AcDbEntity"))
                 << Pair(8, entity->Get_LayerName());
            const QString linetype = entity->Get_Linetype();
            // The linetype group appears only when the entity has one of its own, so its absence
            // tells a program "by layer".
            if (!linetype.isEmpty() && linetype.compare(QLatin1String("BYLAYER"), Qt::CaseInsensitive) != 0)
                list << Pair(6, linetype);
            // AutoCAD leaves the colour out for "by layer".
            const int color = entity->Get_Color();
            // 256 stands for "by layer" and is left out, while 0 is a colour of its own and stays
            // in.
            if (color >= 0 && color != 256)
                list << Pair(62, color);
            if (auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(entity))
                list << Pair(1, text->Get_TextString()) << Pair(40, text->Get_Height());
            else if (DxfKindName(*entity) == QLatin1String("LWPOLYLINE"))
                // A lightweight polyline's vertices: one (10 x y) group each.
                if (auto vertices = std::dynamic_pointer_cast<ICadModelVertexListEntity>(entity))
                    for (int i = 0; i < vertices->Get_VertexCount(); ++i) {
                        const TCadPoint3D p = vertices->Get_Vertex(i);
                        // The inner list is wrapped in a QVariant so that it goes in as one group;
                        // given bare, its three numbers would be joined to the outer list.
                        list << QVariant(QVariantList{10, p.X, p.Y});
                    }
            if (IsMultiLine(*entity))
                list << Pair(40, 1.0); // the drawing keeps no multiline scale: the default
            QVariantList xdata;
            // Only the applications asked for are looked up, and one without data is left out. The
            // result has the form (-3 ("APP" (1000 . "text") ...)), and there is no -3 group when
            // nothing was found.
            for (const QVariant &app : aApps) {
                const QString appId = app.toString();
                const std::optional<TCadHostXData> data = FHost.EntityXData(aEname.Handle, appId);
                if (!data)
                    continue;
                QVariantList items{appId};
                for (qsizetype i = 0; i < data->Codes.size() && i < data->Values.size(); ++i)
                    items << Pair(data->Codes.at(i), data->Values.at(i));
                xdata << QVariant(items);
            }
            if (!xdata.isEmpty()) {
                xdata.prepend(-3);
                list << QVariant(xdata);
            }
            return list;
        }
        case TLispEname::TKind::Record: {
            // A nil answer is also how DictSearch tells the program that the dictionary has no
            // such record.
            const std::optional<TCadHostXData> record = FHost.DictionaryRecord(aEname.Dictionary, aEname.Record);
            if (!record)
                return {};
            list << Pair(0, QStringLiteral("XRECORD")) << Pair(100, QStringLiteral("AcDbXrecord")) << Pair(280, 1);
            for (qsizetype i = 0; i < record->Codes.size() && i < record->Values.size(); ++i)
                list << Pair(record->Codes.at(i), record->Values.at(i));
            return list;
        }
        case TLispEname::TKind::Dictionary: {
            if (!FHost.HasDictionary(aEname.Dictionary))
                return {};
            list << Pair(0, QStringLiteral("DICTIONARY")) << Pair(100, QStringLiteral("AcDbDictionary"));
            // Each record gives two groups in a row, its name and then its entity name, which a
            // program can pass to entget or entdel.
            for (const QString &name : FHost.DictionaryRecordNames(aEname.Dictionary))
                list << Pair(3, name) << Pair(350, Ename(RecordEname(aEname.Dictionary, name)));
            return list;
        }
        case TLispEname::TKind::NamedObjects:
            list << Pair(0, QStringLiteral("DICTIONARY")) << Pair(100, QStringLiteral("AcDbDictionary"));
            return list;
        case TLispEname::TKind::Made:
            if (!FState.Made.contains(aEname.Made))
                return {};
            // The groups are given back as entmakex got them, with the object's own name in front.
            return list + FState.Made.value(aEname.Made).Groups;
        }
        return {};
    }

    // Makes a name without asking whether the record exists; EntGet and EntDel find that out.
    static TLispEname RecordEname(const QString &aDictionary, const QString &aRecord)
    {
        TLispEname e;
        e.Kind = TLispEname::TKind::Record;
        e.Dictionary = aDictionary;
        e.Record = aRecord;
        return e;
    }

    // An extended-data item of a -3 list as the drawing keeps it; nullopt when AutoCAD would refuse it.
    static std::optional<QVariant> XDataValue(int aCode, const QVariant &aValue)
    {
        // Texts have to be texts, and only code 1000 has its \U+ escapes turned into characters. A
        // code that none of the branches covers, 1004 among them, is refused at the end.
        const bool text = aValue.metaType().id() == QMetaType::QString;
        if ((aCode >= 1000 && aCode <= 1003) || aCode == 1005)
            return text ? std::optional<QVariant>(aCode == 1000 ? DecodeCadHostText(aValue.toString()) : aValue.toString())
                        : std::nullopt;
        // Takes two or three numbers and stores three reals: (1010 5 6) is kept as 5.0, 6.0, 0.0.
        // EntGet later returns the point as a pair with the list as its second half, which Rest
        // hands back here unchanged.
        if (aCode >= 1010 && aCode <= 1013) {
            const QVariantList point = IsList(aValue) ? aValue.toList() : QVariantList();
            if (point.size() < 2 || point.size() > 3)
                return std::nullopt;
            QVariantList xyz;
            for (const QVariant &c : point) {
                if (!IsNumber(c))
                    return std::nullopt;
                xyz << c.toDouble();
            }
            if (xyz.size() == 2)
                xyz << 0.0;
            return QVariant(xyz);
        }
        // An int is widened to a real, so 3 is kept as 3.0. The whole-number codes below are
        // stricter and refuse 3.0.
        if (aCode >= 1040 && aCode <= 1042)
            return IsNumber(aValue) ? std::optional<QVariant>(aValue.toDouble()) : std::nullopt;
        if (aCode == 1070 || aCode == 1071)
            return aValue.metaType().id() == QMetaType::Int ? std::optional<QVariant>(aValue.toInt()) : std::nullopt;
        return std::nullopt;
    }

    // Works in two halves: first the list is read and checked in full, then the entity is changed.
    // A new check has to go before the first Set_ call, or a refused list would leave the entity
    // half changed.
    QVariant EntMod(const QVariantList &aList)
    {
        TLispEname target;
        bool found = false;
        // The target is the first -1 group that holds an entity name; one with any other value is
        // passed over.
        for (const QVariant &item : aList)
            if (GroupCode(item) == -1 && Holds<TLispPair>(item) && Holds<TLispEname>(item.value<TLispPair>().Cdr)) {
                target = item.value<TLispPair>().Cdr.value<TLispEname>();
                found = true;
                break;
            }
        if (!found || target.Kind != TLispEname::TKind::Entity)
            return Refuse(QStringLiteral("?"), QStringLiteral("no entity in the list"));
        const std::shared_ptr<ICadModelEntity> entity = LispEntity(target.Handle);
        if (!entity)
            return Refuse(target.Handle, QStringLiteral("the entity is erased"));
        // Everything is checked before anything changes: a refused list leaves the entity as it was.
        QList<std::pair<QString, TCadHostXData>> xdata;
        QList<std::pair<int, QVariant>> groups;
        for (const QVariant &item : aList) {
            const std::optional<int> code = GroupCode(item);
            // One item without a whole-number code refuses the whole list.
            if (!code)
                return Refuse(target.Handle, QStringLiteral("not a group: ") + LispShow(item).left(100));
            if (*code != -3) {
                // All the other groups are collected, also those the host does not use; the loops
                // below pick out the codes they know and leave the rest without a trace.
                groups.append({*code, Rest(item)});
                continue;
            }
            QVariantList apps = item.toList();
            apps.removeFirst();
            for (const QVariant &appItem : std::as_const(apps)) {
                // Each application gives a list that starts with its name. A list with the name
                // alone passes and leaves the data empty, which at the end removes what the entity
                // had under that name.
                const QVariantList app = IsList(appItem) ? appItem.toList() : QVariantList();
                if (app.isEmpty() || app.front().metaType().id() != QMetaType::QString)
                    return Refuse(target.Handle, QStringLiteral("extended data without its application"));
                const QString appId = app.front().toString();
                // A program has to call regapp first; data for an unknown application refuses the
                // list.
                if (!FHost.IsAppIdRegistered(appId))
                    return Refuse(target.Handle, QStringLiteral("application not registered: ") + CadHostQuote(appId));
                TCadHostXData data;
                for (qsizetype i = 1; i < app.size(); ++i) {
                    const std::optional<int> itemCode = GroupCode(app.at(i));
                    const std::optional<QVariant> value =
                        itemCode ? XDataValue(*itemCode, Rest(app.at(i))) : std::optional<QVariant>();
                    if (!value)
                        return Refuse(target.Handle, QStringLiteral("bad extended data item: ") + LispShow(app.at(i)).left(100));
                    data.Codes << *itemCode;
                    data.Values << *value;
                }
                xdata.append({appId, data});
            }
        }
        // A lightweight polyline's (10 x y) groups move its vertices in order; the list must give
        // every vertex.
        std::vector<std::pair<double, double>> vertexGroups;
        // A point needs two numbers, and a third is not used. The check covers entities of each
        // kind, so a malformed point also refuses a list whose points would be dropped below.
        for (const auto &[code, value] : std::as_const(groups))
            if (code == 10) {
                const QVariantList xy = IsList(value) ? value.toList() : QVariantList();
                if (xy.size() < 2 || !IsNumber(xy.at(0)) || !IsNumber(xy.at(1)))
                    return Refuse(target.Handle, QStringLiteral("not a point: ") + LispShow(value).left(100));
                vertexGroups.emplace_back(xy.at(0).toDouble(), xy.at(1).toDouble());
            }
        auto vertices = DxfKindName(*entity) == QLatin1String("LWPOLYLINE")
                            ? std::dynamic_pointer_cast<ICadModelVertexListEntity>(entity)
                            : nullptr;
        // With four vertices, a list of three points is refused; a list without points leaves the
        // vertices where they are.
        if (!vertices)
            vertexGroups.clear(); // the host keeps no other kind's points from a list
        else if (!vertexGroups.empty() && int(vertexGroups.size()) != vertices->Get_VertexCount())
            return Refuse(target.Handle, QStringLiteral("the vertices do not fit the entity"));
        for (size_t i = 0; i < vertexGroups.size(); ++i) {
            // The vertex is read first so that it keeps its own height; the group gives only X and
            // Y.
            TCadPoint3D p = vertices->Get_Vertex(int(i));
            p.X = vertexGroups[i].first;
            p.Y = vertexGroups[i].second;
            vertices->Set_Vertex(int(i), p);
        }
        auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(entity);
        // A value of the wrong type or out of range is passed over here and does not refuse the
        // list. When a code stands in the list twice, the later group wins.
        for (const auto &[code, value] : std::as_const(groups)) {
            const bool isText = value.metaType().id() == QMetaType::QString;
            if (code == 1 && text && isText) {
                text->Set_TextString(DecodeCadHostText(value.toString()));
            } else if (code == 8 && isText && !value.toString().isEmpty()) {
                entity->Set_LayerName(value.toString());
            } else if (code == 6 && isText && !value.toString().isEmpty()) {
                entity->Set_Linetype(value.toString());
            } else if (code == 62 && value.metaType().id() == QMetaType::Int && value.toInt() >= 0 && value.toInt() <= 256) {
                entity->Set_Color(qint16(value.toInt()));
            } else if (code == 40 && IsNumber(value)) {
                // Code 40 means the height of a text but the scale of a multiline. The drawing
                // keeps no scale, so one other than the 1.0 EntGet reports is traced as lost.
                if (text) {
                    text->Set_Height(value.toDouble());
                } else if (IsMultiLine(*entity) && value.toDouble() != 1.0) {
                    FHost.TraceEvent(QStringLiteral("LISP multiline scale not kept ") + target.Handle + QLatin1Char(' ') +
                                     InvariantFloatToStr(value.toDouble()));
                }
            }
        }
        for (const auto &[appId, data] : std::as_const(xdata)) {
            // An application's list replaces its data; an empty list removes it.
            if (data.Codes.isEmpty())
                FHost.RemoveEntityXData(target.Handle, appId);
            else
                FHost.SetEntityXData(target.Handle, appId, data);
        }
        FHost.TraceEvent(QStringLiteral("LISP entmod ") + target.Handle);
        return aList;
    }

    // Returns nil, so that a check can trace and leave in one statement. It does not throw,
    // because the program is meant to go on.
    QVariant Refuse(const QString &aHandle, const QString &aWhy)
    {
        // AutoCAD's entmod answers nil and the program goes on.
        FHost.TraceEvent(QStringLiteral("LISP entmod refused ") + aHandle + QStringLiteral(": ") + aWhy);
        return {};
    }

    QVariant EntDel(const QVariant &aValue)
    {
        const TLispEname e = EnameArg(aValue);
        if (e.Kind == TLispEname::TKind::Entity) {
            // Looks in model space only, unlike entget and entmod, so the name of an attribute
            // gives nil here and the attribute stays.
            const std::shared_ptr<ICadModelEntity> entity = FHost.EntityByHandle(e.Handle);
            if (!entity)
                return {};
            entity->Delete();
            QStringList selection = FHost.PickFirstSelection();
            // The selection is set again only when the erased entity was in it.
            if (selection.removeAll(e.Handle) > 0)
                FHost.SetPickFirstSelection(selection);
            FHost.TraceEvent(QStringLiteral("LISP entdel ") + e.Handle);
            return aValue;
        }
        if (e.Kind == TLispEname::TKind::Record) {
            if (!FHost.DictionaryRecord(e.Dictionary, e.Record))
                return {};
            FHost.RemoveDictionaryRecord(e.Dictionary, e.Record);
            FHost.TraceEvent(QStringLiteral("LISP entdel record ") + CadHostQuote(e.Dictionary) + QLatin1Char(' ') +
                             CadHostQuote(e.Record));
            return aValue;
        }
        // An object no dictionary holds can be dropped as well. Dictionaries themselves and the
        // named-object dictionary are not erased and give nil.
        if (e.Kind == TLispEname::TKind::Made && FState.Made.remove(e.Made) > 0)
            return aValue;
        return {};
    }

    QVariant EntMakeX(const QVariantList &aGroups)
    {
        QString kind;
        // The loop does not stop at the first match, so the last group 0 in the list decides.
        // Without one the kind is empty and the call is traced as not played.
        for (const QVariant &item : aGroups)
            if (GroupCode(item) == 0)
                kind = Rest(item).toString().toUpper();
        if (kind != QLatin1String("DICTIONARY") && kind != QLatin1String("XRECORD")) {
            FHost.TraceEvent(QStringLiteral("LISP entmakex not played: ") + CadHostQuote(kind));
            return {};
        }
        // Numbers rise with each object, so the lowest is the oldest. A name a program still holds
        // for the dropped object then gives nil in entget and dictadd.
        if (FState.Made.size() >= MaxMadeObjects)
            FState.Made.remove(*std::min_element(FState.Made.keyBegin(), FState.Made.keyEnd()));
        const int id = FState.NextMade++;
        FState.Made.insert(id, {kind, aGroups});
        TLispEname e;
        e.Kind = TLispEname::TKind::Made;
        e.Made = id;
        return Ename(e);
    }

    // Answers the group list of what was found, not its name; the program takes the name from the
    // -1 group. Dictionaries are found under the named-object dictionary and records under a
    // dictionary; any other parent gives nil.
    QVariant DictSearch(const TLispEname &aParent, const QString &aName)
    {
        if (aParent.Kind == TLispEname::TKind::NamedObjects) {
            if (!FHost.HasDictionary(aName))
                return {};
            TLispEname e;
            e.Kind = TLispEname::TKind::Dictionary;
            e.Dictionary = aName;
            return EntGet(e, {});
        }
        if (aParent.Kind == TLispEname::TKind::Dictionary)
            return EntGet(RecordEname(aParent.Dictionary, aName), {});
        return {};
    }

    // A record's data: the made XRECORD's groups less those that describe the object itself.
    static TCadHostXData RecordData(const QVariantList &aGroups)
    {
        // Groups with these codes describe the object and are not stored, nor are negative codes
        // such as -1. EntGet puts its own 0, 100 and 280 groups in front when it reads the record.
        static const QSet<int> objectCodes{0, 5, 100, 102, 280, 330, 360};
        TCadHostXData data;
        for (const QVariant &item : aGroups) {
            const std::optional<int> code = GroupCode(item);
            if (!code || *code < 0 || objectCodes.contains(*code))
                continue;
            const QVariant value = Rest(item);
            data.Codes << *code;
            data.Values << (value.metaType().id() == QMetaType::QString ? QVariant(DecodeCadHostText(value.toString())) : value);
        }
        return data;
    }

    // Moves an object from the table of made ones into the drawing. Two combinations work: a
    // dictionary into the named-object dictionary, and an XRECORD into a dictionary that exists.
    // The object leaves the table on success, so the name entmakex gave is spent and the program
    // goes on with the name returned here.
    QVariant DictAdd(const TLispEname &aParent, const QString &aName, const TLispEname &aObject)
    {
        if (aObject.Kind != TLispEname::TKind::Made || !FState.Made.contains(aObject.Made))
            return {};
        const TLispProgramsState::TMade made = FState.Made.value(aObject.Made);
        if (aParent.Kind == TLispEname::TKind::NamedObjects && made.Kind == QLatin1String("DICTIONARY")) {
            // dictadd refuses a name the dictionary holds already.
            if (FHost.HasDictionary(aName))
                return {};
            FHost.AddDictionary(aName);
            FState.Made.remove(aObject.Made);
            FHost.TraceEvent(QStringLiteral("LISP dictionary ") + CadHostQuote(aName));
            TLispEname e;
            e.Kind = TLispEname::TKind::Dictionary;
            e.Dictionary = aName;
            return Ename(e);
        }
        if (aParent.Kind == TLispEname::TKind::Dictionary && made.Kind == QLatin1String("XRECORD") &&
            FHost.HasDictionary(aParent.Dictionary)) {
            // A name already taken is refused and the record there stays as it was; a program
            // replaces it by erasing it with entdel first.
            if (FHost.DictionaryRecord(aParent.Dictionary, aName))
                return {};
            // The record is stored before the made object is removed; both lists in "made" are
            // copies, so the removal does not touch them.
            FHost.SetDictionaryRecord(aParent.Dictionary, aName, RecordData(made.Groups));
            FState.Made.remove(aObject.Made);
            FHost.TraceEvent(QStringLiteral("LISP record ") + CadHostQuote(aParent.Dictionary) + QLatin1Char(' ') +
                             CadHostQuote(aName));
            return Ename(RecordEname(aParent.Dictionary, aName));
        }
        return {};
    }

    QVariant RegApp(const QString &aAppId)
    {
        static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9$_\\-]{1,255}$"));
        // A name that does not fit the pattern and one that is registered already both give nil,
        // and neither changes anything.
        if (!name.match(aAppId).hasMatch() || FHost.IsAppIdRegistered(aAppId))
            return {};
        FHost.RegisterAppId(aAppId);
        FHost.TraceEvent(QStringLiteral("LISP regapp ") + CadHostQuote(aAppId));
        return aAppId;
    }

    TDocumentCadHost &FHost;
    TLispProgramsState &FState;
    // Counts the open calls of this run only; each form the host runs starts again from 0.
    int FDepth = 0;
};

// ---------------------------------------------------------------------------------------------
// Registration

using TLispMatch = TDocumentCadHost::TLispMatch;

// Runs one recognised form; a failure of the running program is traced and fails it.
std::function<bool()> FormRun(TDocumentCadHost &aHost, std::shared_ptr<TLispProgramsState> aState, TLispValue aForm)
{
    // The host is held by reference and has to outlive the closure, while the form is a copy and
    // does not depend on the program's vector. A nil result still counts as success: only an
    // ELispRunError makes it false, and other exceptions pass on to the caller.
    return [&aHost, aState, form = std::move(aForm)] {
        try {
            TLispRun(aHost, *aState).Eval(form);
            return true;
        } catch (const ELispRunError &e) {
            aHost.TraceEvent(QStringLiteral("LISP error: ") + e.Message() + QStringLiteral(" in ") +
                             form.ToText().left(200));
            return false;
        }
    };
}

// A recogniser of the forms with this head that the programs make; any other form with the head
// goes to the recogniser registered before.
TDocumentCadHost::TLispCallRecogniser FormRecogniser(std::shared_ptr<TLispProgramsState> aState,
                                                     TDocumentCadHost::TLispCallRecogniser aBefore)
{
    return [aState, aBefore](TDocumentCadHost &aHost, const std::vector<TLispValue> &aForms, size_t aAt) {
        const TLispValue &form = aForms.at(aAt);
        // The whole form has to be playable, otherwise nothing of it runs here and the earlier
        // recogniser is asked with the same position. Without an earlier one an empty match is
        // returned.
        if (IsPlayableForm(form, ProgramFunctions(*aState, aForms)))
            return TLispMatch{1, FormRun(aHost, aState, form)};
        return aBefore ? aBefore(aHost, aForms, aAt) : TLispMatch{};
    };
}

// A (defun NAME (params / locals) body...) whose body the programs' functions play.
TDocumentCadHost::TLispDefunRecogniser DefunRecogniser(std::shared_ptr<TLispProgramsState> aState)
{
    return [aState](TDocumentCadHost &, const TLispValue &aDefun) -> TDocumentCadHost::TLispFunction {
        QStringList parameters, locals;
        // Four items at least: DEFUN, the name, the parameter list and one form of the body.
        if (aDefun.Items.size() < 4 || !ReadDefunParameters(aDefun.Items.at(2), parameters, locals))
            return {};
        const QString name = aDefun.Items.at(1).Text;
        // The body may call functions recognised before and, through the added name, itself. A
        // function defined further down in the same program is not yet known here and makes the
        // body unplayable.
        QSet<QString> functions = ProgramFunctions(*aState, {});
        functions.insert(name);
        for (size_t i = 3; i < aDefun.Items.size(); ++i)
            if (!IsPlayableForm(aDefun.Items.at(i), functions))
                return {};
        // Kept only after the whole body has passed, since Call evaluates it later without
        // checking it again.
        aState->Functions.insert(name, aDefun);
        return [aState, aDefun](TDocumentCadHost &aHost, const std::vector<TLispValue> &aArgs) {
            try {
                TLispRun run(aHost, *aState);
                QVariantList args;
                // The host hands over the arguments as unevaluated forms that no recogniser has
                // looked at, so each one is checked before Eval may index into it.
                for (const TLispValue &arg : aArgs) {
                    if (!IsPlayableForm(arg, ProgramFunctions(*aState, {})))
                        throw ELispRunError(QStringLiteral("argument not played: ") + arg.ToText().left(200));
                    args << run.Eval(arg);
                }
                run.CallDefined(aDefun, args);
                return true;
            } catch (const ELispRunError &e) {
                aHost.TraceEvent(QStringLiteral("LISP error: ") + e.Message() + QStringLiteral(" in ") +
                                 aDefun.Items.at(1).Text);
                return false;
            }
        };
    };
}

// The drawing's extents as the VBA project's macro writes them for the link: "Corvane_out.tmp"
// with the number of entities that have a box, then MinY, MinX, MaxY, MaxX, one a line; then
// "Corvane_end.tmp", which tells the link that the first file is complete.
bool WriteDrawingBoundingBox(TDocumentCadHost &aHost)
{
    QString error;
    const QString folder = PlatformUserTempFolder(&error);
    if (folder.isEmpty()) {
        aHost.TraceEvent(QStringLiteral("no temporary folder: ") + error);
        return false;
    }
    // Counts the entities that gave a box, not all in model space; those without one do not affect
    // the extents.
    int count = 0;
    TCadPoint3D low, high;
    const std::shared_ptr<ICadModelEntities> space = aHost.Drawing()->Get_ModelSpace();
    for (int i = 0; i < space->Get_Count(); ++i) {
        const std::shared_ptr<ICadModelEntity> entity = space->Item(i);
        TCadPoint3D a, b;
        if (!entity || !entity->GetBoundingBox(a, b))
            continue;
        // The first box is taken as it is, because comparing it with the untouched start values
        // could draw the extents towards a point where nothing lies.
        if (count++ == 0) {
            low = a;
            high = b;
            continue;
        }
        low = {std::min(low.X, a.X), std::min(low.Y, a.Y), std::min(low.Z, a.Z)};
        high = {std::max(high.X, b.X), std::max(high.Y, b.Y), std::max(high.Z, b.Z)};
    }
    QString text = QString::number(count) + QStringLiteral("\r\n");
    if (count > 0)
        for (const double value : {low.Y, low.X, high.Y, high.X})
            text += InvariantFloatToStr(value) + QStringLiteral("\r\n");
    // The right side runs only if the first file was written, so the end marker cannot appear
    // after a failure. The file name is appended directly, so the folder's text has to end with
    // its separator.
    return aHost.WriteAnswerFile(folder + QStringLiteral("Corvane_out.tmp"), TDocumentCadHost::EncodeFileText(text), false) &&
           aHost.WriteAnswerFile(folder + QStringLiteral("Corvane_end.tmp"), QByteArray(), false);
}

} // namespace
} // namespace cadhostlisp

void RegisterCadHostLispPrograms(TDocumentCadHost &aHost)
{
    using namespace cadhostlisp;
    // One state for all closures registered below: a set made by one form, a defun recognised in
    // another program and a command half answered on the typed line have to be visible to each
    // other.
    auto state = std::make_shared<TLispProgramsState>();
    // Each function in the table can also stand as a program's outermost form, so each name is
    // registered; the special forms are not in the table and are added by hand.
    QStringList heads = LispFunctions().keys();
    heads << QStringLiteral("SETQ") << QStringLiteral("IF") << QStringLiteral("COND") << QStringLiteral("PROGN")
          << QStringLiteral("REPEAT");
    // The recogniser registered so far is fetched before it is replaced and kept as the fallback,
    // so whatever was registered earlier for a head still gets the forms this one refuses.
    for (const QString &head : std::as_const(heads))
        aHost.RegisterLispCall(head, FormRecogniser(state, aHost.LispCallRecogniser(head)));
    // Only defuns with these two names are offered to DefunRecogniser; it judges them by their
    // bodies.
    for (const char *name : {"RVX_ADD_XDATA", "GETORADDDICT"})
        aHost.RegisterLispDefun(QLatin1String(name), DefunRecogniser(state));
    RegisterCadHostLispInput(aHost);
    RegisterCadHostLispDump(aHost); // after the forms above: it hands on what it does not take
    // The first function offers a typed line to the command line, the second drops a command that
    // still waits for answers; undo marks survive it.
    aHost.SetTypedCommands({[state](TDocumentCadHost &aHost, const QString &aLine) { return state->Typed.TakeLine(aHost, aLine); },
                            [state](TDocumentCadHost &) { state->Typed.Reset(); }});
    aHost.RegisterVbaMacro(QStringLiteral("ThisDrawing.GetDrawingBoundingBox"), WriteDrawingBoundingBox);
    // The programs switch command echo off and on again.
    if (!aHost.Variable(QStringLiteral("CMDECHO")).isValid())
        aHost.SetVariable(QStringLiteral("CMDECHO"), 1);
}

// "\U+XXXX" in a text stands for that character: the form in which the link sends a character its
// code page lacks, turned back into the character when the text goes into the drawing.
QString DecodeCadHostText(const QString &aText)
{
    // Most texts hold no escape, and this spares them the search with the expression.
    if (!aText.contains(QLatin1String("\\U+")))
        return aText;
    // Takes exactly four hexadecimal digits after a capital U: "20\U+00B0C" becomes 20, the degree
    // sign and C. A shorter run such as "\U+B0" stays as it is written.
    static const QRegularExpression escape(QStringLiteral("\\\\U\\+([0-9A-Fa-f]{4})"));
    QString result;
    qsizetype at = 0;
    QRegularExpressionMatchIterator it = escape.globalMatch(aText);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        result += aText.mid(at, m.capturedStart() - at);
        // Each escape gives one UTF-16 unit, so a character beyond U+FFFF takes two escapes in a
        // row, which join to a surrogate pair in the result.
        result += QChar(char16_t(m.captured(1).toUInt(nullptr, 16)));
        at = m.capturedEnd();
    }
    result += aText.mid(at);
    return result;
}

// A typed line split into answers: a blank ends an answer as Enter does, except inside double
// quotes (a file name with blanks).
QStringList CadHostTypedWords(const QString &aLine)
{
    QStringList words;
    QString word;
    bool quoted = false;
    // Tells an empty answer from no answer: a pair of quotes with nothing between them gives an
    // empty word, which the command line takes as an Enter, while several blanks in a row give
    // nothing.
    bool any = false;
    for (const QChar c : aLine) {
        // The quotes are dropped and only switch the meaning of blanks, so zoom "a b" gives two
        // words. A quote that is not closed keeps the blanks up to the end of the line, and a
        // backslash has no special meaning.
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
            continue;
        }
        if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (any)
                words << word;
            word.clear();
            any = false;
            continue;
        }
        word += c;
        any = true;
    }
    // The last word has no blank after it and would be lost without this.
    if (any)
        words << word;
    return words;
}

// A number as typed: the whole text must be one (the invariant reader gives 0 for anything else).
std::optional<double> CadHostTypedNumber(const QString &aText)
{
    // Accepts "5", "5.", ".5", "-2" and "1e3"; refuses an empty text, a lone ".", "1,5" and "5x".
    // The callers depend on the refusal to tell a point or a number from an option word.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString text = aText.trimmed();
    if (!number.match(text).hasMatch())
        return std::nullopt;
    try {
        const double value = InvariantStrToFloat(text);
        // A number too large for a double, such as "1e999", is no number either, whether the
        // reader throws or gives infinity.
        return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
    } catch (const Exception &) {
        return std::nullopt;
    }
}
