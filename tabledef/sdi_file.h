#pragma once
// MySQL 8 describes each table of an engine other than InnoDB (MyISAM, CSV)
// in a file beside its data: NAME_ID.sdi, the JSON of the table's SDI
// record as a tablespace would hold it, NAME being the table's file name
// cut to 16 characters and ID the table's id.

#include <optional>
#include <string>

#include "base/result.h"
#include "tabledef/collation_catalogue.h"
#include "tabledef/sdi_definition.h"

namespace tavrin {

// Whether a file name is one of such a file ("t1_375.sdi").
bool isSdiFileName(const std::string& fileName);

// The .sdi file of the table whose files are named `fileStem` in `folder`.
std::optional<std::string> findSdiFile(const std::string& folder, const std::string& fileStem);

// The definition the file at `path` holds; failures name the file.
Result<SdiTable> readSdiFile(const std::string& path, const CollationCatalogue& catalogue);
// Only the name of its table and whether it is one the server keeps for itself.
Result<SdiTable> readSdiFileIdentity(const std::string& path);

}  // namespace tavrin
