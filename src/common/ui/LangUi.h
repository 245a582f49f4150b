// The widget side of the translation engine: list properties of widgets ("Items" of combo and
// list boxes, "Lines" of text edits), tab captions, and the application's top-level windows as
// the starting points of keys without an owner.
#pragma once

#include <QString>

class QWidget;

/// \brief Registers the widget properties and the top-level windows with the translation engine.
/// Called once at start-up of a program with widgets; calling it again does no harm.
void InstallWidgetTranslation();

/// \brief Translates a form with the global engine: its section is aSection, or the form's
/// object name when empty.
void TranslateForm(QWidget *aForm, const QString &aSection = QString());
