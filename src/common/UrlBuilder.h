// Request URLs of the web-service clients: a base URL and query parameters kept in the order
// they were first set. Names and values are percent-encoded (RFC 3986: everything but letters,
// digits and "-._~", as UTF-8) when the URL is built, so that no value can change the query.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class IURLBuilder;
using IURLBuilderPtr = std::shared_ptr<IURLBuilder>;

/// \brief Builder of a URL with query parameters; the adders return the builder so calls chain.
class IURLBuilder
{
public:
    virtual ~IURLBuilder() = default;
    /// Sets a parameter: an existing one of that name (ignoring case) takes the new name and
    /// value in its place, else it is appended; an empty value removes the parameter.
    virtual IURLBuilder &AddParam(const QString &aName, const QString &aValue) = 0;
    /// Starts a new value array with aFirstItem (one item per line of a text with line breaks).
    virtual IURLBuilder &BeginValueArray(const QString &aFirstItem) = 0;
    virtual IURLBuilder &AddValueArray(const QString &aArrayItem) = 0;
    /// AddParam with the value array joined by the divider (an item holding a blank, a control
    /// character, a double quote or the divider is double-quoted, inner quotes doubled).
    virtual IURLBuilder &AddParamArray(const QString &aName) = 0;
    /// The value of the parameter (ignoring case), empty when absent.
    virtual QString GetParam(const QString &aName) const = 0;
    /// The base URL, and "?" with the encoded parameters joined by "&" when there are any.
    virtual QString Build() const = 0;
};

/// \brief Implementation of IURLBuilder; create it through NewURLBuilder.
class TURLBuilder : public virtual IURLBuilder
{
public:
    TURLBuilder(const QString &aBase, QChar aArrayDivider);

    IURLBuilder &AddParam(const QString &aName, const QString &aValue) override;
    IURLBuilder &BeginValueArray(const QString &aFirstItem) override;
    IURLBuilder &AddValueArray(const QString &aArrayItem) override;
    IURLBuilder &AddParamArray(const QString &aName) override;
    QString GetParam(const QString &aName) const override;
    QString Build() const override;

private:
    qsizetype IndexOfName(const QString &aName) const;

    QString fBase;       // the URL without its query
    QStringList fParams; // decoded items "name=value", in order
    QStringList fArray;  // items of the value array being built
    QChar fDivider;
};

/// \brief A builder for aBase (trimmed); a query in aBase becomes its first parameters.
/// The web-service clients pass "," as the divider.
IURLBuilderPtr NewURLBuilder(const QString &aBase, QChar aArrayDivider);

/// \brief Splits delimited text the lenient way the parameter lists read it: items end at the
/// delimiter and at blanks and control characters; a double-quoted run is one item, unquoted.
QStringList SplitDelimitedText(const QString &aText, QChar aDelimiter);
/// \brief Joins items with the delimiter, double-quoting an item that holds a character up to
/// a blank, a double quote or the delimiter; one empty item gives "\"\"".
QString JoinDelimitedText(const QStringList &aItems, QChar aDelimiter);
