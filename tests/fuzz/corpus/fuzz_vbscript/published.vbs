function center (s,n) x=n-len(s):center=space(x\2+(x and 1))& s & space(x\2):end function
Function Twice(x) Twice = 2 * x : End Function
Sub Show(a, b) s = a & b
End Sub
a = Array(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69)
Show center("ab", 7), Twice(UBound(a))
d = #12-15-1990# : e = CDate("1-2-03 10:30 PM") : f = IsDate("12-15-1990")
