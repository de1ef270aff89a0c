#!/usr/bin/env python3
"""The Java package through qlrun with the real JDK and Ant: the JDK discovery into the machine INI,
the Java compiler action (short and long class paths, compile errors; the adapters whose compilers
Linux lacks on the fake tool) and the Ant action (properties
as single arguments, targets, ANT_HOME and JAVA_HOME handed to Ant, bad build files)."""
import configparser
import glob
import os
import re
import shutil

import e2e
from e2e import action

JAVAC, ANT = "action.java.compile", "action.ant.execute"
HELLO = "public class Hello { public static void main(String[] a) { System.out.println(\"hi\"); } }\n"
BUILD_XML = """<project name="p" default="show">
  <target name="show"><echo message="msg=${msg}"/></target>
  <target name="other"><echo message="other ran"/></target>
</project>
"""


def machine_ini(test):
    parser = configparser.RawConfigParser(strict=False)
    parser.optionxform = str
    parser.read(os.path.join(test.env["QL_MACHINE_DIR"], "Quillon8.ini"), encoding="utf-8-sig")
    return parser


class JavaCase(e2e.PackageTest):
    PACKAGES_USED = ("javapack",)
    PROJECT_NAME = "Java"

    def setUp(self):
        super().setUp()
        self.env.pop("JAVA_HOME", None)
        self.use_packages("javapack", more="[ant]\nAntLocation=%s\n" % shutil.which("ant"))

    def jdk_name(self):
        """The name discovery gave the first JDK (a first run fills the INI)."""
        self.run_project([action("action.variable.set", VariableName="V", NewValue="x")], ["V"])
        return machine_ini(self).get("JDK", "Name0")


class Discovery(JavaCase):
    def test_an_empty_jdk_section_is_filled_from_the_installed_jdks(self):
        self.jdk_name()
        jdk = machine_ini(self)["JDK"]
        home = jdk["Home0"]
        self.assertTrue(os.path.isfile(os.path.join(home, "bin", "javac")), home)
        self.assertEqual(os.path.realpath("/usr/lib/jvm/default-java"), home)
        self.assertEqual(jdk["CompilerType0"], "Oracle Javac 1.8")
        self.assertEqual(jdk["Name0"], "JDK " + os.path.basename(home))
        self.assertIn(jdk["IsDefault0"].lower(), ("1", "true"))
        homes = [v for k, v in jdk.items() if k.startswith("Home")]
        self.assertEqual(len(homes), len(set(homes)), "a JDK behind two links is listed once")

    def test_a_configured_section_is_left_alone(self):
        self.use_packages("javapack", more="[JDK]\nName0=Mine\nHome0=/nowhere\nCompilerType0=Jikes\n")
        self.run_project([action("action.variable.set", VariableName="V", NewValue="x")], ["V"])
        jdk = machine_ini(self)["JDK"]
        self.assertEqual((jdk["Name0"], jdk["Home0"]), ("Mine", "/nowhere"))
        self.assertNotIn("Name1", jdk)


