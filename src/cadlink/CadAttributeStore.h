// Attribute texts kept beside a MicroStation design file in its side-car store (the design
// file's full name + ".rvxb", AttributeStore.h): where the elements' own data carry no attribute
// text, the store's record of the element ID (or "-1" for the drawing) gives it.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class ICadModelEntities;

/// \brief The side-car store of a design file: its full name + ".rvxb".
QString CadAttributeStoreFileName(const QString &aDesignFile);
/// \brief A record's data as text (the link's code page).
QString CadAttributeStoreText(const QByteArray &aData);
/// \brief Gives every entity whose attribute text is empty the store's record under its handle
/// (the element ID); entities with a text, and those without a record, are left as they are.
/// Raises EAttributeStoreError when the store cannot be read.
void FillAttributesFromStore(const std::shared_ptr<ICadModelEntities> &aEntities, const QString &aStoreFileName);
/// \brief The record of aKey ("-1": the drawing) in the store beside aDesignFile; empty when the
/// store is not there, cannot be read or has no such record.
QString ReadCadAttributeStoreText(const QString &aDesignFile, const QString &aKey);
