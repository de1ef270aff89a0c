#!/usr/bin/env python3
"""The Delphi package run through qlrun: it loads, scripts see its release constants, and the
installations of a fixture registry become system variables that projects expand."""
import os

import e2e


def hive(root, keys):
    """A registry hive file of the registry layer: keys with their string values."""
    lines = ["Windows Registry Editor Version 5.00", ""]
    for key, values in keys.items():
        lines.append("[%s\\%s]" % (root, key))
        lines += ['"%s"="%s"' % (name, value.replace("\\", "\\\\").replace('"', '\\"')) for name, value in values.items()]
        lines.append("")
    return "\n".join(lines) + "\n"


class DelphiPackage(e2e.PackageTest):
    PACKAGES_USED = ("delphipack",)

    def set_variable(self, name, value, description="show"):
        return e2e.action("action.variable.set", description=description, variablename=name, newvalue=value)

    def test_the_package_loads_and_scripts_see_the_release_constants(self):
        script = ('WScript.SendLogMessage("releases " + cvDelphi3 + " " + cvBCB3 + " " + cvDelphi10_2 + " " + '
                  'cvDelphi13);')
        code, out, err = self.run_project([e2e.action("action.variable.set", scripts=[("BeforeAction", script)],
                                                      description="constants", variablename="V", newvalue="x")],
                                          variables=["V"])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("releases 0 5 25 30", out)

    def test_installed_releases_are_system_variables(self):
        d7, d12 = self.path("Borland", "Delphi7"), self.path("Embarcadero", "Studio", "23.0")
        with open(os.path.join(self.env["QL_MACHINE_DIR"], "HKEY_LOCAL_MACHINE.reg"), "w") as f:
            f.write(hive("HKEY_LOCAL_MACHINE", {
                "Software\\Borland\\Delphi\\7.0": {"RootDir": d7 + "\\"},
                "Software\\Embarcadero\\BDS\\23.0": {"RootDir": d12},
                "Software\\Embarcadero\\BDS\\22.0": {"RootDir": ""},
            }))
        code, out, err = self.run_project(
            [self.set_variable("Root", "%DELPHI7DIR%"), self.set_variable("Brcc", "%DELPHI7_BRCC32%"),
             self.set_variable("X64", "%DELPHI12WIN64_x64%")],
            variables=["Root", "Brcc", "X64"])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Variable Root set to: " + d7, out)
        self.assertIn("Variable Brcc set to: " + d7 + "/bin/brcc32.exe", out)
        self.assertIn("Variable X64 set to: " + d12 + "/bin64/dcc64.exe", out)

    def test_a_registry_without_releases_registers_nothing_and_fails_nothing(self):
        code, out, err = self.run_project([self.set_variable("Root", "[%DELPHI7DIR%]")], variables=["Root"])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn('Variable\\Object "DELPHI7DIR" does not exist!', out)
        self.assertNotIn("delphipack", out + err)


if __name__ == "__main__":
    e2e.main()
