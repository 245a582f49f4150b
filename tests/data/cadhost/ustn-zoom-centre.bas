Sub main
Dim Point As MbePoint
MbeSendCommand "ZOOM IN EXTENDED 1"
MbeSetAppVariable "VIEWCTRL", "dialogInfo.p.zoomRatio", 1#
Point.x = @X@#
Point.y = @Y@#
Point.z = @Z@#
MbeSendDataPoint Point, 1%
MbeSetAppVariable "VIEWCTRL", "dialogInfo.p.zoomRatio", 2#
MbeStartDefaultCommand
End Sub
