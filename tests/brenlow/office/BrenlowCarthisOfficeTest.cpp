// Brenlow's window with both of its peers real at once: the sheet in the tests' headless office
// (started by BrenlowOfficeTest.cpp's environment, one office for the program) and the editor of
// the built program running off screen, reached as Brenlow reaches it (the link's platform 50,
// the running object's proxy). The proxy is wrapped to record each call as it crosses to the
// program; the program's picks are answered from the points the test hands it.
#include "AppIniFile.h"
#include "BrenlowButtonsMain.h"
#include "BrenlowButtonsOptions.h"
#include "CadLinkRunningEditor.h"
#include "CadLinkTestSupport.h"
#include "Corvane.h"
#include "InvariantNumbers.h"
#include "RunningCarthisProgram.h"
#include "RvxUtils.h"
#include "StdDialogs.h"
#include "TestSupport.h"
#include "XlsConnector.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>

using namespace cadlinktest;

namespace {

QString Numbers(std::initializer_list<double> aValues)
{
    QStringList texts;
    for (double value : aValues)
        texts << InvariantFloatToStrF(value, 2);
    return texts.join(QLatin1Char(' '));
}

// Recorded calls one a line, as a failing comparison shows them.
std::string Lines(const QStringList &aCalls)
{
    return aCalls.join(QLatin1Char('\n')).toStdString();
}

// The program's application as the link sees it, each call written down before it is passed on
// (a call the program refuses raises, and the test sees that too).
class TRecordingRemoteApplication : public ICadModelApplication
{
public:
    TRecordingRemoteApplication(std::shared_ptr<ICadModelApplication> aRemote, QStringList &aCalls)
        : FRemote(std::move(aRemote)), FCalls(aCalls)
    {
    }

