#!/usr/bin/env python3
"""qlrun with the .NET analysis, obfuscation, COM reference, ASP.NET and documentation actions:
each tool is played by the fake tool (or a small script where the fake cannot do what the case
needs), named to its action through the machine options; the COM fix runs on fixture projects
against a fixture registry, and the documentation transform also runs for real through xsltproc."""
import os
import re
import stat

import e2e
from e2e import action

FXCOP, DOTFUSCATOR, DEMEANOR = "action.fxcop", "action.dotfuscator.execute", "action.demeanor.execute"
XENOCODE, COMFIX, ASPNET = "action.xenocode.execute", "action.dotnet.comreference.fix", "action.dotnet.asp.net.compiler"
MREF, BUILDASM, XSLT = "action.sandcastle.mrefbuilder", "action.sandcastle.buildassembler", "action.sandcastle.xsltransform"
REG_HEADER = "Windows Registry Editor Version 5.00\r\n\r\n"
GUID = "{11111111-2222-3333-4444-555555555555}"
CLSID = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}"


class ToolTest(e2e.PackageTest):
    PACKAGES_USED = ("dotnetpack",)

    def setUp(self):
        super().setUp()
        self.record = self.path("calls.json")
        self.env["QL_MONO_PREFIX"] = self.path("no-mono")
        self.no_validation()

    def no_validation(self):
        with open(os.path.join(self.env["QL_USER_DIR"], "Quillon8.ini"), "w") as f:
            f.write("[Validation]\nValidateOnRun=0\n")

    def tool(self, name, steps, section, key):
        """A fake tool recording its calls, named in the machine options."""
        path = e2e.fake_program(self.path("tools"), name, ["record " + self.record] + steps)
        self.options(section, key, path)
        return path

    def options(self, section, key, value):
        self.use_packages(*self.PACKAGES_USED, more="[%s]\n%s=%s\n" % (section, key, value))

    def script_tool(self, name, text, section, key):
        path = self.write("tools/" + name, "#!/bin/sh\n" + text)
        os.chmod(path, 0o755)
        self.options(section, key, path)
        return path

    def calls(self):
        return e2e.fake_records(self.record)

    def registry(self, root, text):
        with open(os.path.join(self.env["QL_MACHINE_DIR"], root + ".reg"), "w", encoding="utf-8") as f:
            f.write(REG_HEADER + text)


FXCOP_OUTPUT = ["stdout Microsoft FxCopCmd", "stdout Messages  : 12 warnings", "stdout Done:"]


class FxCop(ToolTest):
    def test_exit_code_bits_output_and_metric(self):
        self.tool("FxCopCmd.exe", FXCOP_OUTPUT + ["exit 3"], "FxCop", "FxCopExe")
        fx = self.write("proj dir/app.FxCop", "<FxCopProject/>")
        code, out, err = self.run_qlrun(self.write_project([action(
            FXCOP, ProjectFile=fx, Targets='"$(FxCopDir)my libs",b.dll', Rules="$(FxCopDir)\\Rules",
            ExludeRules="CA1000,CA2000")]), "-v")
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        errors = [l for l in out.splitlines() if "ERROR" in l]
        self.assertEqual([re.sub(r"^.*\.qlp8:\d+:\d+: ", "", l.split("]]  ")[-1]) for l in errors[:3]],
                         ["FXCOP ERROR(S):", "No analysis performed", "An exception occurred"])
        self.assertIn("Messages  : 12 warnings", out)
        self.assertIn("Metric Static_Analysis/Messages = 12", out)
        (call,) = self.calls()
        tools = self.path("tools") + "/"
        # "$(FxCopDir)\Rules" as a project made on Windows holds it: one '/' after the tool's folder.
        self.assertEqual(call["argv"], ["/p:" + fx, "/f:%smy libs" % tools, "/f:b.dll", "/r:%sRules" % tools,
                                        "/rid:-CA1000", "/rid:-CA2000", "/c"])
        self.assertEqual(call["cwd"], os.path.dirname(fx))

    def test_output_kept_quiet_when_not_captured(self):
        self.tool("FxCopCmd.exe", FXCOP_OUTPUT, "FxCop", "FxCopExe")
        code, out, err = self.run_qlrun(self.write_project([action(
            FXCOP, Targets="a.dll", Rules="r.dll", CaptureOutput=False, OutputFilename=self.path("r.xml"))]), "-v")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertNotIn("Messages  :", out)
        self.assertNotIn("Metric Static_Analysis", out)
        self.assertEqual(self.calls()[0]["argv"], ["/f:a.dll", "/r:r.dll", "/o:" + self.path("r.xml")])

    def test_failed_expansion_stops_before_the_tool(self):
        self.tool("FxCopCmd.exe", [], "FxCop", "FxCopExe")
        code, out, err = self.run_project([action(FXCOP, Targets="a.dll", Rules="r.dll",
                                                  AdditionalCommandLineArgs="%NoSuchVariable%")])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Additional Command Line Arguments", out)
        self.assertEqual(self.calls(), [])

    def test_tool_killed_by_a_signal_fails(self):
        self.script_tool("FxCopCmd.exe", "echo started\nkill -9 $$\n", "FxCop", "FxCopExe")
        code, out, err = self.run_project([action(FXCOP, Targets="a.dll", Rules="r.dll")])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("FXCOP ERROR(S):", out)
        self.assertIn("started", out)


