// Wavelore: starts the application object and runs the event loop.
#include <QApplication>

#include "gui/app/AppSettings.h"
#include "gui/app/CWaveloreApp.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QCoreApplication::setOrganizationName(kSettingsOrganisation);
    QCoreApplication::setApplicationName(kSettingsApplication);
    CWaveloreApp app;
    if (!app.InitInstance(QCoreApplication::arguments())) return 1;
    const int rc = qapp.exec();
    app.ExitInstance();
    return rc;
}
