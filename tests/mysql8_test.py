"""MySQL 8's Sakila read from its tablespaces alone (no .frm, no ibdata1):
each table's definition against MySQL 8's Sakila schema, its rows against a
dump of the same sample data, and damaged copies."""

import base64
import json
import os
import shutil
import tempfile
import unicodedata
import unittest
import zlib

from cli_test import REAL, assert_rows_equal_the_server, fixture, parse_dump, recover, recover_env, tsv_cells
from cli_test import data as fixture_data
from save_test import rows_of

FOLDER = os.path.join(REAL, "mysql-8.0.40-sakila")
DATABASE = "mysql-8.0.40-sakila"
PAGE = 16384
SDI_ROOT = 3  # as page 0 names it in every file of the folder


def crc32c(data):
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ (0x82F63B78 if crc & 1 else 0)
    return crc ^ 0xFFFFFFFF


def sealed(damage, page):
    """`damage`, then the crc32 checksum of `page` made that of its new bytes,
    so that the damage passes for what the server wrote."""
    def seal(data):
        damage(data)
        at = page * PAGE
        checksum = (crc32c(data[at + 4:at + 26]) ^ crc32c(data[at + 38:at + PAGE - 8])).to_bytes(4, "big")
        data[at:at + 4] = data[at + PAGE - 8:at + PAGE - 4] = checksum
    return seal


TIMESTAMP_COLUMN = "timestamp NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp()"

