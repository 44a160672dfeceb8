"""tavrin-recover save, proven by round trips through real servers: the
fixtures' databases saved into a throw-away server, and as scripts loaded
there with a plain client, give tables whose checksums, row counts and
SHOW CREATE texts equal the original server's, and the same views and
triggers."""

import contextlib
import gzip
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixture"))
import fixture  # noqa: E402

RECOVER = os.environ["TAVRIN_RECOVER"]
FIXTURES = os.environ["TAVRIN_FIXTURES"]
HERE = os.path.dirname(os.path.abspath(__file__))
REAL = os.environ.get("TAVRIN_REAL_FIXTURES") or os.path.join(HERE, "data", "real")

# Tables whose rows the tool does not read yet (other engines, row formats
# and in-place changes); each is still made, and reported.
ROWS_NOT_READ = set()
# The CSV engine keeps a TIMESTAMP as text of the writer's zone: saved as the
# same text, read in the target's own zone (another here), so its instant
# and checksum follow that zone.
TEXT_OF_A_ZONE = {("csvdb", "stamps")}


def data(script):
    return os.path.join(FIXTURES, script, "data")


def recorded_definitions(script):
    with open(os.path.join(FIXTURES, script, "answers", "definitions.json"), encoding="utf-8") as f:
        return json.load(f)


def recover(*args, env=None):
    environment = dict(os.environ)
    environment.pop("TAVRIN_PASSWORD", None)
    environment.update(env or {})
    r = subprocess.run([RECOVER, *args], capture_output=True, stdin=subprocess.DEVNULL, env=environment)
    return r.returncode, r.stdout.decode(), r.stderr.decode()


def name(text):
    return "`" + text.replace("`", "``") + "`"


def without_auto_increment(create):
    return re.sub(r" AUTO_INCREMENT=\d+", "", create)


# Tables of the old TIME, DATETIME and TIMESTAMP formats: a server makes new
# ones in today's formats, whose checksums differ for the same values; their
# rows are compared instead.
OLD_FORMATS = {("rows", "old_temporal"), ("inno", "old_temporal")}


def rows_of(server, database, table, zone="+00:00"):
    """The table's rows as the client shows them (TIMESTAMPs in `zone`), sorted."""
    out = server.client(f"SET time_zone = '{zone}'; SELECT * FROM {name(database)}.{name(table)};").stdout
    return sorted(out.split(b"\n")[1:])


def table_state(server, database, table):
    """The table's checksum and row count as the server gives them; for
    tables of old formats, its rows."""
    if (database, table) in OLD_FORMATS:
        return rows_of(server, database, table)
    qualified = f"{name(database)}.{name(table)}"
    out = server.client(f"CHECKSUM TABLE {qualified} EXTENDED; SELECT COUNT(*) FROM {qualified};").stdout.decode()
    lines = out.splitlines()
    return lines[1].split("\t")[-1], lines[3]


def show_create(server, kind, database, table):
    statement = {"table": "SHOW CREATE TABLE", "view": "SHOW CREATE VIEW", "trigger": "SHOW CREATE TRIGGER"}[kind]
    # In the zone the fixture's server showed TIMESTAMP defaults in.
    rows = fixture.batch_rows(server.client(f"SET time_zone = 'SYSTEM'; {statement} {name(database)}.{name(table)};")
                              .stdout)
    return rows[1][2] if kind == "trigger" else rows[1][1]


def original_states(script, tables):
    """Checksums and row counts of the fixture's tables, from a server started
    on a copy of its folder with the options it was made with."""
    with fixture.server_on_copy(os.path.join(HERE, "fixtures", script + ".sql"), data(script)) as server:
        return {t: table_state(server, *t) for t in tables}


