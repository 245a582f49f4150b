// The attribute table window: a set of CAD-model entities as a table (one row per entity, one
// column per attribute, the entity type, the handle, the label point's X and Y and, where the
// entities lie on several layers, their layer), with the record editor, zooms and selections in
// the CAD program, labels, selection inside a picked polygon and switching between open tables.
// Beside the filter box a drop-down menu offers the saved filters of the window's group, the
// expression editor and the filter manager; grid cells feed the box or the editor.
// The window is modeless and frees itself when closed; open windows are told apart by caption.
#pragma once

#include "CadModelIntf.h"
#include "CadTableModel.h"
#include "FilterManagerFormExp.h"
#include "TableExport.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QDrag;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QToolBar;
class QToolButton;
class IWaitTimer;
class TfrmFilterManager;

/// \brief The record editor: one labelled edit box per editable column of the current row.
class TfrmCadTableViewEdit : public QDialog
{
public:
    /// \brief May replace the edit box of a column or set it to nil, which drops the row.
    using TOnCreateEditor = std::function<void(int aColumn, QLabel *aLabel, QWidget *&aEditor)>;

    TfrmCadTableViewEdit(QWidget *aParent, TCadTableModel &aModel, int aRow, TOnCreateEditor aOnCreateEditor = {});

    QPushButton *ButtonOK = nullptr;
    QPushButton *ButtonCancel = nullptr;
    /// \brief The edit boxes by column.
    QHash<int, QLineEdit *> Editors;
    /// \brief The message of the last failed write-back (the editor stays open).
    QString LastError;

    /// \brief Posts the record (writing it back); on failure shows the error and stays open.
    void accept() override;

private:
    TCadTableModel &fModel;
    int fRow;
};

/// \brief The attribute chooser of the labels.
class TfrmCadTableViewSelectProperty : public QDialog
{
public:
    TfrmCadTableViewSelectProperty(QWidget *aParent, const TCadTableModel &aModel, bool aRowsSelected);

    QListWidget *lstProperties = nullptr;
    QCheckBox *CheckBoxEntitiesSelectedOnly = nullptr;
    QPushButton *ButtonOK = nullptr;
    QPushButton *ButtonCancel = nullptr;
};

class TfrmCadTableView : public QWidget
{
public:
    static constexpr int FilterDelayMs = 1500;
    static constexpr int ViewPortPeriodMs = 2000;

    using TShowLayers = TCadTableModel::TShowLayers;

    /// \brief The open window captioned TableTitle, shown (the new entities are ignored), or a
    /// new window over the entities.
    static TfrmCadTableView *ShowCadTableViewForEntities(const std::shared_ptr<ICadModelEntities> &entities,
                                                         const QString &TableTitle, bool aSplitAttributesIntoColumns);
    /// \brief The first open table window with exactly this caption, shown; nil when none.
    static TfrmCadTableView *FindAndShowForm(const QString &aCaption);
    /// \brief The open table windows, in order of opening.
    static QList<TfrmCadTableView *> OpenForms();

    TfrmCadTableView(const std::shared_ptr<ICadModelEntities> &aEntities, bool aSplitAttributesIntoColumns);
    ~TfrmCadTableView() override;

    TCadTableModel &Model() { return *fModel; }
    QTableView *Grid() const { return grdMain; }
    /// \brief The rows selected in the grid (model rows, in order).
    std::vector<int> SelectedRows() const;
    /// \brief The model row of the grid's current row; -1 when none.
    int CurrentRow() const;
    /// \brief Makes the model row current (and visible in the grid).
    void SetCurrentRow(int aRow);
    /// \brief Builds the table now when the window was never shown.
    void EnsureBuilt();

    QString FilterGroupName() const { return fFilterGroupName; }
    /// \brief Sets the group of saved filters that the filter menu offers, and rebuilds the menu.
    void SetFilterGroupName(const QString &aName);
    TShowLayers ShowLayers() const { return fShowLayers; }
    void SetShowLayers(TShowLayers aValue) { fShowLayers = aValue; }
    /// \brief Keeps the drawing that the table's entities were found in, as long as the window
    /// lives (the entities of a search result refer to it).
    void KeepSourceEntities(std::shared_ptr<ICadModelEntities> aSource) { fSourceEntities = std::move(aSource); }

