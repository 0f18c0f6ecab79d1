// Main of the test programs that drive widgets: a QApplication on the
// offscreen platform, created after the temporary folders are in place.
#include "tests/common/TestEnv.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <gmock/gmock.h>

namespace {

QtMessageHandler g_next = nullptr;

// A dialog that refuses a second control of one id fails the test that opened it.
void FailOnRefusedControl(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtCriticalMsg && text.contains(QLatin1String("the second control is refused")))
        ADD_FAILURE() << text.toStdString();
    if (g_next)
        g_next(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

} // namespace

int main(int argc, char** argv)
{
    lumetra::test::InitTestEnvironment();
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleMock(&argc, argv);
    g_next = qInstallMessageHandler(FailOnRefusedControl);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
