On Error Resume Next
Host.Value = Split("a,b", ",")
x = Host.Value(1)
Host.Fail
y = Err.Number
Execute "z = 1"
w = Eval("z + 1")