class Compile(JavaCase):
    def compile(self, source=HELLO, **props):
        self.write("src/Hello.java", source)
        dest = self.path("out dir")
        os.makedirs(dest, exist_ok=True)
        props.setdefault("JDK", self.jdk_name())
        props = dict(dict(BaseDirectory=self.path("src"), SourceFiles="Hello.java", DestDirectory=dest,
                          Target="@jt18"), **props)
        code, out, err = self.run_project([action(JAVAC, **props)])
        return code, out + err, dest

    def test_hello_compiles_into_the_destination(self):
        code, out, dest = self.compile()
        self.assertEqual(code, e2e.RC_OK, out)
        self.assertTrue(os.path.isfile(os.path.join(dest, "Hello.class")))
        self.assertIn("Using Compiler : Oracle Javac 1.8", out)
        self.assertRegex(out, r"Using compiler : \S+/bin/javac")
        self.assertRegex(out, r'  with command line  : -classpath "\.:[^"]*out dir" -d "[^"]*out dir" -g:source,lines -nowarn '
                              r'-source 1\.8 -target 1\.8  Hello\.java')
        self.assertNotIn(" @", out)

    def test_a_long_class_path_goes_through_an_argument_file_that_is_removed(self):
        extra = ";".join(self.path("lib", "jar%03d.jar" % i) for i in range(20))
        code, out, dest = self.compile(ClassPath=extra)
        self.assertEqual(code, e2e.RC_OK, out)
        self.assertTrue(os.path.isfile(os.path.join(dest, "Hello.class")))
        match = re.search(r"with command line  : .* @(\S+qlt\S+)$", out, re.M)
        self.assertTrue(match, out)
        self.assertNotIn(" -classpath", out.split("with command line")[1].splitlines()[0])
        self.assertFalse(os.path.exists(match.group(1)))
        self.assertEqual(glob.glob(os.path.join(self.env["TMPDIR"], "**", "qlt*"), recursive=True), [])

    def test_values_with_quotes_blanks_and_dashes_stay_single_arguments(self):
        # Each value reaches javac whole: a breakout would give javac a lone "-breakout", which it
        # refuses as an invalid flag.
        breakout = 'x" -breakout "y'
        os.makedirs(self.path("src", breakout))
        extra_long = ";".join(self.path("lib", "jar%03d.jar" % i) for i in range(20))
        cases = [
            (dict(DestDirectory=self.path("src", breakout)), e2e.RC_OK, None),
            (dict(SourcePath=breakout), e2e.RC_OK, None),
            (dict(ClassPath=breakout), e2e.RC_OK, None),
            (dict(ClassPath=extra_long + ";" + breakout), e2e.RC_OK, None),  # through the argument file
            (dict(Encoding="UTF 8"), e2e.RC_RUNFAILED, "UTF 8"),
        ]
        for props, rc, text in cases:
            with self.subTest(props=props):
                code, out, dest = self.compile(**props)
                self.assertEqual(code, rc, out)
                self.assertNotIn("invalid flag", out)
                if text:
                    self.assertRegex(out, r"(?i)unsupported encoding: UTF 8")
        self.assertTrue(os.path.isfile(self.path("src", breakout, "Hello.class")))
        self.write("src/-Dash.java", "class Dash {}\n")
        code, out, dest = self.compile(SourceFiles="-Dash.java Hello.java")
        self.assertEqual(code, e2e.RC_OK, out)
        self.assertTrue(os.path.isfile(os.path.join(dest, "Dash.class")))

    def test_source_patterns_are_expanded_against_their_folders(self):
        self.write("src/pkg/Util.java", "package pkg; public class Util {}\n")
        self.write("src/pkg/Other.java", "package pkg; class Other {}\n")
        self.write("src/pkg/notes.txt", "not java\n")
        os.makedirs(self.path("src", "pkg", "sub.java"))
        cases = [
            ("*.java", e2e.RC_OK, ["Hello.class"], " Hello.java"),
            ("Hello.java pkg/*.java", e2e.RC_OK, ["Hello.class", "pkg/Other.class", "pkg/Util.class"],
             " Hello.java pkg/Other.java pkg/Util.java"),
            (self.path("src", "pkg", "U?il.java"), e2e.RC_OK, ["pkg/Util.class"], "/pkg/Util.java"),
            # No match: javac gets the pattern and says so itself.
            ("Hello.java pkg/Z*.java", e2e.RC_RUNFAILED, [], " pkg/Z*.java"),
        ]
        for sources, rc, classes, line_end in cases:
            with self.subTest(sources=sources):
                shutil.rmtree(self.path("out dir"), ignore_errors=True)
                code, out, dest = self.compile(SourceFiles=sources)
                self.assertEqual(code, rc, out)
                command = out.split("with command line  : ")[1].splitlines()[0]
                self.assertTrue(command.endswith(line_end), command)
                for name in classes:
                    self.assertTrue(os.path.isfile(os.path.join(dest, name)), (name, out))
                if rc != e2e.RC_OK:
                    self.assertIn("file not found: pkg/Z*.java", out)

    def test_a_compile_error_fails_with_the_compiler_lines(self):
        code, out, dest = self.compile(source="public class Hello { int x = ; }\n")
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assertIn("Hello.java:1: error:", out)
        self.assertFalse(os.path.exists(os.path.join(dest, "Hello.class")))

    def test_an_old_target_gets_the_compilers_own_refusal(self):
        code, out, _ = self.compile(Target="@jt13")
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assertRegex(out, r"(?i)source .*1\.3.* no longer supported|invalid source release")

    def test_faults_are_reported(self):
        cases = [
            (dict(JDK="Nope"), "JDK Configuration : Nope was not found. Check JDK settings"),
            (dict(SourceFiles="%Undefined%"), "Error expanding Source Files : "),
        ]
        for props, text in cases:
            with self.subTest(props=props):
                code, out, _ = self.compile(**props)
                self.assertEqual(code, e2e.RC_RUNFAILED, out)
                self.assertIn(text, out)

    def test_a_jdk_home_that_does_not_exist(self):
        self.jdk_name()
        self.use_packages("javapack", more="[JDK]\nName0=Gone\nHome0=%s\nCompilerType0=Oracle Javac 1.8\n"
                          "IsDefault0=1\n" % self.path("gone"))
        code, out, _ = self.compile(JDK="Gone")
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assertIn("Failed to execute program. Error :", out)


