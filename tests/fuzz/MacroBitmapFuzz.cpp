// Feeds arbitrary bytes as a macro button's bitmap file, loaded and scaled to
// the button's picture as the toolbar and the set-up dialog load it.
#include "app/mainframe/MacroButtonSetupDlg.h"
#include "tests/fuzz/FuzzEnv.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        lumetra::fuzz::Init(lumetra::fuzz::App::Widgets);
        return true;
    }();
    (void)ready;
    const QString path = lumetra::fuzz::WriteInput(QStringLiteral("button.bmp"), data, size);
    (void)app::LoadMacroButtonBitmap(0, path);
    return 0;
}
