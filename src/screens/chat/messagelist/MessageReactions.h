#pragma once

// Choosing a reaction for a shown message: the quick reaction sheet and the
// path that hands the chosen message (never a guess) to the session.

#include "irc/ChatMessage.h"
#include "irc/IRCService.h"

#include <functional>

class AppContainer;
class QWidget;

using ReactToMessage = std::function<void(const ChatMessage &message, const QString &emoji)>;

// Where a chosen reaction goes once its record is found: set at start-up to
// the session's toggle; the chat screen reads it at each choice.
struct MessageReactionHook {
    IRCService::ReactionToggle toggle;
};
MessageReactionHook &messageReactionHookProvider(AppContainer &container);

// Binds the hook to IRCService::toggleReaction and gives the session the
// shortcode names of reaction emoji.
void installMessageReactions(AppContainer &container);

// The list's `react` callback over the session: reactToMessage finds the
// record and `toggle` (the operations' toggleReaction) gets its id.
ReactToMessage reactThroughSession(IRCService &service, IRCService::ReactionToggle toggle);

// The quick reaction sheet over `anchor`'s window; the content widget, or
// null without a window. A choice logs, reacts and closes the sheet.
QWidget *showReactionPicker(QWidget *anchor, const ChatMessage &message, ReactToMessage react, bool reduceMotion = false);
