#pragma once

#include "services/SoundPlayer.h"

#include <QString>

#include <functional>
#include <memory>

class AppContainer;

// The platform's click and alert sounds.
class SystemSounds
{
public:
    virtual ~SystemSounds() = default;
    virtual void playClick() = 0;
    virtual void playAlert() = 0;
};

// The freedesktop sound theme's "message" (click) and "bell" (alert) through
// the same QtMultimedia path as the application's own sounds. Without an
// audio output (or without the theme's files) nothing plays, logged once.
class ThemeSystemSounds final : public SystemSounds
{
public:
    static inline const QString themeFolder = QStringLiteral("/usr/share/sounds/freedesktop/stereo");

    ThemeSystemSounds(AudioPlayerFactory makePlayer, std::function<bool()> audioOutputPresent,
                      QString folder = themeFolder);
    ~ThemeSystemSounds() override;
    void playClick() override;
    void playAlert() override;

private:
    void playFile(const QString &name, std::shared_ptr<AudioPlayer> &player);

    AudioPlayerFactory m_makePlayer;
    std::function<bool()> m_audioOutputPresent;
    QString m_folder;
    std::shared_ptr<AudioPlayer> m_click;
    std::shared_ptr<AudioPlayer> m_alert;
    bool m_reported = false;
};

SystemSounds &systemSoundsProvider(AppContainer &container);
