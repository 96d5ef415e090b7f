#pragma once

// What the composer takes from subsystems built elsewhere: the picker and
// media panels, the header and banner of the channels, and the actions of
// radio, games, calls, nick styles, chat style and the file picker. Each
// default is a stand-in that says "Función no disponible todavía" (or shows
// a small panel); the owners replace them at start-up.

#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

class AppContainer;
class ScreenHost;
class QWidget;

// The composer's media: the GIF search, the file attach and the voice message.
class ComposerMedia
{
public:
    virtual ~ComposerMedia() = default;
    // A chosen GIF's full-size address goes to `chosen`.
    virtual QWidget *gifPanel(ScreenHost &screen, std::function<void(const QString &url)> chosen) = 0;
    virtual void attachFromPicker(ScreenHost &screen, const QString &conversation) = 0;
    virtual void showVoiceMessageDialog(ScreenHost &screen, const QString &conversation) = 0;
};

// The call menu's items (key, text) for the conversation, and its choice.
class ComposerCallMenu
{
public:
    virtual ~ComposerCallMenu() = default;
    virtual QList<QPair<QString, QString>> buildCallMenuItems(const QString &conversation) const = 0;
    virtual void onCallMenuChoice(ScreenHost &screen, const QString &conversation, const QString &choice) = 0;
};

// The games' entries: the channel's games menu and the send-gift panel.
class ComposerGames
{
public:
    virtual ~ComposerGames() = default;
    virtual void showChannelGamesMenu(ScreenHost &screen, const QString &conversation) = 0;
    virtual QWidget *giftPanel(ScreenHost &screen, const QString &conversation) = 0;
};

struct ComposerSeams {
    using ConversationAction = std::function<void(ScreenHost &screen, const QString &conversation)>;
    using ConversationWidget = std::function<QWidget *(ScreenHost &screen, const QString &conversation)>;

    // The first item of the column (the update banner); null for none.
    std::function<QWidget *(ScreenHost &)> columnBanner;
    // The conversation header over the list ("topic" region).
    ConversationWidget conversationHeader;
    // The channel's welcome banner; null for none.
    ConversationWidget welcomeBanner;
    // The emoji picker: a chosen shortcode goes to `picked`, its close button to `closed`.
    std::function<QWidget *(ScreenHost &, std::function<void(const QString &shortcode)> picked,
                            std::function<void()> closed)>
        emojiPanel;
    std::unique_ptr<ComposerMedia> media;
    std::unique_ptr<ComposerCallMenu> callMenu;
    std::unique_ptr<ComposerGames> games;

    ConversationAction showSongRequestDialog;
    ConversationAction openNickStyleDialog;
    ConversationAction showChatStyleDialog;
};

// The stand-ins' text.
inline const QString kNotAvailableYet = QStringLiteral("Función no disponible todavía");

ComposerSeams &composerSeamsProvider(AppContainer &container);