    /// \name Commands
    ///@{
    void ZoomToObject(bool aSelect);
    /// \brief The selected rows' entities, or all visible rows' when none is selected, become
    /// the CAD program's selection.
    void SelectOnMap();
    void FindClickedObject();
    /// \brief Labels with the chosen attribute; aChoose may answer instead of the dialog (the
    /// attribute, "only selected"), returning false for a cancel.
    void DrawLabels(const std::function<bool(TfrmCadTableViewSelectProperty &)> &aChoose = {});
    void SelectInsidePolygon();
    void CopyCellToClipboard();
    void SelectAllRows();
    void UnselectAllRows();
    void InvertSelection();
    /// \brief The record editor over the current row (modal unless aShow is given, which then
    /// shows it and gets it: tests drive it).
    void EditCurrentRecord(const std::function<void(TfrmCadTableViewEdit &)> &aDrive = {});
    /// \brief The filter decision: the rows are filtered again (1) when the box text changed since
    /// the last decision or, with the CAD-view switch down, a corner of the CAD program's view
    /// moved; the filter goes (-1) when the box is empty and the switch up; otherwise nothing
    /// changes (0). Kept rows pass the box (a text over the shown cells and the layer, or an "@"
    /// expression, through the filter service) and, with the switch down, lie inside or cross the
    /// view. An invalid filter is told, leaves the rows as they were and gives 0.
    int ApplyFilter();
    /// \brief The CAD-view switch: forgets the last text, tests the view every two seconds exactly
    /// while the switch is down, and decides at once.
    void SetViewPortFilter(bool aDown);
    /// \brief Exports the visible rows (the selected ones with "Tylko zaznaczone" when rows are
    /// selected) as the export menu says.
    void ExportRows();
    /// \brief The export settings as the export menu shows them.
    TTableExportSettings ExportSettings() const;
    /// \brief Whether the periodic CAD-view test runs.
    bool ViewPortTimerActive() const;
    /// \brief "Wyczyść pole filtrowania": empties the box and decides.
    void ClearFilter();
    /// \brief A saved filter of the group chosen in the filter menu: with "Edytuj zanim
    /// zastosujesz" the expression editor shows it (its name fixed, nothing stored on
    /// "Zastosuj"); otherwise a non-empty value goes into the box after "@" and the filter decides.
    void ApplySavedFilter(const QString &aName);
    /// \brief "Edytor wyrażeń": the window's expression editor, modeless, shown; "Zastosuj" with a
    /// name in expression mode stores the filter in the group.
    TfrmFilterManagerFormExp *OpenExpressionEditor();
    /// \brief The open expression editor; nil when none.
    TfrmFilterManagerFormExp *ExpressionEditor() const { return fFilterExprBuilder; }
    /// \brief "Użyj komórki do szybkiego filtrowania": the current cell's text into the box.
    void UseCellForQuickFilter();
    /// \brief "Użyj komórki jako wartość filtru": the expression editor with the current cell's
    /// text appended quoted; nothing is stored on "Zastosuj".
    void UseCellAsFilterValue();
    /// \brief "Zarządzaj filtrami": the filter manager over the group with the table's field
    /// names (modal unless aRun is given, which runs it instead and returns its result: tests
    /// drive it); OK rebuilds the filter menu.
    void ManageFilters(const std::function<int(TfrmFilterManager &)> &aRun = {});
    /// \brief The captions of the other open table windows.
    QStringList OtherTableCaptions() const;
    ///@}

