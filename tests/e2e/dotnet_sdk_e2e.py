#!/usr/bin/env python3
"""qlrun with the .NET SDK tool actions: every type against the fake tool in a fixture framework or
SDK folder (the exact argv and the logged command line), Mono's real sn, al and gacutil where their
dialect agrees, the exit rules, secrets in command lines, and the failures before a tool starts."""
import os
import resource

import e2e
from e2e import action
from dotnet_e2e import DotNetTest

GAC_INSTALL, GAC_UNINSTALL, GAC_LIST = "action.dotnet.gac.install", "action.dotnet.gac.uninstall", "action.dotnet.gac.list"
SN_GENERATE, SN_VERIFY, SN_INSTALL = ("action.dotnet.sn.keypair.generate", "action.dotnet.sn.verify",
                                      "action.dotnet.sn.keypair.install")
SN_EXTRACT, SN_RESIGN, SN_RUN = "action.dotnet.sn.publickey.extract", "action.dotnet.sn.resign", "action.dotnet.sn.execute"
AL_RUN, ASPNET_REGIIS, MAGE = "action.dotnet.al", "action.dotnet.aspnet.iis", "action.dotnet.mage"
NGEN_INSTALL, NGEN_UNINSTALL, NGEN_UPDATE = ("action.dotnet.ngen.install", "action.dotnet.ngen.uninstall",
                                             "action.dotnet.ngen.update")
REGASM, REGSVCS = "action.dotnet.regasm", "action.dotnet.regsvcs.execute"
TLB_EXPORT, TLB_IMPORT = "action.dotnet.tlb.export", "action.dotnet.tlb.import"

FRAMEWORK_TOOLS = ("ngen.exe", "Regasm.exe", "regsvcs.exe", "Aspnet_regiis.exe", "al.exe")
SDK_TOOLS = ("sn.exe", "gacutil.exe", "mage.exe", "TLBExp.exe", "TLBImp.exe")


class SdkTest(DotNetTest):
    def tools(self, steps=()):
        """Every tool in the fixture framework (v4.0) and its SDK, each played by the fake tool."""
        record = ["record " + self.record]
        self.framework(tools={name: record + list(steps) for name in FRAMEWORK_TOOLS},
                       sdk_tools={name: record + list(steps) for name in SDK_TOOLS})

    def parameters(self, out):
        return [line.split("Parameters: ", 1)[1] for line in out.splitlines() if "Parameters: " in line]


