/*
 * Recovery ties a scanned data folder held in session_ to its InnoDB system tablespace, any
 * user-supplied CREATE TABLE script and the search for lost tables. open checks the folder, loads
 * the script, scans, and only then applies a named ibdata file, because scan clears the system
 * tablespace. innodbSystem loads the tablespace lazily, at most once per scan, and its failure is
 * appended to the reasons tables cannot be opened. Other methods find objects in the session's
 * tree, read definitions and rows, build CREATE TABLE text, check objects on worker threads and
 * save. Warnings pile up in warnings_ until takeWarnings drains them.
 */
#include "session/recovery.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "base/file.h"
#include "base/path.h"
#include "export/create_table.h"
#include "innodb/data_dictionary.h"
#include "innodb/sdi.h"
#include "innodb/system_tablespace.h"
#include "session/lost_tables.h"
#include "session/table_check.h"
#include "session/texts.h"
#include "tabledef/definition_file.h"
#include "tabledef/field_layout.h"
#include "tabledef/trigger_definition.h"
#include "tabledef/view_definition.h"

namespace tavrin {

namespace {

// 64 << 20 is 67108864 bytes, the most readSmallFile may read of a trigger file.
constexpr uint64_t kMaxDefinitionFileSize = 64u << 20;

// "t1.TRG" gives "t1"; a name with no dot is kept whole, because rfind returns npos.
std::string stemOf(const std::string& fileName) { return fileName.substr(0, fileName.rfind('.')); }

// Whether the folder, or one of its sub-folders, holds a database's files,
// or it holds a system tablespace, whose dropped tables may be found.
Result<bool> holdsDatabase(const std::string& folder) {
  // Only the folder and its immediate sub-folders are searched for object files.
  if (holdsObjectFiles(folder) || isRegularFile(joinPath(folder, "ibdata1"))) return true;
  auto entries = listFolder(folder);
  if (!entries) return entries.failure();
  for (const DirEntry& e : *entries) {
    if (e.isDirectory && holdsObjectFiles(joinPath(folder, e.name))) return true;
  }
  return false;
}

// The parsed triggers are discarded; only whether the file reads and parses matters, and a parse
// failure names the file.
Status readTriggers(const TriggerEntry& t) {
  const std::string path = joinPath(t.folderPath, t.fileName);
  auto bytes = readSmallFile(path, kMaxDefinitionFileSize);
  if (!bytes) return bytes.failure();
  auto triggers = storedTriggers(ByteView(*bytes).chars());
  if (!triggers) return triggers.failure().prefixed(path + ": ");
  return Ok{};
}

// "view db.v: sound" or with the reason it cannot be read.
std::string definitionLine(const char* kind, const std::string& database, const std::string& name, const Status& read) {
  return std::string(kind) + " " + database + "." + name + ": " + (read ? "sound" : "unreadable: " + read.reason());
}

}  // namespace

Result<std::unique_ptr<Recovery>> Recovery::open(const std::string& folder, const CollationCatalogue& catalogue,
                                                 const SourceOptions& options) {
  if (!pathExists(folder)) return missing(folder + " does not exist");
  if (!isDirectory(folder)) return ioFailure(folder + " is not a folder");
  const std::string absolute = absoluteFolder(folder);
  auto holds = holdsDatabase(absolute);
  if (!holds) return holds.failure();
  if (!*holds) {
    return missing("no MySQL database in " + folder + ": neither it nor its sub-folders hold a .frm, .ibd, .sdi or .TRG file");
  }
  auto recovery = std::make_unique<Recovery>(catalogue);
  // The script is loaded before scan, so it is already in session_ when the tree is built.
  if (!options.definitions.empty()) {
    if (Status read = recovery->useDefinitions(options.definitions, options.definitionsFirst); !read) {
      return read.failure().prefixed("--definitions: ");
    }
  }
  recovery->scan(absolute);
  // Applied after scan, because scan resets system_ and would discard a tablespace loaded earlier.
  if (!options.ibdata.empty()) {
    if (Status named = recovery->useSystemTablespace(options.ibdata); !named) {
      return named.failure().prefixed("--ibdata: ");
    }
  }
  return recovery;
}

Recovery::Recovery(const CollationCatalogue& catalogue) : catalogue_(catalogue) {}

Recovery::~Recovery() = default;

std::vector<std::string> Recovery::takeWarnings() { return std::exchange(warnings_, {}); }

Result<size_t> Recovery::findDatabase(const std::string& name) const {
  for (size_t d = 0; d < session_.databaseFolders.size(); ++d) {
    // The first folder whose decoded name equals `name` exactly.
    if (objectNameFromFileName(lastComponent(session_.databaseFolders[d])) == name) return d;
  }
  return missing("no database " + name + " in " + session_.dataPath);
}

Result<NodeTarget> Recovery::findObject(const std::string& database, const std::string& group, const std::string& name,
                                        const char* kind) const {
  auto index = findDatabase(database);
  if (!index) return index.failure();
  const ObjectTree& tree = session_.tree;
  const NodeId db = tree.findChild(dataFolderNode_, database);
  const NodeId groupNode = tree.findChild(db, group);
  const NodeId node = groupNode == kNoNode ? kNoNode : tree.findChild(groupNode, name);
  if (node != kNoNode) return resolveNode(session_, node);
  // An object missing from the tree but found among the passed-over files is reported as damaged,
  // with the file and its reason, rather than as missing.
  if (const PassedOver* p = passedOverObject(session_, session_.databaseFolders[*index], name)) {
    return damaged(std::string("the ") + kind + " " + name + " cannot be read: " + p->path + texts::kPassedOver + p->reason);
  }
  return missing(std::string("no ") + kind + " " + name + " in database " + database);
}

std::string Recovery::databaseOf(const NodeTarget& object) const {
  return objectNameFromFileName(lastComponent(databaseFolderOf(session_, object)));
}

std::string Recovery::nameOf(const NodeTarget& object) const {
  switch (object.kind) {
    case NodeTarget::Kind::Table:
    // Keys nodes index the same tables entries as Table nodes.
    case NodeTarget::Kind::Keys: return objectNameFromFileName(session_.tables[object.index].name);
    case NodeTarget::Kind::View: return objectNameFromFileName(stemOf(lastComponent(session_.viewFiles[object.index])));
    case NodeTarget::Kind::Trigger: return objectNameFromFileName(stemOf(session_.triggers[object.index].fileName));
    case NodeTarget::Kind::None: break;
  }
  return {};
}

std::vector<PassedOver> Recovery::passedOver(std::optional<size_t> database) const {
  if (!database) return session_.passedOver;
  return passedOverIn(session_, session_.databaseFolders[*database]);
}

void Recovery::scan(const std::string& folder, const FolderProgress& progress) {
  // Clearing systemLoaded_ makes the next innodbSystem() call look for a tablespace belonging to
  // the new folder.
  system_.reset();
  systemLoaded_ = false;
  systemProblem_.reset();
  dataFolderNode_ = BuildObjectTree(session_, folder, progress, loadDataDictionary(folder));
  if (session_.dataDictionary) compareWithDataDictionary();
}

std::shared_ptr<const DataDictionary> Recovery::loadDataDictionary(const std::string& folder) {
  // A data folder's own, or where a database folder was opened, the one beside it.
  const std::string folderPath = stripTrailingSeparators(folder);
  // The path without its last component, keeping the separator: "/data/shop" gives "/data/". When
  // it comes out empty, both candidates are skipped.
  const std::string parent = folderPath.substr(0, folderPath.size() - lastComponent(folderPath).size());
  for (const std::string& path : {joinPath(folderPath, "mysql.ibd"), joinPath(parent, "mysql.ibd")}) {
    if (parent.empty() || !isRegularFile(path)) continue;
    auto read = readDataDictionary(path, catalogue_);
    // A dictionary that cannot be read becomes a warning, and the second candidate is not tried.
    if (!read) {
      warnings_.push_back(read.reason());
      return {};
    }
    for (const std::string& problem : read->problems) warnings_.push_back(path + ": " + problem);
    return std::make_shared<const DataDictionary>(std::move(*read));
  }
  return {};
}

namespace {

// The first line where two CREATE TABLE statements differ, as "A" against "B".
std::string firstDifference(const std::string& a, const std::string& b) {
  // Lines are compared in step. "a\nb" against "a\nc" gives "\"b\"" against "\"c\"", and the loop
  // also stops at a's last line.
  size_t start = 0;
  while (true) {
    const size_t endA = a.find('\n', start), endB = b.find('\n', start);
    const std::string lineA = a.substr(start, endA - start), lineB = b.substr(start, endB - start);
    if (lineA != lineB || endA == std::string::npos) return "\"" + lineA + "\" against \"" + lineB + "\"";
    start = endA + 1;
  }
}

}  // namespace

void Recovery::compareWithDataDictionary() {
  for (const TableEntry& entry : session_.tables) {
    const std::string& folder = session_.databaseFolders[size_t(entry.databaseIndex)];
    const std::string database = objectNameFromFileName(lastComponent(folder));
    const std::string name = objectNameFromFileName(entry.name);
    const JsonValue* described = session_.dataDictionary->find(database, name);
    // Only tables defined by their tablespace are compared: those with no dictionary entry, lost
    // tables and tables with a .frm file are skipped.
    if (!described || entry.lostIndex >= 0 || findTableFile(folder, entry.name, ".frm")) continue;
    auto own = TableRows::readDefinition(folder, entry.name, catalogue_);
    auto dictionary = definitionFromDdObject(*described, catalogue_);
    if (!own || !dictionary) continue;
    // Both statements are rendered with no counter and in UTC, so only a difference between the
    // definitions themselves shows.
    auto ownText = createTableStatement(name, *own, catalogue_, std::nullopt, TimeZone::utc());
    auto dictionaryText = createTableStatement(name, dictionary->definition, catalogue_, std::nullopt, TimeZone::utc());
    if (ownText && dictionaryText && *ownText != *dictionaryText) {
      warnings_.push_back(database + "." + name + ": the definition its tablespace keeps and the data dictionary's (mysql.ibd) differ, " +
                          firstDifference(*ownText, *dictionaryText) + "; the tablespace's is used");
    }
  }
}

Status Recovery::useDefinitions(const std::string& path, bool first) {
  // An empty path clears any script loaded before.
  if (path.empty()) {
    session_.definitions.reset();
    return Ok{};
  }
  auto script = loadDefinitionsScript(path, catalogue_);
  if (!script) return script.failure();
  warnings_.insert(warnings_.end(), script->notes.begin(), script->notes.end());
  session_.definitions = std::make_shared<const DefinitionsScript>(std::move(*script));
  session_.definitionsFirst = first;
  return Ok{};
}

Result<size_t> Recovery::findLostTables(const CarveProgress& progress) {
  // A finished search is cached, and its count is returned without scanning again.
  if (session_.lost) return session_.lost->indexes.size();
  std::vector<std::string> files;
  // Called for its side effect of loading system_, so that ibdata1 is searched as well.
  innodbSystem();
  if (system_) files.push_back(system_->path());
  // Passed-over .ibd files that still exist are the tablespaces the scan could not read as tables.
  for (const PassedOver& p : session_.passedOver) {
    if (lowerExtension(p.path) == "ibd" && isRegularFile(p.path)) files.push_back(p.path);
  }
  auto found = findLostIndexes(files, session_.definitions.get(), catalogue_, session_.stopRequested, progress,
                               system_ ? &system_->dictionary() : nullptr);
  if (!found) return found.failure();
  const size_t count = found->indexes.size();
  if (found->stopped) return count;  // looked for again when asked again
  auto lost = std::make_shared<const LostReport>(std::move(*found));
  // An empty report is stored directly, so the next call returns 0 without scanning again.
  if (count > 0) AddLostDatabase(session_, dataFolderNode_, std::move(lost));
  else session_.lost = std::move(lost);
  return count;
}

Status Recovery::useSystemTablespace(const std::string& path) {
  auto opened = SystemTablespace::open(path, catalogue_);
  if (!opened) return opened.failure();
  take(std::move(*opened));
  return Ok{};
}

std::string Recovery::systemTablespacePath() const { return system_ ? system_->path() : std::string(); }

InnodbSystem Recovery::innodbSystem() {
  if (!systemLoaded_) {
    systemLoaded_ = true;
    // Only the first existing candidate is tried. A failure is kept in systemProblem_, and no
    // later candidate is opened.
    for (const std::string& path : systemTablespaceCandidates(session_)) {
      if (!isRegularFile(path)) continue;
      auto opened = SystemTablespace::open(path, catalogue_);
      if (opened) take(std::move(*opened));
      else systemProblem_ = opened.failure();
      break;
    }
  }
  return system_ ? system_->system() : InnodbSystem{};
}

void Recovery::take(std::unique_ptr<SystemTablespace> space) {
  // Set here too, so that a tablespace named with --ibdata stops innodbSystem from searching the
  // candidates.
  systemLoaded_ = true;
  system_ = std::move(space);
  if (const std::optional<Failure>& damage = system_->dictionary().damage) {
    warnings_.push_back("the InnoDB dictionary in " + system_->path() + " is damaged: " + damage->reason);
  }
}

Result<TableDefinition> Recovery::definition(const NodeTarget& table) {
  auto definition = TableRows::readDefinition(session_, table.index, catalogue_);
  const TableEntry& entry = session_.tables[table.index];
  // Dictionary foreign keys are added only to tables found in the folder. The lambda defers
  // loading the tablespace until it is needed.
  if (definition && entry.lostIndex < 0) {
    addDictionaryForeignKeys(*definition, session_.databaseFolders[size_t(entry.databaseIndex)], entry.name,
                             [this] { return innodbSystem(); });
  }
  return definition;
}

std::vector<StructureRow> Recovery::structure(const TableDefinition& definition) const {
  return structureRows(definition, catalogue_);
}

Result<std::unique_ptr<TableRows>> Recovery::openTable(const NodeTarget& table) {
  return withSystemProblem(TableRows::open(session_, table.index, catalogue_, [this] { return innodbSystem(); }));
}

Result<std::unique_ptr<TableRows>> Recovery::openTable(const NodeTarget& table, TableDefinition definition) {
  const TableEntry& entry = session_.tables[table.index];
  if (entry.lostIndex >= 0) {
    return openLostTable(session_.lost->indexes[size_t(entry.lostIndex)], definition, catalogue_);
  }
  return withSystemProblem(TableRows::open(session_.databaseFolders[size_t(entry.databaseIndex)], entry.name,
                                           std::move(definition), catalogue_, [this] { return innodbSystem(); }));
}

Result<std::unique_ptr<TableRows>> Recovery::withSystemProblem(Result<std::unique_ptr<TableRows>> rows) const {
  // Only a failure gains the tablespace's problem; a success passes through unchanged.
  if (rows || !systemProblem_) return rows;
  Failure failure = rows.failure();
  failure.reason += " (" + systemProblem_->reason + ")";
  return failure;
}

std::string Recovery::definedBy(const NodeTarget& table) const { return TableRows::definedBy(session_, table.index); }

std::optional<uint64_t> Recovery::bytesToRead(const std::vector<NodeTarget>& objects,
                                              std::chrono::milliseconds budget) {
  // The budget is checked before each table is opened, and running over it gives no total at all.
  // Tables that fail to open add nothing.
  const auto until = std::chrono::steady_clock::now() + budget;
  uint64_t total = 0;
  for (const NodeTarget& object : objects) {
    if (object.kind != NodeTarget::Kind::Table) continue;
    if (std::chrono::steady_clock::now() > until) return std::nullopt;
    auto rows = openTable(object);
    if (!rows) continue;  // nor is it read
    const std::optional<uint64_t> bytes = (*rows)->rows().bytesToRead();
    if (!bytes) return std::nullopt;
    total += *bytes;
  }
  return total;
}

Result<Recovery::CreateTable> Recovery::createTable(const NodeTarget& table, const TimeZone& zone) {
  auto def = definition(table);
  if (!def) return def.failure();
  CreateTable made;
  std::optional<uint64_t> counter;
  std::vector<uint16_t> keyBlockSizes;
  const TableEntry& entry = session_.tables[table.index];
  auto rows = TableRows::open(session_, table.index, catalogue_, [this] { return innodbSystem(); });
  // When the rows open, their definition replaces the one read above, along with the counter and
  // key block sizes.
  if (rows) {
    counter = (*rows)->rows().nextAutoIncrement();
    keyBlockSizes = (*rows)->rows().keyBlockSizes();
    def = (*rows)->definition();
  } else if (std::any_of(def->columns.begin(), def->columns.end(), [](const auto& c) { return c.isAutoIncrement(); })) {
    made.noCounter = rows.failure().prefixed("no AUTO_INCREMENT value: ");
  }
  if (counter) {
    // A counter that the definition cannot hold is left out of the statement, and the reason is
    // kept.
    if (Status fits = checkAutoIncrement(*def, *counter); !fits) {
      made.counterLeftOut = fits.failure();
      counter.reset();
    }
  }
  auto text = createTableStatement(objectNameFromFileName(entry.name), *def, catalogue_, counter, zone, keyBlockSizes);
  if (!text) return text.failure();
  made.text = std::move(*text);
  return made;
}

Status Recovery::mayWrite(const std::string& path) const {
  return mayWriteOutput(session_, system_ ? system_->path() : "", path);
}

Result<std::string> Recovery::viewText(const NodeTarget& view) const {
  return viewDefinitionText(session_.viewFiles[view.index]);
}

Result<std::string> Recovery::triggerText(const NodeTarget& triggers) const {
  const TriggerEntry& entry = session_.triggers[triggers.index];
  return triggerDefinitionText(joinPath(entry.folderPath, entry.fileName));
}

Recovery::ObjectCheck Recovery::check(const NodeTarget& object, unsigned threads) {
  const std::string database = databaseOf(object);
  const std::string name = nameOf(object);
  ObjectCheck checked;
  checked.database = database;
  checked.name = name;
  // Tables get a full check, split across `threads`; views and triggers only have their definition
  // files read.
  if (object.kind == NodeTarget::Kind::Table) {
    checked.table =
        checkTable(session_, object.index, catalogue_, [this] { return innodbSystem(); }, &rowsChecked_, threads);
    checked.definedBy = TableRows::definedBy(session_, object.index);
    checked.line = "table " + database + "." + name + ": " + checked.table.text() +
                   (checked.definedBy.empty() ? "" : " (by " + checked.definedBy + ")");
    checked.sound = checked.table.verdict == Verdict::Sound;
    return checked;
  }
  Status read = Ok{};
  if (object.kind == NodeTarget::Kind::View) {
    checked.kind = "view";
    auto view = readStoredView(session_.viewFiles[object.index]);
    if (!view) read = view.failure();
    checked.line = definitionLine("view", database, name, read);
  } else {
    checked.kind = "triggers";
    read = readTriggers(session_.triggers[object.index]);
    checked.line = definitionLine("triggers of table", database, name, read);
  }
  checked.sound = read.ok();
  // A view or trigger file is judged only Sound or Unreadable.
  checked.table.verdict = read ? Verdict::Sound : Verdict::Unreadable;
  if (!read) checked.table.reason = read.reason();
  return checked;
}

size_t Recovery::checkEach(const std::vector<NodeTarget>& objects, unsigned workers,
                           const std::function<void(size_t index, const ObjectCheck& check)>& each,
                           const std::function<bool()>& stopped, const std::function<void()>& waiting) {
  // Read once before the workers share it.
  if (std::any_of(objects.begin(), objects.end(), [](const NodeTarget& o) { return o.kind == NodeTarget::Kind::Table; })) {
    (void)innodbSystem();
  }
  // Per object its check, or nothing when the stop came before it was begun.
  std::vector<std::optional<std::optional<ObjectCheck>>> checks(objects.size());
  std::mutex mutex;
  std::condition_variable done;
  std::atomic<size_t> next{0};
  // Zero means one worker per hardware thread, and at least 1 because hardware_concurrency may
  // report 0.
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
  // Fewer objects than workers: the cores left over read each table in pieces.
  const unsigned checkers = unsigned(std::min<size_t>(workers, objects.size()));
  // The leftover cores go to each table: 8 workers and 3 objects give 3 checkers with 2 threads
  // per table.
  const unsigned threadsPerTable = std::max(1u, workers / std::max(1u, checkers));
  auto work = [&] {
    // The atomic counter hands each index to exactly one worker.
    for (size_t i; (i = next.fetch_add(1)) < objects.size();) {
      std::optional<ObjectCheck> checked;
      // A stop leaves the inner optional empty while the outer one is set, which marks the object
      // as settled but never begun.
      if (!stopped || !stopped()) checked = check(objects[i], threadsPerTable);
      std::lock_guard lock(mutex);
      checks[i] = std::move(checked);
      done.notify_all();
    }
  };
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < checkers; ++w) threads.emplace_back(work);
  size_t heard = 0;
  // Results reach `each` in object order. Every 100 ms the loop wakes to call `waiting` with the
  // lock released, so `each` and `waiting` run only on this thread.
  for (; heard < objects.size(); ++heard) {
    std::unique_lock lock(mutex);
    while (!done.wait_for(lock, std::chrono::milliseconds(100), [&] { return checks[heard].has_value(); })) {
      if (!waiting) continue;
      lock.unlock();
      waiting();
      lock.lock();
    }
    const std::optional<ObjectCheck> checked = std::move(*checks[heard]);
    lock.unlock();
    // The first object not begun ends the delivery. Workers still claim the remaining indices,
    // skip them while stopped() holds, and are joined below.
    if (!checked) break;
    each(heard, *checked);
  }
  for (std::thread& t : threads) t.join();
  // The number of objects passed to `each`.
  return heard;
}

SaveReport Recovery::save(const SaveRequest& request, const std::atomic<bool>& stop,
                          std::function<void(const SaveProgress&)> progress) {
  // The save job gets the same lazy tablespace loader as opening a table.
  SaveJob job(session_, catalogue_, [this] { return innodbSystem(); });
  if (progress) job.onProgress(std::move(progress));
  return job.run(request, stop);
}

}  // namespace tavrin
