#pragma once

// Choosing a reaction for a shown message: the quick reaction sheet and the
// path that hands the chosen message (never a guess) to the session.

#include "irc/ChatMessage.h"
#include "irc/IRCService.h"

#include <functional>

class QWidget;

using ReactToMessage = std::function<void(const ChatMessage &message, const QString &emoji)>;

// The list's `react` callback over the session: reactToMessage finds the
// record and `toggle` (the operations' toggleReaction) gets its id.
ReactToMessage reactThroughSession(IRCService &service, IRCService::ReactionToggle toggle);

// The quick reaction sheet over `anchor`'s window; the content widget, or
// null without a window. A choice logs, reacts and closes the sheet.
QWidget *showReactionPicker(QWidget *anchor, const ChatMessage &message, ReactToMessage react, bool reduceMotion = false);
