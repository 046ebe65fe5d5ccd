/*
 * Keeps the outcome of the latest operation as one number for the whole program and turns codes
 * into texts. An operation stores its result with set_error or clear_error, and the caller has to
 * read it before the next operation replaces it.
 */
#include "platform/base/error.h"

namespace plat {
namespace {
// Holds no history: a success that clears it also wipes out an earlier failure.
int g_code = 0;
}

int error_code() { return g_code; }

std::string error_text() { return error_text_of(g_code); }

std::string error_text_of(int code) {
  switch (code) {
    case kNoError: return "";
    case kFileNotFound: return "FILE NOT FOUND";
    case kTooManyOpenFiles: return "TOO MANY OPEN FILES";
    case kAccessDenied: return "ACCESS DENIED";
    case kInsufficientMemory: return "INSUFFICIENT MEMORY";
    case kInvalidData: return "INVALID DATA";
    case kWriteFault: return "WRITE FAULT";
    case kRecordNotAvailable: return "RECORD NOT AVAILABLE";
    case kRecordNotFound: return "RECORD NOT FOUND";
    case kDuplicateKey: return "CREATES DUPLICATE KEY";
    case kRecordHeld: return "RECORD IS ALREADY HELD";
    case kRebuildKeys: return "KEY FILE MUST BE REBUILT";
    case kFileAlreadyOpen: return "FILE ALREADY OPEN";
    case kNotADataFile: return "NOT A DATA FILE";
    case kDiskError: return "DISK ERROR";
    case kBadEntry: return "NO SUCH ENTRY";
    case kFileNotOpen: return "FILE NOT OPEN";
    case kRebuildUnfinished: return "REBUILD NOT FINISHED";
    case kDataFileMissing: return "DATA FILE MISSING OR EMPTY";
    // A code without a wording of its own still gets a non-blank text: 7 gives "ERROR 7".
    default: return "ERROR " + std::to_string(code);
  }
}

void set_error(int code) { g_code = code; }
void clear_error() { g_code = 0; }

}  // namespace plat
