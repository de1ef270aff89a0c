#!/usr/bin/env python3
"""A credential stored by one qlrun and read back by another, in a throw-away Secret Service.

Outside such a service the suite runs itself again under scripts/with-keyring.sh (a private D-Bus
session with an unlocked gnome-keyring); where none can be started it skips, saying why.
"""
import os
import sys

import e2e

# Blanks, quotes and characters that expressions and shells treat specially.
SECRET = "hunter2 \"quoted\" & 'single' $HOME ;| caf\u00e9"


def in_test_service():
    return os.environ.get("QL_TEST_SECRET_SERVICE") == "1"


class Credentials(e2e.QlrunTest):
    def setUp(self):
        if not in_test_service():
            self.skipTest("no throw-away Secret Service could be started (dbus-run-session, gnome-keyring-daemon)")
        super().setUp()
        self.app = "ql-e2e/%d/%s" % (os.getpid(), self.id().rsplit(".", 1)[-1])
        self.outputs = []

    def tearDown(self):
        if hasattr(self, "app"):
            self.qlrun("Forget")
            super().tearDown()

    def qlrun(self, *targets):
        code, out, err = self.run_qlrun("--verbose", e2e.project("credentials_store.qlp8"), *targets,
                                        "--var", "APP=" + self.app, "--var", "SECRET=" + SECRET)
        self.outputs.append(out + err)
        return code, out, err

    def test_a_secret_written_by_one_run_is_read_by_the_next_and_never_shown(self):
        code, out, err = self.qlrun("Write")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Wrote credentials for [%s] to credential manager" % self.app, out)

        code, out, err = self.qlrun()
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("[Read the secret]  Credential retrevied : " + self.app, out)
        # The project compares the secrets in a sealed (encrypted) form: the comparison logs its values.
        self.assertNotIn("is not a password variable", out)
        self.assertIn("Variable Outcome set to: read back for builder", out)

        code, out, err = self.qlrun("Forget")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Deleted credentials for [%s] from credential manager" % self.app, out)
        code, out, err = self.qlrun()
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertNotIn("Variable Outcome set to", out)

        for output in self.outputs:
            for part in ("hunter2", "quoted", "single", "caf\u00e9"):
                self.assertNotIn(part, output)


if __name__ == "__main__":
    if not in_test_service() and not os.environ.get("QL_E2E_KEYRING_TRIED"):
        os.environ["QL_E2E_KEYRING_TRIED"] = "1"
        script = os.path.join(sys.argv[2], "scripts", "with-keyring.sh")
        os.execv(script, [script, sys.executable, *sys.argv])
    e2e.main()
