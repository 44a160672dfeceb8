#include "csv/csv_table.h"

namespace tavrin {

namespace {

constexpr size_t kMetaSize = 35;
constexpr uint8_t kMetaMark = 254;
constexpr size_t kMetaRows = 2, kMetaCrashed = 34;
// No line of a data file is longer: the widest row the server writes,
// every column a LONGBLOB escaped, is far beyond what a recovery shows.
constexpr uint64_t kLongestLine = 256u << 20;

// Whether a column's text in the data file is its stored bytes as they are.
bool textIsStored(const ColumnDefinition& c) {
  if (c.pluginType() != PluginType::None) return false;
  switch (c.fieldType) {
    case FieldType::String:
    case FieldType::VarString:
    case FieldType::Varchar:
    case FieldType::TinyBlob:
    case FieldType::Blob:
    case FieldType::MediumBlob:
    case FieldType::LongBlob:
    case FieldType::Bit:
    case FieldType::Geometry: return true;
    default: return false;
  }
}

// A quoted value from just after its opening quote: up to the closing
// quote, unescaped; `at` ends after the closing quote.
Status quotedValue(ByteView line, size_t& at, std::string& value) {
  while (at < line.size()) {
    const char c = char(line[at++]);
    if (c == '"') return Ok{};
    if (c != '\\' || at == line.size()) {
      value.push_back(c);
      continue;
    }
    const char escaped = char(line[at++]);
    switch (escaped) {
      case 'n': value.push_back('\n'); break;
      case 'r': value.push_back('\r'); break;
      case '\\':
      case '"': value.push_back(escaped); break;
      default:  // not the server's: kept as written, as the server reads it
        value.push_back('\\');
        value.push_back(escaped);
    }
  }
  return damaged("a quoted value does not end");
}

}  // namespace

Result<CsvMeta> decodeCsvMeta(ByteView file) {
  if (file.size() != kMetaSize || file[0] != kMetaMark) {
    return damaged("not a meta file of the CSV engine (" + std::to_string(file.size()) + " bytes)");
  }
  return CsvMeta{le64(file, kMetaRows), file[kMetaCrashed] != 0};
}

Status splitCsvLine(ByteView line, size_t columns, std::vector<std::string>& values) {
  values.resize(columns);
  size_t at = 0;
  for (size_t i = 0; i < columns; ++i) {
    std::string& value = values[i];
    value.clear();
    if (at < line.size() && line[at] == '"') {
      ++at;
      if (Status quoted = quotedValue(line, at, value); !quoted) return quoted;
    } else {
      while (at < line.size() && line[at] != ',') value.push_back(char(line[at++]));
    }
    const bool last = i + 1 == columns;
    if (last && at < line.size()) return damaged("the line holds more than the table's " + std::to_string(columns) + " values");
    if (!last && (at >= line.size() || line[at] != ',')) {
      return damaged("the line holds " + std::to_string(i + 1) + " of the table's " + std::to_string(columns) + " values");
    }
    ++at;
  }
  return Ok{};
}

Result<std::unique_ptr<CsvTable>> CsvTable::open(const TableDefinition& table, const std::string& dataPath,
                                                 const std::optional<std::string>& metaPath) {
  auto data = ReadOnlyFile::open(dataPath);
  if (!data) return data.failure();
  std::optional<CsvMeta> meta;
  std::string metaProblem;
  if (!metaPath) {
    metaProblem = "the meta file (.CSM) is missing";
  } else if (auto file = ReadOnlyFile::open(*metaPath); !file) {
    metaProblem = file.reason();
  } else if (auto decoded = decodeCsvMeta(ByteView(file->readAt(0, kMetaSize + 1))); !decoded) {
    metaProblem = *metaPath + ": " + decoded.reason();
  } else {
    meta = *decoded;
  }
  return std::unique_ptr<CsvTable>(new CsvTable(table, std::move(*data), meta, std::move(metaProblem)));
}

CsvTable::CsvTable(const TableDefinition& table, ReadOnlyFile data, std::optional<CsvMeta> meta, std::string metaProblem)
    : table_(table), data_(std::move(data)), window_(data_), meta_(meta), metaProblem_(std::move(metaProblem)) {
  values_.resize(table_.columns.size());
  for (const ColumnDefinition& c : table_.columns) asText_.push_back(!textIsStored(c));
}

size_t CsvTable::largeValueLimit() const {
  // As MyISAM's: BLOB/TEXT values from this size on show a marker.
  constexpr size_t kDisplayLimit = 1000;
  return kDisplayLimit;
}

ByteView CsvTable::lineAt(uint64_t position, uint64_t& next) {
  constexpr size_t kChunk = 64 * 1024;
  for (size_t length = kChunk;; length *= 2) {
    const ByteView bytes = window_.view(position, length);
    const std::string_view text = bytes.chars();
    const size_t end = text.find('\n');
    if (end != std::string_view::npos) {
      next = position + end + 1;
      return bytes.sub(0, end);
    }
    if (bytes.size() < length || length >= kLongestLine) {
      next = position + bytes.size();  // the last line, without its newline
      return bytes;
    }
  }
}

void CsvTable::handOn(const RowSink& sink) {
  for (size_t i = 0; i < values_.size(); ++i) {
    values_[i] = FieldValue{false, ByteView(texts_[i]), false, false, asText_[i]};
  }
  sink(values_);
}

WalkEnd CsvTable::read(PageStart start, size_t maxRows, const RowSink& sink, const ReadOptions& options) {
  WalkEnd end;
  uint64_t position = uint64_t(start.position);
  const uint64_t size = data_.size();
  // The engine keeps no deleted rows: it writes the file anew without them.
  while (!options.deletedOnly && end.rows < maxRows && position < size) {
    uint64_t next = position;
    const ByteView line = lineAt(position, next);
    if (Status split = splitCsvLine(line, values_.size(), texts_); !split) {
      end.passedOver.passOver("a line of the data file that is not a row (" + split.reason() + ")",
                              atByte(data_.path(), position));
    } else {
      handOn(sink);
      ++end.rows;
    }
    position = next;
  }
  end.next = {0, int64_t(position)};
  end.atEnd = position >= size || options.deletedOnly;
  reportTableWide(start, end);
  return end;
}

void CsvTable::reportTableWide(PageStart start, WalkEnd& end) {
  if (start == firstPage()) {
    rowsSoFar_ = 0;
    walkedTo_ = 0;
    if (!metaProblem_.empty()) end.passedOver.note(metaProblem_ + "; the rows are not counted against it");
    if (meta_ && meta_->crashed) end.passedOver.note("the meta file (.CSM) says the table was not closed cleanly");
  }
  if (walkedTo_ != start.position) {
    walkedTo_ = -1;
    return;
  }
  rowsSoFar_ += end.rows;
  walkedTo_ = end.next.position;
  // The meta file is written when the table is closed: rows added since count more, never fewer.
  if (end.atEnd && meta_ && !meta_->crashed && rowsSoFar_ < meta_->rows) {
    end.passedOver.passOver("the meta file (.CSM) counts " + std::to_string(meta_->rows) + " rows, the data file gave " +
                                std::to_string(rowsSoFar_),
                            {}, "row", meta_->rows - rowsSoFar_);
  }
}

}  // namespace tavrin
