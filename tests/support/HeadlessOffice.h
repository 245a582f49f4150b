// A headless office of a test program (or benchmark) of its own: a fresh profile folder, a pipe
// named after this process, at most 60 s to answer, ended by its process id.
//
// The profile is seeded as one the office has already started with (the version and build it
// last ran), so that it neither runs its first-start graphics checks nor restarts itself; a start
// that still ends early (the office's restart request) is repeated.
//
// Needs the UNO headers (link carthis_uno): documents are loaded hidden through direct UNO calls
// and their frame activated, so that the desktop's current component is the document, as it is
// for a user's office.
#pragma once

#include "AutomationRuntime.h"
#include "UnoBridge.h"
#include "UnoBridge_p.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XModel.hpp>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <sys/types.h>

class THeadlessOffice
{
public:
    THeadlessOffice() = default;
    ~THeadlessOffice() { Stop(); }
    THeadlessOffice(const THeadlessOffice &) = delete;
    THeadlessOffice &operator=(const THeadlessOffice &) = delete;

    /// \brief Starts the office; an empty answer once it accepts connections, else what failed.
    QString Start(int aTimeoutMs = 60000)
    {
        if (!FProfile.isValid())
            return QStringLiteral("no profile folder");
        FPipe = QStringLiteral("carthis-test-%1").arg(QCoreApplication::applicationPid());
        const QString seeded = SeedProfile();
        if (!seeded.isEmpty())
            return seeded;
        QDeadlineTimer deadline(aTimeoutMs);
        int starts = 0;
        QString output;
        while (!deadline.hasExpired()) {
            if (FProcess.state() == QProcess::NotRunning) {
                output += QString::fromLocal8Bit(FProcess.readAll());
                if (++starts > 3)
                    return QStringLiteral("the office ended at each start: %1").arg(output);
                FProcess.setProcessChannelMode(QProcess::MergedChannels);
                FProcess.start(QStringLiteral(CARTHIS_OFFICE_PROGRAM_DIR "/soffice.bin"),
                               {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(FProfile.path()).toString(),
                                QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--nologo"),
                                QStringLiteral("--norestore"), QStringLiteral("--nodefault"), QStringLiteral("--nolockcheck"),
                                QStringLiteral("--accept=pipe,name=%1;urp;").arg(FPipe)});
                if (!FProcess.waitForStarted(10000))
                    return QStringLiteral("the office cannot be started: %1").arg(FProcess.errorString());
                continue;
            }
            if (UnoOfficeAnswers(Connection()))
                return QString();
            FProcess.waitForFinished(250); // the office's own time to come up, or its end
        }
        Stop();
        return QStringLiteral("the office did not answer within %1 ms").arg(aTimeoutMs);
    }

    /// \brief The connection string of this office ("pipe,name=...").
    QString Connection() const { return QStringLiteral("pipe,name=%1").arg(FPipe); }

    qint64 ProcessId() const { return FProcess.processId(); }

    /// \brief Ends the office by its process id: asked first, then killed.
    void Stop()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        const qint64 pid = FProcess.processId();
        if (pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGTERM);
        if (!FProcess.waitForFinished(15000)) {
            if (pid > 0)
                ::kill(static_cast<pid_t>(pid), SIGKILL);
            FProcess.waitForFinished(15000);
        }
    }

    /// \brief Loads a document hidden and makes its frame the active one (the desktop's current
    /// component); an office that has only just come up may give no document yet, so the load is
    /// tried again for up to 30 s. Raises EOleError or UNO's exceptions.
    com::sun::star::uno::Reference<com::sun::star::frame::XModel> LoadDocument(const QString &aUrl)
    {
        QDeadlineTimer deadline(30000);
        for (;;) {
            try {
                return LoadDocumentOnce(aUrl);
            } catch (const com::sun::star::uno::RuntimeException &) {
                if (deadline.hasExpired() || FProcess.state() == QProcess::NotRunning)
                    throw;
            }
            FProcess.waitForFinished(500);
        }
    }

    static com::sun::star::uno::Reference<com::sun::star::frame::XModel> LoadDocumentOnce(const QString &aUrl)
    {
        namespace css = com::sun::star;
        const TAutomationRef manager = CreateUnoServiceManager();
        QVariantList args{QStringLiteral("com.sun.star.frame.Desktop")};
        const TAutomationRef desktop = OleObject(manager->Invoke(QStringLiteral("createInstance"), args));
        css::uno::Reference<css::frame::XComponentLoader> loader(UnoValueOfAutomationObject(desktop),
                                                                  css::uno::UNO_QUERY_THROW);
        css::uno::Sequence<css::beans::PropertyValue> properties(1);
        properties.getArray()[0].Name = "Hidden";
        properties.getArray()[0].Value <<= true;
        const QString url = aUrl;
        css::uno::Reference<css::frame::XModel> model(
            loader->loadComponentFromURL(rtl::OUString(reinterpret_cast<const sal_Unicode *>(url.utf16()), url.size()),
                                         "_blank", 0, properties),
            css::uno::UNO_QUERY_THROW);
        model->getCurrentController()->getFrame()->activate();
        return model;
    }

private:
    // The registry entries a profile gets at its first start.
    QString SeedProfile()
    {
        const QString program = QStringLiteral(CARTHIS_OFFICE_PROGRAM_DIR);
        QFile main(program + QStringLiteral("/../share/registry/main.xcd"));
        QFile versions(program + QStringLiteral("/versionrc"));
        if (!main.open(QIODevice::ReadOnly) || !versions.open(QIODevice::ReadOnly))
            return QStringLiteral("the office's installation is incomplete (%1)").arg(program);
        const QString mainText = QString::fromUtf8(main.readAll());
        const QString versionText = QString::fromUtf8(versions.readAll());
        const auto version = QRegularExpression(QStringLiteral("<prop oor:name=\"ooSetupVersion\">\\s*<value>([^<]*)</value>"))
                                 .match(mainText);
        const auto build = QRegularExpression(QStringLiteral("(?m)^buildid=(.*)$")).match(versionText);
        if (!version.hasMatch() || !build.hasMatch())
            return QStringLiteral("the office's version is not known");
        QDir().mkpath(FProfile.filePath(QStringLiteral("user")));
        QFile xcu(FProfile.filePath(QStringLiteral("user/registrymodifications.xcu")));
        if (!xcu.open(QIODevice::WriteOnly))
            return QStringLiteral("the profile cannot be written");
        const auto item = [](const char *aPath, const char *aName, const QString &aValue) {
            return QStringLiteral("<item oor:path=\"%1\"><prop oor:name=\"%2\" oor:op=\"fuse\"><value>%3</value></prop></item>\n")
                .arg(QLatin1String(aPath), QLatin1String(aName), aValue.toHtmlEscaped());
        };
        QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                      "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                                      "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                                      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n");
        text += item("/org.openoffice.Office.Common/Misc", "FirstRun", QStringLiteral("false"));
        text += item("/org.openoffice.Setup/Office", "LastCompatibilityCheckID", build.captured(1).trimmed());
        text += item("/org.openoffice.Setup/Office", "ooSetupInstCompleted", QStringLiteral("true"));
        text += item("/org.openoffice.Setup/Product", "ooSetupLastVersion", version.captured(1).trimmed());
        text += QStringLiteral("</oor:items>\n");
        xcu.write(text.toUtf8());
        return QString();
    }

    QTemporaryDir FProfile;
    QProcess FProcess;
    QString FPipe;
};
