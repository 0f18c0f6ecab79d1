// The spin buttons of a dialog's range edits: a relative step moves its edit's value within
// the coupled bounds (a start from 1 to its end, an end from its start to the size).
// User-interface thread only.
#pragma once

#include "platform/framework/dialogs/Dialog.h"

#include <cstdint>

struct RangeSpin
{
    fw::UINT spin;
    uint32_t* value;
    const uint32_t* other; // the end of a start, the start of an end
    bool start;
    int32_t size;
};

// True when lParam is one of the spins: its value was stepped and the spin set back to 0.
bool StepRangeSpin(fw::CDialog& dialog, fw::LPARAM lParam, const RangeSpin* spins, int count);
// Adds a relative spin button for id to the row of its edit.
QWidget* MakeRangeSpin(fw::CDialog& dialog, fw::UINT id, QWidget* parent);
