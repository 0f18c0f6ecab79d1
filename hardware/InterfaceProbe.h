// Why a controller cannot reach its interface card, told in the user's terms.
#pragma once

#include "libs/ostrel/OstrelApi.h"

#include <string>

namespace hw {

// For a controller on the ISA interface whose card does not answer at the I/O address
// it is set to: the address tried, and the address of the interface's list at which a
// card answers (each is tried in turn; the controller is left set as it was). Empty
// when the controller is on another interface or its card answers.
std::string DescribeInterfaceFault(ControllerFunctionTable* c);

} // namespace hw
