// The search condition of the object search: a filter that decides for one attribute string
// whether its entity is found (an attribute compared with a value, or a free text that must
// reach the end of a value), and the attribute names known to the program, collected from the
// attribute table engine's channel on the message bus.
#pragma once

#include "CadModelIntf.h"

#include <QString>
#include <QStringList>

#include <memory>

/// \brief A condition on a text.
template<class T>
class IFilter
{
public:
    virtual ~IFilter() = default;
    /// \brief True when the text does not satisfy the condition.
    virtual bool IsFilteredOut(const T &aText) = 0;
    /// \brief A readable form of the condition.
    virtual void GetDescription(QString &aText) = 0;
};

/// \brief A free text: found where the upper-cased attribute string (escapes undone) with ";"
/// appended contains the upper-cased text followed by ";" (the text reaches the end of a value).
class TFilterProcSimple : public IFilter<QString>
{
public:
    explicit TFilterProcSimple(const QString &aValue);
    bool IsFilteredOut(const QString &aText) override;
    void GetDescription(QString &aText) override;

private:
    QString fValue;
};

/// \brief An attribute compared with a value, textually and ignoring case, as the attribute table
/// shows it (escapes undone); an entity without the attribute is never found.
class TFilterProc : public IFilter<QString>
{
public:
    enum TFunkcja { tfEquel, tfNotEquel, tfGrater, tfLess, tfStartFrom, tfEndWith, tfBetween };

    TFilterProc(const QString &aFieldName, const QString &aFieldValue, TFunkcja aFunction);
    bool IsFilteredOut(const QString &aText) override;
    void GetDescription(QString &aText) override;

private:
    QString fFieldName;
    QString fFieldValue;
    TFunkcja fFunction;
};

/// \brief The attribute names met so far in this run (in order of arrival, each once ignoring
/// case).
QStringList KnownAttributeNames();
/// \brief Adds a name unless an equal one (ignoring case) is known.
void AddKnownAttributeName(const QString &aName);
/// \brief Subscribes the collection to the engine's channel (start-up; a second call does
/// nothing) and ends it.
void StartAttributeNameCollection();
void StopAttributeNameCollection();

/// \brief The entities of aSource whose attribute string the filter lets through, in order.
std::shared_ptr<ICadModelEntities> FindEntitiesByFilter(const std::shared_ptr<ICadModelEntitiesCollection> &aSource,
                                                        IFilter<QString> &aFilter);