class SaveRoundTrip(unittest.TestCase):
    SCRIPTS = ("myisam_rows", "innodb_rows", "innodb_system", "innodb_deleted", "innodb_redundant", "innodb_instant",
               "partitions", "objects", "definitions", "structure", "page_size_4k", "save_names", "innodb_compressed",
               "myisam_packed", "innodb_page_compressed", "foreign_keys", "csv_tables", "aria_tables")

    @classmethod
    def setUpClass(cls):
        cls.stack = contextlib.ExitStack()
        cls.target = cls.stack.enter_context(fixture.fresh_server())
        # Each save sets its own zone: TIMESTAMP values keep their instant
        # whatever the target's zone is.
        cls.target.client("SET GLOBAL time_zone = '+05:00';")

    @classmethod
    def tearDownClass(cls):
        cls.stack.close()

    def save(self, *args):
        return recover("save", *args)

    def save_to_server(self, *args):
        return self.save(*args, "--server", "localhost", "--socket", self.target.socket, "--user", "root")

    def drop(self, databases):
        # A foreign key from one database to another would keep the other from going first.
        self.target.client("SET foreign_key_checks = 0;" +
                           "".join(f"DROP DATABASE IF EXISTS {name(d)};" for d in databases))

    def load_scripts(self, folder):
        for file in sorted(os.listdir(folder)):
            with open(os.path.join(folder, file), "rb") as f:
                r = subprocess.run(["mariadb", "--no-defaults", f"--socket={self.target.socket}", "-uroot"],
                                   stdin=f, capture_output=True)
            self.assertEqual(r.returncode, 0, f"{file}: {r.stderr.decode()}")

    def assertSameAsOriginal(self, definitions, originals):
        states, creates = [], []
        for d in definitions:
            key = (d["database"], d["name"])
            if d["kind"] == "table" and key not in ROWS_NOT_READ | TEXT_OF_A_ZONE:
                states.append((key, table_state(self.target, *key), originals[key]))
            made = show_create(self.target, d["kind"], *key)
            recorded = d["create"]
            if key in OLD_FORMATS:
                recorded = recorded.replace(" /* mariadb-5.3 */", "")
            creates.append((key, without_auto_increment(made), without_auto_increment(recorded)))
        self.assertEqual([s for s in states if s[1] != s[2]], [], "checksum and row count differ")
        self.assertEqual([c for c in creates if c[1] != c[2]], [], "SHOW CREATE differs")

    def assertOutcomes(self, status, out, err, definitions):
        lines = out.splitlines()
        unread = [line for line in lines if "its rows were not saved" in line]
        expected = {k for k in ROWS_NOT_READ if any((d["database"], d["name"]) == k for d in definitions)}
        self.assertEqual(len(unread), len(expected), out)
        self.assertEqual(status, 1 if expected else 0, err)
        others = [line for line in lines if line not in unread]
        saved = re.compile(r": saved(, \d+ rows)?(; its foreign key .*, which this save did not make)?$")
        self.assertTrue(all(saved.search(line) for line in others), out)
        self.assertEqual(len([line for line in lines if not line.startswith("database ")]), len(definitions), out)
        self.assertNotIn("mysql.", out)

    def test_fixtures_both_ways(self):
        for script in self.SCRIPTS:
            with self.subTest(script):
                definitions = recorded_definitions(script)
                tables = [(d["database"], d["name"]) for d in definitions if d["kind"] == "table"]
                originals = original_states(script, tables)
                databases = sorted({d["database"] for d in definitions})
                self.assertOutcomes(*self.save_to_server(data(script)), definitions)
                self.assertSameAsOriginal(definitions, originals)
                self.drop(databases)
                with tempfile.TemporaryDirectory(prefix="tavrin-scripts-") as scripts:
                    self.assertOutcomes(*self.save(data(script), "--script", scripts), definitions)
                    self.load_scripts(scripts)
                self.assertSameAsOriginal(definitions, originals)
                self.drop(databases)


    def test_csv_timestamps_keep_their_text(self):
        # As a copy of the files would: the target's sessions read the text the source's did.
        status, out, err = self.save_to_server(data("csv_tables"), "csvdb")
        self.assertEqual((status, err), (0, ""))
        with open(os.path.join(FIXTURES, "csv_tables", "answers", "stamps.tsv"), "rb") as f:
            expected = sorted(f.read().split(b"\n")[1:])
        self.assertEqual(rows_of(self.target, "csvdb", "stamps", zone="+05:00"), expected)
        self.drop(["csvdb"])


class LoadDataGuards(unittest.TestCase):
    """InnoDB rows go into a server by LOAD DATA LOCAL INFILE, which may
    skip a row that repeats a unique key where an INSERT fails: a table the
    server did not take whole fails. A server whose local_infile is off gets
    INSERT statements, and the save says so."""

    def test_rows_a_key_refuses_fail_the_table_and_inserts_where_load_data_is_off(self):
        with tempfile.TemporaryDirectory(prefix="tavrin-dup-") as work, fixture.fresh_server() as server:
            # A unique key on the first three characters of labels that all start "row ".
            definitions = os.path.join(work, "keyed.sql")
            with open(definitions, "w") as f:
                f.write("CREATE TABLE big (id INT NOT NULL PRIMARY KEY, label VARCHAR(40), amount DECIMAL(9,2), "
                        "created DATETIME, UNIQUE KEY (label(3))) ENGINE=InnoDB;\n")
            save = ["save", data("innodb_rows"), "inno", "big", "--definitions", definitions, "--definitions-first",
                    "--replace", "--server", "localhost", "--socket", server.socket, "--user", "root"]
            for infile in ("1", "0"):
                server.client(f"SET GLOBAL local_infile = {infile};")
                status, out, err = recover(*save)
                self.assertEqual(status, 1, out)
                self.assertIn("table inno.big: failed: ", out)
                self.assertEqual("the server does not take LOAD DATA LOCAL INFILE" in err, infile == "0", err)
            # Without the key the same table goes whole, by LOAD DATA, and equals the original.
            server.client("SET GLOBAL local_infile = 1;")
            status, out, err = recover("save", data("innodb_rows"), "inno", "big", "--replace", "--server", "localhost",
                                       "--socket", server.socket, "--user", "root")
            self.assertEqual((status, err), (0, ""))
            self.assertIn("table inno.big: saved, 120000 rows", out)


