#include "PointInfo.h"

#include "AppIniFile.h"
#include "AppShellServices.h"
#include "ControlState.h"
#include "CoordinateTransformer.h"
#include "GeoportalUtils.h"
#include "IniFiles.h"
#include "InvariantNumbers.h"
#include "Lang.h"
#include "LangUi.h"
#include "MapSheets.h"
#include "ProjectionLookups.h"
#include "ReportNumbers.h"
#include "RvxUtils.h"
#include "RvxWinUtils.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMutex>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace {

QMutex gPointInfoLock;
TPointInfoServices &PointServices()
{
    static TPointInfoServices services;
    return services;
}
std::function<bool(const QUrl &)> &UrlOpener()
{
    static std::function<bool(const QUrl &)> opener;
    return opener;
}
QPointer<TPointInfoFrm> &TheWindow()
{
    static QPointer<TPointInfoFrm> window;
    return window;
}

bool IsPolishInterface()
{
    return CurrentLanguageName() == QLatin1String("Polski");
}

QString StripLeadingZeros(QString aText)
{
    // Only while characters remain: "000" keeps its last digit out of the way, "" stays "".
    while (aText.size() > 1 && aText.startsWith(QLatin1Char('0')))
        aText.remove(0, 1);
    return aText;
}

QString HtmlText(const QString &aText)
{
    // Addresses written in the text become links, as the memo detects them.
    static const QRegularExpression url(QStringLiteral("https?://[^\\s<>\"]+"), QRegularExpression::CaseInsensitiveOption);
    QString html;
    qsizetype at = 0;
    auto it = url.globalMatch(aText);
    while (it.hasNext()) {
        const auto match = it.next();
        html += aText.mid(at, match.capturedStart() - at).toHtmlEscaped();
        const QString link = match.captured();
        html += QStringLiteral("<a href=\"%1\">%2</a>").arg(link.toHtmlEscaped(), link.toHtmlEscaped());
        at = match.capturedEnd();
    }
    html += aText.mid(at).toHtmlEscaped();
    return html;
}

const char *const kMapNames[] = {"Google Maps", "Bing Maps", "OpenStreetMap", "Geoportal PL", "Targeo", "Zumi"};

} // namespace

// ---- the memo -----------------------------------------------------------------------------------

TPointInfoRichEdit::TPointInfoRichEdit(QWidget *aParent) : QTextBrowser(aParent)
{
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    setFont(font);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl &aUrl) { OpenLink(aUrl); });
}

bool TPointInfoRichEdit::OpenLink(const QUrl &aUrl)
{
    if (!IsHttpUrl(aUrl))
        return false;
    return TPointInfoFrm::OpenUrl(aUrl);
}

void TPointInfoRichEdit::Clear()
{
    fLines.clear();
    Render();
}

void TPointInfoRichEdit::AddLine(const QString &aText)
{
    // A text with line breaks makes as many lines.
    QString text = aText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString &line : text.split(QLatin1Char('\n')))
        fLines.push_back({line, {}, {}, false});
    Render();
}

void TPointInfoRichEdit::BlankLastLine()
{
    if (!fLines.empty())
        fLines.back() = TLine{};
    Render();
}

void TPointInfoRichEdit::InsertLink(const QString &aLabel, const QString &aAddress)
{
    if (fLines.empty())
        fLines.push_back({});
    fLines.back().HasLink = true;
    fLines.back().LinkLabel = aLabel;
    fLines.back().LinkAddress = aAddress;
    Render();
}

QStringList TPointInfoRichEdit::PlainLines() const
{
    QStringList lines;
    for (const TLine &line : fLines)
        lines << line.Text + (line.HasLink ? line.LinkLabel : QString());
    return lines;
}

QStringList TPointInfoRichEdit::LinkAddresses() const
{
    QStringList links;
    for (const TLine &line : fLines)
        if (line.HasLink)
            links << line.LinkAddress;
    return links;
}

