/*
 * Turns Lisp text into a tree of values, and answers questions about such a tree or about raw
 * text. One pass moves a single position forward through the text: the reader skips blanks, then
 * reads one form, calling itself for list items and quoted forms. The first failure sets the error
 * and its position, and every level above passes it up unchanged. The values can then be searched
 * for a call or written back as text. Finding where an expression ends is a separate scan that
 * builds no values.
 */
#include "CadHostLisp.h"

#include "CadHostTrace.h"

namespace {

// Deeper nesting than any program of the link; the bound keeps a hostile text from exhausting
// the stack.
constexpr int MaxLispDepth = 200;

// An atom runs up to the first of these, so a'b reads as two forms, A and (QUOTE B).
bool IsLispDelimiter(QChar aChar)
{
    return aChar.isSpace() || aChar == QLatin1Char('(') || aChar == QLatin1Char(')') || aChar == QLatin1Char('"') ||
           aChar == QLatin1Char(';') || aChar == QLatin1Char('\'');
}

class TLispReader
{
public:
    explicit TLispReader(const QString &aText) : FText(aText) {}

    TLispReadResult ReadAll()
    {
        TLispReadResult result;
        for (;;) {
            SkipBlanks();
            // The end is tested here, after the blanks, because ReadForm takes the end of the text
            // for an error.
            if (FAt >= FText.size())
                break;
            TLispValue form;
            if (!ReadForm(form, 0)) {
                result.Error = FError;
                result.ErrorAt = FErrorAt;
                // The result is all or nothing: forms read before the error are dropped.
                result.Forms.clear();
                return result;
            }
            result.Forms.push_back(std::move(form));
        }
        return result;
    }

private:
    bool Fail(const QString &aError, qsizetype aAt)
    {
        FError = aError;
        FErrorAt = aAt;
        return false;
    }

    // Comments and white space may alternate, hence the outer loop. A comment stops before its
    // line break, which the next round skips as a space.
    void SkipBlanks()
    {
        while (FAt < FText.size()) {
            const QChar c = FText.at(FAt);
            if (c.isSpace()) {
                ++FAt;
            } else if (c == QLatin1Char(';')) {
                while (FAt < FText.size() && FText.at(FAt) != QLatin1Char('\n') && FText.at(FAt) != QLatin1Char('\r'))
                    ++FAt;
            } else {
                break;
            }
        }
    }

    bool ReadForm(TLispValue &aForm, int aDepth)
    {
        // Top-level forms have depth 0, so depth 200 is still read and 201 fails. A quote mark
        // counts as a level just like a parenthesis.
        if (aDepth > MaxLispDepth)
            return Fail(QStringLiteral("nesting too deep"), FAt);
        SkipBlanks();
        if (FAt >= FText.size())
            return Fail(QStringLiteral("unexpected end of program"), FAt);
        const QChar c = FText.at(FAt);
        if (c == QLatin1Char('(')) {
            const qsizetype start = FAt++;
            aForm.Kind = TLispValue::TKind::List;
            for (;;) {
                SkipBlanks();
                // The position given is that of the innermost open parenthesis: "(a (b" reports 3.
                if (FAt >= FText.size())
                    return Fail(QStringLiteral("unclosed list"), start);
                if (FText.at(FAt) == QLatin1Char(')')) {
                    ++FAt;
                    return true;
                }
                TLispValue item;
                if (!ReadForm(item, aDepth + 1))
                    return false;
                aForm.Items.push_back(std::move(item));
            }
        }
        if (c == QLatin1Char(')'))
            return Fail(QStringLiteral("unexpected \")\""), FAt);
        // The short quote becomes an ordinary list, 'x giving (QUOTE X), so code that walks the
        // tree needs no case for it.
        if (c == QLatin1Char('\'')) {
            ++FAt;
            TLispValue quoted;
            if (!ReadForm(quoted, aDepth + 1))
                return false;
            aForm.Kind = TLispValue::TKind::List;
            aForm.Items.push_back({TLispValue::TKind::Symbol, QStringLiteral("QUOTE"), {}});
            aForm.Items.push_back(std::move(quoted));
            return true;
        }
        if (c == QLatin1Char('"'))
            return ReadString(aForm);
        // Blanks and every other delimiter were handled above, so the atom has at least one
        // character and the position always advances.
        const qsizetype start = FAt;
        while (FAt < FText.size() && !IsLispDelimiter(FText.at(FAt)))
            ++FAt;
        const QString atom = FText.mid(start, FAt - start);
        bool number = false;
        atom.toDouble(&number); // C locale: only the syntax is wanted, the value stays text
        aForm.Kind = number ? TLispValue::TKind::Number : TLispValue::TKind::Symbol;
        // Symbols are stored in upper case, which lets names be compared exactly; a number keeps
        // its spelling.
        aForm.Text = number ? atom : atom.toUpper();
        return true;
    }

