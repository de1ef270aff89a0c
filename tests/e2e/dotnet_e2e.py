#!/usr/bin/env python3
"""qlrun with the .NET tool actions: MSBuild against the fake tool in a fixture framework folder
(the structured logger's tagged lines) and against Mono's real xbuild (the plain mode); the
compilers with Mono's real mcs and the fake vbc and csc; old project files; the AssemblyInfo
updater and loader; resgen and ilasm against the fake and Mono's own; the failures before a tool
starts.

A fixture framework is a folder under the registry's install root that the shipped
DotNetConfig.xml names; its tools are links to the fake tool with a scenario beside each."""
import os
import re
import shutil
import sqlite3
import subprocess

import e2e
from e2e import action

MSBUILD = "action.msbuild.execute"
CSHARP, VBNET, CSPROJ = "action.donet.csharp", "action.vb.net", "action.dotnet.csproj"
REG_HEADER = "Windows Registry Editor Version 5.00\r\n\r\n"
# A one-file C# library for Mono's xbuild.
TINY_CSPROJ = """<Project DefaultTargets="Build" ToolsVersion="4.0"
 xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
  <PropertyGroup><OutputType>Library</OutputType><AssemblyName>Tiny</AssemblyName><OutputPath>out/</OutputPath>
  <TargetFrameworkVersion>v4.5</TargetFrameworkVersion></PropertyGroup>
  <ItemGroup><Compile Include="A.cs" /></ItemGroup>
  <Import Project="$(MSBuildToolsPath)/Microsoft.CSharp.targets" />
</Project>
"""


class DotNetTest(e2e.PackageTest):
    PACKAGES_USED = ("dotnetpack",)

    def setUp(self):
        super().setUp()
        self.record = self.path("calls.json")
        self.env["QL_MONO_PREFIX"] = self.path("no-mono")  # Mono stays out unless a case wants it

    def framework(self, directory="v4.0.30319", tools=None, links=None, sdk_tools=None):
        """A framework folder under a fixture install root: each tool a link to the fake tool with its
        scenario beside it (tools), or a link to a real program (links)."""
        root = self.path("fw")
        folder = os.path.join(root, directory)
        os.makedirs(folder, exist_ok=True)
        for name, steps in (tools or {}).items():
            e2e.fake_program(folder, name, steps)
        for name, target in (links or {}).items():
            os.symlink(target, os.path.join(folder, name))
        sdk = self.path("sdk")
        for name, steps in (sdk_tools or {}).items():
            e2e.fake_program(sdk, name, steps)
        with open(os.path.join(self.env["QL_MACHINE_DIR"], "HKEY_LOCAL_MACHINE.reg"), "w", encoding="utf-8") as f:
            f.write(REG_HEADER + "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\.NETFramework]\r\n"
                    '"InstallRoot"="%s/"\r\n\r\n' % root)
            f.write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft SDKs\\Windows\\v7.0A]\r\n"
                    '"InstallationFolder"="%s"\r\n' % sdk)
        return folder

    def calls(self):
        return e2e.fake_records(self.record)

    def no_validation(self):
        with open(os.path.join(self.env["QL_USER_DIR"], "Quillon8.ini"), "w") as f:
            f.write("[Validation]\nValidateOnRun=0\n")  # the action's own refusals, not the check before the build

    def archive_groups(self, path):
        """(group title, title of the group around it, closing tag) for every message group in the
        archive: the groups are marker messages in the order written."""
        table = '"%s:QLMessages"' % os.path.splitext(os.path.basename(path))[0]
        db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
        try:
            rows = db.execute("SELECT Message, Tag FROM %s ORDER BY MessageID" % table).fetchall()
        finally:
            db.close()
        stack, groups = [], []
        for message, tag in rows:
            if message.startswith("@STARTGROUP@"):
                stack.append([message.split("@", 3)[3], stack[-1][0] if stack else None])
            elif message == "@ENDGROUP" and stack:
                groups.append(tuple(stack.pop()) + (tag,))
        return groups


# The tagged lines of a build that goes right with one warning, in two chunks.
STRUCTURED = ["stdout |13|Project p.proj", "stdout |14|Target Build", "stdout |15|Task Csc",
              "stdout |10|Compiling 1 file",
              "stdout |11|p.cs(3,5): warning CS0168: The variable 'x' is declared but never used", "sleep 20",
              "stdout |16|", "stdout |19|", "stdout |20|Build succeeded.", "stdout |05|ignored", "stdout |99|odd",
              "stdout no tag at all", "stdout |10|half\\rline", "stdout |10|bad \\xff byte"]