void TPointInfoRichEdit::Render()
{
    QString html = QStringLiteral("<div style=\"white-space: pre-wrap\">");
    for (size_t i = 0; i < fLines.size(); ++i) {
        const TLine &line = fLines[i];
        if (i > 0)
            html += QStringLiteral("<br/>");
        html += HtmlText(line.Text);
        if (line.HasLink) {
            if (line.LinkAddress.isEmpty())
                html += QStringLiteral("<u>%1</u>").arg(line.LinkLabel.toHtmlEscaped());
            else
                html += QStringLiteral("<a href=\"%1\">%2</a>").arg(line.LinkAddress.toHtmlEscaped(), line.LinkLabel.toHtmlEscaped());
        }
    }
    html += QStringLiteral("</div>");
    setHtml(html);
    moveCursor(QTextCursor::End);
}

// ---- the window ---------------------------------------------------------------------------------

TPointInfoFrm::TPointInfoFrm(QWidget *aParent)
    : QDialog(aParent), fGeneration(std::make_shared<std::atomic<quint64>>(0))
{
    setObjectName(QStringLiteral("PointInfoFrm"));
    setWindowTitle(QStringLiteral("Informacja o punkcie"));
    resize(520, 420);
    auto *layout = new QVBoxLayout(this);
    Memo1 = new TPointInfoRichEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    layout->addWidget(Memo1, 1);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *bottom = new QHBoxLayout(Panel1);
    bottom->setContentsMargins(0, 0, 0, 0);
    CheckBoxGeoportal = new QCheckBox(QStringLiteral("Wyświetl informacje z Geoportalu"), Panel1);
    CheckBoxGeoportal->setObjectName(QStringLiteral("CheckBoxGeoportal"));
    CheckBoxGeoportal->setChecked(true);
    SetStoredControlClass(CheckBoxGeoportal, QStringLiteral("TCheckBox"));
    ButtonGM = new QPushButton(QStringLiteral("Pokaż to miejsce na mapie internetowej"), Panel1);
    ButtonGM->setObjectName(QStringLiteral("ButtonGM"));
    ButtonOK = new QPushButton(QStringLiteral("OK"), Panel1);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    bottom->addWidget(CheckBoxGeoportal);
    bottom->addStretch(1);
    bottom->addWidget(ButtonGM);
    bottom->addWidget(ButtonOK);
    layout->addWidget(Panel1);

    PopupMenuMaps = new QMenu(this);
    PopupMenuMaps->setObjectName(QStringLiteral("PopupMenuMaps"));
    QAction **items[] = {&GoogleMaps1, &bingMaps1, &OpenStreetMap1, &Geoportal1, &Targeo1, &Zumi1};
    const char *names[] = {"GoogleMaps1", "bingMaps1", "OpenStreetMap1", "Geoportal1", "Targeo1", "Zumi1"};
    for (int i = 0; i < 6; ++i) {
        QAction *action = PopupMenuMaps->addAction(QString::fromLatin1(kMapNames[i]));
        action->setObjectName(QString::fromLatin1(names[i]));
        *items[i] = action;
        connect(action, &QAction::triggered, this, [this, i] { MapaInternetowa(WebMapAddress(i)); });
    }

    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonGM, &QPushButton::clicked, this, &TPointInfoFrm::ButtonGMClick);
    connect(CheckBoxGeoportal, &QCheckBox::clicked, this, &TPointInfoFrm::CheckBoxGeoportalClick);
}

TPointInfoFrm::~TPointInfoFrm()
{
    FormDestroy();
}

TPointInfoFrm *TPointInfoFrm::Instance()
{
    return TheWindow();
}

void TPointInfoFrm::SetPointServices(const TPointInfoServices &aServices)
{
    QMutexLocker lock(&gPointInfoLock);
    PointServices() = aServices;
}

