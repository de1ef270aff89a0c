#!/usr/bin/env python3
"""The Delphi package run through qlrun: it loads, and scripts see its release constants."""
import e2e


class DelphiPackage(e2e.PackageTest):
    PACKAGES_USED = ("delphipack",)

    def test_the_package_loads_and_scripts_see_the_release_constants(self):
        script = 'WScript.SendLogMessage("releases " + cvDelphi3 + " " + cvBCB3 + " " + cvDelphi10_2 + " " + cvDelphi13);'
        code, out, err = self.run_project([e2e.action("action.variable.set", scripts=[("BeforeAction", script)],
                                                      description="constants", variablename="V", newvalue="x")],
                                          variables=["V"])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("releases 0 5 25 30", out)
        self.assertNotIn("delphipack", err)


if __name__ == "__main__":
    e2e.main()
