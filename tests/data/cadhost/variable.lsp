;; Zmienna rysunku do pliku odpowiedzi - napisane rêcznie, nie przez ³¹cze.
(SetQ  Plik
       (OPEN  "@ANSWER@"   "w"))
   (princ   (GETVAR "DwgName")   PLIK)
(PRINT  dwgname    plik )
( close plik )