void TPointInfoFrm::SetUrlOpener(std::function<bool(const QUrl &)> aOpener)
{
    UrlOpener() = std::move(aOpener);
}

bool TPointInfoFrm::OpenUrl(const QUrl &aUrl)
{
    if (UrlOpener())
        return UrlOpener()(aUrl);
    return QDesktopServices::openUrl(aUrl);
}

void TPointInfoFrm::UpdatePointInformation(const QString &PtName, const QString &PtCode, double ptN, double ptE,
                                           double ptZ)
{
    // A lookup of the previous point writes nothing any more.
    ++*fGeneration;
    Memo1->Clear();
    if (!PtName.isEmpty())
        Memo1->AddLine(TranslateUserMsg(QStringLiteral("msgPointIdShort"), QStringLiteral("Nr")) + QStringLiteral(": ") + PtName);
    if (!PtName.isEmpty() || !PtCode.isEmpty())
        Memo1->AddLine(TranslateUserMsg(QStringLiteral("msgPointCodeShort"), QStringLiteral("Kod")) + QStringLiteral(": ") + PtCode);
    Memo1->AddLine(QStringLiteral("X:   ") + FormatCoordinate(ptN));
    Memo1->AddLine(QStringLiteral("Y:   ") + FormatCoordinate(ptE));
    Memo1->AddLine(QStringLiteral("H:   ") + FormatHeight(ptZ));
    Memo1->AddLine(QString());
    x92 = y92 = LastB = LastL = 0;
    const QString projection = GetProjectionNameByNE(ptN, ptE);
    const QString label = TranslateUserMsg(QStringLiteral("msgProjection"), QStringLiteral("Układ")) + QStringLiteral(": ");
    if (!projection.isEmpty()) {
        Memo1->AddLine(label + projection);
        const bool polish = IsPolishInterface();
        if (polish) {
            QString sheet;
            GetMapSheetID(500, sheet, ptN, ptE);
            Memo1->AddLine(QStringLiteral("Sekcja: ") + sheet);
        }
        if (projection == QLatin1String("1992")) {
            x92 = ptN;
            y92 = ptE;
        } else if (polish) {
            std::shared_ptr<ICoordinate3DTransformer> transformer;
            if (TCoordinateTransformer::TryCreate(projection, QStringLiteral("1992"), transformer)) {
                double e = 0, n = 0;
                if (transformer->Transform(ptE, ptN, e, n)) {
                    x92 = n;
                    y92 = e;
                }
            }
        }
        TCoordinateTransformer wgs;
        if (wgs.SetProjections(projection, projection == QLatin1String("1992") ? QStringLiteral("2000/7") : QStringLiteral("1992"))) {
            double b = 0, l = 0;
            if (wgs.LocalToWGS(ptN, ptE, b, l) && std::abs(b) <= 90 && std::abs(l) <= 180) {
                LastB = b;
                LastL = l;
            }
        }
    } else {
        Memo1->AddLine(label + TranslateUserMsg(QStringLiteral("msgNotRecognized"), QStringLiteral("Nie rozpoznano")));
    }
    ButtonGM->setEnabled(LastB != 0 || LastL != 0);
}

void TPointInfoFrm::showEvent(QShowEvent *aEvent)
{
    QDialog::showEvent(aEvent);
    FormShow();
}

void TPointInfoFrm::hideEvent(QHideEvent *aEvent)
{
    // A closed window takes nothing more from a lookup still on its way.
    ++*fGeneration;
    QDialog::hideEvent(aEvent);
}

void TPointInfoFrm::FormShow()
{
    try {
        TIniFile ini(GetAppIniFileName());
        ReadControlState(ini, CheckBoxGeoportal);
    } catch (const std::exception &) {
        // The stored state is a convenience: the default stays.
    }
    TranslateForm(this, QStringLiteral("PointInfoFrm"));
    if (!IsPolishInterface()) {
        CheckBoxGeoportal->setVisible(false);
        return;
    }
    CheckBoxGeoportal->setVisible(true);
    if (CheckBoxGeoportal->isChecked())
        StartLookup();
}

