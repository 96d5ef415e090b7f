#pragma once

#include "irc/ChatMessage.h"
#include "settings/ThemePalette.h"

#include <QFrame>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class AppContainer;

// What one answer of the nick service means for the user's nick.
enum class NickServiceReplyKind { protectedNick, registeredNow, accountToConfirm, emailUnconfirmed, notRegistered };

// Every text yields a kind, notRegistered at worst. "no" counts as a whole
// word only, and IRC formatting is ignored.
NickServiceReplyKind classifyNickServiceReply(const QString &text);
// A line that fits no kind and does not speak of registering stays an
// ordinary row.
bool nickServiceReplyDeservesCard(const QString &text);
// The message list's rule: a registration notice of the nick service (its
// configured nick or "NickServ", never the user's own line) that deserves a
// card; a "no está registrado" repeated within 10 s of an earlier one stays a row.
bool usesNickServiceCard(const ChatMessage &message, const QList<ChatMessage> &allMessages,
                         const QString &nickServiceNick, const std::optional<QString> &ownNick);

// The buttons' targets; the install sets the real dialogs, tests their fakes.
struct NickServiceCardActions {
    std::function<void(QWidget *from)> identify;     // "Identificar Nick"
    std::function<void(QWidget *from)> registerNick; // "Registrar Nick Ahora"
};
NickServiceCardActions &nickServiceCardActionsProvider(AppContainer &container);

// The card for one nick-service answer.
class NickServiceCard final : public QFrame
{
    Q_OBJECT
public:
    NickServiceCard(const ChatMessage &message, const AppTheme &theme, QWidget *parent = nullptr);
    NickServiceReplyKind kind() const { return m_kind; }
    // Lays the card out at `width` and gives its height.
    int layoutAt(int width);

Q_SIGNALS:
    void identifyRequested();
    void registerRequested();

private:
    NickServiceReplyKind m_kind;
};

// `nickRegistrationStatusCard`: the card as a widget.
NickServiceCard *nickRegistrationStatusCard(const ChatMessage &message, const AppTheme &theme, QWidget *parent = nullptr);

// Fills the message list's card seam with these cards.
void installNickServiceCard(AppContainer &container);
