/*
 * Gives programs written for AutoCAD or MicroStation a way to read and change the active layer,
 * line type, colour, weight, text size and angle. Values a drawing can hold go straight to the
 * drawing; the rest live in host variables named MS_..., so automation objects, key-ins and BASIC
 * output see the same state. MicroStation numbers and style names are converted at the edge, and
 * the small helpers at the top do the lookups for the entry points below them. Changes to the
 * active settings are also written to the host's trace. The objects built here hold a plain
 * pointer or reference to the host, so the host must outlive them.
 */
#include "CadHostActiveSettings_p.h"
#include "CadHostObjects_p.h"

#include "CadHostLisp.h"
#include "CadHostLispPrograms.h"
#include "CadHostTrace.h"
#include "CadModelIntf.h"
#include "CadPropertyCodes.h"
#include "InvariantNumbers.h"
#include "SysErrors.h"

#include <QRegularExpression>

#include <cmath>
#include <numbers>
#include <optional>

namespace {

// Settings of MicroStation the drawing has no place for, kept among the host's variables.
const QString TextWidthVariable = QStringLiteral("MS_TEXTWIDTH");
// A key-in stores this as the text it was given, and the readers convert it with toInt, so an
// unset or non-numeric value reads as 0.
const QString TextJustificationVariable = QStringLiteral("MS_TEXTJUST");
const QString ActiveAngleVariable = QStringLiteral("MS_ACTIVEANGLE"); // degrees, counter-clockwise

// Takes off blanks around the text and then one pair of double quotes. Blanks inside the quotes
// stay, so a quoted name can begin or end with one.
QString Unquoted(const QString &aText)
{
    const QString text = aText.trimmed();
    // The length test keeps a lone quote character from counting as both the opening and the
    // closing one.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

// The existence test that the entry points make before they create, activate or wrap a layer.
bool HasLayer(TDocumentCadHost &aHost, const QString &aName)
{
    return aHost.Drawing()->Get_Layers()->GetByName(aName) != nullptr;
}

// Falls back to "0" when the drawing reports no active layer, so the name returned need not be in
// the layer table. The Level property of ActiveSettings tests for that before it builds a level
// object.
QString ActiveLayerName(TDocumentCadHost &aHost)
{
    const auto layer = aHost.Drawing()->Get_ActiveLayer();
    return layer ? layer->Get_Name() : QStringLiteral("0");
}

// Without an active line type the answer is "ByLayer", which LinetypeStyle then turns into style
// "0".
QString ActiveLinetypeName(TDocumentCadHost &aHost)
{
    const auto linetype = aHost.Drawing()->Get_ActiveLinetype();
    return linetype ? linetype->Get_Name() : QStringLiteral("ByLayer");
}

// MicroStation's standard line styles 0..7 are always there; 0, 1 and 2 are the drawing's
// CONTINUOUS, DOT and DASHED line types, the others keep their number as the name.
QString StyleLinetype(const QString &aStyle)
{
    return aStyle == QLatin1String("0")   ? QStringLiteral("CONTINUOUS")
           : aStyle == QLatin1String("1") ? QStringLiteral("DOT")
           : aStyle == QLatin1String("2") ? QStringLiteral("DASHED")
                                          : aStyle;
}

// The way back from StyleLinetype. It is not an exact inverse: BYLAYER also becomes "0", and "0"
// goes back as CONTINUOUS. The comparison ignores case, while a name that is not one of the four
// is returned in its own spelling.
QString LinetypeStyle(const QString &aLinetype)
{
    const QString name = aLinetype.toUpper();
    return name == QLatin1String("CONTINUOUS") || name == QLatin1String("BYLAYER") ? QStringLiteral("0")
           : name == QLatin1String("DOT")                                          ? QStringLiteral("1")
           : name == QLatin1String("DASHED")                                       ? QStringLiteral("2")
                                                                                   : aLinetype;
}

// Exactly one digit from 0 to 7 counts; "8", "10" or "03" is treated as a line type's name and
// looked up in the table.
bool IsStandardStyle(const QString &aStyle)
{
    return aStyle.size() == 1 && aStyle.at(0) >= QLatin1Char('0') && aStyle.at(0) <= QLatin1Char('7');
}

// A named style's number: 8 and up by the line type's place in the drawing's table, so that no
// named style takes a standard style's number; -1 when the drawing lacks it.
int StyleNumber(TDocumentCadHost &aHost, const QString &aStyle)
{
    // Standard styles are answered before the table is consulted, because they are valid even when
    // the drawing has no line type for them.
    if (IsStandardStyle(aStyle))
        return aStyle.toInt();
    const auto linetypes = aHost.Drawing()->Get_Linetypes();
    const auto linetype = linetypes->GetByName(aStyle);
    // The first line type in the table is 8, the second 9. The number follows the position in the
    // table, so it holds only as long as the table's order does.
    return linetype ? 8 + linetypes->IndexOf(linetype) : -1;
}

// The style of a number; empty when there is none.
QString StyleOfNumber(TDocumentCadHost &aHost, qint64 aNumber)
{
    // The inverse of StyleNumber for the standard range: 5 gives "5" with no table lookup.
    if (aNumber >= 0 && aNumber <= 7)
        return QString::number(aNumber);
    const auto linetypes = aHost.Drawing()->Get_Linetypes();
    // Numbers below 0 and past the end of the table are both rejected here, before the index is
    // narrowed to int. With three line types, 8 to 10 are valid and 11 gives the empty string.
    if (aNumber < 8 || aNumber - 8 >= linetypes->Get_Count())
        return QString();
    const auto named = std::dynamic_pointer_cast<ICadModelNamedObject>(linetypes->ItemObj(int(aNumber - 8)));
    // The table's name goes through LinetypeStyle, so a slot that holds DOT is answered as "1" and
    // not as "DOT".
    return named ? LinetypeStyle(named->Get_Name()) : QString();
}

// The empty string is StyleOfNumber's answer for "no such style", so it must fail here before a
// lookup is tried with it.
bool HasStyle(TDocumentCadHost &aHost, const QString &aStyle)
{
    return !aStyle.isEmpty() && StyleNumber(aHost, aStyle) >= 0;
}

// Builds a read-only style object. The name is fixed when the object is made, but the number is
// worked out on each read and so follows changes in the line type table.
TAutomationRef StyleObject(TDocumentCadHost &aHost, const QString &aStyle)
{
    auto style = std::make_shared<TCadHostObject>(aHost.SelfCell(), QStringLiteral("LineStyle[%1]").arg(aStyle));
    TDocumentCadHost *host = &aHost;
    style->Property(QStringLiteral("Name"), [aStyle] { return QVariant(aStyle); })
        .Property(QStringLiteral("Number"), [host, aStyle] { return QVariant(StyleNumber(*host, aStyle)); });
    return style;
}

// The active line type as a MicroStation style: "2" for DASHED, "0" when it is CONTINUOUS or
// ByLayer.
QString ActiveStyle(TDocumentCadHost &aHost)
{
    return LinetypeStyle(ActiveLinetypeName(aHost));
}

// A minimal object with nothing but a readable Name. That is enough for a program to assign it
// back to a property, since WrittenName reads only the name.
TAutomationRef NamedObject(TDocumentCadHost &aHost, const QString &aKind, const QString &aName)
{
    auto object = std::make_shared<TCadHostObject>(aHost.SelfCell(), QStringLiteral("%1[%2]").arg(aKind, aName));
    object->Property(QStringLiteral("Name"), [aName] { return QVariant(aName); });
    return object;
}

// The name an object written into a property carries (a layer, a line type).
QString WrittenName(const QVariant &aValue, const char *aMember)
{
    // The kind of object is not checked: whatever has a non-empty Name is accepted, and testing
    // that the name exists in the drawing is left to the caller. A plain string is refused, even
    // if it is a valid name.
    if (!VarIsOleObject(aValue))
        throw EOleError(QStringLiteral("%1: an object is expected").arg(QLatin1String(aMember)));
    const QString name = OleGet(aValue, QStringLiteral("Name")).toString();
    if (name.isEmpty())
        throw EOleError(QStringLiteral("%1: the object has no name").arg(QLatin1String(aMember)));
    return name;
}

// The common way to switch layers for typed commands, automation properties and key-ins, so all of
// them leave the same trace line. It does no check of its own; callers test HasLayer first or pass
// a name taken from the table.
void SetLayer(TDocumentCadHost &aHost, const QString &aName)
{
    aHost.Drawing()->SetActiveLayer(aName);
    aHost.TraceEvent(QStringLiteral("active layer ") + CadHostQuote(aName));
}

// Expects a drawing's line type name, not a MicroStation style: callers on the MicroStation side
// pass the style through StyleLinetype first, so style "2" arrives as DASHED.
void SetLinetype(TDocumentCadHost &aHost, const QString &aName)
{
    aHost.Drawing()->SetActiveLinetype(aName);
    aHost.TraceEvent(QStringLiteral("active line type ") + CadHostQuote(aName));
}

// AutoCAD's colour answer: BYLAYER, BYBLOCK or an index 0..256; false for anything else.
bool SetAcadColor(TDocumentCadHost &aHost, const QString &aText)
{
    const QString text = aText.trimmed().toUpper();
    // Parsed from the trimmed, upper-cased text, so blanks around a number do no harm. The result
    // is empty when the text is not a number, and the keyword branches then decide.
    const std::optional<double> number = CadHostTypedNumber(text);
    // Stays -1 when no branch below accepts the answer. That can't clash with a real colour, as
    // the accepted values are 0 to 256: "7" gives 7, "BYLAYER" 256, "3.5" and "300" are refused.
    int color = -1;
    if (text == QLatin1String("BYLAYER"))
        color = 256;
    else if (text == QLatin1String("BYBLOCK"))
        color = 0;
    else if (number && *number == std::floor(*number) && *number >= 0 && *number <= 256)
        color = int(*number);
    // A refused colour leaves the active one unchanged and shows up only in the trace, with the
    // answer as it was typed.
    if (color < 0) {
        aHost.TraceEvent(QStringLiteral("colour refused ") + CadHostQuote(aText));
        return false;
    }
    aHost.Drawing()->Set_ActiveColor(color);
    aHost.TraceEvent(QStringLiteral("active colour %1").arg(color));
    return true;
}

// ---------------------------------------------------------------------------------------------
// MicroStation's levels: the drawing's layers

const QString AngleModeVariable = QStringLiteral("MS_ANGLEMODE");     // 0 conventional, 1 azimuth
const QString AngleFormatVariable = QStringLiteral("MS_ANGLEFORMAT"); // 0, 1 degrees, 2 grads, 3 radians

// One variable per level, with the level's name as the suffix, so priorities of different levels
// stay apart.
QString PriorityVariable(const QString &aLevel)
{
    return QStringLiteral("MS_LEVELPRIORITY:") + aLevel;
}

// Looks the layer up by name on each access in place of keeping a pointer to it. A level object
// that a program still holds after its layer has gone therefore raises an automation error and
// does not touch a stale layer.
std::shared_ptr<ICadModelLayer> LevelLayer(TDocumentCadHost &aHost, const QString &aName)
{
    const auto layer = std::dynamic_pointer_cast<ICadModelLayer>(aHost.Drawing()->Get_Layers()->GetByName(aName));
    if (!layer)
        throw EOleError(QStringLiteral("Level \"%1\" is not in the design file").arg(aName));
    return layer;
}

// Converts a value from a program into an integer or raises an error naming the member. Numeric
// text such as "7" passes; 2.5, infinity and text that is no number do not.
qint64 WholeNumber(const QVariant &aValue, const char *aMember)
{
    bool ok = false;
    const double value = aValue.toDouble(&ok);
    // The limit of 2147483647 in either direction means that callers can later cast the result to
    // int without losing anything.
    if (!ok || !std::isfinite(value) || value != std::floor(value) || std::fabs(value) > 2147483647.0)
        throw EOleError(QStringLiteral("%1: a whole number is expected").arg(QLatin1String(aMember)));
    return qint64(value);
}

// A level object over the layer of that name: its attributes are the layer's colour, line type
// and weight in MicroStation's numbers; the priority, which a drawing has no place for, is kept
// among the host's variables.
TAutomationRef LevelObject(TDocumentCadHost &aHost, const QString &aName)
{
    TDocumentCadHost *host = &aHost;
    auto level = std::make_shared<TCadHostObject>(aHost.SelfCell(), QStringLiteral("Level[%1]").arg(aName));
    // Shared by the setters below, each of which calls it only after its change has gone through,
    // so a rejected value leaves no "level" line in the trace.
    const auto changed = [host, aName](const char *aAttribute, const QString &aValue) {
        host->TraceEvent(QStringLiteral("level %1 %2 %3").arg(CadHostQuote(aName), QLatin1String(aAttribute), aValue));
    };
    level->Property(QStringLiteral("Name"), [aName] { return QVariant(aName); })
        .Property(
            QStringLiteral("ElementColor"),
            [host, aName] { return QVariant(AciToUstnColor(LevelLayer(*host, aName)->Get_Color())); },
            [host, aName, changed](const QVariant &aValue) {
                const qint64 color = WholeNumber(aValue, "ElementColor");
                // The range is tested on MicroStation's number, before the conversion to the
                // drawing's colour index and the narrowing to qint16.
                if (color < 0 || color > 255)
                    throw EOleError(QStringLiteral("ElementColor: %1 is no colour").arg(color));
                LevelLayer(*host, aName)->Set_Color(qint16(UstnColorToAci(int(color))));
                changed("ElementColor", QString::number(color));
            })
        .Property(
            QStringLiteral("ElementLineStyle"),
            [host, aName] {
                // LinetypeStyle comes first so that the program sees a MicroStation style: a layer
                // with line type DASHED answers with an object named "2", whose Number is 2.
                return OleVariant(StyleObject(*host, LinetypeStyle(LevelLayer(*host, aName)->Get_Linetype())));
            },
            [host, aName, changed](const QVariant &aValue) {
                // A style object or a style's number.
                const QString style = VarIsOleObject(aValue)
                                          ? WrittenName(aValue, "ElementLineStyle")
                                          : StyleOfNumber(*host, WholeNumber(aValue, "ElementLineStyle"));
                // Catches both an object naming an unknown style and a number with no style, since
                // StyleOfNumber returns the empty string for the latter.
                if (!HasStyle(*host, style))
                    throw EOleError(QStringLiteral("ElementLineStyle: no such line style"));
                // Fetched before the line type is created, so that a missing level raises its
                // error without leaving a new line type behind in the drawing.
                const auto layer = LevelLayer(*host, aName);
                // Standard styles pass HasStyle without being in the table. Style "3", for
                // example, needs a line type named "3" to exist before the layer can refer to it.
                host->Drawing()->Get_Linetypes()->GetOrCreate(StyleLinetype(style));
                layer->Set_Linetype(StyleLinetype(style));
                changed("ElementLineStyle", CadHostQuote(style));
            })
        .Property(
            QStringLiteral("ElementLineWeight"),
            [host, aName] { return QVariant(LineWeightToUstnWeight(LevelLayer(*host, aName)->Get_Lineweight())); },
            [host, aName, changed](const QVariant &aValue) {
                const qint64 weight = WholeNumber(aValue, "ElementLineWeight");
                // Weights are checked in MicroStation's range of 0 to 31 and only then converted
                // to the drawing's line weight.
                if (weight < 0 || weight > 31)
                    throw EOleError(QStringLiteral("ElementLineWeight: %1 is no weight").arg(weight));
                LevelLayer(*host, aName)->Set_Lineweight(UstnWeightToLineWeight(int(weight)));
                changed("ElementLineWeight", QString::number(weight));
            })
        .Property(
            QStringLiteral("Priority"),
            [host, aName] {
                // Called only for its error: the priority lives in a variable, which would answer
                // even when the level itself does not exist.
                LevelLayer(*host, aName);
                // A level whose priority was never written answers 0, as an unset variable
                // converts to 0.
                return QVariant(host->Variable(PriorityVariable(aName)).toInt());
            },
            [host, aName, changed](const QVariant &aValue) {
                const qint64 priority = WholeNumber(aValue, "Priority");
                // The same existence check as in the getter, made before the variable is set, so
                // no priority is stored for a level that is not there.
                LevelLayer(*host, aName);
                host->SetVariable(PriorityVariable(aName), int(priority));
                changed("Priority", QString::number(priority));
            });
    return level;
}

// ---------------------------------------------------------------------------------------------
// The typed setting commands of the AutoCAD face, answer by answer

QString CommandWord(const QString &aText)
{
    // Reduces a command or option to its bare upper-case word: "_.-layer" becomes "-LAYER" and
    // "'_color" becomes "COLOR". The dash is kept, as it is part of the command's name.
    QString word = aText.trimmed().toUpper();
    while (word.startsWith(QLatin1Char('_')) || word.startsWith(QLatin1Char('.')) || word.startsWith(QLatin1Char('\'')))
        word.remove(0, 1);
    return word;
}

// A small state machine that takes a command one answer at a time. An empty FCommand means idle;
// otherwise answers belong to that command. FOption is used by -LAYER alone and says which option
// is waiting for a name. Since the state survives between calls, a command may be begun on one
// typed line and finished on a later one.
class TSettingCommands
{
public:
    // Tests a word without changing any state. Callers use it before the first Feed, because an
    // idle Feed takes its answer as the command word without checking it.
    static bool IsCommand(const QString &aWord)
    {
        const QString word = CommandWord(aWord);
        return word == QLatin1String("-LAYER") || word == QLatin1String("LAYER") || word == QLatin1String("CELTYPE") ||
               word == QLatin1String("-COLOR") || word == QLatin1String("COLOR") || word == QLatin1String("CELWEIGHT");
    }

    bool Busy() const { return !FCommand.isEmpty(); }
    // Both fields must be cleared together: an option left over would make the next -LAYER take
    // its first answer as a layer name.
    void Reset()
    {
        FCommand.clear();
        FOption.clear();
    }

    void Feed(TDocumentCadHost &aHost, const QString &aAnswer)
    {
        if (!Busy()) {
            FCommand = CommandWord(aAnswer);
            // LAYER and COLOR are folded into their dashed forms, so the dispatch below has one
            // spelling of each to compare with.
            if (FCommand == QLatin1String("LAYER"))
                FCommand = QStringLiteral("-LAYER");
            if (FCommand == QLatin1String("COLOR"))
                FCommand = QStringLiteral("-COLOR");
            aHost.TraceEvent(QStringLiteral("command ") + FCommand);
            return;
        }
        // -LAYER decides for itself when it is finished, so it returns before the Reset that ends
        // the one-value commands.
        if (FCommand == QLatin1String("-LAYER")) {
            Layer(aHost, aAnswer);
            return;
        }
        // The commands that take one value.
        const QString value = aAnswer;
        if (FCommand == QLatin1String("CELTYPE"))
            SetLinetype(aHost, value);
        else if (FCommand == QLatin1String("-COLOR"))
            SetAcadColor(aHost, value);
        else if (FCommand == QLatin1String("CELWEIGHT")) {
            // The number goes to the drawing without conversion, unlike the key-in "wt=", which
            // takes MicroStation's weights. A fraction is cut off.
            const std::optional<double> weight = CadHostTypedNumber(value);
            if (weight) {
                aHost.Drawing()->Set_ActiveLineweight(int(*weight));
                aHost.TraceEvent(QStringLiteral("active line weight %1").arg(int(*weight)));
            } else {
                aHost.TraceEvent(QStringLiteral("line weight refused ") + CadHostQuote(value));
            }
        }
        // One answer ends the command whether it was accepted or refused; a refused value is not
        // asked for again.
        Reset();
    }

private:
    // Alternates between two prompts. With no option pending the answer is an option, otherwise it
    // is the name for that option. For the answers M, WALL and an empty one, M is stored, WALL is
    // created and made active, and the empty answer ends the command.
    void Layer(TDocumentCadHost &aHost, const QString &aAnswer)
    {
        if (FOption.isEmpty()) {
            const QString option = CommandWord(aAnswer);
            if (option.isEmpty()) {
                Reset(); // Enter ends the command
            } else if (option == QLatin1String("N") || option == QLatin1String("NEW") || option == QLatin1String("S") ||
                       option == QLatin1String("SET") || option == QLatin1String("M") || option == QLatin1String("MAKE")) {
                // The first letter is enough for the later tests: NEW, SET and MAKE become N, S
                // and M.
                FOption = option.left(1);
            } else {
                // An unsupported option is only traced. The command goes on waiting, so the next
                // answer is read as an option again.
                aHost.TraceEvent(QStringLiteral("layer option ") + CadHostQuote(aAnswer));
            }
            return;
        }
        const QString name = aAnswer;
        // An empty name drops the option but not the command; a second empty answer is needed to
        // end it.
        if (name.isEmpty()) {
            FOption.clear();
            return;
        }
        // New and Make share this step. An existing layer is not an error and leaves no trace of a
        // creation.
        if (FOption == QLatin1String("N") || FOption == QLatin1String("M")) {
            if (!HasLayer(aHost, name)) {
                aHost.Drawing()->Get_Layers()->GetOrCreate(name);
                aHost.TraceEvent(QStringLiteral("layer created ") + CadHostQuote(name));
            }
        }
        // Make passes through here as well, after the step above has made sure of the layer; Set
        // may meet a name that is missing and then changes nothing.
        if (FOption == QLatin1String("S") || FOption == QLatin1String("M")) {
            if (HasLayer(aHost, name))
                SetLayer(aHost, name);
            else
                aHost.TraceEvent(QStringLiteral("layer not found ") + CadHostQuote(name));
        }
        // Back to the option prompt, so several options can follow one another within one command.
        FOption.clear();
    }

    QString FCommand;
    QString FOption;
};

} // namespace

// Adds the members to automation objects that the caller has already made. Getters build a fresh
// object on each read, so a program that keeps one still sees the name it had at that time.
void AddCadHostAcadActiveSettings(TDocumentCadHost &aHost, const std::shared_ptr<TCadHostObject> &aApplication,
                                  const std::shared_ptr<TCadHostObject> &aDocument,
                                  const std::shared_ptr<TCadHostObject> &aLayers)
{
    TDocumentCadHost *host = &aHost;
    aLayers->Method(QStringLiteral("Add"), [host](QVariantList &aArgs) {
        const QString name = aArgs.value(0).toString();
        if (name.isEmpty())
            throw EOleError(QStringLiteral("Add: a layer needs a name"));
        // Adding a name that exists returns an object for the existing layer without an error,
        // whereas AddNewLevel on the MicroStation side throws.
        if (!HasLayer(*host, name)) {
            host->Drawing()->Get_Layers()->GetOrCreate(name);
            host->TraceEvent(QStringLiteral("layer created ") + CadHostQuote(name));
        }
        return OleVariant(NamedObject(*host, QStringLiteral("Layer"), name));
    });
    aDocument
        ->Property(
            QStringLiteral("ActiveLayer"),
            [host] { return OleVariant(NamedObject(*host, QStringLiteral("Layer"), ActiveLayerName(*host))); },
            [host](const QVariant &aValue) {
                const QString name = WrittenName(aValue, "ActiveLayer");
                // Checked before SetLayer, so that a bad name raises an error and the active layer
                // stays as it was.
                if (!HasLayer(*host, name))
                    throw EOleError(QStringLiteral("ActiveLayer: no layer named \"%1\"").arg(name));
                SetLayer(*host, name);
            })
        .Property(
            QStringLiteral("ActiveLinetype"),
            [host] { return OleVariant(NamedObject(*host, QStringLiteral("Linetype"), ActiveLinetypeName(*host))); },
            [host](const QVariant &aValue) { SetLinetype(*host, WrittenName(aValue, "ActiveLinetype")); });
    // Accepted so that programs calling it can run on; it does nothing and returns an empty value.
    aApplication->Method(QStringLiteral("Update"), [](QVariantList &) { return QVariant(); });
}

namespace {

// Adds its members to an object that already exists, and is run again on each read of the design
// file's Levels.
void AddLevelMembers(TDocumentCadHost &aHost, TCadHostObject &aLevels)
{
    TDocumentCadHost *host = &aHost;
    aLevels
        .Method(QStringLiteral("Find"),
                [host](QVariantList &aArgs) {
                    const QString name = aArgs.value(0).toString();
                    // Nothing for a level the design file lacks.
                    return name.isEmpty() || !HasLayer(*host, name) ? QVariant() : OleVariant(LevelObject(*host, name));
                })
        .Method(QStringLiteral("Rewrite"), [host](QVariantList &) {
            // The setters of a level object write to the layer at once, so nothing is left to
            // store here and the call is only traced.
            host->TraceEvent(QStringLiteral("levels rewritten"));
            return QVariant();
        });
}

} // namespace

// Adds the MicroStation members: line style and level functions on the design file, and expression
// values and ActiveSettings on the application. Styles pass through here as MicroStation names or
// numbers and are turned into line type names just before they reach the drawing.
void AddCadHostUstnActiveSettings(TDocumentCadHost &aHost, const std::shared_ptr<TCadHostObject> &aApplication,
                                  const std::shared_ptr<TCadHostObject> &aDesignFile)
{
    TDocumentCadHost *host = &aHost;
    // Made once and captured by the getter below, so repeated reads of LineStyles return the same
    // object.
    auto lineStyles = std::make_shared<TCadHostObject>(aHost.SelfCell(), QStringLiteral("LineStyles"));
    lineStyles->Method(QStringLiteral("Find"), [host](QVariantList &aArgs) {
        const QString name = aArgs.value(0).toString();
        // Nothing for a style the design file lacks.
        return HasStyle(*host, name) ? OleVariant(StyleObject(*host, name)) : QVariant();
    });
    aDesignFile->Property(QStringLiteral("LineStyles"), [lineStyles] { return OleVariant(lineStyles); })
        .Method(QStringLiteral("AddNewLevel"),
                [host](QVariantList &aArgs) {
                    const QString name = aArgs.value(0).toString();
                    // A name made up of blanks alone is refused, but one that passes is used
                    // exactly as given, with its outer blanks.
                    if (name.trimmed().isEmpty())
                        throw EOleError(QStringLiteral("AddNewLevel: a level needs a name"));
                    // The test comes before GetOrCreate, which would otherwise return the existing
                    // layer and hide the duplicate.
                    if (HasLayer(*host, name))
                        throw EOleError(QStringLiteral("AddNewLevel: level \"%1\" exists").arg(name));
                    host->Drawing()->Get_Layers()->GetOrCreate(name);
                    host->TraceEvent(QStringLiteral("level created ") + CadHostQuote(name));
                    return OleVariant(LevelObject(*host, name));
                })
        .Method(QStringLiteral("LineStyleNameToNumber"),
                [host](QVariantList &aArgs) {
                    // The empty name is the continuous style, as a key-in "lc=" takes it.
                    const QString name = aArgs.value(0).toString();
                    const int number = name.isEmpty() ? 0 : StyleNumber(*host, name);
                    // StyleNumber reports an unknown name as -1; here that becomes an automation
                    // error, so a program never receives -1 as a number.
                    if (number < 0)
                        throw EOleError(QStringLiteral("LineStyleNameToNumber: no line style \"%1\"").arg(name));
                    return QVariant(number);
                })
        .Method(QStringLiteral("LineStyleNumberToName"), [host](QVariantList &aArgs) {
            const qint64 number = WholeNumber(aArgs.value(0), "LineStyleNumberToName");
            const QString name = StyleOfNumber(*host, number);
            if (name.isEmpty())
                throw EOleError(QStringLiteral("LineStyleNumberToName: no line style %1").arg(number));
            return QVariant(name);
        });
    // The design file's Levels (Count, Item) gain Find and Rewrite.
    for (TCadHostUstnMember &member : CadHostUstnMembers(aHost, QStringLiteral("Document"))) {
        // Only a Levels member that has a getter is wrapped; the other members are passed over.
        if (member.Name != QLatin1String("Levels") || !member.Get)
            continue;
        // Replaces the property by one that calls the original getter and extends what it returns.
        // The getter is moved into the lambda because the member list does not outlive this loop.
        // A value that is not one of the host's own objects is handed on unchanged.
        aDesignFile->Property(QStringLiteral("Levels"), [host, get = std::move(member.Get)] {
            const QVariant levels = get();
            if (const auto object = std::dynamic_pointer_cast<TCadHostObject>(OleObject(levels)))
                AddLevelMembers(*host, *object);
            return levels;
        });
    }
    // Knows three expressions, compared exactly and with case after outer blanks are removed.
    // Others raise an error in preference to returning a made-up value.
    aApplication->Method(QStringLiteral("GetCExpressionValue"), [host](QVariantList &aArgs) {
        const QString expression = aArgs.value(0).toString().trimmed();
        // Goes through ActiveStyle, so DASHED answers 2 and not its place in the line type table.
        if (expression == QLatin1String("tcb->symbology.style"))
            return QVariant(StyleNumber(*host, ActiveStyle(*host)));
        if (expression == QLatin1String("tcb->tentsubmode"))
            return QVariant(host->Variable(AngleModeVariable).toInt());
        if (expression == QLatin1String("tcb->anglefmt"))
            return QVariant(host->Variable(AngleFormatVariable).toInt());
        throw EOleError(QStringLiteral("GetCExpressionValue: cannot evaluate \"%1\"").arg(expression));
    });
    // Looser than WholeNumber: fractions are allowed, which Angle needs. Color and LineWeight cut
    // them off with a cast to int, so 3.7 counts as 3.
    const auto number = [](const QVariant &aValue, const char *aMember) {
        bool ok = false;
        const double value = aValue.toDouble(&ok);
        if (!ok || !std::isfinite(value))
            throw EOleError(QStringLiteral("%1: a number is expected").arg(QLatin1String(aMember)));
        return value;
    };
    auto settings = std::make_shared<TCadHostObject>(aHost.SelfCell(), QStringLiteral("ActiveSettings"));
    settings
        ->Property(
            QStringLiteral("Level"),
            [host] {
                // The active layer's name may be the fallback "0" with no such layer in the table.
                // A level object would then throw on its attributes, so a plain object with just
                // the name is returned.
                const QString name = ActiveLayerName(*host);
                return OleVariant(HasLayer(*host, name) ? LevelObject(*host, name)
                                                        : NamedObject(*host, QStringLiteral("Level"), name));
            },
            [host](const QVariant &aValue) {
                const QString name = WrittenName(aValue, "Level");
                if (!HasLayer(*host, name))
                    throw EOleError(QStringLiteral("Level: no level named \"%1\"").arg(name));
                SetLayer(*host, name);
            })
        .Property(
            QStringLiteral("Color"), [host] { return QVariant(AciToUstnColor(host->Drawing()->Get_ActiveColor())); },
            [host, number](const QVariant &aValue) {
                const int color = int(number(aValue, "Color"));
                host->Drawing()->Set_ActiveColor(UstnColorToAci(color));
                // The trace shows the drawing's colour index after the conversion, not the number
                // the program wrote.
                host->TraceEvent(QStringLiteral("active colour %1").arg(UstnColorToAci(color)));
            })
        .Property(
            QStringLiteral("LineWeight"),
            [host] { return QVariant(LineWeightToUstnWeight(host->Drawing()->Get_ActiveLineweight())); },
            [host, number](const QVariant &aValue) {
                const int weight = UstnWeightToLineWeight(int(number(aValue, "LineWeight")));
                host->Drawing()->Set_ActiveLineweight(weight);
                host->TraceEvent(QStringLiteral("active line weight %1").arg(weight));
            })
        .Property(
            QStringLiteral("LineStyle"), [host] { return OleVariant(StyleObject(*host, ActiveStyle(*host))); },
            [host](const QVariant &aValue) {
                const QString style = WrittenName(aValue, "LineStyle");
                // A standard style passes without being in the drawing's table; other names must
                // be found there.
                if (!HasStyle(*host, style))
                    throw EOleError(QStringLiteral("LineStyle: no line style \"%1\"").arg(style));
                SetLinetype(*host, StyleLinetype(style));
            })
        .Property(QStringLiteral("TextStyle"),
                  [host] {
                      // Height, width and justification are read once, when TextStyle is fetched.
                      // A program that keeps the object goes on seeing those values after the
                      // settings change and must fetch TextStyle again for new ones.
                      const double height = host->Drawing()->Get_ActiveFontHeight();
                      // Kept as a QVariant so that "never set" can be told from a number; in that
                      // case the width follows the text height.
                      const QVariant width = host->Variable(TextWidthVariable);
                      const int justification = host->Variable(TextJustificationVariable).toInt();
                      auto font = std::make_shared<TCadHostObject>(host->SelfCell(), QStringLiteral("Font"));
                      font->Property(QStringLiteral("Number"), [] { return QVariant(0); });
                      auto style = std::make_shared<TCadHostObject>(host->SelfCell(), QStringLiteral("TextStyle"));
                      style->Property(QStringLiteral("Height"), [height] { return QVariant(height); })
                          .Property(QStringLiteral("Width"),
                                    [width, height] { return width.isValid() ? width : QVariant(height); })
                          .Property(QStringLiteral("Justification"), [justification] { return QVariant(justification); })
                          .Property(QStringLiteral("Font"), [font] { return OleVariant(font); });
                      // These calls add further members to the same style object, so they come
                      // before it is handed to the program.
                      AddCadHostDrawTextsStyleMembers(*host, *style);
                      AddCadHostUstnCreateStyleMembers(*host, *style);
                      return OleVariant(style);
                  })
        .Property(
            QStringLiteral("Angle"),
            [host] { return QVariant(host->Variable(ActiveAngleVariable).toDouble() * std::numbers::pi / 180); },
            [host, number](const QVariant &aValue) {
                // Writing pi/2 stores 90. The value is kept as it comes, without the wrap into 0
                // to 360 that the key-in applies, so -pi/2 stores -90.
                const double degrees = number(aValue, "Angle") * 180 / std::numbers::pi;
                host->SetVariable(ActiveAngleVariable, degrees);
                host->TraceEvent(QStringLiteral("active angle ") + InvariantFloatToStr(degrees));
            })
        // How "active angle" key-ins are read: conventional (counter-clockwise) or azimuth,
        // in degrees, grads or radians (0 and 0 unless a test sets MS_ANGLEMODE, MS_ANGLEFORMAT).
        .Property(QStringLiteral("AngleMode"), [host] { return QVariant(host->Variable(AngleModeVariable).toInt()); })
        .Property(QStringLiteral("AngleFormat"),
                  [host] { return QVariant(host->Variable(AngleFormatVariable).toInt()); });
    // The single settings object is captured here and stays alive with the property; its getters
    // read the drawing and the variables at the time of each read.
    aApplication->Property(QStringLiteral("ActiveSettings"), [settings] { return OleVariant(settings); });
}

// Tries the patterns one after the other and acts on the first that matches. True means the key-in
// was recognised, even if its value was refused or its level not found; such cases are told apart
// only by the trace. False means that no pattern matched and nothing was changed.
bool RunCadHostActiveSettingsKeyin(TDocumentCadHost &aHost, const QString &aKeyin)
{
    using QRE = QRegularExpression;
    const auto options = QRE::CaseInsensitiveOption;
    // The patterns are static, so they are compiled on the first call and reused. They are
    // anchored at both ends, and a key-in with leading blanks does not match.
    static const QRE level(QStringLiteral("^lv\\s*=\\s*(.+)$"), options);
    static const QRE levelCreate(QStringLiteral("^level\\s+create\\s+(.+)$"), options);
    static const QRE color(QStringLiteral("^co\\s*=\\s*(.+)$"), options);
    static const QRE weight(QStringLiteral("^wt\\s*=\\s*(.+)$"), options);
    static const QRE style(QStringLiteral("^lc\\s*=\\s*(.+)$"), options);
    static const QRE height(QStringLiteral("^th\\s*=\\s*(.+)$"), options);
    static const QRE width(QStringLiteral("^tw\\s*=\\s*(.+)$"), options);
    static const QRE justification(QStringLiteral("^active\\s+txj\\s*=\\s*(.+)$"), options);
    static const QRE angle(QStringLiteral("^active\\s+angle\\s+(.+)$"), options);
    const std::shared_ptr<ICadModelDocument> drawing = aHost.Drawing();
    QRegularExpressionMatch match;
    // Returns true on purpose: the key-in belongs to this function although its value is unusable,
    // so it must not be reported as unknown.
    const auto refused = [&aHost, &aKeyin] {
        aHost.TraceEvent(QStringLiteral("key-in refused ") + CadHostQuote(aKeyin));
        return true;
    };
    if ((match = level.match(aKeyin)).hasMatch()) {
        const QString name = Unquoted(match.captured(1));
        // Numbers are tried before names. "lv=3" therefore means the third layer, even when some
        // layer is named "3", and quotes make no difference as they are already gone.
        const std::optional<double> byNumber = CadHostTypedNumber(name);
        if (byNumber) {
            // A level by number: the drawing's layers in table order, from 1.
            const auto layers = drawing->Get_Layers();
            // "lv=1" gives index 0. "lv=0" gives -1, which the lower bound in the next test
            // rejects as not found.
            const int index = int(*byNumber) - 1;
            const auto named = index >= 0 && index < layers->Get_Count()
                                   ? std::dynamic_pointer_cast<ICadModelNamedObject>(layers->ItemObj(index))
                                   : nullptr;
            if (!named) {
                aHost.TraceEvent(QStringLiteral("level not found ") + CadHostQuote(name));
                return true;
            }
            SetLayer(aHost, named->Get_Name());
        } else if (HasLayer(aHost, name)) {
            SetLayer(aHost, name);
        } else {
            aHost.TraceEvent(QStringLiteral("level not found ") + CadHostQuote(name));
        }
        return true;
    }
    if ((match = levelCreate.match(aKeyin)).hasMatch()) {
        const QString name = Unquoted(match.captured(1));
        // An existing level is left alone without an error, and the key-in does not make the level
        // active in either case.
        if (!HasLayer(aHost, name)) {
            drawing->Get_Layers()->GetOrCreate(name);
            aHost.TraceEvent(QStringLiteral("level created ") + CadHostQuote(name));
        }
        return true;
    }
    if ((match = color.match(aKeyin)).hasMatch()) {
        const std::optional<double> value = CadHostTypedNumber(match.captured(1));
        if (!value)
            return refused();
        // The typed number is MicroStation's; it is cut to a whole number and converted, and the
        // trace line shows the converted index.
        drawing->Set_ActiveColor(UstnColorToAci(int(*value)));
        aHost.TraceEvent(QStringLiteral("active colour %1").arg(UstnColorToAci(int(*value))));
        return true;
    }
    if ((match = weight.match(aKeyin)).hasMatch()) {
        const std::optional<double> value = CadHostTypedNumber(match.captured(1));
        if (!value)
            return refused();
        // Converts from MicroStation's weight to the drawing's, as the LineWeight property does.
        drawing->Set_ActiveLineweight(UstnWeightToLineWeight(int(*value)));
        aHost.TraceEvent(QStringLiteral("active line weight %1").arg(UstnWeightToLineWeight(int(*value))));
        return true;
    }
    if ((match = style.match(aKeyin)).hasMatch()) {
        const QString name = Unquoted(match.captured(1));
        // A style neither standard nor in the design file leaves the active style as it was.
        if (!HasStyle(aHost, name)) {
            aHost.TraceEvent(QStringLiteral("line style not found ") + CadHostQuote(name));
            return true;
        }
        // "lc=2" makes DASHED active, while "lc=5" uses a line type named "5".
        SetLinetype(aHost, StyleLinetype(name));
        return true;
    }
    // Text height and width share their checks. The width pattern is tried only if the height
    // pattern fails, so match holds the result of the one that applied.
    if ((match = height.match(aKeyin)).hasMatch() || (match = width.match(aKeyin)).hasMatch()) {
        const std::optional<double> value = CadHostTypedNumber(match.captured(1));
        // Zero and negative sizes are refused along with text that is no number, so the earlier
        // size stays in force.
        if (!value || *value <= 0)
            return refused();
        // The match remembers the pattern that made it, which tells a height from a width here.
        if (match.regularExpression() == height) {
            drawing->Set_ActiveFontHeight(*value);
            aHost.TraceEvent(QStringLiteral("text height ") + InvariantFloatToStr(*value));
        } else {
            aHost.SetVariable(TextWidthVariable, *value);
            aHost.TraceEvent(QStringLiteral("text width ") + InvariantFloatToStr(*value));
        }
        return true;
    }
    if ((match = justification.match(aKeyin)).hasMatch()) {
        // Stored as typed, without a check that it is a number; a word is kept as it is and reads
        // back as 0.
        aHost.SetVariable(TextJustificationVariable, match.captured(1).trimmed());
        aHost.TraceEvent(QStringLiteral("text justification ") + CadHostQuote(match.captured(1).trimmed()));
        return true;
    }
    if ((match = angle.match(aKeyin)).hasMatch()) {
        const std::optional<double> value = CadHostTypedNumber(match.captured(1));
        if (!value)
            return refused();
        // Brings the value to degrees first, because the azimuth step below works in degrees. 100
        // grads or pi/2 radians become 90, and formats other than 2 and 3 are taken as degrees.
        const int format = aHost.Variable(AngleFormatVariable).toInt();
        double degrees = format == 2 ? *value * 180 / 200 : format == 3 ? *value * 180 / std::numbers::pi : *value;
        // An azimuth counts clockwise from north.
        if (aHost.Variable(AngleModeVariable).toInt() == 1)
            degrees = 90 - degrees;
        // fmod keeps the sign of its first operand, so a negative result needs one more turn. An
        // azimuth of 150 grads is 135 degrees, then 90 - 135 = -45, and is stored as 315.
        degrees = std::fmod(degrees, 360.0);
        if (degrees < 0)
            degrees += 360;
        aHost.SetVariable(ActiveAngleVariable, degrees);
        aHost.TraceEvent(QStringLiteral("active angle ") + InvariantFloatToStr(degrees));
        return true;
    }
    return false;
}

// Puts the setting commands in front of the handlers already registered, for typed lines as well
// as for LISP calls. Both routes share one TSettingCommands, kept alive by the lambdas, so a
// command begun by a program can be continued by typed lines.
void RegisterCadHostActiveSettings(TDocumentCadHost &aHost)
{
    auto commands = std::make_shared<TSettingCommands>();
    // Must be read before SetTypedCommands replaces the handlers; otherwise lines not meant for
    // these commands would have nowhere to go.
    const TDocumentCadHost::TTypedCommands previous = aHost.TypedCommands();
    aHost.SetTypedCommands(
        {[commands, previous](TDocumentCadHost &aHost, const QString &aLine) {
             // A pending command has first claim on a line, so the words of that line are answers
             // even if one of them is also a command's name.
             if (commands->Busy()) {
                 // An empty line is Enter. It has no words to loop over, so it is fed as one empty
                 // answer, which is what ends -LAYER.
                 if (aLine.isEmpty()) {
                     commands->Feed(aHost, QString());
                     return true;
                 }
                 for (const QString &answer : CadHostTypedWords(aLine))
                     commands->Feed(aHost, answer);
                 return true;
             }
             const QStringList answers = CadHostTypedWords(aLine);
             // Only the first word decides whether the line belongs here; the words after it are
             // fed as answers, so "-LAYER S WALL" works on one line.
             if (!answers.isEmpty() && TSettingCommands::IsCommand(answers.front())) {
                 for (const QString &answer : answers)
                     commands->Feed(aHost, answer);
                 return true;
             }
             return previous.Line ? previous.Line(aHost, aLine) : false;
         },
         [commands, previous](TDocumentCadHost &aHost) {
             // Cancelling drops the pending command here and is then passed on, since an earlier
             // handler may have one of its own.
             commands->Reset();
             if (previous.Cancel)
                 previous.Cancel(aHost);
         }});
    // (command "_-layer" "_n" NAME ...), (command "CELTYPE" NAME), (command "_COLOR" "5"): the
    // answers as the program gives them, each whole, blanks included.
    const TDocumentCadHost::TLispCallRecogniser before = aHost.LispCallRecogniser(QStringLiteral("COMMAND"));
    // The recogniser only decides and collects; the commands run later, when the returned function
    // is called.
    aHost.RegisterLispCall(
        QStringLiteral("COMMAND"),
        [commands, before](TDocumentCadHost &aHost, const std::vector<TLispValue> &aForms, size_t aAt) {
            const auto &items = aForms.at(aAt).Items;
            // The item at 0 is the call's own name, so the command is at 1 and at least two items
            // are needed.
            bool plain = items.size() >= 2 && items.at(1).IsString() && TSettingCommands::IsCommand(items.at(1).Text);
            // A single argument that is not a literal string or number, such as a variable or a
            // nested call, makes the whole form unsuitable, since its value is not known here. It
            // then goes to the earlier recogniser, if there is one.
            for (size_t i = 1; plain && i < items.size(); ++i)
                plain = items.at(i).IsString() || items.at(i).Kind == TLispValue::TKind::Number;
            if (!plain)
                return before ? before(aHost, aForms, aAt) : TDocumentCadHost::TLispMatch{};
            QStringList answers;
            // Taken item by item and not split at blanks, so "MY LAYER" stays one answer, unlike
            // in a typed line.
            for (size_t i = 1; i < items.size(); ++i)
                answers << items.at(i).Text;
            return TDocumentCadHost::TLispMatch{1, [&aHost, commands, answers] {
                                                    // Clears a command left unfinished, which would
                                                    // otherwise take this call's command word as its
                                                    // next answer.
                                                    commands->Reset();
                                                    for (const QString &answer : answers)
                                                        commands->Feed(aHost, answer);
                                                    // A program's command that got all its answers ends with it.
                                                    if (answers.size() > 1)
                                                        commands->Reset();
                                                    return true;
                                                }};
        });
}

// Carries out a BASIC line such as "Write #1, MbeSettings.Color" by appending the active value to
// the text of that file. It returns false, with nothing written, when the line has another form,
// the file number is not among the run's files or the setting is unknown.
bool RunCadHostActiveSettingsBasicLine(TDocumentCadHost &aHost, const QString &aLine, TCadHostBasicRun &aRun)
{
    static const QRegularExpression write(QStringLiteral("^write\\s*#\\s*(\\d+)\\s*,\\s*mbesettings\\s*\\.\\s*(\\w+)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = write.match(aLine);
    if (!match.hasMatch() || !aRun.Files.contains(match.captured(1).toInt()))
        return false;
    const std::shared_ptr<ICadModelDocument> drawing = aHost.Drawing();
    // BASIC names ignore case, so the comparisons below are made with the lower-case form.
    const QString member = match.captured(2).toLower();
    const auto quoted = [](const QString &aText) { return QLatin1Char('"') + aText + QLatin1Char('"'); };
    QString value;
    if (member == QLatin1String("levelname")) {
        value = quoted(ActiveLayerName(aHost));
    } else if (member == QLatin1String("level")) {
        // V7 numbers its levels: the drawing's layers in table order, from 1.
        const auto layers = drawing->Get_Layers();
        // 0 doubles as "not found yet" in the loop condition, which stops the search at the first
        // match. It is also what gets written when no layer in the table has the active name; the
        // second layer gives 2.
        int number = 0;
        for (int i = 0; i < layers->Get_Count() && number == 0; ++i)
            if (const auto named = std::dynamic_pointer_cast<ICadModelNamedObject>(layers->ItemObj(i)))
                if (named->Get_Name() == ActiveLayerName(aHost))
                    number = i + 1;
        value = QString::number(number);
    } else if (member == QLatin1String("color")) {
        value = QString::number(AciToUstnColor(drawing->Get_ActiveColor()));
    } else if (member == QLatin1String("weight")) {
        value = QString::number(LineWeightToUstnWeight(drawing->Get_ActiveLineweight()));
    } else if (member == QLatin1String("linestyle")) {
        // MicroStation's styles 0..2 by number, a named style by its name.
        const QString name = ActiveLinetypeName(aHost).toUpper();
        // Compared in upper case, but a name outside the known ones is fetched again so that it is
        // written in its own spelling.
        value = name == QLatin1String("CONTINUOUS") || name == QLatin1String("BYLAYER") ? QStringLiteral("0")
                : name == QLatin1String("DOT")                                          ? QStringLiteral("1")
                : name == QLatin1String("DASHED")                                       ? QStringLiteral("2")
                                                                                        : ActiveLinetypeName(aHost);
    } else if (member == QLatin1String("textheight")) {
        value = InvariantFloatToStr(drawing->Get_ActiveFontHeight());
    } else if (member == QLatin1String("textwidth")) {
        const QVariant width = aHost.Variable(TextWidthVariable);
        // Uses the text height as long as no width was set, in agreement with the Width of the
        // TextStyle object.
        value = InvariantFloatToStr(width.isValid() ? width.toDouble() : drawing->Get_ActiveFontHeight());
    } else if (member == QLatin1String("font")) {
        value = QStringLiteral("0");
    } else if (member == QLatin1String("textjustification")) {
        value = QString::number(aHost.Variable(TextJustificationVariable).toInt());
    } else {
        return false;
    }
    // Reached only with a known setting, so each successful call adds exactly one line with its CR
    // LF ending.
    aRun.Files[match.captured(1).toInt()].Text += value + QStringLiteral("\r\n");
    return true;
}