class CommandLines(SdkTest):
    def test_gac_install_with_reference_counting_and_re_sign(self):
        self.tools()
        asm = self.write("a b/x.dll", "")
        code, out, err = self.run_project([
            action(GAC_INSTALL, Force=True, ReferenceCount=True, RefScheme="S", RefID="I", RefDescription="D",
                   AssemblyPath=asm),
            action(SN_RESIGN, Assembly="asm", KeyFile="key.snk")])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertEqual(self.parameters(out), ['/f /r "S" "I" "D" /i "%s"' % asm, '-R "asm" "key.snk"'])
        gac, sn = self.calls()
        self.assertEqual(gac["argv"], ["/f", "/r", "S", "I", "D", "/i", asm])
        self.assertEqual(sn["argv"], ["-R", "asm", "key.snk"])
        self.assertEqual(sn["cwd"], self.tmp)  # the project's folder, not the tool's

    def test_every_type_against_the_fake(self):
        self.tools()
        asm = self.write("a b/x.dll", "")
        folder = os.path.dirname(asm)
        # The folder each tool runs in: the project's, unless the type names one (an option, the
        # assembly's folder) or none (the folder qlrun runs in); never the tool's own folder.
        PROJECT = NONE = self.tmp
        cases = [
            (action(SN_GENERATE, OutputFile="k.snk"), ["-k", "k.snk"], PROJECT),
            (action(SN_VERIFY, Assembly=asm, Force=True), ["-vf", asm], PROJECT),
            (action(SN_INSTALL, KeyFile="k.snk", ContainerFile="box"), ["-i", "k.snk", "box"], PROJECT),
            (action(SN_EXTRACT, FromKeyFile="k.snk", ExtractToType="@extractToClipboard"), ["-o", "k.snk"], PROJECT),
            (action(SN_EXTRACT, FromContainer="box", ExtractFromType="@extractFromContainer", ToKeyFile="p.snk"),
             ["-pc", "box", "p.snk"], PROJECT),
            (action(SN_RESIGN, Assembly="a", Container="box", UseKeyFile=False), ["-Rc", "a", "box"], PROJECT),
            (action(SN_RUN, Options='-q -T "%s"' % asm, StartDir=folder), ["-q", "-T", asm], folder),
            (action(AL_RUN, Options="/out:r.dll /embed:r.txt", StartDir=folder), ["/out:r.dll", "/embed:r.txt"], folder),
            (action(ASPNET_REGIIS, Options="-i", StartDir=folder), ["-i"], folder),
            (action(NGEN_INSTALL, AssemblyPath=asm, Queued=True, Debug=True, UseAppBase=True, AppBasePath="/b c"),
             ["install", asm, "/Debug", "/AppBase:/b c", "/queue:3"], folder),
            (action(NGEN_UNINSTALL, AssemblyName="My, Version=2.1.0", UseAssemblyName=True, Queued=True, Verbose=True),
             ["uninstall", "My, Version=2.1.0", "/queue", "/verbose"], NONE),
            (action(NGEN_UPDATE, Queued=True), ["update", "/queue"], NONE),
            (action(REGASM, AssemblyPath=asm, RegAsmMode="@asmUnregister", UnregisterTlb=True, ExportToTLB="t.tlb",
                    Codebase=True, NoLogo=True), [asm, "/unregister", "/tlb:t.tlb", "/codebase", "/nologo"], PROJECT),
            (action(REGASM, AssemblyPath=asm, RegAsmMode="@asmGenerateRegFile", GenRegFile="r.reg"),
             [asm, "/regfile:r.reg"], PROJECT),
            (action(REGSVCS, AssemblyFile=asm, CreateMode="@raFindExpect", NoReconfigure=True, AppName="My App",
                    PartitionName="p1"), ["/fc", "/exapp", "/appname:My App", "/parname:p1", "/noreconfig", asm], folder),
            (action(REGSVCS, AssemblyFile=asm, CreateMode="@raUninstall", ComponentsOnly=True, TlbFileName="t.tlb",
                    QuietMode=True), ["/u", "/q", asm], folder),
            (action(TLB_EXPORT, AssemblyName=asm, OutputFile="o.tlb", Silent=True), [asm, "/out:o.tlb", "/silent"], PROJECT),
            (action(TLB_IMPORT, TypeLibraryName="lib.dll", ResourceID="2", AssemblyOutFile="Interop.dll",
                    References="a.dll\r\n\r\nb.dll", KeyFile="k.snk", Transform=True, StrictRef=True),
             ["lib.dll\\2", "/out:Interop.dll", "/reference:a.dll", "/reference:b.dll", "/keyfile:k.snk",
              "/transform:DispRet", "/strictref"], PROJECT),
            (action(GAC_UNINSTALL, AssemblyName="x", AssemblyListFile="l.txt", UseListFile=True, UseAssemblyPath=True),
             ["/ul", "l.txt"], PROJECT),
            (action(GAC_LIST, DeleteDownloadCache=True, Force=True, ReferenceCount=True), ["/cdl"], PROJECT),
            (action(MAGE, ProjectPath=folder, ProjectName="App", ApplicationFilesPath="bin\\",
                    TargetProcessor="x86", TrustLevel="FullTrust"),
             ["-New", "Application", "-Name", "App", "-Processor", "x86", "-TrustLevel", "FullTrust",
              "-FromDirectory", "bin"], folder),
            (action(MAGE, ProjectPath=folder, ProjectName="App", ApplicationFilesPath="%s/p/bin/" % folder),
             ["-New", "Application", "-Name", "App", "-FromDirectory", folder + "/p/bin"], folder),
            (action(MAGE, ProjectPath=folder, ProjectName="App", ManifestType="@mmDeployment", AppManifestPath="a.m",
                    ProviderUrl="http://h/", InstallLocal=False),
             ["-New", "Deployment", "-Name", "App", "-AppManifest", "a.m", "-ProviderUrl", "http://h/", "-Install",
              "false"], folder),
            (action(MAGE, ProjectPath=folder, ProjectName="App", ManifestType="@mmUpdate", UpdateTarget="t.m",
                    Version="1.2"), ["-Update", "t.m", "-Name", "App", "-Version", "1.2"], folder),
        ]
        code, out, err = self.run_project([block for block, _, _ in cases])
        self.assertEqual(code, e2e.RC_OK, out + err)
        calls = self.calls()
        self.assertEqual([call["argv"] for call in calls], [argv for _, argv, _ in cases])
        self.assertEqual([call["cwd"] for call in calls], [cwd for _, _, cwd in cases])
        self.assertIn("Command line : ngen install \"%s\" /Debug /AppBase:\"/b c\" /queue:3" % asm, out)
        self.assertIn("Command line : regsvcs /u /q \"%s\"" % asm, out)

    def test_values_with_quotes_and_trailing_backslashes_stay_one_argument(self):
        self.tools()
        odd = ['C:\\dir\\', 'a "q" b', '"quoted whole"']
        code, out, err = self.run_project(
            [action(GAC_INSTALL, AssemblyPath=odd[0], ReferenceCount=True, RefScheme=odd[1], RefID=odd[2],
                    RefDescription="d"),
             action(NGEN_INSTALL, AssemblyName=odd[1], UseAssemblyName=True),
             action(REGSVCS, AssemblyFile="x.dll", AppName=odd[0], AppRootDir=odd[1])])
        self.assertEqual(code, e2e.RC_OK, out + err)
        gac, ngen, regsvcs = (call["argv"] for call in self.calls())
        self.assertEqual(gac, ["/r", 'a "q" b', "quoted whole", "d", "/i", "C:\\dir\\"])
        self.assertEqual(ngen, ["install", 'a "q" b'])
        self.assertEqual(regsvcs, ["/fc", '/appdir:a "q" b', "/appname:C:\\dir\\", "/reconfig", "x.dll"])


