// The modeless "please wait" window: one at a time, shown and hidden by two routines.
#pragma once

#include <QWidget>

class QLabel;

class TSmallMessageFrm : public QWidget
{
    Q_OBJECT
public:
    explicit TSmallMessageFrm(QWidget *aParent = nullptr);
    QLabel *Panel1;
};

/// \brief Closes the window shown before and shows a new one with aText, at once painted.
void ShowSmallMessage(const QString &aText);
/// \brief Closes and frees the window shown, if any.
void HideSmallMessage();
/// \brief The window shown, or null (for the program's own checks).
TSmallMessageFrm *SmallMessageWindow();