    QLineEdit *EditFilter = nullptr;
    QAction *actEdit = nullptr;
    QAction *actZoom = nullptr;
    QAction *actZoomSelect = nullptr;
    QAction *actSelectOnMap = nullptr;
    QAction *actFindClicked = nullptr;
    QAction *actLabels = nullptr;
    QAction *actSwitch = nullptr;
    QAction *actColumns = nullptr;
    QAction *actExport = nullptr;
    QAction *actSelectedOnly = nullptr; ///< "Tylko zaznaczone"
    /// \name The export menu: target, separator (in menu order: tab, comma, semicolon, space,
    /// pipe), quotes, column titles
    ///@{
    QMenu *mnuExport = nullptr;
    QAction *actSaveToFile = nullptr;
    QAction *actSaveToClipboard = nullptr;
    QAction *actSaveToSheet = nullptr;
    QAction *actSeparTab = nullptr;
    QAction *actSeparComma = nullptr;
    QAction *actSeparSemicolon = nullptr;
    QAction *actSeparSpace = nullptr;
    QAction *actSeparPipe = nullptr;
    QAction *actQuote = nullptr;
    QAction *actColumnTitles = nullptr;
    ///@}
    /// \brief The CAD-view switch (a toggle).
    QAction *SwitchViewPortFilter = nullptr;
    QAction *actCopyCell = nullptr;
    QAction *actSelectAll = nullptr;
    QAction *actUnselectAll = nullptr;
    QAction *actInvert = nullptr;
    QAction *actPolygon = nullptr;
    /// \name The filter menu beside the filter box, and the grid's commands that fill the box
    ///@{
    QToolButton *JvArrowButtonFilter = nullptr;
    QMenu *mnuFilter = nullptr;
    QAction *actClearFilter = nullptr;     ///< "Wyczyść pole filtrowania"
    QAction *actExpressionEditor = nullptr; ///< "Edytor wyrażeń"
    QAction *actEditBeforeApply = nullptr;  ///< "Edytuj zanim zastosujesz" (a toggle)
    QAction *actManageFilters = nullptr;    ///< "Zarządzaj filtrami"
    QAction *actCellQuickFilter = nullptr;  ///< "Użyj komórki do szybkiego filtrowania"
    QAction *actCellFilterValue = nullptr;  ///< "Użyj komórki jako wartość filtru"
    ///@}
    /// \brief Runs the drag of a cell's text toward the expression editor (QDrag::exec unless
    /// set: tests take the drag here).
    std::function<void(QDrag &)> OnStartCellDrag;
    QString LastFilterError;

protected:
    void showEvent(QShowEvent *aEvent) override;
    void closeEvent(QCloseEvent *aEvent) override;
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    void BuildTable();
    void ApplyColumnVisibility();
    void ChooseColumns();
    void SwitchTable();
    int ModelRowOf(int aProxyRow) const;

    TCadTableModel *fModel = nullptr;
    QSortFilterProxyModel *fProxy = nullptr;
    QTableView *grdMain = nullptr;
    QToolBar *fToolBar = nullptr;
    void ShowExportSettings(const TTableExportSettings &aSettings);
    void CloseHandler();
    void RebuildFilterMenu();
    /// \brief The editor, made and given the field names when none is open, and shown; its
    /// "Zastosuj" fills the box and, with aStore, stores a named expression in the group.
    TfrmFilterManagerFormExp *ShowExpressionEditor(bool aStore);
    void ExpressionApplied(TfrmFilterManagerFormExp *aEditor, bool aStore);
    QStringList FieldNames() const;
    bool CellDragEvent(QEvent *aEvent);
    bool ReadViewPort(TCadPoint3D &aLowerLeft, TCadPoint3D &aUpperRight) const;

    std::unique_ptr<IWaitTimer> tmrFilter;
    std::unique_ptr<IWaitTimer> tmrFilter2; ///< the CAD-view test, every two seconds while the switch is down
    QString fPrevFilterText;
    TCadPoint3D fViewPortSize[2]{};
    bool fFiltered = false;
    bool fDoClosed = false;
    QString fExportEncoding = QStringLiteral("UTF-8");
    bool fBuilt = false;
    bool fSplit = true;
    TShowLayers fShowLayers = TCadTableModel::slAuto;
    QString fFilterGroupName;
    QPointer<TfrmFilterManagerFormExp> fFilterExprBuilder;
    QList<QAction *> fSavedFilterActions;
    /// \brief A press on a non-empty cell while the editor is open: where, and the cell's text.
    QPoint fDragStart;
    QString fDragText;
    std::shared_ptr<ICadModelEntities> fSourceEntities;
};

/// \brief The table of a picked entity's layer: a window captioned with the layer name (reused
/// when open) over the entities of that layer of the drawing (read once per run), the picked
/// entity's row current.
TfrmCadTableView *ShowLayerTableOfEntity(const QString &aHandle, bool aSplitAttributesIntoColumns);
/// \brief Forgets the drawing read for the layer tables (tests).
void ResetLayerTableDrawing();
