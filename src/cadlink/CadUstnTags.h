// Two MicroStation V8 services over automation: tags into the system's own attributes, and the
// display of named levels.
//
// Tags (named values attached to an element) become items of the element's "ARVEX" attribute
// text. A visible tag is first dropped into a real text element, and its item then refers to that
// text ("$texthandle[ID,"value"]"), so that the attribute and its label stay linked; a hidden tag
// gives a plain Key=Value item; a tag without a value stays on the element. The element's
// attribute text is extended, never replaced, and it is written before a tag is removed: a step
// that fails leaves neither an old attribute nor a tag's value lost.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

/// \brief The attribute value that links a tag to the text it was dropped into.
QString UstnTagTextReference(qint64 aTextId, const QString &aValue);

/// \brief Turns the element's tags into items of its "ARVEX" attribute text, last tag first
/// (so the text lists them in reverse order, and of two tags with one name the earlier wins).
/// Application is MicroStation's application object. Automation failures end it and reach the
/// caller (EOleError); the texts dropped and tags removed before stay.
void DropElementTagsToTexts(const QVariant &Application, const QVariant &Element);
/// \brief Asks the user for one element and turns its tags into attributes.
void DropTagsOfPickedElement();
/// \brief Turns the tags of every graphical element of the active model into attributes (locked
/// elements and components are passed over).
void DropTagsOfAllElements();

/// \brief Switches the display of the active design file's levels whose names are in Names
/// (whole names, case aside) to Display; a level that fails is passed over, a failure to reach
/// the levels reaches the caller. Opens no connection: the caller holds it.
void SetUstnLevelsDisplay(const QStringList &Names, bool Display);
