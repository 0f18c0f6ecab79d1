// Names of status codes for messages and logs.
#include "platform/com/HResult.h"

#include <cstdio>

namespace com {

// Turns a status code into text by a linear search of a static table, with a hexadecimal fallback,
// so every code gives a non-empty string. The macro builds both the value and its name from one
// identifier, so the two cannot drift apart.
std::string HResultName(HRESULT hr)
{
    static const struct
    {
        HRESULT hr;
        const char* name;
    } kNames[] = {
#define LUM_HR(x) {x, #x}
        LUM_HR(S_OK), LUM_HR(S_FALSE), LUM_HR(E_NOTIMPL), LUM_HR(E_NOINTERFACE), LUM_HR(E_POINTER),
        LUM_HR(E_ABORT), LUM_HR(E_FAIL), LUM_HR(E_UNEXPECTED), LUM_HR(E_ACCESSDENIED), LUM_HR(E_HANDLE),
        LUM_HR(E_OUTOFMEMORY), LUM_HR(E_INVALIDARG), LUM_HR(DISP_E_UNKNOWNINTERFACE),
        LUM_HR(DISP_E_MEMBERNOTFOUND), LUM_HR(DISP_E_PARAMNOTFOUND), LUM_HR(DISP_E_TYPEMISMATCH),
        LUM_HR(DISP_E_UNKNOWNNAME), LUM_HR(DISP_E_NONAMEDARGS), LUM_HR(DISP_E_BADVARTYPE),
        LUM_HR(DISP_E_EXCEPTION), LUM_HR(DISP_E_OVERFLOW), LUM_HR(DISP_E_BADINDEX), LUM_HR(DISP_E_ARRAYISLOCKED),
        LUM_HR(DISP_E_BADPARAMCOUNT), LUM_HR(DISP_E_PARAMNOTOPTIONAL), LUM_HR(DISP_E_NOTACOLLECTION),
        LUM_HR(DISP_E_DIVBYZERO), LUM_HR(TYPE_E_LIBNOTREGISTERED), LUM_HR(TYPE_E_ELEMENTNOTFOUND),
        LUM_HR(OLE_E_BLANK), LUM_HR(CLASS_E_NOAGGREGATION), LUM_HR(CLASS_E_CLASSNOTAVAILABLE), LUM_HR(REGDB_E_CLASSNOTREG),
        LUM_HR(CO_E_CLASSSTRING), LUM_HR(CO_E_SERVER_EXEC_FAILURE), LUM_HR(MEM_E_INVALID_SIZE),
        LUM_HR(RPC_E_DISCONNECTED), LUM_HR(RPC_E_SERVER_UNAVAILABLE), LUM_HR(RPC_E_TIMEOUT),
#undef LUM_HR
    };
    for (const auto& n : kNames)
        if (n.hr == hr)
            return n.name;
    // The fallback needs 10 characters and a terminator. The cast to unsigned matches %X, so a
    // negative code prints as its bit pattern, for example 0x80004005 for E_FAIL.
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
    return buf;
}

} // namespace com
