// The dialog of the object search: an attribute name, a comparison and a value, or a free
// text; its filter decides for one attribute string whether the entity is found.
#pragma once

#include "FindObjects.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TfrmFindObjects : public QDialog
{
public:
    explicit TfrmFindObjects(QWidget *aParent = nullptr);

    /// \brief A new filter of the dialog's choices on every call.
    std::shared_ptr<IFilter<QString>> GetFilterProc() const;
    /// \brief Enables "Szukaj" and the boxes of the chosen kind of search.
    void UpdateControls();

    QRadioButton *rbAttribute = nullptr;  ///< "nazwa pola (atrybut)"
    QRadioButton *rbExpression = nullptr; ///< "wyrażenie"
    QComboBox *cbbAttributeName = nullptr;
    QLineEdit *edtAttributeValue = nullptr;
    QComboBox *rgRange = nullptr; ///< "Funkcja"
    QLineEdit *edtTextValue = nullptr;
    QPushButton *btnSearch = nullptr; ///< "Szukaj"
    QPushButton *btnCancel = nullptr;
};

/// \brief The object search of the main window: the dialog (aRun runs it and answers whether
/// "Szukaj" closed it; default modally), then the filter over the attribute strings of every
/// entity of the drawing's model space; the entities found open in a table window captioned with
/// the filter's description, or "Brak elementów spełniających kryteria." is told. The number
/// found; -1 when nothing was searched.
int RunFindObjects(const std::function<bool(TfrmFindObjects &)> &aRun = {});