# The columns and keys of MySQL 8's Sakila (its sakila-schema.sql), as the
# server's own SHOW CREATE TABLE would list them.
SCHEMA = {
    "actor": ["`actor_id` smallint(5) unsigned NOT NULL AUTO_INCREMENT", "`first_name` varchar(45) NOT NULL",
              "`last_name` varchar(45) NOT NULL", "`last_update` " + TIMESTAMP_COLUMN, "PRIMARY KEY (`actor_id`)",
              "KEY `idx_actor_last_name` (`last_name`)"],
    "address": ["`address_id` smallint(5) unsigned NOT NULL AUTO_INCREMENT", "`address` varchar(50) NOT NULL",
                "`address2` varchar(50) DEFAULT NULL", "`district` varchar(20) NOT NULL",
                "`city_id` smallint(5) unsigned NOT NULL", "`postal_code` varchar(10) DEFAULT NULL",
                "`phone` varchar(20) NOT NULL", "`location` geometry NOT NULL", "`last_update` " + TIMESTAMP_COLUMN,
                "PRIMARY KEY (`address_id`)", "KEY `idx_fk_city_id` (`city_id`)",
                "SPATIAL KEY `idx_location` (`location`)"],
    "category": ["`category_id` tinyint(3) unsigned NOT NULL AUTO_INCREMENT", "`name` varchar(25) NOT NULL",
                 "`last_update` " + TIMESTAMP_COLUMN, "PRIMARY KEY (`category_id`)"],
    "city": ["`city_id` smallint(5) unsigned NOT NULL AUTO_INCREMENT", "`city` varchar(50) NOT NULL",
             "`country_id` smallint(5) unsigned NOT NULL", "`last_update` " + TIMESTAMP_COLUMN,
             "PRIMARY KEY (`city_id`)", "KEY `idx_fk_country_id` (`country_id`)"],
    "country": ["`country_id` smallint(5) unsigned NOT NULL AUTO_INCREMENT", "`country` varchar(50) NOT NULL",
                "`last_update` " + TIMESTAMP_COLUMN, "PRIMARY KEY (`country_id`)"],
    "customer": ["`customer_id` smallint(5) unsigned NOT NULL AUTO_INCREMENT",
                 "`store_id` tinyint(3) unsigned NOT NULL", "`first_name` varchar(45) NOT NULL",
                 "`last_name` varchar(45) NOT NULL", "`email` varchar(50) DEFAULT NULL",
                 "`address_id` smallint(5) unsigned NOT NULL", "`active` tinyint(1) NOT NULL DEFAULT 1",
                 "`create_date` datetime NOT NULL",
                 "`last_update` timestamp NULL DEFAULT current_timestamp() ON UPDATE current_timestamp()",
                 "PRIMARY KEY (`customer_id`)", "KEY `idx_fk_store_id` (`store_id`)",
                 "KEY `idx_fk_address_id` (`address_id`)", "KEY `idx_last_name` (`last_name`)"],
    "film": ["`film_id` smallint(5) unsigned NOT NULL AUTO_INCREMENT", "`title` varchar(128) NOT NULL",
             "`description` text DEFAULT NULL", "`release_year` year(4) DEFAULT NULL",
             "`language_id` tinyint(3) unsigned NOT NULL", "`original_language_id` tinyint(3) unsigned DEFAULT NULL",
             "`rental_duration` tinyint(3) unsigned NOT NULL DEFAULT 3",
             "`rental_rate` decimal(4,2) NOT NULL DEFAULT 4.99", "`length` smallint(5) unsigned DEFAULT NULL",
             "`replacement_cost` decimal(5,2) NOT NULL DEFAULT 19.99",
             "`rating` enum('G','PG','PG-13','R','NC-17') DEFAULT 'G'",
             "`special_features` set('Trailers','Commentaries','Deleted Scenes','Behind the Scenes') DEFAULT NULL",
             "`last_update` " + TIMESTAMP_COLUMN, "PRIMARY KEY (`film_id`)", "KEY `idx_title` (`title`)",
             "KEY `idx_fk_language_id` (`language_id`)",
             "KEY `idx_fk_original_language_id` (`original_language_id`)"],
    "film_actor": ["`actor_id` smallint(5) unsigned NOT NULL", "`film_id` smallint(5) unsigned NOT NULL",
                   "`last_update` " + TIMESTAMP_COLUMN, "PRIMARY KEY (`actor_id`,`film_id`)",
                   "KEY `idx_fk_film_id` (`film_id`)"],
    "film_category": ["`film_id` smallint(5) unsigned NOT NULL", "`category_id` tinyint(3) unsigned NOT NULL",
                      "`last_update` " + TIMESTAMP_COLUMN, "PRIMARY KEY (`film_id`,`category_id`)",
                      "KEY `fk_film_category_category` (`category_id`)"],
    # The full-text index's document id is the server's own column, shown nowhere.
    "film_text": ["`film_id` smallint(5) unsigned NOT NULL", "`title` varchar(255) NOT NULL",
                  "`description` text DEFAULT NULL", "PRIMARY KEY (`film_id`)",
                  "FULLTEXT KEY `idx_title_description` (`title`,`description`)"],
    "inventory": ["`inventory_id` mediumint(8) unsigned NOT NULL AUTO_INCREMENT",
                  "`film_id` smallint(5) unsigned NOT NULL", "`store_id` tinyint(3) unsigned NOT NULL",
                  "`last_update` " + TIMESTAMP_COLUMN, "PRIMARY KEY (`inventory_id`)",
                  "KEY `idx_fk_film_id` (`film_id`)", "KEY `idx_store_id_film_id` (`store_id`,`film_id`)"],
    "language": ["`language_id` tinyint(3) unsigned NOT NULL AUTO_INCREMENT", "`name` char(20) NOT NULL",
                 "`last_update` " + TIMESTAMP_COLUMN, "PRIMARY KEY (`language_id`)"],
    "staff": ["`staff_id` tinyint(3) unsigned NOT NULL AUTO_INCREMENT", "`first_name` varchar(45) NOT NULL",
              "`last_name` varchar(45) NOT NULL", "`address_id` smallint(5) unsigned NOT NULL",
              "`picture` blob DEFAULT NULL", "`email` varchar(50) DEFAULT NULL",
              "`store_id` tinyint(3) unsigned NOT NULL", "`active` tinyint(1) NOT NULL DEFAULT 1",
              "`username` varchar(16) NOT NULL",
              "`password` varchar(40) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT NULL",
              "`last_update` " + TIMESTAMP_COLUMN, "PRIMARY KEY (`staff_id`)",
              "KEY `idx_fk_store_id` (`store_id`)", "KEY `idx_fk_address_id` (`address_id`)"],
    "store": ["`store_id` tinyint(3) unsigned NOT NULL AUTO_INCREMENT",
              "`manager_staff_id` tinyint(3) unsigned NOT NULL", "`address_id` smallint(5) unsigned NOT NULL",
              "`last_update` " + TIMESTAMP_COLUMN, "PRIMARY KEY (`store_id`)",
              "UNIQUE KEY `idx_unique_manager` (`manager_staff_id`)", "KEY `idx_fk_address_id` (`address_id`)"],
}

