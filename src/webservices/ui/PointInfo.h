// The point information window: a point's number, code and coordinates, the coordinate system
// recognised from them, its 1:500 map sheet and, in the Polish interface, the land-register data
// of the parcel under it and its terrain height from the national services, looked up on a
// thread of its own. A button opens the place in one of six web maps.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QAction;
class QCheckBox;
class QMenu;
class QPushButton;

/// \brief The point services the lookup asks (the national services by default).
struct TPointInfoServices
{
    std::function<int(double x, double y, QString &idd, QString &woj, QString &powiat, QString &gmina, QString &obreb,
                      QString &numer, QString &kw, QString &powha, QString &info)>
        PobierzDzialkaInfo;
    std::function<double(double n92, double e92)> PobierzRzednaNMT;
};

/// \brief The memo of the window: links open only as http or https addresses, in the browser.
class TPointInfoRichEdit : public QTextBrowser
{
    Q_OBJECT
public:
    explicit TPointInfoRichEdit(QWidget *aParent = nullptr);

    void Clear();
    /// \brief Appends a line; http(s) addresses in it become links.
    void AddLine(const QString &aText);
    /// \brief Empties the last line.
    void BlankLastLine();
    /// \brief Puts aLabel as a link to aAddress at the end of the last line (the label alone,
    /// as a link without address, when aAddress is empty).
    void InsertLink(const QString &aLabel, const QString &aAddress);
    /// \brief The lines as the user reads them.
    QStringList PlainLines() const;
    /// \brief The addresses of the links, in order.
    QStringList LinkAddresses() const;
    /// \brief Opens a link: only http or https addresses with a host, in the browser; false when
    /// refused.
    static bool OpenLink(const QUrl &aUrl);

private:
    struct TLine
    {
        QString Text;
        QString LinkLabel;
        QString LinkAddress;
        bool HasLink = false;
    };
    void Render();
    std::vector<TLine> fLines;
};

/// \brief The window "Informacja o punkcie".
class TPointInfoFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TPointInfoFrm(QWidget *aParent = nullptr);
    ~TPointInfoFrm() override;

    void UpdatePointInformation(const QString &PtName, const QString &PtCode, double ptN, double ptE, double ptZ);
    /// \brief Starts the geoportal lookup on its thread (a running one is waited for first;
    /// nothing of it reaches the memo any more).
    void StartLookup();
    /// \brief Waits until the lookup thread has ended (its changes may still be queued).
    void WaitForLookup();
    /// \brief Opens a web-map address in the browser.
    static void MapaInternetowa(const QString &cmd);
    /// \brief The address of web map aItem (0 Google Maps .. 5 Zumi) for the window's point.
    QString WebMapAddress(int aItem) const;

    /// \brief The identifier's precinct, map sheet and parcel numbers (leading zeros off).
    static void SplitParcelIdentifier(const QString &aIdentifier, QString &aPrecinct, QString &aSheet,
                                      QString &aParcel);
    /// \brief Voivodeship, county and commune lines of the code list "teryt.txt" for the
    /// identifier ("kind: name"); empty without the file.
    static QStringList AdministrativeNames(const QString &aTerytFile, const QString &aIdentifier, const QString &aWoj,
                                           const QString &aPowiat, const QString &aGmina);
    /// \brief The code list "teryt.txt": the program's folder, else the point-base viewer's.
    static QString TerytFile();

    /// \brief Replaces the point services (tests); empty members restore the national ones.
    static void SetPointServices(const TPointInfoServices &aServices);
    /// \brief Replaces the browser opener (QDesktopServices::openUrl); empty restores it.
    static void SetUrlOpener(std::function<bool(const QUrl &)> aOpener);
    /// \brief Opens a URL through the opener in force.
    static bool OpenUrl(const QUrl &aUrl);
    /// \brief The one window of the process, when it exists.
    static TPointInfoFrm *Instance();

    QWidget *Panel1 = nullptr;
    QCheckBox *CheckBoxGeoportal = nullptr;
    QPushButton *ButtonOK = nullptr;
    QPushButton *ButtonGM = nullptr;
    TPointInfoRichEdit *Memo1 = nullptr;
    QMenu *PopupMenuMaps = nullptr;
    QAction *GoogleMaps1 = nullptr;
    QAction *bingMaps1 = nullptr;
    QAction *OpenStreetMap1 = nullptr;
    QAction *Geoportal1 = nullptr;
    QAction *Targeo1 = nullptr;
    QAction *Zumi1 = nullptr;

    double x92 = 0;
    double y92 = 0;
    double LastB = 0;
    double LastL = 0;

protected:
    void showEvent(QShowEvent *aEvent) override;
    void hideEvent(QHideEvent *aEvent) override;

private:
    /// \brief The lookup (worker thread); every change of the memo goes to the main thread with
    /// the lookup's generation and is dropped there when a newer lookup started meanwhile.
    void AddGeoPortalInfo(quint64 aGeneration, double aX92, double aY92);
    void Post(quint64 aGeneration, std::function<void(TPointInfoRichEdit &)> aChange);
    void FormShow();
    void FormDestroy();
    void CheckBoxGeoportalClick();
    void ButtonGMClick();

    std::thread gthr1;
    std::shared_ptr<std::atomic<quint64>> fGeneration;
};

/// \brief Creates the window when needed, fills it and shows it modally.
void ShowPointInformation(const QString &PtName, const QString &PtCode, double ptN, double ptE, double ptZ);
