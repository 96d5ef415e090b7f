#pragma once

// The pieces of the sidebar that neighbouring subsystems provide, each with
// the stand-in it uses until they arrive.

#include <QString>

#include <functional>

class AppContainer;
class ScreenHost;
class QVBoxLayout;
class QWidget;

struct SidebarSeams {
    // The mute-all-privates tile at the end of the "MENSAJES PRIVADOS" header.
    std::function<QWidget *(AppContainer &container, QWidget *parent)> mutePrivatesTile;
    // The per-conversation notification sheet (the row's secondary gesture).
    std::function<void(ScreenHost &screen, const QString &name, bool isPrivate)> showConversationNotificationDialog;
    // The voice-rooms panel placed in the list; it calls `selected` with a room, a role and the announce flag.
    std::function<QWidget *(ScreenHost &screen, const QString &sessionNick,
                            std::function<void(const QString &room, const QString &role, bool announce)> selected)>
        voiceChannelsPanel;
    // Entering a voice room chosen in that panel.
    std::function<void(ScreenHost &screen, const QString &room, const QString &role, bool announce)> enterVoiceRoom;
};

// The container's seams; unset entries fall back to the stand-ins below.
SidebarSeams &sidebarSeamsProvider(AppContainer &container);

// "ON"/"OFF" over the ignore-all-privates switch.
QWidget *mutePrivatesTileStandIn(AppContainer &container, QWidget *parent);
// A bottom sheet holding only the archive item (privates); channels get "Función no disponible todavía".
void conversationNotificationDialogStandIn(ScreenHost &screen, const QString &name, bool isPrivate);

// An empty bottom sheet on the theme's surface, its column to fill.
QWidget *sidebarStandInSheet(AppContainer &container, const QString &objectName, QVBoxLayout *&column);

// The archive item of a private's notification sheet.
struct ArchiveItemTexts {
    QString icon;
    QString title;
    QString subtitle;
};
ArchiveItemTexts archivePrivateItemTexts(bool archived);
// The item as a button; a click toggles the archive and runs `done`.
QWidget *archivePrivateItem(AppContainer &container, const QString &name, std::function<void()> done,
                            QWidget *parent);
