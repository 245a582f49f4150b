/*
 * Compiles a filter text into a tree and tests rows of strings against it. Tokenize cuts the text
 * into tokens, TParser builds nodes from them by recursive descent with field names already
 * resolved to column indexes, and Test and Eval walk the tree for a row: Test answers the yes/no
 * nodes, Eval yields the values they compare. The parser marks nodes as boolean or value and
 * refuses a mix, which evaluation relies on. Errors in the text surface while compiling, with a
 * 1-based position; an unreadable date in a row merely becomes an empty value.
 */
#include "FilterExpression.h"

#include "Lang.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <charconv>
#include <optional>
#include <vector>

namespace {

// Bad carries a character the language does not know, and End closes the token list.
enum class TTokKind { Ident, String, Number, Op, LParen, RParen, Comma, End, Bad };

// The position travels with the token so that an error found later, while parsing, can still point
// into the text.
struct TTok {
    TTokKind Kind = TTokKind::End;
    QString Text;      // identifier (without brackets), string value, operator, number text
    bool Quoted = false; // identifier written in brackets or double quotes: never a keyword
    int Pos = 1;       // 1-based
};

// Dot, colon, # and $ count as part of a name, so a title like A.B:1 needs no brackets, while a
// blank or "-" ends the name.
bool IsIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char(':')
           || c == QLatin1Char('#') || c == QLatin1Char('$');
}

// One pass in which each branch moves i past what it consumed. The list ends with an End token
// even for an empty text, so the parser has a current token from the start. An unclosed string or
// bracket throws here; an unknown character is left for the parser to refuse.
std::vector<TTok> Tokenize(const QString &s)
{
    std::vector<TTok> out;
    const int n = int(s.size());
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        TTok t;
        t.Pos = i + 1;
        if (c == QLatin1Char('\'')) {
            QString v;
            int j = i + 1;
            bool closed = false;
            while (j < n) {
                if (s[j] == QLatin1Char('\'')) {
                    // A doubled quote must be tested before the closing one: 'it''s' is the single
                    // string it's.
                    if (j + 1 < n && s[j + 1] == QLatin1Char('\'')) {
                        v += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                v += s[j++];
            }
            if (!closed)
                throw EFilterExpressionError(QStringLiteral("Unterminated string"), t.Pos);
            t.Kind = TTokKind::String;
            t.Text = v;
            i = j;
        } else if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
            // There is no escape inside the delimiters, the first closing character ends the name.
            // A title holding "]" can be written in double quotes instead, and one holding a
            // double quote in brackets.
            const int end = int(s.indexOf(close, i + 1));
            if (end < 0)
                throw EFilterExpressionError(QStringLiteral("Missing \"%1\"").arg(close), t.Pos);
            t.Kind = TTokKind::Ident;
            t.Quoted = true;
            t.Text = s.mid(i + 1, end - i - 1);
            i = end + 1;
        } else if (c.isDigit()) {
            int j = i;
            while (j < n && s[j].isDigit())
                ++j;
            // The point joins the number only when a digit follows: 1.5 is a number, 1.5m becomes
            // a name below. A comma is not taken here, so a decimal comma works only in a quoted
            // constant such as '1,5'.
            if (j + 1 < n && s[j] == QLatin1Char('.') && s[j + 1].isDigit()) {
                ++j;
                while (j < n && s[j].isDigit())
                    ++j;
            }
            if (j < n && IsIdentChar(s[j]) && !s[j].isDigit()) {
                // "3D" and the like: a field name that starts with a digit.
                while (j < n && IsIdentChar(s[j]))
                    ++j;
                t.Kind = TTokKind::Ident;
            } else {
                t.Kind = TTokKind::Number;
            }
            t.Text = s.mid(i, j - i);
            i = j;
        } else if (IsIdentChar(c)) {
            int j = i;
            while (j < n && IsIdentChar(s[j]))
                ++j;
            t.Kind = TTokKind::Ident;
            t.Text = s.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('(')) {
            t.Kind = TTokKind::LParen;
            ++i;
        } else if (c == QLatin1Char(')')) {
            t.Kind = TTokKind::RParen;
            ++i;
        } else if (c == QLatin1Char(',')) {
            t.Kind = TTokKind::Comma;
            ++i;
        } else if (c == QLatin1Char('=')) {
            t.Kind = TTokKind::Op;
            t.Text = QStringLiteral("=");
            ++i;
        } else if (c == QLatin1Char('<') || c == QLatin1Char('>')) {
            t.Kind = TTokKind::Op;
            t.Text = c;
            ++i;
            // "<" pairs with "=" or ">", but ">" pairs with "=" only.
            if (i < n && (s[i] == QLatin1Char('=') || (c == QLatin1Char('<') && s[i] == QLatin1Char('>')))) {
                t.Text += s[i];
                ++i;
            }
        } else if (c == QLatin1Char('-')) {
            // The minus is a token of its own; ParseOperand joins it to the number that follows.
            t.Kind = TTokKind::Op;
            t.Text = QStringLiteral("-");
            ++i;
        } else {
            t.Kind = TTokKind::Bad;
            t.Text = c;
            ++i;
        }
        out.push_back(std::move(t));
    }
    TTok end;
    end.Kind = TTokKind::End;
    // One past the last character, so for "A =" the missing operand is reported at position 4.
    end.Pos = n + 1;
    out.push_back(end);
    return out;
}