class Secrets(SdkTest):
    def test_passwords_are_masked_in_every_logged_command_line(self):
        self.tools()
        folder = self.path("proj")
        os.makedirs(folder)
        code, out, err = self.run_project(
            # The project file keeps the password encrypted; the script gives it in the clear.
            [action(MAGE, ProjectPath=folder, ProjectName="App", ApplicationFilesPath="bin", Certificate="c.pfx",
                    scripts=[("BeforeAction", 'Action.CertPassword = "s3cret pw";')]),
             action(SN_RUN, Options="-q -p %PW% x", StartDir=folder)],
            variables=[("PW", "btPassword", '"hunter2"')])
        self.assertEqual(code, e2e.RC_OK, out + err)
        mage, sn = self.calls()
        self.assertEqual(mage["argv"][-4:], ["-Password", "s3cret pw", "-FromDirectory", "bin"])
        self.assertEqual(sn["argv"], ["-q", "-p", "hunter2", "x"])
        self.assertEqual(self.parameters(out), [
            '-New Application -Name "App" -CertFile "c.pfx" -Password "****" -FromDirectory "bin"', "-q -p **** x"])
        self.assertNotIn("s3cret", out + err)
        self.assertNotIn("hunter2", out + err)


class NoSdk(SdkTest):
    def test_sn_without_an_sdk(self):
        blocks = [action(SN_GENERATE, OutputFile="k.snk")]
        code, out, err = self.run_project(blocks)
        self.assertEqual(code, 11, out + err)  # the check before the build
        self.assertIn("No .NET SDKs are currently installed. You will need to install at least one .NET Framework "
                      "SDK in order to use this action.", out + err)
        self.no_validation()
        code, out, err = self.run_project(blocks)
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("The current SDK version (None) is less than the minimum version required (v1.0)", out)

    def test_failures_before_the_tool_starts(self):
        self.no_validation()
        self.tools()
        cases = [
            (action(SN_EXTRACT, FromAssembly="a.dll", ExtractFromType="@extractFromAssembly", ExtractToType="@extractToCSV",
                    ToCSV="k.csv"), "The options for the infile and outfile are not valid"),
            (action(GAC_INSTALL, AssemblyPath="x.dll", ReferenceCount=True, RefScheme="S", RefID="I"),
             "Description is empty"),
            (action(NGEN_INSTALL), "Assembly Path could not be expanded."),
            (action(MAGE, ProjectName="App", ManifestType="@mmUpdate"), "TargetManifest is empty"),
            (action(REGSVCS, AssemblyFile="x.dll", TlbFileName="%UNDEFINED"), "Error expanding TLB Filename : "),
            (action(REGSVCS), "Assembly File Path is empty"),
            (action(TLB_IMPORT, TypeLibraryName="l.tlb", References="a\r\nb\r\n%UNDEFINED"),
             "Error expanding Reference 3 : "),
            (action(NGEN_INSTALL, OverrideSDKDefault=True, SDKVersion="v1.1", AssemblyPath="x.dll"),
             "The current SDK version (v1.1) is less than the minimum version required (v2.0)"),
        ]
        for block, message in cases:
            with self.subTest(message=message):
                code, out, err = self.run_project([block])
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn(message, out)
        self.assertEqual(self.calls(), [])

    def test_validation_texts(self):
        cases = [
            (action(REGSVCS), "No Assembly specified to register."),
            (action(REGASM, RegAsmMode="@asmGenAndRegTLB"), "Type Library file has not been set"),
            (action(TLB_IMPORT, TypeLibraryName="l.tlb"), "Assembly output filename has not been set"),
            (action(GAC_UNINSTALL, UseAssemblyPath=True), "Assembly path has not been set"),
            (action(MAGE, ManifestType="@mmDeployment"), "Path not set"),
            (action(AL_RUN), "Working folder has not been set"),
            (action(SN_EXTRACT, ExtractToType="@extractToCSV"), "Extract to CSV filename has not been set"),
        ]
        self.tools()
        for block, message in cases:
            with self.subTest(message=message):
                code, out, err = self.run_project([block])
                self.assertEqual(code, 11, out + err)
                self.assertIn(message, out + err)


