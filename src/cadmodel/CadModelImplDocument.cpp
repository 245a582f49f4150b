// Database and document of the in-memory drawing.
#include "CadModelImpl.h"

#include "CadModelImplCast.h"
#include "CadPropertyCodes.h"
#include "InvariantNumbers.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// Holds a drawing's tables and active properties and stamps those properties onto new entities.
// CmDocument::Create builds the object and then calls Initialize, which makes the document the
// owner of its tables and seeds them. After that the active values change through their setters or
// through SetVariable, where five names stand for active properties and other names go into two
// parallel lists. The Variant helpers turn loosely typed values into what a property needs, or
// throw before the property is touched. ApplyActivePropsToEntity is where the active values reach
// an entity. Colour is kept as a pair, an index and a display colour, in which -1 means that the
// other one decides.
const QString kVarLayer = QStringLiteral("CLAYER");
const QString kVarLinetype = QStringLiteral("CELTYPE");
const QString kVarLinetypeScale = QStringLiteral("CELTSCALE");
const QString kVarColor = QStringLiteral("CECOLOR");
const QString kVarTextSize = QStringLiteral("TEXTSIZE");

// Neither of these two indices has a palette colour of its own, so Get_ActiveDisplayColor deals
// with both before it reads AciPalette for 1 to 255.
constexpr int ColorByBlock = 0;
constexpr int ColorByLayer = 256;

// Being noreturn, it can end a branch that has no value to give back, such as the default case of
// VariantToDouble.
[[noreturn]] void ThrowVariantCast(const QVariant &aValue, const char *aTarget)
{
    throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                    .arg(QString::fromLatin1(aValue.typeName() ? aValue.typeName() : "Empty"),
                                         QString::fromLatin1(aTarget)));
}

// A number written with "." or "," as the decimal separator, with optional surrounding spaces,
// sign and exponent; false for anything else.
bool TryTextToDouble(const QString &aText, double &aValue)
{
    // Compiled once, at the first call. It takes "1,5", ".5", "2." and "1e3", but not "1.2.3",
    // "1,234.5" or an empty text. A comma is a decimal separator here, so "1,234" is a little more
    // than one.
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)([eE][+-]?\\d+)?$"));
    const QString text = aText.trimmed();
    if (!number.match(text).hasMatch())
        return false;
    QString invariant = text;
    // The pattern lets through one separator at most, so this cannot join digit groups: "1,5"
    // becomes "1.5".
    invariant.replace(QLatin1Char(','), QLatin1Char('.'));
    try {
        aValue = InvariantStrToFloat(invariant);
    } catch (const EMathError &) {
        return false;
    }
    // A number too large for a double must not get through as infinity. On this path aValue has
    // already been written, so callers may use it only when the result is true.
    return std::isfinite(aValue);
}

// An empty variant reads as 0, numbers as themselves, texts when they hold a number.
double VariantToDouble(const QVariant &aValue)
{
    // Only a variant without a type reads as 0. An empty string is a valid variant that holds no
    // number, so it goes on to the text branch and throws.
    if (!aValue.isValid())
        return 0.0;
    switch (aValue.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        double value = 0.0;
        if (!TryTextToDouble(aValue.toString(), value))
            ThrowVariantCast(aValue, "Double");
        return value;
    }
    // The accepted number types are listed one by one. A type that is not listed throws, even if
    // QVariant itself could turn it into a number.
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float: {
        bool ok = false;
        const double value = aValue.toDouble(&ok);
        if (!ok)
            ThrowVariantCast(aValue, "Double");
        return value;
    }
    default:
        ThrowVariantCast(aValue, "Double");
    }
}

