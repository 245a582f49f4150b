// The countries dialog: the user ticks countries (and regions) whose coordinate systems are to
// be switched on in one step. Ticks survive filtering; Cancel forgets them.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QStringList>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

/// \brief The flag picture of a country by its index in the countries file (16 x 16); a null
/// icon for an index without a picture.
QIcon CountryFlagIcon(int aImageIndex);

class TCountriesListFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TCountriesListFrm(QWidget *aParent = nullptr);

    /// The countries offered, in order.
    QStringList Countries;
    /// The ticked countries; read by the caller after the dialog closes.
    QStringList SelectedCountries;

    QWidget *PanelTop = nullptr;
    QLabel *LabelFilterText = nullptr;
    QLineEdit *EditFilter = nullptr;
    QTreeWidget *ListViewCountries = nullptr;
    QWidget *PanelBottom = nullptr;
    QPushButton *ButtonOK = nullptr;
    QPushButton *ButtonCancel = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *MenuItemAllOn = nullptr;
    QAction *MenuItemAllOff = nullptr;

    /// \brief Fills the list from Countries, the filter and SelectedCountries.
    void FillList();

protected:
    void showEvent(QShowEvent *aEvent) override;
    void reject() override;

private:
    void FormShow();
    void ListViewCountriesItemChecked(QTreeWidgetItem *aItem);
    void SetAllShown(bool aChecked);
    void ButtonOKClick();

    bool FFilling = false;
};
