// What the host does with the input it takes: typed command streams, LISP programs, key-ins,
// BASIC macro files and VBA macros. Nothing is interpreted: the host recognises the forms the
// link sends, blanks and case aside, and plays their effect.
#include "DocumentCadHost.h"

#include "AnsiCodePage.h"
#include "CadHostActiveSettings_p.h"
#include "CadHostDrawLines_p.h"
#include "CadHostTextTools_p.h"
#include "CadHostLispPrograms.h"
#include "CadHostObjects_p.h"
#include "CadHostServer.h"
#include "CadHostTrace.h"
#include "CadHostUstnElements_p.h"
#include "CadLinkSettings.h"
#include "InvariantNumbers.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

// Typed or sent as a character; RunTyped takes it as a cancel wherever it stands, even in the
// middle of a command line.
const QChar Esc(0x1B);
// Bounds on what input may make the host hold or do.
constexpr int MaxNesting = 8;
// 1,048,576 characters of unfinished typed text; RunTyped drops a longer remainder whole instead
// of cutting it.
constexpr qsizetype MaxPendingTyped = 1 << 20;
// 16,777,216 bytes; ReadFileText treats a larger file like one that cannot be read.
constexpr qint64 MaxFileBytes = 16 << 20;

// Blanks outside the quotes go first, then one pair of quotes; blanks inside stay. The size test
// keeps a lone quote character from counting as both the opening and the closing one.
QString Unquote(const QString &aText)
{
    const QString text = aText.trimmed();
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

// A BASIC string literal's text: the quotes removed and doubled quotes made single.
QString BasicStringText(const QString &aLiteral)
{
    // The literal must still carry both its quotes, as the patterns in RunBasicMacroFile ensure.
    // For example "a""b" gives a"b.
    return aLiteral.mid(1, aLiteral.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
}

// The text without blanks, lower case: how "(command)" is told whatever the spacing.
QString Compact(const QString &aText)
{
    // For example "( Command )" becomes "(command)". Blanks inside string literals go as well, so
    // the result is good for comparing only, not for running.
    QString result;
    for (const QChar c : aText)
        if (!c.isSpace())
            result += c.toLower();
    return result;
}

// What princ writes for a value.
QString PrincText(const QVariant &aValue)
{
    // An invalid value would come out as empty text here, so callers test for it first and write
    // nil themselves.
    switch (aValue.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return InvariantFloatToStr(aValue.toDouble());
    default:
        return aValue.toString();
    }
}

// What print writes for a LISP variable's value: strings in double quotes with their backslashes
// and quotes escaped, numbers as princ writes them, nil for none.
QString PrintText(const QVariant &aValue)
{
    // An unset variable arrives as an invalid QVariant, which is how nil is held.
    if (!aValue.isValid())
        return QStringLiteral("nil");
    if (aValue.metaType().id() == QMetaType::QString) {
        QString text = aValue.toString();
        // Backslashes must be doubled before the quotes are escaped: a"b becomes a\"b, while the
        // other order would double the backslash just added.
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return PrincText(aValue);
}

// A LISP atom as the value a variable takes: an integer, a real or a string.
QVariant LispAtomValue(const TLispValue &aValue)
{
    // Anything but a number gives its bare text. The setvar recogniser has already turned away
    // lists and symbols, so what comes here is a string or a number.
    if (aValue.Kind != TLispValue::TKind::Number)
        return aValue.Text;
    bool ok = false;
    // The whole text must fit an int. "2" stays an integer, while "2.5" and "3000000000" fail here
    // and become reals.
    const int integer = aValue.Text.toInt(&ok);
    if (ok)
        return integer;
    return aValue.Text.toDouble(); // QString's conversion reads the C locale's form
}

// Tells whether a form is a list with the given head and exactly aSize items, the head included:
// (getvar "X") has size 2. After a true answer the caller may index the items up to aSize - 1
// without further tests. The size is compared before front() is called, so with an aSize of 1 or
// more an empty list is turned away first.
bool IsCall(const TLispValue &aForm, const char *aHead, size_t aSize)
{
    return aForm.IsList() && aForm.Items.size() == aSize && aForm.Items.front().IsSymbol(aHead);
}

// Guards the nesting depth of one run.
class TNestingGuard
{
public:
    // The run is counted in even if it is about to be refused, so TooDeep is asked after
    // construction, and the destructor takes the count back on whichever return is used.
    explicit TNestingGuard(int &aDepth) : FDepth(aDepth) { ++FDepth; }
    ~TNestingGuard() { --FDepth; }
    // A copy would count one run down twice.
    TNestingGuard(const TNestingGuard &) = delete;
    TNestingGuard &operator=(const TNestingGuard &) = delete;
    // With the bound at 8, the eighth run inside one another still goes ahead and the ninth is
    // refused.
    bool TooDeep() const { return FDepth > MaxNesting; }

private:
    // Refers to the host's FNesting, which LISP programs, key-ins and BASIC macros share, so a
    // chain that mixes them is bounded as a whole. The counter must outlive the guard.
    int &FDepth;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Files of the CAD side

QByteArray TDocumentCadHost::EncodeFileText(const QString &aText)
{
    // A character the code page lacks is written as the CAD programs write it, never as "?".
    // Runs of characters the code page has are copied whole; a text without any other character
    // is encoded as it is.
    QString text;
    // Until the first missing character turns up nothing is copied. From then on text holds the
    // converted part, and run marks where the stretch still to be copied begins.
    bool escaped = false;
    qsizetype run = 0;
    for (qsizetype i = 0; i < aText.size(); ++i) {
        // Codes below 128 are taken to be in the code page, which spares the lookup for plain
        // text.
        char32_t code = aText.at(i).unicode();
        if (code < 128)
            continue;
        qsizetype width = 1;
        // A surrogate pair is one character in two units. It is looked up and escaped as a single
        // code; a surrogate without its partner is looked up by its own value.
        if (aText.at(i).isHighSurrogate() && i + 1 < aText.size() && aText.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(aText.at(i), aText.at(i + 1));
            width = 2;
        }
        if (!AnsiCodePageHas(code, CadLinkCodePage)) {
            if (!escaped) {
                text.reserve(aText.size() + 16);
                escaped = true;
            }
            text.append(aText.constData() + run, i - run);
            // At least four hexadecimal digits, padded with zeros: code E9 gives \U+00E9, while
            // code 1F600 keeps its five digits.
            text += QStringLiteral("\\U+%1").arg(QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0')));
            run = i + width;
        }
        // Skips the second unit of a pair; the loop's own step passes the first.
        i += width - 1;
    }
    if (!escaped) {
        const TAnsiText encoded = EncodeAnsi(aText, CadLinkCodePage);
        // If the encoder still fails, the text is written as UTF-8 so that the answer is not lost.
        return encoded.Ok() ? encoded.Bytes : aText.toUtf8();
    }
    // The stretch after the last escaped character has not been copied yet.
    text.append(aText.constData() + run, aText.size() - run);
    const TAnsiText encoded = EncodeAnsi(text, CadLinkCodePage);
    return encoded.Ok() ? encoded.Bytes : text.toUtf8();
}

// Gives no value for a missing path, a directory, a file over the size bound or one that cannot be
// opened. An empty file is a success and gives an empty string, so callers must test the optional
// and not the text.
std::optional<QString> TDocumentCadHost::ReadFileText(const QString &aPath)
{
    QFile file(aPath);
    if (!QFileInfo(aPath).isFile() || file.size() > MaxFileBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const QString codec = AnsiCodePageName(CadLinkCodePage);
    // UTF-8 stands in when the code page has no codec name, and again below when Qt does not know
    // the name.
    QStringDecoder decoder(codec.isEmpty() ? "UTF-8" : codec.toLatin1().constData());
    if (!decoder.isValid())
        return QString::fromUtf8(bytes);
    return QString(decoder.decode(bytes));
}

// Appending is done by reading the old content and writing the whole file anew, so both modes end
// in the same replacement of the target.
bool TDocumentCadHost::WriteAnswerFile(const QString &aPath, const QByteArray &aBytes, bool aAppend)
{
    const QFileInfo info(aPath);
    QByteArray bytes;
    // The target may be absent or an ordinary file; a directory is refused before anything is
    // opened.
    bool ok = !info.exists() || info.isFile();
    if (ok && aAppend && info.exists()) {
        QFile old(aPath);
        // If the old content cannot be read nothing is written, as the replacement would otherwise
        // lose it.
        ok = old.open(QIODevice::ReadOnly);
        if (ok)
            bytes = old.readAll();
    }
    bytes += aBytes;
    if (ok) {
        // Written beside the target and renamed over it: the link, waiting for the file, never
        // reads half of it.
        QSaveFile file(aPath);
        // Until commit succeeds the target keeps its old content; a short write skips the commit
        // and the temporary file is discarded.
        ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    }
    TraceEvent((ok ? QStringLiteral("file written ") : QStringLiteral("file not written ")) + CadHostQuote(aPath));
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Recognisers

void TDocumentCadHost::RegisterLispCall(const QString &aHead, TLispCallRecogniser aRecogniser)
{
    // Heads are kept in upper case, the form RunLispProgram looks them up in. Registering a head
    // again replaces its earlier recogniser.
    FLispCalls.insert(aHead.toUpper(), std::move(aRecogniser));
}

TDocumentCadHost::TLispCallRecogniser TDocumentCadHost::LispCallRecogniser(const QString &aHead) const
{
    // Gives an empty function when the head has no recogniser. Whoever wants to extend a head must
    // fetch the old recogniser here before registering a new one, since the new one replaces it.
    return FLispCalls.value(aHead.toUpper());
}

void TDocumentCadHost::RegisterLispDefun(const QString &aName, TLispDefunRecogniser aRecogniser)
{
    // The recogniser is handed the whole defun form and answers with the function that plays it,
    // or with an empty one to decline.
    FLispDefuns.insert(aName.toUpper(), std::move(aRecogniser));
}

void TDocumentCadHost::RegisterVbaMacro(const QString &aName, TVbaMacro aMacro)
{
    // Macro names are kept in lower case; RunVbaMacro folds the name it looks for in the same way.
    FVbaMacros.insert(aName.toLower(), std::move(aMacro));
}

QStringList TDocumentCadHost::DefinedLispFunctions() const
{
    // Holds only functions whose defun has been run, not those merely recognised. Sorting makes
    // the order independent of the container.
    QStringList names = FLispFunctions.keys();
    names.sort();
    return names;
}

QStringList TDocumentCadHost::LoadedVbaProjects() const
{
    // The load and unload key-ins and the typed unload command keep this list. RunVbaMacro does
    // not consult it.
    return FVbaProjects;
}

// Each recogniser only inspects the forms from aAt on and answers with how many it takes and a
// closure that plays them; an empty match declines. The effects must stay inside the closure,
// because RunLispProgram may still refuse the program over a later form.
void TDocumentCadHost::RegisterBuiltInLisp()
{
    RegisterLispCall(QStringLiteral("load"), [](TDocumentCadHost &aHost, const std::vector<TLispValue> &aForms, size_t aAt) {
        const TLispValue &form = aForms.at(aAt);
        if (!IsCall(form, "LOAD", 2) || !form.Items.at(1).IsString())
            return TLispMatch{};
        const QString path = form.Items.at(1).Text;
        return TLispMatch{1, [&aHost, path] {
                              aHost.TraceEvent(QStringLiteral("LISP load ") + CadHostQuote(path));
                              // AutoCAD looks for the name with ".lsp" first.
                              const QString file = QFileInfo(path + QStringLiteral(".lsp")).isFile()
                                                       ? path + QStringLiteral(".lsp")
                                                       : path;
                              const std::optional<QString> program = ReadFileText(file);
                              // A false result stops the calling program at this form.
                              if (!program) {
                                  aHost.TraceEvent(QStringLiteral("LISP file not read ") + CadHostQuote(file));
                                  return false;
                              }
                              // Counts as one more nested run, so a file that loads itself ends at
                              // the nesting bound. Functions the file defines become known only
                              // now, after all forms of the calling program have been recognised.
                              return aHost.RunLispProgram(*program);
                          }};
    });
    RegisterLispCall(QStringLiteral("setvar"), [](TDocumentCadHost &aHost, const std::vector<TLispValue> &aForms, size_t aAt) {
        const TLispValue &form = aForms.at(aAt);
        // The value must be a literal number or string. A symbol or a nested call would need
        // evaluating, which the host does not do, so such a form is declined.
        if (!IsCall(form, "SETVAR", 3) || !form.Items.at(1).IsString() || form.Items.at(2).IsList() ||
            form.Items.at(2).Kind == TLispValue::TKind::Symbol)
            return TLispMatch{};
        // Upper case, so that the comparisons with the read-only names below hold for any
        // spelling.
        const QString name = form.Items.at(1).Text.toUpper();
        const TLispValue value = form.Items.at(2);
        return TLispMatch{1, [&aHost, name, value] {
                              aHost.TraceEvent(QStringLiteral("LISP setvar ") + CadHostQuote(name) + QLatin1Char(' ') +
                                               value.ToText());
                              // AutoCAD rejects unknown and read-only variables.
                              if (!aHost.Variable(name).isValid() || name == QLatin1String("CMDACTIVE") ||
                                  name == QLatin1String("DWGNAME") || name == QLatin1String("DWGPREFIX")) {
                                  aHost.TraceEvent(QStringLiteral("LISP setvar rejected ") + CadHostQuote(name));
                                  return false;
                              }
                              // The atom is converted when the closure runs: 1 is set as an
                              // integer, 1.5 as a real and "1" as a string.
                              aHost.SetVariable(name, LispAtomValue(value));
                              return true;
                          }};
    });
    RegisterLispCall(QStringLiteral("getvar"), [](TDocumentCadHost &aHost, const std::vector<TLispValue> &aForms, size_t aAt) {
        const TLispValue &form = aForms.at(aAt);
        if (!IsCall(form, "GETVAR", 2) || !form.Items.at(1).IsString())
            return TLispMatch{};
        const QString name = form.Items.at(1).Text.toUpper();
        return TLispMatch{1, [&aHost, name] {
                              // At the top level the value would go nowhere, so the call leaves
                              // only a trace and succeeds for unknown names too.
                              aHost.TraceEvent(QStringLiteral("LISP getvar ") + CadHostQuote(name));
                              return true;
                          }};
    });
    RegisterLispCall(QStringLiteral("vl-load-com"),
                     [](TDocumentCadHost &aHost, const std::vector<TLispValue> &aForms, size_t aAt) {
                         if (!IsCall(aForms.at(aAt), "VL-LOAD-COM", 1))
                             return TLispMatch{};
                         return TLispMatch{1, [&aHost] {
                                               aHost.TraceEvent(QStringLiteral("LISP vl-load-com"));
                                               return true;
                                           }};
                     });
    // The program the link reads a variable with: (setq f (open PATH "a")) (princ (getvar NAME) f)
    // (print NAME f) (close f). It appends the variable's value and, on a line of its own, the
    // LISP variable of that name (nil when never set).
    RegisterLispCall(QStringLiteral("setq"), [](TDocumentCadHost &aHost, const std::vector<TLispValue> &aForms, size_t aAt) {
        // Four forms are needed from aAt on. The sum is compared because size() - 4 would wrap
        // around to a huge unsigned number for a shorter program.
        if (aAt + 4 > aForms.size())
            return TLispMatch{};
        const TLispValue &setq = aForms.at(aAt);
        if (!IsCall(setq, "SETQ", 3) || setq.Items.at(1).Kind != TLispValue::TKind::Symbol)
            return TLispMatch{};
        // The symbol that holds the open file. The three following forms must name the same
        // symbol, otherwise the sequence is not this program and is declined.
        const QString file = setq.Items.at(1).Text;
        const TLispValue &open = setq.Items.at(2);
        if (!IsCall(open, "OPEN", 3) || !open.Items.at(1).IsString() || !open.Items.at(2).IsString())
            return TLispMatch{};
        // Only writing modes fit: "a" keeps what the file holds, "w" replaces it.
        const QString mode = open.Items.at(2).Text.toLower();
        if (mode != QLatin1String("a") && mode != QLatin1String("w"))
            return TLispMatch{};
        const TLispValue &princ = aForms.at(aAt + 1);
        if (!IsCall(princ, "PRINC", 3) || !IsCall(princ.Items.at(1), "GETVAR", 2) ||
            !princ.Items.at(1).Items.at(1).IsString() || princ.Items.at(2).Text != file ||
            princ.Items.at(2).Kind != TLispValue::TKind::Symbol)
            return TLispMatch{};
        const TLispValue &print = aForms.at(aAt + 2);
        if (!IsCall(print, "PRINT", 3) || print.Items.at(1).Kind != TLispValue::TKind::Symbol ||
            print.Items.at(2).Kind != TLispValue::TKind::Symbol || print.Items.at(2).Text != file)
            return TLispMatch{};
        const TLispValue &close = aForms.at(aAt + 3);
        if (!IsCall(close, "CLOSE", 2) || close.Items.at(1).Kind != TLispValue::TKind::Symbol ||
            close.Items.at(1).Text != file)
            return TLispMatch{};
        const QString path = open.Items.at(1).Text;
        const QString name = princ.Items.at(1).Items.at(1).Text.toUpper();
        const QString symbol = print.Items.at(1).Text;
        const bool append = mode == QLatin1String("a");
        // All four forms are consumed at once, so RunLispProgram goes on behind the close and
        // never looks at princ, print or close by themselves.
        return TLispMatch{4, [&aHost, path, name, symbol, append] {
                              aHost.TraceEvent(QStringLiteral("LISP variable to file ") + CadHostQuote(name));
                              // Read when the closure runs, so a setvar earlier in the same
                              // program already shows. A variable holding 0 whose LISP symbol is
                              // unset gives "0", a line break, "nil" and a blank.
                              const QVariant value = aHost.Variable(name);
                              // print writes a line break, the value and a blank.
                              const QString text = (value.isValid() ? PrincText(value) : QStringLiteral("nil")) +
                                                   QLatin1Char('\n') + PrintText(aHost.LispVariable(symbol)) +
                                                   QLatin1Char(' ');
                              return aHost.WriteAnswerFile(path, EncodeFileText(text), append);
                          }};
    });
    // The calls of the outside server and its connector.
    RegisterCadHostServerLisp(*this);
    // The link's selection, entity, extended-data and command programs.
    RegisterCadHostLispPrograms(*this);
    RegisterCadHostDrawTexts(*this);
    RegisterCadHostTextTools(*this);
    RegisterCadHostDrawLinesLisp(*this);
    RegisterCadHostActiveSettings(*this); // after the programs: it hands on the commands it does not take
}

QVariant TDocumentCadHost::LispVariable(const QString &aName) const
{
    // An unset name gives an invalid QVariant, which PrintText writes as nil.
    return FLispVariables.value(aName.toUpper());
}

void TDocumentCadHost::SetLispVariable(const QString &aName, const QVariant &aValue)
{
    // Setting an invalid value removes the entry, so a variable set to nil and one never set are
    // the same thing.
    if (aValue.isValid())
        FLispVariables.insert(aName.toUpper(), aValue);
    else
        FLispVariables.remove(aName.toUpper());
}

// ---------------------------------------------------------------------------------------------
// LISP programs

bool TDocumentCadHost::RunLispProgram(const QString &aProgram)
{
    // Works in two passes: the first matches every top-level form and collects closures, the
    // second runs them in order. A program with an unknown form therefore has no effect at all,
    // while one that fails in the second pass keeps the effects of the forms before the failure.
    TNestingGuard guard(FNesting);
    if (guard.TooDeep()) {
        TraceEvent(QStringLiteral("LISP programs nested too deep"));
        return false;
    }
    const TLispReadResult read = ReadLispForms(aProgram);
    if (!read.Ok()) {
        TraceEvent(QStringLiteral("unrecognised LISP program: %1 at %2").arg(read.Error).arg(read.ErrorAt));
        return false;
    }
    if (read.Forms.empty()) {
        TraceEvent(QStringLiteral("unrecognised LISP program: empty"));
        return false;
    }
    // Every top-level form must be recognised before anything runs.
    std::vector<std::function<bool()>> runs;
    // Names whose defun stands earlier in this program. They are not in FLispFunctions before the
    // second pass, yet a later form may already call them.
    QSet<QString> defined;
    const std::vector<TLispValue> &forms = read.Forms;
    for (size_t at = 0; at < forms.size();) {
        const TLispValue &form = forms.at(at);
        const QString head = form.Head();
        // A defun needs at least its head, a name and an argument list. One that no recogniser
        // accepts falls to the refusal at the end of the loop.
        if (head == QLatin1String("DEFUN") && form.Items.size() >= 3 &&
            form.Items.at(1).Kind == TLispValue::TKind::Symbol) {
            const QString name = form.Items.at(1).Text;
            const TLispDefunRecogniser recogniser = FLispDefuns.value(name);
            TLispFunction function = recogniser ? recogniser(*this, form) : TLispFunction();
            if (function) {
                defined.insert(name);
                // The function is installed only in the second pass, so a program refused over a
                // later form leaves earlier definitions as they were.
                runs.push_back([this, name, function] {
                    FLispFunctions.insert(name, function);
                    TraceEvent(QStringLiteral("LISP defun ") + name);
                    return true;
                });
                ++at;
                continue;
            }
        } else if (!head.isEmpty()) {
            // The recogniser sees all forms and its position, so it can match a sequence that
            // starts here.
            if (const auto recogniser = FLispCalls.constFind(head); recogniser != FLispCalls.constEnd()) {
                TLispMatch match = recogniser.value()(*this, forms, at);
                // Declining is not final: the head may still name a defined function, which is
                // tried next.
                if (match.Consumed > 0 && match.Run) {
                    runs.push_back(std::move(match.Run));
                    at += size_t(match.Consumed);
                    continue;
                }
            }
            if (FLispFunctions.contains(head) || defined.contains(head)) {
                // The arguments are handed over as read, without the head and without being
                // evaluated.
                const std::vector<TLispValue> args(form.Items.begin() + 1, form.Items.end());
                runs.push_back([this, head, args] {
                    TraceEvent(QStringLiteral("LISP call ") + head);
                    // Looked up when it runs because a defun in this same program puts it there
                    // only then. The copy stays valid if the call redefines the name.
                    const TLispFunction function = FLispFunctions.value(head);
                    return function && function(*this, args);
                });
                ++at;
                continue;
            }
        }
        TraceEvent(QStringLiteral("unrecognised LISP program: ") + form.ToText().left(200));
        return false;
    }
    // The first failure ends the program; the remaining closures are not run.
    for (const auto &run : runs)
        if (!run())
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Typed input (AutoCAD face)

void TDocumentCadHost::TypeInput(const QString &aText)
{
    // The text is captured by value, since the caller's string may be gone when the scheduled call
    // runs.
    Schedule([this, aText] { RunTyped(aText); });
}

void TDocumentCadHost::Cancel()
{
    // Only the prompt is ended here. RunTyped has already taken the pending text out of
    // FTypedPending when it calls this.
    FAwaiting = TAwaiting::Nothing;
    TraceEvent(QStringLiteral("cancel"));
    if (FTypedCommands.Cancel)
        FTypedCommands.Cancel(*this);
}

// Splits typed text into cancels, expressions and command lines and plays them in order; an
// unfinished end waits in FTypedPending. For example Esc(command)(load "a") Enter LINE cancels
// twice, runs the load and keeps LINE until its Enter comes.
void TDocumentCadHost::RunTyped(const QString &aText)
{
    // The line drawing gets the first look only when no text is pending and no prompt is open;
    // otherwise the input continues something and must go through the loop below.
    if (FTypedPending.isEmpty() && FAwaiting == TAwaiting::Nothing && RunCadHostDrawLinesTyped(*this, aText, [this] { Cancel(); }))
        return;
    // The kept text is taken out before anything runs and is read again from its start together
    // with the new input.
    const QString s = FTypedPending + aText;
    FTypedPending.clear();
    const qsizetype n = s.size();
    // What waits for its end is kept for the next input, within a bound.
    auto keep = [this, &s, n](qsizetype aFrom) {
        if (n - aFrom > MaxPendingTyped) {
            TraceEvent(QStringLiteral("typed input dropped: no end within %1 characters").arg(MaxPendingTyped));
            return;
        }
        FTypedPending = s.mid(aFrom);
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s.at(i);
        // A row of ^C counts as one cancel, so "^C^C" calls Cancel once. A caret without C goes on
        // as the start of a command line, and a ^C inside a command line stays part of it.
        if (c == QLatin1Char('^') && i + 1 < n && s.at(i + 1).toUpper() == QLatin1Char('C')) {
            while (i + 1 < n && s.at(i) == QLatin1Char('^') && s.at(i + 1).toUpper() == QLatin1Char('C'))
                i += 2;
            Cancel();
            continue;
        }
        if (c == Esc) {
            while (i < n && s.at(i) == Esc)
                ++i;
            Cancel();
            continue;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            ++i;
            FAwaiting = TAwaiting::Nothing; // an empty answer ends a prompt
            // An Enter with nothing typed before it reaches the registered commands as an empty
            // line, so that they can end a prompt of their own.
            if (FTypedCommands.Line)
                FTypedCommands.Line(*this, QString());
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('(')) {
            // A negative end means the expression is not closed yet. It is kept from its opening
            // parenthesis, so the next input completes it.
            qsizetype end = LispExpressionEnd(s, i);
            if (end < 0) {
                keep(i);
                return;
            }
            // "(command)" cancels on its own, also when a program follows it on the line (the
            // prefix the link types ahead of LISP).
            const auto isCancel = [&s](qsizetype aFrom, qsizetype aEnd) {
                return Compact(s.mid(aFrom, aEnd - aFrom)) == QLatin1String("(command)");
            };
            const bool cancel = isCancel(i, end);
            // Expressions typed one after another, blanks or line ends between, make one program:
            // the host keeps no LISP state from one expression to the next.
            while (!cancel) {
                qsizetype next = end;
                while (next < n && (s.at(next) == QLatin1Char(' ') || s.at(next) == QLatin1Char('\t') ||
                                    s.at(next) == QLatin1Char('\n') || s.at(next) == QLatin1Char('\r')))
                    ++next;
                if (next >= n || s.at(next) != QLatin1Char('('))
                    break;
                const qsizetype nextEnd = LispExpressionEnd(s, next);
                // An unfinished expression or a "(command)" is not drawn into this program. The
                // outer loop meets it on its next turn and keeps it or cancels.
                if (nextEnd < 0 || isCancel(next, nextEnd))
                    break;
                // Extends the program over the expression just found: "(a) (b)" ends behind (b)
                // and runs as one program.
                end = nextEnd;
            }
            const QString program = s.mid(i, end - i);
            i = end;
            if (i < n && s.at(i) == QLatin1Char('\r'))
                ++i; // the Enter that sends it
            // An expression also ends a prompt that was waiting for a line.
            FAwaiting = TAwaiting::Nothing;
            if (cancel)
                Cancel();
            else
                RunLispProgram(program); // typed: a failure shows only in the trace
            continue;
        }
        qsizetype k = i;
        // A command line reaches to the first line end or escape. Blanks do not end it, so
        // arguments stay on the line.
        while (k < n && s.at(k) != QLatin1Char('\r') && s.at(k) != QLatin1Char('\n') && s.at(k) != Esc)
            ++k;
        if (k >= n) {
            keep(i); // a command line waits for its Enter
            return;
        }
        const QString line = s.mid(i, k - i);
        if (s.at(k) == Esc) {
            // Left standing on the escape, so that the branch for it at the top of the loop does
            // the cancelling.
            i = k; // the escape cancels what was typed on the line
            continue;
        }
        i = k + 1;
        RunTypedLine(line);
    }
}

void TDocumentCadHost::RunTypedLine(const QString &aLine)
{
    const QString line = aLine.trimmed();
    // The prompt is closed before the line is handled, so it gets one answer at most, and the code
    // below can open a new one without it being overwritten.
    const TAwaiting awaiting = std::exchange(FAwaiting, TAwaiting::Nothing);
    if (line.isEmpty())
        return;
    // Whatever is typed at this prompt is a macro name, even if it spells a command.
    if (awaiting == TAwaiting::VbaMacroName) {
        RunVbaTyped(line);
        return;
    }
    // nanoCAD's LISP mode: "LSP" then "E" at its prompt.
    if (awaiting == TAwaiting::LispModeAnswer && line.compare(QLatin1String("E"), Qt::CaseInsensitive) == 0)
        return;
    // The registered commands see the line before the built-in ones and can take it over.
    if (FTypedCommands.Line && FTypedCommands.Line(*this, line))
        return;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString word = line.section(blanks, 0, 0);
    // The size comes from the word as typed, before its prefixes are removed, so the arguments
    // start in the right place.
    const QString rest = line.mid(word.size()).trimmed();
    QString name = word.toUpper();
    // "_" (English command name) and "." (the built-in command) say nothing of which command.
    while (name.startsWith(QLatin1Char('_')) || name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name == QLatin1String("LSP") && rest.isEmpty()) {
        FAwaiting = TAwaiting::LispModeAnswer;
        return;
    }
    if (name == QLatin1String("-VBARUN") || name == QLatin1String("VBARUN")) {
        // Without an argument the next typed line supplies the macro name.
        if (rest.isEmpty())
            FAwaiting = TAwaiting::VbaMacroName;
        else
            RunVbaTyped(rest);
        return;
    }
    if (name == QLatin1String("VBAUNLOAD") || name == QLatin1String("-VBAUNLOAD")) {
        const QString project = Unquote(rest);
        TraceEvent(QStringLiteral("VBA unload ") + CadHostQuote(project));
        FVbaProjects.removeIf(
            [&project](const QString &aLoaded) { return aLoaded.compare(project, Qt::CaseInsensitive) == 0; });
        return;
    }
    // A function defined as C:NAME is a command typed as NAME. It is called without arguments, and
    // the copy remains valid if it changes the table.
    if (const TLispFunction command = FLispFunctions.value(QStringLiteral("C:") + name)) {
        TraceEvent(QStringLiteral("command ") + name);
        if (!command(*this, {}))
            TraceEvent(QStringLiteral("command ") + name + QStringLiteral(" failed"));
        return;
    }
    // A variable's name typed is its prompt.
    if (Variable(name).isValid()) {
        TraceEvent(QStringLiteral("command ") + name);
        return;
    }
    TraceEvent(QStringLiteral("unknown command ") + CadHostQuote(word));
}

void TDocumentCadHost::RunVbaTyped(const QString &aArgument)
{
    const QString text = Unquote(aArgument);
    // What stands before the last "!" is the project file and is dropped: "C:/a.dvb!Module.Run"
    // runs Module.Run. Taking the last one allows for a "!" in the path.
    const qsizetype bang = text.lastIndexOf(QLatin1Char('!'));
    RunVbaMacro(bang < 0 ? text : text.mid(bang + 1));
}

bool TDocumentCadHost::RunVbaMacro(const QString &aName)
{
    // The name is compared whole, blanks around it and case aside.
    const auto macro = FVbaMacros.constFind(aName.trimmed().toLower());
    if (macro == FVbaMacros.constEnd()) {
        TraceEvent(QStringLiteral("VBA macro not found ") + CadHostQuote(aName));
        return false;
    }
    TraceEvent(QStringLiteral("VBA run ") + CadHostQuote(aName));
    const TVbaMacro run = macro.value(); // a copy: the macro may register others
    if (run(*this))
        return true;
    TraceEvent(QStringLiteral("VBA macro failed ") + CadHostQuote(aName));
    return false;
}

// ---------------------------------------------------------------------------------------------
// Key-ins and BASIC macros (MicroStation face)

void TDocumentCadHost::KeyIn(const QString &aText)
{
    Schedule([this, aText] { RunKeyins(aText); });
}

// Plays key-ins from left to right. One that fails or is unknown leaves a trace and does not stop
// those after it.
void TDocumentCadHost::RunKeyins(const QString &aText)
{
    TNestingGuard guard(FNesting);
    if (guard.TooDeep()) {
        TraceEvent(QStringLiteral("key-ins nested too deep"));
        return;
    }
    // Gets the text as a whole, before it is split, and may take all of it.
    if (RunCadHostDrawLinesKeyins(*this, aText))
        return;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Every ";" separates, also inside quotes.
    const QStringList keyins = aText.split(QLatin1Char(';'));
    for (const QString &part : keyins) {
        const QString keyin = part.trimmed();
        if (keyin.isEmpty())
            continue;
        if (keyin.startsWith(QLatin1Char('@'))) {
            // The rest of the key-ins, one per line or separated by ";".
            const QString path = Unquote(keyin.mid(1));
            const std::optional<QString> rest = ReadFileText(path);
            // Only this key-in is lost; the ones after it still run.
            if (!rest) {
                TraceEvent(QStringLiteral("key-in file not read ") + CadHostQuote(path));
                continue;
            }
            TraceEvent(QStringLiteral("key-in file ") + CadHostQuote(path));
            QString joined = *rest;
            // Pairs are replaced first so that each Windows line end gives a single separator.
            // Empty parts, such as those from blank lines, are skipped in the nested run.
            joined.replace(QStringLiteral("\r\n"), QStringLiteral(";")).replace(QLatin1Char('\r'), QLatin1Char(';'));
            joined.replace(QLatin1Char('\n'), QLatin1Char(';'));
            // One level deeper, so a file that names itself ends at the nesting bound.
            RunKeyins(joined);
            continue;
        }
        const QString word = keyin.section(blanks, 0, 0).toUpper();
        // Measured on the word before upper-casing, which can change a word's length. The argument
        // keeps its case.
        const QString rest = keyin.mid(keyin.section(blanks, 0, 0).size()).trimmed();
        if (word == QLatin1String("MACRO") && !rest.isEmpty()) {
            RunBasicMacroFile(Unquote(rest));
            continue;
        }
        // A VBA key-in with another verb or without an argument is not refused here but goes on to
        // the handlers below.
        if (word == QLatin1String("VBA")) {
            const QString verb = rest.section(blanks, 0, 0).toUpper();
            const QString argument = Unquote(rest.mid(rest.section(blanks, 0, 0).size()));
            if (verb == QLatin1String("LOAD") && !argument.isEmpty()) {
                TraceEvent(QStringLiteral("VBA load ") + CadHostQuote(argument));
                // A project is listed once, whatever the case it is loaded with; loading it again
                // changes nothing.
                if (!FVbaProjects.contains(argument, Qt::CaseInsensitive))
                    FVbaProjects << argument;
                continue;
            }
            if (verb == QLatin1String("RUN") && !argument.isEmpty()) {
                RunVbaTyped(argument);
                continue;
            }
            if (verb == QLatin1String("UNLOAD") && !argument.isEmpty()) {
                TraceEvent(QStringLiteral("VBA unload ") + CadHostQuote(argument));
                FVbaProjects.removeIf([&argument](const QString &aLoaded) {
                    return aLoaded.compare(argument, Qt::CaseInsensitive) == 0;
                });
                continue;
            }
        }
        // The active settings are asked first, and the second handler sees only what they decline.
        if (RunCadHostActiveSettingsKeyin(*this, keyin) || RunCadHostUstnKeyin(*this, keyin))
            continue;
        TraceEvent(QStringLiteral("key-in ") + CadHostQuote(keyin));
    }
}

// Reads the macro line by line against fixed patterns. It returns false only when nested too deep
// or when the file cannot be read; a line that fits no pattern is traced and passed over, and the
// rest still plays.
bool TDocumentCadHost::RunBasicMacroFile(const QString &aPath)
{
    TNestingGuard guard(FNesting);
    if (guard.TooDeep()) {
        TraceEvent(QStringLiteral("BASIC macros nested too deep"));
        return false;
    }
    const std::optional<QString> text = ReadFileText(aPath);
    if (!text) {
        TraceEvent(QStringLiteral("BASIC macro not read ") + CadHostQuote(aPath));
        return false;
    }
    TraceEvent(QStringLiteral("BASIC macro ") + CadHostQuote(aPath));

    using QRE = QRegularExpression;
    const auto options = QRE::CaseInsensitiveOption;
    // The patterns are anchored at both ends and matched against trimmed lines, so a line with
    // anything extra on it is not taken by mistake. Being static, they are built once.
    static const QRE subMain(QStringLiteral("^sub\\s+main\\s*(\\(\\s*\\))?$"), options);
    static const QRE endSub(QStringLiteral("^end\\s+sub$"), options);
    // Captures the path literal, the mode and the file number. The literal part accepts doubled
    // quotes, which BasicStringText later makes single.
    static const QRE openFile(
        QStringLiteral("^open\\s+(\"(?:[^\"]|\"\")*\")\\s+for\\s+(output|append)\\s+as\\s*#\\s*(\\d+)$"), options);
    // What is printed must be a whole number, a string literal or a variable name; an expression
    // does not match.
    static const QRE printFile(
        QStringLiteral("^print\\s*#\\s*(\\d+)\\s*,\\s*(-?\\d+|\"(?:[^\"]|\"\")*\"|[a-z_]\\w*)$"), options);
    static const QRE dimVariable(QStringLiteral("^dim\\s+([a-z_]\\w*)\\s+as\\s+(string|integer|long)$"), options);
    static const QRE sessionValue(
        QStringLiteral("^([a-z_]\\w*)\\s*=\\s*mbesession\\s*\\.\\s*(msversion|msproduct)$"), options);
    static const QRE closeFile(QStringLiteral("^close\\s*#\\s*(\\d+)$"), options);
    // The parentheses are optional, as BASIC allows a call with or without them.
    static const QRE sendCommand(QStringLiteral("^mbesendcommand\\s*\\(?\\s*(\"(?:[^\"]|\"\")*\")\\s*\\)?$"), options);
    // "rem" must be followed by a blank or the line's end, so a name such as "remark" does not
    // start a comment.
    static const QRE comment(QStringLiteral("^('|rem(\\s|$))"), options);

    // The open files and variables of this one run. The handlers given run work on the same tables
    // as the references below, while a macro started from this one gets its own.
    TCadHostBasicRun run;
    QHash<int, TCadHostBasicFile> &files = run.Files;
    QHash<QString, QString> &variables = run.Variables;
    auto closeOne = [this, &files](int aNumber) {
        // Taking the entry out frees the number and keeps the closing loop at the end from writing
        // the file a second time. Printed text is gathered in memory and reaches the disk only
        // here.
        const TCadHostBasicFile file = files.take(aNumber);
        WriteAnswerFile(file.Path, EncodeFileText(file.Text), file.Append);
    };
    static const QRegularExpression lineBreaks(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text->split(lineBreaks);
    // The link's input and view macros are played whole: what they do depends on the user's input.
    if (RunCadHostUstnInputMacro(*this, lines, [this](const QString &aKeyin) { RunKeyins(aKeyin); }))
        return true;
    if (RunCadHostUstnDumpMacro(*this, lines, [this](const QString &aKeyin) { RunKeyins(aKeyin); })) return true;
    if (RunCadHostUstnTagsMacro(*this, lines, [this](const QString &aKeyin) { RunKeyins(aKeyin); })) return true;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString line = lines.at(index).trimmed();
        if (line.isEmpty() || comment.match(line).hasMatch() || subMain.match(line).hasMatch() ||
            endSub.match(line).hasMatch())
            continue;
        // MicroStation's own lines and the fixed programs that read the drawing.
        if (RunCadHostActiveSettingsBasicLine(*this, line, run))
            continue;
        // The handler may take several lines from index on. If it takes 3, index moves on by 2
        // here and the loop adds the last one.
        if (const int taken = RunCadHostUstnBasicLines(*this, lines, index, run); taken > 0) {
            index += taken - 1;
            continue;
        }
        if (const QRegularExpressionMatch m = openFile.match(line); m.hasMatch()) {
            const int number = m.captured(3).toInt();
            // A number already in use is closed first, which writes its text; inserting over it
            // would discard that text.
            if (files.contains(number))
                closeOne(number);
            // The file itself is not touched before its close; until then only the path, the text
            // and the mode are held.
            files.insert(number, {BasicStringText(m.captured(1)), QString(),
                                  m.captured(2).compare(QLatin1String("append"), Qt::CaseInsensitive) == 0});
            continue;
        }
        if (const QRegularExpressionMatch m = dimVariable.match(line); m.hasMatch()) {
            // Variables are held as text whatever their type, so a number starts as "0" and a
            // string as empty. Their names are kept in lower case because BASIC ignores case.
            const bool text = m.captured(2).compare(QLatin1String("string"), Qt::CaseInsensitive) == 0;
            variables.insert(m.captured(1).toLower(), text ? QString() : QStringLiteral("0"));
            continue;
        }
        if (const QRegularExpressionMatch m = sessionValue.match(line); m.hasMatch()) {
            const bool version = m.captured(2).compare(QLatin1String("msversion"), Qt::CaseInsensitive) == 0;
            // The assignment also creates the variable if no Dim came before it.
            variables.insert(m.captured(1).toLower(),
                             version ? FProduct.Version : QString::number(FUstnProductCode));
            continue;
        }
        // Printing to a number that is not open is not taken and ends as an unrecognised line.
        if (const QRegularExpressionMatch m = printFile.match(line); m.hasMatch() && files.contains(m.captured(1).toInt())) {
            const QString value = m.captured(2);
            // The pattern makes sure the value is not empty, so front() is valid. A name starts
            // with a letter or an underscore, hence a digit or a minus marks a number.
            const bool literal = value.startsWith(QLatin1Char('"')) || value.front().isDigit() || value.front() == QLatin1Char('-');
            // A name that was never declared or assigned falls through to the trace, and nothing
            // is written for it.
            if (literal || variables.contains(value.toLower())) {
                // Print ends the line as BASIC does on Windows.
                files[m.captured(1).toInt()].Text +=
                    (!literal                            ? variables.value(value.toLower())
                     : value.startsWith(QLatin1Char('"')) ? BasicStringText(value)
                                                         : value) +
                    QStringLiteral("\r\n");
                continue;
            }
        }
        if (const QRegularExpressionMatch m = closeFile.match(line); m.hasMatch() && files.contains(m.captured(1).toInt())) {
            closeOne(m.captured(1).toInt());
            continue;
        }
        if (const QRegularExpressionMatch m = sendCommand.match(line); m.hasMatch()) {
            // Runs at once, before files still open in this macro are written. The key-ins may
            // start another macro.
            RunKeyins(BasicStringText(m.captured(1)));
            continue;
        }
        // index counts from zero, while the trace gives the line as an editor numbers it.
        TraceEvent(QStringLiteral("unrecognised BASIC line %1: ").arg(index + 1) + CadHostQuote(line));
    }
    // BASIC closes what the macro left open when it ends.
    const QList<int> open = files.keys();
    for (int number : open)
        closeOne(number);
    return true;
}
