#!/usr/bin/env python3
"""What a run maps: the libraries behind scripts, requests and image actions are opened only when
one of them runs, so that start-up stays small however many packages are installed. Each case reads
the run's /proc/self/maps as qlrun exits (a preloaded test library copies it)."""
import os
import re
import shutil
import subprocess

import e2e

# Libraries that only some builds need; a run that does not use them must not map them.
HEAVY = re.compile(r"/lib(mozjs|python3|curl|ssl|crypto|Magick|exiv2|xml2|xslt|exslt|icu|lzma|secret|zip|gio|gnutls"
                   r"|qpdf|poppler|pango|cairo|tiff|hunspell|mono|qlmono)"
                   r"[^/]*\.so")
# The shipped action packages and the parts they open.
PACKAGE = re.compile(r"^(file|pdf|pro|svn|disc|java|helpauth|dotnet|delphi)pack(-[a-z]+)?\.so$")


class Startup(e2e.QlrunTest):
    def setUp(self):
        super().setUp()
        # The packages are installed, as users have them: loading them must not map their image, PDF
        # or spelling libraries.
        with open(os.path.join(self.env["QL_MACHINE_DIR"], "Quillon8.ini"), "w") as f:
            f.write("[KnownPackages]\npackages/filepack.so=File actions\npackages/pdfpack.so=PDF actions\n"
                    "packages/propack.so=Professional actions\n"
                    # A machine whose JDKs were found once: the Java package has no work at start.
                    "[JDK]\nName0=seeded\n")
        self.maps = os.path.join(self.tmp, "maps")
        self.env["QL_MAPS_AT_EXIT"] = self.maps
        self.env["LD_PRELOAD"] = os.path.join(e2e.BUILD, "testpackages", "qlmapsatexit.so")
        # A sanitizer runtime wants to come first; the preloaded library comes before it.
        self.env["ASAN_OPTIONS"] = "verify_asan_link_order=0:" + self.env.get("ASAN_OPTIONS", "")

    def mapped(self, *args, log=False, program=None):
        if os.path.exists(self.maps):
            os.remove(self.maps)
        code, out, err = self.run_qlrun(*args, log=log, program=program)
        self.assertTrue(os.path.exists(self.maps), "no maps copied at exit: " + err)
        with open(self.maps) as f:
            libraries = {line.split()[-1] for line in f if ".so" in line}
        return code, out + err, libraries

    def heavy(self, libraries):
        return sorted(os.path.basename(name) for name in libraries if HEAVY.search(name))

    def packages(self, libraries):
        """The action packages (and their parts) mapped."""
        return sorted(os.path.basename(n) for n in libraries if PACKAGE.search(os.path.basename(n)))

    def project(self, *actions):
        path = os.path.join(self.tmp, "uses.qlp8")
        with open(path, "w") as f:
            f.write(e2e.project_text(actions))
        return path

    def test_runs_that_need_none_map_no_heavy_library(self):
        # Copied: the run with its log writes the archive beside the project.
        empty = shutil.copy(e2e.project("one_action.qlp8"), self.tmp)
        for name, args, log in (("--version", ["--version"], False),
                                ("an empty project", [empty], False),
                                ("an empty project with its log", [empty], True)):
            with self.subTest(name):
                code, output, libraries = self.mapped(*args, log=log)
                self.assertEqual(code, e2e.RC_OK, output)
                self.assertEqual(self.heavy(libraries), [], output)
                # SQLite comes with the log archive only.
                self.assertEqual(any("/libsqlite3" in n for n in libraries), log, sorted(libraries))
                # The project uses no package's type: none of them is opened.
                self.assertEqual(self.packages(libraries), [], output)

    def test_a_script_maps_its_engine_when_it_runs(self):
        for language, script, library in (("JavaScript", 'var x = 1;', "libmozjs"),
                                          ("Python", "import _json\nx = 1", "libpython3"),
                                          ("VBScript", "x = 1", None)):
            with self.subTest(language):
                code, output, libraries = self.mapped(self.write_script_project(script, language))
                self.assertEqual(code, e2e.RC_OK, output)
                heavy = self.heavy(libraries)
                if library:
                    self.assertTrue(any(n.startswith(library) for n in heavy), heavy)
                    heavy = [n for n in heavy if not n.startswith(library)]
                self.assertEqual(heavy, [], output)

    def test_the_installed_tree_opens_the_parts_beside_its_core(self):
        prefix = os.path.join(self.tmp, "prefix")
        subprocess.run(["cmake", "--install", e2e.BUILD, "--prefix", prefix], check=True, capture_output=True)
        installed = os.path.join(prefix, "bin", "qlrun")
        self.env.pop("LD_LIBRARY_PATH", None)
        for language, part in (("JavaScript", "libqljavascript.so"), ("Python", "libqlpython.so")):
            with self.subTest(language):
                code, output, libraries = self.mapped(self.write_script_project("x = 1", language), program=installed)
                self.assertEqual(code, e2e.RC_OK, output)
                self.assertIn(os.path.join(prefix, "lib", part), libraries)
                self.assertIn(os.path.join(prefix, "lib", "quillon8", "packages", "filepack.so"), libraries)
                from_build = [n for n in libraries if n.startswith(e2e.BUILD + "/") and "qlmapsatexit" not in n]
                self.assertEqual(from_build, [], "nothing of the build tree is used")

    def test_a_project_maps_only_the_packages_whose_types_it_uses(self):
        for name, actions, expected in (
                ("a file action", [e2e.action("action.directory.create", FileOrDirectory="made")], ["filepack.so"]),
                ("a Java action", [e2e.action("action.java.compile", SourceFiles="none.java",
                                              BaseDirectory=self.tmp)], ["javapack.so"]),
                ("both", [e2e.action("action.directory.create", FileOrDirectory="made2"),
                          e2e.action("action.java.compile", SourceFiles="none.java", BaseDirectory=self.tmp)],
                 ["filepack.so", "javapack.so"])):
            with self.subTest(name):
                code, output, libraries = self.mapped(self.project(*actions))
                self.assertIn(code, (e2e.RC_OK, e2e.RC_RUNFAILED), output)
                self.assertNotIn("Unknown", output)
                self.assertEqual(self.packages(libraries), expected, output)
        self.assertTrue(os.path.isdir(os.path.join(self.tmp, "made")))

    def test_a_parallel_group_opens_every_package_before_its_branches_start(self):
        # Its branches run on threads of their own, while an opening package writes the registries.
        branches = [e2e.action("action.variable.set", VariableName="X%d" % i, NewValue="1") for i in (1, 2)]
        path = os.path.join(self.tmp, "parallel.qlp8")
        with open(path, "w") as f:
            f.write(e2e.project_text([e2e.action("action.group.parallel", children=branches)], variables=("X1", "X2")))
        code, output, libraries = self.mapped(path)
        self.assertEqual(code, e2e.RC_OK, output)
        shipped = sorted(n for n in os.listdir(os.path.join(e2e.BUILD, "packages")) if n.endswith(".so.qlcache"))
        opened = self.packages(libraries)
        self.assertEqual([n + ".qlcache" for n in opened if n + ".qlcache" in shipped], shipped, output)

    def own_package_folder(self):
        """A folder for a copy of a package, listed in the machine INI in place of the shipped one;
        the copy finds the core's libraries as it does beside them."""
        folder = os.path.join(self.tmp, "own")
        os.makedirs(folder)
        os.symlink(os.path.join(e2e.BUILD, "lib"), os.path.join(self.tmp, "lib"))
        return folder

    def test_a_stale_or_missing_cache_opens_the_package_at_start(self):
        folder = self.own_package_folder()
        library = shutil.copy(os.path.join(e2e.BUILD, "packages", "svnpack.so"), folder)
        cache = library + ".qlcache"
        shutil.copy(os.path.join(e2e.BUILD, "packages", "svnpack.so.qlcache"), cache)
        shutil.copystat(os.path.join(e2e.BUILD, "packages", "svnpack.so"), library)
        with open(os.path.join(self.env["QL_MACHINE_DIR"], "Quillon8.ini"), "w") as f:
            f.write("[KnownPackages]\n%s=Subversion\n" % library)
        empty = shutil.copy(e2e.project("one_action.qlp8"), self.tmp)

        def opened_at_start():
            code, output, libraries = self.mapped(empty)
            self.assertEqual(code, e2e.RC_OK, output)
            return library in libraries

        self.assertFalse(opened_at_start(), "the cache is taken")
        stat = os.stat(library)
        os.utime(library, ns=(stat.st_atime_ns, stat.st_mtime_ns + 1000))
        self.assertTrue(opened_at_start(), "touched")
        shutil.copystat(os.path.join(e2e.BUILD, "packages", "svnpack.so"), library)
        self.assertFalse(opened_at_start(), "as it was")
        with open(cache, "r+b") as f:
            f.truncate(os.path.getsize(cache) // 2)
        self.assertTrue(opened_at_start(), "cache cut short")
        os.remove(cache)
        self.assertTrue(opened_at_start(), "no cache")

    def test_a_missing_library_with_a_cache_fails_as_without_one(self):
        folder = self.own_package_folder()
        library = os.path.join(folder, "svnpack.so")
        with open(os.path.join(self.env["QL_MACHINE_DIR"], "Quillon8.ini"), "w") as f:
            f.write("[KnownPackages]\n%s=Subversion\n" % library)
        empty = shutil.copy(e2e.project("one_action.qlp8"), self.tmp)

        def failure():
            # The user INI lists a package that failed as disabled: each run starts without it.
            shutil.rmtree(self.env["QL_USER_DIR"])
            os.makedirs(self.env["QL_USER_DIR"])
            code, out, err = self.run_qlrun(empty)
            return code, [line for line in (out + err).splitlines() if "Package " in line]

        without = failure()
        shutil.copy(os.path.join(e2e.BUILD, "packages", "svnpack.so.qlcache"), library + ".qlcache")
        self.assertEqual(len(without[1]), 1, without)
        self.assertIn("Package " + library + " : Cannot load package", without[1][0])
        self.assertEqual(failure(), without)

if __name__ == "__main__":
    e2e.main()
