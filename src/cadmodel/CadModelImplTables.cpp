// Named tables of a drawing and the view window.
#include "CadModelImpl.h"
#include "CadModelImplArena_p.h"

#include "CadPropertyCodes.h"
#include "CadTypesTools.h"

// ---------------------------------------------------------------------------------------------
// CmLayer
// ---------------------------------------------------------------------------------------------

std::shared_ptr<ICadModelBaseObject> CmLayer::CreateEmpty()
{
    return std::make_shared<CmLayer>();
}

qint16 CmLayer::Get_Color()
{
    // The cast loses nothing: fColor is written only from a qint16 or as -1 by Set_DisplayColor.
    return qint16(fColor);
}

void CmLayer::Set_Color(qint16 value)
{
    // The index addresses the palette as it stands, without subtracting one, so AciPalette must
    // reach entry 255. For example, 7 takes AciPalette[7], while 0, 256 and -1 all give display
    // colour 0.
    fColor = value;
    // Only a palette index gives a colour of its own; by layer, by block and none read as black.
    fDisplayColor = (value >= 1 && value <= 255) ? int(AciPalette[size_t(value)]) : 0;
}

bool CmLayer::Get_Freeze()
{
    return fFreeze;
}

void CmLayer::Set_Freeze(bool value)
{
    fFreeze = value;
}

bool CmLayer::Get_LayerOn()
{
    return fLayerOn;
}

void CmLayer::Set_LayerOn(bool value)
{
    fLayerOn = value;
}

QString CmLayer::Get_Linetype()
{
    return fLinetype;
}

void CmLayer::Set_Linetype(const QString &value)
{
    // An unchanged name ends here without a table lookup, so the cached pattern stays the one
    // found when the name was last looked up. The comparison is exact, including case.
    if (value == fLinetype)
        return;
    fLinetype = value;
    const std::shared_ptr<ICadModelDocument> document = Get_Document();
    if (!document)
        return;
    // Starts out null and stays so when the table is absent or the name is not found, because
    // SharedLinetypeDefinitionOf leaves its output alone when it returns false. The assignment
    // below then drops the pattern of the previous linetype instead of keeping it under the new
    // name.
    std::shared_ptr<TLDf> definition;
    if (const std::shared_ptr<ICadModelLinetypes> linetypes = document->Get_Linetypes())
        SharedLinetypeDefinitionOf(linetypes->GetByName(value), definition);
    fLinetypeDefinition = std::move(definition);
}

int CmLayer::Get_Lineweight()
{
    return fLineweight;
}

void CmLayer::Set_Lineweight(int value)
{
    fLineweight = value;
}

int CmLayer::Get_DisplayColor()
{
    return fDisplayColor;
}

void CmLayer::Set_DisplayColor(int value)
{
    fDisplayColor = value;
    // Marks that the colour no longer comes from the palette. Passing this -1 back to Set_Color
    // would reset the display colour to 0, so code that restores both values must set the display
    // colour last.
    fColor = -1;
}

PLDf CmLayer::GetLinetypeDefinition()
{
    // A borrowed pointer: the layer's hold on it ends when Set_Linetype replaces the cache or the
    // layer is destroyed.
    return fLinetypeDefinition.get();
}

// ---------------------------------------------------------------------------------------------
// CmLinetype, CmTextStyle
// ---------------------------------------------------------------------------------------------

std::shared_ptr<ICadModelBaseObject> CmLinetype::CreateEmpty()
{
    return std::make_shared<CmLinetype>();
}

PLDf CmLinetype::GetDefinition()
{
    return fDefinition.get();
}

void CmLinetype::SetDefinition(std::unique_ptr<TLDf> aDefinition)
{
    // Replacing the pattern drops only this linetype's reference. A layer that cached the old
    // pattern keeps it alive and goes on using it; FreeLDf runs when the last holder lets go.
    if (aDefinition)
        fDefinition = std::shared_ptr<TLDf>(aDefinition.release(), &FreeLDf);
    else
        fDefinition.reset();
}

namespace {

/// The model linetype behind the object, told by its class; null for any other object.
const CmLinetype *ModelLinetype(const ICadModelBaseObject &aObject)
{
    const CmBaseObject *const model = aObject.QueryCmObject();
    // The exact class is compared, so a class derived from CmLinetype yields null here and is left
    // to the casts of the callers. The match is also what makes the static_cast valid.
    return model && typeid(*model) == typeid(CmLinetype) ? static_cast<const CmLinetype *>(model) : nullptr;
}

} // namespace

// Tries the cheap class test first and casts only for what remains. For a foreign linetype the
// result shares the reference count of aLinetype while pointing at its pattern, so releasing it
// never frees the pattern separately.
std::shared_ptr<TLDf> SharedLinetypeDefinition(const std::shared_ptr<ICadModelLinetype> &aLinetype)
{
    if (!aLinetype)
        return nullptr;
    if (const CmLinetype *model = ModelLinetype(*aLinetype))
        return model->SharedDefinition();
    // Most linetypes (CONTINUOUS, BYLAYER) have no pattern: no cast for them.
    if (!aLinetype->GetDefinition())
        return nullptr;
    // Only classes derived from CmLinetype can match here, as the exact class has returned above.
    // They hand out their own pattern reference, which does not keep the linetype itself alive.
    if (auto *model = dynamic_cast<CmLinetype *>(aLinetype.get()))
        return model->SharedDefinition();
    // A linetype of another family: its pattern lives as long as the linetype itself.
    if (PLDf raw = aLinetype->GetDefinition())
        return std::shared_ptr<TLDf>(aLinetype, raw);
    return nullptr;
}

