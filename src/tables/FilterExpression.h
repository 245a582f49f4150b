// Filter expressions of the attribute tables: a small WHERE-like language over the columns of a
// table of strings. Field names, string constants in single quotes ('' inside for a quote),
// numbers, the comparisons =, <>, >, <, >=, <=, LIKE with the wildcards % (any run) and _ (one
// character), AND, OR, NOT, parentheses and the functions UPPER, LOWER, TRIM, TRIMLEFT,
// TRIMRIGHT, SUBSTRING, YEAR, MONTH, DAY, HOUR, MINUTE, SECOND, DATE and TIME. Everything is
// compared ignoring case; two values that both read as numbers compare as numbers ("10" > "9").
//
// An expression is compiled once against the column titles and then evaluated for each row.
#pragma once

#include "SysErrors.h"

#include <QString>
#include <QStringList>

#include <memory>

/// \brief An expression that cannot be compiled: the message and the 1-based position in the
/// expression text where the problem was found.
class EFilterExpressionError : public Exception
{
public:
    EFilterExpressionError(const QString &aMessage, int aPosition)
        : Exception(aMessage), fPosition(aPosition), fText(aMessage)
    {
    }
    /// \brief 1-based character position in the expression text.
    int Position() const { return fPosition; }
    /// \brief The message without the position.
    const QString &Text() const { return fText; }

private:
    int fPosition;
    QString fText;
};

/// \brief A compiled filter expression.
class TFilterExpression
{
public:
    ~TFilterExpression();
    TFilterExpression(const TFilterExpression &) = delete;
    TFilterExpression &operator=(const TFilterExpression &) = delete;

    /// \brief Compiles aText against the field names aFields (matched ignoring case; a name
    /// holding blanks or operator characters is written in square brackets). Raises
    /// EFilterExpressionError: "Unknown filter operator", "Unknown filter function "%s"",
    /// "Missing filter function parameters for "%s"", and for an unknown field, an unclosed
    /// string or bracket.
    static std::unique_ptr<TFilterExpression> Compile(const QString &aText, const QStringList &aFields);

    /// \brief True when the row (values in the order of the compiled fields; a missing value
    /// counts as empty) satisfies the expression.
    bool Evaluate(const QStringList &aRow) const;

    /// \brief The expression text as compiled.
    const QString &Text() const { return fText; }

    struct TNode;

private:
    TFilterExpression() = default;
    QString fText;
    std::unique_ptr<TNode> fRoot;
};

/// \brief The message shown for a compile error: the text and "(pozycja N)" with the position
/// counted in aShownText, which is the expression as the user typed it (aOffset characters
/// before the expression, such as the "@" of the filter box).
QString FilterExpressionErrorMessage(const EFilterExpressionError &aError, int aOffset = 0);

/// \brief Whether aText matches the LIKE pattern aPattern (% any run, _ one character),
/// ignoring case.
bool FilterLikeMatch(const QString &aText, const QString &aPattern);
