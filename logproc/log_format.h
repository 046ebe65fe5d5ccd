// The line format of the transfer log: classifying a line, splitting a
// transfer line into an XferFile record, and writing a record as a line.
#pragma once
#include <string>
#include <string_view>

#include "core/records.h"

// Record-type code of a log line from its first two characters, upper-cased:
// 1 "U," or "D,"; 3 "Z ", "S ", "R "; 2 "H "; 0 anything else.
int REC_ID(std::string_view line);

// Takes the fields of a transfer line (the 255-character buffer) into the
// record: upper-cases the buffer, then sets direction, BBS, date, time, file
// name, size, duration, throughput, errors and protocol. Other fields are
// left as they are. Returns false (record unchanged) for a line with fewer
// than nine commas, which is no transfer the program can store.
bool take_transfer_line(std::string_view buffer, XferFileRecord& rec);

// The log line of a record, without its line end.
std::string transfer_line(const XferFileRecord& rec);
