Dim a(3)
For i = 0 To 3
  a(i) = i * 2
Next
If a(1) = 2 Then x = "ok" Else x = "no"