class Detection(ToolTest):
    def test_fxcop_found_through_its_install_root(self):
        e2e.fake_program(self.path("fx cop"), "FxCopCmd.exe", ["record " + self.record])
        self.registry("HKEY_LOCAL_MACHINE", "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\FxCop]\r\n"
                      '"InstallRoot"="%s"\r\n' % self.path("fx cop"))
        code, out, err = self.run_project([action(FXCOP, Targets="a.dll", Rules="r.dll")])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertEqual(self.calls()[0]["argv"], ["/f:a.dll", "/r:r.dll", "/c"])

    def test_xenocode_generation_detected_from_the_installer_key(self):
        tool = e2e.fake_program(self.path("xc"), "xbuild.exe", ["record " + self.record])
        self.registry("HKEY_CLASSES_ROOT", "[HKEY_CLASSES_ROOT\\Installer\\Assemblies\\%s]\r\n"
                      % tool.replace("/", "|"))
        cfg = self.write("p/app.postbuild", "<x/>")
        code, out, err = self.run_project([action(XENOCODE, ConfigFile=cfg)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertEqual(self.calls()[0]["argv"][:3], [cfg, "/o", self.path("xc/XenoCode")])

    def test_validation_names_the_missing_tool(self):
        with open(os.path.join(self.env["QL_USER_DIR"], "Quillon8.ini"), "w") as f:
            f.write("[Validation]\nValidateOnRun=1\n")
        code, out, err = self.run_project([action(FXCOP, Targets="a.dll")])
        self.assertNotEqual(code, e2e.RC_OK, out + err)
        self.assertIn("The path to FxCopCmd.exe has not been set in the options", out + err)
        self.assertIn("Either ProjectFile or both Targets and Rules must be specified", out + err)


class Obfuscators(ToolTest):
    def test_dotfuscator_example(self):
        self.tool("Dotfuscator.exe", ["exit 255"], "Dotfuscator", "DotfuscatorExe")
        cfg = self.write("obf/cfg.xml", "<cfg/>")
        code, out, err = self.run_project([action(DOTFUSCATOR, Verbosity="@dvVerbose", InvestigateOnly=True,
                                                  Properties="a=b\r\nc=d e\r\nx=", ConfigurationFile=cfg)])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        (call,) = self.calls()
        self.assertEqual(call["argv"], ["/v", "/i", "/p=a=b,c=d e", cfg])
        self.assertEqual(call["cwd"], os.path.dirname(cfg))
        self.assertIn("Return value is: $000000FF", out)

    def test_dotfuscator_quiet_success(self):
        self.tool("Dotfuscator.exe", [], "Dotfuscator", "DotfuscatorExe")
        cfg = self.write("obf/cfg.xml", "<cfg/>")
        code, out, err = self.run_project([action(DOTFUSCATOR, Verbosity="@dvQuiet", ConfigurationFile=cfg)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("]]  Done\n", out)
        self.assertNotIn("Using commandline: ", out)
        self.assertEqual(self.calls()[0]["argv"], ["/q", cfg])

    def test_demeanor_killed_by_a_signal(self):
        self.script_tool("Demeanor.exe", "kill -9 $$\n", "Demeanor", "DemeanorExe")
        code, out, err = self.run_project([action(DEMEANOR, AssemblyName=self.path("a.dll"))])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("ReturnValue is $00000089", out)

    def test_dotfuscator_without_configuration_starts_nothing(self):
        self.tool("Dotfuscator.exe", [], "Dotfuscator", "DotfuscatorExe")
        code, out, err = self.run_project([action(DOTFUSCATOR, ConfigurationFile=self.path("none.xml"))])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Error: Configuration file does not exists or not specified", out)
        self.assertEqual(self.calls(), [])

    def test_demeanor_example(self):
        self.tool("Demeanor.exe", [], "Demeanor", "DemeanorExe")
        asm = self.write("app dir/my.dll", "")
        code, out, err = self.run_project([action(DEMEANOR, AssemblyName=asm, Naming="@dnoNumeric", Verbose=True,
                                                  ObfuscateCategories="[dcEnumerations,dcFields,dcMethods,"
                                                  "dcParameters,dcProperties,dcTypes]",
                                                  OutputFolder=self.path("out dir"))])
        self.assertEqual(code, e2e.RC_OK, out + err)
        (call,) = self.calls()
        self.assertEqual(call["argv"], ["/v", "/names:numeric", "/out:" + self.path("out dir"), "/noEvents",
                                        "/noResources", asm])
        self.assertTrue(os.path.isdir(self.path("out dir")))

    def test_xenocode_pass_phrase_is_masked(self):
        tool = self.tool("xbuild.exe", [], "XenoCode", "XenoCode2007Location")
        cfg = self.write("p/app.postbuild", "<x/>")
        code, out, err = self.run_project([action(XENOCODE, ConfigFile=cfg, XenoCodeVersion="@XenoCode2007",
                                                  Preset="@xcpConservative", EncryptStrings=True,
                                                  scripts=[("BeforeAction",
                                                            'Action.PassPhrase = "s3cret phrase";')])])
        self.assertEqual(code, e2e.RC_OK, out + err)
        (call,) = self.calls()
        folder = os.path.dirname(tool) + "/XenoCode"
        self.assertEqual(call["argv"], [cfg, "/o", folder, "/p", "cons", "/passphrase", "s3cret phrase",
                                        "/allstrings"])
        self.assertNotIn("s3cret", out + err)
        self.assertIn("/passphrase \"****\"", out)
        self.assertTrue(os.path.isdir(folder))

    def test_xenocode_refusals(self):
        self.tool("xc.exe", [], "XenoCode", "XenoCodeLocation")
        cfg = self.write("p/app.xcConfig", "<x/>")
        cases = [({"Preset": "@xpcSize"}, "Size preset not applicable for XenoCode 2004"),
                 ({"PathPrefix": "a"}, "You must specify both a path prefix pattern and a path replacement pattern"),
                 ({"ConfigFile": self.path("none")}, "Project/Configuration File not specified or not found")]
        for props, message in cases:
            with self.subTest(message):
                values = dict(dict(ConfigFile=cfg, XenoCodeVersion="@XenoCode2004"), **props)
                code, out, err = self.run_project([action(XENOCODE, **values)])
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn(message, out)
        self.assertEqual(self.calls(), [])


VS2003 = """<VisualStudioProject>
    <CSHARP
        ProjectType = "Local"
    >
        <Build>
            <References>
                <Reference
                    Name = "System"
                    AssemblyName = "System"
                />
                <Reference
                    Name = "%s"
                    Guid = "{00000000-0000-0000-0000-000000000000}"
                    VersionMajor = "1"
                    VersionMinor = "0"
                    Lcid = "0"
                    WrapperTool = "tlbimp"
                />
            </References>
        </Build>
    </CSHARP>
</VisualStudioProject>
"""

MSBUILD_PROJECT = """<?xml version="1.0" encoding="utf-8"?>
<Project ToolsVersion='4.0' xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
  <!-- keep me -->
  <ItemGroup>
    <COMReference Include="Word">
      <Guid>{00000000-0000-0000-0000-000000000000}</Guid>
      <VersionMajor>8</VersionMajor>
      <VersionMinor>1</VersionMinor>
      <WrapperTool>tlbimp</WrapperTool>
    </COMReference>
  </ItemGroup>
</Project>
"""


class ComReferenceFix(ToolTest):
    def setUp(self):
        super().setUp()
        self.registry("HKEY_CLASSES_ROOT",
                      "[HKEY_CLASSES_ROOT\\Word.Document\\Clsid]\r\n@=\"%s\"\r\n\r\n"
                      "[HKEY_CLASSES_ROOT\\Vendor\\Word.Document\\Clsid]\r\n@=\"%s\"\r\n\r\n"
                      "[HKEY_CLASSES_ROOT\\CLSID\\%s\\TypeLib]\r\n@=\"%s\"\r\n\r\n"
                      "[HKEY_CLASSES_ROOT\\TypeLib\\%s\\1.9]\r\n\r\n"
                      "[HKEY_CLASSES_ROOT\\TypeLib\\%s\\1.10]\r\n\r\n"
                      "[HKEY_CLASSES_ROOT\\TypeLib\\%s\\0]\r\n\r\n" % (CLSID, CLSID, CLSID, GUID, GUID, GUID, GUID))

    def fix(self, project, reference="Word", progid="Word.Document"):
        return self.run_project([action(COMFIX, ProgID=progid, ReferenceName=reference, ProjectFile=project)])

    def test_vs2003_reference_rewritten_in_place(self):
        before = VS2003 % "Word"
        proj = self.write("app.csproj", before)
        code, out, err = self.fix(proj)
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Found current version : 1.10", out)  # hexadecimal 10 is 16, above 9
        self.assertIn("Project Reference for Word Updated OK.", out)
        # Major stays 1; only the values that change differ, every other byte is kept.
        expected = before.replace("{00000000-0000-0000-0000-000000000000}", GUID).replace(
            'VersionMinor = "0"', 'VersionMinor = "16"')
        self.assertEqual(self.read("app.csproj").decode(), expected)

    def test_msbuild_reference_rewritten_in_place(self):
        proj = self.write("APP.VBPROJ", MSBUILD_PROJECT)
        code, out, err = self.fix(proj)
        self.assertEqual(code, e2e.RC_OK, out + err)
        expected = MSBUILD_PROJECT.replace("{00000000-0000-0000-0000-000000000000}", GUID).replace(
            "<VersionMajor>8<", "<VersionMajor>1<").replace("<VersionMinor>1<", "<VersionMinor>16<")
        self.assertEqual(self.read("APP.VBPROJ").decode(), expected)

    def test_refusals_leave_the_project_unchanged(self):
        quote_name = VS2003 % "O'Brien"
        cases = [("app.csproj", VS2003 % "Word", {"progid": "No.Such"}, "Unable to find ProgID : No.Such in Registry."),
                 ("app.csproj", VS2003 % "Word", {"progid": "Vendor\\Word.Document"},
                  "Unable to find ProgID : Vendor\\Word.Document in Registry."),
                 ("q.csproj", quote_name, {"reference": "O'Brien' or @Name='System"},
                  "Unable to locate reference in project file!"),
                 ("bad.csproj", "<Project><unclosed></Project>", {}, "Error Loading project file"),
                 ("g.vbproj", MSBUILD_PROJECT.replace("      <Guid>{00000000-0000-0000-0000-000000000000}</Guid>\n",
                                                      ""), {}, "Unable to locate guid key in reference!"),
                 ("app.sln", "x", {}, "Project type is not supported by this action!")]
        for name, text, args, message in cases:
            with self.subTest(message):
                proj = self.write(name, text)
                code, out, err = self.fix(proj, **args)
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn(message, out)
                self.assertNotIn("Updated OK", out)
                self.assertEqual(self.read(name).decode(), text)

    def test_reference_name_with_a_quote_is_matched_as_text(self):
        proj = self.write("q.csproj", VS2003 % "O&apos;Brien")
        code, out, err = self.fix(proj, reference="O'Brien")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Project Reference for O'Brien Updated OK.", out)

    def test_read_only_project_is_refused(self):
        proj = self.write("ro.csproj", VS2003 % "Word")
        os.chmod(proj, stat.S_IRUSR)
        code, out, err = self.fix(proj)
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Cannot update project file, file is read only", out)
        self.assertNotIn("Checking registry", out)


class AspNetCompiler(ToolTest):
    def framework(self):
        root = self.path("fw")
        folder = os.path.join(root, "v4.0.30319")
        e2e.fake_program(folder, "aspnet_compiler.exe", ["record " + self.record])
        self.registry("HKEY_LOCAL_MACHINE", "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\.NETFramework]\r\n"
                      '"InstallRoot"="%s/"\r\n' % root)

    def test_example_command_line(self):
        self.framework()
        code, out, err = self.run_project([action(
            ASPNET, UsePathSpecifier="@apVirtualPhysical", VirtualDirPath="/Shop",
            PhysicalDirPath="C:\\Web Sites\\Shop", UseTargetDir=True, TargetDirPath=self.path("out"), Overwrite=True,
            UseStrongName="@snKeyContainer", KeyContainerName="Keys", DelaySigning=True)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        (call,) = self.calls()
        self.assertEqual(call["argv"], ["-v", "/Shop", "-p", "C:\\Web Sites\\Shop", "-f", self.path("out"),
                                        "-keycontainer", "Keys", "-delaySign"])
        self.assertIn('Command Line: aspnet_compiler.exe -v /Shop -p "C:\\Web Sites\\Shop"', out)

    def test_empty_required_path_stops_before_the_tool(self):
        self.framework()
        code, out, err = self.run_project([action(ASPNET, UsePathSpecifier="@apMetabase")])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Full IIS Metabase Path is empty", out)
        self.assertEqual(self.calls(), [])


# XslTransform played by a wrapper around xsltproc: its switches turned into xsltproc's.
XSL_WRAPPER = r"""
import subprocess, sys
xsl, args, out, inputs = [], [], None, []
for a in sys.argv[1:]:
    if a.startswith("/xsl:"): xsl.append(a[5:])
    elif a.startswith("/arg:"): args += ["--stringparam"] + a[5:].split("=", 1)
    elif a.startswith("/out:"): out = a[5:]
    else: inputs.append(a)
src = inputs[0]
for i, sheet in enumerate(xsl):
    dest = out if i == len(xsl) - 1 else out + ".step%d" % i
    subprocess.check_call(["xsltproc"] + args + ["-o", dest, sheet, src])
    src = dest
"""


class Documentation(ToolTest):
    def transform_files(self):
        a = self.write("x/a.xsl", """<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:param name="mode"/><xsl:template match="/"><doc mode="{$mode}"><xsl:copy-of select="/r/*"/></doc></xsl:template>
</xsl:stylesheet>""")
        b = self.write("x/b.xsl", """<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:template match="/doc"><out mode="{@mode}" count="{count(*)}"/></xsl:template></xsl:stylesheet>""")
        src = self.write("doc/reflection.xml", "<r><t/><t/></r>")
        return a, b, src, self.path("doc/out.xml")

    def xslt(self, a, b, src, out):
        return action(XSLT, TransformFiles=a + "\r\n" + b, InputFile=src, Arguments="mode=full", OutputFile=out)

    def test_xsltransform_example_against_the_fake(self):
        self.tool("XslTransform.exe", [], "SandCastle", "SandCastleXslTransformPath")
        a, b, src, out_file = self.transform_files()
        code, out, err = self.run_project([self.xslt(a, b, src, out_file)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        (call,) = self.calls()
        self.assertEqual(call["argv"], ["/xsl:" + a, "/xsl:" + b, src, "/arg:mode=full", "/out:" + out_file])
        self.assertEqual(call["cwd"], os.path.dirname(src))
        self.assertIn("Calling XslTransform with parameteres: /xsl:%s /xsl:%s %s /arg:mode=full /out:%s"
                      % (a, b, src, out_file), out)

    def test_xsltransform_for_real_through_xsltproc(self):
        self.script_tool("XslTransform.exe", "exec python3 - \"$@\" <<'EOF'\n%s\nEOF\n" % XSL_WRAPPER,
                         "SandCastle", "SandCastleXslTransformPath")
        a, b, src, out_file = self.transform_files()
        code, out, err = self.run_project([self.xslt(a, b, src, out_file)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn('<out mode="full" count="2"/>', self.read("doc/out.xml").decode())

    def test_mrefbuilder_example(self):
        self.tool("MRefBuilder.exe", [], "SandCastle", "SandCastleMRefBuilderPath")
        out_file = self.path("doc/reflection.xml")
        os.makedirs(self.path("doc"), exist_ok=True)
        code, out, err = self.run_project([action(MREF, Assemblies="/bin/a.dll\r\n/my libs/b.dll",
                                                  DependencyAssemblies="/ref/c.dll", OutputFile=out_file)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        (call,) = self.calls()
        self.assertEqual(call["argv"], ["/bin/a.dll", "/my libs/b.dll", "/dep:/ref/c.dll", "/out:" + out_file,
                                        "/internal-"])

    def test_mrefbuilder_inputs_from_a_file_set(self):
        self.tool("MRefBuilder.exe", [], "SandCastle", "SandCastleMRefBuilderPath")
        a, b = self.write("bin/a.dll", ""), self.write("bin/sub dir/b.dll", "")
        out_file = self.path("doc/reflection.xml")
        os.makedirs(self.path("doc"), exist_ok=True)
        code, out, err = self.run_project([e2e.fileset("Asm", self.path("bin"), "*.dll"),
                                           action(MREF, UseInputFileSet=True, InputFileSetName="Asm",
                                                  OutputFile=out_file, IncludeInternal=True)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertEqual(sorted(self.calls()[0]["argv"][:2]), sorted([a, b]))
        self.assertEqual(self.calls()[0]["argv"][2:], ["/out:" + out_file, "/internal+"])

    def test_mrefbuilder_without_input_starts_nothing(self):
        self.tool("MRefBuilder.exe", [], "SandCastle", "SandCastleMRefBuilderPath")
        cases = [(dict(UseInputFileSet=True, InputFileSetName="Missing"),
                  'No input assemblies found in the file set "Missing"'),
                 (dict(Assemblies="%NoSuchVariable%"), "No input assemblies found")]
        for props, message in cases:
            with self.subTest(message):
                code, out, err = self.run_project([action(MREF, OutputFile=self.path("r.xml"), **props)])
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn(message, out)
        # A file set that is there but holds no file: the tool would run with no input.
        os.makedirs(self.path("empty"), exist_ok=True)
        code, out, err = self.run_project([e2e.fileset("Empty", self.path("empty"), "*.dll"),
                                           action(MREF, UseInputFileSet=True, InputFileSetName="Empty",
                                                  OutputFile=self.path("r.xml"))])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn('No input assemblies found in the file set "Empty"', out)
        self.assertEqual(self.calls(), [])

    def test_buildassembler_without_manifest_starts_nothing(self):
        self.tool("BuildAssembler.exe", [], "SandCastle", "SandCastleBuildAssemblerPath")
        code, out, err = self.run_project([action(BUILDASM, ConfigFile=self.path("c.config"))])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Manifest is empty", out)
        self.assertEqual(self.calls(), [])


if __name__ == "__main__":
    e2e.main()
