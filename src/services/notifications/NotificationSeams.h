#pragma once

#include "services/IncomingMessageDecision.h"

#include <QString>

#include <functional>
#include <memory>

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

// The login side's nick identification, as the incoming-message decision
// asks for it; the login screens implement it.
class NickIdentification
{
public:
    virtual ~NickIdentification() = default;
    virtual bool isNickServNotRegisteredNotice(const ChatMessage &message) const = 0;
    // Opened at the end of the frame after a not-registered notice.
    virtual void openIdentifyPromptFromNotice(QWidget *where) = 0;
    virtual bool identifyPending() const = 0;
    virtual void handleNickServiceReply(const ChatMessage &message) = 0;
    virtual bool nickIdentified() const = 0;
};
// Where the login installs it; screens read it on each message, so they may
// be made before the install. Empty: no notice is the service's, nothing is
// pending or identified, and the prompt is the screen's own dialog.
struct NickIdentificationSlot {
    std::unique_ptr<NickIdentification> identification;
};
NickIdentificationSlot &nickIdentificationProvider(AppContainer &container);

// The calls subsystem's join; the default logs that it is not there yet.
CallInvitationHandler &callInvitationHandlerProvider(AppContainer &container);
