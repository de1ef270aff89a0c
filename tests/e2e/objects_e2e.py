#!/usr/bin/env python3
"""Objects that JavaScript scripts make by class name (new ActiveXObject): the dictionary, the file
system object with its folders and text streams, and the shell, run by qlrun; and what a script
sees of a class or member that does not exist."""
import os

import e2e

FILES = r"""
var fso = new ActiveXObject("Scripting.FileSystemObject");
var dict = new ActiveXObject("Scripting.Dictionary");
var root = fso.GetAbsolutePathName("work");
fso.CreateFolder(root);
fso.CreateFolder(root + "\\sub");
dict.Add("b.txt", "bravo");
dict.Add("a.txt", "alpha");
for (var keys = new Enumerator(dict); !keys.atEnd(); keys.moveNext()) {
  var ts = fso.CreateTextFile(root + "\\" + keys.item(), true);
  ts.WriteLine(dict.Item(keys.item()));
  ts.Close();
}
var back = fso.OpenTextFile(fso.BuildPath(root, "a.txt"), 1);
WScript.SendLogMessage("read back: " + back.ReadLine() + ", at end: " + back.AtEndOfStream);
back.Close();
var names = [];
for (var files = new Enumerator(fso.GetFolder(root).Files); !files.atEnd(); files.moveNext())
  names.push(files.item().Name + "=" + files.item().Size);
WScript.SendLogMessage("listed: " + names.join(", ") + "; folders: " + fso.GetFolder(root).SubFolders.Count);
fso.DeleteFile(root + "/*.txt");
WScript.SendLogMessage("keys: " + dict.Keys().join("|") + ", left: " + fso.GetFolder(root).Files.Count);
"""

SHELL = r"""
var shell = new ActiveXObject("WScript.Shell");
WScript.SendLogMessage("true gave " + shell.Run("/bin/true", 0, true) + ", false gave " + shell.Run("/bin/false", 0, true));
var exec = shell.Exec("/bin/echo from a child");
WScript.SendLogMessage("exec said: " + exec.StdOut.ReadLine());
"""

class Objects(e2e.QlrunTest):
    def write_project(self, script):
        return self.write_script_project(script, "JavaScript")

    def test_a_script_writes_reads_and_lists_files_through_the_dictionary_and_the_file_system_object(self):
        code, out, err = self.run_qlrun(self.write_project(FILES))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("read back: alpha, at end: true", out)
        self.assertIn("listed: a.txt=6, b.txt=6; folders: 1", out)
        self.assertIn("keys: b.txt|a.txt, left: 0", out)
        self.assertTrue(os.path.isdir(os.path.join(self.tmp, "work", "sub")))

    def test_the_shell_runs_programs_and_waits_for_their_exit_codes(self):
        code, out, err = self.run_qlrun(self.write_project(SHELL))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("true gave 0, false gave 1", out)
        self.assertIn("exec said: from a child", out)

    def test_unknown_classes_and_members_not_built_fail_the_script_naming_them(self):
        cases = (
            ("an unknown class", 'new ActiveXObject("No.Such.Class");',
             "ActiveX component can't create object: 'No.Such.Class'"),
            ("a member not built", 'new ActiveXObject("Scripting.FileSystemObject").GetDrive("C:");',
             "Object doesn't support this property or method: 'GetDrive'"),
            ("a run-time error of a member", 'new ActiveXObject("Scripting.Dictionary").Remove("none");',
             "Element not found"),
            ("not a collection", "new Enumerator(42);", "Object not a collection"),
        )
        for name, script, expected in cases:
            with self.subTest(name):
                code, out, err = self.run_qlrun(self.write_project(script))
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn("Error Executing script : BeforeAction", out)
                self.assertIn(expected, out)


if __name__ == "__main__":
    e2e.main()
