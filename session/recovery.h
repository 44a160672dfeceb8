#pragma once
// The recovery core as the front-ends use it: a folder opened once, its
// databases and objects found by the names the server gives them, a
// table's definition, CREATE TABLE statement and rows, the texts of views
// and triggers, a check of each object, and a save. It shows nothing and
// asks nothing: what it finds is a result, what it passes over a damage
// report, and the front-end decides what the user sees.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "render/time_zone.h"
#include "session/save_job.h"
#include "innodb/page_carver.h"
#include "session/scan.h"
#include "session/table_check.h"
#include "session/structure_view.h"
#include "session/table_rows.h"
#include "tabledef/collation_catalogue.h"

namespace tavrin {

class SystemTablespace;

// What a folder is read with besides its own files.
struct SourceOptions {
  // A system tablespace to read instead of the one beside the databases.
  std::string ibdata;
  // A SQL script whose CREATE TABLE statements define the tables whose own
  // definitions are gone; with definitionsFirst every table they name.
  std::string definitions;
  bool definitionsFirst = false;
};

class Recovery {
 public:
  // The folder scanned as the server keeps it: itself the only database
  // when it holds definition or trigger files, else each sub-folder a
  // database. `ibdata` names a system tablespace to read instead of the one
  // beside the databases.
  static Result<std::unique_ptr<Recovery>> open(const std::string& folder, const CollationCatalogue& catalogue,
                                                const SourceOptions& options = {});
  // A recovery of nothing yet, for a front-end that scans when it is told to.
  explicit Recovery(const CollationCatalogue& catalogue);
  ~Recovery();

  // Scans `folder` (checked before) into the session, the lists and the
  // system tablespace of an earlier scan forgotten; `progress` hears of
  // each database folder.
  void scan(const std::string& folder, const FolderProgress& progress = {});
  // Reads the user's CREATE TABLE statements for the scans after; what in
  // them could not be read becomes a warning. An empty path forgets them.
  Status useDefinitions(const std::string& path, bool first);
  // Looks, once, for what no live table owns: the index pages of the system
  // tablespace and of the tablespaces the scan passed over that belong to
  // no live index. Adds the database lost+found with a table per index
  // found; each is named by the user's CREATE TABLE that fits its records,
  // else by the dictionary's records of its dropped table, else index_ID.
  // `progress` hears of the bytes read. Returns how many were found.
  Result<size_t> findLostTables(const CarveProgress& progress = {});
  // Asks a scan or a save to end at its next file or statement.
  void requestStop() { session_.stopRequested = true; }
  void clearStop() { session_.stopRequested = false; }
  const std::atomic<bool>& stopFlag() const { return session_.stopRequested; }

  const RecoverySession& session() const { return session_; }
  NodeId dataFolderNode() const { return dataFolderNode_; }
  const CollationCatalogue& catalogue() const { return catalogue_; }
  // What the reading found worth saying that belongs to no one object, such
  // as a damaged InnoDB dictionary; each said once, then forgotten.
  std::vector<std::string> takeWarnings();

  // The index of a database, by its name.
  Result<size_t> findDatabase(const std::string& name) const;
  // An object of a database; `group` is "Tables", "Views" or "Trigger". An
  // object the scan passed over is named with why.
  Result<NodeTarget> findObject(const std::string& database, const std::string& group, const std::string& name,
                                const char* kind) const;
  // The name the server gives an object's database, and the object.
  std::string databaseOf(const NodeTarget& object) const;
  std::string nameOf(const NodeTarget& object) const;
  // What the scan passed over: in the folder, or in one database.
  std::vector<PassedOver> passedOver(std::optional<size_t> database = std::nullopt) const;

  // The system tablespace: the one named at open, else where the server
  // keeps it, read when a table first needs it.
  InnodbSystem innodbSystem();
  // Reads the system tablespace at `path` for the tables that need one;
  // its failure says why it is none.
  Status useSystemTablespace(const std::string& path);
  // The path of the system tablespace read, or empty.
  std::string systemTablespacePath() const;
  // Why the system tablespace found could not be read, if it could not.
  const std::optional<Failure>& systemTablespaceProblem() const { return systemProblem_; }

