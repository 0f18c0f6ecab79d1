// A simulated card's data thread. Stopping wakes it from the machine's card
// wait (under the machine's lock, so the wake-up is not lost) and joins it.
#pragma once

#include <functional>
#include <stop_token>
#include <thread>

namespace vmm {

class Machine;

class CardThread
{
public:
    explicit CardThread(Machine& machine) : m_(machine) {}
    ~CardThread() { Stop(); }
    void Start(std::function<void(std::stop_token)> body) { thread_ = std::jthread(std::move(body)); }
    void Stop();

private:
    Machine& m_;
    std::jthread thread_;
};

} // namespace vmm
