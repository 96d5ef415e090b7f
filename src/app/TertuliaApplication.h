#pragma once

#include <QApplication>

// The application object: an exception that escapes a slot or an event
// handler is logged with what is known of where it came from, and the event
// loop keeps running.
class TertuliaApplication : public QApplication
{
    Q_OBJECT
public:
    TertuliaApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // Installs the Qt message handler that passes messages on to the default
    // report and logs them.
    static void installMessageHandler();
};
