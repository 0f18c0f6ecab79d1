Option Explicit
Dim a(), i, s, d
ReDim a(3)
For i = 0 To 3 Step 1
 a(i) = i * 2.5
Next
ReDim Preserve a(5)
s = ""
For Each d In a
 s = s & CStr(d) & ","
Next
Select Case Len(s)
Case 0: s = "none"
Case Else: s = UCase(Left(s, 3)) & Mid(s, 2, 2)
End Select
Do While i > 0
 i = i - 1
 If i Mod 2 = 0 Then Exit Do
Loop
On Error Resume Next
Err.Raise 1000, "x", "y"
If Err.Number <> 0 Then Err.Clear
Function F(ByRef x, ByVal y)
 x = x + y: F = x * 2
End Function
d = F(i, 3)
Const K = &H10
While d < K: d = d + 1: Wend
d = Eval("d + 1")
Execute "d = d * 2"
