"""The window in a real X server: it starts on a fixture folder, its window
appears with its title, a second copy ends with its message, and a picture
of the window is written. Then a person's work by the keyboard alone on a
data folder: a damaged table read and marked, a whole table exported as
UTF-8, a script saved over an existing one, and a long save stopped."""

import csv
import glob
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

REPAIR = os.environ["TAVRIN_REPAIR"]
FIXTURES = os.environ["TAVRIN_FIXTURES"]
TITLE = "Tavrin MySQL Database Repair"


def wait_for(predicate, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.2)
    return None


class Smoke(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tavrin-smoke-")
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, mode=0o700)
        # Xvfb takes a display no other server holds (nor a lock file a dead one left) and names it when ready.
        ready, told = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(told), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(told,))
        os.close(told)
        number = b""
        while not number.endswith(b"\n") and select.select([ready], [], [], 30)[0]:
            piece = os.read(ready, 16)
            if not piece:
                break
            number += piece
        os.close(ready)
        self.assertTrue(number.endswith(b"\n"), "Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb",
                        HOME=self.work)
        self.assertTrue(wait_for(lambda: subprocess.run(["xdotool", "getmouselocation"], env=self.env,
                                                        capture_output=True).returncode == 0))

    def tearDown(self):
        self.xvfb.kill()
        self.xvfb.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    def windows_named(self, name):
        r = subprocess.run(["xdotool", "search", "--name", name], env=self.env, capture_output=True, text=True)
        return r.stdout.split()

    def test_starts_refuses_a_second_copy_and_draws_itself(self):
        folder = os.path.join(FIXTURES, "myisam_rows", "data", "rows")
        first = subprocess.Popen([REPAIR, folder], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            self.assertTrue(wait_for(lambda: self.windows_named(TITLE + "$")), "the window did not appear")
            # A second copy shows its message and ends; the first goes on.
            before = set(self.windows_named(TITLE))
            second = subprocess.Popen([REPAIR], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            box = wait_for(lambda: set(self.windows_named(TITLE)) - before)
            self.assertTrue(box, "the second copy showed no message")
            # Its message takes Return once it has the focus; on a loaded machine that may take a while.
            def answered():
                subprocess.run(["xdotool", "windowfocus", "--sync", sorted(box)[0]], env=self.env, capture_output=True)
                subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"], env=self.env)
                try:
                    return second.wait(timeout=2) is not None
                except subprocess.TimeoutExpired:
                    return False
            self.assertTrue(wait_for(answered, seconds=60), "the second copy did not end")
            self.assertEqual(second.returncode, 0)
            self.assertIsNone(first.poll())
            picture = os.path.join(self.work, "screen.png")
            subprocess.run(["import", "-window", "root", picture], env=self.env, check=True)
            self.assertGreater(os.path.getsize(picture), 10000)
            # TAVRIN_SCREENSHOTS names a folder to keep the pictures in, for a person to look at.
            keep = os.environ.get("TAVRIN_SCREENSHOTS")
            if keep:
                shutil.copyfile(picture, os.path.join(keep, "smoke.png"))
        finally:
            first.kill()
            first.wait()
        # The window drawn by itself into a picture, after the scan and the first table's page.
        shot = os.path.join(self.work, "window.png")
        r = subprocess.run([REPAIR, "--screenshot", shot, folder], env=self.env, capture_output=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        self.assertGreater(os.path.getsize(shot), 10000)
        if os.environ.get("TAVRIN_SCREENSHOTS"):
            shutil.copyfile(shot, os.path.join(os.environ["TAVRIN_SCREENSHOTS"], "window.png"))


    # ---- A person's work by the keyboard ----

    def key(self, window, *keys):
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=self.env, capture_output=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], env=self.env, check=True)

    def type_text(self, window, text):
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=self.env, capture_output=True)
        subprocess.run(["xdotool", "type", "--delay", "5", text], env=self.env, check=True)

    def new_window(self, before, name=None):
        """The one window that appeared since `before` (with `name`, when given)."""
        def appeared():
            found = set(self.windows_named(name or ".")) - before
            return sorted(found) if found else None
        found = wait_for(appeared)
        if not found:
            self.draw("no-window.png")
        self.assertTrue(found, "no window %s appeared" % (name or ""))
        self.assertEqual(len(found), 1, "windows stacked: %s" % found)
        return found[0]

    def boxes(self):
        """The message boxes open: windows named exactly as the program."""
        return set(self.windows_named("^" + TITLE + "$"))

    def answer_box(self, key="Return"):
        box = self.new_window(set(), "^" + TITLE + "$")
        self.key(box, key)
        self.assertTrue(wait_for(lambda: box not in self.boxes(), seconds=10), "the box stayed")

    def log_text(self):
        """The scan logs (UTF-16 with its byte order mark) in the state folder."""
        text = ""
        for path in glob.glob(os.path.join(self.work, ".local", "state", "tavrin", "*.txt")):
            with open(path, encoding="utf-16", errors="replace") as f:
                text += f.read()
        return text

    def wait_for_log(self, text, seconds=60):
        self.assertTrue(wait_for(lambda: text in self.log_text(), seconds), "the log never said " + text)

    def data_folder(self):
        """A data folder of two databases: `aria` with a zeroed page in its
        table `many`, and `long` with a table of a million rows."""
        data = os.path.join(self.work, "data")
        aria = os.path.join(data, "aria")
        os.makedirs(aria)
        for name in ("many", "no_key"):
            for ext in (".frm", ".MAI", ".MAD"):
                shutil.copyfile(os.path.join(FIXTURES, "aria_tables", "data", "aria", name + ext),
                                os.path.join(aria, name + ext))
        with open(os.path.join(aria, "many.MAD"), "r+b") as f:
            f.seek(2 * 8192)
            f.write(bytes(8192))
        shutil.copytree(os.path.join(FIXTURES, "long_save", "data", "long"), os.path.join(data, "long"))
        return data

    def test_keyboard_work_on_a_data_folder(self):
        data = self.data_folder()
        out = os.path.join(self.work, "out")
        os.makedirs(out)
        with open(os.path.join(out, "aria.sql"), "w") as f:
            f.write("-- a script of an earlier save\n")
        app = subprocess.Popen([REPAIR, data], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            main = wait_for(lambda: self.windows_named("— " + TITLE))
            self.assertTrue(main, "the window did not appear")
            main = main[0]
            self.answer_box()  # the scan's end
            self.wait_for_log("Scanning completed")

            # The arrows reach the damaged table and load it; the status line and Output name the loss.
            self.key(main, "Right", "Down", "Right", "Down")
            self.wait_for_log("many: 1 page passed over")
            self.draw("damaged.png")

            # Ctrl+E: the whole table as UTF-8, read back with Python's csv.
            before = set(self.windows_named("."))
            self.key(main, "ctrl+e")
            options = self.new_window(before, "Export to CSV")
            self.key(options, "Down", "Tab", "Down", "Return")
            files = self.new_window(before | {options})
            exported = os.path.join(out, "many.csv")
            self.key(files, "ctrl+a")
            self.type_text(files, exported)
            self.key(files, "Return")
            self.answer_box()
            with open(exported, encoding="utf-8-sig", newline="") as f:
                rows = list(csv.reader(f))
            self.assertEqual(rows[0], ["id", "v", "d", "n", "t"])
            ids = [int(r[0]) for r in rows[1:]]
            self.assertGreater(len(ids), 1000)  # more than the page shown
            self.assertEqual(len(ids), len(set(ids)))
            self.assertTrue(all(len(r) == 5 for r in rows))

            # Space checks the table; Ctrl+S saves it as a script where one exists: the failure
            # is said and the replacement offered; Yes replaces it.
            before = set(self.windows_named("."))
            self.key(main, "space", "ctrl+s")
            dialog = self.new_window(before, "Save Database")
            self.key(dialog, "Down", "Tab")
            self.type_text(dialog, out)
            self.key(dialog, "Return")
            self.answer_box("Return")  # "Replace the scripts that exist?": Yes
            # Saved again over it; the table's lost page still keeps it from being whole.
            self.wait_for_log("table aria.many: saved, ")
            self.answer_box()
            with open(os.path.join(out, "aria.sql"), encoding="utf-8") as f:
                self.assertIn("CREATE TABLE `many`", f.read())
            log = self.log_text()
            self.assertIn("aria.sql exists already", log)
            self.assertIn("Saving failed for some objects: 1 objects saved whole of 2", log)

            # The long table: its save stopped by Esc. While the question is open nothing else
            # shows; after Yes the summary says the save was stopped, and no completion follows.
            # many unchecked; up to aria, closed; down to long, its Tables, long_rows, checked.
            self.key(main, "space", "Up", "Up", "Left", "Down", "Right", "Down", "Right", "Down", "space")
            before = set(self.windows_named("."))
            self.key(main, "ctrl+s")
            dialog = self.new_window(before, "Save Database")
            self.key(dialog, "Return")  # the mode and folder of the save before
            self.assertTrue(wait_for(lambda: dialog not in self.windows_named("Save Database"), seconds=10))
            self.key(main, "Escape")
            question = self.new_window(set(), "^" + TITLE + "$")
            time.sleep(1)
            self.assertEqual(self.boxes(), {question}, "a box stacked on the question")
            self.key(question, "Return")  # Yes
            self.wait_for_log("Saving stopped.")
            self.answer_box()
            log = self.log_text()
            self.assertNotIn("Saving completed", log[log.index("Saving stopped."):])
            self.assertFalse(os.path.exists(os.path.join(out, "long.sql")), "a stopped script left under its name")
            self.draw("stopped.png")
        finally:
            app.kill()
            app.wait()

    def draw(self, name):
        picture = os.path.join(self.work, name)
        subprocess.run(["import", "-window", "root", picture], env=self.env, check=True)
        if os.environ.get("TAVRIN_SCREENSHOTS"):
            shutil.copyfile(picture, os.path.join(os.environ["TAVRIN_SCREENSHOTS"], name))


if __name__ == "__main__":
    unittest.main()