# Its foreign keys, as sakila-schema.sql makes them, all ON DELETE RESTRICT
# (the default, which SHOW CREATE TABLE leaves unsaid) ON UPDATE CASCADE.
FOREIGN_KEYS = {
    "address": [("fk_address_city", "city_id", "city", "city_id")],
    "city": [("fk_city_country", "country_id", "country", "country_id")],
    "customer": [("fk_customer_address", "address_id", "address", "address_id"),
                 ("fk_customer_store", "store_id", "store", "store_id")],
    "film": [("fk_film_language", "language_id", "language", "language_id"),
             ("fk_film_language_original", "original_language_id", "language", "language_id")],
    "film_actor": [("fk_film_actor_actor", "actor_id", "actor", "actor_id"),
                   ("fk_film_actor_film", "film_id", "film", "film_id")],
    "film_category": [("fk_film_category_category", "category_id", "category", "category_id"),
                      ("fk_film_category_film", "film_id", "film", "film_id")],
    "inventory": [("fk_inventory_film", "film_id", "film", "film_id"),
                  ("fk_inventory_store", "store_id", "store", "store_id")],
    "staff": [("fk_staff_address", "address_id", "address", "address_id"),
              ("fk_staff_store", "store_id", "store", "store_id")],
    "store": [("fk_store_address", "address_id", "address", "address_id"),
              ("fk_store_staff", "manager_staff_id", "staff", "staff_id")],
}
for _table, _keys in FOREIGN_KEYS.items():
    SCHEMA[_table] += [f"CONSTRAINT `{name}` FOREIGN KEY (`{column}`) REFERENCES `{table}` (`{to}`) ON UPDATE CASCADE"
                       for name, column, table, to in _keys]

# Where MySQL 8's sample data is not the dump's: it added address.location
# and with it a new last_update to every address, and gave the staff other
# last_update values and Jon no password. The dump lost the accents of its
# letters outside ASCII: dropped (Yaoundé is Yaound there) or kept as the
# bare letter (Huánuco is Huanuco).
NEW_COLUMNS = {"address": {"location"}}
LEFT_OUT = {"address": {"location", "last_update"}, "staff": {"password", "last_update"}}


def as_the_dump_has_it(ours, theirs):
    """Our value, or the dump's where it is ours without its accents."""
    dropped = "".join(c for c in ours if ord(c) < 128)
    bare = "".join(c for c in unicodedata.normalize("NFKD", ours) if ord(c) < 128)
    return theirs if theirs in (dropped, bare) else ours


def first_sdi_record(path):
    """Where the first SDI record of a tablespace lies: its origin in the SDI
    root page, after the infimum's link."""
    with open(path, "rb") as f:
        f.seek(SDI_ROOT * PAGE)
        page = f.read(PAGE)
    return SDI_ROOT * PAGE + 99 + int.from_bytes(page[97:99], "big", signed=True)


