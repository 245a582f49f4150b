// Tools for tidying texts and blocks in the open drawing: the background mask of selected
// multiline texts, hiding selected entities and showing all again, turning block attributes into
// plain texts (a LISP command defined in the CAD program), and moving a freshly drawn text into a
// block reference's attribute. Messages go to the CAD program's prompt line, translated.
#pragma once

#include <QString>
#include <QVariant>

/// \brief Switches the background mask of the selected multiline texts (AutoCAD family: their
/// BackgroundFill; MicroStation V8: the text style's background of the selected text elements)
/// and tells on the prompt line how many were changed. 0; -100 without automation or on
/// platforms other than 2, 12 and 21.
int SetMTextBackgroundMask(bool On);

/// \brief Makes every entity of model space visible again. 1 after the pass; 0 when the
/// automation objects cannot be renewed; -100 on platforms other than 12 and 21.
int ShowAllCadEntities();

/// \brief Makes the entities of the current selection invisible (they stay in the drawing and
/// stay selected). 1 after the pass; 0 without a selection; -100 on platforms other than 12 and 21.
int HideSelectedCadEntities();

/// \brief Moves a freshly drawn text into the first attribute of the block reference whose tag
/// is Tag (AutoCAD family): the attribute takes the text's layer, colour, height, rotation,
/// string, alignment, style, width and obliquing, and its place; the text is deleted and Text then
/// refers to the attribute. True when an attribute took the text. When none did and
/// LinkWhenMissing is set, the text stays and carries the extended data "LINK=" followed by the
/// block reference's handle (every platform).
bool AttachTextToBlockAttribute(const QString &Tag, bool LinkWhenMissing, const QVariant &BlockRef, QVariant &Text);

/// \brief Defines and runs the CAD command EXBLK (platforms 12 and 21; elsewhere nothing
/// happens), which turns the attributes of all or of selected block references into plain texts.
/// Title (empty: the default title) heads its first question.
void ExplodeBlockAttributesToTexts(const QString &Title);

/// \brief The LISP program ExplodeBlockAttributesToTexts sends: the translated texts and the title
/// (empty: the default) as escaped LISP strings, lines separated by CR; empty when a text cannot
/// be written as a LISP string (then nothing is sent).
QString ExplodeBlockAttributesLispProgram(const QString &Title);
