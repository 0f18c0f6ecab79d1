/*
 * Looks for an ISA card by applying the other listed ports in turn until one answers, then goes
 * back to the first port and words the outcome for the user.
 */
#include "hardware/InterfaceProbe.h"

#include <cstdio>

namespace hw {

namespace {

constexpr int32_t kIsaInterface = 2;

std::string Address(int32_t port)
{
    char text[32];
    // Port 768 becomes "300 H".
    std::snprintf(text, sizeof text, "%X H", unsigned(port));
    return text;
}

} // namespace

std::string DescribeInterfaceFault(ControllerFunctionTable* c)
{
    int32_t iface = 0;
    if (!c || c->GetParam(c, ostrel::EXP_INTERFACE_CARD, &iface) != 1 || iface != kIsaInterface) return {};
    ParamInfo info{};
    if (!c->GetParamInfo(c, ostrel::EXP_IO_ADDRESS1, &info) || info.count < 1) return {};
    // Kept before the search, which overwrites the controller's address.
    const int32_t tried = c->GetIoAddress(c);
    if (c->ApplyInterface(c)) return {};
    int32_t found = 0;
    std::string others;
    // A non-zero found ends the loop, so the first port that answers wins.
    for (int32_t i = 0; i < info.count && !found; ++i) {
        int32_t port = 0;
        if (!c->GetEnumValue(c, ostrel::EXP_IO_ADDRESS1, i, &port) || port == tried) continue;
        if (c->SetIoAddress(c, port) && c->ApplyInterface(c)) found = port;
    }
    // The search leaves the controller at the last port it tried, so the old one is set and
    // applied again.
    c->SetIoAddress(c, tried);
    c->ApplyInterface(c);
    const std::string none =
        "No interface card answers at I/O address " + Address(tried) + " of the ISA interface";
    if (!found) return none + ", nor at any other address the interface offers.";
    return none + "; the ISA card found answers at " + Address(found) + ". Choose " + Address(found) +
           " as the I/O address on the Interface page of Setup > Hardware.";
}

} // namespace hw
