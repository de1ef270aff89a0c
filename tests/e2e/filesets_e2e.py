#!/usr/bin/env python3
"""qlrun on a project that defines a file set over a tree, loops over its files and sets variables."""
import os
import re

import e2e


class FileSetLoop(e2e.QlrunTest):
    def make_tree(self):
        tree = os.path.join(self.tmp, "tree")
        files = {"a.txt": "one", "sub/b.txt": "two!", "sub/deeper/c.txt": "", "with blank.txt": "x",
                 "skip-me.txt": "excluded", "notes.md": "not a text", "sub/other.txt.bak": "no"}
        for name, content in files.items():
            path = os.path.join(tree, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(content)
        # A folder whose name matches the pattern is not a file.
        os.makedirs(os.path.join(tree, "folder.txt"))
        chosen = ["a.txt", "sub/b.txt", "sub/deeper/c.txt", "with blank.txt"]
        return tree, [(os.path.join(tree, name), len(files[name])) for name in chosen]

    def test_every_file_of_the_set_is_listed_and_visited_once(self):
        tree, expected = self.make_tree()
        before = sorted(os.walk(tree))
        code, out, err = self.run_qlrun(e2e.project("filesets_loop.qlp8"), "--var", "TREE=" + tree)
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertEqual(err, "")
        self.assert_all_lines_formatted(out)
        # The listing is one message: each of its lines is a line on the console, under the same head.
        listing = r"[^\n]+\n[^\n]*\]  ".join(re.escape("%s, Size:%d, Date:" % (path, size)) for path, size in expected)
        self.assertRegex(out, listing + r"[^\n]+\n")
        self.assertIn("FileSet texts defined.", out)
        self.assertIn("Pushed: 4 items", out)
        visited = re.findall(r"\[Take one\]  Variable Name set to: (.*)$", out, re.M)
        self.assertEqual(visited, [path for path, _ in expected])
        self.assertIn("Variable Summary set to: tally ++++\n", out)
        self.assertEqual(sorted(os.walk(tree)), before, "the tree is left as it was")

    def test_a_base_folder_that_does_not_exist_gives_an_empty_set_and_no_iteration(self):
        # A folder that cannot be searched yields no entries; it is not an error of the set.
        missing = os.path.join(self.tmp, "no-such-tree")
        code, out, err = self.run_qlrun(e2e.project("filesets_loop.qlp8"), "--var", "TREE=" + missing)
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Fileset Base directory is : " + missing, out)
        self.assertIn("No files found", out)
        self.assertIn("Stack/Queue is empty.", out)
        self.assertNotIn("[Take one]", out)
        self.assertIn("Variable Summary set to: tally \n", out)
        self.assertFalse(os.path.exists(missing))

if __name__ == "__main__":
    e2e.main()
