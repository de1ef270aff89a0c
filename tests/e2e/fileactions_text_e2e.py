#!/usr/bin/env python3
"""qlrun with the file package's text actions: find and replace in files, variables and file sets,
the older line-based replace, replace variables, sort and get text at index.

Each case writes a small project of its own (one target of the actions it needs), so that the
properties a case depends on stand beside its assertions."""
import os
import re
import uuid

import e2e
from e2e import action, fileset

BOM = b"\xef\xbb\xbf"

FIND = "action.text.findreplace"


class TextActions(e2e.PackageTest):
    PROJECT_NAME = "Text Actions"


class FindReplace(TextActions):
    def test_wildcard_replace_keeps_the_mark_then_a_natural_sort_and_a_log(self):
        self.write("in.txt", BOM + b"x=a10;\r\nx=a2;\r\n")
        code, out, err = self.run_project([
            action(FIND, SourcePath="%FILE%", SearchString="x=*;", MatchWildcards=True,
                   ReplacementMode="@trOriginalFile", ReplacementText="$1", Substitute=True),
            action("action.textlist.sort", UseFile=True, FileName="%FILE%", OutVariable="Sorted"),
            action("action.variable.set", VariableName="Shown", NewValue="[%Sorted%]"),
            action("action.variable.replace", SourceType="@rfVariable", SourceVariable="Sorted",
                   WriteBackToSource=False, DestFile="%OUT%"),
        ], variables=("Sorted", "Shown"), FILE=self.path("in.txt"), OUT=self.path("out.txt"))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assert_all_lines_formatted(out)
        self.assertIn(r"Expression to Match is : x=(.*);", out)
        self.assertIn("Found 2 matches.", out)
        self.assertIn("Writing replaced data to file " + self.path("in.txt"), out)
        self.assertIn("Text sorted in ascending natural order", out)
        self.assertEqual(self.read("in.txt"), BOM + b"a10\r\na2\r\n")
        # The variable went to a file byte for byte: no final line break, nothing else.
        self.assertEqual(self.read("out.txt"), b"a2\r\na10")
        self.assertRegex(out, r"Variable Shown set to: \[a2\n[^\n]*\]  a10\]\n")  # a line of the console each

    # (search, options, expected count) against one fixed text.
    TEXT = "Cat cat concat\r\ncat\r\nDOG dog. (dog) dogs\r\nx*y x?y xay\r\n"
    KINDS = [
        ("cat", {}, 3),
        ("cat", {"CaseSensitive": False}, 4),
        ("cat", {"WholeWords": True}, 2),
        ("cat", {"WholeWords": True, "CaseSensitive": False}, 3),
        ("cat", {"WholeLinesOnly": True}, 1),
        ("cat", {"WholeWords": True, "WholeLinesOnly": True}, 2),  # the word anchors win
        ("dog", {"WholeWords": True}, 2),
        ("x*y", {}, 1),
        ("x*y", {"MatchWildcards": True}, 1),  # greedy: the whole line
        ("x?y", {"MatchWildcards": True}, 3),
        ("x?y", {}, 1),
        ("(dog)", {}, 1),
        (r"^c\w+$", {"MatchRegExpr": True}, 1),
        (r"do\w", {"MatchRegExpr": True}, 3),
        (r"do\w", {"MatchRegExpr": True, "CaseSensitive": False}, 4),
        (r"\bc\w*t\b", {"MatchRegExpr": True}, 3),
    ]

    def test_search_kinds_and_options(self):
        self.write("t.txt", self.TEXT)
        actions = []
        for i, (search, options, _) in enumerate(self.KINDS):
            actions.append(action(FIND, SourcePath="%FILE%", SearchString=search, TextFindBehaviour="@tfPutIntoVar",
                                  PutCountIntoVar="N%d" % i, **options))
            actions.append(action("action.variable.set", VariableName="Shown", NewValue="case %d=%%N%d%%" % (i, i)))
        code, out, err = self.run_project(actions, ["N%d" % i for i in range(len(self.KINDS))] + ["Shown"],
                                          FILE=self.path("t.txt"))
        self.assertEqual(code, e2e.RC_OK, out + err)
        for i, (search, options, count) in enumerate(self.KINDS):
            self.assertIn("Variable Shown set to: case %d=%d\n" % (i, count), out, (search, options))
        self.assertEqual(self.read("t.txt").decode(), self.TEXT, "a search alone writes nothing")

    def test_first_last_and_literal_whole_match_references(self):
        self.write("t.txt", "ab ab ab")
        cases = [({"MatchType": "@mtFirstOnly"}, "X ab ab", 1), ({"MatchType": "@mtLastOnly"}, "ab ab X", 3),
                 ({"ReplacementText": "$0", "Substitute": True}, "$0 $0 $0", 3),
                 ({"ReplacementText": "<$&>", "Substitute": True, "MatchRegExpr": True}, "<ab> <ab> <ab>", 3)]
        for options, expected, count in cases:
            props = dict(SourcePath="%FILE%", SearchString="ab", ReplacementMode="@trDestinationVariable",
                         DestinationVariable="Out", ReplacementText="X")
            props.update(options)
            code, out, err = self.run_project([action(FIND, **props),
                                               action("action.variable.set", VariableName="Shown", NewValue="=%Out%=")],
                                              ("Out", "Shown"), FILE=self.path("t.txt"))
            self.assertEqual(code, e2e.RC_OK, out + err)
            self.assertIn("Variable Shown set to: =%s=\n" % expected, out, options)
            self.assertIn("Found %d matches." % count if count > 1 else "Found 1 match.", out, options)

    def test_a_variable_searched_and_written_to_a_file_is_utf16(self):
        code, out, err = self.run_project([
            action("action.variable.set", VariableName="Src", NewValue="one two"),
            action(FIND, UseVariable=True, QLVariable="Src", SearchString="two", ReplacementText="2",
                   ReplacementMode="@trDestinationFile", DestinationFile="%OUT%")], ("Src",), OUT=self.path("o.txt"))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertEqual(self.read("o.txt"), "one 2".encode("utf-16-le"))

    def test_no_match_copies_to_the_destination_and_leaves_the_source(self):
        self.write("t.txt", b"caf\xc3\xa9\n")
        code, out, err = self.run_project([
            action(FIND, SourcePath="%FILE%", SearchString="zzz", ReplacementMode="@trDestinationFile",
                   DestinationFile="%OUT%", WriteBOM=True)], FILE=self.path("t.txt"), OUT=self.path("o.txt"))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("No matches were found.", out)
        self.assertEqual(self.read("o.txt"), BOM + b"caf\xc3\xa9\n")

    def test_a_file_of_many_blocks_is_replaced_whole_in_its_encoding(self):
        # The replaced text is encoded block by block on the way out: nothing lost or split where
        # one block ends, in an encoding of one byte or of several per character.
        text = "".join("zeile %d \u00e9t\u00e9 \U0001F600 nummer %d\r\n" % (i, i * 7) for i in range(90000))
        expected = re.sub(r"nummer (\d+)", r"no <\1>", text)
        for name, encode, mark in (("utf-8", lambda t: t.encode("utf-8"), BOM),
                                   ("utf-16", lambda t: t.encode("utf-16-le"), b"\xff\xfe")):
            with self.subTest(name):
                self.write("big.txt", mark + encode(text))
                code, out, err = self.run_project([
                    action(FIND, SourcePath="%FILE%", SearchString=r"nummer (\d+)", MatchRegExpr=True,
                           ReplacementMode="@trOriginalFile", ReplacementText="no <$1>", Substitute=True)],
                    FILE=self.path("big.txt"))
                self.assertEqual(code, e2e.RC_OK, out + err)
                self.assertIn("Found 90000 matches.", out)
                self.assertEqual(self.read("big.txt"), mark + encode(expected))

    def test_a_file_read_in_pieces_keeps_the_characters_at_their_ends_and_its_encoding(self):
        # Without a mark the bytes are decoded a megabyte at a time: a character across the cut,
        # and bytes that are not UTF-8 only after the first piece (the code page, in and out).
        cut = 1 << 20
        for name, body in (("cut character", b"a" * (cut - 2) + "\U0001F600 nummer 5 \u00e9".encode("utf-8")),
                           ("code page late", b"a" * (cut + 10) + b"caf\xe9 nummer 5")):
            with self.subTest(name):
                self.write("big.txt", body)
                code, out, err = self.run_project([
                    action(FIND, SourcePath="%FILE%", SearchString=r"nummer (\d+)", MatchRegExpr=True,
                           ReplacementMode="@trOriginalFile", ReplacementText="no <$1>", Substitute=True)],
                    FILE=self.path("big.txt"))
                self.assertEqual(code, e2e.RC_OK, out + err)
                self.assertEqual(self.read("big.txt"), body.replace(b"nummer 5", b"no <5>"))

    def test_a_file_of_several_line_blocks_gives_what_the_whole_text_gives(self):
        # A file of some megabytes is searched a block of lines at a time where every match keeps
        # to its line, and whole where one may not: both as Python's whole-text search has it.
        lines = ["zeile %d \u00e9t\u00e9 nummer %d\r\n" % (i, i * 7) for i in range(150000)]
        text = "".join(lines)
        late = len("".join(lines[:120000]))  # an offset well after the first megabyte
        cases = [
            ("first only", dict(SearchString=r"nummer (8400\d+)", MatchType="@mtFirstOnly"),
             re.sub(r"nummer (8400\d+)", r"<\1>", text, count=1)),
            ("last only", dict(SearchString=r"nummer (\d+)", MatchType="@mtLastOnly"),
             text[:text.rindex("nummer")] + re.sub(r"nummer (\d+)", r"<\1>", text[text.rindex("nummer"):])),
            ("across a line break", dict(SearchString=r"nummer (\d+)\r\nzeile"),
             re.sub(r"nummer (\d+)\r\nzeile", r"<\1>", text)),
            ("anchored in lines", dict(SearchString=r"^zeile (\d+)0 "),
             re.sub(r"^zeile (\d+)0 ", r"<\1>", text, flags=re.M)),
        ]
        for name, settings, expected in cases:
            with self.subTest(name):
                self.write("big.txt", text.encode("utf-8"))
                code, out, err = self.run_project([
                    action(FIND, SourcePath="%FILE%", MatchRegExpr=True, ReplacementMode="@trOriginalFile",
                           ReplacementText="<$1>", Substitute=True, **settings)], FILE=self.path("big.txt"))
                self.assertEqual(code, e2e.RC_OK, out + err)
                self.assertEqual(self.read("big.txt").decode("utf-8"), expected)
        self.write("big.txt", text.encode("utf-8"))
        code, out, err = self.run_project([
            action(FIND, scripts=[("OnFindText", 'ReplaceText = FoundText + "@" + Offset;')], language="JavaScript",
                   SourcePath="%FILE%", SearchString="zeile 120000 ", ReplacementMode="@trDestinationFile",
                   DestinationFile="%OUT%", ReplacementText="-")], FILE=self.path("big.txt"), OUT=self.path("o.txt"))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Found 1 match.", out)
        self.assertEqual(self.read("o.txt").decode("utf-8"),
                         text.replace("zeile 120000 ", "zeile 120000 @%d" % late))

    def test_a_script_without_an_engine_fails_the_action_and_writes_nothing(self):
        self.write("t.txt", "ab")
        code, out, _ = self.run_project([
            action(FIND, scripts=[("OnFindText", "ReplaceText = 'x'")], language="PowerShell", SourcePath="%FILE%",
                   SearchString="ab",
                   ReplacementMode="@trOriginalFile", ReplacementText="cd")], FILE=self.path("t.txt"))
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assertIn("No script engine registered for language : PowerShell", out)
        self.assertIn("An internal error occurred parsing the input string : OnFindText failed.", out)
        self.assertEqual(self.read("t.txt"), b"ab")

    # Per language: OnFindText rewrites the replacement from the match, OnMatchGroup logs each group.
    MATCH_SCRIPTS = {
        "JavaScript": ('ReplaceText = FoundText.toUpperCase() + Count + "@" + Offset;',
                       'WScript.SendLogMessage("group " + MatchIndex + "." + GroupIndex + "=" + Text);'),
        "VBScript": ('ReplaceText = UCase(FoundText) & Count & "@" & Offset',
                     'WScript.SendLogMessage "group " & MatchIndex & "." & GroupIndex & "=" & Text'),
        "Python": ('ReplaceText = FoundText.upper() + str(Count) + "@" + str(Offset)',
                   'print("group %d.%d=%s" % (MatchIndex, GroupIndex, Text))'),
    }

    def test_match_scripts_in_each_engine_change_the_replacement_and_see_every_group(self):
        for language, (found, group) in self.MATCH_SCRIPTS.items():
            with self.subTest(language=language):
                code, out, err = self.run_project([
                    action("action.variable.set", VariableName="Src", NewValue="ab xab"),
                    action(FIND, scripts=[("OnFindText", found), ("OnMatchGroup", group)], language=language,
                           UseVariable=True, QLVariable="Src", SearchString="(a)(b)", MatchRegExpr=True,
                           ReplacementMode="@trDestinationVariable", DestinationVariable="Out", ReplacementText="-"),
                    action("action.variable.set", VariableName="Shown", NewValue="=%Out%=")], ("Src", "Out", "Shown"))
                self.assertEqual(code, e2e.RC_OK, out + err)
                self.assertIn("Variable Shown set to: =AB1@0 xAB2@4=\n", out)
                for line in ("group 1.0=ab", "group 1.1=a", "group 1.2=b", "group 2.0=ab", "group 2.2=b"):
                    self.assertIn(line, out)

    def test_a_failing_match_script_fails_the_action_and_writes_nothing(self):
        self.write("t.txt", "ab")
        fails = {"JavaScript": 'throw new Error("refused");', "VBScript": "Err.Raise 5", "Python": "raise ValueError('refused')"}
        for language, script in fails.items():
            with self.subTest(language=language):
                code, out, _ = self.run_project([
                    action(FIND, scripts=[("OnFindText", script)], language=language, SourcePath="%FILE%",
                           SearchString="ab", ReplacementMode="@trOriginalFile", ReplacementText="cd")],
                    FILE=self.path("t.txt"))
                self.assertEqual(code, e2e.RC_RUNFAILED, out)
                self.assertIn("An internal error occurred parsing the input string : OnFindText failed.", out)
                self.assertEqual(self.read("t.txt"), b"ab")

    def test_fail_on_count_and_settings_that_do_not_go_together(self):
        self.write("t.txt", "ab ab")
        cases = [
            (dict(SourcePath="%FILE%", SearchString="ab", TextFindBehaviour="@tfFailOnLess", FailMatchCount=3),
             "Failing due to insufficient matches."),
            (dict(SourcePath="%FILE%", SearchString="ab", TextFindBehaviour="@tfFailOnMore"),
             "Failing due to too many matches."),
            (dict(UseVariable=True, UseFileSet=True, QLVariable="X"),
             'Error: Both "Use Variable" and "Use FileSet" are enabled.'),
            (dict(UseFileSet=True, FileSetName="none", ReplacementMode="@trDestinationVariable"),
             "output to a single destination variable. Invalid combination."),
            (dict(UseFileSet=True, FileSetName="none", SearchString="a"), "FileSet none not found."),
            (dict(SourcePath="%FILE%", SearchString=""), "Search string is blank"),
        ]
        for props, message in cases:
            code, out, _ = self.run_project([action(FIND, **props)], FILE=self.path("t.txt"))
            self.assertEqual(code, e2e.RC_RUNFAILED, out)
            self.assertIn(message, out)


