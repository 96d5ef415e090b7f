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

class AppContainer;
class ScreenHost;
class QWidget;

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
    // The GIF search: a chosen GIF's full-size address goes to `chosen`.
    std::function<QWidget *(ScreenHost &, std::function<void(const QString &url)> chosen)> gifPanel;
    // The send-gift panel.
    ConversationWidget giftPanel;

    ConversationAction showSongRequestDialog;
    ConversationAction showChannelGamesMenu;
    ConversationAction openNickStyleDialog;
    ConversationAction attachFromPicker;
    ConversationAction showChatStyleDialog;
    ConversationAction showVoiceMessageDialog;
    // The call menu's items (key, text) for the conversation, and its choice.
    std::function<QList<QPair<QString, QString>>(const QString &conversation)> buildCallMenuItems;
    std::function<void(ScreenHost &, const QString &conversation, const QString &choice)> onCallMenuChoice;
};

// The stand-ins' text.
inline const QString kNotAvailableYet = QStringLiteral("Función no disponible todavía");

ComposerSeams &composerSeamsProvider(AppContainer &container);