class FakeCompilers(JavaCase):
    """The adapters whose compilers have no Linux build, each played by the fake tool in a JDK
    folder of its own."""
    ADAPTERS = (("Jikes", "jikes"), ("Symantec Java Compiler", "sj"), ("Borland Java Compiler", "bin/bcj"))

    def run_fake(self, compiler_type, exe, exit_code=0, **props):
        home = self.path("jdk " + exe.replace("/", "_"))
        tool = e2e.fake_program(os.path.dirname(os.path.join(home, exe)), os.path.basename(exe),
                                ["record calls.jsonl", "stdout compiled by the stand-in", "exit %d" % exit_code])
        self.use_packages("javapack", more="[JDK]\nName0=Fake\nHome0=%s\nCompilerType0=%s\nIsDefault0=1\n"
                          % (home, compiler_type))
        self.write("src/Hello.java", HELLO)
        props = dict(dict(JDK="Fake", BaseDirectory=self.path("src"), SourceFiles="Hello.java"), **props)
        code, out, err = self.run_project([action(JAVAC, **props)])
        return code, out + err, e2e.fake_records(os.path.join(os.path.dirname(tool), "calls.jsonl"))

    def test_each_adapter_runs_its_program_with_the_command_line(self):
        for compiler_type, exe in self.ADAPTERS:
            with self.subTest(compiler=compiler_type):
                code, out, calls = self.run_fake(compiler_type, exe)
                self.assertEqual(code, e2e.RC_OK, out)
                self.assertIn("Using Compiler : " + compiler_type, out)
                self.assertIn("compiled by the stand-in", out)
                self.assertEqual(len(calls), 1, out)
                self.assertEqual(os.path.realpath(calls[0]["cwd"]), os.path.realpath(self.path("src")))
                self.assertEqual(calls[0]["argv"][:2], ["-classpath", "."])
                self.assertEqual(calls[0]["argv"][-1], "Hello.java")

    def test_a_failing_compiler_fails_the_action(self):
        code, out, calls = self.run_fake("Jikes", "jikes", exit_code=3)
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assertIn("compiled by the stand-in", out)
        self.assertEqual(len(calls), 1)

    def test_the_argument_file_reaches_the_compiler_and_is_removed(self):
        extra = ";".join(self.path("lib", "jar%03d.jar" % i) for i in range(20))
        code, out, calls = self.run_fake("Jikes", "jikes", ClassPath=extra)
        self.assertEqual(code, e2e.RC_OK, out)
        at = [a for a in calls[0]["argv"] if a.startswith("@")]
        self.assertEqual(len(at), 1, calls[0]["argv"])
        self.assertIn(self.path("lib", "jar019.jar"), calls[0]["files"][at[0]])
        self.assertFalse(os.path.exists(at[0][1:]))


