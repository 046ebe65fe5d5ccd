// The files the report page is made of, carried by the program (made from
// report/ and the installed chart library at build time).
#pragma once
#include <string_view>

namespace report_assets {

extern const std::string_view kTemplate;      // report/report.html
extern const std::string_view kStyle;         // report/report.css
extern const std::string_view kScript;        // report/report.js
extern const std::string_view kChartLibrary;  // the chart library, minified

}  // namespace report_assets
