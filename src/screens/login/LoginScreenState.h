#pragma once

#include "screens/login/LoginLogic.h"
#include "screens/login/PopularChannels.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppContainer;
class ClockTimer;
class HttpNickRegistrationForm;
class IRCService;
class QWidget;

// The login screen's state: the form, the connect flow over the candidate
// servers, the start-up with the remembered login and the automatic connect.
// The widget binds its controls to these fields and rebuilds on changed().
class LoginScreenState : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 registrationTimeoutMs = 15000;
    static constexpr qint64 betweenCandidatesMs = 1000;
    static constexpr qint64 errorHoldMs = 1000;
    static constexpr qint64 autoConnectDelayMs = 100;
    static constexpr qint64 probeDebounceMs = 500;

    explicit LoginScreenState(AppContainer &container, QObject *parent = nullptr);
    ~LoginScreenState() override;

    AppContainer &container() const { return m_container; }
    IRCService &irc() const { return *m_irc; }

    // ---- the form
    QString host;
    QString port = QStringLiteral("6697");
    QString nick;
    QString channel;
    QString password;
    int loginMode = 0;   // 0 guest, 1 registered nick
    QString gender;
    bool obscurePassword = true;
    bool rememberIdentify = false;
    bool ageConfirmed = false;
    bool rulesAccepted = false;
    bool autoReconnectOnOpen = false;
    bool autoConnectSuppressed = false;
    std::optional<ServerProfile> selectedServerProfile;
    QString appVersionText = QStringLiteral("v8.1.4");
    std::optional<int> autoConnectCountdown;
    bool autoConnectCancelled = false;

    // ---- the attempt
    bool connectInFlight = false;
    bool isConnecting = false;
    bool showConnectingScreen = false;
    int connectStep = 0;
    std::optional<QString> errorMessage;
    // What the user must know of an attempt that goes on (the account login failed).
    std::optional<QString> noticeMessage;

    // The screen is shown: updates after an await are applied only then.
    bool isMounted() const { return m_mounted; }

    // Dialogs the flow opens; the widget sets the real ones, tests their fakes.
    // The entry gate gives true, false or none (dismissed).
    std::function<QCoro::Task<std::optional<bool>>()> entryGate;
    // "user:password", or none.
    std::function<QCoro::Task<std::optional<QString>>()> bouncerCredentials;
    // Replaces the login screen by the chat screen.
    std::function<void()> openChatScreen;

    void initState();
    QCoro::Task<> runStartup();
    QCoro::Task<> restoreRememberedLogin();
    QCoro::Task<> autoConnect();
    void dispose();

    QCoro::Task<> submit();
    QCoro::Task<> connect();
    QCoro::Task<> saveRememberedLogin(QString nick, QString channel, bool remember, std::optional<QString> password);
    void probeServer();

    void applyServerProfile(const ServerProfile &profile);
    QCoro::Task<> chooseServerByRegion(QList<ServerProfile> candidates);

    // ---- controls
    void selectLoginMode(int index);
    void fillRandomNick();
    QCoro::Task<> quickConnect();
    void togglePasswordVisibility();
    void setGender(const QString &letter);
    void setAutoReconnectOnOpen(bool value);
    void cancelAutoConnect();
    // The user typed in the host or port field: probe 500 ms after the last edit.
    void editHost(const QString &text);
    void editPort(const QString &text);
    // Plain edits of the other fields (no rebuild).
    void editNick(const QString &text) { nick = text; }
    void editChannel(const QString &text) { channel = text; }
    void editPassword(const QString &text) { password = text; }

    // ---- channel suggestions and the HTTP registration ("Registrarse")
    QList<PopularChannel> popularChannels;
    // Built-in rows at once, then the directory's (or the built-ins again).
    QCoro::Task<> loadPopularChannels();
    // The registration dialog over `parent` (the screen when none).
    void openNickRegistration(QWidget *parent);
    // The dialog's "Registrar": the rules, the request, the result.
    QCoro::Task<> registerNickOverHttp(QPointer<HttpNickRegistrationForm> form);
    // Where the dialog opens when no parent is given (the screen sets it).
    QPointer<QWidget> screenWidget;

    // The start-up after the first frame has run.
    bool startupDone() const { return m_startupDone; }
    // How many probes were started (for the screen's own checks and tests).
    int probesStarted() const { return m_probes; }

Q_SIGNALS:
    void changed();

private:
    void update() { Q_EMIT changed(); }
    void endAttempt();
    QCoro::Task<> failAttempt(IRCService::LoginStep step);
    void registerNickListener();
    void armProbe();

    AppContainer &m_container;
    IRCService *m_irc = nullptr;
    bool m_initialized = false;
    bool m_mounted = false;
    bool m_formTouched = false;   // the user edited host or port
    QMetaObject::Connection m_nickListener;
    QMetaObject::Connection m_guestListener;
    std::unique_ptr<ClockTimer> m_probeTimer;
    std::unique_ptr<ClockTimer> m_autoConnectTimer;
    int m_probes = 0;
    bool m_startupDone = false;
};
