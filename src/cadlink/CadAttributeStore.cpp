/*
 * Supplies attribute texts from the store file beside a design file, either for a whole set of
 * entities or for one key. Both readers check that the file exists before opening it and decode
 * records with CadAttributeStoreText. They differ on errors: FillAttributesFromStore lets them
 * reach the caller, while ReadCadAttributeStoreText logs them and returns an empty text.
 */
#include "CadAttributeStore.h"

#include "AnsiCodePage.h"
#include "AttributeStore.h"
#include "CadLinkSettings.h"
#include "CadModelIntf.h"
#include "DebugLog.h"

#include <QFileInfo>
#include <QStringDecoder>

QString CadAttributeStoreFileName(const QString &aDesignFile)
{
    // The ending is added, not exchanged: "plan.dgn" gives "plan.dgn.rvxb".
    return aDesignFile + QStringLiteral(".rvxb");
}

QString CadAttributeStoreText(const QByteArray &aData)
{
    const QString codec = AnsiCodePageName(CadLinkCodePage);
    // UTF-8 is used when the code page has no codec name, and also below when Qt has no decoder
    // for that name.
    QStringDecoder decoder(codec.isEmpty() ? "UTF-8" : codec.toLatin1().constData());
    return decoder.isValid() ? QString(decoder.decode(aData)) : QString::fromUtf8(aData);
}

void FillAttributesFromStore(const std::shared_ptr<ICadModelEntities> &aEntities, const QString &aStoreFileName)
{
    if (!aEntities)
        return;
    // The store is opened only when it is there: the tool never makes an empty one.
    if (!QFileInfo(aStoreFileName).isFile())
        return;
    const std::unique_ptr<TAttributeStore> store = OpenAttributeStore(aStoreFileName);
    const int count = aEntities->Get_Count();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<ICadModelEntity> entity = aEntities->Item(i);
        if (!entity || !entity->Get_XDataString().isEmpty())
            continue;
        const QString handle = entity->Get_Handle();
        bool found = false;
        // found separates a missing record from an empty one. An entity without a handle is never
        // looked up and keeps its empty text.
        const QByteArray data = handle.isEmpty() ? QByteArray() : store->Get(handle, &found);
        if (found)
            entity->Set_XDataString(CadAttributeStoreText(data));
    }
}

QString ReadCadAttributeStoreText(const QString &aDesignFile, const QString &aKey)
{
    const QString storeFile = CadAttributeStoreFileName(aDesignFile);
    if (aDesignFile.isEmpty() || !QFileInfo(storeFile).isFile())
        return QString();
    try {
        const std::unique_ptr<TAttributeStore> store = OpenAttributeStore(storeFile);
        return CadAttributeStoreText(store->Get(aKey));
    } catch (const std::exception &e) {
        DebugLog(QStringLiteral("ReadCadAttributeStoreText: ") + QString::fromUtf8(e.what()));
        return QString();
    }
}
