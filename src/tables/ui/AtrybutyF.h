// The attribute window of one picked entity ("Właściwości obiektu"): its attributes as a
// name/value grid that the user edits and writes straight to the entity in the CAD drawing, and
// the raw "name=value" lines. One window per entity; picking the same entity again reuses it.
#pragma once

#include "CadModelIntf.h"
#include "EntityAttributes.h"

#include <QWidget>

#include <memory>

class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;

class TAtrybutyFrm : public QWidget
{
public:
    /// \brief Asks the user to pick an entity and shows its window (a complex entity's first
    /// member); "Nieprawidłowy element." on the prompt when the pick yields none. The window
    /// shown; nil when nothing was shown.
    static TAtrybutyFrm *EntityInfo();
    /// \brief The open window of the entity with that handle; nil when none.
    static TAtrybutyFrm *FindWindowOfHandle(const QString &aHandle);
    /// \brief Closes every attribute window (program end).
    static void CloseAll();

    explicit TAtrybutyFrm(QWidget *AOwner = nullptr);

    /// \brief Shows the entity's attributes: caption "Obiekt <handle>", one row per named item.
    void LoadEntity(const std::shared_ptr<ICadModelEntity> &aEntity);
    const std::shared_ptr<ICadModelEntity> &Entity() const { return fEntity; }

    /// \brief The grid's rows in order (names and values as shown).
    std::vector<TAttributeRow> GridRows() const;
    /// \brief "Zaktualizuj atrybuty": writes the grid's attribute string to the entity in the
    /// drawing. False, with the error shown, when the CAD link failed.
    bool UpdateAttributes();
    /// \brief "Dodaj": a new row when the last row has a name.
    void AddRow();
    /// \brief "Usuń": the current row, after a confirmation when it has a name.
    void DeleteRow();
    /// \brief The "Dane RAW" memo refreshed from the grid.
    void RefreshRaw();

    QTabWidget *PageControl = nullptr;
    QTableWidget *PropGrid = nullptr;
    QPlainTextEdit *MemoRaw = nullptr;
    QPushButton *btnUpdate = nullptr; ///< "Zaktualizuj atrybuty"
    QPushButton *btnAdd = nullptr;    ///< "Dodaj"
    QPushButton *btnDelete = nullptr; ///< "Usuń"
    QString LastError;

private:
    std::shared_ptr<ICadModelEntity> fEntity;
};
