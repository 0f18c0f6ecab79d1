/*
 * Opens one of two modal dialogs over the sheet; any mode but 0 gets the sequence dialog, and a
 * null sheet opens nothing.
 */
#include "timing/GatingSetup.h"

#include "timing/ContPulseSetup.h"
#include "timing/GenSheet.h"
#include "timing/PulseSeqSetup.h"

namespace timing {

void RunGatingSetup(CTGGenSheet* sheet, std::int16_t pulsingMode)
{
    if (!sheet) return;
    if (pulsingMode == 0) {
        CTGGenContPulseSetup dialog(sheet);
        dialog.DoModal();
    } else {
        CTGGenPulseSeqSetup dialog(sheet);
        dialog.DoModal();
    }
}

} // namespace timing