    bool ReadString(TLispValue &aForm)
    {
        const qsizetype start = FAt++;
        aForm.Kind = TLispValue::TKind::String;
        QString &text = aForm.Text;
        while (FAt < FText.size()) {
            const QChar c = FText.at(FAt++);
            if (c == QLatin1Char('"'))
                return true;
            if (c != QLatin1Char('\\')) {
                text += c;
                continue;
            }
            if (FAt >= FText.size())
                break;
            const QChar e = FText.at(FAt++);
            switch (e.unicode()) {
            case 'n': text += QLatin1Char('\n'); break;
            case 'r': text += QLatin1Char('\r'); break;
            case 't': text += QLatin1Char('\t'); break;
            case 'e': text += QChar(0x1B); break;
            default:
                if (e >= QLatin1Char('0') && e <= QLatin1Char('7')) {
                    // Up to three octal digits.
                    int code = e.unicode() - '0';
                    // The first digit is already in the code, so at most two more are taken: \101
                    // gives 1, 8, then 65, the letter A.
                    for (int i = 0; i < 2 && FAt < FText.size() && FText.at(FAt) >= QLatin1Char('0') &&
                                    FText.at(FAt) <= QLatin1Char('7');
                         ++i)
                        code = code * 8 + (FText.at(FAt++).unicode() - '0');
                    text += QChar(code);
                } else {
                    text += e; // \\, \" and any other character stand for themselves
                }
            }
        }
        return Fail(QStringLiteral("unclosed string"), start);
    }

    // Held by reference: the text must outlive the reader.
    const QString &FText;
    qsizetype FAt = 0;
    QString FError;
    qsizetype FErrorAt = -1;
};

} // namespace

QString TLispValue::Head() const
{
    if (Kind != TKind::List || Items.empty() || Items.front().Kind != TKind::Symbol)
        return QString();
    return Items.front().Text;
}

// Looks through nested lists too, quoted ones included. The comparison is exact, so the name must
// be given in upper case to match a symbol that was read.
bool TLispValue::Calls(const QString &aName) const
{
    if (Kind != TKind::List)
        return false;
    if (Head() == aName)
        return true;
    for (const TLispValue &item : Items)
        if (item.Calls(aName))
            return true;
    return false;
}

// Items are joined by single spaces, so the original layout and comments don't come back, and a
// quote mark returns as (QUOTE X).
QString TLispValue::ToText() const
{
    switch (Kind) {
    case TKind::Symbol:
    case TKind::Number:
        return Text;
    case TKind::String:
        return CadHostQuote(Text);
    case TKind::List: {
        QStringList items;
        for (const TLispValue &item : Items)
            items << item.ToText();
        return QLatin1Char('(') + items.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    }
    return QString();
}

TLispReadResult ReadLispForms(const QString &aText)
{
    return TLispReader(aText).ReadAll();
}

// Returns the position just after the parenthesis that closes the first list, or -1 if none
// closes: for (a ")" b) c from 0 it is 9, as the parenthesis inside the string isn't counted.
qsizetype LispExpressionEnd(const QString &aText, qsizetype aFrom)
{
    int depth = 0;
    qsizetype at = aFrom;
    while (at < aText.size()) {
        const QChar c = aText.at(at++);
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            if (--depth == 0)
                return at;
        } else if (c == QLatin1Char('"')) {
            // A backslash takes the next character with it, so an escaped quote doesn't end the
            // string. In an unclosed string the position may pass the end, which the outer loop's
            // test then catches.
            while (at < aText.size() && aText.at(at) != QLatin1Char('"'))
                at += aText.at(at) == QLatin1Char('\\') ? 2 : 1;
            ++at;
        } else if (c == QLatin1Char(';')) {
            while (at < aText.size() && aText.at(at) != QLatin1Char('\n') && aText.at(at) != QLatin1Char('\r'))
                ++at;
        }
    }
    return -1;
}