    std::shared_ptr<ICadModelDocument> Get_ActiveDocument() override { return FRemote->Get_ActiveDocument(); }
    void Set_ActiveDocument(const std::shared_ptr<ICadModelDocument> &value) override { FRemote->Set_ActiveDocument(value); }
    void Update() override { FRemote->Update(); }
    void Quit() override { FRemote->Quit(); }
    void ZoomExtents() override { FRemote->ZoomExtents(); }
    void ZoomCenter(const TCadPoint3D &Center, double ZoomFactor) override
    {
        FCalls << QStringLiteral("ZoomCenter ") + Numbers({Center.X, Center.Y, Center.Z, ZoomFactor});
        FRemote->ZoomCenter(Center, ZoomFactor);
    }
    void ZoomWindow(const TCadPoint3D &LowerLeft, const TCadPoint3D &UpperRight) override
    {
        FCalls << QStringLiteral("ZoomWindow ") + Numbers({LowerLeft.X, LowerLeft.Y, UpperRight.X, UpperRight.Y});
        FRemote->ZoomWindow(LowerLeft, UpperRight);
    }
    bool GetPoint(const QString &Prompt, TCadPoint3D &CadPoint) override
    {
        return GetPoint(Prompt, CadPoint.X, CadPoint.Y, CadPoint.Z);
    }
    bool GetPoint(const QString &Prompt, double &x, double &y, double &z) override
    {
        FCalls << QStringLiteral("GetPoint ") + Prompt;
        return FRemote->GetPoint(Prompt, x, y, z);
    }
    bool GetEntity(const QString &Prompt, std::shared_ptr<ICadModelEntity> &entity, TCadPoint3D &PickedPoint) override
    {
        return FRemote->GetEntity(Prompt, entity, PickedPoint);
    }
    bool GetEntity(const QString &Prompt, std::shared_ptr<ICadModelEntity> &entity, double &x, double &y, double &z) override
    {
        return FRemote->GetEntity(Prompt, entity, x, y, z);
    }
    bool GetEntity(const QString &Prompt, std::shared_ptr<ICadModelEntity> &entity) override
    {
        return FRemote->GetEntity(Prompt, entity);
    }
    void Prompt(const QString &aPrompt) override { Prompt(QString(), aPrompt); }
    void Prompt(const QString &aCommandDesc, const QString &aPrompt) override
    {
        FCalls << QStringLiteral("Prompt ") + aCommandDesc + QLatin1Char('|') + aPrompt;
        FRemote->Prompt(aCommandDesc, aPrompt);
    }
    void SendDataPoint(double x, double y, double z) override
    {
        FCalls << QStringLiteral("SendDataPoint ") + Numbers({x, y, z});
        FRemote->SendDataPoint(x, y, z);
    }
    bool GetRect(const QString &Prompt, TCadPoint3D &minPoint, TCadPoint3D &maxPoint) override
    {
        return FRemote->GetRect(Prompt, minPoint, maxPoint);
    }
    bool GetRect(const QString &Prompt, double &xmin, double &ymin, double &xmax, double &ymax) override
    {
        return FRemote->GetRect(Prompt, xmin, ymin, xmax, ymax);
    }
    bool GetShape(const QString &Prompt, TCadPoint3DArray &VerticesList) override
    {
        return FRemote->GetShape(Prompt, VerticesList);
    }
    std::shared_ptr<ICadModelDocument> GetSelectedEntitiesDocument() override
    {
        return FRemote->GetSelectedEntitiesDocument();
    }
    std::shared_ptr<ICadModelDocument> GetEmptyDocument() override { return FRemote->GetEmptyDocument(); }
    std::shared_ptr<ICadModelEntities> GetEmptyEntities() override { return FRemote->GetEmptyEntities(); }

private:
    std::shared_ptr<ICadModelApplication> FRemote;
    QStringList &FCalls;
};

// The running object's proxy, recorded the same way.
class TRecordingRemoteEditor : public ICadLinkEditor
{
public:
    std::shared_ptr<ICadModelApplication> EditorApplication() override
    {
        const std::shared_ptr<ICadModelApplication> remote = FRemote->EditorApplication();
        if (!remote)
            return nullptr;
        if (remote != FRemoteApplication) {
            FRemoteApplication = remote;
            FApplication = std::make_shared<TRecordingRemoteApplication>(remote, Calls);
        }
        return FApplication;
    }
    void RaiseEditorWindow() override { FRemote->RaiseEditorWindow(); }
    QString EditorDrawingFileName() override { return FRemote->EditorDrawingFileName(); }
    void ShowEditorPrompt(const QString &aCaption, const QString &aText) override
    {
        Calls << QStringLiteral("Prompt ") + aCaption + QLatin1Char('|') + aText;
        FRemote->ShowEditorPrompt(aCaption, aText);
    }
    void ImportEntities(const std::shared_ptr<ICadModelEntities> &aEntities, bool aUpdateRelations,
                        qint64 aStartHandle) override
    {
        FRemote->ImportEntities(aEntities, aUpdateRelations, aStartHandle);
    }
    bool SetEditorUndoMark() override { return FRemote->SetEditorUndoMark(); }
    bool EditorUndoBack() override { return FRemote->EditorUndoBack(); }
    QStringList EditorLayerNames() override { return FRemote->EditorLayerNames(); }
    int SelectEditorEntitiesByHandles(const QStringList &aHandles) override
    {
        const int selected = FRemote->SelectEditorEntitiesByHandles(aHandles);
        Calls << QStringLiteral("SelectByHandles %1 -> %2").arg(aHandles.join(QLatin1Char(' '))).arg(selected);
        return selected;
    }
    void ClearEditorSelection() override
    {
        Calls << QStringLiteral("ClearSelection");
        FRemote->ClearEditorSelection();
    }
    bool EditorView(double &aCentreX, double &aCentreY, double &aWidth, double &aHeight) override
    {
        return FRemote->EditorView(aCentreX, aCentreY, aWidth, aHeight);
    }
    bool EditorEntityBox(const QString &aHandle, TCadPoint3D &aMin, TCadPoint3D &aMax) override
    {
        return FRemote->EditorEntityBox(aHandle, aMin, aMax);
    }

