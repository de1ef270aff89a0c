#!/usr/bin/env python3
"""qlrun with the file package's INI, registry and text-file actions and its iterators.

Each case writes a small project of its own, so that the properties a case depends on stand beside
its assertions. The registry lives in the case's private machine and user folders."""
import os
import re

import e2e
from e2e import action, fileset


def show(name, text):
    """An action whose log line shows a text: "Variable <name> set to: <text>"."""
    return action("action.variable.set", VariableName=name, NewValue=text)


class FileActions(e2e.PackageTest):
    PROJECT_NAME = "Iterators"

    def dump(self, var, name):
        """Writes the variable to a file byte for byte, so that no expansion shows through."""
        return action("action.variable.replace", SourceType="@rfVariable", SourceVariable=var, WriteBackToSource=False,
                      DestFile=self.path(name))


INI_READ, INI_WRITE, INI_ERASE = "action.ini.read", "action.ini.write", "action.ini.section.erase"


class IniActions(FileActions):
    def test_values_written_and_read_back_with_their_types_and_log_lines(self):
        ini = self.path("cfg.ini")
        code, out, err = self.run_project([
            action(INI_WRITE, IniFile=ini, Section=" Main ", ValueName="Name", NewValue="hello", AllowCreate=True),
            action(INI_WRITE, IniFile=ini, Section="Main", ValueName="Count", NewValue="42", ValueType="@vtInteger"),
            action(INI_WRITE, IniFile=ini, Section="Main", ValueName="On", NewValue="True", ValueType="@vtBool"),
            action(INI_WRITE, IniFile=ini, Section="Main", ValueName="Off", NewValue="0", ValueType="@vtBool"),
            action(INI_READ, IniFile=ini, Section="Main", ValueName="Count", VariableName="N", DefaultValue="7",
                   ValueType="@vtInteger"),
            show("Shown", "n=%N%"),
            action(INI_READ, IniFile=ini, Section="Main", ValueName="Missing", VariableName="B", DefaultValue="TRUE ",
                   ValueType="@vtBool"),
            action(INI_READ, IniFile=ini, Section="Main", ValueName="Off", VariableName="B2", DefaultValue="true",
                   ValueType="@vtBool"),
            action(INI_READ, IniFile=ini, Section="Main", ValueName="Name", VariableName="S"),
        ], [("N", "btInteger", "0"), ("B", "btBoolean", "False"), ("B2", "btBoolean", "True"), "S", "Shown"])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assert_all_lines_formatted(out)
        self.assertIn("Writing to IniFile: %sSection : Main ValueName: Name Value: hello" % ini, out)
        self.assertIn("Writing to IniFile: %sSection : Main ValueName: On Value: True" % ini, out)
        self.assertIn("Reading from IniFile: %s Section : Main ValueName: Count Default Value : 7" % ini, out)
        self.assertIn("Variable Shown set to: n=42", out)
        self.assertIn("New Value : True", out)  # the default "TRUE " of a missing key
        self.assertIn("New Value : False", out)
        self.assertIn("New Value : hello", out)
        text = self.read("cfg.ini").decode()
        for line in ("Count=42", "On=1", "Off=0"):
            self.assertIn(line, text.splitlines())

    def test_bad_input_fails_with_the_messages(self):
        ini = self.write("dup.ini", "[A]\r\nk=1\r\n[B]\r\nx=2\r\n[A]\r\nk2=3\r\n")
        readonly = self.write("ro.ini", "[A]\r\nk=1\r\n")
        os.chmod(readonly, 0o444)
        cases = [
            (action(INI_READ, IniFile="cfg.ini", Section="A", ValueName="k", VariableName="S"),
             "No path to the Ini File specified!"),
            (action(INI_WRITE, IniFile=ini, Section="A", ValueName="k", NewValue="yes", ValueType="@vtBool"),
             "'yes' is not a valid boolean value"),
            (action(INI_WRITE, IniFile=ini, Section="A", ValueName="k", NewValue="abc", ValueType="@vtInteger"),
             "New Value is not an integer : abc"),
            (action(INI_READ, IniFile=ini, Section="A", ValueName="k", VariableName="S", DefaultValue="maybe",
                    ValueType="@vtBool"), "Default Value is not True or False and the Value Type is Boolean"),
            (action(INI_WRITE, IniFile=self.path("none.ini"), Section="A", ValueName="k", NewValue="1"),
             "File does not Exist!"),
            (action(INI_ERASE, IniFile=readonly, Section="A"), "File : %s is marked as Read Only!" % readonly),
            (action(INI_READ, IniFile=ini, Section="  ", ValueName="k", VariableName="S"), "Section Name not specified"),
        ]
        for act, message in cases:
            code, out, err = self.run_project([act], ["S"])
            self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
            self.assertIn(message, out)
        self.assertEqual(self.read("ro.ini"), b"[A]\r\nk=1\r\n")
        # Of a section met twice the first one counts.
        code, out, err = self.run_project([
            action(INI_READ, IniFile=ini, Section="A", ValueName="k", VariableName="S"),
            action(INI_ERASE, IniFile=ini, Section="A"),
        ], ["S"])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("New Value : 1", out)
        self.assertIn("Writing to IniFile: %s - Erasing Section : A" % ini, out)
        text = self.read("dup.ini").decode()
        self.assertNotIn("k=1", text)
        self.assertIn("[B]\r\nx=2", text)


