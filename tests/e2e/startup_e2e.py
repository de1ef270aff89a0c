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


class Startup(e2e.QlrunTest):
    def setUp(self):
        super().setUp()
        # The packages are installed, as users have them: loading them must not map their image, PDF
        # or spelling libraries.
        with open(os.path.join(self.env["QL_MACHINE_DIR"], "Quillon8.ini"), "w") as f:
            f.write("[KnownPackages]\npackages/filepack.so=File actions\npackages/pdfpack.so=PDF actions\n"
                    "packages/propack.so=Professional actions\n")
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
                if name == "--version":
                    # nettle comes with the first digest or cipher.
                    self.assertFalse(any("/libnettle" in n for n in libraries), sorted(libraries))
                else:
                    self.assertTrue(any(n.endswith("/filepack.so") for n in libraries), "the package is loaded")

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

if __name__ == "__main__":
    e2e.main()