class ExitRules(SdkTest):
    def run_with(self, steps, block):
        self.tools(steps)
        return self.run_project([block])

    def test_exit_codes_and_output_scans(self):
        self.no_validation()
        folder = self.tmp
        mage = action(MAGE, ProjectPath=folder, ProjectName="App", ApplicationFilesPath="bin")
        cases = [
            (["exit 0"], action(SN_VERIFY, Assembly="x.dll", FailIfValid=True), e2e.RC_RUNFAILED),
            (["exit 1"], action(SN_VERIFY, Assembly="x.dll", FailIfValid=True), e2e.RC_OK),
            (["exit 1"], action(SN_VERIFY, Assembly="x.dll"), e2e.RC_RUNFAILED),
            (["stdout ASP.NET REGISTRATION OPTIONS", "exit 0"], action(ASPNET_REGIIS, StartDir=folder), e2e.RC_RUNFAILED),
            (["stderr something odd", "exit 0"], action(ASPNET_REGIIS, StartDir=folder), e2e.RC_RUNFAILED),
            (["stdout Registered.", "exit 0"], action(ASPNET_REGIIS, StartDir=folder), e2e.RC_OK),
            (["stdout Error: Unrecognized command line argument '-x'", "exit 0"], mage, e2e.RC_RUNFAILED),
            (["exit 0"], mage, e2e.RC_OK),
        ]
        for steps, block, expected in cases:
            with self.subTest(steps=steps, block=block.split()[0]):
                code, out, err = self.run_with(steps, block)
                self.assertEqual(code, expected, out + err)

    def test_a_blank_working_folder_warns_and_still_runs(self):
        self.no_validation()
        code, out, err = self.run_with([], action(AL_RUN))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Working Directory is empty", out)
        self.assertIn("Warning: working directory is blank", out)
        (call,) = self.calls()
        self.assertEqual((call["argv"], call["cwd"]), ([], self.tmp))

    def test_mage_reads_its_whole_output_once_the_tool_has_ended(self):
        # Captured, not live: standard error comes with the rest, all logged as the tool's output
        # once it has exited, and the complaint about an argument fails the run wherever it stands.
        self.no_validation()
        mage = action(MAGE, ProjectPath=self.tmp, ProjectName="App", ApplicationFilesPath="b")
        steps = ["stdout first line", "stderr a note on standard error",
                 "stdout Error: Unrecognized command line argument '-x'", "stdout last line", "exit 0"]
        code, out, err = self.run_with(steps, mage)
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        shown = [l for l in out.splitlines() if l.endswith(("first line", "a note on standard error", "last line"))]
        self.assertEqual(len(shown), 3, out)
        for line in shown:
            self.assertIn(" INFO ", line)
        self.assertEqual(self.run_with(["stderr a note", "exit 0"], mage)[0], e2e.RC_OK)

    def test_a_tool_printing_100_mb_is_scanned_as_it_prints(self):
        if e2e.sanitized():
            self.skipTest("a sanitizer build keeps freed memory in quarantine")
        self.no_validation()
        line = "x" * 8191 + "\n"
        with open(self.path("big.txt"), "w") as f:
            for _ in range(100 * 128):
                f.write(line)
            f.write("ASP.NET REGISTRATION OPTIONS\n")
        before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        code, out, err = self.run_with(["cat " + self.path("big.txt")], action(ASPNET_REGIIS, StartDir=self.tmp))
        self.assertEqual(code, e2e.RC_RUNFAILED, err[-2000:])
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        self.assertLess(max(peak, before), 400 * 1024, "qlrun's peak resident memory in KiB")