REG_READ, REG_SET, REG_DELETE = "action.registry.read", "action.registry.write", "action.registry.delete"


class RegistryActions(FileActions):
    def test_a_dword_with_all_bits_set_round_trips(self):
        code, out, err = self.run_project([
            action(REG_SET, RegKey="Software\\A", RegValueName="V", RegValType="@rtDWord", RegValue="4294967295",
                   AllowCreateKey=True),
            action(REG_READ, RegKey="Software\\A", RegValueName="V", RegValType="@rtDWord", QLVariable="Var"),
            show("Shown", "v=%Var%"),
            action(REG_SET, RegKey="Software\\A", RegValueName="T", RegValType="@rtBoolean", RegValue="True"),
            action(REG_READ, RegKey="Software\\A", RegValueName="T", RegValType="@rtInteger", QLVariable="Var"),
        ], ["Var", "Shown"])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("[Read Registry Value [ HKLM\\Software\\A V into Var ]]  Read Value : 4294967295", out)
        self.assertIn("Set Value V to : 4294967295", out)
        self.assertIn("Variable Shown set to: v=4294967295", out)
        self.assertIn("Read Value : 1", out)
        with open(os.path.join(self.env["QL_MACHINE_DIR"], "HKEY_LOCAL_MACHINE.reg"), encoding="utf-8") as f:
            self.assertIn('"V"=dword:ffffffff', f.read())

    def test_failures_name_the_key_or_value(self):
        setup = [action(REG_SET, RegKey="Software\\B\\Sub", RegValueName="S", RegValue="text", AllowCreateKey=True)]
        cases = [
            (action(REG_READ, RegKey="Software\\A", RegValueName="V", QLVariable="Var"),
             "Key does not exist : [Software\\A]"),
            (action(REG_READ, RegKey="Software\\\\B", RegValueName="V", QLVariable="Var"),
             "Key does not exist : [Software\\\\B]"),
            (action(REG_READ, RegKey="Software\\B\\Sub", RegValueName="S", RegValType="@rtDWord", QLVariable="Var"),
             "Invalid data type for 'S'"),
            (action(REG_READ, RegKey="Software\\B\\Sub", RegValueName="S", QLVariable="Nobody"),
             "Variable : Nobody is not defined"),
            (action(REG_SET, RegKey="Software\\B", RegValueName="I", RegValType="@rtInteger", RegValue="4294967295"),
             "Error expanding Value : '4294967295' is not a valid integer value"),
            (action(REG_DELETE, RegKey="Software\\B", RegValueName="Gone"),
             "Error Deleting Value Gone - Value does not exist"),
            (action(REG_DELETE, RegKey="Software\\B", DeleteKey=True),
             "The key cannot be deleted as it contains subkeys."),
        ]
        for act, message in cases:
            code, out, err = self.run_project(setup + [act], ["Var"])
            self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
            self.assertIn(message, out)
        code, out, err = self.run_project([
            action(REG_DELETE, RegKey="Software\\B", DeleteKey=True, Recursive=True),
            action(REG_READ, RegKey="Software\\B\\Sub", RegValueName="S", QLVariable="Var"),
        ], ["Var"])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Key deleted", out)
        self.assertIn("Key does not exist : [Software\\B\\Sub]", out)


WRITE, READ, CREATE, CONCAT = "action.textfile.write", "action.textfile.read", "action.textfile.create", \
    "action.files.concat"


