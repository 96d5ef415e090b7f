#pragma once

#include "irc/ChatMessage.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppContainer;
class ScreenHost;
class ClockTimer;
class QDialog;
class QWidget;

// The identify dialog's state on the chat screen's side: one per screen.
// It hears the session's incoming messages while the dialog is open.
class NickIdentifyController final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 answerTimeoutMs = 10000;
    static constexpr qint64 autoCloseMs = 3000;
    enum State { Input = 0, Waiting = 1, Succeeded = 2, Failed = 3 };

    NickIdentifyController(AppContainer &container, QWidget *screen);
    ~NickIdentifyController() override;

    bool identifyDialogOpen = false;
    int identifyState = Input;
    std::optional<QString> identifyError;
    bool nickIdentified = false;

    void showNickIdentifyDialog();
    void submitNickIdentify(const QString &password);
    void handleNickServiceReply(const ChatMessage &message);
    QDialog *dialog() const { return m_dialog; }
    // Closes the nick service's private conversation (the screen plugs its own in).
    std::function<void()> closeNickServicePrivate;

Q_SIGNALS:
    void stateChanged();

private:
    void closed();
    AppContainer &m_container;
    QPointer<QWidget> m_screen;
    QPointer<QDialog> m_dialog;
    QString m_password;
    std::unique_ptr<ClockTimer> m_timeoutTimer;
    std::unique_ptr<ClockTimer> m_autoCloseTimer;
    QMetaObject::Connection m_messages;
};

// What becomes of an incoming message once the nick is identified: true when
// it is a nick-service success line that closes that conversation unheard.
bool nickServiceMessageHandled(bool nickIdentified, const QString &nickServiceNick, const ChatMessage &message);
// The identify controller of a screen, created on first use.
NickIdentifyController &nickIdentifyControllerFor(AppContainer &container, QWidget *screen);
// The nick service's line that the nick is not registered.
bool isNickNotRegisteredReply(const ChatMessage &message, const QString &nickServiceNick);
// The chat screens' incoming-message path reaches the identify controller of
// the screen `screen` answers (none: nothing pending, nothing identified).
void installNickIdentification(AppContainer &container, std::function<ScreenHost *()> screen);