class MSBuild(DotNetTest):
    def project_file(self, name="proj dir/p.proj"):
        return self.write(name, "<Project/>")

    def test_structured_output_against_the_fake_msbuild(self):
        folder = self.framework(tools={"msbuild.exe": ["record " + self.record] + STRUCTURED})
        proj = self.project_file()
        log = self.path("b.qll8")
        code, out, err = self.run_qlrun(
            self.write_project([action(MSBUILD, BuildFile=proj, Targets="Clean;Build", Properties="OutDir=C:\\Out\\")]),
            "-v", "--log", log, log=True)
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Using : %s/msbuild.exe" % folder, out)
        logger = "QuillonLogger,%s/lib/Quillon.MSBuild.Logging.v4.0.dll" % os.path.realpath(e2e.BUILD)
        (call,) = self.calls()
        self.assertEqual(call["argv"], ["/v:normal", "/nr:false", "/p:OutDir=C:\\Out\\", "/nologo",
                                        "/target:Clean;Build", "/logger:" + logger, "/noconlog", "/m", proj])
        self.assertEqual(call["cwd"], os.path.dirname(proj))
        self.assertIn("WARNING  [MSBuild Project [ %s ]]  p.cs(3,5): warning CS0168" % proj, out)
        self.assertIn("WARNING : This message was marked with unknown logging tag 99", out)
        self.assertNotIn("ignored", out)
        self.assertRegex(out, r"\]\]  half\s?line\n")  # a lone CR loses nothing of the line
        self.assertIn("]]  bad \ufffd byte\n", out)
        self.assertIn("Metric Compiler/Warnings = 1", out)
        self.assertIn("Metric Compiler/Errors = 0", out)
        self.assertIn("OutDir : C:\\Out\\", out)  # the properties group, unquoted
        groups = self.archive_groups(log)
        success = 1  # the archive's tag of Success
        self.assertIn(("Task Csc", "Target Build", success), groups)
        self.assertIn(("Target Build", "Project p.proj", success), groups)
        self.assertIn(("Project p.proj", None, success), groups)

    def test_the_command_line_as_logged_at_the_diagnostic_level(self):
        self.framework(tools={"msbuild.exe": ["record " + self.record]})
        proj = self.project_file('q "x" dir\\/p.proj')
        code, out, err = self.run_project([action(MSBUILD, BuildFile=proj, LogLevel="@llDiagnostic", MaxCPUCount=4,
                                                  Properties="OutDir=C:\\Out\\")])
        self.assertEqual(code, e2e.RC_OK, out + err)
        logger = '/logger:QuillonLogger,"%s/lib/Quillon.MSBuild.Logging.v4.0.dll"' % os.path.realpath(e2e.BUILD)
        quoted = proj.replace('"', '\\"')
        self.assertIn('Parameters: /v:diagnostic /nr:false /p:OutDir="C:\\Out\\\\" /nologo %s /noconlog /m:"4" "%s"'
                      % (logger, quoted), out)
        self.assertEqual(self.calls()[0]["argv"][-1], proj)  # quotes and the backslash arrive as they are

    def test_plain_mode_with_real_xbuild_counts_the_summary(self):
        self.framework("v3.0", links={"msbuild.exe": "/usr/bin/xbuild"})
        self.write("src/A.cs", "public class A { public void F() { int unused; } }\n")
        proj = self.write("src/t.csproj", TINY_CSPROJ)
        code, out, err = self.run_qlrun(self.write_project([action(MSBUILD, BuildFile=proj, StructuredLogging=False,
                                                                   MSBuildVersion="@v3", OverrideSDKDefault=True,
                                                                   SDKVersion="v3.0")]), "-v")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("1 Warning(s)", out)
        self.assertIn("Metric Compiler/Warnings = 1", out)
        self.assertIn("Metric Compiler/Errors = 0", out)
        self.assertTrue(os.path.isfile(self.path("src/out/Tiny.dll")))

    def test_structured_output_with_real_xbuild_and_our_logger(self):
        """Mono's xbuild runs with the logger assembly built beside the core: one warning and one
        error reach the log as tagged lines, nested in the project's and the target's groups."""
        self.framework("v3.0", links={"msbuild.exe": "/usr/bin/xbuild"})
        self.write("src/A.cs", "public class A { public void F() { int unused; } public int G() { return missing; } }\n")
        proj = self.write("src/t.csproj", TINY_CSPROJ)
        log = self.path("b.qll8")
        code, out, err = self.run_qlrun(self.write_project([action(MSBUILD, BuildFile=proj, MSBuildVersion="@v3",
                                                                   OverrideSDKDefault=True, SDKVersion="v3.0")]),
                                        "-v", "--log", log, log=True)
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        title = "MSBuild Project [ %s ]" % proj
        self.assertRegex(out, r"WARNING  \[%s\]  A\.cs\(1,\d+\): warning CS0168: " % re.escape(title))
        self.assertRegex(out, r"ERROR +\[%s\]  (\S+: )?A\.cs\(1,\d+\): error CS0103: " % re.escape(title))
        self.assertIn("Metric Compiler/Warnings = 1", out)
        self.assertIn("Metric Compiler/Errors = 1", out)
        self.assertIn("Done building project %s -- FAILED." % proj, out)
        self.assertIn("Build FAILED.", out)
        self.assertNotIn("|1", out)  # no tag reaches the log as text
        self.assertNotIn("Action Failed", out)  # the errors told it already
        self.assertNotIn("Executing external process", out)  # the groups are the build's own
        error = 3  # the archive's tag of Error
        groups = self.archive_groups(log)
        self.assertIn(("Target CoreCompile", "Project %s" % proj, error), groups)
        self.assertIn(("Project %s" % proj, None, error), groups)
        self.assertIn(("Target PrepareForBuild", "Project %s" % proj, 1), groups)

        # Fixed, the same build succeeds inside the same groups.
        self.write("src/A.cs", "public class A { public int G() { return 1; } }\n")
        code, out, err = self.run_qlrun(self.write_project([action(MSBUILD, BuildFile=proj, MSBuildVersion="@v3",
                                                                   OverrideSDKDefault=True, SDKVersion="v3.0")]),
                                        "-v")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Build succeeded.", out)
        self.assertIn("Metric Compiler/Errors = 0", out)
        self.assertTrue(os.path.isfile(self.path("src/out/Tiny.dll")))

    def test_failures_before_the_tool_starts(self):
        self.no_validation()
        proj = self.project_file()
        code, out, err = self.run_project([action(MSBUILD, BuildFile=proj)])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("The current SDK version (None) is less than the minimum version required (v1.2)", out)

        folder = self.framework()  # installed, but without msbuild.exe
        code, out, err = self.run_project([action(MSBUILD, BuildFile=proj)])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Exe : %s/msbuild.exe - does not exist!" % folder, out)

        e2e.fake_program(folder, "msbuild.exe", [])
        cases = [(dict(BuildFile=self.path("missing.proj")), "Project file does not exist : " + self.path("missing.proj")),
                 (dict(BuildFile=proj, Architecture="@ta64"),
                  "The .NET Framework version you are trying to use (v4.0 64-bit) is not installed."),
                 (dict(BuildFile=proj, Properties="=x\r\nP=%UNDEFINED"), "Error expanding Value of P : ")]
        for props, message in cases:
            code, out, err = self.run_project([action(MSBUILD, **props)])
            self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
            self.assertIn(message, out)

    def test_validation_and_a_framework_folder_that_is_a_file(self):
        code, out, err = self.run_project([action(MSBUILD)])
        self.assertNotEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Project file has not been set", out + err)

        self.no_validation()
        self.framework()
        os.rmdir(self.path("fw", "v4.0.30319"))
        self.write("fw/v4.0.30319", "not a folder")
        code, out, err = self.run_project([action(MSBUILD, BuildFile=self.project_file())])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("The current SDK version (None) is less than the minimum version required (v1.2)", out)


