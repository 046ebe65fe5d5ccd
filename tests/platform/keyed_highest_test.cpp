// The highest value of a numeric field: in the record added last, or over
// every record; read beside the buffer and the position, which stay.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/base/error.h"
#include "platform/keyed/keyed_file.h"
#include "support/work_dir.h"

namespace {

using plat::FieldType;
using Among = plat::KeyedFile::Among;

#pragma pack(push, 1)
// Packing keeps the size at 10 bytes, 4 for number and 6 for name; default alignment would pad it
// to 12. The offsets and lengths in kItems must match this layout.
struct Item {
  int32_t number;
  char name[6];
};
#pragma pack(pop)

// Fields are numbered from 0 in this list, so highest(0, ...) asks for NUMBER, while the key's {1}
// is NAME.
const plat::FileDef kItems{"Items",
                           sizeof(Item),
                           {{"NUMBER", 0, FieldType::Long, 4}, {"NAME", 4, FieldType::String, 6}},
                           {{"KNAME", {1}, true}}};

TEST(KeyedHighest, ReadsTheLastRecordOrAllBesideTheBufferAndThePosition) {
  WorkDir dir;
  Item item{};
  plat::KeyedFile file(kItems, &item, "ITEMS.DAT");
  file.create();
  EXPECT_EQ(file.highest(0, Among::LastAdded), 0) << "no record";
  EXPECT_EQ(file.highest(0, Among::All), 0);
  // The largest value is added in the middle, so the last record (3) and the maximum (900) give
  // different answers.
  for (int32_t n : {5, 900, 3}) {
    // The last digit keeps the names distinct: N5, N0, N3.
    item = Item{n, {'N', static_cast<char>('0' + n % 10), ' ', ' ', ' ', ' '}};
    file.add();
    ASSERT_EQ(plat::error_code(), plat::kNoError);
  }
  // Record 2 holds 900, so LastAdded returning 3 cannot come from the current record.
  file.get_record(2);
  item.number = 42;  // an edit not yet written
  EXPECT_EQ(file.highest(0, Among::LastAdded), 3);
  EXPECT_EQ(file.highest(0, Among::All), 900);
  EXPECT_EQ(plat::error_code(), plat::kNoError);
  EXPECT_EQ(item.number, 42) << "the buffer stays";
  EXPECT_EQ(file.pointer(), 2) << "the position stays";

  struct Refusal {
    const char* what;
    int field;
    int code;
  } refusals[] = {{"a text field", 1, plat::kBadEntry}, {"no such field", 7, plat::kBadEntry}};
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(file.highest(r.field, Among::All), 0);
    EXPECT_EQ(plat::error_code(), r.code);
  }
  file.close();
  // Zero is also the answer for an empty file; only the error code tells the two apart.
  EXPECT_EQ(file.highest(0, Among::All), 0);
  EXPECT_EQ(plat::error_code(), plat::kFileNotOpen);
}

}  // namespace
