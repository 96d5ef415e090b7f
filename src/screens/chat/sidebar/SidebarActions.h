#pragma once

// What the sidebar's rows and buttons do to the session and the notifiers.

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>

#include <optional>

class ScreenHost;
class ChatScreenState;
class Preferences;

inline const QString sidebarOrderKey = QStringLiteral("sidebar_channel_order");

void onSidebarRowTap(ScreenHost &screen, const QString &name);
void closeSidebarConversation(ScreenHost &screen, const QString &name);
void closeAllChannels(ScreenHost &screen);
void closeAllPrivates(ScreenHost &screen);
void onVoiceRoomSelected(ScreenHost &screen, const QString &room, const QString &role, bool announce);

// Reads the saved order into the screen's state (once per screen).
QCoro::Task<> loadSidebarOrder(ChatScreenState &state, Preferences &preferences);
// The drop of one row on another of the same section: new order in the state, written without waiting.
void applySidebarReorder(ChatScreenState &state, Preferences &preferences, const QString &dragged,
                         const QString &target, const QStringList &sectionNames);

// "Limpiar todos los favoritos" and its "Limpiar" button.
void confirmClearAllFavourites(ScreenHost &screen);
QCoro::Task<> clearAllFavouriteChannels(ScreenHost &screen);
