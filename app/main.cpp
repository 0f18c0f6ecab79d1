// Entry point of the lumetra program.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Lumetra/32");
    QApplication::setOrganizationName("Quillan");
    QMainWindow window;
    window.setWindowTitle("Lumetra/32");
    window.resize(1024, 768);
    window.show();
    return app.exec();
}
