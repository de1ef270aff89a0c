#!/usr/bin/env python3
"""Action-definition packages as qlrun loads them: a package dropped into the machine's
"ActionPackages" folder is listed disabled; enabled, it loads, and a second package declaring one
of its action ids is refused with the duplicate warning; a package of a newer version and a
broken one are reported while the rest still load."""
import configparser
import os
import shutil

import e2e


def fixture(name):
    return os.path.join(e2e.SOURCE, "tests", "fixtures", "custompackages", name)


class CustomPackages(e2e.QlrunTest):
    def setUp(self):
        super().setUp()
        self.folder = os.path.join(self.env["QL_MACHINE_DIR"], "ActionPackages")
        os.makedirs(self.folder)

    def drop(self, *names):
        for name in names:
            shutil.copy(fixture(name), os.path.join(self.folder, name))
        return [os.path.join(self.folder, name) for name in names]

    def ini(self, which):
        parser = configparser.ConfigParser(delimiters=("=",), interpolation=None)
        parser.optionxform = str
        path = os.path.join(self.env["QL_MACHINE_DIR" if which == "machine" else "QL_USER_DIR"], "Quillon8.ini")
        if os.path.exists(path):
            parser.read(path, encoding="utf-8-sig")
        return parser

    def section(self, which, name):
        parser = self.ini(which)
        return dict(parser[name]) if parser.has_section(name) else {}

    def run_hello(self, *extra):
        code, out, err = self.run_qlrun(*extra, e2e.example("hello.qlp8"))
        self.assertEqual(code, e2e.RC_OK, out + err)
        return err

    def test_a_dropped_package_is_listed_disabled_until_enabled(self):
        tools, = self.drop("tools.qlap")
        err = self.run_hello("--verbose")
        self.assertEqual(self.section("machine", "KnownPackages"), {tools: "Team Tools"})
        self.assertEqual(list(self.section("user", "DisabledPackages")), ["tools.qlap"])
        self.assertIn("Loading new package from " + tools, err)
        self.assertNotIn("Loading : " + tools, err)  # listed, not loaded

        # A second run changes nothing; once enabled, the package loads.
        self.run_hello()
        self.assertEqual(self.section("machine", "KnownPackages"), {tools: "Team Tools"})
        self.enable_all()
        err = self.run_hello("--verbose")
        self.assertIn("Loading : " + tools, err)

    def enable_all(self):
        user = self.ini("user")
        user.remove_section("DisabledPackages")
        with open(os.path.join(self.env["QL_USER_DIR"], "Quillon8.ini"), "w", encoding="utf-8-sig") as f:
            user.write(f, space_around_delimiters=False)

    def test_a_second_package_with_a_loaded_action_id_is_refused(self):
        tools, copy = self.drop("tools.qlap", "copy.qlap")
        self.run_hello()
        self.enable_all()
        err = self.run_hello()
        warnings = [line for line in err.splitlines() if "contains actions which are already loaded" in line]
        self.assertEqual(len(warnings), 1, err)
        # The package listed second is the one refused, whichever the folder listed first.
        known = list(self.section("machine", "KnownPackages"))
        self.assertEqual(sorted(known), sorted([tools, copy]))
        self.assertIn("WARNING : " + known[1] + " (", warnings[0])
        self.assertIn("Tools -> Package Manager", warnings[0])

    def test_newer_and_broken_packages_are_reported_and_the_rest_load(self):
        tools, future, broken = self.drop("tools.qlap", "future.qlap", "broken.qlap")
        err = self.run_hello()
        self.assertIn("Package " + future + " : Invalid Action Package Version: 81", err)
        self.assertIn("Package " + broken + " : ", err)
        # Only the package that read is listed.
        self.assertEqual(self.section("machine", "KnownPackages"), {tools: "Team Tools"})

    def test_a_listed_package_that_is_gone_is_dropped_from_the_list(self):
        tools, = self.drop("tools.qlap")
        self.run_hello()
        self.enable_all()
        os.remove(tools)
        err = self.run_hello()
        self.assertIn("WARNING : Package file " + tools + " not found. This package has been removed from the "
                      "Package Manager.", err)
        self.assertEqual(self.section("machine", "KnownPackages"), {})

    def test_an_unreadable_folder_leaves_the_build_alone(self):
        if os.geteuid() == 0:
            self.skipTest("root reads every folder")
        self.drop("tools.qlap")
        os.chmod(self.folder, 0)
        try:
            err = self.run_hello()
        finally:
            os.chmod(self.folder, 0o755)
        self.assertIn("WARNING : Package folder " + self.folder + "/ cannot be read.", err)


if __name__ == "__main__":
    e2e.main()