void TPointInfoFrm::FormDestroy()
{
    ++*fGeneration;
    try {
        TIniFile ini(GetAppIniFileName());
        WriteControlState(ini, CheckBoxGeoportal);
    } catch (const std::exception &) {
    }
    if (gthr1.joinable())
        gthr1.join();
}

void TPointInfoFrm::CheckBoxGeoportalClick()
{
    if (CheckBoxGeoportal->isChecked())
        StartLookup();
}

void TPointInfoFrm::StartLookup()
{
    WaitForLookup();
    const quint64 generation = ++*fGeneration;
    const double x = x92;
    const double y = y92;
    gthr1 = std::thread([this, generation, x, y] { AddGeoPortalInfo(generation, x, y); });
}

void TPointInfoFrm::WaitForLookup()
{
    if (gthr1.joinable())
        gthr1.join();
}

void TPointInfoFrm::Post(quint64 aGeneration, std::function<void(TPointInfoRichEdit &)> aChange)
{
    const auto generation = fGeneration;
    if (*generation != aGeneration)
        return;
    QPointer<TPointInfoRichEdit> memo = Memo1;
    QMetaObject::invokeMethod(
        Memo1,
        [memo, generation, aGeneration, change = std::move(aChange)] {
            // A newer lookup, another point or a closed window: the change is stale.
            if (memo && *generation == aGeneration)
                change(*memo);
        },
        Qt::QueuedConnection);
}

void TPointInfoFrm::AddGeoPortalInfo(quint64 aGeneration, double aX92, double aY92)
{
    if (aX92 == 0 || aY92 == 0)
        return;
    TPointInfoServices services;
    {
        QMutexLocker lock(&gPointInfoLock);
        services = PointServices();
    }
    if (!services.PobierzDzialkaInfo)
        services.PobierzDzialkaInfo = &TGeoportalUtils::PobierzDzialkaInfo;
    if (!services.PobierzRzednaNMT)
        services.PobierzRzednaNMT = &TGeoportalUtils::PobierzRzednaNMT;
    auto add = [this, aGeneration](const QString &aLine) {
        Post(aGeneration, [aLine](TPointInfoRichEdit &aMemo) { aMemo.AddLine(aLine); });
    };
    auto blank = [this, aGeneration] { Post(aGeneration, [](TPointInfoRichEdit &aMemo) { aMemo.BlankLastLine(); }); };

    add(QStringLiteral("Moment..."));
    QString idd, woj, powiat, gmina, obreb, numer, kw, powha, info;
    int result = -1;
    try {
        result = services.PobierzDzialkaInfo(aX92, aY92, idd, woj, powiat, gmina, obreb, numer, kw, powha, info);
    } catch (...) {
        result = -1;
    }
    if (result == 1) {
        blank();
        if (idd.isEmpty()) {
            add(QStringLiteral("Geoportal nie przekazał informacji ewidencyjnych o tym punkcie."));
        } else {
            add(QStringLiteral("Identyfikator działki: ") + idd);
            for (const QString &line : AdministrativeNames(TerytFile(), idd, woj, powiat, gmina))
                add(line);
            QString precinct, sheet, parcel;
            SplitParcelIdentifier(idd, precinct, sheet, parcel);
            add(QStringLiteral("numer obrębu: ") + precinct);
            if (!obreb.isEmpty())
                add(QStringLiteral("nazwa obrębu: ") + obreb);
            if (!sheet.isEmpty())
                add(QStringLiteral("AM: ") + sheet);
            add(QStringLiteral("numer działki: ") + parcel);
            const double area = LooseStrToFloat(powha);
            if (area > 0)
                add(QStringLiteral("pole pow. w ewidencji gruntów [ha]: ") + InvariantFloatToStrF(area, 4));
            if (!kw.isEmpty())
                add(QStringLiteral("KW: ") + kw);
            const QString marker = QStringLiteral("Informacje dodatkowe o działce: <a href=\"");
            const qsizetype at = info.indexOf(marker);
            if (at >= 0) {
                const QString before = info.left(at).trimmed();
                if (!before.isEmpty())
                    add(before);
                const QString rest = info.mid(at);
                const qsizetype start = rest.indexOf(QLatin1String("href=\"")) + 6;
                const qsizetype end = rest.indexOf(QLatin1Char('"'), start);
                const QString address = end < 0 ? rest.mid(start) : rest.mid(start, end - start);
                QString label = rest;
                label.remove(QLatin1String("</a>"));
                label = label.mid(label.lastIndexOf(QLatin1Char('>')) + 1).trimmed();
                if (label.isEmpty())
                    label = QStringLiteral("...");
                add(QStringLiteral("Informacje dodatkowe o działce: "));
                Post(aGeneration, [label, address](TPointInfoRichEdit &aMemo) { aMemo.InsertLink(label + QLatin1Char(' '), address); });
                add(QString());
            } else if (!info.isEmpty()) {
                add(info);
            }
        }
    } else if (result == 0) {
        blank();
        add(QStringLiteral("Nie mogę połączyć się z Geoportalem."));
    } else {
        blank();
        add(QStringLiteral("Wystąpił błąd podczas pobierania danych."));
    }
    double height = TGeoportalUtils::MissingHeight;
    try {
        height = services.PobierzRzednaNMT(aX92, aY92);
    } catch (...) {
    }
    if (height != TGeoportalUtils::MissingHeight) {
        add(QString());
        add(QStringLiteral("Rzędna z NMT (PL-EVRF2007-NH): ") + InvariantFloatToStrF(height, 2));
    }
}

