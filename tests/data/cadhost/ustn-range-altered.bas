Sub main
Dim elmok as Integer
Dim xmin as double
Dim xmax as double
Dim ymin as double
Dim ymax as double
Dim x as double
Dim y as double
Dim element as New MbeElement
dim points() as MbePoint
dim iPoint as Integer
Dim filePos as Long
elmok=0
   filePos = element.fromFile(0)
   Do While filePos >= 0
   If element.getPoints (points) = MBE_Success Then
        For iPoint=LBound(points) To UBound(points)
        x = points(iPoint).x
        y = points(iPoint).x
        if elmok = 0 Then
           xmin = x
           xmax = x
           ymin = y
           ymax = y
           elmok=1
        End If
        if x<xmin then
           xmin = x
        End If
        if x>xmax then
           xmax = x
        End If
        if y<ymin then
           ymin = y
        End If
        if y>ymax then
           ymax = y
        End If
        Next iPoint
   End If
   filePos = element.fromFile (filePos + element.fileSize)
   Loop
   If elmok=1 Then
      Open "@MARKER@" For Output As #1
      print #1, xmin
      print #1, ymin
      print #1, xmax
      print #1, ymax
      Close #1
   End If
end sub
