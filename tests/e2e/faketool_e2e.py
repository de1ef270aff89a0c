#!/usr/bin/env python3
"""The fake outside tool that package suites run in place of tools Linux lacks: what it records of a
call, what it prints and how it exits, run by qlrun's Execute Program as an action would run it."""
import os
import subprocess

import e2e


class FakeToolTest(e2e.PackageTest):
    def test_a_call_is_recorded_and_played(self):
        tool = e2e.fake_program(self.path("bin"), "compiler.exe", [
            "record calls.jsonl", "env FAKE_MARK",
            "stdout first line", "sleep 20", "stderr warn: \\x41\\c", "create out.bin made", "exit 3"])
        # A response file in UTF-16 with its byte-order mark, as some tools are handed one.
        rsp = self.write("args.rsp", "\ufeff/out:\"a b\"\r\nx\u00e9\r\n".encode("utf-16-le"))
        self.env["FAKE_MARK"] = "m1"
        done = subprocess.run([tool, "/p:OutDir=C:\\Out\\", "@" + rsp, "@missing.rsp"], cwd=self.tmp,
                              env=self.env, capture_output=True, text=True, timeout=30)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (3, "first line\n", "warn: A"))
        self.assertEqual(self.read("out.bin"), b"made")
        [call] = e2e.fake_records(self.path("bin", "calls.jsonl"))
        self.assertEqual(call["argv"], ["/p:OutDir=C:\\Out\\", "@" + rsp, "@missing.rsp"])
        self.assertEqual(call["cwd"], os.path.realpath(self.tmp))
        self.assertEqual(call["env"], {"FAKE_MARK": "m1"})
        self.assertEqual(call["files"], {"@" + rsp: "/out:\"a b\"\r\nx\u00e9\r\n"})

    def test_a_tool_without_a_scenario_says_so(self):
        tool = e2e.fake_program(self.path("bin"), "t", [])
        os.remove(tool + ".scenario")
        done = subprocess.run([tool], cwd=self.tmp, env=self.env, capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, 97)
        self.assertIn("no scenario", done.stderr)


if __name__ == "__main__":
    e2e.main()
