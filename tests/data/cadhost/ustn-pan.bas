Sub main
Dim Point As MbePoint
MbeWritePrompt  @PROMPT@
MbeSendCommand "PAN VIEW @VIEW@"
Point.x = @X@#
Point.y = @Y@#
Point.z = @Z@#
MbeSendDataPoint Point, 1%
End Sub
