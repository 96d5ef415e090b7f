#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppContainer;
class QPushButton;
class QVBoxLayout;

// The channel a station's listeners meet in, when it has one.
std::optional<QString> stationChannelFor(const QString &stationName);
// The three lines of a shared song, in one message.
QString shareNowPlayingText(const QString &stationName, const QString &song, const std::optional<QString> &channel);
// Sends the freshest song to `target`; throws std::runtime_error when it can't.
QCoro::Task<> shareNowPlaying(AppContainer &container, QString target, QString stationName, QString song,
                              std::optional<QString> channel);

// The profile's own-profile radio block: what plays and a button to share it.
class ProfileRadioSection : public QWidget
{
    Q_OBJECT
public:
    ProfileRadioSection(AppContainer &container, QString profileNick, QWidget *parent = nullptr);
    QPushButton *shareButton() const { return m_share; }
    static bool isOwnProfile(AppContainer &container, const QString &profileNick);

Q_SIGNALS:
    // The song went out; the profile dialog closes.
    void shared();

private:
    void rebuild();

    AppContainer &m_c;
    QString m_nick;
    QVBoxLayout *m_layout = nullptr;
    QPushButton *m_share = nullptr;
};

// The song-request invitation, on the own profile and the radio bot's. The
// radio channel's social layer places its request dialog in `openSongRequest`.
class ProfileRadioCard : public QWidget
{
    Q_OBJECT
public:
    ProfileRadioCard(AppContainer &container, const QString &profileNick, QWidget *parent = nullptr);
    static inline std::function<void(QWidget *anchor, const QString &channel)> openSongRequest;
};

// A titled block of the profile dialog (the profile screen brings its own).
QWidget *profileSectionCard(const QString &title, QWidget *content, QWidget *parent = nullptr);
