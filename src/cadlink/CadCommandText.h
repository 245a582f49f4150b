// Every value the link puts into text for the CAD program goes through here before it is
// composed into a command: it becomes a LISP string literal, a BASIC string literal or a key-in
// value, escaped as the CAD program reads that form, or it is refused where the form cannot hold
// it. A refusal carries its reason for the log, and the caller gives 0; nothing is ever replaced
// by "?" or dropped. The composed command then goes out in the link's code page (CadCommandBytes).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/// \brief Whether a character outside the code page may be written "\U+XXXX" in a value: only
/// where the CAD program turns that form back into the character (the text of a drawing entity),
/// never in a path, a name or a key-in the program takes literally.
enum class TCadUnicodeEscapes { Refused, Written };

/// \brief An escaped value, or why it cannot go.
struct TCadCommandText {
    QString Text;    ///< the escaped value (LISP and BASIC literals with their double quotes)
    QString Refusal; ///< the reason for the log; empty when the value can go
    bool Ok() const { return Refusal.isEmpty(); }
};

/// \brief An AutoLISP string literal, in double quotes: backslash and double quote escaped, CR,
/// LF and TAB as "\r", "\n", "\t", other control characters as three octal digits ("\033"). A NUL
/// is refused (the string would end there). A character outside the code page is written
/// "\U+XXXX" when aEscapes allows (a backslash that would start that form is written "\U+005C"
/// then, so that no two values become one), else refused; one beyond U+FFFF is refused.
TCadCommandText CadLispString(const QString &aValue, TCadUnicodeEscapes aEscapes, int aCodePage);
/// \brief The same in the link's code page (CadLinkCodePage).
TCadCommandText CadLispString(const QString &aValue, TCadUnicodeEscapes aEscapes);

/// \brief A MicroStation BASIC string literal, in double quotes, inner quotes doubled. A line
/// break or any other control character is refused (a literal cannot span lines), and so is a
/// character outside the code page (BASIC has no escape for it).
TCadCommandText CadBasicString(const QString &aValue, int aCodePage);
/// \brief The same in the link's code page (CadLinkCodePage).
TCadCommandText CadBasicString(const QString &aValue);

/// \brief A value typed into a key-in or command line: a ";" (it would end the key-in) or a
/// control character is refused; a character outside the code page as in CadLispString.
TCadCommandText CadKeyinValue(const QString &aValue, TCadUnicodeEscapes aEscapes, int aCodePage);
/// \brief The same in the link's code page (CadLinkCodePage).
TCadCommandText CadKeyinValue(const QString &aValue, TCadUnicodeEscapes aEscapes);

/// \brief A composed command in the bytes of a code page, or why it cannot be.
struct TCadCommandBytes {
    QByteArray Bytes;
    QString Refusal; ///< the reason for the log; empty when the command can go
    bool Ok() const { return Refusal.isEmpty(); }
};

/// \brief A composed command (or a program or macro file's text) in a code page; a character the
/// code page lacks refuses the whole.
TCadCommandBytes CadCommandBytes(const QString &aCommand, int aCodePage);
/// \brief The same in the link's code page (CadLinkCodePage).
TCadCommandBytes CadCommandBytes(const QString &aCommand);

/// \brief Whether a value typed on the command line would not arrive as itself: the command line
/// reads a value starting with "(" or "!" (after leading blanks) as AutoLISP, and a CR or LF ends
/// the value where one line is meant. Such a value goes as a CadLispCommandExpression instead.
bool CadTypedValueIsUnsafe(const QString &aValue);

/// \brief The typed command as one AutoLISP expression, (command "tok1" "tok2" …): every token an
/// escaped LISP string (CadLispString in the link's code page), an empty token "" (Enter). Empty
/// when a token cannot be written as a LISP string; the caller then sends nothing and gives 0.
QString CadLispCommandExpression(const QStringList &aTokens,
                                 TCadUnicodeEscapes aEscapes = TCadUnicodeEscapes::Refused);

/// \brief A level, line style, text style or cell name as MicroStation keeps it: the characters
/// its names lose (" < > | ? . * , = ' &), the key-in separator ";" and control characters each
/// become "_", so that the name also goes safely into a key-in.
QString CadUstnCleanName(const QString &aName);

/// \brief A layer, line type or block name as the AutoCAD family keeps it: " < > / : \ ? , = | *
/// and control characters each become "_".
QString CadAcadCleanName(const QString &aName);
