// Object templates of an object catalogue: how each kind of map object is drawn (layer, colour,
// line style, lineweight, symbol, text properties), where it sits in the catalogue's category
// tree and menus, and how it maps to a GML feature. The object-definition grid builds them row
// by row; the import-rule builder of the base-map import reads them. Everything here is a plain
// value: copying a template copies every field, and the list hands out copies.
#pragma once

#include "SysErrors.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

/// \brief An index outside the range of a list ("Argument out of range").
class EArgumentOutOfRange : public Exception
{
public:
    EArgumentOutOfRange() : Exception(QStringLiteral("Argument out of range")) {}
    using Exception::Exception;
};

/// \brief CAD properties of an object or of its label.
struct TCadProperties {
    QString Layer;
    qint16 Color = 0;        ///< DXF colour index; -1 undefined
    bool IsSelfColor = false; ///< set on the object itself, not taken from its layer
    QString Linetype;
    bool IsSelfLinetype = false;
    qint32 Lineweight = 0; ///< DXF lineweight code; -4 undefined
    bool IsSelfLineweight = false;

    /// \brief "LA", "CO", "LS", "LW" items (each key followed by aSuffix) of the switched-on
    /// properties joined by ";".
    QString GetPropsString(const QString &aSuffix, bool LayerOn, bool ColorOn, bool LinetypeOn,
                           bool LineweightOn) const;
    QString GetPropsString(const QString &aSuffix) const;
    QString GetPropsString() const;
    /// \brief Takes the non-empty "LA", "CO", "LS", "LW" items (keys with aSuffix); true when one was.
    bool ApplyPropsString(const QString &aProps, const QString &aSuffix);
    bool ApplyPropsString(const QString &aProps);
    QString ColorStr() const;
    QString LineweightStr() const;
    /// \brief Empty layer and line style, colour -1, lineweight -4, all three self flags on.
    void Undefine();
    bool IsColorDefined() const { return Color >= 0; }
    bool IsLineweightDefined() const { return Lineweight >= -3; }
    bool IsEqualTo(const TCadProperties &p) const;
    bool operator==(const TCadProperties &p) const = default;
};

/// \brief Properties of a text or a label.
struct TTextProperties {
    QString DefaultValue; ///< may be an expression (holds "$?", ";" or "(")
    double Height = 0;
    double ScaleFactor = 0;
    double ObliqueAngle = 0;
    bool HasObliqueAngle = false;
    qint32 Alignment = 0;
    bool Italic = false;
    bool Underline = false;
    bool Mask = false;
    QString FontName;
    QString AttrName;

    /// \brief "TH", "TS", "TA", "TM" (when masked) and "DT" items, keys followed by aSuffix.
    QString GetPropsString(const QString &aSuffix, bool UseFixedDefaultTextOnly) const;
    QString GetPropsString() const;
    /// \brief Takes "TH", "TA", "TM" (non-empty) and "DT" (present); true when one was taken.
    bool ApplyPropsString(const QString &aProps, const QString &aSuffix);
    /// \brief The default text unless it is an expression (then empty).
    QString FixedValue() const;
    QString HeightStr() const;
    QString ScaleFactorStr() const;
    QString AlignmentStr() const;
    double GetWidith() const;
    bool IsEqualTo(const TTextProperties &p) const;
    bool operator==(const TTextProperties &p) const = default;
};

/// \brief One object kind of the catalogue.
struct TCadObjTemplate {
    QString Code;
    QString Description;
    QString GeometryType; ///< "Symbol", "Text" or a linear kind
    QString SymbolName;
    QString Category;
    QString Subcategory;
    QString EpochCount;
    double SymbolScale = 0;
    TCadProperties CadProperties;
    TCadProperties TextCadProperties;
    TTextProperties TextProperties;
    QString Id;
    std::vector<QString> ent; ///< category path, element 0 the root, the last one the row itself
    bool Enabled = false;
    QString GML_Childs;
    QString GML_Target;
    bool GPPT = false;
    QString GML_Base;
    QString GML_NsId;
    QString GML_El_Name;
    QString CoverSet;
    QString UserCommand;
    QString UserCommandAfter;
    bool PlaceMultiple = false;
    QString Extras; ///< attribute string of further catalogue columns
    qint8 PlacementMode = 0;
    qint8 FillColor = 0;
    QString FileName;
    QChar MicroStationClass;
    std::vector<qint32> eit;       ///< grid row of every element of ent
    std::vector<qint32> menucolor; ///< menu colour of every element of ent
    QString LongId;
    QString AlternateLongId;

    bool IsLinear() const;
    bool HasData() const;
    bool HasTextProps() const;
    int GetRow() const;
    void ClearData();
    bool CadPropertiesIsEqualTo(const TCadObjTemplate &t) const;
    bool IsEqualTo(const TCadObjTemplate &t) const;
    /// \brief Every field equal.
    bool operator==(const TCadObjTemplate &t) const = default;
};

/// \brief One item of a category menu.
struct TTemplateMenuItem {
    qint32 TemplateIndex = -1; ///< index of the template, or -1 for an item that opens a submenu
    QString Description;
    qint32 Color = 0;
    std::vector<QString> CategoryPath; ///< element 0 the root
    bool HasSubitems() const { return TemplateIndex < 0; }
};
using TTemplateMenuItemArray = std::vector<TTemplateMenuItem>;

/// \brief The templates of a catalogue.
class TCadObjTemplateBase
{
public:
    TCadObjTemplateBase() = default;

    int Count() const { return static_cast<int>(FItems.size()); }
    /// \brief Appends a template with only Code and Description set.
    void AddItem(const QString &Code, const QString &Description);
    /// \brief Appends a copy of the template.
    void Add(const TCadObjTemplate &aTemplate);
    /// \brief A copy of entry i; EArgumentOutOfRange outside 0 .. Count - 1.
    TCadObjTemplate GetItem(int i) const;
    /// \brief Replaces entry i; EArgumentOutOfRange outside 0 .. Count - 1.
    void SetItem(int i, const TCadObjTemplate &aTemplate);
    int IndexOf(const TCadObjTemplate &AValue) const;
    TCadObjTemplate GetItemByCode(const QString &Code) const;
    /// \brief With GeometryType "Linear" any linear template of that code matches.
    TCadObjTemplate GetItemByCode(const QString &Code, const QString &GeometryType) const;
    TCadObjTemplate FindTemplateByLongId(const QString &LongId) const;
    TCadObjTemplate FindRelatedTemplateById(const TCadObjTemplate &RefTemplate, const QString &Id) const;
    TCadObjTemplate FindTextTemplate(const TCadObjTemplate &RefTemplate) const;
    QStringList GetCategories() const;
    QStringList GetSubcategories(const QString &Category) const;
    QStringList GetAllCodes() const;
    bool RemoveDuplicateCodes(bool OnlyIfCadPropertiesEqual = false);
    std::unique_ptr<TCadObjTemplateBase> FindDuplicateCodes(const TCadObjTemplate &t, bool CheckCadProperties,
                                                            bool CheckGeometryType) const;
    TTemplateMenuItemArray GetRootMenus() const;
    TTemplateMenuItemArray GetSubMenus(const TTemplateMenuItem &menu) const;
    void FreeObjectsAndClear() { FItems.clear(); }

private:
    std::vector<TCadObjTemplate> FItems;
};

/// \brief How a template's category path relates to a menu path (element 0 of both ignored):
/// 0 unrelated, 1 the same path, 2 a direct child, 3 a deeper descendant.
int CompareCategoryPaths(const std::vector<QString> &aMenuPath, const std::vector<QString> &aTemplatePath);
