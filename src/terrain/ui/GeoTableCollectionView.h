// The window "Zbiory współrzędnych": the point tables the program computes with (the terrain-model
// creator, the cross-section creator and other point lookups read the enabled ones). The user
// attaches point files, detaches them, switches each on or off, and opens one in the point-base
// viewer. The collection belongs to the main window; the window only shows and edits it.
#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;
class TGeoTableCollection;

/// \brief The point tables window: non-modal, made once and kept until the program ends.
class TfrmGeoTableCollectionView : public QWidget
{
    Q_OBJECT
public:
    TfrmGeoTableCollectionView(QWidget *aParent, TGeoTableCollection *aGeoTables);

    TGeoTableCollection *GeoTables = nullptr;
    QListWidget *CheckListBoxGeoTables = nullptr;
    QPushButton *ButtonAttachTable = nullptr;
    QPushButton *ButtonDetachTable = nullptr;
    QPushButton *ButtonViewTable = nullptr;
    QLabel *StaticTextHint = nullptr;

    /// \brief Rebuilds the list from the collection: one item per entry in collection order,
    /// its file path checked as the entry is enabled; then the hint's visibility.
    static void UpdateGeoTablesView(TGeoTableCollection *aGeoTables, QListWidget *aCheckListBoxGeoTables);
    /// \brief Asks for a point file (filter of the viewer's formats) and attaches it; true when a
    /// table was added.
    bool OnButtonAddGeoTableClick(TGeoTableCollection *aGeoTables, QListWidget *aCheckListBoxGeoTables);
    /// \brief Detaches every selected table, last first.
    static void OnButtonDetachGeoTableClick(TGeoTableCollection *aGeoTables, QListWidget *aCheckListBoxGeoTables);
    /// \brief Opens the current table in the viewer program, when the file exists and the viewer
    /// is installed.
    static void OnButtonViewTableClick(QListWidget *aCheckListBoxGeoTables);

    void ButtonAttachTableClick();
    void ButtonDetachTableClick();
    void ButtonViewTableClick();
    /// \brief The buttons' states from the selection, then every entry's switch from its check mark.
    void CheckListBoxGeoTablesClick();
    /// \brief Files dropped on the list: attached in drop order when the viewer's library is
    /// installed (its own warning otherwise).
    void DropFiles(const QStringList &aPaths);

    /// \brief Starts the viewer program with its arguments (tests record the call); an empty
    /// starter restores the default, which passes the current CAD link on.
    using TViewerStarter = std::function<bool(const QString &aProgram, const QStringList &aParameters)>;
    static void SetViewerStarter(TViewerStarter aStarter);

protected:
    void showEvent(QShowEvent *aEvent) override;
    bool eventFilter(QObject *aObject, QEvent *aEvent) override;

private:
    void UpdateHint();
};

/// \brief Shows the point tables window of the collection, non-modally; the window is made on
/// first use (bound to aGeoTables) with the application as owner.
void ShowGeoTableCollectionView(TGeoTableCollection *GeoTables);
/// \brief The window while it exists (null before the first showing).
TfrmGeoTableCollectionView *GeoTableCollectionViewWindow();
