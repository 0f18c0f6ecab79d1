// Page for the video intensified controller types (11 and 4). The sheet makes
// and destroys it with its other pages but never adds it: the controller page
// serves these types.
#pragma once

#include "ui/QVPropPage.h"

class CpsHwSetup;

class CppHWSetControllerIvora : public ui::CQVPropPage {
public:
    CppHWSetControllerIvora();

    fw::BOOL OnInitDialog() override;
    fw::BOOL OnSetActive() override;

protected:
    void CreateControls() override;
    fw::BOOL OnCommand(fw::WPARAM wParam, fw::LPARAM lParam) override;

private:
    CpsHwSetup* Sheet() const;
    void ShowIvoraControls();
    void CheckIvoraControls();
};
