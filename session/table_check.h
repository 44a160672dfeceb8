#pragma once
// A check of one table: every row read, and what was passed over on the way.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "innodb/innodb_table.h"
#include "tabledef/collation_catalogue.h"
#include "tabledef/row_values.h"

namespace tavrin {

struct RecoverySession;

// Incomplete: parts of the table are missing (a partition's file), the rest sound.
enum class Verdict { Sound, Damaged, Incomplete, Unreadable };

struct TableCheck {
  Verdict verdict = Verdict::Sound;
  uint64_t rows = 0;                          // rows read whole
  DamageReport damage;                        // what was passed over on the way
  std::optional<Failure> stop;                // why the read stopped before the table's end
  std::string reason;                         // Unreadable: why the table cannot be read

  // A line for each thing passed over, and why the read stopped.
  std::vector<std::string> losses() const { return lossLines(damage, stop); }

  // "sound, 120 rows"; "damaged, 118 rows read; 2 rows passed over: ...";
  // "incomplete, 80 rows read; 1 partition missing: ..."; "unreadable: ..."
  std::string text() const;
};

// Reads every row of the table `name` of a database folder, values kept
// apart from their rows included, on `threads` threads where the table
// reads in pieces; the rows read are added to `rowsRead` as the read goes
// on, where given (tables checked at once share it).
TableCheck checkTable(const RecoverySession& session, size_t table, const CollationCatalogue& catalogue,
                      const std::function<InnodbSystem()>& innodbSystem = {},
                      std::atomic<uint64_t>* rowsRead = nullptr, unsigned threads = 1);

}  // namespace tavrin