class Sakila(unittest.TestCase):
    def test_the_folder_lists_the_user_tables_alone(self):
        status, out, err = recover("list", FOLDER)
        self.assertEqual((status, err), (0, ""))
        tables = [line.strip() for line in out.splitlines() if line.startswith("        ") and "Keys" not in line]
        self.assertEqual(tables, sorted(SCHEMA))

    def test_each_definition_is_mysql_8_sakilas(self):
        for table, lines in SCHEMA.items():
            with self.subTest(table=table):
                status, out, err = recover("structure", FOLDER, DATABASE, table, "--sql")
                self.assertEqual((status, err), (0, ""))
                statement = out.splitlines()
                self.assertEqual(statement[0], "CREATE TABLE `%s` (" % table)
                self.assertEqual([line.strip().rstrip(",") for line in statement[1:-1]], lines)
                self.assertEqual(statement[-1], ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;")

    def test_rows_are_the_dumps(self):
        dump = parse_dump(os.path.join(REAL, "mysql-5.5.35-sakila", "sakila-rows.sql.gz"))
        for table in SCHEMA:
            with self.subTest(table=table):
                # The timestamps agree with the dump's as UTC.
                status, out, err = recover_env({"TZ": "UTC"}, "rows", FOLDER, DATABASE, table, "--all", "--full")
                self.assertEqual((status, err), (0, ""))
                lines = out.decode().splitlines()
                header = lines[0].split("\t")
                theirs_header = [h for h in header if h not in NEW_COLUMNS.get(table, ())]
                kept = [h for h in header if h not in LEFT_OUT.get(table, ())]
                binary = {"picture"}
                ours = [[v for h, v in zip(header, tsv_cells(line)) if h in kept] for line in lines[1:]]
                theirs = [[("0x" + v.hex().upper() if h in binary else v.decode()) if v is not None else "NULL"
                           for h, v in zip(theirs_header, row) if h in kept] for row in dump[table]]
                self.assertEqual(len(ours), len(theirs))
                self.assertEqual([[as_the_dump_has_it(a, b) for a, b in zip(x, y)] for x, y in zip(ours, theirs)],
                                 theirs)

    def test_saved_into_a_server_as_read(self):
        with fixture.fresh_server() as server:
            status, out, err = recover("save", FOLDER, "--server", "localhost", "--socket", server.socket,
                                       "--user", "root")
            self.assertEqual((status, err), (0, ""))
            self.assertEqual(len(out.splitlines()), 1 + len(SCHEMA), out)
            # The server shows GEOMETRY and BLOB values as their bytes, tavrin-recover in hexadecimal.
            for table in set(SCHEMA) - {"address", "staff"}:
                status, ours, err = recover_env({"TZ": "UTC"}, "rows", FOLDER, DATABASE, table, "--all")
                self.assertEqual(sorted(ours.split(b"\n")[1:]), rows_of(server, DATABASE, table), table)

    def test_damaged_copies_name_the_file_and_the_damage(self):
        record = first_sdi_record(os.path.join(FOLDER, "actor.ibd"))

        def bad_json(data):
            # A sound stream of text that is not JSON, padded to the old length.
            length = int.from_bytes(data[record + 29:record + 33], "big")
            stream = zlib.compress(b'{"dd_object": [1, 2')
            data[record + 25:record + 29] = len(b'{"dd_object": [1, 2').to_bytes(4, "big")
            data[record + 33:record + 33 + length] = stream + bytes(length - len(stream))

        def set_bytes(offset, value):
            def damage(data):
                data[offset:offset + len(value)] = value
            return damage

        sdi_root_at = 10505 + 4  # after the extent descriptors and the encryption key's room
        cases = [
            ("a bad deflate stream", set_bytes(record + 33, b"\xff" * 8), "not a sound zlib stream"),
            ("a stream cut short", set_bytes(record + 25, (10 ** 6).to_bytes(4, "big")), "ends after"),
            ("bad JSON", bad_json, "not JSON at byte 19: an array without its closing bracket"),
            ("an SDI page that is not one", set_bytes(SDI_ROOT * PAGE + 24, b"\x45\xbf"), "not a page of the SDI index"),
            ("an SDI root past the end", sealed(set_bytes(sdi_root_at, b"\x00\x01\x00\x00"), 0), "past the end of the file"),
            ("a damaged page 0", set_bytes(sdi_root_at, b"\x00\x01\x00\x00"), "actor.ibd page 0: the page fails its checksum"),
        ]
        for what, damage, reason in cases:
            with self.subTest(damage=what), tempfile.TemporaryDirectory() as top:
                copy = os.path.join(top, "sakila", "actor.ibd")
                os.makedirs(os.path.dirname(copy))
                shutil.copyfile(os.path.join(FOLDER, "actor.ibd"), copy)
                with open(copy, "rb") as f:
                    data = bytearray(f.read())
                damage(data)
                with open(copy, "wb") as f:
                    f.write(data)
                for command in ("structure", "rows"):
                    status, out, err = recover(command, os.path.join(top, "sakila"), "sakila", "actor")
                    self.assertEqual((status, out), (1, ""), command)
                    self.assertIn(copy, err)
                    self.assertIn(reason, err)
                # The folder's commands name the file, and do not end as if all were well.
                status, out, err = recover("list", os.path.join(top, "sakila"))
                self.assertEqual(status, 1)
                self.assertIn(copy + " was passed over: ", err)
                status, out, err = recover("check", os.path.join(top, "sakila"))
                self.assertEqual(status, 1)
                self.assertIn(copy + ": unreadable: ", out)


if __name__ == "__main__":
    unittest.main()


PARTITIONS = os.path.join(REAL, "mysql-8.0-test-suite", "partitions-8.0.20")
KEY_PARTITIONED = ["export1", "t1", "t2", "t3"]
SUB_PARTITIONED = ["export2", "t4", "t5", "t6", "t7"]


def partitions_copy(with_dictionary):
    """A data folder of the partitioned tables, with the dictionary mysql.ibd
    beside their database or without it."""
    data = tempfile.mkdtemp()
    shutil.copytree(os.path.join(PARTITIONS, "partitions"), os.path.join(data, "partitions"))
    if with_dictionary:
        with open(os.path.join(PARTITIONS, "mysql.ibd.gz"), "rb") as f:
            packed = f.read()
        with open(os.path.join(data, "mysql.ibd"), "wb") as f:
            f.write(zlib.decompress(packed, 16 + zlib.MAX_WBITS))
        os.mkdir(os.path.join(data, "mysql"))  # as every MySQL 8 data folder has, its tables in mysql.ibd
    return data


def listed_tables(out, database="partitions"):
    """The tables the list shows in `database`."""
    tables, inside = [], False
    for line in out.splitlines():
        if line.startswith("    ") and line[4] != " ":
            inside = line.strip() == database
        elif inside and line.startswith("        ") and line.strip() != "Keys":
            tables.append(line.strip())
    return tables


class Partitions(unittest.TestCase):
    """MySQL 8.0.20's partitioned tables, some partitions discarded: one
    table each, not one per partition file."""

    def setUp(self):
        self.data = partitions_copy(with_dictionary=False)
        self.addCleanup(shutil.rmtree, self.data)

    def test_a_table_is_listed_once_and_by_its_name(self):
        status, out, err = recover("list", os.path.join(self.data, "partitions"))
        self.assertEqual(status, 1)  # the files of the tables not described are passed over
        # Without the dictionary, a table whose first partition is gone is not described.
        self.assertEqual(listed_tables(out), ["export1", "export2", "t2", "t5", "t7"])
        for file in ("t1#p#p3.ibd", "t3#p#p3.ibd", "t4#p#p3#sp#p3sp1.ibd", "t6#p#p3#sp#p3sp1.ibd"):
            self.assertIn("%s was passed over: no partition of its table keeps the table's definition" % file, err)

    def test_the_partitioning_is_the_definitions(self):
        status, out, err = recover("structure", self.data, "partitions", "export2", "--sql")
        self.assertEqual((status, err), (0, ""))
        self.assertTrue(out.endswith(
            ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci\n"
            " PARTITION BY RANGE (`c2`)\nSUBPARTITION BY HASH (`c2`)\nSUBPARTITIONS 2\n"
            "(PARTITION `p0` VALUES LESS THAN (10) ENGINE = InnoDB,\n"
            " PARTITION `p1` VALUES LESS THAN (20) ENGINE = InnoDB,\n"
            " PARTITION `p2` VALUES LESS THAN (30) ENGINE = InnoDB,\n"
            " PARTITION `p3` VALUES LESS THAN MAXVALUE ENGINE = InnoDB);\n"), out)
        status, out, err = recover("structure", self.data, "partitions", "export1", "--sql")
        self.assertIn("\n PARTITION BY KEY (`c1`)\nPARTITIONS 4;\n", out)

    def test_a_missing_partition_is_named_and_the_others_read(self):
        os.remove(os.path.join(self.data, "partitions", "export1#p#p2.ibd"))
        cases = {
            # Discarded: the dictionary keeps no root for it.
            "t5": "incomplete, 0 rows read; 1 partition missing: its tablespace was discarded "
                  "(ALTER TABLE ... DISCARD PARTITION ... TABLESPACE) (at partition p1sp1)",
            "export1": "incomplete, 0 rows read; 1 partition missing: its tablespace file export1#p#p2.ibd is not in "
                       "%s (discarded, or lost) (at partition p2)" % os.path.join(self.data, "partitions"),
            # Imported: the file keeps the exported table's definition beside its own.
            "t2": "sound, 0 rows",
            "export2": "sound, 0 rows",
        }
        for table, verdict in cases.items():
            with self.subTest(table=table):
                status, out, err = recover("check", self.data, "partitions", table)
                self.assertEqual(out.strip(), "table partitions.%s: %s" % (table, verdict))


class PartitionsWithTheirDictionary(unittest.TestCase):
    """The same tables beside the server's data dictionary mysql.ibd, which
    describes also those whose first partition is gone."""

    def setUp(self):
        self.data = partitions_copy(with_dictionary=True)
        self.addCleanup(shutil.rmtree, self.data)

    def test_every_table_is_described(self):
        status, out, err = recover("list", self.data)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(sorted(listed_tables(out)), sorted(KEY_PARTITIONED + SUB_PARTITIONED))
        self.assertNotIn("lost+found", out)

    def test_the_system_tables_are_read_from_the_dictionarys_tablespace(self):
        status, out, err = recover("list", self.data)
        self.assertIn("user", listed_tables(out, "mysql"))
        self.assertNotIn("tables", listed_tables(out, "mysql"))  # the dictionary's own are the server's
        status, out, err = recover("rows", self.data, "mysql", "user")
        self.assertEqual((status, err), (0, ""))
        self.assertEqual([line.split("\t")[:2] for line in out.splitlines()],
                         [["Host", "User"], ["localhost", "mysql.infoschema"], ["localhost", "mysql.session"],
                          ["localhost", "mysql.sys"], ["localhost", "root"]])
        status, out, err = recover("check", self.data, "mysql", "help_topic")
        self.assertTrue(out.startswith("table mysql.help_topic: sound, "), out)

    def test_discarded_partitions_are_named_as_missing(self):
        discarded = "its tablespace was discarded (ALTER TABLE ... DISCARD PARTITION ... TABLESPACE)"
        cases = {"t1": "1 partition missing: %s (at partition p0)" % discarded,
                 "t3": "1 partition missing: %s (at partition p0)" % discarded,
                 "t4": "3 partitions missing: %s (the first at partition p0sp0)" % discarded,
                 "t6": "3 partitions missing: %s (the first at partition p0sp0)" % discarded}
        for table, missing in cases.items():
            with self.subTest(table=table):
                status, out, err = recover("check", self.data, "partitions", table)
                self.assertEqual(out.strip(), "table partitions.%s: incomplete, 0 rows read; %s" % (table, missing))
        status, out, err = recover("structure", self.data, "partitions", "t1", "--sql")
        self.assertEqual((status, err), (0, ""))
        self.assertIn("  `c2` int(11) DEFAULT NULL\n) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci\n"
                      " PARTITION BY KEY (`c1`)\nPARTITIONS 4;\n", out)

    def test_saved_as_one_table_each(self):
        with fixture.fresh_server() as server:
            status, out, err = recover("save", self.data, "partitions", "--server", "localhost", "--socket",
                                       server.socket, "--user", "root")
            self.assertIn("table partitions.t4: saved, 0 rows; 3 partitions missing: its tablespace was discarded", out)
            for table in KEY_PARTITIONED + SUB_PARTITIONED:
                with self.subTest(table=table):
                    made = fixture.batch_rows(server.client("SHOW CREATE TABLE partitions.%s;" % table).stdout)[1][1]
                    status, ours, err = recover("structure", self.data, "partitions", table, "--sql")
                    self.assertEqual(made + ";\n", ours)

    def test_a_damaged_dictionary_costs_only_what_the_damage_hit(self):
        path = os.path.join(self.data, "mysql.ibd")
        with open(path, "r+b") as f:
            for page in (25, 50, 80):  # the roots of mysql.columns, mysql.indexes, mysql.tables
                f.seek(page * PAGE)
                f.write(bytes(PAGE))
        status, out, err = recover("list", self.data)
        self.assertEqual(sorted(listed_tables(out)), sorted(KEY_PARTITIONED + SUB_PARTITIONED))
        self.assertIn("mysql.ibd: mysql.tables: the index tree is damaged (%s page 80: not an index page); its leaf "
                      "pages were found by scanning the tablespace" % path, err)
        # A dictionary that cannot be read at all leaves the tablespaces' own definitions.
        with open(path, "r+b") as f:
            f.truncate(4 * PAGE)
        status, out, err = recover("list", self.data)
        self.assertEqual(listed_tables(out), ["export1", "export2", "t2", "t5", "t7"])
        self.assertIn("warning: %s" % path, err)

    def test_a_tablespace_that_disagrees_with_the_dictionary_is_named(self):
        # Another table's first partition put in the place of t1's lost one.
        folder = os.path.join(self.data, "partitions")
        shutil.copy(os.path.join(folder, "export2#p#p0#sp#p0sp0.ibd"), os.path.join(folder, "t1#p#p0.ibd"))
        status, out, err = recover("list", self.data)
        self.assertIn("partitions.t1: the definition its tablespace keeps and the data dictionary's (mysql.ibd) differ, "
                      "\" PARTITION BY RANGE (`c2`)\" against \" PARTITION BY KEY (`c1`)\"; the tablespace's is used", err)


class OldInstantColumns(unittest.TestCase):
    """Columns added instantly on MySQL 8.0.2x, before row versions: rows
    written before a column was added take its default."""

    def test_rows_are_the_servers(self):
        folder = os.path.join(REAL, "mysql-8.0-test-suite", "old-instant")
        status, out, err = recover("rows", folder, "test", "t1")
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, "c1\tc2\tc3\tc4\n"
                              "r1c1\tr1c2\tc3_def\tc4_def\n"
                              "r2c1\tr2c2\tr2c3\tc4_def\n"
                              "r3c1\tr3c2\tr3c3\tr3c4\n")
        status, out, err = recover("structure", folder, "test", "t1", "--sql")
        self.assertIn("  `c3` char(10) DEFAULT 'c3_def',\n  `c4` char(10) DEFAULT 'c4_def'\n", out)


