// Script values: each getter answers only for its own kind.

#include <sdk/ScriptData.h>

#include <gtest/gtest.h>

namespace {

TEST(ScriptData, GettersSucceedOnlyForTheirKindAndLeaveTheOutputOtherwise)
{
    // empty is never set, so it stands for a value without a kind, for which each getter must
    // fail.
    ScriptData text, flag, small, big, list, empty;
    text.SetPMString(PMString("Focus"));
    flag.SetBoolean(-1);
    small.SetInt16(-1);
    big.SetNumber(70000.5);
    list.SetList({text, flag});
    struct Row {
        const char* name;
        // Refers to the values above, which must outlive the table.
        const ScriptData& value;
        bool isString, isBoolean, isInt16, isNumber, isList;
    };
    // The int16 row is the one with two true columns: a small integer can also be read as a
    // number, but 70000.5 cannot be read as an int16.
    const Row rows[] = {
        {"string", text, true, false, false, false, false},
        {"boolean", flag, false, true, false, false, false},
        {"int16", small, false, false, true, true, false},
        {"number", big, false, false, false, true, false},
        {"list", list, false, false, false, false, true},
        {"empty", empty, false, false, false, false, false},
    };
    for (const Row& row : rows) {
        // The outputs get fresh marker values for every row, so a write by a failing getter can be
        // seen. None of the markers equals what a success would give: the boolean reads as 1, the
        // int16 as -1, and the list has two items against one here.
        PMString s("untouched");
        bool16 b = 7;
        int16 i = 7;
        double d = 7;
        K2Vector<ScriptData> items{empty};
        EXPECT_EQ(row.value.GetPMString(s) == kSuccess, row.isString) << row.name;
        EXPECT_EQ(row.value.GetBoolean(&b) == kSuccess, row.isBoolean) << row.name;
        EXPECT_EQ(row.value.GetInt16(&i) == kSuccess, row.isInt16) << row.name;
        EXPECT_EQ(row.value.GetNumber(&d) == kSuccess, row.isNumber) << row.name;
        EXPECT_EQ(row.value.GetList(items) == kSuccess, row.isList) << row.name;
        if (!row.isString) {
            EXPECT_EQ(s, PMString("untouched")) << row.name;
        }
        if (!row.isBoolean) {
            EXPECT_EQ(b, 7) << row.name;
        }
        if (!row.isInt16) {
            EXPECT_EQ(i, 7) << row.name;
        }
        if (!row.isList) {
            EXPECT_EQ(items.size(), 1) << row.name;
        }
    }
    bool16 b = 0;
    ASSERT_EQ(flag.GetBoolean(&b), kSuccess);
    // The flag was set to -1, so the getter or setter has to normalise it.
    EXPECT_EQ(b, 1) << "any nonzero boolean reads as 1";
    EXPECT_EQ(small.GetBoolean(nullptr), kFailure);
}

TEST(ScriptData, ListsHoldCopiesAndASetterReplacesTheKind)
{
    ScriptData item;
    item.SetPMString(PMString("a"));
    ScriptData nested;
    nested.SetList({item});
    ScriptData outer;
    outer.SetList({nested, item});
    // Changed after both lists were built; if they shared the item instead of copying it, the text
    // read below would be gone.
    item.SetInt16(3);
    K2Vector<ScriptData> items;
    ASSERT_EQ(outer.GetList(items), kSuccess);
    ASSERT_EQ(items.size(), 2);
    K2Vector<ScriptData> inner;
    // Goes down through the nested list, since a copy of only the outer level would not be enough.
    ASSERT_EQ(items[0].GetList(inner), kSuccess);
    PMString text;
    ASSERT_EQ(inner[0].GetPMString(text), kSuccess);
    EXPECT_EQ(text, PMString("a"));

    // Setting a new kind discards the old value, so the list can no longer be read.
    outer.SetInt16(5);
    EXPECT_EQ(outer.GetList(items), kFailure);
    EXPECT_EQ(outer.GetKind(), ScriptData::Kind::kInt16);
}

} // namespace
