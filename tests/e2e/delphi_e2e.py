#!/usr/bin/env python3
"""The Delphi package run through qlrun: it loads, scripts see its release constants, the
installations of a fixture registry become system variables that projects expand, and the Build
Delphi action compiles against fake compilers found through that registry."""
import os
import shutil
import subprocess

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
                  'cvDelphi13 + " options " + mfDetailed + " " + fa8 + " " + loGenerateCPlusObj);')
        code, out, err = self.run_project([e2e.action("action.variable.set", scripts=[("BeforeAction", script)],
                                                      description="constants", variablename="V", newvalue="x")],
                                          variables=["V"])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("releases 0 5 25 30 options 3 3 2", out)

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


BUILD = "action.delphi.build"

# An XE2-style project: the Release configuration for Win32 holds version 2.3.4.5.
DPROJ = """<?xml version="1.0" encoding="utf-8"?>
<Project xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
    <PropertyGroup Condition="'$(Config)'=='Release' or '$(Cfg_2)'!=''">
        <Cfg_2>true</Cfg_2>
        <CfgParent>Base</CfgParent>
        <Base>true</Base>
    </PropertyGroup>
    <PropertyGroup Condition="'$(Cfg_2_Win32)'!=''">
        <VerInfo_MajorVer>2</VerInfo_MajorVer>
        <VerInfo_MinorVer>3</VerInfo_MinorVer>
        <VerInfo_Release>4</VerInfo_Release>
        <VerInfo_Build>5</VerInfo_Build>
        <VerInfo_IncludeVerInfo>true</VerInfo_IncludeVerInfo>
        <VerInfo_Keys>CompanyName=Co;FileVersion=2.3.4.5;ProductVersion=2.3</VerInfo_Keys>
    </PropertyGroup>
    <ItemGroup>
        <BuildConfiguration Include="Base"><Key>Base</Key></BuildConfiguration>
        <BuildConfiguration Include="Release"><Key>Cfg_2</Key><CfgParent>Base</CfgParent></BuildConfiguration>
    </ItemGroup>
    <ProjectExtensions><Borland.Personality>Delphi.Personality.12</Borland.Personality></ProjectExtensions>
</Project>
"""


def options(**props):
    """The action's option set as its child block."""
    lines = ["        delphi.compileroptions", "        begin"]
    lines += ["          %s = %s" % (k.lower(), e2e.quote(v)) for k, v in props.items()]
    return "\n".join(lines + ["        end"])


