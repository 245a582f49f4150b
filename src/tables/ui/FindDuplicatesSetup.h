// The duplicate search: the options dialog "Wyszukiwanie obiektów" (one for the whole run of the
// program, so its choices persist), the command RunDuplicateSearch, and a plain list window of
// the duplicates found, used until a table window registers itself for them.
#pragma once

#include "CadModelIntf.h"

#include <QDialog>
#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

enum TFindDuplicatesSetupFrmMode { fdsfmFindDuplicates, fdsfmFindSimilar };

class TFindDuplicatesSetupFrm : public QDialog
{
public:
    explicit TFindDuplicatesSetupFrm(QWidget *aOwner = nullptr);

    TFindDuplicatesSetupFrmMode mode() const { return FMode; }
    /// \brief Sets the caption and the label; the list is rebuilt, every item ticked, when the
    /// mode changes and always for the similar mode.
    void setMode(TFindDuplicatesSetupFrmMode aMode);
    void GetStdChecks(bool &matchType, bool &matchLayer, bool &matchColor, bool &matchLineWeight, bool &matchLineStyle,
                      bool &matchScale) const;
    void CheckAll();
    void UncheckAll();
    void InvertChecks();

    QListWidget *CheckListBoxProperties = nullptr;
    QLabel *LabelProperties = nullptr;
    QCheckBox *CheckBoxOnlySelected = nullptr; ///< "Szukaj tylko wśród zaznaczonych elementów"
    QPushButton *ButtonStart = nullptr;
    QPushButton *ButtonCancel = nullptr;

protected:
    void showEvent(QShowEvent *aEvent) override;

private:
    void BuildList();
    TFindDuplicatesSetupFrmMode FMode = fdsfmFindSimilar;
};

/// \brief The dialog of this run of the program (made on first use).
TFindDuplicatesSetupFrm *FindDuplicatesSetupFrm();

/// \brief The command: the dialog in the duplicates mode, then the search.
void RunDuplicateSearch();

/// \brief A list of found entities (type, handle, layer) that keeps the entities and the drawing
/// they were read with. A second list of the same title brings the open one to the front.
class TDuplicatesListFrm : public QWidget
{
public:
    TDuplicatesListFrm(const QString &aCaption, const std::shared_ptr<ICadModelEntities> &aEntities,
                       const std::shared_ptr<ICadModelEntities> &aSource);
    QTableWidget *Grid = nullptr;
    const std::shared_ptr<ICadModelEntities> &Entities() const { return fEntities; }

    /// \brief Shows the list titled aCaption, or brings the open one of that title to the front.
    static TDuplicatesListFrm *ShowList(const QString &aCaption, const std::shared_ptr<ICadModelEntities> &aEntities,
                                        const std::shared_ptr<ICadModelEntities> &aSource);

private:
    std::shared_ptr<ICadModelEntities> fEntities;
    std::shared_ptr<ICadModelEntities> fSource;
};
