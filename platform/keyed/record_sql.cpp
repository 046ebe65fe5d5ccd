/*
 * Turns a FileDef into SQL text and moves values between raw record images and SQLite statements.
 * The text builders and the binding functions share one parameter numbering, so key_parameters(),
 * key_width() and bind_key() must agree on the members of a key and their order. A one-value key
 * is made in two places, by padded_key() from stored columns and by append_components() from a
 * record image, and both must give the same bytes. A connection needs register_key_order() before
 * it runs a statement that uses the function or the collation.
 */
#include "platform/keyed/record_sql.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/keyed/key_codec.h"

namespace plat::record_sql {

const char* const kKeyFunction = "padded_key";
const char* const kCollation = "PADDED";

namespace {

const char* column_type(FieldType t) {
  switch (t) {
    case FieldType::Real: return "REAL";
    case FieldType::String: return "TEXT";
    default: return "INTEGER";
  }
}

// Copies the bytes instead of casting the pointer, because a field may start at an offset that is
// not aligned for T.
template <class T>
T load(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void store(unsigned char* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// A STRING without its blank padding.
std::string_view trimmed(const unsigned char* p, std::size_t n) {
  while (n > 0 && p[n - 1] == ' ') --n;
  return {reinterpret_cast<const char*>(p), n};
}

// Numbers widen to 64 bits; a Byte is unsigned, so 0xC8 is bound as 200 and not as -56. A text
// goes in without its trailing blanks, so a field of blanks alone becomes an empty text, not NULL,
// which the columns refuse.
void bind_field(sql::Stmt& st, int i, const FieldDef& f, const unsigned char* rec) {
  const unsigned char* p = rec + f.offset;
  switch (f.type) {
    case FieldType::Long: st.bind(i, int64_t{load<int32_t>(p)}); break;
    case FieldType::Short: st.bind(i, int64_t{load<int16_t>(p)}); break;
    case FieldType::Byte: st.bind(i, int64_t{*p}); break;
    case FieldType::Real: st.bind(i, load<double>(p)); break;
    case FieldType::String: st.bind_text(i, trimmed(p, f.size)); break;
  }
}

const FieldDef& field_of(const FileDef& def, int c) { return def.fields[static_cast<std::size_t>(c)]; }

// A STRING component compares in the key order.
std::string collation_of(const FileDef& def, int c) {
  return field_of(def, c).type == FieldType::String ? std::string(" COLLATE ") + kCollation : std::string();
}

// The components in the index's order: "F1 COLLATE PADDED, F2".
std::string component_order(const FileDef& def, const KeyDef& key, bool descending) {
  // SQL applies a direction to one term only, so each component gets its own: "F1" DESC, "F2"
  // DESC. With the word on the last term alone the order would be mixed, and the index could not
  // be walked backwards for it.
  const char* dir = descending ? " DESC" : "";
  std::string s;
  for (int c : key.components)
    s += (s.empty() ? "" : ", ") + sql::quoted(field_of(def, c).name) + collation_of(def, c) + dir;
  return s;
}

// "padded_key("F1", "F2")": the one value a one-value key is indexed on.
std::string key_expression(const FileDef& def, const KeyDef& key) {
  // SQLite uses an index on an expression only where a query repeats that expression, so the index
  // and the comparisons both take their text from here.
  std::string s;
  for (int c : key.components) s += (s.empty() ? "" : ", ") + sql::quoted(field_of(def, c).name);
  return std::string(kKeyFunction) + "(" + s + ")";
}

// The index's own order of key k: its columns or its one value.
std::string value_order(const FileDef& def, const KeyDef& key, bool descending) {
  if (!key.one_value) return component_order(def, key, descending);
  return key_expression(def, key) + (descending ? " DESC" : "");
}

const KeyDef& key_of(const FileDef& def, int k) { return def.keys[static_cast<std::size_t>(k)]; }

// The table up to its closing parenthesis: the record number and a column
// per field.
std::string columns(const FileDef& def) {
  // Declared as INTEGER PRIMARY KEY, recno is SQLite's row id, which ends each index entry by
  // itself. That is why the indexes need not name it and still keep duplicates in record number
  // order.
  std::string s = "CREATE TABLE " + sql::quoted(def.table) + "(recno INTEGER PRIMARY KEY";
  for (const FieldDef& f : def.fields) s += ", " + sql::quoted(f.name) + " " + column_type(f.type) + " NOT NULL";
  return s;
}

}  // namespace

const char* const kInfoTableSql =
    "CREATE TABLE file_info(records INTEGER NOT NULL, last_record INTEGER NOT NULL)";

std::string table_sql(const FileDef& def) { return table_sql(def, def.extras.size()); }

namespace {
// The column as ALTER TABLE adds it to the text of the table, so that an
// added column reads as one made with the table.
std::string extra_column(const ExtraColumn& x) { return sql::quoted(x.name) + " INTEGER NOT NULL DEFAULT 0"; }
}  // namespace

std::string table_sql(const FileDef& def, std::size_t extras) {
  std::string s = columns(def);
  // Any count above the number of extras means all of them; with two extras defined, a count of 1
  // lists only the first.
  for (std::size_t i = 0; i < extras && i < def.extras.size(); ++i) s += ", " + extra_column(def.extras[i]);
  return s + ")";
}

std::string add_column_sql(const FileDef& def, std::size_t i, const std::string& schema) {
  // SQLite adds a NOT NULL column only with a default that is not NULL, which extra_column()
  // supplies. Rows already in the table then read 0 there, not the column's initial expression.
  return "ALTER TABLE " + schema + "." + sql::quoted(def.table) + " ADD COLUMN " + extra_column(def.extras[i]);
}

// A record of 100 bytes with two extra columns needs 100 + 2 * 8 = 116 bytes.
std::size_t image_size(const FileDef& def) { return def.record_size + sizeof(int64_t) * def.extras.size(); }

std::string earlier_table_sql(const FileDef& def) {
  std::string s = columns(def);
  for (const KeyDef& k : def.keys) s += ", " + sql::quoted(k.name) + " BLOB NOT NULL";
  return s + ")";
}

std::string index_name(const FileDef& def, const KeyDef& key) {
  return std::string(def.table) + "_" + key.name;
}

namespace {
// SQLite takes the schema in front of the index name and looks for the table in that same schema,
// so the table name stays unqualified.
std::string index_head(const FileDef& def, const KeyDef& key, const std::string& schema) {
  return std::string(key.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + (schema.empty() ? "" : schema + ".") +
         sql::quoted(index_name(def, key)) + " ON " + sql::quoted(def.table);
}
}  // namespace

std::string index_sql(const FileDef& def, const KeyDef& key, const std::string& schema) {
  return index_head(def, key, schema) + "(" + value_order(def, key, false) + ")";
}

// For a key that is not one-value this is the same text as index_sql() gives without a schema.
std::string earlier_index_sql(const FileDef& def, const KeyDef& key) {
  return index_head(def, key, {}) + "(" + component_order(def, key, false) + ")";
}

std::string key_row(const FileDef& def, int k) {
  const KeyDef& key = key_of(def, k);
  std::string s;
  if (key.one_value) {
    s = key_expression(def, key);
  } else {
    for (int c : key.components) s += (s.empty() ? "" : ", ") + sql::quoted(field_of(def, c).name);
  }
  // The record number as last member tells duplicates apart, so a comparison can start from one
  // exact entry among equal values.
  return "(" + s + (key.unique ? "" : ", recno") + ")";
}

// Example for two STRING components with duplicates and first = 3: (?3 COLLATE PADDED, ?4 COLLATE
// PADDED, ?5), the last being the record number. A one-value key with duplicates gives (?3, ?4). A
// key needs at least one component.
std::string key_parameters(const FileDef& def, int k, int first) {
  const KeyDef& key = key_of(def, k);
  std::string s = "?" + std::to_string(first++);
  if (!key.one_value) {
    // The collation is written on the parameter because key_row() names bare columns. Without it
    // the comparison would use the column's own order, which the index is not sorted by.
    s += collation_of(def, key.components[0]);
    for (std::size_t i = 1; i < key.components.size(); ++i)
      s += ", ?" + std::to_string(first++) + collation_of(def, key.components[i]);
  }
  return "(" + s + (key.unique ? "" : ", ?" + std::to_string(first)) + ")";
}

std::string key_compare(const FileDef& def, int k, const char* op, int first) {
  const KeyDef& key = key_of(def, k);
  const std::string compared = key_row(def, k) + " " + op + " " + key_parameters(def, k, first);
  if (key.unique || !key.one_value) return compared;
  // SQLite seeks a row value's first member only when it is a column: the
  // key function's value gets a bound of its own to seek by.
  const char* bound = op[0] == '<' ? "<=" : op[0] == '>' ? ">=" : "=";
  return key_expression(def, key) + " " + bound + " ?" + std::to_string(first) + " AND " + compared;
}

std::string key_order(const FileDef& def, int k, bool descending) {
  const KeyDef& key = key_of(def, k);
  if (key.unique) return value_order(def, key, descending);
  // recno turns with the rest, so a descending walk is the exact reverse of the ascending one,
  // duplicates included.
  return value_order(def, key, descending) + ", recno" + (descending ? " DESC" : "");
}

std::string key_range(const FileDef& def, int k, int prefix, bool rest_bounded) {
  const KeyDef& key = def.keys[static_cast<std::size_t>(k)];
  // The low value takes ?1 to ?n and the high value ?n+1 to ?2n. For a unique key of three
  // components with prefix 1 this gives F1 = ?1 AND (F2, F3) >= (?2, ?3) AND (F2, F3) <= (?5, ?6);
  // ?4 is not used, as the prefix is equal in both.
  const int n = key_width(def, k);
  // Equal members, bounded ones and members that span all values are all
  // one range of the key's byte strings.
  if (key.one_value)
    return key_compare(def, k, ">=", 1) + " AND " + key_compare(def, k, "<=", 1 + n);
  std::string s, row, low, high;
  for (int i = 0; i < n; ++i) {
    // On a key with duplicates the last member lies past the components and is the record number.
    bool component = i < static_cast<int>(key.components.size());
    std::string column = component ? sql::quoted(field_of(def, key.components[static_cast<std::size_t>(i)]).name) : "recno";
    std::string coll = component ? collation_of(def, key.components[static_cast<std::size_t>(i)]) : "";
    if (i < prefix) {
      s += column + " = ?" + std::to_string(1 + i) + coll + " AND ";
      continue;
    }
    if (!rest_bounded) break;
    low += (low.empty() ? "?" : ", ?") + std::to_string(1 + i) + coll;
    high += (high.empty() ? "?" : ", ?") + std::to_string(1 + n + i) + coll;
    row += (row.empty() ? "" : ", ") + column;
  }
  // Reached when the prefix covers all members or the rest is unbounded. The "1" completes the
  // trailing AND, and with prefix 0 it stands alone as a condition that holds for every row.
  if (row.empty()) return s + "1";
  return s + "(" + row + ") >= (" + low + ") AND (" + row + ") <= (" + high + ")";
}

// Two components with duplicates make 3, the same key as one-value makes 2, and a unique one-value
// key makes 1. key_range() numbers its second value by this width.
int key_width(const FileDef& def, int k) {
  const KeyDef& key = key_of(def, k);
  return (key.one_value ? 1 : static_cast<int>(key.components.size())) + (key.unique ? 0 : 1);
}

std::string field_list(const FileDef& def) { return field_list(def, def.extras.size()); }

std::string field_list(const FileDef& def, std::size_t extras) {
  std::string s = "recno";
  for (const FieldDef& f : def.fields) s += ", " + sql::quoted(f.name);
  for (std::size_t i = 0; i < def.extras.size(); ++i) {
    const ExtraColumn& x = def.extras[i];
    // A column the table lacks is still returned, in the same position, so load_fields() can read
    // tables of either kind without knowing which it has.
    s += ", " + (i < extras ? sql::quoted(x.name) : "(" + std::string(x.initial) + ") AS " + sql::quoted(x.name));
  }
  return s;
}

namespace {
constexpr std::string_view kCreateView = "CREATE VIEW ";
}  // namespace

std::string view_name(const std::string& view) {
  // A statement that does not begin with exactly this text gives an empty name. Otherwise the name
  // ends at the first blank or parenthesis, so "CREATE VIEW V(A) AS ..." gives "V".
  if (!view.starts_with(kCreateView)) return {};
  const std::string_view rest = std::string_view(view).substr(kCreateView.size());
  return std::string(rest.substr(0, rest.find_first_of(" (")));
}

// Cuts the opening words off by length alone, so the statement must begin with kCreateView.
std::string view_sql(const std::string& view, const std::string& schema) {
  return std::string(kCreateView) + schema + "." + view.substr(kCreateView.size());
}

std::string insert_sql(const FileDef& def, const std::string& schema) {
  const std::string head = "INSERT INTO " + schema + "." + sql::quoted(def.table) + "(" + field_list(def) + ") ";
  int i = 1;
  // Two fields give VALUES(?1, ?2, ?3): i counts up before it is written, as ?1 is taken by the
  // record number.
  if (def.extras.empty()) {
    std::string vals = "?1";
    while (i <= static_cast<int>(def.fields.size())) vals += ", ?" + std::to_string(++i);
    return head + "VALUES(" + vals + ")";
  }
  // The initial values are worked out over the record being inserted: a
  // row of its fields under their names.
  std::string row = "?1 AS recno", picked = "recno";
  for (const FieldDef& f : def.fields) {
    row += ", ?" + std::to_string(++i) + " AS " + sql::quoted(f.name);
    picked += ", " + sql::quoted(f.name);
  }
  // With two fields the first extra column reads ?4. Its initial expression can name the fields
  // because the inner SELECT gives each parameter its field's name.
  for (const ExtraColumn& x : def.extras) picked += ", coalesce(?" + std::to_string(++i) + ", (" + x.initial + "))";
  return head + "SELECT " + picked + " FROM (SELECT " + row + ")";
}

std::string update_sql(const FileDef& def, const std::string& schema) {
  std::string s = "UPDATE " + schema + "." + sql::quoted(def.table) + " SET ";
  // ?1 is kept for the record number in the WHERE clause, which gives the fields the same numbers
  // as in insert_sql(), so one binding order serves both.
  int i = 2;
  for (const FieldDef& f : def.fields) s += sql::quoted(f.name) + "=?" + std::to_string(i++) + ", ";
  for (const ExtraColumn& x : def.extras) {
    const std::string column = sql::quoted(x.name);
    s += column + "=coalesce(?" + std::to_string(i++) + ", " + column + "), ";
  }
  // Takes off the last ", ", so the definition must have at least one field or extra column.
  s.resize(s.size() - 2);
  return s + " WHERE recno=?1";
}

// Parameters of extra columns are not bound here. SQLite reads a parameter that was never bound as
// NULL, which both statements take to mean that no value was given.
void bind_fields(sql::Stmt& st, int first, const FileDef& def, const unsigned char* rec) {
  int i = first;
  for (const FieldDef& f : def.fields) bind_field(st, i++, f, rec);
}

void load_fields(const sql::Stmt& st, int first, const FileDef& def, unsigned char* image) {
  int i = first;
  for (const FieldDef& f : def.fields) {
    unsigned char* p = image + f.offset;
    switch (f.type) {
      case FieldType::Long: store(p, static_cast<int32_t>(st.integer(i))); break;
      // A stored number too large for the field keeps only its low bits: 70000 in a Short is read
      // as 4464.
      case FieldType::Short: store(p, static_cast<int16_t>(st.integer(i))); break;
      case FieldType::Byte: *p = static_cast<unsigned char>(st.integer(i)); break;
      case FieldType::Real: store(p, st.real(i)); break;
      case FieldType::String: {
        std::string_view t = st.text(i);
        // Undoes the trimming of bind_field(): "AB" in a field of 5 becomes "AB" and three blanks.
        // A longer text is cut at the field's size, so it cannot run into the next field.
        std::size_t n = std::min(t.size(), f.size);
        std::memcpy(p, t.data(), n);
        std::memset(p + n, ' ', f.size - n);
        break;
      }
    }
    ++i;
  }
  // The extra values start right after the record and follow the field columns in the result, so i
  // simply runs on.
  unsigned char* extra = image + def.record_size;
  for (std::size_t x = 0; x < def.extras.size(); ++x, extra += sizeof(int64_t)) store(extra, st.integer(i++));
}

namespace {
// The components of key k for rec, as the key function makes them.
void append_components(std::string& out, const FileDef& def, const KeyDef& key, const unsigned char* rec) {
  // Must stay in step with padded_key(), or a search value would miss its index entry. Text is
  // passed at full width here but trimmed there, so append_string() has to give the same bytes for
  // both.
  for (int c : key.components) {
    const FieldDef& f = field_of(def, c);
    const unsigned char* p = rec + f.offset;
    switch (f.type) {
      case FieldType::Long: key_codec::append_integer(out, load<int32_t>(p)); break;
      case FieldType::Short: key_codec::append_integer(out, load<int16_t>(p)); break;
      case FieldType::Byte: key_codec::append_integer(out, *p); break;
      case FieldType::Real: key_codec::append_real(out, load<double>(p)); break;
      case FieldType::String: key_codec::append_string(out, reinterpret_cast<const char*>(p), f.size); break;
    }
  }
}

// The key function: its arguments' values one after the other, each text
// as the blank-padded text it stands for (the column holds it trimmed).
void padded_key(sqlite3_context* context, int argc, sqlite3_value** argv) {
  // The buffer is kept between calls on a thread to save allocations, so it must be emptied first.
  thread_local std::string out;
  out.clear();
  for (int i = 0; i < argc; ++i) {
    sqlite3_value* v = argv[i];
    switch (sqlite3_value_type(v)) {
      case SQLITE_INTEGER: key_codec::append_integer(out, sqlite3_value_int64(v)); break;
      case SQLITE_FLOAT: key_codec::append_real(out, sqlite3_value_double(v)); break;
      case SQLITE_NULL: break;
      default: {  // text, or a blob stored in its place from outside
        // The pointer is fetched before the size because fetching it may convert the value and so
        // change its length.
        const auto* text = static_cast<const char*>(sqlite3_value_blob(v));
        key_codec::append_string(out, text, static_cast<std::size_t>(sqlite3_value_bytes(v)));
      }
    }
  }
  // SQLITE_TRANSIENT makes SQLite take its own copy before the next call overwrites the buffer.
  sqlite3_result_blob(context, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}
}  // namespace

void key_value(std::string& out, const FileDef& def, int k, const unsigned char* rec, int32_t recno) {
  out.clear();
  const KeyDef& key = key_of(def, k);
  append_components(out, def, key, rec);
  // Two records with equal components, numbered 7 and 9, differ only in these last four bytes.
  if (!key.unique) key_codec::append_unsigned(out, static_cast<uint32_t>(recno), 4);
}

// The record number is left out, so duplicates give the same string, also for a key that allows
// them.
void key_identity(std::string& out, const FileDef& def, int k, const unsigned char* rec) {
  out.clear();
  for (int c : def.keys[static_cast<std::size_t>(k)].components) {
    const FieldDef& f = field_of(def, c);
    const unsigned char* p = rec + f.offset;
    switch (f.type) {
      case FieldType::Long: out.append(reinterpret_cast<const char*>(p), 4); break;
      case FieldType::Short: out.append(reinterpret_cast<const char*>(p), 2); break;
      case FieldType::Byte: out += static_cast<char>(*p); break;
      // 0.0 and -0.0 are one value.
      case FieldType::Real: key_codec::append_real(out, load<double>(p)); break;
      case FieldType::String: {
        // The full width keeps neighbouring texts apart: "AB" then "C" cannot read the same as "A"
        // then "BC". Folding makes "ab" and "AB" equal, as compare_padded() does.
        const std::size_t at = out.size();
        out.resize(at + f.size);
        char* q = out.data() + at;
        for (std::size_t i = 0; i < f.size; ++i) q[i] = static_cast<char>(key_codec::folded(p[i]));
        break;
      }
    }
  }
}

// Fills exactly key_width() parameters. Unlike key_value(), it binds the record number as an
// integer of its own, since key_parameters() gives it a separate place.
void bind_key(sql::Stmt& st, int first, const FileDef& def, int k, const unsigned char* rec, int32_t recno) {
  const KeyDef& key = key_of(def, k);
  int i = first;
  if (key.one_value) {
    // The next call on this thread overwrites the buffer, so the statement must hold a copy of the
    // bytes and not point here.
    thread_local std::string value;
    value.clear();
    append_components(value, def, key, rec);
    st.bind_blob_copy(i++, value);
  } else {
    for (int c : key.components) bind_field(st, i++, field_of(def, c), rec);
  }
  if (!key.unique) st.bind(i, int64_t{recno});
}

// Gives a negative, zero or positive result as a sorts before, with or after b. It must remain a
// consistent order, since SQLite searches its indexes by it.
int compare_padded(const void* a, int a_size, const void* b, int b_size) {
  using key_codec::folded;
  const auto* p = static_cast<const unsigned char*>(a);
  const auto* q = static_cast<const unsigned char*>(b);
  const int n = std::min(a_size, b_size);
  // Eight bytes at a time up to the first byte that differs: sorting an
  // index compares many texts that agree for most of their length.
  int i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      uint64_t x, y;
      std::memcpy(&x, p + i, 8);
      std::memcpy(&y, q + i, 8);
      if (x == y) {
        i += 8;
        continue;
      }
      const uint64_t diff = x ^ y;
      // The number of equal bits before the first difference, divided by 8, is the number of equal
      // bytes. If three bytes agree and the fourth differs, the count is 24 to 31 and i moves on
      // by 3. On a little-endian machine the first byte in memory is the lowest, hence the count
      // from that end.
      i += (std::endian::native == std::endian::little ? std::countr_zero(diff) : std::countl_zero(diff)) / 8;
    } else if (p[i] == q[i]) {
      ++i;
      continue;
    }
    // Bytes that differ only in case compare equal.
    if (int d = folded(p[i]) - folded(q[i])) return d;
    ++i;
  }
  // The rest of the longer text meets the shorter one's padding.
  const bool a_longer = a_size > b_size;
  // "AB" and "ab  " come out equal here. "AB" followed by a tab sorts before "AB", since a tab is
  // 9 and a blank 32; the sign is turned when the longer text is b.
  const unsigned char* rest = a_longer ? p : q;
  for (int j = n, end = std::max(a_size, b_size); j < end; ++j)
    if (int d = folded(rest[j]) - ' ') return a_longer ? d : -d;
  return 0;
}

// Indexes on disk are sorted by what these two return, so a change to either one's results would
// leave the indexes of existing files out of order. The -1 lets the function take any number of
// arguments, as keys differ in their number of components.
int register_key_order(sqlite3* db) {
  // Deterministic, so that an index may hold its values; innocuous, so that
  // a file's schema may use it whatever the connection trusts.
  int rc = sqlite3_create_function(db, kKeyFunction, -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                   nullptr, padded_key, nullptr, nullptr);
  if (rc != SQLITE_OK) return rc;
  return sqlite3_create_collation(db, kCollation, SQLITE_UTF8, nullptr,
                                  [](void*, int an, const void* a, int bn, const void* b) {
                                    return compare_padded(a, an, b, bn);
                                  });
}

bool deferrable(const FileDef& def, int k) {
  const KeyDef& key = def.keys[static_cast<std::size_t>(k)];
  if (!key.unique) return true;
  // Works on copies, so that keys with the same components in another order count as equal: a
  // duplicate in (F1, F2) is also one in (F2, F1).
  auto sorted = [](std::vector<int> c) {
    std::sort(c.begin(), c.end());
    return c;
  };
  // Looks at earlier keys only. Of several such unique keys the first is then never deferrable and
  // goes on refusing duplicates for the others.
  for (int j = 0; j < k; ++j) {
    const KeyDef& other = def.keys[static_cast<std::size_t>(j)];
    if (other.unique && sorted(other.components) == sorted(key.components)) return true;
  }
  return false;
}

bool waits_for_read(const FileDef& def, int k) {
  const KeyDef& key = def.keys[static_cast<std::size_t>(k)];
  return key.on_first_read && !key.unique;
}

std::string existing_file_uri(const std::string& path, const char* mode) {
  static const char hex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (char c : path) {
    // In a URI "?" starts the parameters, "#" a fragment and "%" an escape, so a path holding them
    // would be cut or misread. "a?b" becomes "a%3Fb".
    if (c == '%' || c == '?' || c == '#') {
      uri += '%';
      uri += hex[static_cast<unsigned char>(c) >> 4];
      uri += hex[c & 15];
    } else {
      uri += c;
    }
  }
  // Neither mode creates a file, so opening a missing path fails instead of leaving an empty
  // database. SQLite must be opened with URI names enabled for this text to be read as one.
  return uri + "?mode=" + mode;
}

}  // namespace plat::record_sql
