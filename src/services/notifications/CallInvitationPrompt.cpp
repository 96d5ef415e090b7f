/*
 * Builds the question shown for a call invitation and puts it in a bottom sheet. The prompt knows
 * nothing of the sheet: it gets a close callback, which either button runs when set, while joining
 * goes through the handler.
 */
#include "services/notifications/CallInvitationPrompt.h"

#include "core/ui/OverlayHost.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

QString CallInvitationPrompt::questionFor(const CallInvitation &invitation)
{
    return invitation.sender +
           (invitation.voiceRoom ? QStringLiteral(" te invita a una audiollamada") : QStringLiteral(" te invita a una videollamada"));
}

CallInvitationPrompt::CallInvitationPrompt(const CallInvitation &invitation, CallInvitationHandler &handler,
                                           std::function<void()> close, QWidget *parent)
    : QFrame(parent), m_join(new QPushButton(QStringLiteral("Unirse"), this)),
      m_notNow(new QPushButton(QStringLiteral("Ahora no"), this))
{
    setObjectName(QStringLiteral("callInvitationPrompt"));
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    auto *question = new QLabel(questionFor(invitation), this);
    question->setObjectName(QStringLiteral("invitationQuestion"));
    question->setWordWrap(true);
    QFont f = question->font();
    f.setPixelSize(15);
    f.setBold(true);
    question->setFont(f);
    column->addWidget(question);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_notNow->setFlat(true);
    buttons->addWidget(m_notNow);
    buttons->addWidget(m_join);
    m_join->setDefault(true);
    column->addLayout(buttons);
    connect(m_notNow, &QPushButton::clicked, this, [close] {
        if (close)
            close();
    });
    // The invitation is copied, but the handler is held by reference and must outlive the prompt.
    // A link that yields no room joins nothing, yet the prompt still closes.
    connect(m_join, &QPushButton::clicked, this, [invitation, &handler, close] {
        const QString room = handler.parseVideoRoomLink(invitation.link);
        if (!room.isEmpty())
            handler.joinRoom(room, invitation.voiceRoom, false);
        if (close)
            close();
    });
}

void offerCallInvitation(QWidget *where, const CallInvitation &invitation, CallInvitationHandler &handler)
{
    OverlayHost *host = OverlayHost::of(where);
    if (!host)
        return;
    // The callback lives inside the prompt and may run much later; the guarded pointer turns null
    // if the host is destroyed first, and closing then does nothing.
    QPointer<OverlayHost> guard(host);
    host->showBottomSheet(new CallInvitationPrompt(invitation, handler, [guard] {
        if (guard)
            guard->closeBottomSheet();
    }));
}