class BadInput(TextActions):
    def test_a_regular_expression_that_does_not_compile(self):
        self.write("t.txt", "ab")
        code, out, _ = self.run_project([action(FIND, SourcePath="%FILE%", SearchString="a(b", MatchRegExpr=True,
                                                ReplacementMode="@trOriginalFile")], FILE=self.path("t.txt"))
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assertIn("ERROR    [", out)
        self.assertIn("An error occurred:", out)
        self.assertIn("Error in regular expression at offset 3: missing closing parenthesis", out)

    def test_catastrophic_backtracking_is_stopped_with_a_message_and_nothing_is_written(self):
        data = b"a" * (1 << 20) + b"!\n"
        self.write("big.txt", data)
        code, out, _ = self.run_project([action(FIND, SourcePath="%FILE%", SearchString="(a+)+$", MatchRegExpr=True,
                                                ReplacementMode="@trOriginalFile", ReplacementText="x")],
                                        FILE=self.path("big.txt"))
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assertIn("The search was stopped at its match limit", out)
        self.assertEqual(self.read("big.txt"), data)

    def test_a_file_set_with_one_unreadable_file_fails_there(self):
        names = ["f%05d.txt" % i for i in range(10000)]
        for name in names:
            self.write("tree/" + name, "old")
        bad = names[100]  # early, so that few files are rewritten before it
        self.write("tree/" + bad, BOM + b"old \xff\xfe")  # a mark, then bytes that are no UTF-8
        code, out, _ = self.run_project([
            fileset("texts", "%TREE%"),
            action(FIND, UseFileSet=True, FileSetName="texts", SearchString="old", ReplacementText="new",
                   ReplacementMode="@trOriginalFile", FileSetCountAllMatches=True)], TREE=self.path("tree"))
        self.assertEqual(code, e2e.RC_RUNFAILED, out[-2000:])
        self.assertIn('Cannot read file "%s". Its bytes are not valid UTF-8' % self.path("tree", bad), out)
        self.assertEqual(self.read("tree/" + names[99]), b"new", "files before it stay written")
        self.assertEqual(self.read("tree/" + bad), BOM + b"old \xff\xfe", "the file that fails is untouched")
        self.assertEqual(self.read("tree/" + names[101]), b"old", "files after it are not reached")

    def test_an_unreadable_file_of_a_file_set(self):
        if os.geteuid() == 0:
            self.skipTest("root reads every file")
        self.write("tree/a.txt", "old")
        self.write("tree/b.txt", "old")
        os.chmod(self.path("tree", "b.txt"), 0)
        code, out, _ = self.run_project([fileset("texts", "%TREE%"),
                                         action(FIND, UseFileSet=True, FileSetName="texts", SearchString="old",
                                                ReplacementText="new", ReplacementMode="@trOriginalFile")],
                                        TREE=self.path("tree"))
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assertIn('Cannot open file "%s"' % self.path("tree", "b.txt"), out)
        self.assertEqual(self.read("tree/a.txt"), b"new")