class DeletedRowsSaved(unittest.TestCase):
    """save --deleted-into: each table's deleted rows go to a table of their
    own beside it, made without keys, and equal what the server held before
    the delete (the values a MyISAM row's deleted-row link overwrote NULL)."""

    @staticmethod
    def answer_rows(script, name, lost=()):
        with open(os.path.join(FIXTURES, script, "answers", name + ".tsv"), "rb") as f:
            lines = f.read().split(b"\n")
        columns = lines[0].split(b"\t")
        rows = []
        for line in filter(None, lines[1:]):
            values = line.split(b"\t")
            for c in lost:
                values[columns.index(c)] = b"NULL"
            rows.append(b"\t".join(values))
        return sorted([b""] + rows)

    def test_deleted_rows_into_their_own_tables(self):
        with fixture.fresh_server() as server:
            for script in ("innodb_deleted", "myisam_deleted"):
                status, out, err = recover("save", data(script), "gone", "--deleted-into", "_deleted", "--server",
                                           "localhost", "--socket", server.socket, "--user", "root")
                self.assertIn("table gone.kept_deleted: saved, 444 rows" if script == "innodb_deleted" else
                              "table gone.fixed_deleted: saved, 83 rows; 83 rows whose first 7 bytes", out)
            self.assertIn("table gone.dynamic_deleted: skipped: deleted rows are read from fixed-length", out)
            self.assertEqual(rows_of(server, "gone", "kept_deleted"), self.answer_rows("innodb_deleted", "kept_deleted"))
            self.assertEqual(rows_of(server, "gone", "kept"), self.answer_rows("innodb_deleted", "kept_live"))
            self.assertEqual(rows_of(server, "gone", "fixed_deleted"),
                             self.answer_rows("myisam_deleted", "fixed_deleted", (b"id", b"a", b"note")))
            create = server.client("SHOW CREATE TABLE gone.kept_deleted;").stdout.decode()
            self.assertNotIn("KEY", create)


class SakilaOfMysql55(unittest.TestCase):
    """The Sakila files of MySQL 5.5, saved into a server, give the rows of
    the dump of the same sample data loaded there. The server that wrote the
    files ran three hours east of UTC when the data was loaded, the dump's in
    UTC: the same wall times are instants three hours apart."""

    def test_tables_equal_the_dump(self):
        folder = os.path.join(REAL, "mysql-5.5.35-sakila")
        with gzip.open(os.path.join(folder, "sakila-rows.sql.gz"), "rb") as f:
            dump = b"".join(line for line in f if not line.startswith(b"CHANGE MASTER"))
        with fixture.fresh_server() as server:
            server.client("CREATE DATABASE sakila;")
            r = subprocess.run(["mariadb", "--no-defaults", f"--socket={server.socket}", "-uroot", "sakila"],
                               input=dump, capture_output=True)
            self.assertEqual(r.returncode, 0, r.stderr.decode())
            status, out, err = recover("save", folder, "--server", "localhost", "--socket", server.socket,
                                       "--user", "root")
            # payment and rental have no .ibd: each is made, its rows are reported lost.
            self.assertEqual(status, 1, err)
            unsaved = sorted(line.split(":")[0] for line in out.splitlines() if not line.endswith(" rows")
                             and not line.endswith(": saved"))
            self.assertEqual(unsaved, ["table mysql-5.5.35-sakila.payment", "table mysql-5.5.35-sakila.rental"], out)
            prefix = "table mysql-5.5.35-sakila."
            tables = [line[len(prefix):].split(":")[0] for line in out.splitlines() if line.startswith(prefix)]
            self.assertEqual(len(tables), 15)
            for table in set(tables) - {"payment", "rental"}:
                self.assertEqual(rows_of(server, "mysql-5.5.35-sakila", table, "+03:00"),
                                 rows_of(server, "sakila", table), table)


