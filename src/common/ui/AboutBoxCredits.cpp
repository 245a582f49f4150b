// The notices that the licences of the libraries built into the program ask to be shown with
// it: the permission notice of each (PROJ, GDAL, libxml2, libcurl), the statements that Qt
// (LGPL) and FreeImage (FIPL) ask for, and the warranty disclaimers, in Polish or in English.
#include "AboutBox.h"

namespace {

// The full terms shown under PROJ.4, to which the GDAL and libxml2 notices then refer. The
// compiler joins the adjacent literals into one string, so a piece that ends in the middle of a
// sentence must keep its trailing blank, or two words run together. Line breaks stand only between
// paragraphs; the credits box wraps the rest to its own width.
const char *const kMitEnglish =
    "Permission is hereby granted, free of charge, to any person obtaining a copy of this software and "
    "associated documentation files (the \"Software\"), to deal in the Software without restriction, including "
    "without limitation the rights to use, copy, modify, merge, publish, distribute, sublicense, and/or sell "
    "copies of the Software, and to permit persons to whom the Software is furnished to do so, subject to the "
    "following conditions:\n\n"
    "The above copyright notice and this permission notice shall be included in all copies or substantial "
    "portions of the Software.\n\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT "
    "LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO "
    "EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER "
    "IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR "
    "THE USE OR OTHER DEALINGS IN THE SOFTWARE.";

// The Polish counterpart of kMitEnglish, with the same three paragraphs; a change to one has to be
// carried over to the other. The literal must reach the program as UTF-8, because AboutCreditsText
// decodes it with fromUtf8; in another execution character set the Polish letters would come out
// garbled.
const char *const kMitPolish =
    "Niniejszym udziela się bezpłatnie każdej osobie, która otrzyma kopię tego oprogramowania i związanej z "
    "nim dokumentacji (\"Oprogramowanie\"), zgody na obrót Oprogramowaniem bez ograniczeń, w tym bez "
    "ograniczenia prawa do używania, kopiowania, modyfikowania, łączenia, publikowania, rozpowszechniania, "
    "udzielania sublicencji i/lub sprzedaży kopii Oprogramowania, oraz na zezwolenie na to osobom, którym "
    "Oprogramowanie zostało dostarczone, pod następującymi warunkami:\n\n"
    "Powyższa informacja o prawach autorskich i niniejsza zgoda muszą być dołączone do wszystkich kopii lub "
    "istotnych części Oprogramowania.\n\n"
    "OPROGRAMOWANIE JEST DOSTARCZANE \"TAKIE, JAKIE JEST\", BEZ JAKIEJKOLWIEK GWARANCJI, WYRAŹNEJ LUB "
    "DOROZUMIANEJ, W TYM M.IN. GWARANCJI PRZYDATNOŚCI HANDLOWEJ, PRZYDATNOŚCI DO OKREŚLONEGO CELU I "
    "NIENARUSZANIA PRAW. W ŻADNYM WYPADKU AUTORZY ANI POSIADACZE PRAW AUTORSKICH NIE ODPOWIADAJĄ ZA ŻADNE "
    "ROSZCZENIA, SZKODY ANI INNĄ ODPOWIEDZIALNOŚĆ, CZY TO W RAMACH UMOWY, CZYNU NIEDOZWOLONEGO CZY W INNY "
    "SPOSÓB, WYNIKAJĄCE Z OPROGRAMOWANIA, JEGO UŻYCIA LUB INNYCH DZIAŁAŃ Z NIM ZWIĄZANYCH.";

const char *const kCurlEnglish =
    "Permission to use, copy, modify, and distribute this software for any purpose with or without fee is "
    "hereby granted, provided that the above copyright notice and this permission notice appear in all "
    "copies.\n\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT "
    "LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT OF "
    "THIRD PARTY RIGHTS. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR "
    "OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN "
    "CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.\n\n"
    "Except as contained in this notice, the name of a copyright holder shall not be used in advertising or "
    "otherwise to promote the sale, use or other dealings in this Software without prior written "
    "authorization of the copyright holder.";

// The Polish counterpart of kCurlEnglish, paragraph for paragraph, and likewise decoded as UTF-8.
const char *const kCurlPolish =
    "Niniejszym udziela się zgody na używanie, kopiowanie, modyfikowanie i rozpowszechnianie tego "
    "oprogramowania w dowolnym celu, odpłatnie lub nieodpłatnie, pod warunkiem że powyższa informacja o "
    "prawach autorskich i niniejsza zgoda znajdą się we wszystkich kopiach.\n\n"
    "OPROGRAMOWANIE JEST DOSTARCZANE \"TAKIE, JAKIE JEST\", BEZ JAKIEJKOLWIEK GWARANCJI, WYRAŹNEJ LUB "
    "DOROZUMIANEJ, W TYM M.IN. GWARANCJI PRZYDATNOŚCI HANDLOWEJ, PRZYDATNOŚCI DO OKREŚLONEGO CELU I "
    "NIENARUSZANIA PRAW OSÓB TRZECICH. W ŻADNYM WYPADKU AUTORZY ANI POSIADACZE PRAW AUTORSKICH NIE ODPOWIADAJĄ "
    "ZA ŻADNE ROSZCZENIA, SZKODY ANI INNĄ ODPOWIEDZIALNOŚĆ, CZY TO W RAMACH UMOWY, CZYNU NIEDOZWOLONEGO CZY W "
    "INNY SPOSÓB, WYNIKAJĄCE Z OPROGRAMOWANIA, JEGO UŻYCIA LUB INNYCH DZIAŁAŃ Z NIM ZWIĄZANYCH.\n\n"
    "Poza przypadkami wymienionymi w niniejszej informacji nazwa posiadacza praw autorskich nie może być "
    "używana w reklamie ani w inny sposób do wspierania sprzedaży, używania lub innego obrotu tym "
    "Oprogramowaniem bez uprzedniej pisemnej zgody posiadacza praw autorskich.";

} // namespace

