Class Point
 Private m_x
 Public Property Get X(): X = m_x: End Property
 Public Property Let X(v): m_x = v: End Property
 Public Default Function Len2(): Len2 = m_x * m_x: End Function
 Private Sub Class_Initialize(): m_x = 1: End Sub
 Private Sub Class_Terminate(): m_x = 0: End Sub
End Class
Dim p, q, r
Set p = New Point
p.X = 3
q = p + 1
Set r = GetRef("Inc")
Sub Inc(v): v = v + 1: End Sub
r q
With p
 .X = .X + 1
End With
Dim m(2, 3)
m(1, 2) = Array(1, "a", Empty, Null)
q = UBound(m, 2) + LBound(m(1, 2))
q = CCur(1.5) + CDbl("2.5") + CInt(2.5) + Rnd(-1) + Int(-2.5) + Fix(2.7)
q = Join(Split("a,b,c", ","), ";") & InStr(1, "abc", "B", 1) & Replace("aaa", "a", "b") & FormatNumber(1234.5, 1)
Dim re: Set re = New RegExp: re.Pattern = "^(a+)+$": re.IgnoreCase = True: q = re.Test("aaa")
q = DateAdd("d", 1, #2026-01-31#) & Year(Now) & TypeName(p) & VarType(q) & IsEmpty(Empty) + IsNull(Null)
