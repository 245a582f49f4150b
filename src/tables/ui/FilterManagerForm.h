// The filter manager "Menadżer filtrów": the saved filters of one group in a two-column grid
// (name, value), added through the expression editor, removed, and stored with OK.
#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QComboBox;
class QPushButton;
class QTableWidget;
class QMenu;

class TfrmFilterManager : public QDialog
{
public:
    explicit TfrmFilterManager(QWidget *aOwner = nullptr);

    /// \brief Limits the window to the group aValue (added to the group box when missing) and
    /// offers aFields as a context menu of the grid that inserts a field name.
    void ShowOnly(const QString &aValue, const QStringList &aFields);
    /// \brief Fills the grid with the group's filters (nothing for a group without filters).
    void SelectGroup(const QString &aGroup);
    /// \brief "Dodaj": the expression editor, modal; its filter becomes a row.
    void ButtonAddClick();
    /// \brief "Usuń": removes the current row.
    void ButtonDeleteClick();
    /// \brief Inserts a field name into the cell being edited (or the current cell).
    void InsertFieldName(const QString &aName);
    /// \brief Adds a row with a name and a value (the last row when it is empty).
    void AddRow(const QString &aName, const QString &aValue);

    QComboBox *ComboGroups = nullptr;
    QTableWidget *Grid = nullptr;
    QPushButton *ButtonAdd = nullptr;
    QPushButton *ButtonDelete = nullptr;
    QPushButton *ButtonOk = nullptr;
    QPushButton *ButtonCancel = nullptr;
    QMenu *FieldsMenu = nullptr;
    /// \brief Called with the editor "Dodaj" opens, before it runs (tests fill it in).
    std::function<void(class TfrmFilterManagerFormExp *)> OnEditorOpened;

protected:
    void showEvent(QShowEvent *aEvent) override;
    void accept() override;

private:
    QString fGroup;
    QStringList fFields;
    QString fCaption;
};