void CopyLinetypeDefinition(const std::shared_ptr<ICadModelNamedObject> &aTo, const std::shared_ptr<ICadModelNamedObject> &aFrom)
{
    const auto to = std::dynamic_pointer_cast<CmLinetype>(aTo);
    const auto from = std::dynamic_pointer_cast<ICadModelLinetype>(aFrom);
    // Both casts are checked before anything is written, so a mismatch never leaves the target
    // half changed.
    if (!to || !from)
        return;
    to->Set_Description(from->Get_Description());
    const PLDf definition = from->GetDefinition();
    // The copy is complete before SetDefinition drops the old pattern, so the pattern survives
    // even when both arguments are the same linetype. A source without a pattern clears the
    // target's.
    to->SetDefinition(definition ? std::make_unique<TLDf>(*definition) : nullptr);
}

bool SharedLinetypeDefinitionOf(const std::shared_ptr<ICadModelNamedObject> &aNamed, std::shared_ptr<TLDf> &aDefinition)
{
    if (!aNamed)
        return false;
    if (const CmLinetype *model = ModelLinetype(*aNamed)) {
        aDefinition = model->SharedDefinition();
        // True with a null aDefinition means a linetype without a pattern; false means no linetype
        // at all and leaves aDefinition untouched.
        return true;
    }
    const auto linetype = std::dynamic_pointer_cast<ICadModelLinetype>(aNamed);
    if (!linetype)
        return false;
    aDefinition = SharedLinetypeDefinition(linetype);
    return true;
}

std::shared_ptr<ICadModelBaseObject> CmTextStyle::CreateEmpty()
{
    return std::make_shared<CmTextStyle>();
}

// ---------------------------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------------------------

std::shared_ptr<ICadModelBaseObject> CmLayers::CreateEmpty()
{
    return std::make_shared<CmLayers>();
}

std::shared_ptr<ICadModelNamedObject> CmLayers::CreateItem()
{
    // The layer is only created here; naming it and listing it in the table are left to the
    // caller.
    return cmimpl::MakeArenaShared<CmLayer>();
}

std::shared_ptr<ICadModelLayer> CmLayers::Item(int Index)
{
    // The cast yields null for an item that is not a layer, so callers must check the result even
    // for a valid index. The Item methods of the other tables behave alike.
    return std::dynamic_pointer_cast<ICadModelLayer>(ItemObj(Index));
}

std::shared_ptr<ICadModelBaseObject> CmLinetypes::CreateEmpty()
{
    return std::make_shared<CmLinetypes>();
}

std::shared_ptr<ICadModelNamedObject> CmLinetypes::CreateItem()
{
    return cmimpl::MakeArenaShared<CmLinetype>();
}

std::shared_ptr<ICadModelLinetype> CmLinetypes::Item(int Index)
{
    return std::dynamic_pointer_cast<ICadModelLinetype>(ItemObj(Index));
}

void CmLinetypes::Load(const QString &, const QString &) {}

std::shared_ptr<ICadModelBaseObject> CmTextStyles::CreateEmpty()
{
    return std::make_shared<CmTextStyles>();
}

std::shared_ptr<ICadModelNamedObject> CmTextStyles::CreateItem()
{
    return cmimpl::MakeArenaShared<CmTextStyle>();
}

std::shared_ptr<ICadModelTextStyle> CmTextStyles::Item(int Index)
{
    return std::dynamic_pointer_cast<ICadModelTextStyle>(ItemObj(Index));
}

std::shared_ptr<ICadModelBaseObject> CmBlocks::CreateEmpty()
{
    return std::make_shared<CmBlocks>();
}

std::shared_ptr<ICadModelNamedObject> CmBlocks::CreateItem()
{
    return cmimpl::MakeArenaShared<CmBlock>();
}

std::shared_ptr<ICadModelBlock> CmBlocks::Item(int Index)
{
    return std::dynamic_pointer_cast<ICadModelBlock>(ItemObj(Index));
}

std::shared_ptr<ICadModelBaseObject> CmSelectionSets::CreateEmpty()
{
    return std::make_shared<CmSelectionSets>();
}

std::shared_ptr<ICadModelNamedObject> CmSelectionSets::CreateItem()
{
    // Selection sets come from the ordinary heap, unlike the items of the other four tables, which
    // come from the arena.
    return std::make_shared<CmSelectionSet>();
}

// ---------------------------------------------------------------------------------------------
// CmViewport
// ---------------------------------------------------------------------------------------------

std::shared_ptr<ICadModelBaseObject> CmViewport::CreateEmpty()
{
    return std::make_shared<CmViewport>();
}

TCadPoint3D CmViewport::Get_Center()
{
    return fCenter;
}

void CmViewport::Set_Center(const TCadPoint3D &value)
{
    fCenter = value;
}

double CmViewport::Get_Height()
{
    return fHeight;
}

void CmViewport::Set_Height(double value)
{
    fHeight = value;
}

double CmViewport::Get_Width()
{
    return fWidth;
}

void CmViewport::Set_Width(double value)
{
    fWidth = value;
}

TCadPoint3D CmViewport::GetLowerLeft()
{
    // Computed from the centre at each call, so the corners follow every setter. Centre (10, 5)
    // with width 8 and height 4 gives (6, 3) here and (14, 7) in GetUpperRight; Z is passed
    // through. A negative width or height swaps the corners on that axis.
    return TCadPoint3D{fCenter.X - fWidth / 2, fCenter.Y - fHeight / 2, fCenter.Z};
}

TCadPoint3D CmViewport::GetUpperRight()
{
    return TCadPoint3D{fCenter.X + fWidth / 2, fCenter.Y + fHeight / 2, fCenter.Z};
}
