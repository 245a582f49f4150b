// The small dialog of the OGR export in which the user ticks the kinds of layers to list.
#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

class TfrmCadModelGdalWriterConfig2 : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCadModelGdalWriterConfig2(QWidget *aParent = nullptr);

    QListWidget *clbList = nullptr;
    QPushButton *ButtonOK = nullptr;

    /// \brief OK only while at least one item is ticked.
    void clbListClickCheck();

protected:
    void showEvent(QShowEvent *aEvent) override;
};
