/*
 * Keeps a damage report merged by reason, unit and kind. PageWalk reads pages from a start,
 * refusing any start already seen. readAllRowsFrom drives that walk and asks `stopped` between
 * pages.
 */
#include "tabledef/row_values.h"

#include <algorithm>
#include <set>
#include <utility>

#include "tabledef/row_pieces.h"

namespace tavrin {

void DamageReport::add(Entry entry) {
  // A lone page given only by its place is recorded as that page, so the same page told again
  // merges instead of counting twice.
  if (entry.unit == "page" && entry.count == 1 && entry.pages.empty() && !entry.firstAt.empty()) {
    entry.pages.insert(entry.firstAt);
  }
  for (Entry& e : entries_) {
    if (e.reason == entry.reason && e.unit == entry.unit && e.kind == entry.kind) {
      const size_t known = e.pages.size();
      e.pages.insert(entry.pages.begin(), entry.pages.end());
      // Unpaged counts add directly, and paged ones only for new pages. With count 2, pages {A,B},
      // adding count 1, pages {B} gives 2 + 1 - 1 + 0 = 2; with pages {C} it gives 3.
      e.count += entry.count - entry.pages.size() + (e.pages.size() - known);
      return;
    }
  }
  entries_.push_back(std::move(entry));
}

void DamageReport::passOver(const std::string& reason, const Place& firstAt, const char* unit, size_t count) {
  add({reason, firstAt, unit, count, Entry::Kind::PassedOver, {}});
}

void DamageReport::note(const std::string& what, const Place& firstAt, const char* unit, size_t count) {
  add({what, firstAt, unit, count, Entry::Kind::Note, {}});
}

void DamageReport::missing(const std::string& reason, const Place& at, const char* unit) {
  add({reason, at, unit, 1, Entry::Kind::Missing, {}});
}

bool DamageReport::onlyMissing() const {
  return !entries_.empty() &&
         std::all_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.kind == Entry::Kind::Missing; });
}

void DamageReport::merge(const DamageReport& other) {
  for (const Entry& e : other.entries_) add(e);
}

const char* DamageReport::kindName(Entry::Kind kind) {
  switch (kind) {
    case Entry::Kind::PassedOver: return "passed over";
    case Entry::Kind::Missing: return "missing";
    case Entry::Kind::Note: return "note";
  }
  // Reached only for a value outside the enum.
  return "note";
}

std::vector<std::string> DamageReport::lines() const {
  std::vector<std::string> lines;
  for (const Entry& e : entries_) {
    // The plural is the unit plus "s": count 3, unit "row" gives "3 rows".
    const std::string counted = std::to_string(e.count) + " " + e.unit + (e.count == 1 ? "" : "s");
    std::string line = e.kind != Entry::Kind::Note ? counted + " " + kindName(e.kind) + ": " + e.reason
                       : e.unit.empty()            ? e.reason
                                                   : counted + " " + e.reason;
    // Bytes run "from" their place; a single or uncounted item is "at" it; several give their
    // first place.
    const char* where = e.unit == "byte" ? " (from " : e.count == 1 || e.unit.empty() ? " (at " : " (the first at ";
    if (!e.firstAt.empty()) line += where + describe(e.firstAt) + ")";
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> lossLines(const DamageReport& passedOver, const std::optional<Failure>& stop) {
  std::vector<std::string> lines = passedOver.lines();
  if (stop) lines.push_back(stop->reason);
  return lines;
}

// No pieces by default; callers then walk the table as a whole.
std::unique_ptr<TablePieces> RowSource::pieces(const ReadOptions&, size_t) { return nullptr; }

bool PageWalk::next(size_t maxRows, const RowSink& sink, const ReadOptions& options) {
  if (done_) return false;
  // Each (page, position) start is remembered, so a chain that returns to one ends as damage
  // rather than looping forever.
  if (!starts_.insert({start_.page, start_.position}).second) {
    stop(damaged("the pages of the table loop"));
    return false;
  }
  last_ = source_.read(start_, maxRows, sink, options);
  ++pages_;
  walked_.rows += last_.rows;
  walked_.passedOver.merge(last_.passedOver);
  if (last_.stoppedEarly()) walked_.stop = last_.stop;
  // A page that gives no rows also ends the walk, so empty pages cannot keep it going.
  done_ = last_.atEnd || last_.stoppedEarly() || last_.rows == 0;
  start_ = last_.next;
  walked_.next = last_.next;
  walked_.atEnd = done_;
  return true;
}

void PageWalk::stop(Failure why) {
  walked_.stop = std::move(why);
  walked_.atEnd = done_ = true;
}

WalkEnd joinWalks(WalkEnd first, WalkEnd then) {
  then.rows += first.rows;
  // The merge runs in this order so that first's reasons stay ahead of then's.
  first.passedOver.merge(then.passedOver);
  then.passedOver = std::move(first.passedOver);
  return then;
}

WalkEnd readAllRows(RowSource& source, const RowSink& sink, const ReadOptions& options,
                    const std::function<bool()>& stopped) {
  return readAllRowsFrom(source, source.firstPage(), sink, options, stopped);
}

WalkEnd readAllRowsFrom(RowSource& source, PageStart start, const RowSink& sink, const ReadOptions& options,
                        const std::function<bool()>& stopped) {
  PageWalk walk(source, start);
  while (walk.next(kRowsPerPage, sink, options)) {
    // Asked only after a page, and not once the walk has ended, so a finished walk is never marked
    // stopped.
    if (stopped && stopped() && !walk.walked().atEnd) walk.stop(ioFailure("stopped"));
  }
  WalkEnd all = walk.walked();
  // Set even when the walk stopped early: nothing more is read from here.
  all.atEnd = true;
  return all;
}

}  // namespace tavrin
