// Keys suspended in a large batch: a batch that adds many records drops the
// indexes that refusing duplicates does not need, and builds each again from
// sorted entries when a read needs it or before the commit; building an
// index is quicker than keeping it up to date through random inserts.
#include <algorithm>

#include "platform/keyed_file_impl.h"
#include "platform/record_sql.h"

namespace plat {

using namespace record_sql;

void keyed::File::added_in_batch() {
  if (batch && ++batch_adds == std::max(keyed::kSuspendAfter, count_at_batch / 2)) suspend_keys();
}

// A key that cannot be dropped stays as it is, kept up to date.
void keyed::File::suspend_keys() {
  for (std::size_t k = 0; k < def.keys.size(); ++k) {
    if (suspended[k] || !deferrable(def, static_cast<int>(k))) continue;
    int rc = sql::exec(db(), "DROP INDEX " + schema + "." + sql::quoted(index_name(def, def.keys[k])));
    if (rc == SQLITE_OK) suspended[k] = 1;
    else code_of(rc);  // a batch that SQLite rolled back has failed
  }
}

// An SQLite result.
int keyed::File::resume_key(int k) {
  auto i = static_cast<std::size_t>(k);
  if (!suspended[i]) return SQLITE_OK;
  int rc = sql::exec(db(), index_sql(def, def.keys[i], schema));
  if (rc == SQLITE_OK) suspended[i] = 0;
  return rc;
}

int keyed::File::resume_keys() {
  for (int k = 0; k < static_cast<int>(def.keys.size()); ++k)
    if (int rc = resume_key(k); rc != SQLITE_OK) return rc;
  return SQLITE_OK;
}

}  // namespace plat
