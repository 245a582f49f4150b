; Znacznik rysunku: komenda CVNMARK i kilka ustawieñ (plik w kodowaniu 1250).
(vl-load-com)

(  DeFun   c:CvnMark  ( / F )
   (Setq F (OPEN "marker.txt" "w"))
   (PRINC "zrobione" F)
   (close   F )
   (princ)
)

(SETVAR  "users1"   "£ódŸ, ul. ¯ó³ta 5" )
(setvar "FILEDIA" 0)   ; bez okien dialogowych
