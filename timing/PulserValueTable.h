// The words of the pulser value table (PulserValueTable.inc): how each stored value is
// written and where its default comes from. Shared by the settings load and the table's readers.
#pragma once

namespace timing::pulser_values {

enum class Form
{
    I16,
    I32,
    U32,
    F64,
    Text
};

enum class Default
{
    Constant,
    Library,
    Name,
    Bracket,
    PortAddress
};

} // namespace timing::pulser_values
