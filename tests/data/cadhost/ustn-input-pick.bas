Sub Main
Dim saveMsgs as Integer
Dim elemSet as New MbeElementSet
Dim elem as New MbeElement
Dim filePos as Long
Dim point as MbePoint
Dim firstScreenPt as MbePoint
Dim view as Integer
Dim haveAcceptPoint as Integer
Dim continueLocate as Integer
Dim cmdString as String
On Error resume next
SaveMsgs=MbeState.messages
MbeSendCommand "NULL"
If elemSet.fromSelectionSet (1) = MBE_Success Then
elemSet.clear
End If
MbeState.messages=0
MbeWritePrompt  @PROMPT@
MbeStartLocate 0,0,0,FALSE
MbeGetInput MBE_DataPointInput, MBE_ResetInput, MBE_CommandInput
If MbeState.inputType = MBE_DataPointInput Then
stat = MbeState.getInputDataPoint (point, view, firstScreenPt)
MbeSendLastInput
Else
GoTo Lab1
End If
filePos = elem.fromLocate ()
If filepos>=0 Then
if MbeState.locateHeaderFilePos<>MbeState.locateComponentFilePos Then
filePos = elem.fromFile (MbeState.locateHeaderFilePos, MbeState.locateFileNum)
End If
Open @RESULT@ For Output As #1
print #1,Str$(filePos)
print #1,Str$(point.x)
print #1,Str$(point.y)
print #1,Str$(point.z)
If elem.isFromActiveModel Then
print #1,0
Else
print #1,Str$(elem.fileNum)
End If
Close #1
elem.display MBE_NormalDraw
End If
Lab1:
MbeState.messages   = saveMsgs
MbeWriteStatus
MbeWritePrompt
MbeWriteCommand
If MbeState.inputType = MBE_CommandInput Then
If MbeState.getInputCommand (cmdString) = MBE_Success Then
MbeSendCommand cmdString
End If
Else
MbeStartDefaultCommand
End If
Open @MARKER@ For Output As #1
print #1, "123"
Close #1
End Sub
