// The cross-section window "Przekroje": edits one cross-section or longitudinal profile at a
// time as a table of measured points with its header values and drawing options, keeps it in a
// ".prt" file of a working folder, and draws it into the built-in editor or the CAD program.
//
// The window's controls are the document: the ".prt" file is the stored state of exactly the
// persisted controls (the control-state store), so every operation reads the controls.
//
// Columns are found by title (ResolveColumns); the special column holds tags written as "$name"
// or "$name=value", found anywhere in the cell. Coordinates in the table are surveying order:
// X northing, Y easting.
#pragma once

#include "CadModelIntf.h"
#include "CrossSectionEditors.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;
class QToolBar;
class QGroupBox;
class TAbstractGeoTable;
class TCGrid;
class TCrossSectionModelTab;
class TCadModelEntityFactory;
class TIniFile;

/// \brief The cross-section editor window.
class TCrossSectionFrm : public QMainWindow
{
    Q_OBJECT
public:
    /// \brief A window without owner frees itself when closed. With aOpenTemplate the section
    /// template is opened when it exists.
    explicit TCrossSectionFrm(QWidget *aParent = nullptr, bool aOpenTemplate = true);
    ~TCrossSectionFrm() override;

    /// \name The document's controls
    ///@{
    /// \brief The section table: row 0 titles, rows 1.. the points; column 0 without meaning.
    TCGrid *StG2 = nullptr;
    QLineEdit *Edit6 = nullptr;        ///< "Nazwa (numer):" section name
    QLineEdit *Edit2 = nullptr;        ///< "Skala pozioma:" horizontal scale denominator
    QLineEdit *Edit3 = nullptr;        ///< "Skala pionowa:" vertical scale denominator
    QLineEdit *VEpp = nullptr;         ///< "Poziom porównawczy:" reference elevation
    QLineEdit *EditDate = nullptr;     ///< "Data pomiaru:"
    QLineEdit *EditKM = nullptr;       ///< "KM:"
    QCheckBox *ChBdm = nullptr;        ///< distances decrease to the right
    QCheckBox *CheckBox1 = nullptr;    ///< distances restart from zero when smaller (not stored)
    QCheckBox *ChBodh = nullptr;       ///< distances from hectometres / kilometres
    QCheckBox *ChBRzutuj = nullptr;    ///< project points onto the vertex line (not stored)
    QCheckBox *ChBMTxt = nullptr;      ///< spread overlapping elevation and distance texts
    QLineEdit *EditMtxtPerc = nullptr; ///< spreading step, % of the text height
    QCheckBox *ChBRTxt = nullptr;      ///< elevations and distances the other way round
    QCheckBox *ChBlpdt = nullptr;      ///< auxiliary lines from the bottom of the table
    QCheckBox *ChBoppt = nullptr;      ///< point description at the table
    QCheckBox *ChBTabZ = nullptr;      ///< closed table
    QCheckBox *ChBLegend = nullptr;
    QCheckBox *ChBOod = nullptr;        ///< segment descriptions
    QCheckBox *ChBOodOdKonca = nullptr; ///< segment descriptions read from the end
    QCheckBox *ChBkm = nullptr;
    QCheckBox *ChBhm = nullptr;
    QCheckBox *ChBTabNrp = nullptr; ///< extra table row with the point number
    QCheckBox *ChBdh = nullptr;     ///< slopes
    QComboBox *CBdhfrmt = nullptr;  ///< slope format: 0 "%", 1 "1 : X"
    QLineEdit *VEh_tab = nullptr;
    QLineEdit *VEfonth_tab = nullptr;
    QLineEdit *VEsot = nullptr;
    QLineEdit *VEfontH_tabop = nullptr;
    QLineEdit *VEOpisPrzekrX = nullptr;
    QLineEdit *VEOpisPrzekrY = nullptr;
    QComboBox *CBOpisPrzekr = nullptr;
    QLineEdit *VEOpisPrzekr2X = nullptr;
    QLineEdit *VEOpisPrzekr2Y = nullptr;
    QComboBox *CBOpisPrzekr2 = nullptr;
    QLineEdit *VEfontH_opisprzekr = nullptr;
    QPlainTextEdit *MemoOpisPrzekr = nullptr;
    QPlainTextEdit *MemoOpisPrzekr2 = nullptr;
    QLineEdit *EditColDist = nullptr;
    QLineEdit *EditColH0 = nullptr;
    QLineEdit *EditColPlDesc = nullptr;
    QLineEdit *EditColPtDesc = nullptr;
    ///@}

