#include "drivers/vmm/CardThread.h"

#include "drivers/vmm/Machine.h"

namespace vmm {

void CardThread::Stop()
{
    if (!thread_.joinable()) return;
    thread_.request_stop();
    {
        std::lock_guard lock(m_.mu);
        m_.cardCv.notify_all();
    }
    thread_.join();
}

} // namespace vmm
