#!/usr/bin/env python3
"""qlrun on one small project in each file format: the text form, the XML form and the compressed container.

formats_messages.qlx8 was written by the product's XML writer from formats_messages.qlp8; the compressed
form is made at test time by the project's own "Pack" target (a Save Project action).
"""
import os
import re
import shutil

import e2e

CLOCK = re.compile(r"^\d\d:\d\d:\d\d  ", re.M)


class Formats(e2e.QlrunTest):
    def copy(self, name, target):
        path = os.path.join(self.tmp, target)
        shutil.copyfile(e2e.project(name), path)
        return path

    def pack(self):
        """The compressed form, saved by the text form of the project."""
        source = self.copy("formats_messages.qlp8", "packer.qlp8")
        packed = os.path.join(self.tmp, "messages.qlz8")
        code, out, err = self.run_qlrun(source, "Pack", "--var", "OUT=" + packed)
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Saved project file to " + packed, out)
        with open(packed, "rb") as f:
            self.assertEqual(f.read(2), b"PK")
        return packed

    def messages(self, path):
        code, out, err = self.run_qlrun(path)
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertEqual(err, "")
        self.assert_all_lines_formatted(out)
        # The closing line's duration differs from run to run.
        return re.sub(r" in \d+\.\d\d s,", " in N s,", CLOCK.sub("", out)).replace(path, "<project>")

    def test_each_format_runs_and_prints_the_same_messages(self):
        text = self.messages(self.copy("formats_messages.qlp8", "messages.qlp8"))
        self.assertIn("Variable Shown set to: step 1 of the format suite", text)
        self.assertIn("Variable Shown set to: step 2 of the format suite", text)
        self.assertNotIn("Save a copy", text)
        for path in (self.copy("formats_messages.qlx8", "messages.qlx8"), self.pack()):
            with self.subTest(form=os.path.splitext(path)[1]):
                self.assertEqual(self.messages(path), text)

    def test_a_truncated_container_is_refused(self):
        packed = self.pack()
        with open(packed, "rb") as f:
            whole = f.read()
        for cut in (len(whole) // 2, len(whole) - 10):
            with self.subTest(cut=cut):
                with open(packed, "wb") as f:
                    f.write(whole[:cut])
                code, out, err = self.run_qlrun(packed)
                self.assertEqual(code, e2e.RC_PROJECTLOADERROR, out + err)
                self.assertEqual(out, "")
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertIn(packed, err)
                with open(packed, "rb") as f:
                    self.assertEqual(f.read(), whole[:cut], "the file is left as it was")


if __name__ == "__main__":
    e2e.main()