class Ant(JavaCase):
    def run_ant(self, env_ant_home=True, **props):
        self.write("build.xml", props.pop("xml", BUILD_XML))
        if env_ant_home:
            self.env["ANT_HOME"] = "/usr/share/ant"
        else:
            self.env.pop("ANT_HOME", None)
        self.env["JAVA_HOME"] = os.path.realpath("/usr/lib/jvm/default-java")
        props.setdefault("BuildFile", self.path("build.xml"))
        code, out, err = self.run_project([action(ANT, **props)])
        return code, out + err

    def assert_no_wrapper_left(self):
        self.assertEqual(glob.glob(os.path.join(self.env["TMPDIR"], "**", "QLAntWrapper*"), recursive=True), [])

    def test_a_property_and_a_target(self):
        code, out = self.run_ant(Properties="msg=hi", Targets="show")
        self.assertEqual(code, e2e.RC_OK, out)
        self.assertIn("msg=hi", out)
        # The -D value is one argument, logged as its bare text.
        command = [l for l in out.splitlines() if "Ant Command : " in l]
        self.assertEqual(len(command), 1, out)
        self.assertIn(" -Dmsg=hi ", command[0] + " ")
        self.assertNotIn('"-Dmsg=hi"', command[0])
        self.assert_no_wrapper_left()

    def test_values_and_targets_stay_single_arguments(self):
        marker = self.path("x")
        code, out = self.run_ant(Properties="msg=a; touch %s \"q\"" % marker, Targets="show other")
        self.assertEqual(code, e2e.RC_OK, out)
        self.assertIn('msg=a; touch %s "q"' % marker, out)
        self.assertIn("other ran", out)
        self.assertFalse(os.path.exists(marker))

    def test_a_target_that_begins_with_a_dash_is_refused(self):
        # Ant has no end of its switches: "-lib" would load the folder's classes.
        code, out = self.run_ant(Targets="show -lib %s" % self.tmp)
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assertIn('Target "-lib" begins with "-": Ant would take it as an option', out)
        self.assertNotIn("Ant Command : ", out)
        self.assert_no_wrapper_left()

    def test_homes_come_from_the_action_the_ant_location_and_the_jdk(self):
        xml = ('<project name="p" default="homes"><property environment="env"/><target name="homes">'
               '<echo message="ant=${env.ANT_HOME} java=${env.JAVA_HOME} own=${env.OWN}"/></target></project>')
        jdk = os.path.realpath("/usr/lib/jvm/default-java")
        code, out = self.run_ant(env_ant_home=False, xml=xml,
                                 EnvironmentVariables="ANT_HOME=/usr/share/ant\nOWN=mine")
        self.assertEqual(code, e2e.RC_OK, out)
        self.assertIn("ant=/usr/share/ant java=%s own=mine" % jdk, out)
        self.assertNotIn("ANT_HOME : ", out)

        # Set nowhere: Ant's home from the location (Debian's /usr/bin/ant links into it), the default JDK.
        self.env.pop("JAVA_HOME", None)
        self.write("build.xml", xml)
        code, out, err = self.run_project([action(ANT, BuildFile=self.path("build.xml"))])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("ANT_HOME : /usr/share/ant (the home of %s)" % shutil.which("ant"), out)
        self.assertIn("ant=/usr/share/ant java=%s own=${env.OWN}" % jdk, out)

    def test_without_ant_home_and_a_location_outside_a_home(self):
        loose = self.write("ant-start", "#!/bin/sh\nexec %s \"$@\"\n" % shutil.which("ant"))
        os.chmod(loose, 0o755)
        self.use_packages("javapack", more="[ant]\nAntLocation=%s\n" % loose)
        code, out = self.run_ant(env_ant_home=False, Targets="show")
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assertIn("ANT_HOME environment variable not set.", out)
        self.assert_no_wrapper_left()

    def test_bad_build_files_and_targets_fail_with_a_message(self):
        cases = [
            (dict(xml="this is not xml"), "BUILD FAILED"),
            (dict(Targets="nosuchtarget"), "nosuchtarget"),
            (dict(BuildFile="missing.xml"), "Build file does not exist : missing.xml"),
            (dict(Properties="msg="), "Value is empty"),
        ]
        for props, text in cases:
            with self.subTest(props=props):
                code, out = self.run_ant(**props)
                self.assertEqual(code, e2e.RC_RUNFAILED, out)
                self.assertIn(text, out)
                self.assert_no_wrapper_left()


if __name__ == "__main__":
    e2e.main()
