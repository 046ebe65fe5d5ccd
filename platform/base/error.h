// The error state left by every file, table and key-table operation:
// one code and its text, asked for right after the operation.
#pragma once
#include <string>

namespace plat {

enum ErrorCode : int {
  kNoError = 0,
  kFileNotFound = 2,        // "FILE NOT FOUND"
  kTooManyOpenFiles = 4,    // "TOO MANY OPEN FILES"
  kAccessDenied = 5,        // "ACCESS DENIED"
  kInsufficientMemory = 8,  // "INSUFFICIENT MEMORY"
  kInvalidData = 13,        // "INVALID DATA"
  kWriteFault = 29,         // "WRITE FAULT" (a printer that takes nothing)
  kRecordNotAvailable = 33, // "RECORD NOT AVAILABLE"
  kRecordNotFound = 35,     // "RECORD NOT FOUND"
  kDuplicateKey = 40,       // "CREATES DUPLICATE KEY"
  kRecordHeld = 43,         // "RECORD IS ALREADY HELD"
  kRebuildKeys = 46,        // "KEY FILE MUST BE REBUILT"
  kFileAlreadyOpen = 51,    // "FILE ALREADY OPEN"
  // Codes of our own, for failures the list above has no word for.
  kNotADataFile = 90,       // "NOT A DATA FILE"
  kDiskError = 91,          // "DISK ERROR"
  kBadEntry = 92,           // "NO SUCH ENTRY"
  kFileNotOpen = 93,        // "FILE NOT OPEN"
  kRebuildUnfinished = 94,  // "REBUILD NOT FINISHED"
  kDataFileMissing = 95,    // "DATA FILE MISSING OR EMPTY"
};

int error_code();
// The text of the current code; blank (empty) for 0.
std::string error_text();
// The fixed text of a code; every nonzero code has a non-blank text.
std::string error_text_of(int code);
void set_error(int code);
void clear_error();

}  // namespace plat
