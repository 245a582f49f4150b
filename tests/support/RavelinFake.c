/* A stand-in for the point-base viewer's library, for the tests of the code that loads it:
   the three exports with the calling contract the programs rely on. */
#include <stdio.h>
#include <string.h>

typedef void (*TPointCallback)(const char *aNumber, const char *aCode, double aX, double aY, double aH);

static char gSetup[64] = "";

void GetFormats(char *aBuffer, int aSize)
{
    /* Polish captions of the library, in UTF-8. */
    const char *text = "Obs\xc5\x82ugiwane typy|*.txt;*.rvb|pliki tekstowe (*.txt)|*.txt|wszystkie pliki (*.*)|*.*";
    strncpy(aBuffer, text, (size_t)aSize - 1);
    aBuffer[aSize - 1] = '\0';
}

void ImportTxtSetup(int aFlag1, int aFlag2, const char *aSeparator, const char *aLayout)
{
    snprintf(gSetup, sizeof gSetup, "%d,%d,[%s],%s", aFlag1, aFlag2, aSeparator, aLayout);
}

/* Reports the settings it was given as the first point's code and the file name as the second
   point's number, so that a test sees what crossed the boundary. */
void LoadRavelBase(TPointCallback aCallback, const char *aFileName)
{
    aCallback("P1", gSetup, 5000000.25, 6500000.5, 101.125);
    aCallback(aFileName, "\xc5\x82\xc4\x85ka", 1.0, 2.0, 1e20);
    gSetup[0] = '\0';
}
