// A label that looks and acts like a hyperlink: blue and underlined, coloured while the mouse
// is over it, and opening its address when clicked. The address may come from a language file,
// so only web (http, https) and mail addresses are ever handed to the desktop.
#pragma once

#include <QColor>
#include <QLabel>
#include <QUrl>

#include <functional>

enum class TUrlType { Http, Mail, Ftp, Custom };

class TRUrllabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(bool DetectMouse READ DetectMouse WRITE SetDetectMouse)
    Q_PROPERTY(QString URL READ URL WRITE SetURL)
    Q_PROPERTY(QString CustomUrlType READ CustomUrlType WRITE SetCustomUrlType)
    Q_PROPERTY(QString MailSubject READ MailSubject WRITE SetMailSubject)
    Q_PROPERTY(QColor ActiveColor READ ActiveColor WRITE SetActiveColor)
public:
    using TNotifyEvent = std::function<void(QObject *)>;
    /// \brief Opens an address on the desktop; true when it was opened.
    using TUrlOpener = std::function<bool(const QUrl &)>;

    explicit TRUrllabel(QWidget *aParent = nullptr);

    bool DetectMouse() const { return FDetectMouse; }
    void SetDetectMouse(bool aValue) { FDetectMouse = aValue; }
    TUrlType UrlType() const { return FUrlType; }
    void SetUrlType(TUrlType aValue) { FUrlType = aValue; }
    QString URL() const { return FURL; }
    void SetURL(const QString &aValue);
    QString CustomUrlType() const { return FCustomUrlType; }
    void SetCustomUrlType(const QString &aValue) { FCustomUrlType = aValue; }
    QString MailSubject() const { return FMailSubject; }
    /// \brief Stored only for the Mail type; otherwise a message says so and the value is dropped.
    void SetMailSubject(const QString &aValue);
    QColor ActiveColor() const { return FActiveColor; }
    void SetActiveColor(const QColor &aValue) { FActiveColor = aValue; }
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

    /// \brief The address as the type builds it ("http://" + URL, "mailto:" + URL + "?Subject="
    /// + the subject percent-encoded, "ftp://" + URL, CustomUrlType + URL).
    QString Address() const;
    /// \brief The address when it is safe to open (an http or https address with a host, or a
    /// mailto address of one recipient with no header but the subject); empty otherwise.
    QUrl CheckedUrl() const;
    /// \brief Opens CheckedUrl through the opener; false when refused or not opened.
    bool OpenLink();

    /// \brief Replaces the desktop opener (QDesktopServices::openUrl); an empty one restores it.
    static void SetUrlOpener(TUrlOpener aOpener);

protected:
    void enterEvent(QEnterEvent *aEvent) override;
    void leaveEvent(QEvent *aEvent) override;
    void mouseReleaseEvent(QMouseEvent *aEvent) override;

private:
    void SetFontColor(const QColor &aColor);

    bool FDetectMouse = true;
    TUrlType FUrlType = TUrlType::Http;
    QString FURL;
    QString FCustomUrlType;
    QString FMailSubject;
    QColor FActiveColor = Qt::red;
};
