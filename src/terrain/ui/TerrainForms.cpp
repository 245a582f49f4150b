/*
 * Shows a report in a read-only modal dialog with a fixed-width font, or passes title and text to
 * a hook when one is set; the call returns once the dialog is closed or the hook is done.
 */
#include "TerrainForms.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

std::function<void(const QString &, const QString &)> &ReportHook()
{
    static std::function<void(const QString &, const QString &)> hook;
    return hook;
}

} // namespace

void SetTerrainReportHook(std::function<void(const QString &aTitle, const QString &aText)> aHook)
{
    ReportHook() = std::move(aHook);
}

void ShowTerrainReport(QWidget *aParent, const QString &aTitle, const QString &aText)
{
    // The hook gets the text as passed in, with its carriage returns still in place.
    if (ReportHook()) {
        ReportHook()(aTitle, aText);
        return;
    }
    QDialog dialog(aParent);
    dialog.setObjectName(QStringLiteral("TerrainReport"));
    dialog.setWindowTitle(aTitle);
    auto *layout = new QVBoxLayout(&dialog);
    auto *text = new QPlainTextEdit(&dialog);
    text->setReadOnly(true);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QString shown = aText;
    // Each carriage return becomes one line feed, so "a\rb" shows as two lines.
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text->setPlainText(shown);
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    // The Close button has the reject role, so rejected is the signal that ends exec.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(520, 360);
    dialog.exec();
}
