// The voivodeship and county picker: two drop-down lists over the territorial-code tree.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class TTerytCode;

/// \brief The frame with the voivodeship and county lists.
class TfrmPickWojewodztwoPowiat : public QWidget
{
    Q_OBJECT
public:
    /// \brief Loads the code tree (hourglass cursor meanwhile) and fills the lists.
    explicit TfrmPickWojewodztwoPowiat(QWidget *aOwner = nullptr);
    ~TfrmPickWojewodztwoPowiat() override;

    void ComboBoxWojewodztwoChange();
    /// \brief "voivodeship|county", with "|" and aGmina appended when aGmina is not empty.
    QString GetValue(const QString &aGmina = QString()) const;
    TTerytCode &TerytCode() { return *fTerytCode; }

    QLabel *LabelWojewodztwo = nullptr;
    QLabel *LabelPowiat = nullptr;
    QComboBox *ComboBoxWojewodztwo = nullptr;
    QComboBox *ComboBoxPowiat = nullptr;

private:
    std::unique_ptr<TTerytCode> fTerytCode;
};
