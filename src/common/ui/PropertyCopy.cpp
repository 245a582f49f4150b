/*
 * Copies properties of equal name between two QObjects through Qt's meta-object system. Assign
 * gathers the source's declared properties by name, passes each through Copyable, and writes those
 * for which the destination has a writable counterpart. The two objects need not share a class.
 */
#include "PropertyCopy.h"

#include <QKeySequence>
#include <QMetaProperty>
#include <QObject>

#include <map>

namespace {

bool Copyable(const QMetaProperty &aProperty)
{
    // Enumerations and flags have type ids of their own, which the switch below does not list.
    if (aProperty.isEnumType() || aProperty.isFlagType())
        return true;
    const QMetaType type = aProperty.metaType();
    switch (type.id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::QChar:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QKeySequence:
    case QMetaType::QObjectStar:
        return true;
    default:
        // QObjectStar stands for QObject* alone; this flag admits pointers to derived classes.
        // Only the reference is copied, so both objects then point to the same one.
        return type.flags().testFlag(QMetaType::PointerToQObject);
    }
}

} // namespace

void TKordelLibVcl::TRuntime::Assign(QObject *aSource, QObject *aDestination)
{
    if (!aSource || !aDestination)
        return;
    const QMetaObject *source = aSource->metaObject();
    // The map sorts by name, which fixes the order of the writes.
    std::map<QString, QMetaProperty> byName;
    for (int i = 0; i < source->propertyCount(); ++i) {
        const QMetaProperty p = source->property(i);
        byName.emplace(QString::fromLatin1(p.name()), p);
    }
    const QMetaObject *dest = aDestination->metaObject();
    for (const auto &[name, property] : byName) {
        if (name.compare(QLatin1String("objectName"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0)
            continue;
        if (!Copyable(property) || !property.isReadable())
            continue;
        const QVariant value = property.read(aSource);
        // This lookup is case-sensitive, unlike the test for the skipped names above.
        const int index = dest->indexOfProperty(property.name());
        if (index < 0)
            continue;
        const QMetaProperty target = dest->property(index);
        // The result of write is not checked: a value the target rejects is passed over and the
        // loop goes on.
        if (target.isWritable())
            target.write(aDestination, value);
    }
}
