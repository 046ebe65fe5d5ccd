// What an open checks before a file is used: the table and every key index
// as this program makes them, the statements prepared over them, the count.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/keyed/keyed_file_impl.h"
#include "platform/keyed/record_sql.h"

namespace plat {

using namespace record_sql;
using keyed::Scans;
using keyed::Session;

int keyed::File::code_of(int rc) {
  int code = sql::error_code_of(rc, db());
  if (code == kNoError) return code;
  bool damaged = sql::is_damage(rc);
  if (damaged) code = damage_code(rc);
  Session::get().after_failure(code, damaged);
  return code;
}

// Where does damage that SQLite reported lie? When every page of the table
// can be read, in the keys (or the count) alone, which build() makes anew
// from the table: 46. Else in the records: 91. Found once per open.
int keyed::File::damage_code(int rc) {
  if ((rc & 0xff) == SQLITE_NOTADB) return kNotADataFile;
  if (rc == SQLITE_CORRUPT_INDEX) return damage = kRebuildKeys;
  if (damage) return damage;
  sql::Stmt probe(db(), "SELECT count(*) FROM " + table() + " NOT INDEXED");
  int probed = probe.ok() ? probe.step() : probe.rc();
  if (probed == SQLITE_ROW) return damage = kRebuildKeys;
  if (sql::is_damage(probed)) return damage = kDiskError;
  return kDiskError;  // the table could not be read now: say no more
}

// The cheap test for damage at open, beyond the schema (read whole by the
// ATTACH and check_schema()) and the table's root and last leaf, and the
// count's table (read by load_info()): each key from its root down to its
// last entry. What lies elsewhere the operations that read it report.
int keyed::File::check_roots() {
  std::string q;
  for (int k = 0; k < static_cast<int>(def.keys.size()); ++k)
    if (!suspension.unbuilt[static_cast<std::size_t>(k)])
      q += (q.empty() ? "SELECT " : ", ") + std::string("(SELECT recno FROM ") + table() + " ORDER BY " +
           key_order(def, k, true) + " LIMIT 1)";
  if (q.empty()) return SQLITE_OK;
  sql::Stmt roots(db(), q);
  return roots.ok() ? sql::run(roots) : roots.rc();
}

int keyed::File::prepare_statements() {
  sqlite3* d = db();
  const std::string& schema = conn.schema;
  const std::string t = table(), fields = field_list(def, conn.extras), head = "SELECT " + fields + " FROM " + t;
  // A table without all its extra columns (in a shared open) takes no
  // record: add() and put() refuse before they reach these.
  const bool whole = conn.extras == def.extras.size();
  if (whole) {
    st.insert = sql::Stmt(d, insert_sql(def, schema));
    st.update = sql::Stmt(d, update_sql(def, schema));
  }
  st.erase = sql::Stmt(d, "DELETE FROM " + t + " WHERE recno=?1");
  st.by_recno = sql::Stmt(d, head + " WHERE recno=?1");
  st.save_info = sql::Stmt(d, "UPDATE " + schema + ".file_info SET records=?1, last_record=?2");
  st.read_info = sql::Stmt(d, "SELECT (SELECT records FROM " + schema + ".file_info), (SELECT last_record FROM " +
                                  schema + ".file_info), (SELECT max(recno) FROM " + t + ")");
  // The first statement that could not be made tells why (SQLite's last
  // error is gone after the next one that could).
  int rc = SQLITE_OK;
  auto made = [&rc](std::initializer_list<const sql::Stmt*> stmts) {
    for (const sql::Stmt* s : stmts)
      if (rc == SQLITE_OK && !s->ok()) rc = s->rc() != SQLITE_OK ? s->rc() : SQLITE_ERROR;
  };
  if (whole) made({&st.insert, &st.update});
  made({&st.erase, &st.by_recno, &st.save_info, &st.read_info});
  // Each order's reads select the records from a value of the order on;
  // a key's value is a row value (record_sql.h).
  for (int order = -1; order < static_cast<int>(def.keys.size()); ++order) {
    const bool by_key = order >= 0;
    const std::string up = by_key ? key_order(def, order, false) : "recno";
    const std::string down = by_key ? key_order(def, order, true) : "recno DESC";
    const int n = by_key ? key_width(def, order) : 1;
    // The value compared with the parameters from ?first on.
    auto compare = [&](const char* op, int first) {
      return by_key ? key_compare(def, order, op, first) : "recno " + std::string(op) + " ?" + std::to_string(first);
    };
    const std::string limit = " LIMIT ?" + std::to_string(n + 1);
    Scans& sc = st.scans.emplace_back();
    sc.forward_all = sql::Stmt(d, head + " ORDER BY " + up + " LIMIT ?1");
    sc.forward_from = sql::Stmt(d, head + " WHERE " + compare(">=", 1) + " ORDER BY " + up + limit);
    sc.backward_all = sql::Stmt(d, head + " ORDER BY " + down + " LIMIT ?1");
    sc.backward_from = sql::Stmt(d, head + " WHERE " + compare("<=", 1) + " ORDER BY " + down + limit);
    made({&sc.forward_all, &sc.forward_from, &sc.backward_all, &sc.backward_from});
    if (!by_key) continue;
    // The place of a record: the entries before its value, counted over
    // the index (never the table), or from a place found before.
    st.equal.emplace_back(d, "SELECT recno FROM " + t + " WHERE " + compare("=", 1));
    st.before.emplace_back(d, "SELECT count(*) FROM " + t + " WHERE " + compare("<", 1));
    st.between.emplace_back(d, "SELECT count(*) FROM (SELECT 1 FROM " + t + " WHERE " + compare(">", 1) + " AND " +
                                   compare("<", n + 1) + " LIMIT ?" + std::to_string(2 * n + 1) + ")");
    auto& within = st.within.emplace_back();
    auto& within_all = st.within_all.emplace_back();
    // One statement each for a one-value key (record_sql.h: key_range).
    const int prefixes = def.keys[static_cast<std::size_t>(order)].one_value ? 0 : n;
    for (int prefix = 0; prefix <= prefixes; ++prefix) {
      within.emplace_back(d, "SELECT count(*) FROM " + t + " WHERE " + key_range(def, order, prefix, true));
      within_all.emplace_back(d, "SELECT count(*) FROM " + t + " WHERE " + key_range(def, order, prefix, false));
      made({&within.back(), &within_all.back()});
    }
    made({&st.equal.back(), &st.before.back(), &st.between.back()});
  }
  return rc;
}

int keyed::File::load_info() {
  sql::Stmt& q = st.read_info;
  int rc = q.step();
  if (rc == SQLITE_ROW) {
    count = q.integer(0);
    // A number given once is never given again, even if rows were added
    // from outside.
    last_recno = static_cast<int32_t>(std::max(q.integer(1), q.integer(2)));
    rc = SQLITE_OK;
  }
  q.reset();
  return rc;
}

// The cheap test at open: the table as we make it, and every key index,
// but that of a key made on its first read, which may be still to come.
// An open that may write also brings the file up to date: the extra
// columns that it lacks added, and the views that differ from the FileDef's
// (or are gone) made anew; a shared open writes nothing and reads the
// missing columns as their initial values.
int keyed::File::check_schema() {
  sql::Stmt master(db(), "SELECT type, name, sql FROM " + conn.schema + ".sqlite_master");
  if (!master.ok()) return code_of(master.rc());
  bool any = false, table_ok = false, info_ok = false, earlier = false, keys_ok = true;
  std::size_t columns = def.extras.size();
  // Per key: its index found (1), found other than we make it (2), or as
  // files made before the key function kept it (3).
  std::vector<char> index_found(def.keys.size(), 0);
  // A view as the FileDef makes it, or its name taken by something else
  // (a table of the user's own, say), which is left alone.
  std::vector<bool> view_kept(def.views.size(), false);
  std::vector<std::string> view_names;
  for (const std::string& view : def.views) view_names.push_back(view_name(view));
  int rc;
  while ((rc = master.step()) == SQLITE_ROW) {
    any = true;
    std::string_view type = master.text(0), nm = master.text(1), text = master.text(2);
    if (type == "table" && nm == def.table) {
      // Made before some of the extra columns.
      for (columns = 0; columns < def.extras.size() && text != table_sql(def, columns);) ++columns;
      table_ok = columns < def.extras.size() || text == table_sql(def);
      earlier = !table_ok && text == earlier_table_sql(def);
    }
    if (type == "table" && nm == "file_info") info_ok = text == kInfoTableSql;
    if (type == "index")
      for (std::size_t k = 0; k < def.keys.size(); ++k)
        if (nm == index_name(def, def.keys[k])) {
          const KeyDef& key = def.keys[k];
          index_found[k] = text == index_sql(def, key) ? 1 : key.one_value && text == earlier_index_sql(def, key) ? 3 : 2;
        }
    for (std::size_t v = 0; v < def.views.size(); ++v)
      if (nm == view_names[v]) view_kept[v] = type != "view" || text == def.views[v];
  }
  if (rc != SQLITE_DONE) return code_of(rc);
  if (!any) return kFileNotFound;  // an empty database, as a crashed create leaves it
  if (earlier) return keyed::kEarlierLayout;
  if (!table_ok) return kNotADataFile;
  master = {};
  conn.extras = columns;
  std::vector<const std::string*> stale;
  for (std::size_t v = 0; v < def.views.size(); ++v)
    if (!view_kept[v]) stale.push_back(&def.views[v]);
  std::vector<std::size_t> earlier_keys;
  for (std::size_t k = 0; k < def.keys.size(); ++k)
    if (index_found[k] == 3) earlier_keys.push_back(k);
  if (!conn.shared && (columns < def.extras.size() || !stale.empty() || !earlier_keys.empty())) {
    if (int code = bring_up_to_date(stale, earlier_keys)) return code;
    for (std::size_t k : earlier_keys) index_found[k] = 1;
  }
  for (std::size_t k = 0; k < def.keys.size(); ++k) {
    // A shared open reads by an index of the earlier form as without one:
    // in the right order, only slower.
    suspension.unbuilt[k] = index_found[k] != 1;
    if (index_found[k] == 2 || (!index_found[k] && !waits_for_read(def, static_cast<int>(k)))) keys_ok = false;
  }
  if (!info_ok || !keys_ok) return kRebuildKeys;
  if ((rc = prepare_statements()) == SQLITE_OK && (rc = load_info()) == SQLITE_OK) rc = check_roots();
  return code_of(rc);
}

// Adds the extra columns that the table lacks, each record's value its
// initial one, and makes the views and the key indexes given anew, in one
// transaction: a code.
int keyed::File::bring_up_to_date(const std::vector<const std::string*>& views, const std::vector<std::size_t>& keys) {
  if (int code = Session::get().end_reading()) return code;
  sql::Transaction t(db());
  int rc = t.rc();
  for (std::size_t i = conn.extras; rc == SQLITE_OK && i < def.extras.size(); ++i) {
    rc = sql::exec(db(), add_column_sql(def, i, conn.schema));
    const ExtraColumn& x = def.extras[i];
    if (rc == SQLITE_OK)
      rc = sql::exec(db(), "UPDATE " + table() + " SET " + sql::quoted(x.name) + " = (" + x.initial + ")");
  }
  for (const std::string* view : views) {
    if (rc == SQLITE_OK) rc = sql::exec(db(), "DROP VIEW IF EXISTS " + conn.schema + "." + view_name(*view));
    if (rc == SQLITE_OK) rc = sql::exec(db(), view_sql(*view, conn.schema));
  }
  for (std::size_t k : keys) {
    const KeyDef& key = def.keys[k];
    if (rc == SQLITE_OK) rc = sql::exec(db(), "DROP INDEX " + conn.schema + "." + sql::quoted(index_name(def, key)));
    if (rc == SQLITE_OK) rc = sql::exec(db(), index_sql(def, key, conn.schema));
  }
  if (rc == SQLITE_OK) rc = t.commit();
  if (rc == SQLITE_OK) conn.extras = def.extras.size();
  return code_of(rc);
}

// The whole file read, as KeyedFile::check() tells. Damage in the keys,
// the count or the free pages leaves every record readable through the
// table alone, and build() makes all of it anew from the records.
int keyed::File::check(std::string& finding) {
  Session::get().start_reading();
  sql::Stmt pragma(db(), "PRAGMA " + conn.schema + ".integrity_check(1)");
  int rc = pragma.ok() ? pragma.step() : pragma.rc();
  if (rc == SQLITE_ROW && pragma.text(0) != "ok") finding = pragma.text(0);
  else if (rc != SQLITE_ROW) finding = sqlite3_errmsg(db());
  pragma = {};
  // On one line, without the schema name the connection gave the file.
  if (finding.starts_with("*** in database ")) finding.erase(0, finding.find('\n') + 1);
  std::replace(finding.begin(), finding.end(), '\n', ' ');
  sql::Stmt records(db(), "SELECT " + field_list(def, conn.extras) + " FROM " + table() + " NOT INDEXED");
  int64_t rows = 0;
  int read = records.ok() ? SQLITE_ROW : records.rc();
  while (read == SQLITE_ROW)
    if ((read = records.step()) == SQLITE_ROW) ++rows;
  records = {};
  if (read != SQLITE_DONE) {
    if (finding.empty()) finding = sqlite3_errmsg(db());
    return sql::is_damage(read) ? kDiskError : code_of(read);
  }
  if (!finding.empty()) return sql::is_damage(rc) || rc == SQLITE_ROW ? kRebuildKeys : code_of(rc);
  if (rows != count) {
    finding = "the record count says " + std::to_string(count) + ", the file holds " + std::to_string(rows);
    return kRebuildKeys;
  }
  return kNoError;
}

}  // namespace plat
