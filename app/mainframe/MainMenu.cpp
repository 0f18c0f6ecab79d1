// The main menu table and its builder.
#include "app/mainframe/MainMenu.h"

#include "platform/framework/docview/FrameWnd.h"
#include "ui/ProcessOperations.h"

#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <vector>

namespace {

using enum MenuRow;

// The menu with the processing operations' place marked; MainMenuTable() spells them out.
constexpr MainMenuEntry kMenu[] = {
    {Popup, 0, "&File"},
    {Item, 57601, "&Open...\tCtrl+O"},
    {Item, 57602, "&Close"},
    {Item, 57603, "&Save\tCtrl+S"},
    {Item, 57604, "Save &As..."},
    {Item, 32882, "Save A&ll"},
    {Separator, 0, nullptr},
    {Item, 32890, "F&ile Information..."},
    {Separator, 0, nullptr},
    {Item, 57607, "&Print...\tCtrl+P"},
    {Item, 57609, "Print Pre&view"},
    {Item, 57606, "P&rint Setup..."},
    {Separator, 0, nullptr},
    {Item, 57616, "Recent File"},
    {Separator, 0, nullptr},
    {Item, 57665, "E&xit"},
    {End, 0, nullptr},

    {Popup, 0, "&Edit"},
    {Item, 57635, "Cu&t\tCtrl+X"},
    {Item, 57634, "&Copy\tCtrl+C"},
    {Item, 57637, "&Paste\tCtrl+V"},
    {End, 0, nullptr},

    {Popup, 0, "&View"},
    {Popup, 0, "&Toolbars..."},
    {Item, 59392, "&Standard"},
    {Item, 882, "&Custom"},
    {End, 0, nullptr},
    {Item, 59393, "&Status Bar"},
    {Separator, 0, nullptr},
    {Item, 32849, "I&nfo"},
    {Separator, 0, nullptr},
    {Item, 32845, "A&xes"},
    {Item, 32855, "&Cross Sections"},
    {Popup, 0, "C&ursor"},
    {Item, 32847, "&None"},
    {Item, 32848, "&Small"},
    {Item, 32846, "&Large"},
    {End, 0, nullptr},
    {End, 0, nullptr},

    {Popup, 0, "&Acquisition"},
    {Item, 32778, "&Experiment Setup..."},
    {Item, 32989, "Avalan&che Gain Setup..."},
    {Separator, 0, nullptr},
    {Item, 32785, "&Acquire"},
    {Item, 32780, "&Focus"},
    {Item, 32871, "&Video Focus..."},
    {Item, 32781, "&Hardware LUT..."},
    {Item, 32777, "E&xposure / Intensity..."},
    {Item, 32888, "Read&out Time..."},
    {Separator, 0, nullptr},
    {Item, 32775, "Acquire &Background"},
    {Item, 32779, "Acquire F&lat Field"},
    {Separator, 0, nullptr},
    {Item, 32784, "Vi&deo"},
    {Item, 32961, "&Pulse Counter..."},
    {Separator, 0, nullptr},
    {Item, 32787, "&Stop Acquisition"},
    {Separator, 0, nullptr},
    {Item, 32788, "S&tart Storage"},
    {End, 0, nullptr},

    {Popup, 0, "&Display"},
    {Item, 32797, "&Layout..."},
    {Item, 32799, "&Palette..."},
    {Separator, 0, nullptr},
    {Item, 32769, "&Autoscale"},
    {Item, 32768, "Auto &5%-95%"},
    {Popup, 0, "&Zoom"},
    {Item, 32770, "Zoom &In"},
    {Item, 32771, "Zoom &Out"},
    {Item, 32886, "&UnZoom All"},
    {Item, 32943, "&Set 1:1 Zoom Factor"},
    {Item, 32872, "&Fixed Zoom Factor"},
    {End, 0, nullptr},
    {Item, 982, "&Colorbar"},
    {Item, 2440, "&Info Bar"},
    {Item, 842, "&Toolbar"},
    {End, 0, nullptr},

    {Popup, 0, "&Process"},
    {Operations, 0, nullptr},
    {Separator, 0, nullptr},
    {Item, 32964, "Set Process Defaults..."},
    {Separator, 0, nullptr},
    {Item, 32824, "&Cancel"},
    {End, 0, nullptr},

    {Popup, 0, "&Macro"},
    {Item, 32927, "&Record Macro"},
    {Item, 32931, "&Stop Recording"},
    {Item, 32975, "Use &Active Window"},
    {Separator, 0, nullptr},
    {Item, 32929, "Run &Macro"},
    {Item, 32804, "&Execute Macro..."},
    {Separator, 0, nullptr},
    {Item, 32983, "Map &Toolbar Buttons..."},
    {Separator, 0, nullptr},
    {Item, 1144, "Recent Macro"},
    {End, 0, nullptr},

    {Popup, 0, "&Setup"},
    {Item, 32841, "&Hardware..."},
    {Item, 32836, "&Blemish Removal Pattern..."},
    {Item, 32837, "&Detector Temperature..."},
    {Item, 32940, "&Virtual Chip..."},
    {Separator, 0, nullptr},
    {Item, 32876, "&Pulsers..."},
    {Separator, 0, nullptr},
    {Item, 32840, "&Environment..."},
    {Item, 32843, "&Custom Toolbar..."},
    {Popup, 0, "P&references..."},
    {Item, 32986, "&General..."},
    {Item, 32985, "&Strobix Gate Mode..."},
    {End, 0, nullptr},
    {Separator, 0, nullptr},
    {Popup, 0, "&Load Factory Defaults"},
    {Item, 32842, "From INI &File..."},
    {Item, 2427, "From &Controller..."},
    {End, 0, nullptr},
    {Separator, 0, nullptr},
    {Popup, 0, "Diagn&ostics"},
    {Item, 32839, "&TTL..."},
    {Item, 32889, "&Get/Set Parameter..."},
    {Item, 32895, "Controller &Registers..."},
    {Item, 32897, "&Versions..."},
    {Item, 32898, "&Manual Scan Patterns..."},
    {Item, 32875, "&DG535 / GPIB..."},
    {Item, 32939, "&Lumagate Test (Gen 2)..."},
    {Item, 32956, "&Strobix Temperature..."},
    {Item, 32958, "Strobix Get/Set &Parameter..."},
    {End, 0, nullptr},
    {End, 0, nullptr},

    {Popup, 0, "&Options"},
    {Item, 32815, "Save &Factory Defaults..."},
    {Separator, 0, nullptr},
    {Item, 32773, "&Calibrate Spectrograph..."},
    {Item, 981, "Calibration &Mode..."},
    {End, 0, nullptr},

    {Popup, 0, "&Window"},
    {Popup, 0, "&New"},
    {Item, 32863, "New &Graph"},
    {Item, 32864, "New &Image"},
    {Item, 32894, "New &3D Graph"},
    {End, 0, nullptr},
    {Item, 57650, "&Cascade"},
    {Item, 57649, "&Arrange Icons..."},
    {Item, 57651, "Tile &Horizontal"},
    {Item, 57652, "Tile &Vertical"},
    {Item, 32885, "Close A&ll"},
    {End, 0, nullptr},

    {Popup, 0, "&Help"},
    {Item, 57667, "&Contents"},
    {Item, 57670, "Help &on..."},
    {Item, 57669, "Conte&xt Help"},
    {Item, 57668, "&How to Use Help"},
    {Separator, 0, nullptr},
    {Item, 32802, "&About Lumetra ..."},
    {End, 0, nullptr},
};

constexpr AcceleratorEntry kAccelerators[] = {
    {"Ctrl+N", 57600},       {"Ctrl+O", 57601},         {"Ctrl+S", 57603},      {"Ctrl+P", 57607},
    {"Ctrl+Z", 57643},       {"Alt+Backspace", 57643},  {"Ctrl+X", 57635},      {"Shift+Del", 57635},
    {"Ctrl+C", 57634},       {"Ctrl+Ins", 57634},       {"Ctrl+V", 57637},      {"Shift+Ins", 57637},
    {"F6", 57680},           {"Shift+F6", 57681},       {"Shift+F1", 57669},    {"F1", 57670},
};

std::vector<MainMenuEntry> ExpandOperations()
{
    std::vector<MainMenuEntry> rows;
    for (const MainMenuEntry& row : kMenu) {
        if (row.kind != Operations) {
            rows.push_back(row);
            continue;
        }
        const procops::Operation* previous = nullptr;
        for (const procops::Operation& op : procops::Operations()) {
            if (previous && previous->group != op.group) rows.push_back({Separator, 0, nullptr});
            rows.push_back({Item, op.command, op.item});
            previous = &op;
        }
    }
    return rows;
}

// A node of the menu tree as the access-key search walks it.
struct Node
{
    QString text;
    uint32_t id = 0;
    std::vector<Node> children;
    bool popup = false;
};

std::vector<Node> BuildTree()
{
    std::vector<Node> roots;
    std::vector<Node*> stack;
    for (const MainMenuEntry& row : MainMenuTable()) {
        std::vector<Node>& level = stack.empty() ? roots : stack.back()->children;
        switch (row.kind) {
        case Popup:
            level.push_back({QString::fromLatin1(row.text), 0, {}, true});
            stack.push_back(&level.back());
            break;
        case End:
            stack.pop_back();
            break;
        case Item:
            level.push_back({QString::fromLatin1(row.text), row.id, {}, false});
            break;
        case Separator:
        case Operations:
            break;
        }
    }
    return roots;
}

} // namespace

