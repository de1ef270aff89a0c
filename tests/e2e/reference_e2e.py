#!/usr/bin/env python3
"""docs/actions.md's required marks against the action types' own checks, through qlrun: for every
type, an action with its required properties given passes as far as they go, an empty required
property adds an error at its block, and emptying a text property that is not marked (one with a
default of its own) adds none. One project holds every type; qlrun's check before the build prints
each error at the line of its block, and nothing runs."""
import os
import re
from collections import defaultdict

import e2e

RC_VALIDATIONERROR = 11
ROW = re.compile(r"^\| `([a-z0-9]+)` \| ([^|]*) \| (required)? ?\| ([^|]*) \| ([^|]*) \|", re.M)
# Types whose value is text: an empty value means something for them.
TEXT_TYPES = {"string", "TStrings", "TVariableName", "TFileName"}
PLAIN_ID = re.compile(r"^action\.[a-z0-9.\-]+$")


def reference():
    """type id -> [(property, type, required, default)] as docs/actions.md lists them."""
    with open(os.path.join(e2e.SOURCE, "docs", "actions.md"), encoding="utf-8") as f:
        text = f.read()
    types = {}
    for section in re.split(r"^## ", text, flags=re.M)[1:]:
        type_id = section.split("\n", 1)[0].strip()
        types[type_id] = [(name, kind.strip(), bool(req), default.strip().strip("`"))
                          for name, kind, req, default, values in ROW.findall(section)]
    return types


def value_line(name, value):
    return '        %s = "%s"\n' % (name, value)


class RequiredMarks(e2e.PackageTest):
    PACKAGES_USED = ("filepack", "dotnetpack", "delphipack", "svnpack", "discpack", "javapack", "helpauthpack",
                     "pdfpack", "propack")

    def test_required_marks_agree_with_each_types_check(self):
        types = reference()
        self.assertIn(("workfolder", True), [(p[0], p[2]) for p in types["action.svn.checkout"]])
        blocks, cases = [], []  # cases: (type, property or None, expectation)
        for type_id, props in sorted(types.items()):
            if not PLAIN_ID.match(type_id):
                continue
            required = [name for name, _, req, _ in props if req]
            emptied = [name for name, kind, req, default in props
                       if not req and kind in TEXT_TYPES and default and name not in ("description", "actionlogtitle")]
            for prop, expect in [(None, "base")] + [(p, "fails") for p in required] + [(p, "passes") for p in emptied]:
                lines = "".join(value_line(name, "" if name == prop else "x") for name in required)
                if prop in emptied:
                    lines += value_line(prop, "")
                blocks.append("      %s\n      begin\n%s      end\n" % (type_id, lines))
                cases.append((type_id, prop, expect))
        path = self.path("every.qlp8")
        text = ("project\nbegin\n  name = Every\n  target\n  begin\n    name = Default\n    rootaction\n    begin\n"
                + "".join(blocks) + "    end\n  end\nend\n")
        with open(path, "w") as f:
            f.write(text)
        # The line each block starts at.
        starts = [number for number, line in enumerate(text.splitlines(), 1)
                  if re.match(r"^      [a-z]", line) and line.strip() not in ("begin", "end")]
        self.assertEqual(len(starts), len(cases))
        code, out, err = self.run_qlrun("--allow-unknown", path)
        self.assertEqual(code, RC_VALIDATIONERROR, out + err)
        errors = defaultdict(set)
        for line_no, message in re.findall(r"^%s:(\d+):\d+: (.*)$" % re.escape(path), out + err, re.M):
            errors[int(line_no)].add(message)
        base = {}
        wrong = []
        for start, (type_id, prop, expect) in zip(starts, cases):
            found = errors.get(start, set())
            if expect == "base":
                base[type_id] = found
            elif expect == "fails" and not found - base[type_id]:
                wrong.append("%s: %s is marked required, but its check passes it empty" % (type_id, prop))
            elif expect == "passes" and found - base[type_id]:
                wrong.append("%s: %s is not marked, but its check refuses it empty: %s"
                             % (type_id, prop, sorted(found - base[type_id])))
        self.assertEqual(wrong, [])


if __name__ == "__main__":
    e2e.main()