  // The table's definition, with the foreign keys InnoDB's dictionary keeps.
  Result<TableDefinition> definition(const NodeTarget& table);
  std::vector<StructureRow> structure(const TableDefinition& definition) const;
  // The table's rows; a failure says also why the system tablespace could
  // not be read, where that may be why.
  Result<std::unique_ptr<TableRows>> openTable(const NodeTarget& table);
  // The same with its definition read already.
  Result<std::unique_ptr<TableRows>> openTable(const NodeTarget& table, TableDefinition definition);
  // Where the table's definition comes from when not from its own files
  // ("the CREATE TABLE of FILE line N"); empty otherwise.
  std::string definedBy(const NodeTarget& table) const;
  // The table's CREATE TABLE statement with what its data files keep: the
  // next AUTO_INCREMENT value and the engine's key block sizes.
  struct CreateTable {
    std::string text;
    std::optional<Failure> noCounter;       // the data files that keep the counter cannot be read
    std::optional<Failure> counterLeftOut;  // damage: the counter they keep is past what its column holds
  };
  Result<CreateTable> createTable(const NodeTarget& table, const TimeZone& zone);
  // Whether an output file may be at `path`: never in the folder read, nor
  // over the system tablespace.
  Status mayWrite(const std::string& path) const;
  Result<std::string> viewText(const NodeTarget& view) const;
  Result<std::string> triggerText(const NodeTarget& triggers) const;

  // One object read whole: "table db.t: sound, 120 rows" and the like.
  struct ObjectCheck {
    std::string line;
    bool sound = false;
    // The same apart, for a report that scripts read.
    const char* kind = "table";  // "table", "view" or "triggers"
    std::string database, name;
    TableCheck table;       // a view's or triggers' verdict and reason too
    std::string definedBy;  // a table read by a script's CREATE TABLE: where it is
  };
  // A table is read on `threads` threads where it reads in pieces.
  ObjectCheck check(const NodeTarget& object, unsigned threads = 1);
  // Each object checked, `workers` at once (0: one per core), the system
  // tablespace read first where a table is among them. `each` hears of
  // every check on the calling thread, in the objects' order, as soon as
  // it and those before it are done. Once `stopped` says yes no object is
  // begun; returns how many were heard of (those before the first not checked).
  // While it waits for the next, `waiting` is called on that thread about
  // ten times a second, where given.
  size_t checkEach(const std::vector<NodeTarget>& objects, unsigned workers,
                   const std::function<void(size_t index, const ObjectCheck& check)>& each,
                   const std::function<bool()>& stopped = {}, const std::function<void()>& waiting = {});
  // The rows the checks have read so far, those under way included.
  uint64_t rowsChecked() const { return rowsChecked_.load(std::memory_order_relaxed); }

  // About the bytes of their files a read of every table of `objects` goes
  // through (RowSource::bytesToRead), for the time a long command has left.
  // Each table is opened to tell; none where one cannot tell, or where
  // opening them takes longer than `budget` (a damaged tree is looked for
  // in its whole tablespace).
  std::optional<uint64_t> bytesToRead(const std::vector<NodeTarget>& objects, std::chrono::milliseconds budget);

  // Saves the request's objects (SaveJob), with the system tablespace read
  // when a table first needs it.
  SaveReport save(const SaveRequest& request, const std::atomic<bool>& stop,
                  std::function<void(const SaveProgress&)> progress = {});

 private:
  void take(std::unique_ptr<SystemTablespace> space);
  // A table that could not be opened says also why the system tablespace
  // could not be read, where that may be why.
  Result<std::unique_ptr<TableRows>> withSystemProblem(Result<std::unique_ptr<TableRows>> rows) const;
  // MySQL 8's data dictionary beside the tables of `folder`, where there is
  // one; what of it could not be read is warned of.
  std::shared_ptr<const DataDictionary> loadDataDictionary(const std::string& folder);
  // Warns of each table whose tablespace keeps a definition other than the dictionary's.
  void compareWithDataDictionary();

  const CollationCatalogue& catalogue_;
  RecoverySession session_;
  NodeId dataFolderNode_ = kNoNode;
  bool systemLoaded_ = false;
  std::unique_ptr<SystemTablespace> system_;
  std::optional<Failure> systemProblem_;
  std::vector<std::string> warnings_;
  std::atomic<uint64_t> rowsChecked_{0};
};

}  // namespace tavrin
