// The start-up benchmark's baseline: the smallest Qt Widgets program of the same
// kind, one QMainWindow with a label, reporting its first frame as kelvio's
// --startup-probe does (it always reports, then quits).

#include "startup/startup_probe.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char **argv)
{
    StartupProbe &probe = StartupProbe::marks();
    probe.start();
    QApplication application(argc, argv);
    probe.mark("qt-application");
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Hello"), &window));
    window.resize(1100, 720);
    window.show();
    probe.mark("first-page");
    probe.watchFirstFrame(&window);
    return QApplication::exec();
}
