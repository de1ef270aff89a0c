#!/usr/bin/env python3
"""qlgitcred answering real git's credential requests from the encrypted details in the environment."""
import os
import subprocess

import e2e

KEY = "K-gitcred-e2e"
# The core's Blowfish encryption (TCryptoUtils::EncryptStringWithKey, algorithm 0) under KEY.
DETAILS = {
    "builduser:s3cret-password-123": "vE/0bPGNVvybFNXofNe3iXh6xFJlDqmfIahq+HE=",
    "short:secret": "raEA24mNbK3nkWJc",
    "a-user-name-without-any-colon": "vxFqkfGuDuNviYUBdKANtA1jYanus3obNsCsYCQ=",
}
REQUEST = "protocol=https\nhost=example.org\n\n"


class GitCredentialHelper(e2e.QlrunTest):
    def setUp(self):
        # Private folders (git's own configuration among them) and no system-wide git settings.
        super().setUp()
        self.helper = os.path.abspath(os.path.join(e2e.BUILD, "bin", "qlgitcred"))
        for name in [n for n in self.env if n.startswith("GIT_") or n.endswith("ASKPASS")] + ["*ql_git_details*",
                                                                                             "QL_GIT_DETAILS"]:
            self.env.pop(name, None)
        self.env.update({"GIT_CONFIG_NOSYSTEM": "1", "GIT_TERMINAL_PROMPT": "0", "LANG": "C.UTF-8"})

    def helper_run(self, *args, details=None, stdin=REQUEST, env=None):
        run_env = dict(self.env, **(env or {}))
        if details is not None:
            run_env["*ql_git_details*"] = DETAILS[details]
        done = subprocess.run([self.helper, *args], input=stdin.encode() if isinstance(stdin, str) else stdin,
                              env=run_env, capture_output=True, timeout=30)
        return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")

    def git_fill(self, helper_args, details):
        # git runs "!cmd" helpers through the shell; `env` sets the variable whose name a shell cannot.
        helper = "!env '*ql_git_details*=%s' %s %s" % (DETAILS[details], self.helper, helper_args)
        done = subprocess.run(["git", "-c", "credential.helper=" + helper, "credential", "fill"],
                              input=REQUEST.encode(), env=self.env, capture_output=True, timeout=30, cwd=self.tmp)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def key_file(self, mode):
        path = os.path.join(self.tmp, "key-%o" % mode)
        with open(path, "w") as f:
            f.write(KEY + "\n")
        os.chmod(path, mode)
        return path

    def test_git_takes_the_credentials_with_the_key_on_the_command_line_or_in_a_private_file(self):
        for args in ("--key " + KEY, "--keyfile " + self.key_file(0o600)):
            code, out, err = self.git_fill(args, "builduser:s3cret-password-123")
            self.assertEqual(code, 0, err)
            self.assertIn("username=builduser\n", out)
            self.assertIn("password=s3cret-password-123\n", out)

    def test_git_through_dash_reaches_the_details_under_their_shell_name(self):
        # git starts a helper that has arguments through /bin/sh; dash drops "*ql_git_details*"
        # from the environment, so the README's set-up gives the details as QL_GIT_DETAILS too.
        if os.path.basename(os.path.realpath("/bin/sh")) != "dash":
            self.skipTest("/bin/sh is not dash")
        cipher = DETAILS["builduser:s3cret-password-123"]
        helper = "!%s --keyenv GITCRED_KEY" % self.helper

        def fill(**variables):
            done = subprocess.run(["git", "-c", "credential.helper=" + helper, "credential", "fill"],
                                  input=REQUEST.encode(), env=dict(self.env, GITCRED_KEY=KEY, **variables),
                                  capture_output=True, timeout=30, cwd=self.tmp)
            return done.returncode, done.stdout.decode(), done.stderr.decode()

        for variables in ({"QL_GIT_DETAILS": cipher}, {"QL_GIT_DETAILS": cipher, "*ql_git_details*": cipher}):
            with self.subTest(sorted(variables)):
                code, out, err = fill(**variables)
                self.assertEqual(code, 0, err)
                self.assertIn("username=builduser\n", out)
                self.assertIn("password=s3cret-password-123\n", out)
        # The first name alone never reaches the helper through dash: git gets no answer.
        code, out, err = fill(**{"*ql_git_details*": cipher})
        self.assertNotEqual(code, 0, out)
        self.assertNotIn("password=", out)

    def test_the_key_may_come_from_an_environment_variable(self):
        code, out, err = self.helper_run("get", "--keyenv", "GITCRED_KEY", details="builduser:s3cret-password-123",
                                         env={"GITCRED_KEY": KEY})
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, "username=builduser\npassword=s3cret-password-123\nquit=true\n")

    def test_answers_without_credentials(self):
        # Too short to count, or no variable at all: quit=true alone; nothing of the request comes back.
        for details in ("short:secret", None):
            code, out, err = self.helper_run("get", "--key", KEY, details=details,
                                             stdin="protocol=https\nhost=example.org\nusername=u\npassword=p\n\n")
            self.assertEqual((code, err), (0, ""))
            self.assertEqual(out, "quit=true\n")
        code, out, err = self.helper_run("get", "--key", KEY, details="a-user-name-without-any-colon",
                                         stdin="host=h\npassword=asked\n\n")
        self.assertEqual(out, "username=a-user-name-without-any-colon\nquit=true\n")

    def test_failures_go_to_stderr_and_leave_stdout_empty(self):
        cases = [
            # (arguments, details, exit code, text on stderr)
            (("store", "--key", KEY), "builduser:s3cret-password-123", 2, None),
            (("GET", "--key", KEY), "builduser:s3cret-password-123", 2, None),
            (("get",), None, 1, "CommandLine : Required option [key] was not specified"),
            (("--key", KEY), None, 1, "CommandLine : "),
            (("get", "--key", "the wrong key"), "builduser:s3cret-password-123", 3, "could not be decrypted"),
            (("get", "--keyfile", self.key_file(0o644)), "builduser:s3cret-password-123", 3, "(mode 0644)"),
            (("get", "--keyfile", os.path.join(self.tmp, "missing")), None, 3, "Cannot open the key file"),
            (("get", "--keyenv", "UNSET_KEY_VARIABLE"), None, 3, "UNSET_KEY_VARIABLE"),
        ]
        for args, details, expected, text in cases:
            code, out, err = self.helper_run(*args, details=details)
            self.assertEqual(code, expected, (args, err))
            self.assertEqual(out, "", args)
            if text:
                self.assertIn(text, err)
            else:  # an operation other than "get": nothing read, nothing written anywhere
                self.assertEqual(err, "", args)
            for secret in ("s3cret", KEY):
                self.assertNotIn(secret, err)

    def test_a_request_past_64_kib_or_an_unreadable_input_fails_with_exit_1(self):
        limit = 64 * 1024
        code, out, _ = self.helper_run("get", "--key", KEY, stdin=bytes(range(256)) * (limit // 256))
        self.assertEqual((code, out), (0, "quit=true\n"))  # odd bytes, but within the bound
        for big in ("host=h\n" + "x" * limit + "\n\n", "host=" + "x" * (1 << 20)):
            code, out, err = self.helper_run("get", "--key", KEY, stdin=big)
            self.assertEqual((code, out), (1, ""))
            self.assertIn("qlgitcred: The request is longer than 65536 bytes", err)
            self.assertLess(len(err), 200)  # nothing of the request is echoed
        folder = os.open(self.tmp, os.O_RDONLY | os.O_DIRECTORY)  # as standard input: every read fails
        try:
            done = subprocess.run([self.helper, "get", "--key", KEY], stdin=folder, env=self.env,
                                  capture_output=True, timeout=30)
        finally:
            os.close(folder)
        self.assertEqual((done.returncode, done.stdout), (1, b""))
        self.assertIn(b"qlgitcred: Cannot read the request from standard input: ", done.stderr)

    def test_a_private_key_file_in_a_folder_others_may_write_is_refused(self):
        shared = os.path.join(self.tmp, "shared")
        os.makedirs(shared)
        os.chmod(shared, 0o777)
        path = os.path.join(shared, "key")
        with open(path, "w") as f:
            f.write(KEY + "\n")
        os.chmod(path, 0o600)
        code, out, err = self.helper_run("get", "--keyfile", path, details="builduser:s3cret-password-123")
        self.assertEqual((code, out), (3, ""))
        self.assertIn("The key file %s may be read by others (mode 0777)" % path, err)
        # A sticky folder (as /tmp is) lets nobody else replace the file: it is taken.
        os.chmod(shared, 0o1777)
        code, out, err = self.helper_run("get", "--keyfile", path, details="builduser:s3cret-password-123")
        self.assertEqual(code, 0, err)
        self.assertIn("username=builduser\n", out)


if __name__ == "__main__":
    e2e.main()
