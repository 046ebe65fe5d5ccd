/*
 * Cuts the JSON out of a page by its exact opening tag and queries it in an in-memory database.
 */
#include "support/report_page.h"

#include "support/sql_rows.h"

std::string figures_of(const std::string& page) {
  const std::string start = "<script type=\"application/json\" id=\"figures\">";
  const std::size_t from = page.find(start);
  if (from == std::string::npos) return {};
  const std::size_t to = page.find("</script>", from);
  return page.substr(from + start.size(), to - from - start.size());
}

std::string from_figures(const std::string& figures, const std::string& query) {
  std::string quoted;
  // Doubling each quote keeps the JSON one SQL string literal.
  for (char c : figures) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return sql_rows(":memory:", "WITH figures(j) AS (SELECT '" + quoted + "') " + query);
}
