// The host's stream, the saved-data encoding, and the validity rules of
// references and item lists.

#include <pagehost/MemoryStream.h>
#include <pagehost/SavedDataFormat.h>
#include <sdk/IDataBase.h>
#include <sdk/UIDList.h>

#include <gtest/gtest.h>

#include <vector>

using namespace pagehost;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The same Xfer calls write or read depending on how the stream was made. Each item takes its own
// width with the low byte first: -2 becomes FE FF, and -100000, which is 0xFFFE7960, becomes 60 79
// FE FF. The bool16 takes two bytes, for 14 in all.
TEST(MemoryStream, TransfersEachItemInPlaceLittleEndian)
{
    int16 i16 = -2;
    uint16 u16 = 0xBEEF;
    int32 i32 = -100000;
    uint32 u32 = 0xDEADBEEF;
    bool16 flag = kTrue;

    MemoryStream out = MemoryStream::ForWriting();
    EXPECT_TRUE(out.IsWriting());
    EXPECT_FALSE(out.IsReading());
    out.XferInt16(i16);
    out.XferUInt16(u16);
    out.XferInt32(i32);
    out.XferUInt32(u32);
    out.XferBool(flag);
    EXPECT_EQ(out.Written(),
              (Bytes{0xFE, 0xFF, 0xEF, 0xBE, 0x60, 0x79, 0xFE, 0xFF, 0xEF, 0xBE, 0xAD, 0xDE, 0x01, 0x00}));
    EXPECT_EQ(i32, -100000) << "writing leaves the item as it is";

    int16 ri16 = 0;
    uint16 ru16 = 0;
    int32 ri32 = 0;
    uint32 ru32 = 0;
    bool16 rflag = kFalse;
    // The bytes carry no type or length marks, so reading must repeat the order and widths of the
    // writing.
    MemoryStream in = MemoryStream::ForReading(out.Written());
    EXPECT_TRUE(in.IsReading());
    in.XferInt16(ri16);
    in.XferUInt16(ru16);
    in.XferInt32(ri32);
    in.XferUInt32(ru32);
    in.XferBool(rflag);
    EXPECT_EQ(ri16, i16);
    EXPECT_EQ(ru16, u16);
    EXPECT_EQ(ri32, i32);
    EXPECT_EQ(ru32, u32);
    EXPECT_EQ(rflag, flag);
    EXPECT_FALSE(in.Failed()) << "reading to the very end is no failure";
    EXPECT_EQ(in.Remaining(), 0u);
}

TEST(MemoryStream, AReadPastTheEndLeavesTheItemAndFailsForGood)
{
    const Bytes data{0x11, 0x22, 0x33};
    // An int32 needs four bytes and gets 0 to 3. With 2 or 3 available, the later int16 would fit,
    // so its unchanged 9 shows that the failure lasts and is not judged anew for each item.
    for (std::size_t available = 0; available < 4; ++available) {
        SCOPED_TRACE(available);
        MemoryStream in = MemoryStream::ForReading(std::span(data).first(available));
        int32 item = 7;
        in.XferInt32(item);
        EXPECT_EQ(item, 7);
        EXPECT_TRUE(in.Failed());
        int16 later = 9;
        in.XferInt16(later);
        EXPECT_EQ(later, 9) << "a failed stream transfers nothing more, even what would fit";
    }
}

// Appends the checksum of all the bytes before it, low byte first, so 0x11223344 would be added as
// 44 33 22 11. Damaged samples sealed this way pass the checksum test and reach the check they are
// meant for.
Bytes WithChecksum(Bytes bytes)
{
    const std::uint32_t crc = SavedDataChecksum(bytes);
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(std::uint8_t(crc >> shift));
    return bytes;
}

TEST(SavedDataFormat, EncodesRecordsAsDocumented)
{
    // The expected bytes are written by hand, so a mistake shared by encoder and decoder would
    // still show. Each record has a four-byte ID, a four-byte length and its data: 8 + 9 + 8 bytes
    // and a 4-byte checksum make 29.
    const SavedRecords records{{ImplementationID{0x2}, {0xAA}}, {ImplementationID{0x10}, {}}};
    const Bytes expected = WithChecksum({'P', 'H', 'S', 'D', 1, 0, 0, 0,    // magic, format version
                                         0x02, 0, 0, 0, 1, 0, 0, 0, 0xAA,   // 0x2: one byte
                                         0x10, 0, 0, 0, 0, 0, 0, 0});       // 0x10: empty
    EXPECT_EQ(EncodeSavedData(records), expected);
    const SavedDataContents decoded = DecodeSavedData(expected);
    EXPECT_EQ(decoded.fault, SavedDataFault::kNone);
    EXPECT_EQ(decoded.records, records);
    EXPECT_EQ(DecodeSavedData(EncodeSavedData({})).fault, SavedDataFault::kNone);
}

