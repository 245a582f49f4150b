// The AutoCAD face's layer objects as the layer table gives them: besides the name, the
// description, on and frozen states, lineweight, line type and colour of the drawing's layer,
// read live, so that what a test sets on the drawing is what the link reads.
#include "CadHostObjects_p.h"
#include "CadModelIntf.h"
#include "DocumentCadHost.h"

void AddCadHostAcadLayerMembers(TDocumentCadHost &aHost, TCadHostObject &aLayer, const QString &aName)
{
    TDocumentCadHost *host = &aHost;
    // The layer of the drawing each read finds: one renamed or removed since answers an error.
    auto layer = [host, aName] {
        const auto found = std::dynamic_pointer_cast<ICadModelLayer>(host->Drawing()->Get_Layers()->GetByName(aName));
        if (!found)
            throw EOleError(QStringLiteral("Layer \"%1\" no longer exists").arg(aName));
        return found;
    };
    aLayer.Property(QStringLiteral("Description"), [layer] { return QVariant(layer()->Get_Description()); })
        .Property(QStringLiteral("LayerOn"), [layer] { return QVariant(layer()->Get_LayerOn()); })
        .Property(QStringLiteral("Freeze"), [layer] { return QVariant(layer()->Get_Freeze()); })
        .Property(QStringLiteral("Lineweight"), [layer] { return QVariant(layer()->Get_Lineweight()); })
        .Property(QStringLiteral("Linetype"), [layer] { return QVariant(layer()->Get_Linetype()); })
        .Property(QStringLiteral("Color"), [layer] { return QVariant(int(layer()->Get_Color())); });
}
