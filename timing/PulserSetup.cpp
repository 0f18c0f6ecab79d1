/*
 * Each opener builds its model's sheet on the stack and runs it modally, so the call returns once
 * the sheet is closed; OpenPulserSetup picks the opener from the type code.
 */
#include "timing/PulserSetup.h"

#include "libs/qvtg/TgParams.h"
#include "platform/framework/docview/WinApp.h"
#include "timing/Dg535Sheet.h"
#include "timing/KestraSheet.h"
#include "timing/StrobixSheet.h"
#include "timing/VantorSheet.h"

namespace timing {

void OpenVantorSetup()
{
    CVantorSheet sheet(QStringLiteral("Vantor"), nullptr, 0);
    sheet.DoModal();
}

void OpenStrobixSetup()
{
    CStrobixSheet sheet(QStringLiteral("Strobix"), nullptr, 0);
    sheet.DoModal();
}

void OpenKestraSetup()
{
    CKestraSheet sheet(QStringLiteral("Kestra"), nullptr, 0);
    sheet.DoModal();
}

void OpenDG535Setup()
{
    // Unlike the other three, which pass a null parent, this sheet gets the main window as its
    // parent.
    CDg535Sheet sheet(QStringLiteral("DG535"), fw::AfxGetMainWnd(), 0);
    sheet.DoModal();
}

void OpenPulserSetup(int32_t type)
{
    switch (type) {
    case SRS_DG535:
        OpenDG535Setup();
        break;
    case QV_VANTOR:
        OpenVantorSetup();
        break;
    case QV_STROBIX:
        OpenStrobixSetup();
        break;
    case QV_KESTRA:
        OpenKestraSetup();
        break;
    default:
        break;
    }
}

} // namespace timing