// Collects one entry for each library and joins them at the end. The language is chosen once, at
// the top, and each entry picks its wording by that flag, so a new entry needs both a Polish and
// an English text.
QString AboutCreditsText(const QString &aLanguageName)
{
    // The comparison is exact: "Polski" and an empty name give Polish, while "polski" or "Deutsch"
    // gives English.
    const bool polish = aLanguageName.isEmpty() || aLanguageName == QLatin1String("Polski");
    const QString mit = QString::fromUtf8(polish ? kMitPolish : kMitEnglish);
    // Names PROJ.4 as the place of the full terms, so the PROJ.4 entry must stay in the list and
    // keep its text in full.
    const QString same = polish ? QStringLiteral("na tych samych warunkach co PROJ.4.")
                                : QStringLiteral("under the same terms as PROJ.4.");
    QStringList parts;
    parts << (polish ? QStringLiteral("Fragmenty tego oprogramowania:") : QStringLiteral("Portions of this software:"))
                 + QStringLiteral("\nPROJ.4 — Copyright (c) 2000, Frank Warmerdam\n")
                 + (polish ? QStringLiteral("pod następującymi warunkami:") : QStringLiteral("under the following terms:"))
                 + QStringLiteral("\n\n") + mit;
    parts << QStringLiteral("GDAL/OGR — Copyright (c) 2000, Frank Warmerdam; Copyright (c) 2007-2024, Even Rouault\n")
                 + same;
    parts << QStringLiteral("libxml2 — Copyright (C) 1998-2012 Daniel Veillard. All Rights Reserved.\n") + same;
    parts << QStringLiteral("libcurl — Copyright (c) 1996 - 2024, Daniel Stenberg, <daniel@haxx.se>, ")
                 + (polish ? QStringLiteral("i wielu współautorów. Wszelkie prawa zastrzeżone.\n\n")
                           : QStringLiteral("and many contributors. All rights reserved.\n\n"))
                 + QString::fromUtf8(polish ? kCurlPolish : kCurlEnglish);
    // States that Qt is linked dynamically and can be replaced, and names Qt 6 and LGPL version 3.
    // The text is fixed, so a build that links Qt in another way or moves to another major version
    // needs new wording here, in both languages.
    parts << (polish ? QStringLiteral("Ten program korzysta z bibliotek Qt 6 (Copyright (C) The Qt Company Ltd. i "
                                      "inni), używanych na licencji GNU Lesser General Public License w wersji 3 "
                                      "(LGPLv3). Biblioteki Qt są dołączane dynamicznie i można je zastąpić "
                                      "zmienionymi wersjami; ich kod źródłowy jest dostępny pod adresem "
                                      "https://download.qt.io/.")
                     : QStringLiteral("This program uses the Qt 6 libraries (Copyright (C) The Qt Company Ltd. and "
                                      "others) under the GNU Lesser General Public License version 3 (LGPLv3). "
                                      "The Qt libraries are linked dynamically and may be replaced by modified "
                                      "versions; their source code is available at https://download.qt.io/."));
    // A statement of use that points to the library's site for the details, so no licence text is
    // included.
    parts << (polish ? QStringLiteral("To oprogramowanie korzysta z otwartej biblioteki obrazów FreeImage, "
                                      "używanej na licencji FreeImage Public License w wersji 1.0. Szczegóły: "
                                      "http://freeimage.sourceforge.net.")
                     : QStringLiteral("This software uses the FreeImage open source image library under the "
                                      "FreeImage Public License, version 1.0. See http://freeimage.sourceforge.net "
                                      "for details."));
    // A blank line goes between entries, none before the first or after the last. Entries may hold
    // blank lines of their own, as the PROJ.4 and libcurl ones do.
    return parts.join(QStringLiteral("\n\n"));
}
