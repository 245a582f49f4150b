// A list window of named queries over a set of entities (usually one query per layer): the
// chosen queries' entities open as attribute tables or become the CAD program's selection. In
// its second mode the same window chooses one layer and answers its name.
#pragma once

#include "CadModelIntf.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QLineEdit;
class QListWidget;
class QPushButton;
class IWaitTimer;

class TfrmEntityQueriesView : public QDialog
{
public:
    /// \brief Runs a query: the entities of srcEntities that answer it (absent: none).
    using TExecuteQueryProc = std::function<void(const QString &query, const std::shared_ptr<ICadModelEntities> &srcEntities,
                                                 std::shared_ptr<ICadModelEntities> &rsltEntities)>;

    explicit TfrmEntityQueriesView(QWidget *aParent = nullptr);
    ~TfrmEntityQueriesView() override;

    void SetQueries(const QString &ListTitle, const QStringList &Queries, const std::shared_ptr<ICadModelEntities> &srcEntities,
                    TExecuteQueryProc aExecuteQueryProc);
    /// \brief Appends the selected queries in list order.
    void GetSelectedQueries(QStringList &aList) const;
    static void EmptyExecuteQueryProc(const QString &query, const std::shared_ptr<ICadModelEntities> &srcEntities,
                                      std::shared_ptr<ICadModelEntities> &rsltEntities);

    bool IsLayerSelector() const { return FIsLayerSelector; }
    /// \brief Makes the window the layer chooser (single selection, OK, pick on the map, Cancel).
    void SetLayerSelector();

    /// \brief "Pokaż tabele obiektów": a table per selected query that yields entities.
    void ShowTables();
    /// \brief "Zaznacz na mapie": every selected query's entities in one CAD selection.
    void SelectOnMap();
    /// \brief The filter box applied now.
    void ApplyFilter();

    /// \brief The layer tables of a drawing; "Rysunek jest pusty!" for a drawing without
    /// entities, nothing for one without layers. aShow runs the view (default: modally).
    static void ShowObjectAttributeTables(const std::shared_ptr<ICadModelDocument> &document, int HelpXtx,
                                          const std::function<void(TfrmEntityQueriesView &)> &aShow = {});
    /// \brief The layer chooser over the active drawing's layers; the chosen name, empty when
    /// cancelled. aShow runs the view and answers its result (default: modally).
    static QString ShowCadTableViewLayersSelector(const QString &TableTitle, const QString &DefaultLayer = QString(),
                                                  const std::function<int(TfrmEntityQueriesView &)> &aShow = {});

    QListWidget *lstQueries = nullptr;
    QLineEdit *EditFilter = nullptr;
    QPushButton *btnSelectOnMap = nullptr; ///< "Zaznacz na mapie"
    QPushButton *btnShowTables = nullptr;  ///< "Pokaż tabele obiektów"
    QPushButton *btnClose = nullptr;       ///< "Zamknij"

private:
    void FillList();
    void UpdateButtons();

    QStringList fSrcQueries;
    std::shared_ptr<ICadModelEntities> fsrcEntities;
    TExecuteQueryProc ExecuteQueryProc;
    bool FIsLayerSelector = false;
    std::unique_ptr<IWaitTimer> fFilterTimer;
};
