// Times the loading of an InnoDB dictionary: the system tablespace's
// (ibdata1), or MySQL 8's data dictionary (mysql.ibd), with the pages read
// for it (the bytes this process read, from /proc/self/io).
//
//     tavrin-dictionary-bench path/to/ibdata1
//     tavrin-dictionary-bench path/to/mysql.ibd

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "base/path.h"
#include "innodb/data_dictionary.h"
#include "innodb/dictionary.h"
#include "tabledef/collation_catalogue.h"

namespace {

// The bytes this process has read so far ("rchar").
uint64_t bytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

// The best of five runs of `load`, which says what it loaded.
void timeBest(const std::function<std::string()>& load) {
  double best = 1e9;
  uint64_t bytes = 0;
  std::string what;
  for (int run = 0; run < 5; ++run) {
    const uint64_t before = bytesRead();
    const auto start = std::chrono::steady_clock::now();
    what = load();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bytes = bytesRead() - before;
    if (seconds < best) best = seconds;
  }
  std::printf("%s loaded in %.1f ms, %.0f pages of 16 KiB read\n", what.c_str(), best * 1000, double(bytes) / 16384);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s IBDATA1 | MYSQL.IBD\n", argv[0]);
    return 2;
  }
  const tavrin::CollationCatalogue catalogue;
  if (tavrin::lastComponent(argv[1]) == "mysql.ibd") {
    timeBest([&] {
      auto d = tavrin::readDataDictionary(argv[1], catalogue);
      if (!d) return "nothing (" + d.reason() + ")";
      return "data dictionary of " + std::to_string(d->tables.size()) + " tables";
    });
    return 0;
  }
  auto space = tavrin::Tablespace::open(argv[1]);
  if (!space) {
    std::fprintf(stderr, "%s\n", space.reason().c_str());
    return 1;
  }
  timeBest([&] {
    const tavrin::DictionaryCache d = tavrin::loadDictionary(*space, catalogue);
    return "dictionary of " + std::to_string(d.sysTables.size()) + " tables and " + std::to_string(d.sysColumns.size()) +
           " columns";
  });
  return 0;
}