void TPointInfoFrm::SplitParcelIdentifier(const QString &aIdentifier, QString &aPrecinct, QString &aSheet,
                                          QString &aParcel)
{
    aPrecinct.clear();
    aSheet.clear();
    aParcel.clear();
    QString text = aIdentifier;
    text.replace(QLatin1Char('.'), QLatin1Char(' '));
    const QStringList fields = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() > 1)
        aPrecinct = StripLeadingZeros(fields[1]);
    if (fields.size() > 2) {
        if (fields[2].startsWith(QLatin1String("AR_"))) {
            aSheet = fields[2].mid(3);
            if (fields.size() > 3)
                aParcel = fields[3];
        } else {
            aParcel = StripLeadingZeros(fields[2]);
        }
    }
}

QString TPointInfoFrm::TerytFile()
{
    const QString own = QCoreApplication::applicationDirPath() + QStringLiteral("/teryt.txt");
    if (QFileInfo(own).isFile())
        return own;
    const QString viewer = GetMirevuExePath();
    if (!viewer.isEmpty()) {
        const QString beside = QFileInfo(viewer).absolutePath() + QStringLiteral("/teryt.txt");
        if (QFileInfo(beside).isFile())
            return beside;
    }
    return {};
}

QStringList TPointInfoFrm::AdministrativeNames(const QString &aTerytFile, const QString &aIdentifier, const QString &aWoj,
                                               const QString &aPowiat, const QString &aGmina)
{
    if (aTerytFile.isEmpty() || !QFileInfo(aTerytFile).isFile())
        return {};
    auto code = [&aIdentifier](int aStart) {
        QString part = aIdentifier.mid(aStart, 2);
        if (part.startsWith(QLatin1Char('0')))
            part.remove(0, 1);
        return part.isEmpty() ? QStringLiteral("_") : part;
    };
    const QString wojCode = code(0), powCode = code(2), gmiCode = code(4);
    QString names[3];
    QString kinds[3];
    QFile file(aTerytFile);
    if (file.open(QIODevice::ReadOnly)) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QStringList lines = QString(decoder(file.read(64 * 1024 * 1024))).split(QLatin1Char('\n'));
        static const QRegularExpression separators(QStringLiteral("[\\x00-\\x1F|]"));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (!names[0].isEmpty() && !names[1].isEmpty() && !names[2].isEmpty())
                break;
            const QStringList f = lines[i].split(separators, Qt::SkipEmptyParts);
            if (f.size() != 7)
                break;
            // A county or commune code repeats in every voivodeship: the codes above it must match.
            if (f[0] == wojCode && f[1] == QLatin1String("_")) {
                names[0] = f[4];
                kinds[0] = f[5];
            } else if (f[0] == wojCode && f[1] == powCode && f[2] == QLatin1String("_")) {
                names[1] = f[4];
                kinds[1] = f[5];
            } else if (f[0] == wojCode && f[1] == powCode && f[2] == gmiCode) {
                names[2] = f[4];
                kinds[2] = f[5];
            }
        }
    }
    const QString service[3] = {aWoj, aPowiat, aGmina};
    const QString defaults[3] = {QStringLiteral("województwo"), QStringLiteral("powiat"), QStringLiteral("gmina")};
    QStringList lines;
    for (int i = 0; i < 3; ++i) {
        if (!service[i].isEmpty())
            names[i] = service[i];
        if (names[i].isEmpty())
            continue;
        lines << (kinds[i].isEmpty() ? defaults[i] : kinds[i]) + QStringLiteral(": ") + names[i];
    }
    return lines;
}