class Mono(DotNetTest):
    """Mono's own sn, al and gacutil under the framework version Mono implements."""

    def setUp(self):
        super().setUp()
        del self.env["QL_MONO_PREFIX"]

    def test_a_key_pair_signs_an_assembly_that_verifies_and_installs(self):
        work = self.path("work dir")
        os.makedirs(work)
        key, public = os.path.join(work, "key pair.snk"), os.path.join(work, "public.snk")
        self.write("work dir/r.txt", "hello\n")
        root = self.path("gacroot")
        os.makedirs(root)
        code, out, err = self.run_project([
            action(SN_GENERATE, OutputFile=key),
            action(SN_EXTRACT, FromKeyFile=key, ToKeyFile=public),
            action(AL_RUN, Options='/keyfile:"%s" /embed:r.txt /out:signed.dll' % key, StartDir=work),
            action(SN_VERIFY, Assembly=os.path.join(work, "signed.dll")),
            action(GAC_INSTALL, AssemblyPath=os.path.join(work, "signed.dll"), ExtraCmdLineParamsAtEnd="-root " + root),
        ])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertEqual(os.path.getsize(public), 160)  # sn -p read the pair and wrote its public half
        self.assertIn("Assembly %s/signed.dll is strongnamed." % work, out)
        self.assertTrue(os.path.isdir(os.path.join(root, "mono", "gac", "signed")))

    def test_missing_assemblies_and_key_files_that_are_folders(self):
        self.no_validation()
        os.makedirs(self.path("keys.snk"))
        cases = [(action(SN_VERIFY, Assembly=self.path("missing.dll")), "Unable to load assembly: "),
                 (action(SN_RESIGN, Assembly=self.path("missing.dll"), KeyFile=self.path("keys.snk")),
                  "Access to the path")]
        for block, message in cases:
            with self.subTest(message=message):
                code, out, err = self.run_project([block])
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn(message, out)
                self.assertIn(" returned : ", out)


if __name__ == "__main__":
    e2e.main()