    /// \name Options of the window (tab "Opcje wspólne"; not stored in section files)
    ///@{
    QCheckBox *ChBRealScale = nullptr; ///< "Skala rzeczywista"
    QCheckBox *ChBNrp = nullptr;       ///< point numbers on the section lines
    QCheckBox *ChBscpoz = nullptr;     ///< honour horizontal-scale changes
    QCheckBox *ChB2Row = nullptr;      ///< "Kreśl w dwóch wierszach"
    QLineEdit *VE2RowH = nullptr;      ///< "Rozstaw wierszy:" (300)
    QLineEdit *VE2RowW = nullptr;      ///< "Odstęp pomiędzy przekrojami:" (60)
    QGroupBox *GroupBoxSheetFrame = nullptr; ///< "Ramka arkusza"
    QCheckBox *ChBArkRamk = nullptr;   ///< "Kreśl ramkę arkusza"
    QCheckBox *ChBArkFN = nullptr;     ///< "Kreśl nazwę pliku w lewym dolnym narożniku"
    QLineEdit *VEArkH = nullptr;       ///< "Wysokość arkusza:" (297)
    QRadioButton *RBActiveDrawingFile = nullptr;   ///< "Kreśl na bieżącym rysunku"
    QRadioButton *RBCreateSeparateFiles = nullptr; ///< "Twórz osobne pliki"
    QLineEdit *DirectoryEditDst = nullptr;         ///< "Folder docelowy:"
    QLineEdit *FilenameEditSeed = nullptr;         ///< "Plik prototypowy:"
    QLabel *LabelDirectoryDst = nullptr;
    QLabel *LabelFilenameSeed = nullptr;
    QCheckBox *CheckBoxUseTalvaneForHorizontalDrawings = nullptr;
    QCheckBox *CheckBoxUseTalvaneForVerticalDrawings = nullptr;
    QTabWidget *PageControl = nullptr;
    /// \brief Tool bar "CAD - Przekroje - rysunek" (its tools work on the last drawing).
    QToolBar *ToolBarSectionCad = nullptr;
    ///@}

    /// \name Document state
    ///@{
    QString FActiveFilePath; ///< the file of the document; empty for a new document
    QString ProjDir;         ///< working folder with a trailing "/", empty until chosen
    TAbstractGeoTable *GeoTable = nullptr;
    int ColNr = 1, ColX = 2, ColY = 3, ColDist = 4, ColH0 = 5, ColPlDesc = 8, ColPtDesc = 9, ColSpecial = 10;
    int VtxRowStart = -1;
    int VtxRowEnd = -1;
    int ptcount = 0;
    int AltSectCount = 0;
    QString ReportFileName; ///< "Raport.txt" in the program's language
    /// \brief Tag names the program writes: "palik"/"zw" in Polish, else "mark"/"wl".
    QString StakeTagName, WaterLevelTagName;
    ///@}

    /// \name Layer names and labels of the drawing (language texts)
    ///@{
    QString strScaleChange, strStationName, strScale, strAuxLines, strTable, strData, strReferenceElevation,
        strGroundSlopes, strKilometrage, strHektometrage, strPointDescription, strOthers, strPipes,
        strWaterLevel, strLayerMarks, strDrawingDescription, strWaterLevelShort, strReferenceElevationShort,
        strPickPoint;
    ///@}

    /// \name Drawing state (left by the last drawing)
    ///@{
    double DrawingRescale = 1.0;
    double DrawOffsetX = 0.0; ///< vertical offset of the reference line
    double DrawOffsetY = 0.0; ///< horizontal offset of the section's start
    /// \brief The bottom of the table band left by the last drawing (negative).
    long double o2ptaboffs = 0;
    /// \brief The extra rows' height of the last drawing.
    long double o2ptaboffsExtra = 0;
    /// \brief Drawing X of each table row (index = row; row 1 at 0); as long as the table.
    std::vector<double> Distances;
    QString HorizontalScaleStr;
    QString RecentWaterLevelStr;
    std::shared_ptr<ICrossSectionEditorWindow> TalvaneH, TalvaneV;
    bool IsTalvaneUsed = false;
    ///@}

    /// \name Document and derived values
    ///@{
    void ResolveColumns();
    bool FindVertexRows();
    bool IsVertexRow(int aRow) const;
    void UpdatePointCount();
    void CalculateDistances();
    /// \brief Where the plan point (aX northing, aY easting) falls on the section within aTolerance
    /// (across a leg, and along it beyond the leg's ends).
    bool LocatePointOnSection(double aX, double aY, double aTolerance, int &aRow, double &aDistance,
                              double &aOffset);
    bool GetCurrentRowXY(double &aX, double &aY) const;
    bool RowHasXY(int aRow) const;
    /// \brief A cell's elevation text with a "#" reference resolved through GeoTable.
    QString ResolveElevationText(const QString &aCell) const;
    /// \brief The resolved elevation of a cell, parsed leniently (0 when not a number).
    double CellElevation(const QString &aCell) const;
    /// \brief The main elevation of a row (resolved, parsed); 0 when none.
    double RowElevation(int aRow) const;
    /// \brief The special cell of a row; empty without a special column.
    QString SpecialCell(int aRow) const;
    /// \brief Whether the special text carries the tag under either name.
    static bool HasTag(const QString &aSpecial, const QString &aName, const QString &aAlias);
    /// \brief The tag's value (text after "=", to the next "$" outside parentheses); false when
    /// the tag is missing. A tag without "=" has an empty value.
    static bool TagValue(const QString &aSpecial, const QString &aName, const QString &aAlias, QString &aValue);
    /// \brief The controls stored in section files, in their stored order.
    QList<QObject *> PersistedControls() const;
    ///@}

