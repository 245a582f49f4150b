Sub main
Dim Point as MbePoint
Dim p2 as MbePoint
Dim view%
Dim x0,y0 as Double
Dim stop1 as Integer
stop1 = 0
MbeSendCommand "PLACE FENCE ICON "
MbeSetAppVariable "", "tcb->msToolSettings.fence.placeMode", 1& 
MbeSetAppVariable "", "msToolSettings.fence.placeMode", 1& 
 point.x=0
 point.y=0
     MbeSendDataPoint point, 1%
 point.x=1
 point.y=1
     MbeSendDataPoint point, 1%
 MbeSendReset
MbeSendCommand "PLACE FENCE ICON "
MbeSetAppVariable "", "tcb->msToolSettings.fence.placeMode", 1& 
MbeSetAppVariable "", "msToolSettings.fence.placeMode", 1& 
i=0
Open @RESULT@ For Output As #1
do
 MbeGetInput MBE_DataPointInput , MBE_CommandInput , MBE_ResetInput
 If MbeState.inputType = MBE_DataPointInput Then
   If MbeState.getInputDataPoint(Point, view) = MBE_Success Then
     MbeSendDataPoint point, 1%
     print #1, point.x
     print #1, point.y
     If i=0 Then
       p2.x=point.x
       p2.y=point.y
     End If
     i=i+1
   Else
     stop1=1
   End If
 End If
Loop until (stop1=1) or (MbeState.inputType <> MBE_DataPointInput)or((p2.y=point.y)and(p2.x=point.x)and(i>1))
 Close #1
 MbeSendCommand "CLOSE"
 MbeSendCommand "PLACE FENCE ICON "
 MbeSendReset
 MbeStartDefaultCommand
 Open @MARKER@ For Output As #1
 print #1, "123"
 Close #1
End Sub