// Returns nothing unless the whole text is a number. "1,5" and "1.5" both give 1.5; "1.234,5"
// fails on its second separator and "2024-01-15" on a sign that is not first, so dates stay texts.
// The characters are copied to buf because from_chars knows only the point as decimal separator.
std::optional<double> ReadNumber(const QString &aText)
{
    // Digits with one optional decimal point or comma, an optional sign, blanks around.
    const QString t = aText.trimmed();
    if (t.isEmpty() || t.size() > 64)
        return std::nullopt;
    std::string buf;
    buf.reserve(size_t(t.size()));
    bool digits = false;
    bool point = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits = true;
            buf += char(c.unicode());
        } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !point) {
            point = true;
            buf += '.';
        } else if ((c == QLatin1Char('-') || c == QLatin1Char('+')) && i == 0) {
            // from_chars does not accept a leading "+", so it is dropped rather than copied.
            if (c == QLatin1Char('-'))
                buf += '-';
        } else {
            return std::nullopt;
        }
    }
    if (!digits)
        return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(buf.data(), buf.data() + buf.size(), v);
    // A number out of range for a double also counts as not a number, and the value is then
    // compared as text.
    if (r.ec != std::errc() || r.ptr != buf.data() + buf.size())
        return std::nullopt;
    return v;
}