    /// \name Files
    ///@{
    /// \brief True when the file is a section file ("StG2" key "1_0").
    static bool IsSectionFile(const QString &aPath);
    /// \brief Reads a section file into the window. A file that is not a section file (or cannot
    /// be read) is refused: the document stays as it was, and with aShowMessage a message says so.
    bool OpenFile(const QString &aPath, bool aShowMessage = true);
    /// \brief The code page section files are written in (files of UTF-8 are read as well).
    static constexpr int SectionFileCodePage = 1250;
    /// \brief Writes the persisted controls and "Version"=2, the whole file in SectionFileCodePage
    /// (sections of other content kept), replacing the file only when complete; a section holding
    /// a character the code page lacks is written in UTF-8 with a byte-order mark instead (never
    /// "?"). False (with LastFileError) on failure.
    bool WriteProjectFile(const QString &aPath);
    /// \brief The close question; true lets the command go on.
    bool SaveProject();
    void SetActiveFilePath(const QString &aPath);
    /// \brief The section template of the program's language (shared documents first, then the
    /// shipped one).
    static QString TemplateFilePath();
    void NewFile(const QString &aTemplate);
    void NewFile();
    bool CheckWorkingDirectory();
    bool SelectWorkingFolder();
    /// \brief Sets the number of additional sections to n (columns added or removed at the right).
    void SetAltSectCount(int aCount);
    /// \brief The message of the last failed file operation.
    QString LastFileError;
    ///@}

    /// \name Commands
    ///@{
    void MenuItemFileNewClick();
    void Otwrz1Click();
    void MenuItemFileOpenListClick();
    void MenuItemFileSaveClick();
    void MenuItemFileSaveAsClick();
    void MenuItemFileCloseClick();
    void MenuItemSelectWorkFolderClick();
    void MenuItemImportTxtStationsClick();
    /// \brief Reads point numbers into the number column (one a line) and recalculates.
    bool ImportStations(const QString &aFileName);
    void MenuItemCalculateDistancesClick();
    void SEldpChange();
    ///@}

    /// \name Drawing
    ///@{
    bool GetCadTarget(bool aHorizontal, bool aNewDrawing, std::shared_ptr<ICadModelDocument> &aDocument,
                      std::shared_ptr<ICadModelApplication> &aApplication, bool aShow);
    bool GetCadApplication(bool aHorizontal, std::shared_ptr<ICadModelApplication> &aApplication);
    /// \brief Shows the drawn document in its editor window, or transfers it into the CAD
    /// program's drawing; then zooms to it when aZoom. False when the transfer failed: it has
    /// said so in the CAD program's prompt, and nothing is zoomed to.
    bool FinishSectionDrawing(const std::shared_ptr<ICadModelApplication> &aApplication,
                              const std::shared_ptr<ICadModelDocument> &aDocument, bool aZoom);
    /// \brief DrawingRescale and DrawOffsetX for real or normal scale.
    void SetDrawingScale();
    /// \brief Draws the current section (menu "Kreśl" / "Bieżący").
    void Szkic1Click();
    /// \brief Builds all entities of the current section into the factory's document.
    void DrawCrossSection(TCadModelEntityFactory &aFactory);
    void DrawDescription(TCadModelEntityFactory &aFactory, const QStringList &aLines, double aX, double aY,
                         int aAnchor);
    void DrawMark(TCadModelEntityFactory &aFactory, double aX, double aY);
    QString ExpandDescriptionPlaceholders(const QString &aText) const;
    /// \brief Enables or disables the section drawing's CAD tools (all but the last).
    void EnableSectionCadTools(bool aEnable);
    /// \brief The drawing template "cross-sections.dxf"; empty when none is found.
    static QString SectionDrawingTemplatePath();
    ///@}

    /// \brief Sets the language-dependent texts (called when the window is shown).
    void SetLanguageTexts();

    /// \name Picks, heights and the terrain-model tab
    ///@{
    /// \brief The last maximum distance typed for the chained point search; empty at first.
    QString maxds;
    /// \brief The items of the national height service (shown with the Polish language only).
    QList<QAction *> GeoportalHeightItems;
    /// \brief The tab "Model": its break lines, densification step and weighting radius.
    TCrossSectionModelTab *ModelTab = nullptr;
    TCGrid *StG3 = nullptr;
    QLineEdit *VEZag = nullptr;
    QLineEdit *VEMaxD = nullptr;
    ///@}

protected:
    void showEvent(QShowEvent *aEvent) override;
    void closeEvent(QCloseEvent *aEvent) override;

private:
    void BuildControls();
    void BuildMenus();
    void SetDefaultTable();
    void MigrateVersion1();
    void StG2SelectCell(int aCol, int aRow, int aPrevCol, int aPrevRow);
    bool SaveAsDialog();
    double Num(QLineEdit *aEdit) const;
};
