' OdpowiedŸ makra - napisane rêcznie, nie przez ³¹cze.
  sub   MAIN
     OPEN   "@ANSWER@"   For   Append   As  # 4
     Print  # 4 ,  "¯ó³ta 5"
     print #4, 42
     CLOSE # 4
     MbeSendCommand   "FIT VIEW 1"
  End Sub
