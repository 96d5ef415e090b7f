#pragma once

#include <QHash>
#include <QString>

#include <functional>

class AppContainer;
class ScreenHost;
class QWidget;

// The places of the chat screen other subsystems fill. A factory builds the
// widget when the screen lays itself out; an unset factory gets the screen's
// stand-in. The screen owns what a factory returns.
struct ChatScreenSlots {
    using Factory = std::function<QWidget *(ScreenHost &screen)>;
    Factory sidebarList;    // the conversation list of the left panel
    Factory centreColumn;   // message list and composer
    Factory userList;       // the current channel's users
    Factory radioView;      // under the sidebar and the user list
    Factory voiceRooms;     // under the sidebar
    Factory ownProfileButton; // the top bar's own avatar (stand-in: the nick's initial)
    // The sidebar's radio buttons "Peticiones" and "Sesiones Privadas con Dj Orfeo".
    std::function<void(ScreenHost &screen)> songRequests;
    std::function<void(ScreenHost &screen)> djSessions;
    // The login screen (home of the window, and the chat screen's logged-out face).
    std::function<QWidget *(AppContainer &container)> loginScreen;
};

ChatScreenSlots &chatScreenSlotsProvider(AppContainer &container);

// Actions bound to the main menu's keys and to the shortcuts' names. A key
// without an action gets the screen's own behaviour where it has one, else
// "Función no disponible todavía".
//
// Menu keys: favoritos, tema, profile, voice, cau, services, advanced, server,
// settings, cache, export, staff_admin, ircop, festive_admin, credits, exit.
// Shortcut names: search, searchAgain, newChannel, closeConversation,
// preferences, export, channelList, help, contacts, seasonRanking, quickSwitcher.
struct ChatScreenActions {
    using Action = std::function<void(ScreenHost &screen)>;
    QHash<QString, Action> menu;
    QHash<QString, Action> shortcuts;
};

ChatScreenActions &chatScreenActionsProvider(AppContainer &container);
