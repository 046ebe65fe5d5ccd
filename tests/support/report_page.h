// Reading a report page that tally --report wrote: its figures (the JSON
// element) and values in them, through SQLite's JSON functions.
#pragma once
#include <string>

// The text of the page's JSON element "figures"; empty when there is none.
std::string figures_of(const std::string& page);
// The values of a query over the figures, which it reads as the table
// "figures" with the one column "j", as sql_rows() gives them.
std::string from_figures(const std::string& figures, const std::string& query);
