// Range spin buttons; see RangeSpin.h.
#include "processing/RangeSpin.h"

#include "platform/framework/dialogs/Controls.h"

#include <algorithm>

// Matches the notifying control to its table row by widget address and adds its relative position
// to the row's value, clamped to the bounds.
bool StepRangeSpin(fw::CDialog& dialog, fw::LPARAM lParam, const RangeSpin* spins, int count)
{
    for (int i = 0; i < count; ++i) {
        const RangeSpin& r = spins[i];
        fw::CSpinStepper* spin = dialog.Stepper(r.spin);
        if (!spin || static_cast<QWidget*>(spin) != reinterpret_cast<QWidget*>(lParam)) continue;
        const int step = spin->GetPos32();
        // Back to zero, so the next position read is again a step and not a running total.
        spin->SetPos32(0);
        const int64_t low = r.start ? 1 : std::max<int64_t>(1, *r.other);
        // Signed 64-bit sums let a step go below zero: start 1 with step -1 gives 0, clamped to 1.
        const int64_t high = r.start ? std::max<int64_t>(1, *r.other) : std::max<int64_t>(1, r.size);
        *r.value = uint32_t(std::clamp<int64_t>(int64_t(*r.value) + step, low, std::max(low, high)));
        return true;
    }
    return false;
}

QWidget* MakeRangeSpin(fw::CDialog& dialog, fw::UINT id, QWidget* parent)
{
    auto* spin = new fw::CSpinStepper(parent);
    spin->SetRelative(true);
    return dialog.AddControl(id, spin);
}
