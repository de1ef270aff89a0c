#!/usr/bin/env python3
"""qlrun starting a program as another user: the password checked through a PAM stack of the test's
own (pam_exec with a script that knows one password, under QL_PAM_CONFDIR), the child run with the
user's uid, gid, groups and home; refusals named, the password never shown. The system user
"nobody" is the other user, so nothing on the machine changes. Needs root; skipped otherwise."""
import json
import os
import pwd
import shutil
import unittest

import e2e
from e2e import action

PASSWORD = "s3cret pw"
SCRIPT = "id -u; id -g; id -G; echo HOME=$HOME USER=$USER LOGNAME=$LOGNAME"


@unittest.skipUnless(os.geteuid() == 0, "starting a program as another user needs root, and this test runs as a user")
class RunAsUser(e2e.PackageTest):
    PACKAGES_USED = ()

    def setUp(self):
        super().setUp()
        self.nobody = pwd.getpwnam("nobody")
        pam = self.path("pam")
        os.makedirs(pam)
        check = os.path.join(pam, "check.sh")
        # pam_exec hands the password on standard input, ended by a NUL.
        with open(check, "w") as f:
            f.write('#!/bin/bash\npw=$(tr -d "\\000")\n[ "$PAM_USER" = nobody ] && [ "$pw" = "%s" ]\n' % PASSWORD)
        os.chmod(check, 0o755)
        with open(os.path.join(pam, "quillon8"), "w") as f:
            f.write("auth required pam_exec.so expose_authtok quiet %s\naccount required pam_permit.so\n" % check)
        self.env["QL_PAM_CONFDIR"] = pam

    def run_as(self, user, password, program=None, folder="/"):
        run = action("action.process.execute", ProgramName="/bin/sh", Params='-c "%s"' % SCRIPT, StartInDir=folder,
                     ImpersonateUser=True, ImpersonateUserName=user,
                     # The project keeps the password encrypted; the script gives it in the clear.
                     scripts=[("BeforeAction", "Action.ImpersonateToken = %s;" % json.dumps(password))])
        return self.run_qlrun(self.write_project([run]), "-v", program=program)

    def test_the_child_runs_with_the_users_ids_groups_and_home(self):
        code, out, err = self.run_as("nobody", PASSWORD)
        self.assertEqual(code, e2e.RC_OK, out + err)
        lines = [line.split("]  ", 1)[1] for line in out.splitlines() if "]  " in line]
        n = self.nobody
        self.assertIn(str(n.pw_uid), lines)
        self.assertIn(str(n.pw_gid), lines)
        self.assertIn(" ".join(str(g) for g in sorted(os.getgrouplist("nobody", n.pw_gid))),
                      [" ".join(sorted(line.split(), key=int)) for line in lines if line.replace(" ", "").isdigit()])
        self.assertIn("HOME=%s USER=nobody LOGNAME=nobody" % n.pw_dir, lines)
        self.assertIn("Impersonating User: nobody", out)
        self.assertNotIn(PASSWORD, out + err)

    def test_refusals_name_the_cause_and_start_nothing(self):
        cases = [("nobody", "wrong", "the logon of nobody was refused: "),
                 ("nobody", "", "the logon of nobody was refused: "),
                 ("no-such-user-q8", PASSWORD, "there is no user no-such-user-q8 on this system")]
        for user, password, cause in cases:
            with self.subTest(user=user, password=password):
                code, out, err = self.run_as(user, password)
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn("Failed to execute program /bin/sh -c ", out)
                self.assertIn(" as user %s. Error : %s" % (user, cause), out)
                self.assertNotIn("HOME=/", out)
                if password:
                    self.assertNotIn(password, out + err)

    def test_without_the_privilege_to_change_user(self):
        setpriv = shutil.which("setpriv")
        if not setpriv:
            self.skipTest("setpriv (util-linux) is not installed")
        wrapper = self.path("unprivileged-qlrun")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\nexec %s --bounding-set=-setuid,-setgid -- %s "$@"\n' % (setpriv, e2e.QLRUN))
        os.chmod(wrapper, 0o755)
        code, out, err = self.run_as("nobody", PASSWORD, program=wrapper)
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Error : starting a program as another user needs root or the capabilities CAP_SETUID and "
                      "CAP_SETGID, and this process lacks CAP_SETUID and CAP_SETGID", out)
        self.assertNotIn("HOME=/", out)

    def test_a_working_folder_the_user_may_not_enter(self):
        os.chmod(self.tmp, 0o700)
        code, out, err = self.run_as("nobody", PASSWORD, folder=self.tmp)
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("as user nobody. Error : /bin/sh: Permission denied (to the user, the program or the working "
                      "folder %s)" % self.tmp, out)


if __name__ == "__main__":
    e2e.main()