class TextFileActions(FileActions):
    def test_append_keeps_the_files_encoding_and_prepend_leaves_no_temporary_file(self):
        self.write("u16.txt", b"\xff\xfea\x00")
        self.write("plain.txt", "old\u00e9".encode("utf-8"))
        self.write("plain.temp0", "someone else's")
        code, out, err = self.run_project([
            action(WRITE, FileName=self.path("u16.txt"), NewContent="b", Encoding="@ANSI"),
            action(WRITE, FileName=self.path("plain.txt"), NewContent="new", WriteToPosition="@toStart",
                   Encoding="@UTF8", WriteBOM=False),
            action(WRITE, FileName=self.path("made.txt"), NewContent="x", CreateIfNotExists=True, Encoding="@UTF8"),
            action(WRITE, FileName=self.path("made.txt"), NewContent="y", WriteToPosition="@toOverwrite"),
        ])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertEqual(self.read("u16.txt"), b"\xff\xfea\x00\r\x00\n\x00b\x00")
        # No mark: the encoding is ANSI, and the old bytes stay as they were.
        self.assertEqual(self.read("plain.txt"), b"new\r\nold\xc3\xa9")
        self.assertEqual(self.read("plain.temp0"), b"someone else's")
        self.assertEqual(sorted(n for n in os.listdir(self.tmp) if ".temp" in n), ["plain.temp0"])
        self.assertIn("Written new content to end of text file " + self.path("u16.txt"), out)
        self.assertIn("Written new content to beginning of text file " + self.path("plain.txt"), out)
        self.assertIn("Written new content to new text file " + self.path("made.txt"), out)
        self.assertNotIn("  of text file", out)
        self.assertEqual(self.read("made.txt"), b"y")  # ANSI with its (empty) mark

    def test_read_escapes_markers_and_runs_a_script_per_line(self):
        self.write("in.txt", "100% $(x)\r\n\r\nlast")
        code, out, err = self.run_project([
            action(READ, FileName=self.path("in.txt"), QLVariable="V", PutContentsInVar=True,
                   scripts=[("OnReadLine", 'WScript.SendLogMessage("line [" + LineText + "]");'),
                            ("AfterAction", 'WScript.SendLogMessage("value [" + QLVariables.V + "]");')]),
        ], ["V"])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Escaping variables...", out)
        # qlrun prints each line of a message as a line of its own, under the same head.
        self.assertRegex(out, r"\]  value \[100%% \$\$\(x\)\n[^\n]*\]  \n[^\n]*\]  last\]\n")
        self.assertEqual(re.findall(r"line \[(.*)\]", out), ["100% $(x)", "", "last"])
        self.assertIn("Successfully read file " + self.path("in.txt"), out)

    def test_a_damaged_file_fails_the_read_and_a_binary_one_reads_as_ansi(self):
        self.write("bad8.txt", b"\xef\xbb\xbfok\xff\xfe")
        self.write("binary.bin", b"a\x00\x81\xe9")
        code, out, err = self.run_project([
            action(READ, FileName=self.path("bad8.txt"), QLVariable="V", PutContentsInVar=True),
        ], [("V", "btString", "untouched")])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Failed to read from text file:", out)
        self.assertIn("Its bytes are not valid UTF-8", out)
        self.assertEqual(self.read("bad8.txt"), b"\xef\xbb\xbfok\xff\xfe")
        code, out, err = self.run_project([
            action(READ, FileName=self.path("binary.bin"), QLVariable="V", PutContentsInVar=True,
                   scripts=[("AfterAction", 'WScript.SendLogMessage("value [" + escape(QLVariables.V) + "]");')]),
        ], ["V"])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("value [a%81%E9]", out)  # without its NUL; 0x81 has no character in the code page

    def test_create_and_concatenate(self):
        self.write("a", b"\xef\xbb\xbfA\r\n")
        self.write("b", b"B")
        code, out, err = self.run_project([
            action(CREATE, NewFileName=self.path("deep", "new.txt"), FileContents="made"),
            action(CONCAT, SourceFile1="a", SourceFile2="b", DestinationFile="c"),
            action(CONCAT, SourceFile1="b", DestinationFile="c", DestExistsAction="@AppendIfExists"),
        ])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertEqual(self.read("deep/new.txt"), b"made")
        self.assertIn("[Concatenate Files [a + b > c]]  Copied 6 bytes from a", out)
        self.assertIn("[Concatenate Files [b >> c]]", out)
        self.assertEqual(self.read("c"), b"\xef\xbb\xbfA\r\nBB")
        code, out, err = self.run_project([action(CONCAT, SourceFile1="a", SourceFile2="b", DestinationFile="c")])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Destination file exists: c", out)
        self.assertEqual(self.read("c"), b"\xef\xbb\xbfA\r\nBB")