    QStringList Calls;

private:
    std::shared_ptr<ICadLinkEditor> FRemote = CreateRemoteCadLinkEditor();
    std::shared_ptr<ICadModelApplication> FRemoteApplication;
    std::shared_ptr<TRecordingRemoteApplication> FApplication;
};

// Columns and rows of the shared fixture sheet that the office's other tests leave alone.
constexpr int cColumnX = 30;
constexpr int cFirstRow = 40;

class BrenlowWithCarthis : public CadLinkTest
{
protected:
    void SetUp() override
    {
        CadLinkTest::SetUp();
        // The office is started (or its failure told) by the program's environment.
        ASSERT_TRUE(TXlsConnector::Connect()) << "the tests' office holds no sheet";
        DoneAppIniFile();
        QFile ini(Folder.filePath(QStringLiteral("Brenlow.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.close();
        InitAppIniFile(Folder.filePath(QStringLiteral("Brenlow")));
        SetMessageDialogHook([this](const QString &aMsg, TMsgDlgType, TMsgDlgButtons, qint64) {
            Messages << aMsg;
            return int(mrOk);
        });
    }
    void TearDown() override
    {
        SetCadLinkEditor(nullptr);
        Program.End();
        SetMessageDialogHook({});
        DoneAppIniFile();
        TXlsConnector::Disconnect();
        CadLinkTest::TearDown();
    }

    double CellNumber(int aRow, int aCol)
    {
        // The office shows numbers in its own locale.
        return LooseStrToFloat(TXlsConnector::GetCellValue(aRow, aCol).toString());
    }

    carthisprocess::TRunningCarthisProgram Program;
    QStringList Messages;
};

} // namespace

TEST_F(BrenlowWithCarthis, WindowLinksTheActiveRowWithTheRunningEditor)
{
    // The parcel of wfs_dzialki.gml (EPSG:2180, northing first in the file) and its number as a
    // text; the program answers two picks.
    ASSERT_NO_FATAL_FAILURE(Program.Start(testsupport::DataPath(QStringLiteral("carthis/wfs_dzialki.gml")),
                                          QStringLiteral("7500123.25,5600456.5,12;7500299.75,5600201.5,0")));
    carthisprocess::TDxfEntity parcel, number;
    QStringList kinds;
    std::vector<double> parcelX, parcelY;
    bool inParcel = false;
    for (const carthisprocess::TDxfEntity &entity : carthisprocess::DxfEntities(Program.Drawing)) {
        kinds << entity.Type + QLatin1Char(' ') + entity.Handle;
        // A polyline's vertices follow it as entities of their own, up to its SEQEND.
        if (inParcel && entity.Type == QLatin1String("VERTEX")) {
            parcelX.insert(parcelX.end(), entity.X.begin(), entity.X.end());
            parcelY.insert(parcelY.end(), entity.Y.begin(), entity.Y.end());
        } else {
            inParcel = false;
        }
        if (entity.Type == QLatin1String("POLYLINE") && parcel.Handle.isEmpty()) {
            parcel = entity;
            inParcel = true;
        }
        if (entity.Type == QLatin1String("TEXT") && entity.Text == QStringLiteral("123/4"))
            number = entity;
    }
    ASSERT_FALSE(parcel.Handle.isEmpty()) << qPrintable(kinds.join(QStringLiteral(", ")));
    ASSERT_FALSE(number.Handle.isEmpty()) << qPrintable(kinds.join(QStringLiteral(", ")));
    // The parcel as the file gives it, easting first.
    ASSERT_EQ(parcelX.size(), 4u);
    ASSERT_EQ(parcelY.size(), 4u);
    EXPECT_DOUBLE_EQ(*std::min_element(parcelX.begin(), parcelX.end()), 800000);
    EXPECT_DOUBLE_EQ(*std::max_element(parcelX.begin(), parcelX.end()), 800100);
    EXPECT_DOUBLE_EQ(*std::min_element(parcelY.begin(), parcelY.end()), 250000);
    EXPECT_DOUBLE_EQ(*std::max_element(parcelY.begin(), parcelY.end()), 250080);
    ASSERT_EQ(number.X.size(), 1u);

    auto editor = std::make_shared<TRecordingRemoteEditor>();
    SetCadLinkEditor(editor);
    CadPlatform = cadRvxCad;
    CadInteractive = false;
    ASSERT_NE(CadLinkEditorApplication(), nullptr) << "the program's editor is not reached";
    // The text's box as the program's drawing has it, asked apart from the window's zoom.
    TCadPoint3D numberMin, numberMax;
    ASSERT_TRUE(editor->EditorEntityBox(number.Handle, numberMin, numberMax));
    // It holds the text's point (on its edge for an aligned text) and has an area.
    EXPECT_LE(numberMin.X, number.X[0]);
    EXPECT_LE(numberMin.Y, number.Y[0]);
    EXPECT_GE(numberMax.X, number.X[0]);
    EXPECT_GE(numberMax.Y, number.Y[0]);
    EXPECT_LT(numberMin.X, numberMax.X);
    EXPECT_LT(numberMin.Y, numberMax.Y);

    // Row cFirstRow: a picked point goes in; + 1: a point; + 2, + 3: links; + 4: a link to nothing.
    const QString rows[][2] = {{QString(), QString()},
                               {QStringLiteral("5600200.5"), QStringLiteral("7500300.25")},
                               {QLatin1Char('#') + parcel.Handle, QString()},
                               {QLatin1Char('#') + number.Handle, QString()},
                               {QStringLiteral("#FFFFF0"), QString()}};
    for (int i = 0; i < int(std::size(rows)); ++i)
        for (int col = 0; col < 2; ++col)
            if (!rows[i][col].isEmpty())
                TXlsConnector::SetCellValue(cFirstRow + i, cColumnX + col, rows[i][col]);

    const QString zoomed = QStringLiteral("Prompt |Wykonany zoom do obiektu.");
    const QString missing = QStringLiteral("Prompt |Obiekt nie istnieje. Link do obiektu nie będzie uwzglęniony podczas eksportu.");
    struct Case {
        const char *Name;
        int Row;
        void (TBrenlowButtonsFrm::*Click)();
        QStringList Calls;     ///< what crossed to the program, in order
        QStringList Selected;  ///< "handle text" of the texts the program then has selected
        int ActiveRow;         ///< the sheet's active row afterwards
    };
    const Case cases[] = {
        {"point to cell", cFirstRow, &TBrenlowButtonsFrm::BtnPointToCellClick, {QStringLiteral("GetPoint Wskaż punkt:")}, {}, cFirstRow},
        {"cell to point", cFirstRow + 1, &TBrenlowButtonsFrm::BtnZoomClick,
         {QStringLiteral("ZoomCenter 7500300.25 5600200.50 0.00 1.00")}, {}, cFirstRow + 1},
        {"row as a click", cFirstRow + 1, &TBrenlowButtonsFrm::ToolbarButton976Click,
         {QStringLiteral("SendDataPoint 7500300.25 5600200.50 0.00")}, {}, cFirstRow + 1},
        // A box of area is zoomed to as it is.
        {"link to the parcel", cFirstRow + 2, &TBrenlowButtonsFrm::BtnZoomClick,
         {QStringLiteral("ZoomWindow 800000.00 250000.00 800100.00 250080.00"), zoomed,
          QStringLiteral("SelectByHandles %1 -> 1").arg(parcel.Handle)},
         {}, cFirstRow + 2},
        {"link to the text", cFirstRow + 3, &TBrenlowButtonsFrm::BtnZoomClick,
         {QStringLiteral("ZoomWindow ") + Numbers({numberMin.X, numberMin.Y, numberMax.X, numberMax.Y}), zoomed,
          QStringLiteral("SelectByHandles %1 -> 1").arg(number.Handle)},
         {number.Handle + QStringLiteral(" 123/4")}, cFirstRow + 3},
        // The program's selection stays as the last link left it.
        {"link to nothing", cFirstRow + 4, &TBrenlowButtonsFrm::BtnZoomClick, {missing},
         {number.Handle + QStringLiteral(" 123/4")}, cFirstRow + 4},
        // The second pick lies a metre from the row of the point, far from every other row.
        {"nearest row to a pick", cFirstRow + 4, &TBrenlowButtonsFrm::BtnFindPointByClickingClick,
         {QStringLiteral("GetPoint Wskaż punkt:")}, {}, cFirstRow + 1},
    };

    TBrenlowButtonsFrm form;
    ASSERT_TRUE(form.FirstShow()) << qPrintable(Messages.join(QLatin1Char('\n')));
    form.ColumnX = cColumnX;
    form.Options()->CheckBoxActivateCADafterZOOM->setChecked(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        editor->Calls.clear();
        TXlsConnector::SelectCell(c.Row, cColumnX);
        (form.*c.Click)();
        EXPECT_EQ(Lines(editor->Calls), Lines(c.Calls));
        EXPECT_EQ(TXlsConnector::ActiveRow(), c.ActiveRow);
        if (c.Click == &TBrenlowButtonsFrm::BtnZoomClick) {
            QStringList selected;
            const std::shared_ptr<ICadModelDocument> texts = CadLinkEditorApplication()->GetSelectedEntitiesDocument();
            const std::shared_ptr<ICadModelEntities> space = texts->Get_ModelSpace();
            for (int i = 0; i < space->Get_Count(); ++i)
                if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(space->Item(i)))
                    selected << text->Get_Handle() + QLatin1Char(' ') + text->Get_TextString();
            EXPECT_EQ(Lines(selected), Lines(c.Selected));
        }
    }
    EXPECT_TRUE(Messages.isEmpty()) << qPrintable(Messages.join(QLatin1Char('\n')));

    // The first pick, northing first, in the row that was active; the height is not written.
    EXPECT_DOUBLE_EQ(CellNumber(cFirstRow, cColumnX), 5600456.5);
    EXPECT_DOUBLE_EQ(CellNumber(cFirstRow, cColumnX + 1), 7500123.25);
    EXPECT_TRUE(TXlsConnector::GetCellValue(cFirstRow, cColumnX + 2).toString().isEmpty());
}