// Whole numbers and texts of whole numbers as they are; fractions round half to even, as the
// variant conversions of the drawing programs do. Values outside 32 bits cannot be taken.
int VariantToInt(const QVariant &aValue)
{
    // Under the default rounding mode nearbyint takes ties to the even neighbour: 2.5 gives 2 and
    // 3.5 gives 4.
    const double value = std::nearbyint(VariantToDouble(aValue));
    // Tested before the cast, because converting an out-of-range double to int is undefined. The
    // condition is a negated "inside the range" so that NaN, which fails every comparison, throws
    // too. 2147483647.4 has already been rounded to the largest int and passes, while 2147483647.5
    // has become 2147483648 and throws.
    if (!(value >= double(std::numeric_limits<int>::min()) && value <= double(std::numeric_limits<int>::max())))
        ThrowVariantCast(aValue, "Integer");
    return int(value);
}

// Floating-point values go through InvariantFloatToStr and the other types through QVariant's own
// text conversion. An empty variant gives an empty text, not an error.
QString VariantToString(const QVariant &aValue)
{
    if (!aValue.isValid())
        return QString();
    switch (aValue.typeId()) {
    case QMetaType::Double:
        return InvariantFloatToStr(aValue.toDouble());
    case QMetaType::Float:
        return InvariantFloatToStr(double(aValue.toFloat()));
    default:
        break;
    }
    // Without this test toString would answer an empty string for a type it cannot convert, and
    // SetVariable would take that for a name.
    if (!aValue.canConvert<QString>())
        ThrowVariantCast(aValue, "String");
    return aValue.toString();
}

// Null raises no error, which lets the setters accept it to clear a property. A non-null object of
// another class throws before the caller's assignment, so the old active object stays in place.
template<typename TModel, typename TIntf>
std::shared_ptr<TModel> ModelObjectOf(const std::shared_ptr<TIntf> &aValue)
{
    // Told by its class where it can be: readers set the active layer for every entity.
    auto model = CmClassOrCast<TModel>(aValue);
    if (aValue && !model)
        throw EInvalidCast();
    return model;
}