LIST, FOLDERS, LINES, INIS, FILES = ("action.list.iterator", "action.folder.iterator", "action.textfile.iterator",
                                     "action.inifile.iterator", "action.file.iterator")


class Iterators(FileActions):
    def passes(self, out, name="Item"):
        return re.findall(r"Variable %s set to: \[(.*)\]" % name, out)

    def test_list_iterator_separators_and_blank_items(self):
        cases = [
            (dict(ListOfItems="a\r\n\r\nb\r\n"), ["a", "b"]),
            (dict(ListOfItems="a\r\n\r\nb\r\n", SkipBlankLines=False), ["a", "", "b"]),
            (dict(ListOfItems="x;y;z\r\n", ListSeparator="@lsCharacter", SeparatorChar=";"), ["x", "y", "z"]),
            (dict(ListOfItems="x;y\r\nz;w\r\n", ListSeparator="@lsCharacter", SeparatorChar=";"),
             ["x", "y\r\nz", "w"]),
            (dict(ListOfItems="p\tq\r\n", ListSeparator="@lsTab"), ["p", "q"]),
        ]
        for props, items in cases:
            code, out, err = self.run_project([
                action(LIST, QLVariable="I", children=[show("Item", "[%I%]")], **props)], ["I", "Item"])
            self.assertEqual(code, e2e.RC_OK, out + err)
            self.assertIn("Found %d Items" % len(items), out)
            self.assertEqual(out.count("Variable Item set to: ["), len(items), (props, out))  # an item may span lines
        code, out, err = self.run_project([
            action(LIST, QLVariable="I", ListOfItems="x\r\n", ListSeparator="@lsCharacter", SeparatorChar="%Empty%",
                   children=[show("Item", "[%I%]")])], ["I", "Item", "Empty"])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Error while searching for items : Failed to expand list of items.", out)

    def test_folders_lines_and_ini_sections(self):
        for d in ("top/a/a1", "top/b", "top/.hidden"):
            os.makedirs(self.path(d))
        self.write("top/file.txt", "not a folder")
        os.symlink(self.path("top"), self.path("top/b/loop"))
        self.write("lines.txt", "one\r\ntwo\r\n\r\nfour\r\n")
        self.write("s.ini", "[First]\r\nk=v\r\nk2=v2\r\n[Second]\r\n[Third]\r\nz=1\r\n")
        code, out, err = self.run_project([
            action(FOLDERS, VariableName="I", StartingFolder=self.path("top"), Recurse=True,
                   children=[show("Item", "[%I%]")]),
            action(LINES, QLVariable="I", TextFileName=self.path("lines.txt"), children=[show("Line", "[%I%]")]),
            action(INIS, IniFilename=self.path("s.ini"), SectionsVar="Sec", children=[show("Sec2", "[%Sec%]")]),
            action(INIS, IniFilename=self.path("s.ini"), IteratorMode="@iiValues", SectionName="First",
                   ValueVariable="Val", children=[show("Val2", "[%Val%]")]),
        ], ["I", "Item", "Line", "Sec", "Sec2", "Val", "Val2"])
        self.assertEqual(code, e2e.RC_OK, out + err)
        folders = self.passes(out)
        top = self.path("top")
        self.assertEqual(sorted(folders), sorted(top + s for s in ("/a", "/a/a1", "/b", "/b/loop")))
        self.assertLess(folders.index(top + "/a"), folders.index(top + "/a/a1"))
        self.assertEqual(self.passes(out, "Line"), ["one", "two", "", "four"])
        self.assertEqual(self.passes(out, "Sec2"), ["First", "Second", "Third"])
        self.assertEqual(self.passes(out, "Val2"), ["v", "v2"])

    def test_file_iterator_over_a_spec_and_a_refreshed_file_set(self):
        self.write("src/a.txt", "a")
        self.write("src/b.htm", "b")
        self.write("src/b.html", "b")
        self.write("src/sub/c.txt", "c")
        code, out, err = self.run_project([
            action(FILES, QLVariable="F", FileSpec=self.path("src", "*.htm"), StrictExtensionMatch=True,
                   children=[show("Spec", "[%F%]")]),
            action(FILES, QLVariable="F", FileSpec=self.path("src", "*.txt"), Recurse=True,
                   children=[show("Deep", "[%F%]")]),
        ], ["F", "Spec", "Deep"])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertEqual(self.passes(out, "Spec"), [self.path("src", "b.htm")])
        self.assertEqual(self.passes(out, "Deep"), [self.path("src", "a.txt"), self.path("src", "sub", "c.txt")])

        # The first pass creates a file and deletes one not yet iterated: the refresh follows both.
        self.write("set/1.txt", "1")
        self.write("set/3.txt", "3")
        code, out, err = self.run_project([
            fileset("texts", self.path("set")),
            action(FILES, QLVariable="F", UseFileSet=True, FileSetName="texts", FileSetRefreshAfterEach=True,
                   IncludeRelativePath=True, children=[
                       show("Seen", "[%F%]"),
                       action("action.textfile.create", NewFileName=self.path("set", "2.txt"), FileContents="2",
                              OverwriteExisting=True),
                       action("action.files.delete", FileSpec=self.path("set", "3.txt"), FailIfNoFile=False),
                   ]),
        ], ["F", "Seen"])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertEqual(self.passes(out, "Seen"), ["./1.txt", "./2.txt"])
        self.assertIn("1 file(s) no longer appear in the fileset.", out)
        self.assertIn("1 new file(s) found in the fileset.", out)

    def test_a_child_deleting_the_folder_being_iterated(self):
        for name in ("x/1.txt", "x/2.txt"):
            self.write(name, "")
        code, out, err = self.run_project([
            action(FILES, QLVariable="F", FileSpec=self.path("x", "*.txt"), children=[
                show("Seen", "[%F%]"),
                action("action.directory.delete", FileOrDirectory=self.path("x"), DeleteTree=True),
            ]),
        ], ["F", "Seen"])
        self.assertIn(code, (e2e.RC_OK, e2e.RC_RUNFAILED), out + err)
        self.assertEqual(len(self.passes(out, "Seen")), 2)
        self.assertFalse(os.path.exists(self.path("x")))


