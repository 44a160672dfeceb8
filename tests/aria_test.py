"""Aria tables written by a real server, read from their files: every row
format, page sizes, a server killed with its tables open, damaged copies
and copies without their index files."""

import os
import shutil
import subprocess
import tempfile
import unittest
import zlib

from cli_test import RECOVER, answer, assert_rows_equal_the_server, data, fixture, recover, rows_answers

NEW_YORK = {"TZ": "America/New_York"}


def writable_copy(script, database, top):
    """A copy of a fixture's database folder that the test may change."""
    folder = os.path.join(top, database)
    shutil.copytree(os.path.join(data(script), database), folder)
    fixture.make_writable(folder)
    return folder


def rows_of(folder, database, table, env=None):
    r = subprocess.run([RECOVER, "rows", folder, database, table, "--all", "--full"], capture_output=True,
                       stdin=subprocess.DEVNULL, env=dict(os.environ, **(env or {})))
    return r.returncode, r.stdout.splitlines(), r.stderr.decode()


def head_rows_on_page(path, page, size):
    """The rows that start on a page of an Aria table's data file: the used
    entries of its directory, on a page of row heads."""
    with open(path, "rb") as f:
        f.seek(page * size)
        block = f.read(size)
    if block[7] & 7 != 1:
        return 0
    entries = block[8]
    return sum(1 for i in range(entries) if int.from_bytes(block[size - 8 - 4 * i:size - 6 - 4 * i], "little") != 0)


class EveryRowFormat(unittest.TestCase):
    """PAGE (transactional or not, with and without page checksums), DYNAMIC
    and FIXED rows, page sizes of 4 and 32 KB: what the server's SELECT gave."""

    def test_every_table_equals_the_server(self):
        for script, database, env in (("aria_tables", "aria", NEW_YORK), ("aria_block_4k", "small", {}),
                                      ("aria_block_32k", "large", {})):
            self.assertGreater(len(rows_answers(script)), 1)
            assert_rows_equal_the_server(self, script, data(script), database, env)

    def test_empty_tables(self):
        for table in ("empty", "emptied"):
            status, out, err = recover("check", data("aria_tables"), "aria", table)
            self.assertEqual((status, out, err), (0, f"table aria.{table}: sound, 0 rows\n", ""))

    def test_without_index_files(self):
        # The layout of each row format comes from the .frm alone.
        with tempfile.TemporaryDirectory() as top:
            folder = writable_copy("aria_tables", "aria", top)
            for name in os.listdir(folder):
                if name.endswith(".MAI"):
                    os.remove(os.path.join(folder, name))
            assert_rows_equal_the_server(self, "aria_tables", folder, "aria", NEW_YORK, status_wanted=1)
            status, out, err = recover("rows", folder, "aria", "many")
            self.assertIn("1 index file passed over: the index file many.MAI is missing from " + folder +
                          "; the layout of the rows comes from the table's definition", err)


class DeletedRows(unittest.TestCase):
    """--deleted: FIXED rows give back what the delete left of them; PAGE
    rows leave nothing to read them by, and the reason is given."""

    def test_deleted_rows(self):
        status, out, err = recover("rows", data("aria_tables"), "aria", "fixed_deleted", "--deleted", "--all")
        deleted = out.splitlines()
        gone = answer("aria_tables", "fixed_deleted_gone").decode().splitlines()
        self.assertEqual(len(deleted), len(gone))
        self.assertEqual(sorted(line.split("\t")[2] for line in deleted[1:]),
                         sorted(line.split("\t")[2] for line in gone[1:]))
        status, out, err = recover("rows", data("aria_tables"), "aria", "many", "--deleted")
        self.assertEqual((status, out), (1, "id\tv\td\tn\tt\n"))
        self.assertIn("deleted rows are read from fixed-length MyISAM and Aria rows only; deleting a row of PAGE "
                      "format frees its entry of the page's directory", err)


class KilledServer(unittest.TestCase):
    """Tables of a server killed after its inserts: read as the files hold
    them, equal to what the server gives after its own recovery, and said to
    have been left open."""

    def test_rows_equal_the_recovered_server(self):
        tables = [table for _, table in rows_answers("aria_crashed")]
        with fixture.server_on_copy(os.path.join(os.path.dirname(__file__), "fixtures", "aria_crashed.sql"),
                                    data("aria_crashed")) as server:
            recovered = {t: server.client(fixture.RowsOf(t, "").query(server, "crash"), "crash").stdout for t in tables}
        for table in tables:
            with self.subTest(table=table):
                self.assertEqual(recovered[table], answer("aria_crashed", table))
                status, out, err = rows_of(data("aria_crashed"), "crash", table)
                self.assertEqual(out, answer("aria_crashed", table).splitlines())

    def test_tables_left_open_are_named(self):
        after = {"open_transactional": "; changes still only in the aria_log files are not applied, nor are the "
                                       "statements the crash cut short undone",
                 "open_plain": "; rows of a statement the crash cut short may be among them",
                 "open_dynamic": "; rows of a statement the crash cut short may be among them"}
        for table, said in after.items():
            with self.subTest(table=table):
                status, out, err = recover("check", data("aria_crashed"), "crash", table)
                self.assertIn("the table was not closed cleanly (its index file counts 1 opens): the rows are read "
                              "as the data file holds them" + said, out)
        self.assertEqual(recover("check", data("aria_crashed"), "crash", "closed"),
                         (0, "table crash.closed: sound, 3000 rows\n", ""))