class ForeignKeysSaved(unittest.TestCase):
    """Every foreign key is written inside its CREATE TABLE; one to a table
    the save does not make is said in the summary, and the save is whole."""

    def test_keys_to_tables_not_saved_are_named(self):
        with tempfile.TemporaryDirectory(prefix="tavrin-save-") as scripts:
            status, out, err = recover("save", data("foreign_keys"), "refs", "--script", scripts)
            self.assertEqual(status, 0, err)
            lines = out.splitlines()
            self.assertIn("table refs.orphan: saved, 1 rows; its foreign key to_nowhere refers to "
                          "refs.missing_table, which this save did not make", lines)
            self.assertIn("table refs.parent: saved, 3 rows; its foreign key parent_country refers to "
                          "other db.country, which this save did not make", lines)
            self.assertIn("table refs.child: saved, 3 rows", lines)


class BinaryLogKeptOut(unittest.TestCase):
    """save --no-binary-log: on a server that keeps a binary log, nothing of
    the save goes into it; a user the server does not let do that gets a
    note, and the save goes into the log as before."""

    def test_the_log_does_not_move_unless_the_server_refuses(self):
        with tempfile.TemporaryDirectory(prefix="tavrin-binlog-") as work:
            datadir = os.path.join(work, "data")
            os.makedirs(datadir)
            server = fixture.Server(datadir, [f"--tmpdir={work}", "--log-bin=binlog", "--server-id=1"], workdir=work)
            server.install()
            server.start()
            try:
                server.client("CREATE USER plain@localhost; GRANT ALL ON gone.* TO plain@localhost;")
                position = lambda: server.client("SHOW MASTER STATUS;").stdout.decode().splitlines()[1].split("\t")[1]
                cases = [("root", ["--no-binary-log"], False, False),
                         ("plain", ["--no-binary-log"], True, True),
                         ("root", [], False, True)]
                for user, option, refused, logged in cases:
                    with self.subTest(user=user, option=option):
                        before = position()
                        status, out, err = recover("save", data("innodb_deleted"), "gone", "--replace", *option,
                                                   "--server", "localhost", "--socket", server.socket, "--user", user)
                        self.assertEqual(status, 0, out + err)
                        self.assertIn("table gone.kept: saved", out)
                        self.assertEqual("could not be kept out of the server's binary log" in err, refused, err)
                        self.assertEqual(position() != before, logged)
            finally:
                server.stop()


class SaveCommandLine(unittest.TestCase):
    """What save refuses before it writes anything."""

    def test_refusals(self):
        folder = data("definitions")
        with tempfile.TemporaryDirectory(prefix="tavrin-save-") as out:
            cases = [
                (["save", folder], 2, "give either --script DIR or --server HOST"),
                (["save", folder, "--script", out, "--server", "h", "--user", "u"], 2, "give either"),
                (["save", folder, "--server", "h"], 2, "--user is needed"),
                (["save", folder, "--script", out, "--user", "u"], 2, "go with --server"),
                (["save", folder, "--script", out, "--no-binary-log"], 2, "go with --server"),
                (["save", folder, "--server", "h", "--user", "u", "--force"], 2, "--force goes with --script"),
                (["save", folder, "--server", "h", "--user", "u", "--port", "70000"], 2, "from 1 to 65535"),
                (["save", folder, "--script", os.path.join(out, "none")], 1, "is not a folder"),
                (["save", folder, "--script", os.path.join(folder, "defs")], 1, "lies in the folder being read"),
                (["save", folder, "defs", "nothing", "--script", out], 1, "no table or view nothing in database defs"),
                (["save", folder, "nowhere", "--script", out], 1, "no database nowhere"),
                (["save", folder, "--server", "localhost", "--socket", os.path.join(out, "no.sock"), "--user", "root"],
                 1, "cannot connect to localhost: "),
            ]
            for args, status, text in cases:
                with self.subTest(args=args):
                    got, printed, err = recover(*args)
                    self.assertEqual((got, printed), (status, ""))
                    self.assertIn(text, err)
            self.assertEqual(os.listdir(out), [])
            # An existing script is kept unless --force is given.
            with open(os.path.join(out, "defs.sql"), "w") as f:
                f.write("kept")
            status, printed, err = recover("save", folder, "defs", "--script", out)
            self.assertEqual((status, printed), (1, ""))
            self.assertIn(os.path.join(out, "defs.sql") + " exists already; --force replaces it", err)
            with open(os.path.join(out, "defs.sql")) as f:
                self.assertEqual(f.read(), "kept")
            status, printed, err = recover("save", folder, "defs", "items", "--script", out, "--force")
            self.assertEqual(status, 0, err)
            self.assertEqual(printed.splitlines(), ["database defs: saved", "table defs.items: saved, 0 rows",
                                                    "trigger defs.items_bi: saved", "trigger defs.items_bi2: saved",
                                                    "trigger defs.items_au: saved", "trigger defs.items_bd: saved"])
            self.assertEqual(os.listdir(out), ["defs.sql"])
