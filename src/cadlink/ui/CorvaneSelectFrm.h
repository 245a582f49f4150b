// The window in which the user chooses the CAD platform by hand.
#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

class TCorvaneSelectFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TCorvaneSelectFrm(QWidget *aParent = nullptr);

    QListWidget *ListBox1 = nullptr;
    QPushButton *BitBtn1 = nullptr; ///< OK, enabled once a name is chosen; also the list's double click
    QPushButton *BitBtn2 = nullptr; ///< "Anuluj" (cancel)
};

/// \brief Shows the window modally with the names; the name chosen with OK or a double click,
/// empty when cancelled.
QString ShowCorvaneSelectFrm(const QStringList &aNames);