TEST(SavedDataFormat, RefusesDamagedBytesForTheirFault)
{
    const Bytes header{'P', 'H', 'S', 'D', 1, 0, 0, 0};
    auto join = [&header](const Bytes& body) {
        Bytes all = header;
        all.insert(all.end(), body.begin(), body.end());
        return all;
    };
    Bytes flipped = EncodeSavedData({{ImplementationID{0x2}, {1, 2, 3}}});
    // The data starts at 16, after the 8-byte file header and the 8-byte record header, so index
    // 17 is the middle data byte, changed from 2 to 3. The layout stays valid and only the
    // checksum disagrees.
    flipped[17] ^= 0x01;
    struct Case {
        const char* what;
        Bytes bytes;
        SavedDataFault fault;
    };
    // Header and checksum need 12 bytes, so the bare 8-byte header counts as truncated. The
    // corrupt rows have a valid checksum but break a record rule: a complete header, a length that
    // fits, a nonzero ID and strictly ascending IDs, which also rules out duplicates.
    const Case cases[] = {
        {"empty", {}, SavedDataFault::kTruncated},
        {"cut in the magic", {'P', 'H'}, SavedDataFault::kTruncated},
        {"cut before the checksum", header, SavedDataFault::kTruncated},
        {"another magic", WithChecksum({'G', 'I', 'F', '8', 1, 0, 0, 0}), SavedDataFault::kForeign},
        {"another version", WithChecksum({'P', 'H', 'S', 'D', 2, 0, 0, 0}), SavedDataFault::kUnknownVersion},
        {"a flipped bit", flipped, SavedDataFault::kChecksum},
        {"a cut record header", WithChecksum(join({2, 0, 0, 0, 1})), SavedDataFault::kCorrupt},
        {"a record longer than the file", WithChecksum(join({2, 0, 0, 0, 9, 0, 0, 0, 1})), SavedDataFault::kCorrupt},
        {"implementation 0", WithChecksum(join({0, 0, 0, 0, 0, 0, 0, 0})), SavedDataFault::kCorrupt},
        {"descending IDs", WithChecksum(join({3, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0})),
         SavedDataFault::kCorrupt},
        {"an ID twice", WithChecksum(join({2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0})),
         SavedDataFault::kCorrupt},
    };
    for (const Case& c : cases) {
        const SavedDataContents decoded = DecodeSavedData(c.bytes);
        EXPECT_EQ(decoded.fault, c.fault) << c.what;
        // A fault yields no records at all, not even those read before the damage.
        EXPECT_TRUE(decoded.records.empty()) << c.what;
    }
}

/** Knows the UIDs 5 and 6. */
class FakeDataBase final : public IDataBase {
public:
    IPMUnknown* QueryInterface(PMIID) const override { return nullptr; }
    // Counting does nothing because the tests keep the database on the stack, where it must not be
    // deleted by a release.
    void AddRef() const override {}
    void Release() const override {}
    bool16 IsValidUID(UID uid) const override { return uid == UID{5} || uid == UID{6} ? kTrue : kFalse; }
    IPMUnknown* Instantiate(UID, PMIID) const override { return nullptr; }
};

TEST(UIDRef, ExistsOnlyWhenItsDatabaseConfirmsItsUID)
{
    FakeDataBase db;
    struct Case {
        UIDRef ref;
        bool exists;
    };
    // Both a database and a UID it confirms are needed: UID 5 exists on the fake database but not
    // without one.
    const Case cases[] = {
        {UIDRef(&db, UID{5}), true},
        {UIDRef(&db, UID{7}), false},
        {UIDRef(&db, kInvalidUID), false},
        {UIDRef(nullptr, UID{5}), false},
        {UIDRef(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.ref.ExistsInDB() != kFalse, c.exists) << c.ref.GetUID().Get();
}

TEST(UIDList, InsertsAtItsPositionAndAnswersReferencesOnItsDatabase)
{
    FakeDataBase db;
    UIDList list(&db);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(list.GetRef(0).ExistsInDB());

    // The list grows as 5, then 6 5, then 6 7 5. Position 3 equals the length and appends 8, and
    // both 99 and -1 append as well. UIDs the database does not know, such as 7, are accepted.
    list.Insert(UID{5}, 0);
    list.Insert(UID{6}, 0);  // before 5
    list.Insert(UID{7}, 1);  // between them
    list.Insert(UID{8}, 3);  // at the end
    list.Insert(UID{9}, 99); // past the end: appended
    list.Insert(UID{10}, -1);
    EXPECT_FALSE(list.IsEmpty());
    ASSERT_EQ(list.Length(), 6);
    const uint32 expected[] = {6, 7, 5, 8, 9, 10};
    for (int32 i = 0; i < list.Length(); ++i)
        EXPECT_EQ(list.GetRef(i), UIDRef(&db, UID{expected[i]})) << i;
    EXPECT_EQ(list.GetDataBase(), &db);
    EXPECT_TRUE(list.GetRef(0).ExistsInDB());
    // Positions just outside 0 to 5 give a reference that keeps the database but holds the invalid
    // UID.
    for (int32 outside : {-1, 6})
        EXPECT_EQ(list.GetRef(outside), UIDRef(&db, kInvalidUID)) << outside;
    EXPECT_EQ(UIDList().GetDataBase(), nullptr);
}

} // namespace
