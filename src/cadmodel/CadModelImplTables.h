// The named tables of a drawing and their items (layers, linetypes, text styles, blocks,
// selection sets) and the view window. Part of unit CadModelImpl; included at the end of
// CadModelImpl.h.
#pragma once

#include "CadModelImpl.h"

#include <memory>

/// \brief A layer: colour index with its display colour, linetype, lineweight, on and frozen.
class CmLayer : public CmNamedDescribedObject, public virtual ICadModelLayer
{
public:
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;

    /// \brief The low 16 bits of the stored colour index.
    qint16 Get_Color() override;
    /// \brief Stores the index; 1 to 255 take their palette entry as display colour, any other
    /// index gives display colour 0.
    void Set_Color(qint16 value) override;
    bool Get_Freeze() override;
    void Set_Freeze(bool value) override;
    bool Get_LayerOn() override;
    void Set_LayerOn(bool value) override;
    QString Get_Linetype() override;
    /// \brief A new name is stored and, when the layer belongs to a document, the definition of
    /// the document's linetype of that name is cached (absent when there is none). Without a
    /// document the cached definition stays. No linetype is created.
    void Set_Linetype(const QString &value) override;
    int Get_Lineweight() override;
    void Set_Lineweight(int value) override;
    int Get_DisplayColor() override;
    /// \brief Stores the display colour; the colour index becomes -1.
    void Set_DisplayColor(int value) override;
    PLDf GetLinetypeDefinition() override;

private:
    int fColor = 0;
    int fDisplayColor = 0;
    QString fLinetype = QStringLiteral("CONTINUOUS");
    // The cached definition is shared with its linetype, so it stays valid even when the
    // linetype (or its whole document) goes while the layer is still held.
    std::shared_ptr<TLDf> fLinetypeDefinition;
    int fLineweight = -3;
    bool fLayerOn = true;
    bool fFreeze = false;
};

/// \brief A linetype: a name, a description and an optional pattern that it owns.
class CmLinetype : public CmNamedDescribedObject, public virtual ICadModelLinetype
{
public:
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;

    /// \brief The pattern; absent when none was handed over.
    PLDf GetDefinition() override;

    /// \brief Hands a pattern over to the linetype (it frees the previous one); nullptr clears it.
    void SetDefinition(std::unique_ptr<TLDf> aDefinition);
    /// \brief The pattern as a shared reference, for caches that must outlive the linetype.
    const std::shared_ptr<TLDf> &SharedDefinition() const { return fDefinition; }

private:
    std::shared_ptr<TLDf> fDefinition;
};

/// \brief The pattern of a linetype as a reference that keeps it valid: shared with a model
/// linetype, or one that holds a linetype of another family alive; absent without a pattern.
std::shared_ptr<TLDf> SharedLinetypeDefinition(const std::shared_ptr<ICadModelLinetype> &aLinetype);
/// \brief Whether aNamed is a linetype; when it is, aDefinition takes its SharedLinetypeDefinition.
/// A linetype of the model is told by its class, without a cast through the hierarchy.
bool SharedLinetypeDefinitionOf(const std::shared_ptr<ICadModelNamedObject> &aNamed, std::shared_ptr<TLDf> &aDefinition);

/// \brief Gives the linetype aTo the description and a copy of the pattern of aFrom: a drawing
/// that takes a linetype over from another draws it as the other did. Anything but a model
/// linetype aTo and a linetype aFrom is left as it is.
void CopyLinetypeDefinition(const std::shared_ptr<ICadModelNamedObject> &aTo, const std::shared_ptr<ICadModelNamedObject> &aFrom);

/// \brief A text style: a name.
class CmTextStyle : public CmNamedObject, public virtual ICadModelTextStyle
{
public:
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;
};

/// \brief The layer table.
class CmLayers : public CmNamedObjectCollection, public virtual ICadModelLayers
{
public:
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;
    std::shared_ptr<ICadModelNamedObject> CreateItem() override;
    std::shared_ptr<ICadModelLayer> Item(int Index) override;
};

/// \brief The linetype table.
class CmLinetypes : public CmNamedObjectCollection, public virtual ICadModelLinetypes
{
public:
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;
    std::shared_ptr<ICadModelNamedObject> CreateItem() override;
    std::shared_ptr<ICadModelLinetype> Item(int Index) override;
    /// \brief Does nothing: the model reads no linetype files.
    void Load(const QString &LineTypeName, const QString &FileName) override;
};

/// \brief The text-style table.
class CmTextStyles : public CmNamedObjectCollection, public virtual ICadModelTextStyles
{
public:
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;
    std::shared_ptr<ICadModelNamedObject> CreateItem() override;
    std::shared_ptr<ICadModelTextStyle> Item(int Index) override;
};

/// \brief The block table.
class CmBlocks : public CmNamedObjectCollection, public virtual ICadModelBlocks
{
public:
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;
    std::shared_ptr<ICadModelNamedObject> CreateItem() override;
    std::shared_ptr<ICadModelBlock> Item(int Index) override;
};

/// \brief The table of selection sets.
class CmSelectionSets : public CmNamedObjectCollection, public virtual ICadModelSelectionSets
{
public:
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;
    std::shared_ptr<ICadModelNamedObject> CreateItem() override;
};

/// \brief A view window: centre, width along X and height along Y.
class CmViewport : public CmBaseObject, public virtual ICadModelViewport
{
public:
    std::shared_ptr<ICadModelBaseObject> CreateEmpty() override;

    TCadPoint3D Get_Center() override;
    void Set_Center(const TCadPoint3D &value) override;
    double Get_Height() override;
    void Set_Height(double value) override;
    double Get_Width() override;
    void Set_Width(double value) override;
    /// \brief The centre less half the width and half the height (no sign check).
    TCadPoint3D GetLowerLeft() override;
    /// \brief The centre plus half the width and half the height.
    TCadPoint3D GetUpperRight() override;

private:
    TCadPoint3D fCenter{};
    double fHeight = 0.0;
    double fWidth = 0.0;
};
