// The object-definition grid: a base-map object catalogue held as a table whose rows form a tree
// of menu entries (categories, sub-categories, object definitions), each naming its parent
// entries; what a row leaves empty it inherits from its ancestors. TTrelvoCsvGrid loads and saves
// the table, finds its columns by name, walks the tree with inheritance and placeholder
// expansion, derives CAD properties and layer names, builds one object template for every leaf
// definition, checks by-layer consistency and appends definitions read from a CAD menu file.
#pragma once

#include "CadObjTemplateBase.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

/// \brief The cells of an object-definition table (row 0 the header, each cell a 5-character
/// format prefix followed by the column name), with the column widths. An editing form copies
/// it to and from its grid control.
class TObjDefGridTable
{
public:
    int ColCount() const { return FColCount; }
    int RowCount() const { return static_cast<int>(FRows.size()); }
    void SetColCount(int aCount);
    void SetRowCount(int aCount);
    /// \brief The cell; empty outside the table.
    QString Cells(int aCol, int aRow) const;
    /// \brief Sets a cell; outside the table nothing happens.
    void SetCells(int aCol, int aRow, const QString &aValue);
    int ColWidth(int aCol) const;
    void SetColWidth(int aCol, int aWidth);
    /// \brief The selected row.
    int Row() const { return FRow; }
    void SetRow(int aRow) { FRow = aRow; }
    /// \brief Empties the cells of the selected row.
    void ClearRow();
    /// \brief Selects the first row below the header whose cells are all empty; with
    /// aAllowExpand a row is appended when there is none. False when none was selected.
    bool GoTo1stEmptyRow(bool aAllowExpand);

private:
    int FColCount = 0;
    int FRow = 0;
    std::vector<QStringList> FRows;
    std::vector<int> FWidths;
};

/// \brief The column width a table gets when its file gives none.
constexpr int cObjDefDefaultColWidth = 64;

class TTrelvoCsvGrid
{
public:
    /// \brief The deepest level below the root that a definition may sit on.
    static constexpr int cMaxLevels = 30;
    /// \brief The most entries one walk prepares: a definition listed under several parents on
    /// many levels multiplies its paths, and a table can ask for more than any catalogue holds.
    static constexpr int cMaxWalkEntries = 100000;
    /// \brief Called for every leaf definition reached by a walk; clearing ok stops the walk.
    using TLeafHandler = std::function<void(bool &ok)>;

    TTrelvoCsvGrid();
    ~TTrelvoCsvGrid();
    TTrelvoCsvGrid(const TTrelvoCsvGrid &) = delete;
    TTrelvoCsvGrid &operator=(const TTrelvoCsvGrid &) = delete;

    std::array<int, cMaxLevels + 1> eit{}; ///< row of each level of the entry being processed
    std::array<QString, cMaxLevels + 1> ent; ///< description of each level
    int eic = 0;                             ///< current depth
    std::vector<int> UsedColumns;
    bool Buffered = false;
    int ColCount = 0;
    int RowCount = 0;
    std::vector<QString> Buffer;
    TObjDefGridTable *ODG = nullptr; ///< the table; set and freed by the owner
    double SymbolScale = 1.0;
    double TextsScale = 1.0;
    bool HideUndefinedDefs = true;
    QString LayerNameScheme;
    bool LevelDelSpaces = false;
    bool LevelDelDia = false;
    bool CreateLayersByScheme = false;
    bool ByLayerColor = false;
    bool ByLayerLinetype = false;
    bool ByLayerLineweight = false;
    QString SymbolNamePrefix;
    QStringList ColNameSl;
    QStringList ColOverrideSl;
    int nrsc = 1; ///< 1-based position of the current map scale in per-scale value lists

    int col_id = -1, col_in = -1, col_Opis = -1, col_Typ = -1, col_Kod = -1, col_menucolor = -1,
        col_GML_Childs = -1, col_GML_target = -1, col_GML_Base = -1, col_GML_NsId = -1, col_GML_El_Name = -1,
        col_CoverSet = -1, col_UserCommand = -1, col_UserCommandAfter = -1, col_Kolor = -1, col_Font = -1,
        col_Warstwa = -1, col_NazwaWarstwy = -1, col_PochylTekstu = -1, col_AtrybutyTekstu = -1,
        col_Wypelnienie = -1, col_DomyslnyTekst = -1, col_WyrownanieTekstu = -1, col_InneAtrybuty = -1,
        col_Skala = -1, col_KlasaObiektu = -1, col_platforma = -1, col_NrGrubosciLinii = -1, col_StylLinii = -1,
        col_StylUzytkownika = -1, col_NazwaSymbolu = -1, col_WysTekstu = -1, col_SzerTekstu = -1,
        col_WysszerTekstu = -1;

