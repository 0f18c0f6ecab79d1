// Pixel data types (dataType) and data-file kinds (docType) of the type
// library, with the bytes of each pixel type. Plain constants, any thread.
#pragma once

#include "libs/common/IdClash.h"

#include <cstdint>
#include <string_view>

// X(name, value, bytes per pixel, help string). Only 1-7 are pixel types;
// the others have 0 bytes.
#define LUMETRA_DATATYPE_LIST(X)                                                                             \
    X(X_UNKNOWN, 0, 0, "")                                                                                   \
    X(X_SHORT, 1, 2, "16 bit Integer")                                                                       \
    X(X_LONG, 2, 4, "32 bit Integer")                                                                        \
    X(X_FLOAT, 3, 4, "32 bit Single Precision Floating Point")                                               \
    X(X_DOUBLE, 4, 8, "64 bit Double Precision Floating Point")                                              \
    X(X_BYTE, 5, 1, "8 bit")                                                                                 \
    X(X_UINT16, 6, 2, "16 bit unsigned")                                                                     \
    X(X_ULONG, 7, 4, "32 bit unsigned")                                                                      \
    X(X_LASTTYPE, 8, 0, "")                                                                                  \
    X(X_ENUM, 9, 0, "")                                                                                      \
    X(X_NODATATYPE, 10, 0, "")                                                                               \
    X(X_BOOL, 11, 0, "Boolean")

// X(name, value, help string). The enumeration's own help string is "Document type enumeration".
#define LUMETRA_DOCTYPE_LIST(X)                                                                              \
    X(dt_NONE, 0, "")                                                                                        \
    X(dt_KXD, 1, "Default KXD file format")                                                                  \
    X(dt_TIFF, 2, "Any TIFF including 16-bit")                                                               \
    X(dt_TIF8, 3, "8-bit TIFF files")                                                                        \
    X(dt_ASCII, 4, "ASCII file format")                                                                      \
    X(dt_NUMTYPES, 5, "")

enum dataType : int32_t
{
#define LUMETRA_DATATYPE_ENUM(name, value, bytes, help) name = value,
    LUMETRA_DATATYPE_LIST(LUMETRA_DATATYPE_ENUM)
#undef LUMETRA_DATATYPE_ENUM
};

enum docType : int32_t
{
#define LUMETRA_DOCTYPE_ENUM(name, value, help) name = value,
    LUMETRA_DOCTYPE_LIST(LUMETRA_DOCTYPE_ENUM)
#undef LUMETRA_DOCTYPE_ENUM
};

struct DataTypeInfo
{
    int32_t value;
    const char* name;
    int16_t bytesPerPixel;
    const char* help;
};

inline constexpr DataTypeInfo kDataTypes[] = {
#define LUMETRA_DATATYPE_INFO(name, value, bytes, help) {value, #name, bytes, help},
    LUMETRA_DATATYPE_LIST(LUMETRA_DATATYPE_INFO)
#undef LUMETRA_DATATYPE_INFO
};

struct DocTypeInfo
{
    int32_t value;
    const char* name;
    const char* help;
};

inline constexpr DocTypeInfo kDocTypes[] = {
#define LUMETRA_DOCTYPE_INFO(name, value, help) {value, #name, help},
    LUMETRA_DOCTYPE_LIST(LUMETRA_DOCTYPE_INFO)
#undef LUMETRA_DOCTYPE_INFO
};

// True for the seven pixel types 1-7.
constexpr bool IsPixelType(int32_t type)
{
    return type >= X_SHORT && type <= X_ULONG;
}

// Bytes of one pixel: 2, 4, 4, 8, 1, 2, 4 for types 1-7; 0 for any other value.
constexpr int16_t GetElementSize(int32_t type)
{
    for (const auto& entry : kDataTypes)
        if (entry.value == type) return entry.bytesPerPixel;
    return 0;
}

constexpr std::string_view DataTypeName(int32_t type)
{
    for (const auto& entry : kDataTypes)
        if (entry.value == type) return entry.name;
    return {};
}

constexpr std::string_view DocTypeName(int32_t type)
{
    for (const auto& entry : kDocTypes)
        if (entry.value == type) return entry.name;
    return {};
}

// One number, one type: a type given another's number fails the build of every file that
// includes this, naming both.
namespace type_ids {
#define LUMETRA_DATATYPE_NAMED(name, value, bytes, help) {#name, value},
#define LUMETRA_DOCTYPE_NAMED(name, value, help) {#name, value},
inline constexpr ids::Named kData[] = {LUMETRA_DATATYPE_LIST(LUMETRA_DATATYPE_NAMED)};
inline constexpr ids::Named kDoc[] = {LUMETRA_DOCTYPE_LIST(LUMETRA_DOCTYPE_NAMED)};
#undef LUMETRA_DATATYPE_NAMED
#undef LUMETRA_DOCTYPE_NAMED
struct a_data_type_number_is_taken_twice;
struct a_document_type_number_is_taken_twice;
static_assert(ids::Check<a_data_type_number_is_taken_twice, ids::FirstTaken(kData)>::ok);
static_assert(ids::Check<a_document_type_number_is_taken_twice, ids::FirstTaken(kDoc)>::ok);
} // namespace type_ids
