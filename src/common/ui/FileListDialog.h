// The dual-list file chooser: the files of a folder on the left, the chosen ones on the right.
#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

class TFileListDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TFileListDlg(QWidget *aParent = nullptr);

    /// \brief Fills SrcList with the names of every entry matching the mask path (folders
    /// included, "." and ".." left out); names match the mask ignoring case.
    void MakeFileList(const QString &aPath);

    void IncludeBtnClick();
    void ExcludeBtnClick();
    void IncAllBtnClick();
    void ExcAllBtnClick();
    /// \brief ">" and ">>" while SrcList has items, "<" and "<<" while DstList has.
    void SetButtons();

    QLabel *SrcLabel;
    QLabel *DstLabel;
    QListWidget *SrcList; // sorted
    QListWidget *DstList;
    QToolButton *IncludeBtn;
    QToolButton *IncAllBtn;
    QToolButton *ExcludeBtn;
    QToolButton *ExAllBtn;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

private:
    void MoveSelected(QListWidget *aFrom, QListWidget *aTo);
    void MoveAll(QListWidget *aFrom, QListWidget *aTo);
};

/// \brief The names of every entry matching the mask path ("folder/*.prf"), "." and ".." left out.
QStringList ListFilesByMask(const QString &aPath);
