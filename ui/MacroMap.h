// The table of recordable actions of one recordable class (its macro map): one entry per
// command or control the class turns into a recorded VBScript line, with the flags and
// argument type words the recorder walks. Tables are constant data; any thread may read.
#pragma once

#include <cstdint>

namespace ui {

class MacroRecorder;
struct MacroMapEntry;
struct MacroFetch;
struct MacroValue;

// Entry flags.
enum : std::uint32_t {
    MMF_NO_REPEAT = 0x1,
    MMF_REPLACE_SAME_HEAD = 0x2,
    MMF_ASSIGN = 0x4,
    MMF_CALL_RHS = 0x8,
    MMF_RANGE = 0x10,
    MMF_BEFORE = 0x20,
    MMF_SETPARAM = 0x40,
    MMF_OBJECT = 0x80,
    MMF_LAST_OBJECT = 0x100,
    MMF_CURRENT_OBJECT = 0x200,
    MMF_PROPERTY = 0x400,
    MMF_IMMEDIATE = 0x800,
    MMF_ALWAYS = 0x1000,
    MMF_NAMED_OBJECT = 0x4000,
    MMF_SELF = 0x8000,
    MMF_STORE_NAME = 0x10000,
    MMF_INDEXED = 0x20000,
    MMF_RHS_LAST_OBJECT = 0x40000,
    MMF_RAW = 0x80000,
    MMF_NAMED_SETPARAM = 0x100000,
};

// Argument type words: low nibble the size of one value; the code that picks the text
// form is the word masked with MMT_CODE_MASK.
enum : std::uint32_t {
    MMT_SIZE_MASK = 0xF,
    MMT_POINTER = 0x40,      // the source is the value's address
    MMT_INDIRECT = 0x80,     // follow the pointer held at the source, then add `extra`
    MMT_CONTROL = 0x200,     // a control of the owner window
    MMT_STRING_OBJECT = 0x1000,
    MMT_BARE = 0x2000,       // text written without quotes
    MMT_SELF_NAME = 0x4000,  // with MMT_OBJECT_NAME: this object's own variable
    MMT_CODE_MASK = 0xFF0F7F,

    MMT_NONE = 0x00,
    MMT_U8 = 0x01,
    MMT_U16 = 0x02,
    MMT_U32 = 0x04,
    MMT_I16 = 0x12,
    MMT_I32 = 0x14,
    MMT_F32 = 0x24,
    MMT_F64 = 0x28,
    MMT_PCHAR = 0x41,
    MMT_PU16 = 0x42,
    MMT_PI32 = 0x44,
    MMT_PI32B = 0x54,
    MMT_PTEXT = 0x51,
    MMT_PF32 = 0x64,
    MMT_PF64 = 0x68,
    MMT_VAR_NAME = 0x100,
    MMT_BOOL = 0x114,
    MMT_BOOL2 = 0x154,
    MMT_OBJECT_NAME = 0x400,
    MMT_TABLE = 0x800,
    MMT_LIST_TEXT = 0x10251,
    MMT_COMBO_DATA = 0x20204,
    MMT_COMBO_TEXT = 0x20251,
    MMT_CHECK = 0x30314,
    MMT_EDIT_U16 = 0x40202,
    MMT_EDIT_UINT = 0x40214,
    MMT_EDIT_DOUBLE = 0x40228,
    MMT_EDIT_TEXT = 0x40251,
    MMT_SPIN_POS = 0x50214,
    MMT_TRACKBAR_POS = 0x60214,
    MMT_ENUM = 0x100014,
    MMT_COMBO_ENUM = 0x120214,

    MMT_END = 0xFFFFFFFF, // valueType of the entry that ends a table
};

// Fetches argument `fetch.argNumber` of an entry into out; TRUE when it cannot be fetched
// (the argument is then left out of the line). May set fetch.outType and fetch.argCount.
using MacroArgProvider = bool (*)(MacroRecorder& owner, MacroFetch& fetch, MacroValue& out);
// TRUE skips the entry for this command.
using MacroSkipTest = bool (*)(MacroRecorder& owner, const MacroMapEntry& entry, std::uint32_t id, int entryNumber);

struct MacroMapEntry {
    std::uint32_t firstId = 0;
    // Last id of a range; 0xFFFF on the entry where a scan ends keeps it out of the base map.
    std::uint32_t lastId = 0;
    std::uint32_t valueType = MMT_NONE;
    std::int32_t argCount = 0;
    // Control id (0: the entry's own id), member offset in the owner, or the immediate value.
    std::intptr_t source = 0;
    // With several control arguments: one control id per argument. With MMF_IMMEDIATE and
    // MMT_POINTER: the value's address (immediate text).
    const void* sourcePointer = nullptr;
    // Offset added after following a pointer (MMT_INDIRECT).
    std::intptr_t extra = 0;
    // Enumeration whose member names stand for the values (MMT_ENUM, MMT_COMBO_ENUM).
    const char* enumName = nullptr;
    MacroArgProvider argumentProvider = nullptr;
    const char* methodName = nullptr;
    // printf format applied to the fetched values; appended as a comment.
    const char* helpText = nullptr;
    std::int32_t index = 0;
    std::int32_t nameIndex = 0;
    std::uint32_t flags = 0;
    const char* objectName = nullptr;
    MacroSkipTest skipTest = nullptr;
    const char* paramEnumName = nullptr;
};

// The entry that ends every table.
constexpr MacroMapEntry MacroMapEnd(std::uint32_t lastId = 0)
{
    MacroMapEntry e;
    e.lastId = lastId;
    e.valueType = MMT_END;
    return e;
}

struct MacroMap {
    const MacroMapEntry* entries; // ended by MacroMapEnd
    const MacroMap* base;         // the map itself (or null) at a root class
};

// One row of an object's argument table (MMT_TABLE): rows of one command follow each
// other, one per argument; a row with command id 0 ends the table.
enum : std::uint32_t {
    MAR_LAST_OBJECT = 0x80, // with MAR_VAR_NAME: the last object variable
    MAR_VAR_NAME = 0x100,   // the value is a variable name (VarNameFromIndex(value))
    MAR_WORD = 0x800,       // the value is the word itself (MMT_POINTER: the pointer)
    MAR_NAME_SLOT = 0x4000, // the value is the object's variable in slot `value`
};

struct MacroArgRow {
    std::uint32_t commandId = 0;
    std::uint32_t unused = 0;
    std::uint32_t type = MMT_NONE;
    std::intptr_t value = 0;
    std::intptr_t extra = 0;
    std::uint32_t rowFlags = 0;
    const void* pointer = nullptr; // MAR_WORD with MMT_POINTER
    const char* enumName = nullptr; // MMT_ENUM rows
};

} // namespace ui