def sdi_column(name, type_code, position, char_length, nullable, collation=255, precision=0, scale=None,
               default=b""):
    """A column of a dd_object, as MySQL 8 writes it (dd::Column::enum_column_types from 1)."""
    return {"name": name, "type": type_code, "is_nullable": nullable, "is_zerofill": False, "is_unsigned": False,
            "is_auto_increment": False, "is_virtual": False, "hidden": 1, "ordinal_position": position,
            "char_length": char_length, "numeric_precision": precision, "numeric_scale": scale or 0,
            "numeric_scale_null": scale is None, "datetime_precision": 0, "datetime_precision_null": 1,
            "has_no_default": not nullable and not default, "default_value_null": nullable,
            "default_value": base64.b64encode(default.ljust(1, b"\0")).decode(), "default_option": "",
            "update_option": "", "comment": "", "generation_expression": "", "generation_expression_utf8": "",
            "options": "interval_count=0;", "se_private_data": "", "column_key": 1, "elements": [],
            "collation_id": collation, "is_explicit_collation": False}


def sdi_file(table, engine, columns, primary=None, pack_record=1):
    """The .sdi file MySQL 8 keeps beside a table of another engine than InnoDB."""
    indexes = []
    if primary is not None:
        indexes.append({"name": "PRIMARY", "hidden": False, "is_generated": False, "ordinal_position": 1,
                        "comment": "", "options": "flags=0;", "se_private_data": "", "type": 1, "algorithm": 2,
                        "is_algorithm_explicit": False, "is_visible": True, "engine": engine,
                        "elements": [{"ordinal_position": 1, "length": 4, "order": 2, "hidden": False,
                                      "column_opx": primary}]})
    table_object = {"name": table, "mysql_version_id": 80040, "hidden": 1, "schema_ref": "eight", "engine": engine,
                    "options": "avg_row_length=0;key_block_size=0;keys_disabled=0;pack_record=%d;stats_auto_recalc=0;"
                               "stats_sample_pages=0;" % pack_record,
                    "comment": "", "se_private_data": "", "row_format": 2 if pack_record else 1, "partition_type": 0,
                    "collation_id": 255, "columns": columns, "indexes": indexes, "foreign_keys": [],
                    "check_constraints": [], "partitions": []}
    return json.dumps({"mysqld_version_id": 80040, "dd_version": 80023, "sdi_version": 80019,
                       "dd_object_type": "Table", "dd_object": table_object})


