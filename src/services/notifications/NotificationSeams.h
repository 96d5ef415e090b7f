#pragma once

#include "services/IncomingMessageDecision.h"

#include <QString>

#include <functional>

class AppContainer;
class ChatMessage;
class QWidget;

// The conversation tools the notification sheet reaches; their subsystems
// fill them in. Each default says the feature is not there yet.
struct ConversationTools {
    std::function<void(QWidget *where, const QString &channel)> openChannelInsights;
    std::function<void(QWidget *where, const QString &channel)> openModerationTemplates;
    std::function<bool(const QString &nick)> isArchived;
    std::function<void(QWidget *where, const QString &nick)> archivePrivateConversation;
    std::function<void(QWidget *where)> showRecoverNickDialog;
};
ConversationTools &conversationToolsProvider(AppContainer &container);

// The login side's identify functions, as the decision asks for them.
struct NickIdentifyFunctions {
    std::function<bool(const ChatMessage &)> isNickServNotRegisteredNotice;
    // Opened at the end of the frame after a not-registered notice.
    std::function<void(QWidget *where)> openIdentifyPromptFromNotice;
    std::function<bool()> identifyPending;
    std::function<void(const ChatMessage &)> handleNickServiceReply;
    std::function<bool()> nickIdentified;
};
NickIdentifyFunctions &nickIdentifyFunctionsProvider(AppContainer &container);

// The calls subsystem's join; the default logs that it is not there yet.
CallInvitationHandler &callInvitationHandlerProvider(AppContainer &container);
