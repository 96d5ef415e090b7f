#pragma once

#include "services/IncomingMessageDecision.h"

#include <QFrame>

#include <functional>

class QPushButton;

// Asks before joining a call: "<nick> te invita a una videollamada" with
// "Unirse" (joins with the microphone off) and "Ahora no".
class CallInvitationPrompt final : public QFrame
{
    Q_OBJECT
public:
    CallInvitationPrompt(const CallInvitation &invitation, CallInvitationHandler &handler, std::function<void()> close,
                         QWidget *parent = nullptr);
    QPushButton *joinButton() const { return m_join; }
    QPushButton *notNowButton() const { return m_notNow; }

    static QString questionFor(const CallInvitation &invitation);

private:
    QPushButton *m_join;
    QPushButton *m_notNow;
};

// Shows the prompt as a bottom sheet of `where`'s window.
void offerCallInvitation(QWidget *where, const CallInvitation &invitation, CallInvitationHandler &handler);
