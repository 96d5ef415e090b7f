#pragma once

#include "irc/ChatMessage.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the slash commands and the join routine need from the chat screen.
// The screen implements it; the commands themselves stay free of widgets.
// The defaults of the feature hooks answer until the feature is built.
class CommandHost
{
public:
    virtual ~CommandHost() = default;

    // ---- screen state
    virtual bool isMounted() const = 0;
    virtual std::optional<QString> currentConversation() const = 0;
    virtual void setCurrentConversation(const std::optional<QString> &conversation) = 0;
    // The nick the user logged in with ("" when none).
    virtual QString sessionNick() const = 0;
    // Keys of the session's conversation map in the order they were added.
    virtual QStringList conversationOrder() const = 0;
    virtual void rebuild() {}
    // The join dialog's channel field, which the screen owns.
    virtual void clearJoinChannelField() {}
    // The screen's restored messages, by lower-case conversation name.
    virtual bool hasRestoredMessages(const QString &key) const = 0;
    virtual void setRestoredMessages(const QString &key, const QList<ChatMessage> &messages) = 0;

    // ---- feedback
    virtual void showTopToast(const QString &text, int seconds) = 0;
    // "No tienes permiso para usar herramientas de IRCop", 3 s.
    virtual void showIrcOpDeniedSnack() = 0;

    // ---- screen actions
    // Sends a text to the current conversation as the composer does.
    virtual void sendComposerText(const QString &text) = 0;
    virtual void disconnectAndLogout(const QString &reason) = 0;
    // Opens the help dialog (showCommandHelpDialog) with the staff answer read now.
    virtual void showCommandHelp(bool staff) = 0;
    // Opens the alias list dialog (showAliasListDialog); the map is not empty.
    virtual void showAliasList() = 0;

    // ---- staff (moderation tools)
    // Cached staff answer; false while none is fresh (the check then runs in the background).
    virtual bool isStaffNick(const QString &nick) { Q_UNUSED(nick); return false; }
    virtual void appendStaffAudit(const QString &action, const QString &target,
                                  const std::optional<QString> &detail)
    {
        Q_UNUSED(action); Q_UNUSED(target); Q_UNUSED(detail);
    }
    // A one-shot listener that opens the operator results dialog titled `title`.
    virtual void showIrcOpResultsWhenReady(const QString &title) { Q_UNUSED(title); unavailable(); }

    // ---- users
    virtual bool isRobotNick(const QString &nick) { Q_UNUSED(nick); return false; }
    virtual void requestWhoisAndShow(const QString &nick) { Q_UNUSED(nick); unavailable(); }

    // ---- result dialogs of WHO, LIST and NAMES
    virtual void showWhoResultsWhenReady(const QString &mask) { Q_UNUSED(mask); unavailable(); }
    virtual void showChannelListWhenReady(const std::optional<QString> &pattern) { Q_UNUSED(pattern); unavailable(); }
    virtual void showChannelUsersDialog(const QString &channel) { Q_UNUSED(channel); unavailable(); }

    // ---- games
    virtual void handleGameCommand(const QString &channel, const QStringList &words)
    {
        Q_UNUSED(channel); Q_UNUSED(words); unavailable();
    }
    virtual void challengeTicTacToe(const QString &nick) { Q_UNUSED(nick); unavailable(); }

    // ---- translation and summary
    virtual void toggleChannelTranslation(const QStringList &args) { Q_UNUSED(args); unavailable(); }
    virtual void showTranslatorStatus() { unavailable(); }
    virtual void translationTest(const QStringList &args) { Q_UNUSED(args); unavailable(); }
    virtual void clearTranslationCache() {}
    virtual void translateAndSend(const QString &line) { Q_UNUSED(line); unavailable(); }
    virtual void summarizeChannel() { unavailable(); }

protected:
    void unavailable() { showTopToast(QStringLiteral("Función no disponible todavía"), 2); }
};