class OtherEnginesOfMysql8(unittest.TestCase):
    """MyISAM and CSV tables described by their .sdi files, as MySQL 8 keeps
    them (no .frm); their data files written by MariaDB's same engines."""

    SDI = {
        "dynamic_rows_1066.sdi": sdi_file("dynamic_rows", "MyISAM", [
            sdi_column("id", 4, 1, 11, False, precision=10, scale=0),
            sdi_column("name", 16, 2, 80, True),
            sdi_column("price", 21, 3, 8, False, precision=6, scale=2, default=b"\x80\x00\x00\x00"),
            sdi_column("made", 19, 4, 19, True)], primary=0),
        "fixed_rows_1067.sdi": sdi_file("fixed_rows", "MyISAM", [
            sdi_column("id", 4, 1, 11, False, precision=10, scale=0),
            sdi_column("code", 29, 2, 4, True, collation=8),
            sdi_column("n", 3, 3, 6, True, precision=5, scale=0),
            sdi_column("b", 17, 4, 10, True, precision=10)], pack_record=0),
        "text_rows_1068.sdi": sdi_file("text_rows", "CSV", [
            sdi_column("id", 4, 1, 11, False, precision=10, scale=0),
            sdi_column("v", 16, 2, 40, False)]),
    }

    def test_rows_through_the_sdi_files(self):
        with tempfile.TemporaryDirectory() as top:
            folder = os.path.join(top, "eight")
            shutil.copytree(os.path.join(fixture_data("sdi_tables"), "eight"), folder)
            os.chmod(folder, 0o755)
            for file in os.listdir(folder):
                if file.endswith(".frm"):
                    os.remove(os.path.join(folder, file))
            for file, text in self.SDI.items():
                with open(os.path.join(folder, file), "w") as f:
                    f.write(text)
            status, out, err = recover("list", folder)
            self.assertEqual((status, err), (0, ""))
            self.assertEqual(listed_tables(out, "eight"), ["dynamic_rows", "fixed_rows", "text_rows"])
            assert_rows_equal_the_server(self, "sdi_tables", folder, "eight", {})
            status, out, err = recover("structure", folder, "eight", "fixed_rows", "--sql")
            self.assertIn("  `b` bit(10) DEFAULT NULL\n) ENGINE=MyISAM DEFAULT CHARSET=utf8mb4", out)
