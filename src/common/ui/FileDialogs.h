// Open and save dialogs with a places-bar switch and the filter, filter index and default
// extension of the program's file dialogs ("Description|*.ext|Other|*.*").
#pragma once

#include <QFileDialog>

#include <functional>

/// \brief Base of the two dialogs: the program's filter syntax on top of QFileDialog.
class TFileDialogEx : public QFileDialog
{
    Q_OBJECT
    Q_PROPERTY(bool ShowPlacesBar READ ShowPlacesBar WRITE SetShowPlacesBar)
public:
    bool ShowPlacesBar() const { return FShowPlacesBar; }
    /// \brief Shows or hides the side bar of places.
    void SetShowPlacesBar(bool aValue);
    /// \brief Pairs of description and masks separated by "|"; masks within a pair by ";".
    void SetFilter(const QString &aFilter);
    /// \brief The chosen filter, from 1.
    int FilterIndex() const;
    void SetFilterIndex(int aIndex);
    /// \brief Extension (without the dot) added to a typed name that has none.
    void SetDefaultExt(const QString &aExt) { setDefaultSuffix(aExt); }
    /// \brief The file chosen, empty until Execute succeeded.
    QString FileName() const { return FFileName; }
    void SetFileName(const QString &aFileName);
    /// \brief Shows the dialog modally; true when the user chose a file.
    bool Execute();

public slots:
    /// \brief Takes the chosen file. When the list holds a file and folders selected together
    /// (typing a path selects each folder on the way, and the list may keep one of them selected),
    /// the file is taken and the folders are dropped.
    void accept() override;

protected:
    TFileDialogEx(QWidget *aParent, AcceptMode aMode);

private:
    QStringList FFilters;
    QString FFileName;
    bool FShowPlacesBar = false;
};

/// \brief Answers the program's file and folder dialogs in place of the user (tests): receives the
/// dialog ready to be shown (title, filter, proposed name in FileName()); true with the chosen
/// path in aChosen stands for OK, false for Cancel. The dialog itself is then not shown.
using TFileDialogHook = std::function<bool(TFileDialogEx &aDialog, QString &aChosen)>;
/// \brief Installs the hook (an empty one removes it); returns the one it replaces.
TFileDialogHook SetFileDialogHook(TFileDialogHook aHook);

class TOpenDialogEx : public TFileDialogEx
{
    Q_OBJECT
public:
    explicit TOpenDialogEx(QWidget *aParent = nullptr) : TFileDialogEx(aParent, AcceptOpen) {}
};

class TSaveDialogEx : public TFileDialogEx
{
    Q_OBJECT
public:
    explicit TSaveDialogEx(QWidget *aParent = nullptr) : TFileDialogEx(aParent, AcceptSave) {}
};

/// \brief The choice of a folder, titled aTitle with aLabel before the chosen name.
class TFolderDialogEx : public TFileDialogEx
{
    Q_OBJECT
public:
    TFolderDialogEx(QWidget *aParent, const QString &aTitle, const QString &aLabel);
};
