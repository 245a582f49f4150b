// The export dialog of the OGR formats (ESRI shapefiles, GML, GeoJSON): it lists the CAD layers of
// the entities to export, lets the user filter and tick them, choose the kinds of layers listed
// and whether the CAD layer and the display properties become attributes, asks for the target
// folder or file and runs the matching writer with a progress bar when it closes with OK.
#pragma once

#include "CadModelGdalWriter.h"
#include "CadModelIntf.h"

#include <QDialog>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;

class TFrmCadModelGdalWriterConfig : public QDialog
{
    Q_OBJECT
public:
    enum TExportFormat { efSHP, efGML, efGeoJson };
    enum TEntityType { etLine, etShape, etSymbol, etText };
    /// \brief A set of kinds: bit (1 << TEntityType) per kind.
    using TEntityTypes = unsigned;
    static constexpr TEntityTypes AllEntityTypes = 0xF;

    /// \brief Shows the writer's progress on the form and its errors and warnings in message boxes.
    class TCallback : public TCadModelGdalWriter::ICallBack
    {
    public:
        explicit TCallback(TFrmCadModelGdalWriterConfig *aForm) : fForm(aForm) {}
        void ProgressBar(int Value) override;
        void ShowError(const QString &aText) override;
        void ShowInfo(const QString &aText) override;

    private:
        TFrmCadModelGdalWriterConfig *fForm;
    };

    /// \brief Arcs, circles and ellipses of aEntities are listed and exported as polylines.
    TFrmCadModelGdalWriterConfig(QWidget *aOwner, const std::shared_ptr<ICadModelEntities> &aEntities,
                                 TExportFormat aFormat);
    ~TFrmCadModelGdalWriterConfig() override;

    QListWidget *chklstMain = nullptr;
    QLabel *LabelFilter = nullptr;
    QLineEdit *EditFilter = nullptr;
    QProgressBar *pbMain = nullptr;
    QPushButton *ButtonTypes = nullptr;
    QPushButton *ButtonOptions = nullptr;
    QPushButton *ButtonOK = nullptr;
    QTimer *tmrFilter = nullptr;
    QMenu *mnuList = nullptr;
    QAction *MenuItemSelectAll = nullptr;
    QAction *MenuItemUncheckAll = nullptr;
    QAction *MenuItemSwapSelection = nullptr;
    QMenu *mnuOptions = nullptr;
    QAction *MenuItemSaveLayernameAsAttribute = nullptr;
    QAction *MenuItemSaveGraphicAsProp = nullptr;

    /// \brief Rebuilds the list from the filter and the kinds listed, keeping the ticks of the
    /// names still listed; OK waits for the next change of a tick.
    void ApplyFilter();
    void UpdateControls();
    /// \brief Asks for the kinds of layers to list (the types dialog).
    void ButtonTypesClick();
    void MenuItemSelectAllClick();
    void MenuItemUncheckAllClick();
    void MenuItemSwapSelectionClick();

    /// \brief The names listed, in order, and those of them ticked.
    QStringList ListedNames() const;
    QStringList CheckedNames() const;
    /// \brief Ticks exactly the listed names in aNames.
    void SetCheckedNames(const QStringList &aNames);

    TEntityTypes TypesOnly() const { return fTypesOnly; }
    TMultiLayerMode OutputFormat() const { return fOutputFormat; }
    QString FolderName() const { return fFolderName; }
    /// \brief The entities the form exports from (arcs already turned into polylines).
    const std::shared_ptr<ICadModelEntities> &Entities() const { return fEntities; }
    /// \brief The kind under which a layer is listed.
    TEntityType LayerType(const QString &aLayerName) const { return fSourceData.value(aLayerName, etShape); }
    /// \brief The caption of a kind ("Linie", "Poligony", "Punkty", "Teksty").
    QString TypeName(TEntityType aType) const { return fTypesyNames.value(aType); }

    /// \brief Opens the target folder after a folder export (the desktop's file manager by default).
    std::function<void(const QString &aFolder)> OnOpenFolder;

protected:
    void showEvent(QShowEvent *aEvent) override;
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

public slots:
    /// \brief Closing with OK runs the export first.
    void done(int r) override;

private:
    void FormCreate();
    void FormShow();
    void Export();
    template<typename TWriter>
    void ExportWith();
    QString AskTargetPath(const QString &aFilter, const QString &aExt);
    std::shared_ptr<ICadModelEntities> GetSelectedEntities();
    void SetAllChecks(int aHow);

    std::shared_ptr<ICadModelEntities> fEntities;
    QHash<QString, TEntityType> fTypesyMap;
    QMap<TEntityType, QString> fTypesyNames;
    // Layer name -> kind; QMap keeps the names sorted.
    QMap<QString, TEntityType> fSourceData;
    TEntityTypes fTypesOnly = AllEntityTypes;
    TExportFormat fFormat;
    TMultiLayerMode fOutputFormat = TMultiLayerMode::mlFolder;
    QString fFolderName;
    bool fShown = false;
};
