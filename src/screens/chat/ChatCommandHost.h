#pragma once

#include "commands/CommandHost.h"
#include "commands/JoinChannelDialog.h"
#include "commands/SlashCommands.h"

#include <QPointer>

class ChatScreenState;
struct TranslationCommandContext;

// The chat screen's side of the slash commands: one per mounted screen,
// dropped at tear-down so the commands' delayed refreshes die with it.
class ChatCommandHost final : public CommandHost
{
public:
    explicit ChatCommandHost(ChatScreenState &state);
    ~ChatCommandHost() override;

    SlashCommands &commands() { return *m_commands; }
    // "Unirse a un canal" over the screen; joins through joinChannelFromUi.
    void showJoinDialog();
    JoinChannelDialog *joinDialog() const { return m_joinDialog; }

    bool isMounted() const override;
    std::optional<QString> currentConversation() const override;
    void setCurrentConversation(const std::optional<QString> &conversation) override;
    QString sessionNick() const override;
    QStringList conversationOrder() const override;
    void rebuild() override;
    void clearJoinChannelField() override;
    bool hasRestoredMessages(const QString &key) const override;
    void setRestoredMessages(const QString &key, const QList<ChatMessage> &messages) override;
    void showTopToast(const QString &text, int seconds) override;
    void showIrcOpDeniedSnack() override;
    void sendComposerText(const QString &text) override;
    void disconnectAndLogout(const QString &reason) override;
    void showCommandHelp(bool staff) override;
    void showAliasList() override;

    void toggleChannelTranslation(const QStringList &args) override;
    void showTranslatorStatus() override;
    void translationTest(const QStringList &args) override;
    void clearTranslationCache() override;
    void translateAndSend(const QString &line) override;
    // "/resumen": the assistant's summary, bound as the "summarizeChannel" action.
    void summarizeChannel() override;
    // channel screens: the /who and /list result dialogs
    void showWhoResultsWhenReady(const QString &mask) override;
    void showChannelListWhenReady(const std::optional<QString> &pattern) override;
    // Through ChatCommandHooks; the defaults when nothing filled them.
    bool isStaffNick(const QString &nick) override;
    void appendStaffAudit(const QString &action, const QString &target, const std::optional<QString> &detail) override;
    void showIrcOpResultsWhenReady(const QString &title) override;
    bool isRobotNick(const QString &nick) override;
    void requestWhoisAndShow(const QString &nick) override;
    void showChannelUsersDialog(const QString &channel) override;
    void handleGameCommand(const QString &channel, const QStringList &words) override;
    void challengeTicTacToe(const QString &nick) override;

private:
    // Toasts for dialogs, which may outlive the host.
    std::function<void(const QString &, int)> toastFunction() const;
    TranslationCommandContext translationContext() const;
    void translationCommand(const QString &command, const QStringList &words);

    ChatScreenState &m_state;
    std::unique_ptr<SlashCommands> m_commands;
    QPointer<JoinChannelDialog> m_joinDialog;
};