QString TPointInfoFrm::WebMapAddress(int aItem) const
{
    auto f = [](double aValue, int aDecimals) { return InvariantFloatToStrF(aValue, aDecimals); };
    switch (aItem) {
    case 0:
        return QStringLiteral("https://www.google.com/maps/search/?api=1&query=") + f(LastB, 6) + QLatin1Char(',') + f(LastL, 6);
    case 1:
        return QStringLiteral("http://www.bing.com/maps/?v=2&cp=") + f(LastB, 10) + QLatin1Char('~') + f(LastL, 10) +
               QStringLiteral("&lvl=18&dir=0&sty=r");
    case 2:
        return QStringLiteral("https://www.openstreetmap.org/#map=18/") + f(LastB, 10) + QLatin1Char('/') + f(LastL, 10);
    case 3:
        return QStringLiteral("http://mapy.geoportal.gov.pl/imap/?gpmap=gp0&crs=EPSG%3A2180&bbox=") + f(y92 - 140, 5) +
               QLatin1Char(',') + f(x92 - 80, 5) + QLatin1Char(',') + f(y92 + 140, 5) + QLatin1Char(',') + f(x92 + 80, 5);
    case 4:
        return QStringLiteral("http://mapa.targeo.pl/Mapa_Polski,18,") + f(LastL, 5) + QLatin1Char(',') + f(LastB, 5);
    case 5:
        return QStringLiteral("http://www.zumi.pl/namapie.html#") + f(LastB, 7) + QLatin1Char('/') + f(LastL, 7) +
               QStringLiteral("/12/satellite");
    default:
        return {};
    }
}

void TPointInfoFrm::MapaInternetowa(const QString &cmd)
{
    TPointInfoRichEdit::OpenLink(QUrl(cmd, QUrl::TolerantMode));
}

void TPointInfoFrm::ButtonGMClick()
{
    PopupMenuMaps->popup(ButtonGM->mapToGlobal(QPoint(0, ButtonGM->height())));
}

void ShowPointInformation(const QString &PtName, const QString &PtCode, double ptN, double ptE, double ptZ)
{
    QPointer<TPointInfoFrm> &window = TheWindow();
    if (!window) {
        window = new TPointInfoFrm(QApplication::activeWindow());
        // The one window lives to the end of the program.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, &QObject::deleteLater);
    }
    window->UpdatePointInformation(PtName, PtCode, ptN, ptE, ptZ);
    window->exec();
}
