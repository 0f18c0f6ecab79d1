// The language's built-in functions and constants: one table each, which the
// binder reads to resolve names, the interpreter to call, and the globals type
// library (for keyword colouring) is generated from. Immutable; any thread reads.
#pragma once

#include "platform/com/TypeLib.h"
#include "platform/com/Variant.h"

#include <QString>
#include <span>

namespace vbs {

class VbsInterpreter;

using BuiltinFn = com::Variant (*)(VbsInterpreter& in, std::span<com::Variant> args);

struct Builtin
{
    const char* name;
    int minArgs;
    int maxArgs;
    BuiltinFn fn;
};

struct BuiltinConstant
{
    const char* name;
    com::Variant (*value)();
};

std::span<const Builtin> Builtins();
std::span<const BuiltinConstant> BuiltinConstants();
// Index in Builtins() of a name (any case), -1 when none.
int FindBuiltin(const QString& name);
// Index in BuiltinConstants(), -1 when none.
int FindBuiltinConstant(const QString& name);

// The language's globals library ("GlobalObj": constants as read-only
// properties, functions as methods), registered under LIBID_VBScriptGlobals.
const com::TypeLib& GlobalsTypeLib();

} // namespace vbs