    /// \brief Reads the table file. False, with the file and line in LastError, when the file
    /// cannot be read or a line is broken (a quote never closed); the table is then unchanged.
    bool LoadGrid(const QString &path);
    /// \brief Writes the table with the current column widths; false with LastError on failure.
    bool SaveGrid(const QString &path);
    void UpdateColIds();
    bool HasColumn(const QString &ColName);
    /// \brief One template for every leaf definition, in walk order; the caller owns the list. A
    /// walk stopped by a cycle or a tree deeper than cMaxLevels leaves LastError set.
    std::unique_ptr<TCadObjTemplateBase> CreateTemplateBaseFromGrid();
    bool FindTextPropsForTemplate(const TCadObjTemplateBase &templates, const TCadObjTemplate &templ,
                                  TCadObjTemplate &textTempl, TCadObjTemplate &textTempl2, QString &attrname);
    bool FindTextPropsForTemplate(const TCadObjTemplateBase &templates, TCadObjTemplate &templ);
    QString StringFromStringArrayByScale(QString StringArray) const;
    static QString StdProperty(const QString &s);
    static QString StdProperty(const QString &s, bool &IsSelf);
    QString CorrectLineStyleName(const QString &LineStyleName) const;
    /// \brief Appends definitions read from a CAD menu text file; throws Exception naming the
    /// file when it cannot be read (rows added before stay).
    void LoadObjDefSBM(const QString &path);
    /// \brief The older database form of the catalogue is not read: the table stays unchanged.
    void LoadObjDefMDB1(const QString &path);
    void CheckColumnForByLayer(const QString &ColName, bool &ok, QString &rep);

    /// \brief Why the last load, save or walk failed; empty when it did not.
    const QString &LastError() const { return FLastError; }

    // Cells, columns and the walk (used by the template builder and the menu import).
    QString GetCell(int aCol, int aRow) const;
    void SetCell(int aCol, int aRow, const QString &aValue);
    void BufferCells();
    void DropBuffer();
    void CopyRow(int aSource, int aTarget);
    int ColIndex(const QString &aName, bool aRegister);
    QString ColumnName(int aCol) const;
    QString CellValue(int aCol, int aRow = 1) const;
    static bool ListContains(const QString &aItem, const QString &aList);
    bool IsRowDisabled(int aRow) const;
    /// \brief Walks the tree from the root; false when a handler or an error stopped it.
    bool WalkDefinitions(const TLeafHandler &aLeafHandler);
    void PrepareRow(int aRow);
    void GetCadProperties(bool byLayerColor, bool byLayerLinetype, TCadProperties &props, bool byLayerLineweight);
    QString MakeLayerName();
    /// \brief The template of the leaf prepared in the working row.
    TCadObjTemplate TemplateFromRow();
    TTextProperties GetTextProperties();
    /// \brief Takes one key-in out of a ";"-separated key-in text; its value, or empty.
    static QString ExtractKeyIn(QString &aText, const QString &aKey);

private:
    bool WalkChildren(const QString &aParentId, const TLeafHandler &aLeafHandler);
    QString PathText(int aRow) const;
    bool StopWalk(int aRow, int aLimit, const QString &aMessage);
    int TableColCount() const;
    int TableRowCount() const;
    bool IsPerScaleColumn(int aCol) const;
    void BuildLongIds(TCadObjTemplate &aTemplate) const;
    /// The first form of FindTextPropsForTemplate for the entry at aIndex of the list (-1 when it is
    /// not listed), looking only at the text templates at aTextPositions (ascending).
    bool FindTextPropsAt(const TCadObjTemplateBase &aTemplates, const TCadObjTemplate &aTempl, int aIndex,
                         const std::vector<int> &aTextPositions, TCadObjTemplate &aTextTempl,
                         TCadObjTemplate &aTextTempl2, QString &aAttrName);
    bool ApplyTextProps(const TCadObjTemplate &aTextTempl, const TCadObjTemplate &aTextTempl2,
                        const QString &aAttrName, TCadObjTemplate &aTempl);
    void CollectLayerValue(const QString &aColName, QStringList &aLayers, QStringList &aValues, QStringList &aPaths);

    QString FLastError;
    int FWalkEntries = 0;
};