class OlderReplace(TextActions):
    def test_repeat_limit_whole_words_and_case(self):
        self.write("t.txt", "cat cat cat\r\ncat cat\r\n")
        code, out, err = self.run_project([action("action.textfile.replace", Filename="%FILE%", DoReplaceText=True,
                                                  SearchText="cat", ReplaceText="dog", DoRepeat=2)],
                                          FILE=self.path("t.txt"))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("2 matches found, 2 replaced in file : " + self.path("t.txt"), out)
        self.assertEqual(self.read("t.txt"), b"dog dog cat\r\ncat cat\r\n")

        self.write("w.txt", "(cat) cat. cats cat-x\tcat CAT")
        code, out, err = self.run_project([action("action.textfile.replace", Filename="%FILE%", NewFileName="%OUT%",
                                                  DoReplaceText=True, SearchText="CAT", ReplaceText="_",
                                                  WholeWordsOnly=True, CaseSensitive=False)],
                                          FILE=self.path("w.txt"), OUT=self.path("o.txt"))
        self.assertEqual(code, e2e.RC_OK, out + err)
        # A word ends at a separator; a letter, a hyphen or a tab is none.
        self.assertEqual(self.read("o.txt"), b"(_) _. cats cat-x\tcat _")
        self.assertEqual(self.read("w.txt"), b"(cat) cat. cats cat-x\tcat CAT")

    # Per language: OnFindText keeps the second occurrence; OnProcessLine takes over its lines.
    REPLACE_SCRIPTS = {
        "JavaScript": ("DoReplace = Count != 1;", "LineText = LineText.toUpperCase();"),
        "VBScript": ("DoReplace = (Count <> 1)", "LineText = UCase(LineText)"),
        "Python": ("DoReplace = Count != 1", "LineText = LineText.upper()"),
    }

    def test_find_and_line_scripts_in_each_engine(self):
        for language, (found, line) in self.REPLACE_SCRIPTS.items():
            with self.subTest(language=language):
                self.write("t.txt", "cat cat cat\r\nno match\r\n")
                code, out, err = self.run_project([
                    action("action.textfile.replace", scripts=[("OnFindText", found)], language=language,
                           Filename="%FILE%", DoReplaceText=True, SearchText="cat", ReplaceText="dog")],
                    FILE=self.path("t.txt"))
                self.assertEqual(code, e2e.RC_OK, out + err)
                self.assertEqual(self.read("t.txt"), b"dog cat dog\r\nno match\r\n")
                self.assertIn("3 matches found, 2 replaced in file : ", out)
                code, out, err = self.run_project([
                    action("action.textfile.replace", scripts=[("OnProcessLine", line)], language=language,
                           Filename="%FILE%", NewFileName="%OUT%", DoReplaceText=True, SearchText="cat",
                           ReplaceText="dog")], FILE=self.path("t.txt"), OUT=self.path("o.txt"))
                self.assertEqual(code, e2e.RC_OK, out + err)
                self.assertEqual(self.read("o.txt"), b"DOG CAT DOG\r\nno match\r\n")

    def test_variables_and_the_regular_expression_pass(self):
        self.write("t.txt", BOM + b"v=%V% 12 34\r\n")
        code, out, err = self.run_project([
            action("action.variable.set", VariableName="V", NewValue="seven"),
            action("action.textfile.replace", Filename="%FILE%", DoReplaceVariables=True, DoReplaceText=True,
                   SearchText=r"\d+", ReplaceText="#", MatchRegularExpression=True, WriteBOM=False)],
            ("V",), FILE=self.path("t.txt"))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertEqual(self.read("t.txt"), b"v=seven # #\r\n")
        self.assertIn("Variables replaced in file : ", out)

    def test_fail_when_too_few_replacements_and_a_search_with_a_line_break(self):
        self.write("t.txt", "abc")
        code, out, _ = self.run_project([action("action.textfile.replace", Filename="%FILE%", DoReplaceText=True,
                                                SearchText="x", FailOnFewReplacements=True)], FILE=self.path("t.txt"))
        self.assertEqual(code, e2e.RC_RUNFAILED)
        self.assertIn("Failing because less than 1 replacements were made.", out)
        code, out, _ = self.run_project([action("action.textfile.replace", Filename="%FILE%", DoReplaceText=True,
                                                SearchText="a\r\nb")], FILE=self.path("t.txt"))
        self.assertEqual(code, e2e.RC_RUNFAILED)
        self.assertIn("Error: Cannot search for text containing CR/LF characters", out)
        code, out, _ = self.run_project([action("action.textfile.replace", Filename="%FILE%")],
                                        FILE=self.path("none.txt"))
        self.assertEqual(code, e2e.RC_RUNFAILED)
        self.assertIn("File does not exist: " + self.path("none.txt"), out)


