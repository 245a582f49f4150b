// The exit-status table of the help texts; see ExitStatus.h.
#include "ExitStatus.h"

#include "Lang.h"

// The numbers are typed into the text and not taken from TCarthisExitStatus, so a status that is
// added or changed there must be changed here as well. The Polish text goes to TranslateUserMsg
// together with its key; rows broken over several literals are joined, and only \n ends a line.
QString ExitStatusHelp()
{
    return TranslateUserMsg(
        QStringLiteral("msgCliExitStatuses"),
        QStringLiteral("Kod wyjścia:\n"
                       "  0   wykonano\n"
                       "  1   wykonano, ale części punktów lub obiektów nie można było przeliczyć, umieścić lub "
                       "zapisać (wynik zapisano, pominięte policzono i nazwano)\n"
                       "  64  błędne wywołanie (nieznane polecenie, opcja lub układ współrzędnych, zła liczba "
                       "argumentów, plik wynikowy jest plikiem wejściowym)\n"
                       "  65  plik wejściowy nie jest poprawnym plikiem swojego formatu albo nie odczytano go w "
                       "całości\n"
                       "  66  pliku wejściowego nie ma lub nie można go odczytać\n"
                       "  69  okna programu nie mogą się otworzyć (gui-import lub cad-host bez ekranu)\n"
                       "  73  nie można zapisać pliku wynikowego\n"));
}
