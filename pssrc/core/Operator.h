// Operators: the static tables that describe them and the process-wide operator table built from the
// groups in their fixed order (the operator layer hands them over, see installOperators).
#pragma once

#include <cstdint>
#include <span>

#include "pssrc/core/PSObject.h"
#include "pssrc/base/PSCEExport.h"

class Interpreter;

// Handlers return 0 or the error to raise. One with an operand signature finds its operands
// popped into Interpreter::operand(0 ..) (0 was the top); on an error its operands go back onto the
// stack before the error is raised. A direct handler (no signature) works on the operand stack
// itself and leaves it as it was when it fails. Neither touches its own execution-stack entry: the
// loop has taken it off before the call.
using OpHandler = PSError (*)(Interpreter& ioInterp, int inSubCode);

// The dictionaries an operator is defined into: selected by a mask whose bits all appear in the flags.
enum OpFlag : uint32_t {
    kOpSystemDict = 0x1,
    kOpErrorDict = 0x2,
    kOpStatusDict = 0x8,
    kOpInternalDict = 0x10,
    kOpPDFDict = 0x8000,  // the PDF content operators' dictionary
    kOpHidden = 0,  // reachable only through the interpreter's own objects
};

// An operand signature: the count, then one type per operand, topmost first (0 takes any type).
struct OpSpec {
    uint8_t count;
    ObjType types[10];
};

// Operators whose common case the execution loop runs itself, without a call: integer arithmetic and
// comparison, the commonest stack and control operators, and array element access. Anything else (other
// types, too few operands, an error to raise) goes to the handler as usual.
// The kinds up to Known touch the operand stack alone and never allocate; Put and Def may save a block
// for restore or grow a dictionary, If and IfElse push onto the execution stack.
enum class OpInline : uint8_t {
    None, Add, Sub, Mul, Lt, Le, Gt, Ge, Eq, Ne, Dup, Exch, Pop, Index, Roll, Get, Known, Put, Def, If, IfElse
};

struct OpEntry {
    const char* name;
    const OpSpec* spec;  // null for a direct operator
    OpHandler handler;
    int32_t subCode;
    uint32_t flags;
    OpInline inlined = OpInline::None;
};

// One group's table. A group owns a fixed number of slots, the operator indices reserved for it whether
// or not each of its operators is built yet; entry i sits in slot rows[i], or in slot i without rows.
struct OpGroup {
    const OpEntry* entries;
    int32_t count;
    int32_t slots;
    const int16_t* rows = nullptr;
};

// Signatures shared by many tables.
inline constexpr OpSpec kSpecNone{0, {}};
inline constexpr OpSpec kSpecAny{1, {}};
inline constexpr OpSpec kSpecAny2{2, {}};
inline constexpr OpSpec kSpecAny3{3, {}};
inline constexpr OpSpec kSpecNumber{1, {OT_NUMBER}};
inline constexpr OpSpec kSpecDict{1, {OT_DICT}};
inline constexpr OpSpec kSpecArray{1, {OT_ARRAY}};
inline constexpr OpSpec kSpecString{1, {OT_STRING}};

// Every operator in registration order: built once, read-only after, shared by all contexts. An
// operator's index is its slot, which VM images, packed arrays and object lengths store; the slots of
// operators not built yet are empty.
class QPS_EXPORT OperatorTable {
public:
    // Builds the table from the groups in their registration order, once a process: later calls change
    // nothing. Every context reads the table, so it is installed before the first context is made.
    static void install(std::span<const OpGroup* const> inGroups);
    // The installed table (empty before the install).
    static const OperatorTable& instance();
    // The number of slots, empty ones included.
    int32_t size() const { return mCount; }
    // Whether slot inIndex holds an operator.
    bool has(int32_t inIndex) const { return inIndex >= 0 && inIndex < mCount && mEntries[inIndex]; }
    // The entry of a slot that has one.
    const OpEntry& operator[](int32_t inIndex) const { return *mEntries[inIndex]; }
    // The operator object of entry inIndex: OT_OPERATOR with a signature, else OT_DIRECTOP; the
    // offset field holds the entry's inline kind.
    PSObject object(int32_t inIndex) const;
    // The index of the first entry of the name with all bits of the mask, or -1.
    int32_t find(const char* inName, uint32_t inMask) const;
    int32_t countMatching(uint32_t inMask) const;

private:
    OperatorTable() = default;
    static OperatorTable& table();
    void fill(std::span<const OpGroup* const> inGroups);
    static constexpr int32_t kCapacity = 2000;
    const OpEntry* mEntries[kCapacity] = {};
    int32_t mCount = 0;
};

// The entry an operator object stands for.
inline const OpEntry& opEntryOf(const PSObject& inOperator) { return *static_cast<const OpEntry*>(inOperator.mValue.ptr); }
// The entry's inline kind, which operator objects carry in their offset field (an operator object made
// otherwise than by OperatorTable::object answers None or an unknown kind, and the loop calls it).
inline OpInline inlineKindOf(const PSObject& inOperator) { return static_cast<OpInline>(static_cast<uint8_t>(inOperator.mOffset)); }
