// Byte transfers over the head's serial channel.
#include "hardware/SerialChannel.h"

#include "platform/win32/Kernel.h"

namespace {

constexpr int32_t kBusy = 0x01, kReady = 0x02, kError = 0x04, kProtocol = 0x08;

// Polls the status register until done(status) or the time-out; between reads the
// thread sleeps 1 ms rather than spinning on the controller.
template <class Done>
int32_t PollStatus(ControllerFunctionTable* c, int32_t statusAddress, Done done)
{
    // The unsigned difference of ticks stays right when the counter wraps: from 0xFFFFFF00 to
    // 0x100 is 512 ms.
    const win32::DWORD start = win32::GetTickCount();
    for (;;) {
        const int32_t status = c->ReadRegister(c, statusAddress) & 0xFF;
        // The status is tested before the clock, so one read takes place in any case; after a
        // time-out the last status is returned and the caller must test its bits again.
        if (done(status) || win32::GetTickCount() - start >= kSccTimeoutMs) return status;
        win32::Sleep(1);
    }
}

} // namespace

int32_t SccWriteByte(int32_t dataAddress, int32_t statusAddress, uint8_t byte, int32_t* error,
                     ControllerFunctionTable* c)
{
    int32_t ignored = 0;
    if (!error) error = &ignored;
    if (!c) return 0;
    const int32_t status =
        PollStatus(c, statusAddress, [](int32_t s) { return !(s & kBusy) || (s & (kError | kProtocol)); });
    // An error bit ends the wait even while busy is set, so it is tested first; busy still set
    // further down means the time-out.
    if (status & kError) {
        *error = c->ReadRegister(c, dataAddress);
        return 0;
    }
    if (status & kProtocol) {
        *error = kSccProtocolError;
        return 0;
    }
    if (status & kBusy) {
        *error = kSccTimeout;
        return 0;
    }
    c->WriteRegister(c, dataAddress, byte);
    return 1;
}

int32_t SccReadByte(int32_t dataAddress, int32_t statusAddress, uint8_t* byte, int32_t* error,
                    ControllerFunctionTable* c)
{
    int32_t ignored = 0;
    if (!error) error = &ignored;
    if (!c) return 0;
    const int32_t status = PollStatus(c, statusAddress, [](int32_t s) { return (s & (kReady | kError | kProtocol)) != 0; });
    // Tested before ready, because with this bit set the data register holds the error code and
    // not a received byte.
    if (status & kError) {
        *error = c->ReadRegister(c, dataAddress);
        return 0;
    }
    if (status & kProtocol) {
        *error = kSccProtocolError;
        return 0;
    }
    if (status & kReady) {
        // The register is read even when byte is null.
        const int32_t value = c->ReadRegister(c, dataAddress);
        if (byte) *byte = static_cast<uint8_t>(value);
        return 1;
    }
    *error = kSccTimeout;
    return 0;
}
