// The line format of the transfer log: classifying a line, splitting a
// transfer line into an XferFile record, and writing a record as a line.
#pragma once
#include <string>
#include <string_view>

#include "core/records.h"

// Record-type code of a log line from its first two characters, upper-cased:
// 1 "U," or "D,"; 3 "Z ", "S ", "R "; 2 "H "; 0 anything else. A line shorter
// than two characters counts as padded with blanks, as in the line buffer.
int REC_ID(std::string_view line);

// Takes the fields of a transfer line (the 255-character buffer) into the
// record: upper-cases the buffer, then sets direction, BBS, date, time, file
// name, size, duration, throughput, errors and protocol. Other fields are
// left as they are. Returns false (record unchanged) for a line with fewer
// than nine commas, which is no transfer the program can store. A numeric
// field stores its leading digits (with a sign; 0 when none), held within
// the 32-bit range; a date or time that is no valid one stores 0. Any bytes
// and any length are safe: only the first 255 characters are looked at.
bool take_transfer_line(std::string_view buffer, XferFileRecord& rec);

// The log line of a record, without its line end. Numbers are written in
// full, so a negative or over-wide one reads back as the same value.
std::string transfer_line(const XferFileRecord& rec);

// True when the line, read as the import reads it, gives back the record it
// was written from: a transfer line (direction U or D), in one line, whose
// fields split where the record's do (no comma inside a text field before
// the protocol) and whose values the layouts hold. The reader upper-cases
// the text and the layouts drop hundredths of a second; both are taken as
// the same record, as the keys take them.
bool reads_back(std::string_view line, const XferFileRecord& rec);
