/*
 * Fills two linked lists from one territorial-code tree: the voivodeships are listed once, and a
 * change of voivodeship refills the counties that belong to it. The constructor loads the tree
 * before the first lookup, and the frame owns it from then on. GetValue joins the two current
 * choices into one text.
 */
#include "FramePickWojewodztwoPowiat.h"

#include "TerytCode.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include <algorithm>

namespace {

QStringList SortedNames(QStringList aNames)
{
    std::sort(aNames.begin(), aNames.end(),
              [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) < 0; });
    return aNames;
}

} // namespace

TfrmPickWojewodztwoPowiat::TfrmPickWojewodztwoPowiat(QWidget *aOwner) : QWidget(aOwner)
{
    setObjectName(QStringLiteral("frmPickWojewodztwoPowiat"));
    auto *layout = new QGridLayout(this);
    LabelWojewodztwo = new QLabel(QStringLiteral("Województwo"), this);
    LabelWojewodztwo->setObjectName(QStringLiteral("LabelWojewodztwo"));
    LabelPowiat = new QLabel(QStringLiteral("Powiat"), this);
    LabelPowiat->setObjectName(QStringLiteral("LabelPowiat"));
    ComboBoxWojewodztwo = new QComboBox(this);
    ComboBoxWojewodztwo->setObjectName(QStringLiteral("ComboBoxWojewodztwo"));
    ComboBoxWojewodztwo->setMaxVisibleItems(16);
    ComboBoxPowiat = new QComboBox(this);
    ComboBoxPowiat->setObjectName(QStringLiteral("ComboBoxPowiat"));
    layout->addWidget(LabelWojewodztwo, 0, 0);
    layout->addWidget(ComboBoxWojewodztwo, 0, 1);
    layout->addWidget(LabelPowiat, 1, 0);
    layout->addWidget(ComboBoxPowiat, 1, 1);
    layout->setColumnStretch(1, 1);

    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        fTerytCode = std::make_unique<TTerytCode>();
    } catch (...) {
        // Override cursors form a stack, so the failure path has to pop this one too; otherwise
        // the hourglass would stay over the whole application.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    QStringList names;
    fTerytCode->GetNames(QString(), names);
    ComboBoxWojewodztwo->addItems(SortedNames(names));
    connect(ComboBoxWojewodztwo, &QComboBox::currentIndexChanged, this, [this] { ComboBoxWojewodztwoChange(); });
    if (ComboBoxWojewodztwo->count() > 0) {
        ComboBoxWojewodztwo->setCurrentIndex(0);
        // The list was filled before the signal was connected, and its first item became current
        // at that moment, so setCurrentIndex(0) emits nothing. This direct call is what fills the
        // counties at start.
        ComboBoxWojewodztwoChange();
    }
}

TfrmPickWojewodztwoPowiat::~TfrmPickWojewodztwoPowiat() = default;

void TfrmPickWojewodztwoPowiat::ComboBoxWojewodztwoChange()
{
    ComboBoxPowiat->clear();
    QStringList names;
    fTerytCode->GetNames(ComboBoxWojewodztwo->currentText(), names);
    ComboBoxPowiat->addItems(SortedNames(names));
    if (ComboBoxPowiat->count() > 0)
        ComboBoxPowiat->setCurrentIndex(0);
}

QString TfrmPickWojewodztwoPowiat::GetValue(const QString &aGmina) const
{
    // With A and B chosen the result is "A|B"; with C as aGmina it is "A|B|C".
    QString value = ComboBoxWojewodztwo->currentText() + QLatin1Char('|') + ComboBoxPowiat->currentText();
    if (!aGmina.isEmpty())
        value += QLatin1Char('|') + aGmina;
    return value;
}
