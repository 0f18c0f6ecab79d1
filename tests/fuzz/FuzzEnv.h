// Shared set-up of the libFuzzer targets: a private configuration, data and
// temporary folder per process, boxes answered unseen, and the input written to
// a file where the program's reader takes a path.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

namespace lumetra::fuzz {

enum class App
{
    None,
    Core,
    Gui,
    Widgets
};

// Once per process: folders, suppressed message boxes and (when asked) the Qt
// application object the reader needs; on every call the log of boxes answered
// unseen is emptied. Answers the private root folder.
const QString& Init(App app = App::None);

// A file of the input's bytes in the private folder, rewritten each call.
QString WriteInput(const QString& name, const uint8_t* data, std::size_t size);

// Writes bytes to a path (seeds of other files a reader looks for).
void WriteFile(const QString& path, const uint8_t* data, std::size_t size);

} // namespace lumetra::fuzz