std::span<const MainMenuEntry> MainMenuTable()
{
    static const std::vector<MainMenuEntry> rows = ExpandOperations();
    return rows;
}

void BuildMainMenu(fw::CFrameWnd& frame)
{
    QMenuBar* bar = frame.GetMenuBar();
    if (!bar) return;
    bar->clear();
    std::vector<QMenu*> stack;
    for (const MainMenuEntry& row : MainMenuTable()) {
        switch (row.kind) {
        case Popup: {
            const QString text = QString::fromLatin1(row.text);
            stack.push_back(stack.empty() ? frame.AddMenu(text) : stack.back()->addMenu(text));
            break;
        }
        case End:
            stack.pop_back();
            break;
        case Item:
            frame.AddCommandAction(stack.back(), row.id, QString::fromLatin1(row.text));
            break;
        case Separator:
            stack.back()->addSeparator();
            break;
        case Operations:
            break;
        }
    }
}

std::span<const AcceleratorEntry> MainAcceleratorTable() { return kAccelerators; }

void InstallMainAccelerators(fw::CFrameWnd& frame)
{
    QWidget* window = frame.GetSafeHwnd();
    if (!window) return;
    for (const AcceleratorEntry& row : kAccelerators) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(row.keys)), window);
        // The data windows are children of the frame: the keys work while any of them is active.
        shortcut->setContext(Qt::WindowShortcut);
        const uint32_t id = row.id;
        QObject::connect(shortcut, &QShortcut::activated, window, [&frame, id] {
            frame.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(static_cast<fw::WORD>(id), 0), 0);
        });
    }
}

QString MainMenuText(uint32_t id)
{
    for (const MainMenuEntry& row : MainMenuTable())
        if (row.kind == Item && row.id == id) return QString::fromLatin1(row.text);
    return {};
}

QChar AccessKeyOf(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return QChar();
}

uint32_t CommandForAccessKeys(const QString& keys)
{
    static const std::vector<Node> tree = BuildTree();
    const std::vector<Node>* level = &tree;
    for (qsizetype k = 0; k < keys.size(); ++k) {
        const QChar key = keys[k].toUpper();
        const Node* match = nullptr;
        for (const Node& node : *level)
            if (AccessKeyOf(node.text) == key) {
                match = &node;
                break;
            }
        if (!match) return 0;
        if (!match->popup) return k + 1 == keys.size() ? match->id : 0;
        level = &match->children;
    }
    return 0;
}