class VersionInfo(FileActions):
    def fixture(self, name):
        return os.path.join(e2e.SOURCE, "tests", "fixtures", "versioninfo", name)

    def test_strings_of_the_version_block_into_variables(self):
        code, out, err = self.run_project([
            action("action.file.versioninfo.extract", FileName=self.fixture("version.exe"),
                   VerInfoList="FileVersion=A\r\nProduct Version=B\r\nCompanyName=C\r\nextra=D\r\nNone=E\r\n"),
            show("Shown", "[%A%|%B%|%C%|%D%|%E%]"),
        ], ["A", "B", "C", "D", "E", "Shown"])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Getting file version information for " + self.fixture("version.exe"), out)
        self.assertIn("INFO     [Extract Version Info [%s]]  FileVersion is 2.7.1.45" % self.fixture("version.exe"), out)
        self.assertIn("WARNING  [Extract Version Info [%s]]  Version Information None not found" % self.fixture("version.exe"),
                      out)
        self.assertIn("Variable Shown set to: [2.7.1.45|2.7 beta|Fixture Works|custom value|]", out)

    def test_a_file_without_version_information(self):
        plain = self.write("plain.txt", "no resource here")
        cases = [
            (dict(), e2e.RC_RUNFAILED, "Getting file version information failed"),
            (dict(IgnoreVerBlockMissing=True), e2e.RC_OK, "Version information successfully retrieved"),
            (dict(FileName=self.path("gone.exe")), e2e.RC_RUNFAILED, "File %s does not exist" % self.path("gone.exe")),
            (dict(VerInfoList="FileVersion=Nobody\r\n"), e2e.RC_RUNFAILED, "Variable : Nobody - is not defined"),
            (dict(FileName=self.fixture("version.exe"), VerInfoList="None=A\r\n", IgnoreIfNotFound=False),
             e2e.RC_RUNFAILED, "Version Information None not found"),
        ]
        for props, rc, message in cases:
            props = dict(dict(FileName=plain, VerInfoList="FileVersion=A\r\n"), **props)
            code, out, err = self.run_project([action("action.file.versioninfo.extract", **props)],
                                              [("A", "btString", "before")])
            self.assertEqual(code, rc, out + err)
            self.assertIn(message, out)


if __name__ == "__main__":
    e2e.main()
