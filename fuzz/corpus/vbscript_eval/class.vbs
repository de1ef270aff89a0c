Class C
  Public V
  Property Get W
    W = V & "!"
  End Property
End Class
Set o = New C
o.V = 1
Select Case o.W
Case "1!", 2
  y = 1
Case Else
  y = 2
End Select
