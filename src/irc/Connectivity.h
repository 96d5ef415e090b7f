#pragma once

#include <QObject>
#include <QStringList>

// Where the session hears about network changes. Each report is the list of
// connectivity kinds now in use ("wifi", "ethernet", "mobile", "bluetooth",
// "other"), or only "none" when there is no network.
class ConnectivitySource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // False when this platform cannot report changes at all.
    virtual bool isAvailable() const = 0;

Q_SIGNALS:
    void changed(const QStringList &kinds);
};

// The platform's reports through QNetworkInformation; one per process.
// Unavailable when no backend loads.
ConnectivitySource &systemConnectivity();
