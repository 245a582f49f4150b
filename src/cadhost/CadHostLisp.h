// A small AutoLISP reader for the CAD host: it turns a program's text into its top-level forms
// (lists, symbols, strings, numbers, quoted forms), so that the host can recognise programs by
// the names they define and the calls they make. It evaluates nothing.
#pragma once

#include <QString>

#include <vector>

/// \brief One read form.
struct TLispValue {
    enum class TKind { Symbol, String, Number, List };
    TKind Kind = TKind::Symbol;
    /// Symbols in upper case (AutoLISP ignores their case); strings un-escaped; numbers as written.
    QString Text;
    std::vector<TLispValue> Items; ///< a list's elements ('x is read as (QUOTE x))

    bool IsSymbol(const char *aName) const { return Kind == TKind::Symbol && Text == QLatin1String(aName); }
    bool IsString() const { return Kind == TKind::String; }
    bool IsList() const { return Kind == TKind::List; }
    /// \brief The head symbol of a list (upper case); empty for anything else.
    QString Head() const;
    /// \brief Whether the form is, or holds at any depth, a call of the function (upper-case name).
    bool Calls(const QString &aName) const;
    /// \brief The form written back as AutoLISP (strings quoted and escaped), for the trace.
    QString ToText() const;
};

/// \brief What the reader gave: the forms, or where it stopped.
struct TLispReadResult {
    std::vector<TLispValue> Forms;
    QString Error;        ///< empty when the whole text was read
    qsizetype ErrorAt = -1; ///< index of the character where reading failed
    bool Ok() const { return Error.isEmpty(); }
};

/// \brief Reads every top-level form of a program. Comments (";" to the end of the line) and
/// blanks are skipped; strings take the escapes \\, \", \r, \n, \t, \e and three octal digits.
/// Nesting deeper than 200 lists, an unclosed list or string and a stray ")" are errors.
TLispReadResult ReadLispForms(const QString &aText);

/// \brief The index just after the LISP expression that starts with "(" at aFrom (its closing
/// parenthesis, strings and comments respected); -1 when it is not closed in the text.
qsizetype LispExpressionEnd(const QString &aText, qsizetype aFrom);
