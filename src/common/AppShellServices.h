// What the program shell provides to the libraries below it: the name of the user-interface
// language and the all-users documents folder of the program.
#pragma once

#include <QString>

/// \brief The user-interface language: the value Name of section [Language] in "Languages.ini"
/// beside the program, read at the first call (default "Polski"). It also names the language
/// file (the name followed by ".lng").
QString CurrentLanguageName();
/// \brief Sets the language name for the rest of the run (start-up after a language change,
/// and tests); an empty name makes the next call read "Languages.ini" again.
void SetCurrentLanguageName(const QString &aName);

/// \brief The all-users documents folder, the maker's folder, the program's name and
/// aSubFolder joined with "/" and ending with "/" ("<documents>/Velmora/Carthis/Grids/").
QString GetCommonDocumentsFolder(const QString &aSubFolder);