class ReplaceVariables(TextActions):
    def test_file_in_its_code_page_and_ignored_forms(self):
        # No mark: the ANSI code page, in and out; the percent form is left alone.
        self.write("t.txt", b"caf\xe9 %V% $(V)")
        code, out, err = self.run_project([
            action("action.variable.set", VariableName="V", NewValue="x"),
            action("action.variable.replace", SourceFile="%FILE%", IgnorePercentExpressions=True)],
            ("V",), FILE=self.path("t.txt"))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertEqual(self.read("t.txt"), b"caf\xe9 %V% x")

    def test_unresolved_references_and_missing_variables(self):
        self.write("t.txt", "%NOPE% ok")
        code, out, err = self.run_project([action("action.variable.replace", SourceFile="%FILE%",
                                                  FailOnVariableErrors=False)], FILE=self.path("t.txt"))
        self.assertEqual(code, e2e.RC_OK, out + err)
        code, out, _ = self.run_project([action("action.variable.replace", SourceType="@rfVariable",
                                                SourceVariable="Missing")])
        self.assertEqual(code, e2e.RC_RUNFAILED)
        self.assertIn("Variable not defined: Missing", out)


class SortAndIndex(TextActions):
    def test_sort_orders(self):
        cases = [("@stNatural", True, "a2|a10|B1"), ("@stNatural", False, "B1|a10|a2"),
                 ("@stASCII", True, "a10|a2|B1"), ("@stASCIICaseSensitive", True, "B1|a10|a2")]
        for sort, ascending, expected in cases:
            code, out, err = self.run_project([
                action("action.textlist.sort", SourceText="a10\r\nB1\r\na2\r\n", SortType=sort, Ascending=ascending,
                       OutVariable="Out"),
                action("action.variable.set", VariableName="Shown", NewValue="=%Out%=")], ("Out", "Shown"))
            self.assertEqual(code, e2e.RC_OK, out + err)
            # qlrun prints each line of a message as a line of its own, under the same head.
            shown = r"\n[^\n]*\]  ".join(re.escape(line) for line in ("=%s=" % expected).split("|"))
            self.assertRegex(out, r"Variable Shown set to: " + shown + r"\n", (sort, ascending))

    def test_get_text_at_index(self):
        cases = [("@tlFirst", 0, True, "a"), ("@tlLast", 0, True, "c"), ("@tlIndex", 1, True, "b"),
                 ("@tlIndex", 5, False, "Not text was found at index [5]")]
        for which, index, ok, expected in cases:
            code, out, _ = self.run_project([
                action("action.textlist.getline", SourceText="a,b,c", LineSepType="@tlsCustom", LineToGet=which,
                       LineIndex=index, OutVariable="Out")], ("Out",))
            self.assertEqual(code, e2e.RC_OK if ok else e2e.RC_RUNFAILED, out)
            self.assertIn("position is [%s]" % expected if ok else expected, out)
        code, out, _ = self.run_project([action("action.textlist.getline", SourceText="", ExpandVars=False,
                                                OutVariable="Out")], ("Out",))
        self.assertEqual(code, e2e.RC_RUNFAILED)
        self.assertIn("Unable to read line [First]. No text was provided.", out)


if __name__ == "__main__":
    e2e.main()
