// Operator indices are stored in VM images and packed arrays, so they never change: the groups come in
// a fixed order, each owns a fixed number of slots whether or not its operators are built yet, and
// each operator has its slot in its group. These tests pin all three.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pssrc/core/Operator.h"
#include "pssrc/ops/OperatorGroups.h"
#include "pssrc/core/PSError.h"

namespace {

struct FixedGroup {
    const OpGroup* group;
    const char* name;
    int32_t slots;
};

// In registration order.
const FixedGroup kFixedGroups[] = {
    {&kErrorOps, "errors", 35},
    {&kArrayOps, "array", 6},
    {&kControlOps, "control", 22},
    {&kDeviceOps, "device", 5},
    {&kDictOps, "dict", 12},
    {&kPathOps, "path and paint", 60},
    {&kArithOps, "arithmetic", 40},
    {&kFileOps, "file", 33},
    {&kFontOps, "font", 36},
    {&kGStateOps, "graphics state and colour", 88},
    {&kImageOps, "image", 6},
    {&kMatrixOps, "matrix", 19},
    {&kMiscOps, "miscellaneous and system", 34},
    {&kStackOps, "operand stack", 21},
    {&kStringOps, "string", 7},
    {&kVMOps, "VM", 13},
    {&kParamOps, "parameters", 10},
    {&kUserObjectOps, "user objects", 3},
    {&kInsideOps, "insideness", 6},
    {&kResourceOps, "resource", 5},
    {&kResourceProcOps, "resource-category procedures", 25},
    {&kCMapOps, "CMap", 22},
    {&kPDFOps, "PDF file structure", 15},
};
constexpr int32_t kFixedSlots = 523;

TEST(OperatorOrder, GroupsKeepTheirSlotsInTheirOrder) {
    const OperatorTable& table = OperatorTable::instance();
    int32_t first = 0;
    for (const FixedGroup& fixed : kFixedGroups) {
        const OpGroup& group = *fixed.group;
        EXPECT_EQ(group.slots, fixed.slots) << fixed.name;
        EXPECT_LE(group.count, group.slots) << fixed.name;
        for (int32_t i = 0; i < group.count; ++i) {
            const int32_t row = group.rows ? group.rows[i] : i;
            ASSERT_TRUE(row >= 0 && row < group.slots) << fixed.name << " entry " << group.entries[i].name;
            if (i > 0) {
                EXPECT_LT(group.rows ? group.rows[i - 1] : i - 1, row) << fixed.name << ": rows ascend";
            }
            ASSERT_TRUE(table.has(first + row)) << fixed.name << " entry " << group.entries[i].name;
            EXPECT_EQ(&table[first + row], &group.entries[i]) << fixed.name << " entry " << group.entries[i].name;
        }
        first += group.slots;
    }
    EXPECT_EQ(first, kFixedSlots);
    EXPECT_GE(table.size(), kFixedSlots);
}

// The first and last operator of each built group, and every operator of a group built in part.
TEST(OperatorOrder, OperatorsKeepTheirIndices) {
    const struct {
        const char* name;
        int32_t index;
    } kPinned[] = {
        {"noerror", 0}, {"handleerror", 6}, {"VMerror", 30}, {"_resthandleerror", 32}, {"_clrerror", 34},
        {"array", 35}, {"length", 40},
        {"forall", 41}, {"quit", 62},
        {"dict", 68}, {"end", 79},
        {"showpage", 105}, {"copypage", 106}, {"erasepage", 107},
        {"add", 140}, {"ne", 179},
        {"file", 180}, {"renamefile", 182}, {"deletefile", 183}, {"closefile", 185}, {"_setFileError", 191},
        {"print", 195}, {"=", 196}, {"==", 197}, {"==only", 199}, {"write", 200}, {"setfileposition", 203},
        {"readline", 204}, {"readhexstring", 205}, {"currentfile", 206}, {"flush", 207}, {"status", 208},
        {"filenameforall", 209}, {"writeobject", 210}, {"printobject", 211},
        {"token", 363}, {"type", 364}, {"usertime", 370}, {"realtime", 371},
        {"copy", 396}, {"astore", 416},
        {"string", 417}, {"anchorsearch", 423},
        {"save", 424}, {"setglobal", 426}, {"currentglobal", 428}, {"restore", 436},
        {"setobjectformat", 445}, {"currentobjectformat", 446},
        {"defineuserobject", 447}, {"undefineuserobject", 449},
    };
    const OperatorTable& table = OperatorTable::instance();
    for (const auto& pinned : kPinned) {
        EXPECT_EQ(table.find(pinned.name, kOpHidden), pinned.index) << pinned.name;
        ASSERT_TRUE(table.has(pinned.index)) << pinned.name;
        EXPECT_EQ(table.object(pinned.index).mLen, pinned.index) << pinned.name;
    }
}

// An error's code is its index: the error group comes first, in code order.
TEST(OperatorOrder, ErrorCodesAreTheirOperatorsIndices) {
    const OperatorTable& table = OperatorTable::instance();
    for (int32_t code = 0; code <= static_cast<int32_t>(PSError::VMerror); ++code) {
        const char* name = psErrorName(static_cast<PSError>(code));
        ASSERT_TRUE(table.has(code)) << name;
        EXPECT_STREQ(table[code].name, name);
    }
}

// Operators of the interpreter's own come after every fixed slot, and the empty slots hold nothing that
// a mask or a name could select.
TEST(OperatorOrder, OwnOperatorsFollowTheFixedSlots) {
    const OperatorTable& table = OperatorTable::instance();
    EXPECT_GE(table.find(".endjob", kOpHidden), kFixedSlots);
    EXPECT_GE(table.find("stack", kOpSystemDict), kFixedSlots);
    EXPECT_GE(table.find("currentgstate", kOpSystemDict), kFixedSlots);
    EXPECT_EQ(table.find("gstate", kOpSystemDict), table.find("gsave", kOpSystemDict) + 11);
    EXPECT_EQ(table.find("setgstate", kOpSystemDict), table.find("gsave", kOpSystemDict) + 12);
    int32_t filled = 0;
    for (int32_t i = 0; i < table.size(); ++i) filled += table.has(i) ? 1 : 0;
    EXPECT_EQ(table.countMatching(kOpHidden), filled);
    // The device group's five slots, in their fixed order.
    EXPECT_EQ(table.find("setdeviceparams", kOpSystemDict), 63);
    EXPECT_EQ(table.find("nulldevice", kOpSystemDict), 67);
    EXPECT_FALSE(table.has(table.size()));
}

}  // namespace
