// Two helpers that the projection windows use: setting a control's caption and a plain message.
#pragma once

#include <QString>

class QWidget;

/// \brief Sets the text of a control whose class is exactly QLabel, QCheckBox, QPushButton,
/// QToolButton, QPlainTextEdit or QTextEdit; derived classes and other controls are left alone.
void SetControlCaption(QWidget *Control, const QString &Text);

/// \brief A plain modal message box with Text, centred, titled with the application's name.
void ShowPlainMessage(const QString &Text);
