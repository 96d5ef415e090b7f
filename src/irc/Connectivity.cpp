/*
 * Turns the platform's network state into a list of kinds and sends it on each reported change.
 * Both backend signals lead to one handler, which reads the state afresh; nothing is sent at
 * construction.
 */
#include "irc/Connectivity.h"

#include <QCoreApplication>
#include <QNetworkInformation>

namespace {

class SystemConnectivity final : public ConnectivitySource
{
public:
    SystemConnectivity()
    {
        // Either early return leaves m_info null, so nothing is connected, report() never runs and
        // isAvailable() stays false.
        if (!QNetworkInformation::loadDefaultBackend())
            return;
        m_info = QNetworkInformation::instance();
        if (!m_info)
            return;
        connect(m_info, &QNetworkInformation::reachabilityChanged, this, &SystemConnectivity::report);
        connect(m_info, &QNetworkInformation::transportMediumChanged, this, &SystemConnectivity::report);
    }
    bool isAvailable() const override { return m_info != nullptr; }

private:
    void report()
    {
        QStringList kinds;
        // Tested before the medium, so "none" is sent alone. Unknown, local or site reachability
        // still reports a medium: Local over WiFi gives "wifi".
        if (m_info->reachability() == QNetworkInformation::Reachability::Disconnected) {
            kinds << QStringLiteral("none");
        } else {
            switch (m_info->transportMedium()) {
            case QNetworkInformation::TransportMedium::Ethernet: kinds << QStringLiteral("ethernet"); break;
            case QNetworkInformation::TransportMedium::WiFi: kinds << QStringLiteral("wifi"); break;
            case QNetworkInformation::TransportMedium::Cellular: kinds << QStringLiteral("mobile"); break;
            case QNetworkInformation::TransportMedium::Bluetooth: kinds << QStringLiteral("bluetooth"); break;
            default: kinds << QStringLiteral("other"); break;
            }
        }
        Q_EMIT changed(kinds);
    }

    // Not owned: Qt keeps the single instance.
    QNetworkInformation *m_info = nullptr;
};

} // namespace

// The first call attempts the backend load; later calls reuse its outcome, even a failed one.
ConnectivitySource &systemConnectivity()
{
    // Lives as long as the process, like the backend it listens to.
    static SystemConnectivity *source = new SystemConnectivity;
    return *source;
}