class Compilers(DotNetTest):
    def test_csharp_with_real_mcs(self):
        del self.env["QL_MONO_PREFIX"]  # Mono's compiler under its framework version
        src = self.path("src dir")
        self.write("src dir/A.cs", "public class A { public void F() { int unused; } }\n")
        self.write("src dir/B.cs", "public class B { public A Make() { return new A(); } }\n")
        compile_ = dict(ProjectDir=src, Files="A.cs;B.cs", OutputFile="out/Two.dll", Target="@Lib", NoLogo=True)
        os.makedirs(os.path.join(src, "out"))
        code, out, err = self.run_qlrun(self.write_project([action(CSHARP, **compile_)]), "-v")
        self.assertEqual(code, e2e.RC_OK, out + err)
        rsp = os.path.join(src, "qlresp.rsp")
        self.assertIn("Using compiler response file : " + rsp, out)
        self.assertIn("Project Compiled OK.", out)
        self.assertIn("Metric Compiler/Warnings = 1", out)
        self.assertIn("Metric Compiler/Errors = 0", out)
        self.assertTrue(os.path.isfile(os.path.join(src, "out", "Two.dll")))
        with open(rsp, "rb") as f:
            self.assertEqual(f.read(), b"\xef\xbb\xbf" + b"".join(line + b"\r\n" for line in [
                b"/checked-", b"/warn:4", b"/target:library", b"/nologo", b"/debug:full", b"/out:out/Two.dll", b"A.cs",
                b"B.cs"]))

        os.remove(rsp)
        code, out, err = self.run_qlrun(self.write_project([action(CSHARP, KeepResponseFile=False, **compile_)]), "-v")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertFalse(os.path.exists(rsp))
        # One that is not kept is made in the build's own temporary folder: a killed build leaves
        # none in the project folder, and the next start of qlrun removes that folder.
        self.assertRegex(out, "Using compiler response file : " + re.escape(self.env["TMPDIR"]) +
                         "/qlbuild-[^/]+/qlrsp[^/]+/qlresp.rsp")

        self.write("src dir/B.cs", "public class B { public A Make() { return new A() } }\n")
        code, out, err = self.run_qlrun(self.write_project([action(CSHARP, KeepResponseFile=False, **compile_)]), "-v")
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("error CS1525", out)
        self.assertIn("Metric Compiler/Errors = 1", out)
        self.assertFalse(os.path.exists(rsp))  # removed after a failure too

    def test_values_stay_in_their_line_and_their_quotes_with_real_mcs(self):
        del self.env["QL_MONO_PREFIX"]
        src = self.path("src")
        self.write("src/-Dash.cs", "public class Dash {}\n")
        self.write("src/O'Brien.cs", "public class OBrien {}\n")
        compile_ = dict(ProjectDir=src, Files="-Dash.cs;O'Brien.cs", OutputFile="Two.dll", Target="@Lib", NoLogo=True)
        rsp = os.path.join(src, "qlresp.rsp")
        code, out, err = self.run_project([action(CSHARP, **compile_)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertTrue(os.path.isfile(os.path.join(src, "Two.dll")))
        os.remove(os.path.join(src, "Two.dll"))

        # A line break would start a line of its own in the response file; a quote would end the
        # value's quotes. Neither reaches mcs.
        cases = [
            (dict(Defines="FOO\r\n/out:evil.exe"), 11, "Defines: Defines holds a line break"),
            (dict(MainClass="A\r\n/out:evil.exe"), 11, "MainClass: MainClass holds a line break"),
            (dict(References='x" /out:evil.exe "y'), e2e.RC_RUNFAILED,
             'References: "x" /out:evil.exe "y" holds a double quote, which the response file cannot carry'),
        ]
        for props, rc, text in cases:
            with self.subTest(props=props):
                code, out, err = self.run_project([action(CSHARP, **dict(compile_, **props))])
                self.assertEqual(code, rc, out + err)
                self.assertIn(text, out + err)
                self.assertFalse(os.path.exists(os.path.join(src, "evil.exe")))
                self.assertFalse(os.path.exists(os.path.join(src, "Two.dll")))
        # Through a variable, the run refuses what validation could not see.
        code, out, err = self.run_project([action(CSHARP, **dict(compile_, Defines="%D%"))], ["D"],
                                          D="FOO\n/out:evil.exe")
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("holds a line break, which the response file cannot carry", out)
        self.assertFalse(os.path.exists(os.path.join(src, "evil.exe")))

    def test_vbnet_against_the_fake_vbc_counts_its_error_lines(self):
        self.framework(tools={"vbc.exe": [
            "record " + self.record,
            "stdout C:\\src\\a.vb(3) : error BC30451: Name 'x' is not declared.",
            "stdout C:\\src\\a.vb(4): error BC30451: not the VB form",
            "stdout C:\\src\\a.vb(5) : warning BC42024: Unused local variable: 'y'.",
            "exit 1"]})
        self.write("src/a.vb", "Module M\nEnd Module\n")
        code, out, err = self.run_qlrun(self.write_project([action(
            VBNET, ProjectDir=self.path("src"), Files="a.vb", OptionCompare="@OptCompareText",
            RootNameSpace="My App")]), "-v")
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Metric Compiler/Errors = 1", out)
        self.assertIn("Metric Compiler/Warnings = 1", out)
        (call,) = self.calls()
        rsp = self.path("src", "qlresp.rsp")
        self.assertEqual(call["argv"], ["@" + rsp])
        self.assertEqual(call["files"]["@" + rsp].lstrip("\ufeff").splitlines(), [
            "/optioncompare:text", '/rootnamespace:"My App"', "/target:library", "/debug:full", "a.vb"])

    def test_validation_of_a_direct_compile(self):
        code, out, err = self.run_project([action(CSHARP)])
        self.assertNotEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Project directory has not been set", out + err)
        self.assertIn("Files to compile has not been set", out + err)


CSPROJ_2003 = """<VisualStudioProject>
  <CSHARP ProjectType="Local" ProductVersion="7.10.3077" SchemaVersion="2.0">
    <Build>
      <Settings AssemblyName="WinApp" OutputType="WinExe" RootNamespace="WinApp" StartupObject="">
        <Config Name="Release" OutputPath="bin\\Release\\" Optimize="true" PostBuildEvent="a & b"/>
        <Config Name="Debug" OutputPath="bin\\Debug\\" DebugSymbols="true" DefineConstants="DEBUG;TRACE"
                WarningLevel="4"/>
      </Settings>
      <References>
        <Reference Name="System" AssemblyName="System" HintPath="..\\Windows\\System.dll"/>
        <Reference Name="Helper" AssemblyName="Helper" HintPath="lib\\Helper.dll" Private="True"/>
        {extra}
      </References>
    </Build>
    <Files>
      <Include>
        <File RelPath="Forms\\Main Form.cs" SubType="Form" BuildAction="Compile"/>
        <File RelPath="Forms\\Main Form.resx" DependentUpon="Main Form.cs" BuildAction="EmbeddedResource"/>
        <File RelPath="Strings.resx" BuildAction="EmbeddedResource"/>
        <File RelPath="Logo &amp; Text.bmp" BuildAction="EmbeddedResource"/>
      </Include>
    </Files>
  </CSHARP>
</VisualStudioProject>
"""


class ProjectCompilers(DotNetTest):
    def setUp(self):
        super().setUp()
        self.resgen_record = self.path("resgen.json")

    def project(self, extra="", resgen_exit=0, text=None):
        self.framework(tools={"csc.exe": ["record " + self.record, "stdout Main Form.cs(3,5): warning CS0168: x"]},
                       sdk_tools={"resgen.exe": ["record " + self.resgen_record, "exit %d" % resgen_exit]})
        self.write("proj/Forms/Main Form.cs", "// a form\nnamespace WinApp.UI\n{\n  public class MainForm : Form\n")
        self.write("proj/Forms/Main Form.resx", "<root/>")
        self.write("proj/Strings.resx", "<root/>")
        self.write("proj/Logo & Text.bmp", "BM")
        self.write("proj/bin/Debug/Helper.dll", "MZ")
        return self.write("proj/WinApp.csproj", text if text is not None else CSPROJ_2003.format(extra=extra))

    def run_csproj(self, path, **props):
        return self.run_qlrun(self.write_project([action(CSPROJ, ProjectFile=path, ConfigName="debug", **props)]), "-v")

    def test_a_2003_project_against_the_fake_csc(self):
        path = self.project()
        code, out, err = self.run_csproj(path)
        self.assertEqual(code, e2e.RC_OK, out + err)
        proj, out_dir = self.path("proj"), self.path("proj", "bin", "Debug")
        obj = self.path("proj", "obj", "debug")  # the configuration as the action names it
        self.assertEqual([c["argv"] for c in e2e.fake_records(self.resgen_record)], [
            [proj + "/Forms/Main Form.resx", obj + "/WinApp.UI.MainForm.resources"],
            [proj + "/Strings.resx", obj + "/WinApp.Strings.resources"]])
        (call,) = self.calls()
        rsp = proj + "/qlresp.rsp"
        self.assertEqual(call["argv"], ["@" + rsp])
        self.assertEqual(call["cwd"], proj)
        self.assertEqual(call["files"]["@" + rsp].lstrip("\ufeff").splitlines(), [
            "/checked-", "/warn:4", "/target:winexe", "/reference:System.dll", "/reference:%s/Helper.dll" % out_dir,
            "/debug:full", "/define:DEBUG;TRACE", "/resource:%s/WinApp.UI.MainForm.resources" % obj,
            "/resource:%s/WinApp.Strings.resources" % obj,
            '/resource:"%s/Logo & Text.bmp","WinApp.Logo & Text.bmp"' % proj,
            "/out:%s/WinApp.exe" % out_dir, '"%s/Forms/Main Form.cs"' % proj])
        self.assertIn("Adding Reference : %s/Helper.dll" % out_dir, out)
        self.assertIn("Metric Compiler/Warnings = 1", out)

    def test_bad_projects_fail_before_the_compiler(self):
        self.no_validation()
        cases = [
            (dict(text="<VisualStudioProject><CSHARP>"), "Error Loading Project File : "),
            (dict(text='<Project xmlns="http://schemas.microsoft.com/developer/msbuild/2003"/>'),
             "WinApp.csproj is a Visual Studio 2005 project file (MSBuild.) It needs to be compiled with the MSBuild "
             "action."),
            (dict(extra='<Reference Name="../x" Project="{1}"/>'), "Reference name is not a plain file name : ../x"),
            (dict(extra='<Reference Name="a b" WrapperTool="tlbimp"/>'), "Reference name is not a plain file name : a b"),
            (dict(extra='<Reference Name="a&quot;b" WrapperTool="aximp"/>'),
             'Reference name is not a plain file name : a"b'),
            (dict(extra='<Reference Name="Other" Project="{1}"/>'), "Unable to resolve project reference: Other"),
            (dict(resgen_exit=1), "ResGen returned : 1"),
        ]
        for args, message in cases:
            with self.subTest(message=message):
                shutil.rmtree(self.path("proj"), ignore_errors=True)
                shutil.rmtree(self.path("fw"), ignore_errors=True)
                shutil.rmtree(self.path("sdk"), ignore_errors=True)
                if os.path.exists(self.record):
                    os.remove(self.record)
                code, out, err = self.run_csproj(self.project(**args))
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn(message, out)
                self.assertEqual(self.calls(), [])  # the compiler never ran
        self.assertFalse(os.path.exists(self.path("x.dll")))

    def test_a_response_file_that_cannot_be_replaced(self):
        self.no_validation()
        path = self.project()
        self.write("proj/qlresp.rsp/kept", "a folder in the way")  # root ignores read-only folders; this stops it
        code, out, err = self.run_csproj(path)
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Could not create the response file: " + self.path("proj", "qlresp.rsp"), out)
        self.assertEqual(self.calls(), [])


UPDATER, LOADER = "action.assemblyinfo.update", "action.propertyset.loadfrom.assemblyinfo"
ASSEMBLY_INFO = ("using System.Reflection;\r\n"
                 "[assembly: AssemblyTitle(\"App\")]\r\n"
                 "  [assembly: AssemblyVersion(\"1.0.*\")] // set by the build\r\n")


def version_set(name="Version", kind="propertyset.dotnet.numbers", **values):
    """A Define Property Set action for a ".Net Assembly Numbers" set (or another kind), then one that
    sets the values."""
    define = "\n".join(["      action.propertyset.define", "      begin", "        propertysetname = %s" % name,
                        "        id = %s" % e2e.new_id(), "        " + kind, "        begin",
                        "        end", "      end"])
    if not values:
        return define
    return define + "\n" + action("action.propertyset.setvalues", PropertySetName=name,
                                  SetValuesTo="\r\n".join(str(v) for v in values.values()),
                                  ValuesToSet="\r\n".join("%s=True" % k for k in values))


class AssemblyInfo(DotNetTest):
    def write_bytes(self, name, data):
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def run_actions(self, actions):
        return self.run_qlrun(self.write_project(actions), "-v")

    def read_bytes(self, path):
        with open(path, "rb") as f:
            return f.read()

    def test_the_updater_takes_the_version_set_and_appends_what_is_missing(self):
        original = ASSEMBLY_INFO.encode()
        path = self.write_bytes("src/AssemblyInfo.cs", original)
        self.write_bytes("src/sub/AssemblyInfo.cs", original)  # not reached without Recurse
        code, out, err = self.run_actions([
            version_set(MajorVersion=2, MinorVersion=1, BuildVersion=7, RevisionVersion=3),
            action(UPDATER, Selection=self.path("src") + "/*.cs", UpdateAssemblyVersion=True,
                   UpdateAssemblyFileVersion=True, PropertySetForVersion="Version",
                   Attributes="AssemblyVersion=9.9\r\nAssemblyCompany=\"Acme\"",
                   scripts=[("OnProcessEntry", "if (EntryName == 'AssemblyTitle') EntryValue = '\"Renamed\"';")])])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Warning: AssemblyVersion is specified as an attribute to update", out)
        self.assertIn('Updating AssemblyVersion from Property Set "Version"', out)
        self.assertEqual(self.read_bytes(path + ".bak"), original)
        self.assertEqual(self.read_bytes(path).decode(), (
            "using System.Reflection;\r\n[assembly: AssemblyTitle(\"Renamed\")]\r\n"
            "[assembly: AssemblyVersion(\"2.1.7.3\")]\r\n\r\n"
            "#region Assembly Information Added By Quillon\r\n"
            "[assembly: AssemblyCompany(\"Acme\")]\r\n[assembly: AssemblyFileVersion(\"2.1.7.3\")]\r\n"
            "#endregion\r\n"))
        self.assertEqual(self.read_bytes(self.path("src/sub/AssemblyInfo.cs")), original)

    def test_the_file_version_comes_from_the_set_and_is_never_empty(self):
        cases = (
            ("linked numbers", version_set(MajorVersion=3, MinorVersion=4, BuildVersion=5, RevisionVersion=6),
             "3.4.5.6"),
            ("file numbers of their own",
             version_set(LinkFileVersion=False, MajorVersion=9, FileMajorVersion=2, FileMinorVersion=1), "2.1.0.0"),
            ("a Win32 version set", version_set(kind="propertyset.win32.numbers", MajorVersion=1, MinorVersion=2,
                                                ReleaseVersion=3, BuildVersion=4), "1.2.3.4"),
        )
        for name, define, expected in cases:
            with self.subTest(name):
                path = self.write_bytes("AssemblyInfo.cs", b"using System.Reflection;\r\n")
                code, out, err = self.run_actions([define, action(
                    UPDATER, Selection=path, BackupFiles=False, UpdateAssemblyFileVersion=True,
                    PropertySetForVersion="Version")])
                self.assertEqual(code, e2e.RC_OK, out + err)
                self.assertIn('[assembly: AssemblyFileVersion("%s")]' % expected, self.read_bytes(path).decode())

    def test_a_script_queues_entries_on_the_updater(self):
        path = self.write_bytes("AssemblyInfo.vb", b"Imports System.Reflection\r\n")
        code, out, err = self.run_actions([
            action(UPDATER, Selection=path, BackupFiles=False, scripts=[
                ("OnProcessFile", "AssemblyInfo.AddEntry('AssemblyProduct', 'Tool', true);")])])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertFalse(os.path.exists(path + ".bak"))
        self.assertIn(b"<assembly: AssemblyProduct(\"Tool\")>", self.read_bytes(path))

    def test_hostile_values_stay_in_their_literals_and_compile_with_real_mcs(self):
        del self.env["QL_MONO_PREFIX"]  # Mono's own compiler
        src = self.path("src")
        info = self.write_bytes("src/AssemblyInfo.cs", b"using System.Reflection;\r\n"
                                b"[assembly: AssemblyTitle(\"App\")]\r\n[assembly: AssemblyDescription(@\"old\")]\r\n")
        # Each value's code points, one line per attribute, so that the check sees every character.
        self.write("src/Program.cs", """using System; using System.Reflection;
class P {
  static void Show(string s) { foreach (char c in s) Console.Write((int)c + " "); Console.WriteLine(); }
  static void Main() {
    Assembly a = typeof(P).Assembly;
    Show(((AssemblyTitleAttribute)a.GetCustomAttributes(typeof(AssemblyTitleAttribute), false)[0]).Title);
    Show(((AssemblyDescriptionAttribute)a.GetCustomAttributes(typeof(AssemblyDescriptionAttribute), false)[0]).Description);
    Show(((AssemblyCompanyAttribute)a.GetCustomAttributes(typeof(AssemblyCompanyAttribute), false)[0]).Company);
  }
}
""")
        values = {
            "T": 'x")]\r\n[assembly: AssemblyCulture("evil")] // \\',  # rewritten in place
            "D": 'C:\\dir\\ "q"\n\u2028end',  # was verbatim
            "C": '\r\n"\\\u0085',  # appended
        }
        code, out, err = self.run_project([
            action(UPDATER, Selection=info, BackupFiles=False,
                   Attributes='AssemblyTitle="%T%"\r\nAssemblyDescription="%D%"\r\nAssemblyCompany="%C%"'),
            action(CSHARP, ProjectDir=src, Files="AssemblyInfo.cs;Program.cs", OutputFile="app.exe", Target="@Exe",
                   NoLogo=True)], ["T", "D", "C"], **values)
        self.assertEqual(code, e2e.RC_OK, out + err)
        lines = self.read_bytes(info).decode().splitlines()
        self.assertEqual([line.startswith("[assembly: ") and line.endswith(")]") for line in lines if "assembly" in line],
                         [True] * 3, lines)  # each attribute on its own one line
        shown = subprocess.run(["mono", os.path.join(src, "app.exe")], env=self.env, capture_output=True, text=True,
                               check=True).stdout.splitlines()
        self.assertEqual(shown, [" ".join(str(ord(c)) for c in values[k]) + " " if values[k] else "" for k in "TDC"])

        # A value written as source has no spelling for a line break: refused, the file kept.
        before = self.read_bytes(info)
        code, out, err = self.run_project([action(UPDATER, Selection=info, BackupFiles=False,
                                                  Attributes="AssemblyVersion=%V%")], ["V"], V="1)]\n[assembly: X(2")
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("The value of AssemblyVersion holds a line break, which its attribute line cannot carry", out)
        self.assertEqual(self.read_bytes(info), before)

    def test_the_updater_leaves_files_it_cannot_treat(self):
        self.no_validation()
        utf16 = "\ufeff[assembly: AssemblyTitle(\"A\")]".encode("utf-16-le")
        cases = [
            (dict(Selection=self.path("none.cs")), "- does not exist!", None),
            (dict(Selection="AssemblyInfo.cs", UpdateAssemblyVersion=True, PropertySetForVersion="Nope"),
             "PropertySet not found : Nope", ASSEMBLY_INFO.encode()),
            (dict(Selection="AssemblyInfo.cs"), "Could not update AssemblyInfo file.", ASSEMBLY_INFO.encode()),
        ]
        for props, message, data in cases:
            with self.subTest(message=message):
                if data is not None:
                    path = self.write_bytes("AssemblyInfo.cs", data)
                    props["Selection"] = path
                    os.makedirs(path + ".bak", exist_ok=True)  # a backup that cannot be made
                code, out, err = self.run_actions([action(UPDATER, Attributes="AssemblyTitle=B",
                                                                           **props)])
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn(message, out)
                if data is not None:
                    self.assertEqual(self.read_bytes(path), data)
        # A UTF-16 file without a final line break keeps both.
        path = self.write_bytes("u16/AssemblyInfo.cs", utf16)
        code, out, err = self.run_actions([action(UPDATER, Selection=path,
                                                                   Attributes="AssemblyTitle=B", UpdateOnly=True)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertEqual(self.read_bytes(path), "\ufeff[assembly: AssemblyTitle(\"B\")]".encode("utf-16-le"))

    def test_the_loader_fills_a_property_set(self):
        path = self.write_bytes("AssemblyInfo.cs", ASSEMBLY_INFO.encode())
        code, out, err = self.run_actions([
            version_set(), action(LOADER, PropertySetName="Version", AssemblyInfoPath=path,
                                  FailIncompleteVersion=False)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn('Setting MajorVersion to "1"', out)
        self.assertIn('Setting BuildVersion to "0"', out)
        self.assertNotIn("Setting Title", out)  # the numbers set has no such property
        self.assertEqual(self.read_bytes(path), ASSEMBLY_INFO.encode())
        cases = [
            (dict(AssemblyInfoPath=path), "Failing because AssemblyVersion string is not a complete version number : "
             '"1.0.*"'),
            (dict(AssemblyInfoPath=self.path("none.cs")), "AssemblyInfo file not found : " + self.path("none.cs")),
            (dict(AssemblyInfoPath=self.write_bytes("t.cs", b'[assembly: AssemblyTitle("T")]\r\n'),
                  FailIncompleteVersion=False), "No properties were found to update."),
        ]
        for props, message in cases:
            with self.subTest(message=message):
                code, out, err = self.run_actions([version_set(),
                                                                    action(LOADER, PropertySetName="Version", **props)])
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn(message, out)


RESGEN, ILASM = "action.dotnet.resgen", "action.dotnet.msil.assember"
HELLO_IL = """.assembly extern mscorlib {}
.assembly Hello {}
.method static void Main() {
  .entrypoint
  ldstr "hello"
  call void [mscorlib]System.Console::WriteLine(string)
  ret
}
"""


class ResourceTools(DotNetTest):
    def test_exact_lines_against_the_fake_tools(self):
        self.framework(tools={"ilasm.exe": ["record " + self.record]},
                       sdk_tools={"resgen.exe": ["record " + self.record]})
        code, out, err = self.run_qlrun(self.write_project([
            action(RESGEN, InputFiles="a.resx", CreateClassFile=True, ClassLanguage="C#", StrongClassName="Strings",
                   TypeAssemblyFileName="lib dir/Types.dll", OutputFile="out dir/a.resources",
                   WorkingDirectory=self.path()),
            action(RESGEN, InputFiles="a.resx\r\nmy strings.txt", OutputFile="ignored.resources"),
            action(ILASM, SourceFile="main.il\r\nsecond part.il", OverrideImageBase=True, ImageBase=4194304,
                   UseKey=True, Key="my key.snk", Quiet=True)]), "-v")
        self.assertEqual(code, e2e.RC_OK, out + err)
        resgen, compile_, ilasm = self.calls()
        self.assertEqual(resgen["argv"], ["/str:C#,Strings", "/r:lib dir/Types.dll", "a.resx", "out dir/a.resources"])
        self.assertEqual(resgen["cwd"], self.path())
        self.assertEqual(compile_["argv"], ["/compile", "a.resx", "my strings.txt"])  # no output file
        self.assertEqual(ilasm["argv"], ["/base=4194304", "/exe", "/quiet", "/key:my key.snk", "main.il",
                                             "second part.il"])
        self.assertIn('Command line : ilasm /base=4194304 /exe /quiet /key:"my key.snk" main.il "second part.il"',
                      out)

    def test_validation(self):
        self.framework(tools={"ilasm.exe": []}, sdk_tools={"resgen.exe": []})
        code, out, err = self.run_project([action(RESGEN, InputFiles="a.resx\r\nb.resx", CreateClassFile=True),
                                           action(ILASM)])
        self.assertNotEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Input Files: Creating Strongly-Typed Class Files is only allowed with a single input file",
                      out + err)
        self.assertIn("Source File(s): No source file specified.", out + err)
        code, out, err = self.run_project([action(RESGEN)])
        self.assertIn("Input files: The input file(s) need to be specified", out + err)

    def test_monos_resgen_and_ilasm(self):
        del self.env["QL_MONO_PREFIX"]
        self.write("res/Strings.txt", "Greeting=hello\n")
        self.write("il/Hello.il", HELLO_IL)
        code, out, err = self.run_qlrun(self.write_project([
            action(RESGEN, InputFiles=self.path("res", "Strings.txt"), OutputFile=self.path("res", "Strings.resources")),
            action(ILASM, SourceFile=self.path("il", "Hello.il"), OutputFile=self.path("il", "Hello.exe"))]), "-v")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertTrue(os.path.isfile(self.path("res", "Strings.resources")))
        self.assertTrue(os.path.isfile(self.path("il", "Hello.exe")))

    def test_files_that_begin_with_a_dash_stay_files_for_monos_resgen(self):
        del self.env["QL_MONO_PREFIX"]
        self.write("res/-Strings.txt", "Greeting=hello\n")
        code, out, err = self.run_project([action(RESGEN, InputFiles="-Strings.txt", OutputFile="-Strings.resources",
                                                  WorkingDirectory=self.path("res"))])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertTrue(os.path.isfile(self.path("res", "-Strings.resources")))


NANT = "action.nant.execute"


class NAnt(DotNetTest):
    def setUp(self):
        super().setUp()
        self.nant = e2e.fake_program(self.path("nant"), "nant.exe", ["record " + self.record])
        self.use_nant(self.nant)

    def use_nant(self, path):
        with open(os.path.join(self.env["QL_MACHINE_DIR"], "Quillon8.ini"), "w", encoding="utf-8") as f:
            f.write("[NAnt]\nNAntLocation=%s\n" % path)

    def test_the_command_line_and_its_folder(self):
        build = self.write("my dir/default.build", "<project/>")
        code, out, err = self.run_qlrun(self.write_project([action(
            NANT, BuildFile=build, Framework="net-2.0", Properties="debug=true\r\nout dir=C:\\a b",
            IndentLevel="@i0", Targets="clean build", LogLevel="@llVerbose", NoLogo=True)]), "-v")
        self.assertEqual(code, e2e.RC_OK, out + err)
        (call,) = self.calls()
        # A runner without a file version counts as an old one: -defaultframework.
        self.assertEqual(call["argv"], ["-verbose", "-buildfile:" + build, "-defaultframework:net-2.0", "-D:debug=true",
                                        "-D:out dir=C:\\a b", "-nologo", "-indent:0", "clean", "build"])
        self.assertEqual(call["cwd"], self.path("my dir"))

    def test_failures(self):
        build = self.write("default.build", "<project/>")
        cases = [
            (dict(BuildFile=self.path("none.build")), "Build file does not exist : " + self.path("none.build")),
            (dict(BuildFile=build, Properties="debug="), "Value is empty"),
        ]
        for props, message in cases:
            with self.subTest(message=message):
                code, out, err = self.run_qlrun(self.write_project([action(NANT, **props)]))
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn(message, out)
        self.use_nant(self.path("nowhere", "nant.exe"))
        code, out, err = self.run_qlrun(self.write_project([action(NANT, BuildFile=build)]))
        self.assertIn("[%s] not found, check location in Options" % self.path("nowhere", "nant.exe"), out)
        self.assertEqual(self.calls(), [])
        self.use_nant("")
        code, out, err = self.run_project([action(NANT)])
        self.assertIn("Path to nant.exe not defined", out + err)
        self.assertIn("Build file has not been set", out + err)


if __name__ == "__main__":
    e2e.main()
