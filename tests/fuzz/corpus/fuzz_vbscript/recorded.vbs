Option Explicit
Sub Main()
	Dim Exp
	On Error Resume Next
	Set Exp = CreateObject("Pellam32.ExpSetup")
	On Error GoTo 0
	Application.Visible = True
End Sub
' Do Not Edit Above This Line!
Main
