// The program's help: a window over the help pages the program ships (share/help), opened
// at a topic by its number as the platform's help engine is (a command's topic is
// 0x10000 + its id, a window's 0x20000 + its template id), with its contents, Back and
// Forward, and a context-help mode in which the next click chooses the topic.
// User-interface thread only.
#pragma once

#include "platform/framework/base/Types.h"

#include <QPoint>
#include <QString>
#include <functional>

class QWidget;

namespace fw {

constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_INDEX = 0x0003;
constexpr UINT HELP_HELPONHELP = 0x0004;
constexpr UINT HELP_FINDER = 0x000B;
constexpr DWORD HID_BASE_COMMAND = 0x10000;
constexpr DWORD HID_BASE_RESOURCE = 0x20000;

class HelpService
{
public:
    // Opens the help window: HELP_CONTEXT at the topic in data, HELP_FINDER and HELP_INDEX
    // at the contents, HELP_HELPONHELP at the page on using help. A topic no page
    // answers opens the contents; false then, and when no pages are found.
    static bool Show(DWORD data, UINT command = HELP_CONTEXT);
    // The page shown ("acquisition.html#cmd-32785"), empty while the window is closed.
    static QString CurrentPage();
    // True when a page answers the topic.
    static bool HasTopic(DWORD topic);
    static QWidget* Window();
    // The folder of the pages; by default the shipped share folder's "help".
    static void SetFolder(const QString& folder);
    static QString Folder();

    // Context help: the pointer becomes a question mark and the next click, instead of
    // acting, asks topicAt for the topic of the widget and point it lands on and shows it.
    // Escape or a topic of 0 leaves the mode without help.
    static void BeginContextHelp(std::function<DWORD(QWidget*, QPoint)> topicAt);
    static bool InContextHelp();
    static void EndContextHelp();
};

} // namespace fw
