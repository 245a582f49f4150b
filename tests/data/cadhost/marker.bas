  SUB   Main ( )
    ' the marker of a macro run, written by hand
    open "@MARKER@" for OUTPUT as #3
    PRINT   #3 , 123
    Close   #3
    MbeSendCommand  "place line ""¯ó³ta"""
    Beep
  end   sub