class SystemSchema(unittest.TestCase):
    """The accounts of a MariaDB since 10.4 are in Aria tables of the system
    schema: saved when the schema is named, they come back as they were."""

    def test_accounts_come_back(self):
        with fixture.fresh_server() as target:
            r = subprocess.run([RECOVER, "save", data("aria_tables"), "mysql", "--server", "localhost", "--socket",
                                target.socket, "--user", "root", "--replace"], capture_output=True, text=True,
                               stdin=subprocess.DEVNULL)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            self.assertIn("table mysql.global_priv: saved, 7 rows\n", r.stdout)
            for name, query in (("global_priv", "SELECT * FROM mysql.global_priv ORDER BY Host, User;"),
                                ("db_priv", "SELECT * FROM mysql.db ORDER BY Host, Db, User;")):
                self.assertEqual(target.client(query).stdout, answer("aria_tables", name))


class DamagedCopies(unittest.TestCase):
    """A damaged page costs its rows and no more; no row comes back that the
    server did not hold."""

    def damaged_rows(self, table, damage):
        with tempfile.TemporaryDirectory() as top:
            folder = writable_copy("aria_tables", "aria", top)
            path = os.path.join(folder, table + ".MAD")
            lost = damage(path)
            status, out, err = rows_of(folder, "aria", table, NEW_YORK)
        server = answer("aria_tables", table).splitlines()
        self.assertEqual(out[0], server[0])
        self.assertTrue(set(out[1:]) <= set(server[1:]), "a row the server did not hold")
        self.assertEqual(len(out), len(server) - lost, err)
        return status, err

    @staticmethod
    def overwrite(path, offset, data):
        with open(path, "r+b") as f:
            f.seek(offset)
            f.write(data)

    def test_damage_costs_only_its_page(self):
        size = 8192

        def zeroed(page):
            def damage(path):
                lost = head_rows_on_page(path, page, size)
                self.overwrite(path, page * size, bytes(size))
                return lost
            return damage

        def flipped(page):
            def damage(path):
                lost = head_rows_on_page(path, page, size)
                self.overwrite(path, page * size + 100, b"\xff\x00\xff")
                return lost
            return damage

        def bitmap_zeroed(path):
            self.overwrite(path, 0, bytes(size))
            return 0

        def counted_free(page):
            # The page's 3 bits in the first bitmap set to 0, the bitmap's checksum made good again.
            def damage(path):
                lost = head_rows_on_page(path, page, size)
                with open(path, "rb") as f:
                    bitmap = bytearray(f.read(size))
                bit = (page - 1) * 3
                pattern = int.from_bytes(bitmap[bit // 8:bit // 8 + 2], "little") & ~(7 << (bit % 8))
                bitmap[bit // 8:bit // 8 + 2] = pattern.to_bytes(2, "little")
                bitmap[size - 4:] = min(zlib.crc32(bytes(bitmap[:size - 4])), 0xFFFFFFFD).to_bytes(4, "little")
                self.overwrite(path, 0, bytes(bitmap))
                return lost
            return damage

        cases = (("many", zeroed(5), "page passed over: a page that the bitmap counts as one of rows and that is "
                  "all zeros"),
                 ("many", flipped(9), "page passed over: a page of rows that fails its checksum"),
                 ("many", bitmap_zeroed, None),
                 ("many", counted_free(7), "page passed over: a page of rows that the bitmap counts free"))
        for table, damage, said in cases:
            with self.subTest(table=table, said=said):
                status, err = self.damaged_rows(table, damage)
                if said:
                    self.assertIn(said, err)
                    self.assertEqual(status, 1)
                else:
                    self.assertEqual((status, err), (0, ""))

    def test_a_lost_blob_page_costs_its_row(self):
        # Row 3 of `large` keeps its BLOB of 300,000 bytes on pages of its own.
        def damage(path):
            with open(path, "rb") as f:
                pages = f.read()
            blob_pages = [p for p in range(1, len(pages) // 8192) if pages[p * 8192 + 7] & 7 == 3]
            self.overwrite(path, blob_pages[5] * 8192, bytes(8192))
            return 1
        status, err = self.damaged_rows("large", damage)
        self.assertIn("1 row passed over: a row that cannot be read (the row goes on on page", err)


if __name__ == "__main__":
    unittest.main()