// Clears the owner of an object of a dying document unless somebody else has taken it since.
void ReleaseOwnership(const std::shared_ptr<ICadModelInterface> &aObject)
{
    // The cast gives null for a missing table as well as for one that is not an
    // ICadModelBaseObject, and both are passed over.
    auto *object = dynamic_cast<ICadModelBaseObject *>(aObject.get());
    // When the document's destructor runs, weak references to the document no longer answer. An
    // owner that still does is therefore another object, and it keeps the table.
    if (object && !object->Get_Owner())
        object->Set_Owner(nullptr);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CmDatabase
// ---------------------------------------------------------------------------------------------

std::shared_ptr<CmDatabase> CmDatabase::Create()
{
    // make_shared needs a public constructor; the protected key type marks that constructor as one
    // for Create and for derived classes.
    return std::make_shared<CmDatabase>(TCreateKey{});
}

// The tables start without an owner: shared_from_this cannot be used during construction, so
// CmDocument sets the owner later, in Initialize.
CmDatabase::CmDatabase(TCreateKey)
    : fModelSpace(std::make_shared<CmEntities>()),
      fBlocks(std::make_shared<CmBlocks>()),
      fLayers(std::make_shared<CmLayers>()),
      fLinetypes(std::make_shared<CmLinetypes>()),
      fTextStyles(std::make_shared<CmTextStyles>()),
      fSelectionSets(std::make_shared<CmSelectionSets>())
{
}

CmDatabase::~CmDatabase() = default;

std::shared_ptr<ICadModelApplication> CmDatabase::Get_Application()
{
    // Once the application is gone lock gives null, and the cast passes that null on.
    return std::dynamic_pointer_cast<ICadModelApplication>(fApplication.lock());
}

std::shared_ptr<ICadModelEntities> CmDatabase::Get_ModelSpace()
{
    return fModelSpace;
}

std::shared_ptr<ICadModelBlocks> CmDatabase::Get_Blocks()
{
    return fBlocks;
}

std::shared_ptr<ICadModelLayers> CmDatabase::Get_Layers()
{
    return fLayers;
}

std::shared_ptr<ICadModelLinetypes> CmDatabase::Get_Linetypes()
{
    return fLinetypes;
}

std::shared_ptr<ICadModelTextStyles> CmDatabase::Get_TextStyles()
{
    return fTextStyles;
}

std::shared_ptr<ICadModelSelectionSets> CmDatabase::Get_SelectionSets()
{
    return fSelectionSets;
}

std::shared_ptr<ICadModelBaseObject> CmDatabase::HandleToObject(const QString &Handle)
{
    // fModelSpace is a public field that other code may replace or reset, so it can be null here
    // although the constructor fills it.
    if (!fModelSpace)
        return nullptr;
    return fModelSpace->HandleToObject(Handle);
}

// ---------------------------------------------------------------------------------------------
// CmDocument
// ---------------------------------------------------------------------------------------------

std::shared_ptr<CmDocument> CmDocument::Create()
{
    auto document = std::make_shared<CmDocument>(TCreateKey{});
    // Has to come after make_shared, because shared_from_this throws until a shared pointer owns
    // the object. The Create of a derived document must keep the same order.
    document->Initialize();
    return document;
}

CmDocument::CmDocument(TCreateKey aKey) : CmDatabase(aKey) {}

void CmDocument::Initialize()
{
    // enable_shared_from_this belongs to CmDatabase, so the pointer is first cast down to
    // CmDocument and then converted to the interface that Set_Owner receives.
    const std::shared_ptr<ICadModelInterface> self =
        std::static_pointer_cast<CmDocument>(shared_from_this());
    for (const std::shared_ptr<ICadModelInterface> &table :
         {std::shared_ptr<ICadModelInterface>(fModelSpace), std::shared_ptr<ICadModelInterface>(fBlocks),
          std::shared_ptr<ICadModelInterface>(fLayers), std::shared_ptr<ICadModelInterface>(fLinetypes),
          std::shared_ptr<ICadModelInterface>(fTextStyles),
          std::shared_ptr<ICadModelInterface>(fSelectionSets)}) {
        if (auto *object = dynamic_cast<ICadModelBaseObject *>(table.get()))
            object->Set_Owner(self);
    }
    fOnModifyObjectXData = nullptr;

    // Layer "0" is created and made active in one step, so a new document has an active layer from
    // the start.
    Set_ActiveLayer(std::dynamic_pointer_cast<ICadModelLayer>(fLayers->GetOrCreate(QStringLiteral("0"))));

    fLinetypes->Add(QStringLiteral("CONTINUOUS"));
    // Of the three seeded linetypes this is the one made active; the other two are only added to
    // the table.
    Set_ActiveLinetype(std::dynamic_pointer_cast<ICadModelLinetype>(fLinetypes->Add(QStringLiteral("BYLAYER"))));
    fLinetypes->Add(QStringLiteral("BYBLOCK"));

    // The drawing's entities live in the model space, not in these two blocks.
    fBlocks->Add(QStringLiteral("*Model_Space"));
    fBlocks->Add(QStringLiteral("*Paper_Space"));

    fActiveLinetypeScale = 1.0;
    // Index 0 is by block. The display colour keeps the 0 of its declaration, and as only -1 asks
    // for a derived colour, Get_ActiveDisplayColor answers 0 until that field is changed.
    fActiveColor = 0;
    fActiveLineweight = 0;
    fActiveFontHeight = 1.8;
    // Names and values belong together by position, so the two lists have to be cleared together.
    fVariablesNames.clear();
    fVariablesValues.clear();

    // TEXTSIZE stands for fActiveFontHeight, so this adds nothing to the variable lists. It runs
    // last and makes 2.5 the font height of a new document.
    SetVariable(kVarTextSize, QVariant(2.5));
}

// This body runs before the members of CmDatabase are destroyed, so the tables are still there to
// be released.
CmDocument::~CmDocument()
{
    // Tables and entities that callers still hold live on without owner.
    for (const std::shared_ptr<ICadModelInterface> &table :
         {std::shared_ptr<ICadModelInterface>(fModelSpace), std::shared_ptr<ICadModelInterface>(fBlocks),
          std::shared_ptr<ICadModelInterface>(fLayers), std::shared_ptr<ICadModelInterface>(fLinetypes),
          std::shared_ptr<ICadModelInterface>(fTextStyles),
          std::shared_ptr<ICadModelInterface>(fSelectionSets)})
        ReleaseOwnership(table);
    fActiveLayer.reset();
    fActiveLinetype.reset();
    fActiveTextStyle.reset();
}

std::shared_ptr<ICadModelLayer> CmDocument::Get_ActiveLayer()
{
    return fActiveLayer;
}

void CmDocument::Set_ActiveLayer(const std::shared_ptr<ICadModelLayer> &value)
{
    // fActiveLayerRef is not touched here. ApplyActivePropsToEntity compares its owner with that
    // of fActiveLayer and renews it when they differ.
    fActiveLayer = ModelObjectOf<CmLayer>(value);
}

std::shared_ptr<ICadModelLinetype> CmDocument::Get_ActiveLinetype()
{
    return fActiveLinetype;
}

void CmDocument::Set_ActiveLinetype(const std::shared_ptr<ICadModelLinetype> &value)
{
    fActiveLinetype = ModelObjectOf<CmLinetype>(value);
}

std::shared_ptr<ICadModelTextStyle> CmDocument::Get_ActiveTextStyle()
{
    return fActiveTextStyle;
}

void CmDocument::Set_ActiveTextStyle(const std::shared_ptr<ICadModelTextStyle> &value)
{
    fActiveTextStyle = ModelObjectOf<CmTextStyle>(value);
}

std::shared_ptr<ICadModelViewport> CmDocument::Get_ActiveViewport()
{
    return fActiveViewPort;
}

void CmDocument::Set_ActiveViewport(const std::shared_ptr<ICadModelViewport> &value)
{
    fActiveViewPort = ModelObjectOf<CmViewport>(value);
}

QString CmDocument::Get_FullName()
{
    // Get_Name and Get_Path are both cut out of this virtual call, so a derived document that has
    // a file needs to override only this method.
    return QString();
}

QString CmDocument::Get_Name()
{
    const QString fullName = Get_FullName();
    // The later of the two separators counts, so "a/b\c.dwg" gives "c.dwg". Without a separator
    // both searches give -1, and mid(0) returns the whole name.
    const qsizetype slash = std::max(fullName.lastIndexOf(QLatin1Char('/')), fullName.lastIndexOf(QLatin1Char('\\')));
    return fullName.mid(slash + 1);
}

QString CmDocument::Get_Path()
{
    const QString fullName = Get_FullName();
    const qsizetype slash = std::max(fullName.lastIndexOf(QLatin1Char('/')), fullName.lastIndexOf(QLatin1Char('\\')));
    // The separator stays with the path, so path and name joined give the full name again; without
    // a separator the path is empty.
    return fullName.left(slash + 1);
}

std::shared_ptr<ICadModelSelectionSet> CmDocument::Get_ActiveSelectionSet()
{
    return nullptr;
}

std::shared_ptr<ICadModelBaseObject> CmDocument::Import(const QString &, const TCadPoint3D &, double)
{
    throw EAssertionFailed(QStringLiteral("Nie zrobione !!"));
}

QVariant CmDocument::GetVariable(const QString &Name)
{
    // Names are compared exactly: "clayer" would be looked up among the free variables.
    if (Name == kVarLayer)
        return fActiveLayer ? fActiveLayer->Get_Name() : QString();
    if (Name == kVarLinetype)
        return fActiveLinetype ? fActiveLinetype->Get_Name() : QString();
    if (Name == kVarLinetypeScale)
        return fActiveLinetypeScale;
    if (Name == kVarColor)
        return fActiveColor;
    if (Name == kVarTextSize)
        return fActiveFontHeight;
    const qsizetype i = fVariablesNames.indexOf(Name);
    // A name that was never set gives an invalid QVariant, which callers can tell from a stored
    // value with isValid.
    return i >= 0 ? fVariablesValues[size_t(i)] : QVariant();
}

void CmDocument::SetVariable(const QString &Name, const QVariant &Value)
{
    if (Name == kVarLayer) {
        // GetOrCreate stands behind this call, so setting CLAYER to a new name also adds a layer
        // to the table.
        SetActiveLayer(VariantToString(Value));
    } else if (Name == kVarLinetype) {
        SetActiveLinetype(VariantToString(Value));
    } else if (Name == kVarLinetypeScale) {
        fActiveLinetypeScale = VariantToDouble(Value);
    } else if (Name == kVarColor) {
        // Unlike Set_ActiveColor, the display colour is kept.
        fActiveColor = VariantToInt(Value);
    } else if (Name == kVarTextSize) {
        fActiveFontHeight = VariantToDouble(Value);
    } else {
        const qsizetype i = fVariablesNames.indexOf(Name);
        if (i >= 0) {
            // A known name keeps its position and only the value changes, so the two lists stay in
            // step.
            fVariablesValues[size_t(i)] = Value;
        } else {
            fVariablesNames.append(Name);
            fVariablesValues.push_back(Value);
        }
    }
}

int CmDocument::Get_ActiveColor()
{
    return fActiveColor;
}

void CmDocument::Set_ActiveColor(int value)
{
    // The value is taken without a range check. Resetting the display colour to -1 is what makes
    // Get_ActiveDisplayColor derive it from the new index.
    fActiveColor = value;
    fActiveDisplayColor = -1;
}

int CmDocument::Get_ActiveDisplayColor()
{
    if (fActiveDisplayColor != -1)
        return fActiveDisplayColor;
    if (fActiveColor == ColorByBlock)
        return 0;
    // The layer is asked each time and its answer is not stored, so a change of the active layer
    // or of its colour shows at the next read.
    if (fActiveColor == ColorByLayer)
        return fActiveLayer ? fActiveLayer->Get_DisplayColor() : 0;
    if (fActiveColor >= 1 && fActiveColor <= 255) {
        // The stored value replaces -1, so an entity stamped after this read receives the palette
        // value itself and not the mark to derive it.
        fActiveDisplayColor = int(AciPalette[size_t(fActiveColor)]);
        return fActiveDisplayColor;
    }
    return 0;
}

void CmDocument::Set_ActiveDisplayColor(int value)
{
    fActiveDisplayColor = value;
    // With -1 no colour index applies and the raw display colour decides. If that value is -1 as
    // well, Get_ActiveDisplayColor ends at 0.
    fActiveColor = -1;
}

int CmDocument::Get_ActiveLineweight()
{
    return fActiveLineweight;
}

void CmDocument::Set_ActiveLineweight(int value)
{
    fActiveLineweight = value;
}

double CmDocument::Get_ActiveFontHeight()
{
    return fActiveFontHeight;
}

void CmDocument::Set_ActiveFontHeight(double value)
{
    fActiveFontHeight = value;
}

void CmDocument::SetActiveLayer(const QString &Name)
{
    const std::shared_ptr<ICadModelNamedObject> layer = fLayers->GetOrCreate(Name);
    // Both sides are compared as ICadModelNamedObject pointers, because the base parts of one
    // object can lie at different addresses.
    if (fActiveLayer && layer.get() == static_cast<ICadModelNamedObject *>(fActiveLayer.get()))
        return; // already the active one
    Set_ActiveLayer(std::dynamic_pointer_cast<ICadModelLayer>(layer));
}

void CmDocument::SetActiveLinetype(const QString &Name)
{
    const std::shared_ptr<ICadModelNamedObject> linetype = fLinetypes->GetOrCreate(Name);
    if (fActiveLinetype && linetype.get() == static_cast<ICadModelNamedObject *>(fActiveLinetype.get()))
        return;
    Set_ActiveLinetype(std::dynamic_pointer_cast<ICadModelLinetype>(linetype));
}

void CmDocument::LinkEntityToTables(ICadModelEntity &aEntity, const std::shared_ptr<ICadModelLayer> &aLayer,
                                    const std::shared_ptr<TLDf> &aLinetypeDefinition)
{
    if (CmEntity *const model = aEntity.QueryCmEntity()) {
        // This refers into the look that SetLook is about to replace, and relies on SetLook
        // copying what it keeps before it lets the old look go.
        const TCmEntityLook &look = *model->fLook;
        // The entity keeps its layer and linetype names and only the linked objects change, so the
        // caller must pass the objects that those names stand for.
        model->SetLook(look.LayerName, aLayer, aLayer.get(), look.Linetype, aLinetypeDefinition);
    }
}

void CmDocument::ApplyActivePropsToEntity(const std::shared_ptr<ICadModelEntity> &entity)
{
    if (!entity)
        return;
    // Checked before the first field is written, so an entity that is refused stays unchanged.
    CmEntity *const model = entity->QueryCmEntity();
    if (!model)
        throw EInvalidCast();
    // The entity stores its index in 16 bits; 0 to 256 and the -1 of a raw display colour fit.
    model->fColor = qint16(fActiveColor);
    // -1 stays -1: the entity derives its display colour from its index itself.
    model->fDisplayColor = fActiveDisplayColor;
    model->fLineweight = fActiveLineweight;
    model->fLinetypeScale = fActiveLinetypeScale;
    if (!fActiveLinetype && !fActiveLayer)
        return;
    // The active linetype and layer are this document's own objects: no lookup by name per entity,
    // and their names and the entity's look are read in place (SetLook copies what it keeps
    // before it lets the entity's old look go). The look is held while it is read.
    const std::shared_ptr<const TCmEntityLook> look = model->fLook;
    // Pointers select between the entity's own values and the active ones without copying either.
    const QString *linetype = &look->Linetype;
    const std::shared_ptr<TLDf> *pattern = &look->LinetypeDefinition;
    // Declared outside the block below because pattern may point at it until SetLook has run.
    std::shared_ptr<TLDf> activePattern;
    if (fActiveLinetype) {
        const QString &name = *fActiveLinetype->NameRef();
        // An entity that already carries the active linetype's name and has a pattern keeps that
        // pattern; otherwise the shared definition is fetched.
        if (*linetype != name || !*pattern) {
            linetype = &name;
            activePattern = SharedLinetypeDefinition(fActiveLinetype);
            pattern = &activePattern;
        }
    }
    if (fActiveLayer) {
        // The layer's weak reference as SetLook compares and keeps it, made once per layer made
        // active rather than once per entity.
        if (fActiveLayerRef.owner_before(fActiveLayer) || fActiveLayer.owner_before(fActiveLayerRef))
            fActiveLayerRef = std::static_pointer_cast<ICadModelLayer>(fActiveLayer);
        const ICadModelLayer *layer = fActiveLayer.get();
        model->SetLook(*fActiveLayer->NameRef(), fActiveLayerRef, layer, *linetype, *pattern);
    } else {
        // Without an active layer the entity keeps its layer name, reference and key, and only the
        // linetype part can change.
        model->SetLook(look->LayerName, look->Layer, look->LayerKey, *linetype, *pattern);
    }
}

void CmDocument::ImportDocument(const std::shared_ptr<ICadModelDocument> &) {}

void CmDocument::ImportEntities(const std::shared_ptr<ICadModelEntities> &, bool, qint64) {}

TCadModelObjEvent CmDocument::Get_OnModifyObjectXData()
{
    return fOnModifyObjectXData;
}

void CmDocument::Set_OnModifyObjectXData(const TCadModelObjEvent &value)
{
    fOnModifyObjectXData = value;
}
