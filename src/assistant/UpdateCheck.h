#pragma once

#include "core/StateNotifier.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppContainer;
class Clock;
class Http;

struct ReleaseInfo {
    QString currentVersion;
    QString latestVersion;   // the tag without its "v"s
    QString downloadUrl;     // the installer, else the release page
    QString notes;
    QString pageUrl;
    QDateTime publishedAt;
    bool directDownload = false;
    bool operator==(const ReleaseInfo &) const = default;
};

struct UpdateCheckState {
    bool isChecking = false;
    std::optional<ReleaseInfo> release;
    std::optional<QString> error;
    bool isDownloading = false;

    UpdateCheckState withoutRelease() const
    {
        UpdateCheckState s = *this;
        s.release.reset();
        return s;
    }
    bool operator==(const UpdateCheckState &) const = default;
};

// Reads the latest release of the application's repository. Stateless but
// for the time of the last request, which throttles automatic checks to
// one a day.
class ReleaseChecker
{
public:
    ReleaseChecker(Http &http, Clock &clock, QString releaseUrl, std::function<QString()> currentVersion);
    QCoro::Task<std::optional<ReleaseInfo>> fetchLatestRelease(bool force);

private:
    Http &m_http;
    Clock &m_clock;
    QString m_url;
    std::function<QString()> m_currentVersion;
    std::optional<qint64> m_lastCheckAt;
};

// Opens an address outside the application; false when it could not.
using OpenUrl = std::function<bool(const QUrl &)>;

class UpdateNotifier final : public StateNotifier<UpdateCheckState>
{
    Q_OBJECT
public:
    UpdateNotifier(Http &http, Clock &clock, QString releaseUrl, std::function<QString()> currentVersion,
                   OpenUrl open = {}, QObject *parent = nullptr);

    QCoro::Task<> checkForUpdates(bool force = false);
    QCoro::Task<> downloadUpdate();
    void dismiss() { setState(state().withoutRelease()); }

private:
    ReleaseChecker m_checker;
    OpenUrl m_open;
};

bool isNewerVersion(const QString &current, const QString &latest);
// The installer for this system (".tar.gz", then "linux"), only over https
// on the release page's host; none when nothing fits.
std::optional<QString> chooseInstaller(const QJsonArray &assets, const QUrl &page);
QString releaseAgeText(const QDateTime &publishedAt, const QDateTime &now);
QString currentAppVersion();
bool openReleaseLink(const ReleaseInfo &release, const OpenUrl &open);

// The app-wide notifier; its first check runs 5 s after the first read.
UpdateNotifier &updateCheckProvider(AppContainer &container);