// Tries the formats in order, date with time first, then date, then time; the first that fits the
// whole trimmed text wins. A date alone gets midnight, so HOUR of it is 0.
std::optional<QDateTime> ReadDateTime(const QString &aText)
{
    const QString t = aText.trimmed();
    static const char *const kDateTimes[] = {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd hh:mm",
                                              "dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy hh:mm"};
    for (const char *f : kDateTimes) {
        const QDateTime d = QDateTime::fromString(t, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    for (const char *f : {"yyyy-MM-dd", "dd.MM.yyyy", "yyyy.MM.dd", "yyyy/MM/dd"}) {
        const QDate d = QDate::fromString(t, QLatin1String(f));
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    for (const char *f : {"hh:mm:ss", "hh:mm", "h:mm:ss", "h:mm"}) {
        const QTime tm = QTime::fromString(t, QLatin1String(f));
        // A time alone still needs a date to make a QDateTime. It gets 30 December 1899, day zero
        // of OLE dates, so for '12:30' HOUR gives 12 and YEAR gives 1899.
        if (tm.isValid())
            return QDateTime(QDate(1899, 12, 30), tm);
    }
    return std::nullopt;
}

enum class TFunc { Upper, Lower, Trim, TrimLeft, TrimRight, Substring, Year, Month, Day, Hour, Minute, Second, Date, Time };

struct TFuncInfo {
    const char *Name;
    TFunc Func;
    int MinArgs;
    int MaxArgs;
};

// ParseIdent enforces the argument counts given here, and Eval indexes its arguments relying on
// them. A new function needs a value in TFunc, a row here and a case in Eval.
const TFuncInfo kFunctions[] = {
    {"UPPER", TFunc::Upper, 1, 1},        {"LOWER", TFunc::Lower, 1, 1},   {"TRIM", TFunc::Trim, 1, 1},
    {"TRIMLEFT", TFunc::TrimLeft, 1, 1},  {"TRIMRIGHT", TFunc::TrimRight, 1, 1},
    {"SUBSTRING", TFunc::Substring, 2, 3}, {"YEAR", TFunc::Year, 1, 1},   {"MONTH", TFunc::Month, 1, 1},
    {"DAY", TFunc::Day, 1, 1},            {"HOUR", TFunc::Hour, 1, 1},     {"MINUTE", TFunc::Minute, 1, 1},
    {"SECOND", TFunc::Second, 1, 1},      {"DATE", TFunc::Date, 1, 1},     {"TIME", TFunc::Time, 1, 1},
};

const TFuncInfo *FindFunction(const QString &aName)
{
    for (const TFuncInfo &f : kFunctions)
        if (aName.compare(QLatin1String(f.Name), Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// Words are matched ignoring case. A quoted name is excluded, so a column titled AND can be
// reached as [AND].
bool IsKeyword(const TTok &t, const char *aWord)
{
    return t.Kind == TTokKind::Ident && !t.Quoted && t.Text.compare(QLatin1String(aWord), Qt::CaseInsensitive) == 0;
}

} // namespace

// A value during evaluation: a text, and its number when it reads as one.
struct TFilterValue {
    QString Text;
    // Unset when the text is not a number; the value then takes part in text comparison only.
    std::optional<double> Number;
};

// One struct serves all kinds, and Kind decides which members count. And and Or hold two or more
// operands in Args, Compare and Like exactly two, Not one, and Func its arguments.
struct TFilterExpression::TNode {
    enum class TKind { Field, Const, Func, Compare, Like, And, Or, Not };
    TKind Kind = TKind::Const;
    // Set by the parser for comparisons, LIKE, AND, OR and NOT; fields, constants and function
    // calls are values.
    bool IsBool = false;
    int Field = -1;
    TFilterValue Value; // constants
    // Folded once while compiling, so that Test only has to fold the cell text for each row.
    QString FoldedPattern; // LIKE with a constant pattern
    bool ConstPattern = false;
    bool Negate = false;
    bool Chained = false; // an AND or OR node whose operands are all in Args
    QString Op;
    TFunc Func = TFunc::Upper;
    std::vector<std::unique_ptr<TNode>> Args;

    TFilterValue Eval(const QStringList &aRow) const;
    bool Test(const QStringList &aRow) const;
};

namespace {

using TNodePtr = std::unique_ptr<TFilterExpression::TNode>;
using TKind = TFilterExpression::TNode::TKind;

TFilterValue MakeText(QString aText)
{
    TFilterValue v;
    v.Number = ReadNumber(aText);
    v.Text = std::move(aText);
    return v;
}

// Precedence follows the call chain ParseOr, ParseAnd, ParseNot, ParseCompare, ParseOperand, where
// the deeper method binds tighter: "A=1 OR B=2 AND NOT C=3" reads as A=1 OR (B=2 AND (NOT C=3)).
// Each method consumes its own tokens and leaves fAt on the first one it cannot use, for its
// caller to judge.
class TParser
{
public:
    TParser(std::vector<TTok> aToks, const QStringList &aFields) : fToks(std::move(aToks)), fFields(aFields) {}

    TNodePtr ParseAll()
    {
        TNodePtr root = ParseOr();
        // Tokens left over mean the text did not form one expression, as in "A = 1 B" or "A = B =
        // C".
        if (Cur().Kind != TTokKind::End)
            throw EFilterExpressionError(QStringLiteral("Unknown filter operator"), Cur().Pos);
        // A lone value such as a field name is no condition, so there would be nothing for Test to
        // answer.
        if (!root->IsBool)
            throw EFilterExpressionError(QStringLiteral("Unknown filter operator"), Cur().Pos);
        return root;
    }

private:
    const TTok &Cur() const { return fToks[fAt]; }
    // Looking ahead and skipping both stop at the End token, so no sequence of calls runs off the
    // list.
    const TTok &Next() const { return fToks[std::min(fAt + 1, fToks.size() - 1)]; }
    void Skip() { fAt = std::min(fAt + 1, fToks.size() - 1); }

    void RequireBool(const TNodePtr &aNode, int aPos)
    {
        if (!aNode->IsBool)
            throw EFilterExpressionError(QStringLiteral("Unknown filter operator"), aPos);
    }

    // Parentheses, NOT and function calls inside one another: each level costs the parser and
    // the evaluation a call, so a text nested beyond any real filter is refused, not run.
    static constexpr int kMaxNesting = 256;

    struct TNesting {
        explicit TNesting(int &aDepth, int aPos) : fDepth(aDepth)
        {
            if (++fDepth > kMaxNesting) {
                // A constructor that throws gets no destructor call, so the count must be taken
                // back by hand. Level 256 is still accepted, level 257 is refused.
                --fDepth;
                throw EFilterExpressionError(QStringLiteral("Filter expression nested too deeply"), aPos);
            }
        }
        ~TNesting() { --fDepth; }
        TNesting(const TNesting &) = delete;
        TNesting &operator=(const TNesting &) = delete;

    private:
        int &fDepth;
    };

    // A chain of ANDs (or ORs) is one node holding all its operands, so that a long list of
    // alternatives is not a deep tree.
    TNodePtr Chain(TKind aKind, TNodePtr aLeft, TNodePtr aRight)
    {
        // For "a OR b OR c" the first call makes a node of a and b, and the second appends c to
        // it. Operands keep their written order, so Test still stops at the leftmost one that
        // decides.
        if (aLeft->Kind == aKind && aLeft->Chained) {
            aLeft->Args.push_back(std::move(aRight));
            return aLeft;
        }
        auto n = Binary(aKind, std::move(aLeft), std::move(aRight));
        n->Chained = true;
        return n;
    }

    TNodePtr Binary(TKind aKind, TNodePtr aLeft, TNodePtr aRight)
    {
        auto n = std::make_unique<TFilterExpression::TNode>();
        n->Kind = aKind;
        n->IsBool = true;
        n->Args.push_back(std::move(aLeft));
        n->Args.push_back(std::move(aRight));
        return n;
    }

    TNodePtr ParseOr()
    {
        TNodePtr left = ParseAnd();
        while (IsKeyword(Cur(), "OR")) {
            // A wrong left operand is reported at the operator, a wrong right one at its own first
            // token.
            RequireBool(left, Cur().Pos);
            Skip();
            const int pos = Cur().Pos;
            TNodePtr right = ParseAnd();
            RequireBool(right, pos);
            left = Chain(TKind::Or, std::move(left), std::move(right));
        }
        return left;
    }

    TNodePtr ParseAnd()
    {
        TNodePtr left = ParseNot();
        while (IsKeyword(Cur(), "AND")) {
            RequireBool(left, Cur().Pos);
            Skip();
            const int pos = Cur().Pos;
            TNodePtr right = ParseNot();
            RequireBool(right, pos);
            left = Chain(TKind::And, std::move(left), std::move(right));
        }
        return left;
    }

    TNodePtr ParseNot()
    {
        // NOT stands above the comparison, so "NOT A = 1" negates the whole comparison. Calling
        // ParseNot again allows "NOT NOT A = 1".
        if (IsKeyword(Cur(), "NOT")) {
            const TNesting nesting(fDepth, Cur().Pos);
            Skip();
            const int pos = Cur().Pos;
            TNodePtr inner = ParseNot();
            RequireBool(inner, pos);
            auto n = std::make_unique<TFilterExpression::TNode>();
            n->Kind = TKind::Not;
            n->IsBool = true;
            n->Args.push_back(std::move(inner));
            return n;
        }
        return ParseCompare();
    }

    TNodePtr ParseCompare()
    {
        TNodePtr left = ParseOperand();
        const TTok &t = Cur();
        // The minus is only the sign of a number here, there is no subtraction, so in "A - 1" it
        // is left over and refused by the caller.
        if (t.Kind == TTokKind::Op && t.Text != QLatin1String("-")) {
            if (left->IsBool)
                throw EFilterExpressionError(QStringLiteral("Unknown filter operator"), t.Pos);
            const QString op = t.Text;
            Skip();
            const int rpos = Cur().Pos;
            TNodePtr right = ParseOperand();
            if (right->IsBool)
                throw EFilterExpressionError(QStringLiteral("Unknown filter operator"), rpos);
            auto n = Binary(TKind::Compare, std::move(left), std::move(right));
            n->Op = op;
            return n;
        }
        bool negate = false;
        // NOT is consumed only when LIKE follows it. After the Skip, t still refers to the NOT
        // token, which is why the next test asks Cur() again.
        if (IsKeyword(t, "NOT") && IsKeyword(Next(), "LIKE")) {
            negate = true;
            Skip();
        }
        if (IsKeyword(Cur(), "LIKE")) {
            if (left->IsBool)
                throw EFilterExpressionError(QStringLiteral("Unknown filter operator"), Cur().Pos);
            Skip();
            const int rpos = Cur().Pos;
            TNodePtr right = ParseOperand();
            if (right->IsBool)
                throw EFilterExpressionError(QStringLiteral("Unknown filter operator"), rpos);
            auto n = Binary(TKind::Like, std::move(left), std::move(right));
            n->Negate = negate;
            // Any other pattern, such as a field, can differ from row to row and is evaluated in
            // Test.
            if (n->Args[1]->Kind == TKind::Const) {
                n->ConstPattern = true;
                n->FoldedPattern = n->Args[1]->Value.Text.toCaseFolded();
            }
            return n;
        }
        return left;
    }

    TNodePtr ParseOperand()
    {
        const TTok t = Cur();
        auto n = std::make_unique<TFilterExpression::TNode>();
        switch (t.Kind) {
        case TTokKind::LParen: {
            const TNesting nesting(fDepth, t.Pos);
            Skip();
            // Parentheses start again at the lowest precedence. The inner node is returned as it
            // is with its IsBool, so "(A) = 1" compiles while "(A = 1) = 1" is refused.
            TNodePtr inner = ParseOr();
            if (Cur().Kind != TTokKind::RParen)
                throw EFilterExpressionError(QStringLiteral("Missing \")\""), Cur().Pos);
            Skip();
            return inner;
        }
        case TTokKind::String:
            Skip();
            n->Kind = TKind::Const;
            n->Value.Text = t.Text;
            n->Value.Number = ReadNumber(t.Text);
            return n;
        case TTokKind::Number:
            Skip();
            n->Kind = TKind::Const;
            n->Value = MakeText(t.Text);
            return n;
        case TTokKind::Op:
            // The sign is accepted only before a number token and becomes part of the constant, so
            // "-5" is the value -5 and "-Name" is an error.
            if (t.Text == QLatin1String("-") && Next().Kind == TTokKind::Number) {
                Skip();
                const TTok num = Cur();
                Skip();
                n->Kind = TKind::Const;
                n->Value = MakeText(QLatin1Char('-') + num.Text);
                return n;
            }
            throw EFilterExpressionError(QStringLiteral("Unknown filter operator"), t.Pos);
        case TTokKind::Ident:
            return ParseIdent();
        default:
            throw EFilterExpressionError(QStringLiteral("Unknown filter operator"), t.Pos);
        }
    }

    // With the columns "name" and "Name", Name finds index 1 by exact match, while NAME finds
    // index 0, the first that differs only in case. Returns -1 when there is none.
    int FieldIndex(const QString &aName) const
    {
        int found = -1;
        for (int i = 0; i < fFields.size(); ++i) {
            if (fFields[i] == aName)
                return i; // an exact match wins over names differing only in case
            if (found < 0 && fFields[i].compare(aName, Qt::CaseInsensitive) == 0)
                found = i;
        }
        return found;
    }

    TNodePtr ParseIdent()
    {
        const TTok t = Cur();
        if (!t.Quoted && (IsKeyword(t, "AND") || IsKeyword(t, "OR") || IsKeyword(t, "LIKE")))
            throw EFilterExpressionError(QStringLiteral("Unknown filter operator"), t.Pos);
        Skip();
        auto n = std::make_unique<TFilterExpression::TNode>();
        // Only an unquoted name directly followed by "(" is a call, so a column titled Date can
        // still be written as plain Date.
        if (!t.Quoted && Cur().Kind == TTokKind::LParen) {
            const TFuncInfo *f = FindFunction(t.Text);
            if (!f)
                throw EFilterExpressionError(QStringLiteral("Unknown filter function \"%1\"").arg(t.Text), t.Pos);
            const TNesting nesting(fDepth, t.Pos);
            Skip();
            n->Kind = TKind::Func;
            n->Func = f->Func;
            if (Cur().Kind != TTokKind::RParen) {
                for (;;) {
                    const int apos = Cur().Pos;
                    // Arguments are parsed as full expressions, which allows nested calls, and a
                    // boolean result is then refused.
                    TNodePtr arg = ParseOr();
                    if (arg->IsBool)
                        throw EFilterExpressionError(QStringLiteral("Unknown filter operator"), apos);
                    n->Args.push_back(std::move(arg));
                    if (Cur().Kind != TTokKind::Comma)
                        break;
                    Skip();
                }
            }
            if (Cur().Kind != TTokKind::RParen)
                throw EFilterExpressionError(QStringLiteral("Missing \")\""), Cur().Pos);
            Skip();
            // An empty list as in UPPER() also ends here. After this check Eval can count on the
            // first argument, and for SUBSTRING on the second.
            if (int(n->Args.size()) < f->MinArgs || int(n->Args.size()) > f->MaxArgs)
                throw EFilterExpressionError(
                    QStringLiteral("Missing filter function parameters for \"%1\"").arg(t.Text), t.Pos);
            return n;
        }
        const int field = FieldIndex(t.Text);
        if (field < 0) {
            // Reached only when no column has this name: a function name without its parentheses
            // gets the more helpful message.
            if (!t.Quoted && FindFunction(t.Text))
                throw EFilterExpressionError(
                    QStringLiteral("Missing filter function parameters for \"%1\"").arg(t.Text), t.Pos);
            throw EFilterExpressionError(QStringLiteral("Unknown field \"%1\"").arg(t.Text), t.Pos);
        }
        n->Kind = TKind::Field;
        n->Field = field;
        return n;
    }

    std::vector<TTok> fToks;
    size_t fAt = 0;
    int fDepth = 0;
    // Held by reference, so the list must outlive the parser; the finished tree keeps only column
    // indexes and does not need it.
    const QStringList &fFields;
};

QString TrimLeft(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i].isSpace())
        ++i;
    return s.mid(i);
}

QString TrimRight(const QString &s)
{
    qsizetype i = s.size();
    while (i > 0 && s[i - 1].isSpace())
        --i;
    return s.left(i);
}

// Without a value the result is an empty text with no number, so a date part that could not be
// read is compared as text.
TFilterValue NumberValue(std::optional<int> aValue)
{
    TFilterValue v;
    if (aValue) {
        v.Text = QString::number(*aValue);
        v.Number = *aValue;
    }
    return v;
}

// Case-folded texts; % matches any run, _ one character. Iterative with one backtrack point,
// so patterns with many % stay linear-ish.
bool LikeFolded(const QString &aText, const QString &aPattern)
{
    const QChar *t = aText.constData();
    const QChar *p = aPattern.constData();
    const qsizetype tn = aText.size();
    const qsizetype pn = aPattern.size();
    qsizetype ti = 0, pi = 0, star = -1, mark = 0;
    while (ti < tn) {
        // A "%" in the pattern must not match a "%" in the text as a plain character, or its
        // meaning as a wildcard would be lost.
        if (pi < pn && (p[pi] == QLatin1Char('_') || (p[pi] == t[ti] && p[pi] != QLatin1Char('%')))) {
            ++ti;
            ++pi;
        } else if (pi < pn && p[pi] == QLatin1Char('%')) {
            star = pi++;
            mark = ti;
        } else if (star >= 0) {
            // The last "%" takes one more character and the rest of the pattern is tried again.
            // For "abcb" against "%b" the b at index 1 matches too early; the retries move mark to
            // 2 and then 3, where the final b ends both texts.
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    // The text is used up, so what is left of the pattern may only be "%" signs, each matching an
    // empty run.
    while (pi < pn && p[pi] == QLatin1Char('%'))
        ++pi;
    return pi == pn;
}

// Numbers count only when both sides have one: "9" is below "10" and "1,50" equals "1.5", but
// "10a" comes before "9" because that pair is compared as text.
int CompareValues(const TFilterValue &a, const TFilterValue &b)
{
    if (a.Number && b.Number)
        return *a.Number < *b.Number ? -1 : (*a.Number > *b.Number ? 1 : 0);
    return a.Text.compare(b.Text, Qt::CaseInsensitive);
}

} // namespace

// Computes the value of a node for one row. Function results go through MakeText again, so a
// result that reads as a number, such as SUBSTRING('A12', 2), compares as 12.
TFilterValue TFilterExpression::TNode::Eval(const QStringList &aRow) const
{
    switch (Kind) {
    case TKind::Field:
        return MakeText(Field < aRow.size() ? aRow[Field] : QString());
    case TKind::Const:
        return Value;
    case TKind::Func: {
        const TFilterValue a = Args[0]->Eval(aRow);
        switch (Func) {
        case TFunc::Upper: return MakeText(a.Text.toUpper());
        case TFunc::Lower: return MakeText(a.Text.toLower());
        case TFunc::Trim: return MakeText(a.Text.trimmed());
        case TFunc::TrimLeft: return MakeText(TrimLeft(a.Text));
        case TFunc::TrimRight: return MakeText(TrimRight(a.Text));
        case TFunc::Substring: {
            const TFilterValue from = Args[1]->Eval(aRow);
            // Positions count from 1 and fractions are cut off: SUBSTRING('abcdef', 3, 2) starts
            // at index 2 and gives "cd". A start that is no number counts as 1.
            const qsizetype start = from.Number ? qsizetype(*from.Number) : 1;
            // With -1, mid takes everything up to the end, which is the form with two arguments. A
            // given length that is negative or no number counts as 0 and yields an empty text.
            qsizetype len = -1;
            if (Args.size() > 2) {
                const TFilterValue l = Args[2]->Eval(aRow);
                len = l.Number ? std::max<qsizetype>(0, qsizetype(*l.Number)) : 0;
            }
            // A start of 0 or below is moved to the first character without shortening the length.
            const qsizetype at = std::max<qsizetype>(0, start - 1);
            return MakeText(at >= a.Text.size() ? QString() : a.Text.mid(at, len));
        }
        default: break;
        }
        // The text functions have returned by now; the remaining ones all need the argument as a
        // date or time.
        const auto dt = ReadDateTime(a.Text);
        switch (Func) {
        case TFunc::Year: return NumberValue(dt ? std::optional<int>(dt->date().year()) : std::nullopt);
        case TFunc::Month: return NumberValue(dt ? std::optional<int>(dt->date().month()) : std::nullopt);
        case TFunc::Day: return NumberValue(dt ? std::optional<int>(dt->date().day()) : std::nullopt);
        case TFunc::Hour: return NumberValue(dt ? std::optional<int>(dt->time().hour()) : std::nullopt);
        case TFunc::Minute: return NumberValue(dt ? std::optional<int>(dt->time().minute()) : std::nullopt);
        case TFunc::Second: return NumberValue(dt ? std::optional<int>(dt->time().second()) : std::nullopt);
        case TFunc::Date:
            // The year-first form makes text order equal date order, so DATE of '15.01.2024' gives
            // "2024-01-15" and compares correctly with constants written the same way.
            return MakeText(dt ? dt->date().toString(QStringLiteral("yyyy-MM-dd")) : QString());
        case TFunc::Time:
            return MakeText(dt ? dt->time().toString(QStringLiteral("hh:mm:ss")) : QString());
        default: return TFilterValue();
        }
    }
    default: {
        TFilterValue v;
        v.Text = Test(aRow) ? QStringLiteral("1") : QStringLiteral("0");
        return v;
    }
    }
}

// Answers a boolean node for one row. And and Or stop at the first operand that settles the
// result. Values never satisfy a test; the parser keeps them out of places where a condition is
// needed.
bool TFilterExpression::TNode::Test(const QStringList &aRow) const
{
    switch (Kind) {
    case TKind::And:
        for (const auto &arg : Args)
            if (!arg->Test(aRow))
                return false;
        return true;
    case TKind::Or:
        for (const auto &arg : Args)
            if (arg->Test(aRow))
                return true;
        return false;
    case TKind::Not: return !Args[0]->Test(aRow);
    case TKind::Compare: {
        const int c = CompareValues(Args[0]->Eval(aRow), Args[1]->Eval(aRow));
        if (Op == QLatin1String("="))
            return c == 0;
        if (Op == QLatin1String("<>"))
            return c != 0;
        if (Op == QLatin1String("<"))
            return c < 0;
        if (Op == QLatin1String(">"))
            return c > 0;
        if (Op == QLatin1String("<="))
            return c <= 0;
        // Only ">=" is left: the tokenizer makes no other comparison operators, and ParseCompare
        // does not accept "-" as one.
        return c >= 0;
    }
    case TKind::Like: {
        // A field's text is taken straight from the row, which avoids the attempt to read it as a
        // number that Eval would make; LIKE works on text alone.
        const QString text = Args[0]->Kind == TKind::Field
                                 ? (Args[0]->Field < aRow.size() ? aRow[Args[0]->Field] : QString())
                                 : Args[0]->Eval(aRow).Text;
        const bool match = ConstPattern ? LikeFolded(text.toCaseFolded(), FoldedPattern)
                                        : FilterLikeMatch(text, Args[1]->Eval(aRow).Text);
        // Comparing with Negate flips the result for NOT LIKE and leaves it as it is for LIKE.
        return match != Negate;
    }
    default: return false;
    }
}

// Defined here because TNode is only declared in the header, and unique_ptr needs the complete
// type to delete the tree.
TFilterExpression::~TFilterExpression() = default;

// Either returns an expression with a complete tree or throws. The field order given here fixes
// the indexes in the tree, so rows passed to Evaluate must use the same order.
std::unique_ptr<TFilterExpression> TFilterExpression::Compile(const QString &aText, const QStringList &aFields)
{
    TParser parser(Tokenize(aText), aFields);
    // The constructor is private, so make_unique cannot be used.
    std::unique_ptr<TFilterExpression> e(new TFilterExpression);
    e->fText = aText;
    // A character the language does not know reaches the parser as an unknown operator.
    e->fRoot = parser.ParseAll();
    return e;
}

bool TFilterExpression::Evaluate(const QStringList &aRow) const
{
    return fRoot && fRoot->Test(aRow);
}

QString FilterExpressionErrorMessage(const EFilterExpressionError &aError, int aOffset)
{
    return TranslateUserMsg(QStringLiteral("msgFilterExpressionError"),
                            QStringLiteral("Błędne wyrażenie filtru (pozycja %d): %s"))
        .replace(QStringLiteral("%d"), QString::number(aError.Position() + aOffset))
        .replace(QStringLiteral("%s"), aError.Text());
}

// Folds both sides on each call; a compiled LIKE with a constant pattern avoids folding the
// pattern again.
bool FilterLikeMatch(const QString &aText, const QString &aPattern)
{
    return LikeFolded(aText.toCaseFolded(), aPattern.toCaseFolded());
}
