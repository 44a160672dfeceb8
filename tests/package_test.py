"""The program as Debian installs it: the package CPack makes of the build,
unpacked into a throw-away root, runs from there and finds its own files
(the collation catalogue, the manual) in share/tavrin; the package depends
on Debian's library packages; the man pages have no roff mistakes."""

import os
import shutil
import subprocess
import tempfile
import unittest

BUILD = os.environ["TAVRIN_BUILD"]
FIXTURES = os.environ["TAVRIN_FIXTURES"]
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VERSION = os.environ["TAVRIN_VERSION"]


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tavrin-package-")
        made = subprocess.run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", cls.work],
                              capture_output=True, text=True, timeout=600)
        if made.returncode != 0:
            raise AssertionError("cpack failed:\n" + made.stdout + made.stderr)
        debs = [f for f in os.listdir(cls.work) if f.endswith(".deb")]
        if len(debs) != 1:
            raise AssertionError("cpack made %s" % debs)
        cls.deb = os.path.join(cls.work, debs[0])
        cls.root = os.path.join(cls.work, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def installed(self, *path):
        return os.path.join(self.root, "usr", *path)

    def test_depends_on_debian_library_packages(self):
        control = subprocess.run(["dpkg-deb", "-f", self.deb, "Package", "Version", "Depends"], capture_output=True,
                                 text=True, check=True).stdout
        self.assertIn("Package: tavrin", control)
        self.assertIn("Version: " + VERSION, control)
        for package in ("libc6", "libmariadb3", "zlib1g"):
            self.assertIn(package, control)

    def test_runs_from_where_it_is_installed(self):
        recover = self.installed("bin", "tavrin-recover")
        r = subprocess.run([recover, "--version"], capture_output=True, text=True, timeout=30)
        self.assertEqual((r.returncode, r.stdout), (0, "tavrin-recover " + VERSION + "\n"))
        # A table with character columns: read as the build reads it, with the
        # catalogue found in share/tavrin (no warning that it is missing).
        folder = os.path.join(FIXTURES, "myisam_rows", "data")
        args = ["rows", folder, "rows", "text_cp1250", "--all"]
        ours = subprocess.run([recover, *args], capture_output=True, text=True, timeout=60, cwd=self.work)
        self.assertEqual(ours.returncode, 0, ours.stderr)
        self.assertEqual(ours.stderr, "")
        built = subprocess.run([os.path.join(BUILD, "tavrin-recover"), *args], capture_output=True, text=True,
                               timeout=60, cwd=self.work)
        self.assertEqual(ours.stdout, built.stdout)
        self.assertTrue(os.path.isfile(self.installed("share", "tavrin", "collation (2)")))

    def test_window_files(self):
        repair = self.installed("bin", "tavrin-repair")
        if not os.path.exists(os.path.join(BUILD, "tavrin-repair")):
            self.skipTest("built without the window")
        # Neither needs a display.
        plain = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        r = subprocess.run([repair, "--version"], capture_output=True, text=True, timeout=30, env=plain)
        self.assertEqual((r.returncode, r.stdout), (0, "tavrin-repair " + VERSION + "\n"))
        r = subprocess.run([repair, "--help"], capture_output=True, text=True, timeout=30, env=plain)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.startswith("usage: tavrin-repair [FOLDER]"), r.stdout)
        # Anything else says why the window cannot open, with no core dump.
        r = subprocess.run([repair, self.work], capture_output=True, text=True, timeout=30, env=plain)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn("no display to open the window on", r.stderr)
        for path in (("share", "tavrin", "manual.html"), ("share", "tavrin", "pictures", "reading.png"),
                     ("share", "applications", "tavrin-repair.desktop"),
                     ("share", "icons", "hicolor", "scalable", "apps", "tavrin-repair.svg")):
            self.assertTrue(os.path.isfile(self.installed(*path)), path)
        if shutil.which("desktop-file-validate"):
            r = subprocess.run(["desktop-file-validate", self.installed("share", "applications", "tavrin-repair.desktop")],
                               capture_output=True, text=True)
            self.assertEqual(r.stdout + r.stderr, "")

    def test_man_pages(self):
        for page in ("tavrin-recover.1", "tavrin-repair.1"):
            installed = [os.path.join(d, f) for d, _, files in os.walk(self.installed("share", "man"))
                         for f in files if f.startswith(page)]
            if page == "tavrin-repair.1" and not os.path.exists(os.path.join(BUILD, "tavrin-repair")):
                continue
            self.assertEqual(len(installed), 1, page)
            # man --warnings prints roff's complaints on stderr.
            r = subprocess.run(["man", "--warnings", "-l", os.path.join(SOURCE, "docs", page)], capture_output=True,
                               text=True, env=dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat"))
            self.assertEqual((r.returncode, r.stderr), (0, ""), page)


if __name__ == "__main__":
    unittest.main()