class DelphiCompile(e2e.PackageTest):
    """Releases installed under one folder each; their compilers are the fake tool."""
    PACKAGES_USED = ("delphipack",)

    def setUp(self):
        super().setUp()
        self.xe2, self.d12, self.d5 = self.path("xe2"), self.path("d12"), self.path("d5")
        with open(os.path.join(self.env["QL_MACHINE_DIR"], "HKEY_LOCAL_MACHINE.reg"), "w") as f:
            f.write(hive("HKEY_LOCAL_MACHINE", {
                "Software\\Embarcadero\\BDS\\9.0": {"RootDir": self.xe2},
                "Software\\Embarcadero\\BDS\\23.0": {"RootDir": self.d12},
                "Software\\Borland\\Delphi\\5.0": {"RootDir": self.d5},
            }))
        self.src = self.path("src")
        os.makedirs(self.src)
        self.dpr = self.write("src/App.dpr", "program App;\nbegin\nend.\n")
        self.calls = self.path("calls.jsonl")

    def compiler(self, root, name, *steps, exit_code=0):
        """A fake compiler that records its call, shows the configuration file beside the project
        and prints the lines given (on standard error those that start "stderr ")."""
        cfg = os.path.join(self.src, "App.cfg")
        lines = ["record " + self.calls, "cat " + cfg]
        lines += [line if line.startswith("stderr ") else "stdout " + line for line in steps]
        return e2e.fake_program(os.path.join(root, "bin"), name, lines + ["exit %d" % exit_code])

    def processes_under(self, folder):
        """The running processes started from a program in folder."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    if f.read().split(b"\0")[0].decode(errors="replace").startswith(folder):
                        found.append(pid)
            except OSError:
                pass
        return found

    def build(self, version="DelphiXE2", platform="Win64", children=(), scripts=(), **props):
        props.setdefault("regenerateresource", False)
        return e2e.action(BUILD, children=list(children), scripts=scripts, description="compile",
                          projectfile=self.dpr, delphiversion=version, platform=platform, **props)

    def test_a_compile_counts_the_compiler_messages_and_removes_the_configuration(self):
        self.compiler(self.xe2, "dcc64.exe", "App.dpr(3) Warning: W1000 Symbol 'X' is deprecated",
                      "App.dpr(4) Hint: H2164 Variable 'Y' is declared but never used",
                      "App.dpr(5) warning: not a marker", "1234 lines, 0.5 seconds, 100 bytes code.",
                      "stderr first problem\\nsecond problem", "not UTF-8 \\xff\\xfe here")

        after = ('WScript.SendLogMessage("counts " + Action.WarningCount + "/" + Action.HintCount + "/" + '
                 'Action.ErrorCount + " result " + CompilerResult);')
        code, out, err = self.run_project([self.build(children=[options(unitoutputdir=self.path("dcu"),
                                                                      outputdir=self.path("out", "$(Platform)",
                                                                                          "$(CONFIG)"))],
                                                      scripts=[("OnAfterCompile", after)])])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Compiler selected is : " + self.xe2 + "/bin/dcc64.exe", out)
        self.assertIn("Using Command Line :  /B " + self.dpr + " /Q", out)
        self.assertIn("counts 1/1/2 result 0", out)  # each line of standard error is one error
        [call] = e2e.fake_records(self.calls)
        self.assertEqual(call["argv"], ["/B", self.dpr, "/Q"])
        self.assertEqual(call["cwd"], self.src)
        # The configuration file was there while the compiler ran, and is gone after.
        self.assertIn("-N0" + self.path("dcu"), out)
        self.assertIn("-E" + self.path("out", "Win64", "Release"), out)  # the project's own variables
        self.assertIn("not UTF-8", out)
        self.assertFalse(os.path.exists(os.path.join(self.src, "App.cfg")))
        self.assertTrue(os.path.isdir(self.path("dcu")))

    def test_a_cbuilder_release_runs_the_compiler_its_own_variable_names(self):
        # C++Builder 3 to 7 share Delphi's variable prefixes; the compiler is %BCBnDCC%, which a
        # project defines. A line holding one marker twice counts it once.
        for release in ("BCB4", "BCB5", "BCB7"):  # (BCB3 writes dcc32.cfg, which the fake does not show)
            with self.subTest(release):
                if os.path.exists(self.calls):
                    os.remove(self.calls)
                bcb = self.compiler(self.path(release.lower()), "dcc32.exe",
                                    "A.pas(1) Warning: x; B.pas(2) Warning: y", "C.pas(3) Hint: h")
                after = 'WScript.SendLogMessage("counts " + Action.WarningCount + "/" + Action.HintCount);'
                code, out, err = self.run_project(
                    [self.build(release, "Win32", scripts=[("OnAfterCompile", after)])],
                    variables=[release + "DCC"], **{release + "DCC": bcb})
                self.assertEqual(code, e2e.RC_OK, out + err)
                self.assertIn("Compiler selected is : " + bcb, out)
                self.assertNotIn("DELPHI", out.split("Compiler selected is : ")[1].splitlines()[0])
                self.assertIn("counts 1/1", out)
                self.assertEqual(len(e2e.fake_records(self.calls)), 1)

    def test_the_actions_own_variables_expand_in_the_search_path(self):
        self.compiler(self.xe2, "dcc64.exe")
        search = "$(BDS)/lib;%CONFIG%/units;%PLATFORM%;$(Config.ToLower)"
        code, out, err = self.run_project([self.build(children=[options(searchpath=search)])])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertNotIn("does not exist", out + err)
        self.assertIn("-U" + self.xe2 + "/lib;Release/units;Win64;release;", out)

    def test_warnings_as_errors_fail_a_clean_compile(self):
        self.compiler(self.xe2, "dcc64.exe", "App.dpr(3) Warning: W1000 deprecated")
        code, out, err = self.run_project([self.build(warningsaserror=True)])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("-----------------------", out)
        self.assertIn("WarningsAsError set and Warnings found.", out)
        cases = [({"hintsaserror": True}, "a.pas(1) Hint: H2164 unused", "HintsAsError set and Hints found.", "997"),
                 ({"allowimplicitimport": False}, "Unit X implicitly imported into package Y",
                  "Units implicitly imported into package and AllowImplicitImport not checked", "997"),
                 ({"warningsaserror": True}, "a.pas(1) Warning: W1 x", "WarningsAsError set and Warnings found.",
                  "998")]
        for props, line, message, exit_code in cases:
            with self.subTest(message):
                self.compiler(self.xe2, "dcc64.exe", line)
                code, out, err = self.run_project([self.build(
                    scripts=[("OnAfterCompile", 'WScript.SendLogMessage("exit " + CompilerResult);')], **props)])
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn(message, out)
                self.assertIn("exit " + exit_code, out)
        # A script may still call the run a success.
        code, out, err = self.run_project([self.build(warningsaserror=True,
                                                      scripts=[("OnAfterCompile", "CompilerResult = 0;")])])
        self.assertEqual(code, e2e.RC_OK, out + err)

    def test_delphi_12_keeps_its_configuration_and_delphi_5_writes_the_old_switches(self):
        self.compiler(self.d12, "dcc32.exe")
        code, out, err = self.run_project([self.build("Delphi12", "Win32", keepcfg=True)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        with open(os.path.join(self.src, "App.used"), encoding="latin-1") as f:
            kept = f.read().splitlines()
        self.assertEqual(kept[:5], ["-U", "-O", "-I", "-R", "-$A8"])
        self.assertIn("-K$00400000", kept)
        self.assertTrue(any(line.startswith("-NS") for line in kept), kept)
        self.assertFalse(os.path.exists(os.path.join(self.src, "App.cfg")))

        self.compiler(self.d5, "dcc32.exe")
        code, out, err = self.run_project([self.build("Delphi5", "Win32", keepcfg=True)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        with open(os.path.join(self.src, "App.used"), encoding="latin-1") as f:
            kept = f.read().splitlines()
        self.assertIn("-$A+", kept)
        self.assertIn("-K4194304", kept)
        for prefix in ("--inline:", "-NS", "-w"):
            self.assertFalse(any(line.startswith(prefix) for line in kept), (prefix, kept))

    def test_a_library_path_of_100_kb_is_written_in_groups(self):
        self.compiler(self.d12, "dcc32.exe")
        folders = [self.path("lib", "folder%05d" % i) for i in range(2500)]
        code, out, err = self.run_project([self.build("Delphi12", "Win32", keepcfg=True,
                                                      children=[options(librarypath=";".join(folders))])])
        self.assertEqual(code, e2e.RC_OK, out + err)
        with open(os.path.join(self.src, "App.used"), encoding="latin-1") as f:
            kept = f.read().splitlines()
        groups = [line for line in kept if line.startswith("-U")]
        self.assertGreater(len(groups), 50)
        self.assertTrue(all(len(line) < 1024 for line in kept), max(map(len, kept)))
        self.assertEqual("".join(line[2:] for line in groups).rstrip(";").split(";"), folders)

    def test_an_ongeneratecfg_script_changes_the_library_lines(self):
        self.compiler(self.d12, "dcc32.exe")
        script = 'LibraryPath = "' + self.path("mylib") + '";'
        code, out, err = self.run_project([self.build("Delphi12", "Win32", keepcfg=True,
                                                      scripts=[("OnGenerateCFG", script)])])
        self.assertEqual(code, e2e.RC_OK, out + err)
        with open(os.path.join(self.src, "App.used"), encoding="latin-1") as f:
            kept = f.read().splitlines()
        self.assertEqual(kept[0], "-U" + self.path("mylib") + ";")
        self.assertEqual(kept[3], "-R" + self.path("mylib") + ";")

    def test_scripts_read_and_change_the_compiler_options_through_compileropt(self):
        self.compiler(self.d12, "dcc32.exe")
        # OnCFGGenerated reads one option and changes another; the line it adds shows the change
        # through the action's own property, so the option set itself was changed.
        after = {
            "JavaScript": 'var opt = Action.CompilerOpt; opt.RangeChecking = true; '
                          'CFGStrings = CFGStrings + "-DREAD_" + opt.Conditionals + "\\r\\n-$R" + '
                          '(Action.RangeChecking ? "+" : "-") + "\\r\\n";',
            "VBScript": 'Set opt = Action.CompilerOpt\nopt.RangeChecking = True\n'
                        'If Action.RangeChecking Then r = "+" Else r = "-"\n'
                        'CFGStrings = CFGStrings & "-DREAD_" & opt.Conditionals & vbCrLf & "-$R" & r & vbCrLf',
            "Python": 'opt = Action.CompilerOpt\nopt.RangeChecking = True\n'
                      'CFGStrings = CFGStrings + "-DREAD_" + opt.Conditionals + "\\r\\n-$R" + '
                      '("+" if Action.RangeChecking else "-") + "\\r\\n"',
        }
        # An option changed before the switches are written is written by the action itself.
        before = {"JavaScript": "Action.CompilerOpt.Assertions = false;",
                  "VBScript": "Action.CompilerOpt.Assertions = False",
                  "Python": "Action.CompilerOpt.Assertions = False"}
        for language in ("JavaScript", "VBScript", "Python"):
            code, out, err = self.run_project([self.build(
                "Delphi12", "Win32", keepcfg=True,
                children=[options(conditionals="ALPHA", rangechecking=False, assertions=True)],
                scripts=[("OnGenerateCFG", language, before[language]),
                         ("OnCFGGenerated", language, after[language])])])
            self.assertEqual(code, e2e.RC_OK, language + out + err)
            with open(os.path.join(self.src, "App.used"), encoding="latin-1") as f:
                kept = f.read().splitlines()
            self.assertIn("-$C-", kept, language)
            self.assertNotIn("-$C+", kept, language)
            self.assertIn("-$R-", kept, language)  # written before the script ran
            self.assertEqual(kept[-2:], ["-DREAD_ALPHA", "-$R+"], language)
            self.assertIn("-DREAD_ALPHA", out, language)  # as the compiler read its configuration file

    def test_the_project_resource_is_generated_and_compiled_first(self):
        self.compiler(self.xe2, "dcc64.exe")
        rc_calls = self.path("rc.jsonl")
        e2e.fake_program(os.path.join(self.xe2, "bin"), "cgrc.exe", ["record " + rc_calls, "exit 0"])
        code, out, err = self.run_project([self.build(regenerateresource=True, includeverinfo=True,
                                                      majorversion=2, minorversion=5, codepage=1252,
                                                      locale=3081)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        [rc] = e2e.fake_records(rc_calls)
        self.assertEqual(rc["argv"], ["-v", "-c1252", "-l0C09", self.path("src", "App.rc")])
        self.assertIn("Resource Compiled OK.", out)
        with open(self.path("src", "App.rc"), encoding="latin-1") as f:
            script = f.read()
        self.assertIn("1 VERSIONINFO", script)
        self.assertIn("FILEVERSION 2,5,0,0", script)

        e2e.fake_program(os.path.join(self.xe2, "bin"), "cgrc.exe", ["stderr bad resource", "exit 1"])
        code, out, err = self.run_project([self.build(regenerateresource=True)])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Resource Compile Failed.", out)
        self.assertEqual(len(e2e.fake_records(self.calls)), 1)  # the compiler never ran

    def test_version_information_comes_from_a_property_set(self):
        self.compiler(self.xe2, "dcc64.exe")
        e2e.fake_program(os.path.join(self.xe2, "bin"), "cgrc.exe", ["exit 0"])
        define = "\n".join(["      action.propertyset.define", "      begin", "        propertysetname = Ver",
                             "        id = %s" % e2e.new_id(), "        propertyset.win32.numbers", "        begin",
                             "        end", "      end"])
        define += "\n" + e2e.action("action.propertyset.setvalues", PropertySetName="Ver", SetValuesTo="7\r\n8\r\n9",
                                    ValuesToSet="MajorVersion=True\r\nMinorVersion=True\r\nBuildVersion=True")
        props = dict(regenerateresource=True, includeverinfo=True, majorversion=1, usepropertyset=True)
        code, out, err = self.run_project([define, self.build(versioninfopropertysetname="Ver", **props)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        with open(self.path("src", "App.rc"), encoding="latin-1") as f:
            self.assertIn("FILEVERSION 7,8,0,9", f.read())
        for name, message in (("Nope", "Unable to find property set: Nope"), ("", "PropertySet name is blank")):
            code, out, err = self.run_project([define, self.build(versioninfopropertysetname=name, **props)])
            self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
            self.assertIn(message, out)
        self.assertEqual(len(e2e.fake_records(self.calls)), 1)  # only the first run compiled

    def test_a_generated_resource_script_compiles_with_a_real_resource_compiler(self):
        windres = shutil.which("x86_64-w64-mingw32-windres")
        if not windres:
            self.skipTest("binutils-mingw-w64-x86-64 is not installed")
        self.compiler(self.xe2, "dcc64.exe")
        manifest = self.write("src/App.manifest", '<?xml version="1.0"?><assembly manifestVersion="1.0"/>')
        code, out, err = self.run_project([self.build(
            regenerateresource=True, includeverinfo=True, majorversion=3, minorversion=1, buildversion=7,
            includemanifest=True, manifestfile=manifest, resourcecompilertype="rcOther",
            resourcecompilerpath=windres, resourcecompileroptions="%1% -o %OUTNAME%",
            versioninfokeys="CompanyName=Ac\u00e9 & Co\r\nFileVersion=3.1.0.7\r\nProductName=App")],
            variables=["OUTNAME"], OUTNAME="App.res")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Resource Compiled OK.", out)
        with open(self.path("src", "App.res"), "rb") as f:
            res = f.read()
        self.assertIn("CompanyName".encode("utf-16-le"), res)
        self.assertIn("Ac\u00e9 & Co".encode("utf-16-le"), res)

    def test_the_build_number_is_written_back_to_the_project_settings(self):
        self.compiler(self.xe2, "dcc32.exe")
        dproj = self.write("src/App.dproj", DPROJ)
        props = dict(includeverinfo=True, useversionfromdof=True, autoincbuild=True, updatedoffile=True)
        code, out, err = self.run_project([self.build(platform="Win32", **props)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        with open(dproj, encoding="utf-8") as f:
            self.assertIn("<VerInfo_Build>6</VerInfo_Build>", f.read())
        # A failed compile writes nothing back.
        self.compiler(self.xe2, "dcc32.exe", exit_code=2)
        code, out, err = self.run_project([self.build(platform="Win32", **props)])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        with open(dproj, encoding="utf-8") as f:
            self.assertIn("<VerInfo_Build>6</VerInfo_Build>", f.read())

    def test_scripts_call_the_actions_methods(self):
        self.compiler(self.xe2, "dcc32.exe")
        dproj = self.write("src/App.dproj", DPROJ.replace(
            "<VerInfo_Build>5</VerInfo_Build>", "<VerInfo_Build>5</VerInfo_Build><DCC_UsePackage>rtl;vcl</DCC_UsePackage>"))
        scripts = [
            ("JavaScript", 'Action.SetVersionInfoKey("CompanyName", "Acme"); '
                           'WScript.SendLogMessage("key " + Action.GetVersionInfoKey("companyname") + "|" + '
                           'Action.GetVersionInfoKey("NoSuchKey") + "|"); '
                           'Action.SetDelphiVariable(cvDelphiXE2, "MYLIB", "lib"); Action.ReloadPackageList();'),
            ("VBScript", 'Action.SetVersionInfoKey "CompanyName", "Acme"\n'
                         'WScript.SendLogMessage "key " & Action.GetVersionInfoKey("companyname") & "|" & '
                         'Action.GetVersionInfoKey("NoSuchKey") & "|"\n'
                         'Action.SetDelphiVariable cvDelphiXE2, "MYLIB", "lib"\nAction.ReloadPackageList'),
        ]
        for language, script in scripts:
            code, out, err = self.run_project([self.build(
                platform="Win32", settingsfile=dproj, configname="Release",
                children=[options(usepackages=True, packages="old")],
                scripts=[("OnSetVersionNumbers", language, script)])])
            self.assertEqual(code, e2e.RC_OK, language + out + err)
            self.assertIn("key Acme||", out, language)
            self.assertIn("-LUrtl;vcl", out, language)  # the package list the project settings hold
            self.assertNotIn("-LUold", out, language)

    def test_a_package_source_is_rewritten_for_the_compile_and_put_back(self):
        dpk = self.write("src/Pack.dpk", "package Pack;\n{$IMAGEBASE $00500000}\n{$ASSERTIONS OFF}\nend.\n")
        shown = self.path("src", "Pack.cfg")
        e2e.fake_program(os.path.join(self.xe2, "bin"), "dcc64.exe",
                         ["record " + self.calls, "cat " + dpk, "cat " + shown, "exit 0"])
        code, out, err = self.run_project([e2e.action(
            BUILD, description="package", projectfile=dpk, delphiversion="DelphiXE2", platform="Win64",
            regenerateresource=False, updatepackagesource=True)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("{$IMAGEBASE $00400000}", out)  # what the compiler read
        self.assertIn("{$ASSERTIONS ON}", out)
        with open(dpk) as f:
            self.assertIn("{$ASSERTIONS OFF}", f.read())  # the user's source is back
        with open(dpk + ".modified") as f:
            self.assertIn("{$ASSERTIONS ON}", f.read())
        self.assertFalse(os.path.exists(dpk + ".bak"))

    def test_the_type_library_is_generated_from_the_projects_ridl_source(self):
        self.compiler(self.xe2, "dcc64.exe")
        self.write("src/App.dproj", DPROJ.replace("    <ItemGroup>\n", '    <ItemGroup>\n        <RidlCompile Include="App.ridl"/>\n', 1))
        code, out, err = self.run_project([self.build()])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Error detecting path to typlib generator gentlb.exe", out)
        self.assertEqual(e2e.fake_records(self.calls), [])

        tlb_calls = self.path("tlb.jsonl")
        e2e.fake_program(os.path.join(self.xe2, "bin"), "gentlb.exe", ["record " + tlb_calls, "exit 0"])
        code, out, err = self.run_project([self.build()])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Type Library Generated OK.", out)
        [call] = e2e.fake_records(tlb_calls)
        self.assertEqual(call["argv"], ["-P", "-TApp.tlb", "-E64", "-D" + self.src + "/", "App.ridl"])

        e2e.fake_program(os.path.join(self.xe2, "bin"), "gentlb.exe", ["exit 3"])
        code, out, err = self.run_project([self.build()])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Type Library Generation Failed.", out)

    def test_a_password_in_the_extra_options_is_masked_in_the_log(self):
        self.compiler(self.xe2, "dcc64.exe")
        code, out, err = self.run_project([self.build(extracommandline="-Kkey=%P%")],
                                          [("P", "btPassword")], P="hunter2secret")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Using Command Line :  /B " + self.dpr, out)
        self.assertNotIn("hunter2secret", out + err)
        [call] = e2e.fake_records(self.calls)
        self.assertIn("-Kkey=hunter2secret", call["argv"])

    def test_failures_leave_the_users_configuration_as_it_was(self):
        cfg = os.path.join(self.src, "App.cfg")
        with open(cfg, "w") as f:
            f.write("-the users own\n")
        os.chmod(cfg, 0o444)
        self.compiler(self.xe2, "dcc64.exe", "App.dpr(5) Error: E2003 Undeclared identifier: 'Z'", exit_code=1)
        code, out, err = self.run_project([self.build()])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Error: E2003", out)
        self.assertNotIn("-the users own", out)  # the compiler saw the generated file
        with open(cfg) as f:
            self.assertEqual(f.read(), "-the users own\n")
        self.assertEqual(os.stat(cfg).st_mode & 0o222, 0)  # read-only again
        self.assertFalse(os.path.exists(os.path.join(self.src, "App.cfb")))

        # A backup an interrupted run left behind is never overwritten.
        with open(os.path.join(self.src, "App.cfb"), "w") as f:
            f.write("-older\n")
        code, out, err = self.run_project([self.build()])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("App.cfb", out)
        self.assertEqual(len(e2e.fake_records(self.calls)), 1)

    def test_bad_input_is_reported(self):
        cases = [
            ({"projectfile": self.path("src", "Missing.dpr")}, "Error : Project file not found : "),
            ({"projectfile": self.path("src", "App.txt")}, "Invalid file extension: .txt"),
            ({"delphiversion": "Delphi11"},
             "Delphi compiler not found. Please make sure you have specified the correct Delphi compiler version"),
            ({"configname": ""}, "No configuration specified, unable to load settings from project."),
            ({"usefastdcccompiler": True, "platform": "Win64x"}, "FastDCC only supported on Win32 & Win64 Platforms"),
        ]
        self.compiler(self.xe2, "dcc64.exe")
        blocked = os.path.join(self.dpr, "dcu")  # below a file: cannot be made
        code, out, err = self.run_project([self.build(children=[options(unitoutputdir=blocked)])])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Error creating cfg file : " + os.path.join(self.src, "App.cfg"), out)
        for props, message in cases:
            with self.subTest(message):
                action = self.build(**{k: v for k, v in props.items() if k not in ("projectfile", "delphiversion",
                                                                                      "platform")},
                                    version=props.get("delphiversion", "DelphiXE2"),
                                    platform=props.get("platform", "Win64")) if "projectfile" not in props else \
                    e2e.action(BUILD, description="compile", projectfile=props["projectfile"],
                               delphiversion="DelphiXE2", platform="Win64", regenerateresource=False)
                code, out, err = self.run_project([action])
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn(message, out)
        self.assertEqual(e2e.fake_records(self.calls), [])
        self.assertEqual(sorted(os.listdir(self.src)), ["App.dpr"])

    def test_a_compiler_that_runs_past_the_time_out_is_ended(self):
        # TimeoutLength counts whole minutes: this case takes one.
        e2e.fake_program(os.path.join(self.xe2, "bin"), "dcc64.exe",
                         ["record " + self.calls, "stdout started", "sleep 300000", "exit 0"])
        path = self.write_project([self.build(enabletimeout=True, timeoutlength=1)])
        done = subprocess.run([e2e.QLRUN, "--no-log", path], env=self.env, cwd=self.tmp, capture_output=True,
                              text=True, timeout=180)
        out = done.stdout + done.stderr
        self.assertEqual(done.returncode, e2e.RC_RUNFAILED, out)
        self.assertIn("Action timed out after 1 minutes.", out)
        self.assertEqual(self.processes_under(self.xe2), [])
        self.assertEqual(len(e2e.fake_records(self.calls)), 1)
        self.assertFalse(os.path.exists(os.path.join(self.src, "App.cfg")))


if __name__ == "__main__":
    e2e.main()
