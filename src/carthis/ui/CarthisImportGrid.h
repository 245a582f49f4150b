// The ESRI grid import of the main window: the options the grid reader asks for, answered once
// per import through the options dialog (faces and/or contours, interval, colouring, matching
// the grid's coordinate system to the drawing's), the cells and contours written into the CAD
// drawing, and a zoom to the grid when the import ends. The same options, without the zoom,
// serve the terrain-model sheets downloaded one after the other.
#pragma once

#include "CadModelAscReader.h"
#include "CarthisImportCommands.h"
#include "CadModelProjectionsTools.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

/// \brief The grid reader's options over the options dialog. The dialog is shown at the first
/// Setup only; later files of the same import get the same answers. Destroying the object zooms
/// the CAD view to the grid's area when one was set.
class TAscReaderParams : public IAscReaderParams
{
public:
    /// \brief aCrsCad names the drawing's system (empty: found from a point of the drawing);
    /// aParent owns the dialog while it shows.
    explicit TAscReaderParams(const QString &aCrsCad = QString(), QWidget *aParent = nullptr);
    ~TAscReaderParams() override;
    TAscReaderParams(const TAscReaderParams &) = delete;
    TAscReaderParams &operator=(const TAscReaderParams &) = delete;

    bool Setup(TAscReader &aReader, const std::shared_ptr<ICadModelApplication> &aCadApp,
               const std::shared_ptr<ICadModelDocument> &aCadDoc) override;
    bool GetImportAs3DFace() override { return fCheckBoxImportAs3DFaceChecked; }
    bool GetImportAsContours() override { return fCheckBoxImportAsContoursChecked; }
    void GetContourInterval(QString &aInterval) override { aInterval = fComboBoxContourInterval; }
    /// \brief Colours the contours by height when asked, and moves them into the drawing's
    /// system when matching was asked.
    void ImportContours(const std::shared_ptr<ICadModelDocument> &aDocument,
                        const std::shared_ptr<ICadModelEntities> &aContours) override;
    void SetExtent(const TCadPoint3D &BottomLeft, const TCadPoint3D &TopRight) override;
    /// \brief One cell as a closed polyline through bottom-left, top-left, top-right and
    /// bottom-right, in the CAD program's active drawing.
    void AddTail(const TAscReader::TTailPoints &aPoints) override;

    /// \brief Cells written and contours handed over so far.
    qint64 CellsAdded() const { return fCellsAdded; }
    qint64 ContoursImported() const { return fContoursImported; }
    const TCadPoint3D &MinPoint() const { return fMinPoint; }
    const TCadPoint3D &MaxPoint() const { return fMaxPoint; }
    const QString &CrsCad() const { return fCrsCad; }
    const QString &CrsAsc() const { return fCrsAsc; }
    const std::shared_ptr<ICadModelCoordinateTransformer> &Transformer() const { return fTransformer; }

protected:
    bool fFirstTime = true;
    bool fCheckBoxImportAs3DFaceChecked = false;
    bool fCheckBoxImportAsContoursChecked = false;
    QString fComboBoxContourInterval;
    TCadPoint3D fMinPoint{};
    TCadPoint3D fMaxPoint{};
    QImage fCheckColourCountours;
    std::shared_ptr<ICadModelApplication> fCadApp;
    std::shared_ptr<ICadModelDocument> fCadDoc;
    QString fCrsCad;
    QString fCrsAsc;
    std::shared_ptr<ICadModelCoordinateTransformer> fTransformer;

private:
    void RunSetupDialog(TAscReader &aReader);

    QPointer<QWidget> fParent;
    qint64 fCellsAdded = 0;
    qint64 fContoursImported = 0;
};

/// \brief The options of terrain-model sheets: the same, but no zoom follows the import.
class TNMT2AscReaderParams : public TAscReaderParams
{
public:
    using TAscReaderParams::TAscReaderParams;
    void SetExtent(const TCadPoint3D &BottomLeft, const TCadPoint3D &TopRight) override;
};

/// \brief The colour strip of contours by height, low (left) to high (right).
QImage ReliefColors();

/// \brief Imports one grid file with the options dialog; errors of the file end on the CAD
/// program's prompt.
void ImportAscGrid(const QString &aPath, QWidget *aParent = nullptr);

/// \brief The command entry (906): the CAD program's application, the 2D question, the file.
void MenuItemImportASCClick(const TImportFilesPicker &aPicker, QWidget *aParent = nullptr);
