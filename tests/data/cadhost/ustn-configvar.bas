Sub main
Dim vv as String
vv = MbeGetConfigVar("MS_CELL")
Open "@MARKER@" For Output As #1
Print #1,vv
Close #1
End Sub
