/*
 * Holds the login form's values and carries an attempt from startup through to opening the chat.
 * initState must run first, since it sets the IRC service that connect uses; it picks a server,
 * then schedules the startup that restores stored choices, overlays what the container's providers
 * hold and may arm an automatic connect. Manual, quick and automatic entry all end in connect,
 * which validates the form, tries candidate servers in turn and writes the session into the shared
 * providers. Much of the work is coroutines, which check after a wait that the object still exists
 * and, where the screen matters, that it is still mounted. Changes reach the screen through
 * update().
 */
#include "screens/login/LoginScreenState.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Http.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "core/SecretStore.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/login/HttpNickRegistration.h"
#include "screens/login/LoginProviders.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/ThemeNotifier.h"

#include <QCoreApplication>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace {
const QString kTag = QStringLiteral("LOGIN");

namespace keys {
// These strings are the names under which values are stored between runs, so changing one makes
// the value already saved under the old name unreachable.
const QString ageOver14 = QStringLiteral("login_age_over14");
const QString rulesAccepted = QStringLiteral("login_rules_accepted");
const QString lastNick = QStringLiteral("login_last_nick");
const QString lastChannel = QStringLiteral("login_last_channel");
const QString rememberIdentify = QStringLiteral("login_remember_identify");
const QString identifyNick = QStringLiteral("login_identify_nick");
// Unlike the other names here, this one is used with the secret store and not with Preferences;
// only the matching nick is kept in the preferences.
const QString identifyPassword = QStringLiteral("login_identify_password");
// This is the user's checkbox, written by setAutoReconnectOnOpen. The next key is a separate
// switch: a stored false there blocks the automatic connect, and a successful login sets it back
// to true.
const QString autoReconnectEnabled = QStringLiteral("login_auto_reconnect_enabled");
const QString autoReconnect = QStringLiteral("login_auto_reconnect");
} // namespace keys

// Writes that the flow starts and does not wait for.
QCoro::Task<> storeBools(AppContainer &container, QList<std::pair<QString, bool>> values)
{
    // The list is taken by value so that it lives in the coroutine frame while the load is
    // awaited; callers drop the returned task without waiting.
    Preferences &prefs = preferencesProvider(container);
    // If the preferences cannot be loaded, nothing is written at all.
    if (!co_await prefs.ensureLoaded())
        co_return;
    for (const auto &[key, value] : values)
        prefs.setBool(key, value);
    // One sync after the loop covers the whole batch.
    prefs.sync();
}

// Plain function: a braced list inside a coroutine body trips the compiler.
QCoro::Task<> storeBool(AppContainer &container, const QString &key, bool value)
{
    // The key is copied into the list before the coroutine starts, so the caller's reference need
    // not outlive this call.
    QList<std::pair<QString, bool>> values;
    values.append({key, value});
    return storeBools(container, values);
}

// Stores both consents together; connect calls it only after checking that both are given.
QCoro::Task<> storeAccepted(AppContainer &container)
{
    QList<std::pair<QString, bool>> values;
    values.append({keys::ageOver14, true});
    values.append({keys::rulesAccepted, true});
    return storeBools(container, values);
}

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
} // namespace

// Carries the message shown when a password could not be stored durably. It starts as an empty
// optional, and saveRememberedLogin fills it.
StateNotifier<std::optional<QString>> &secretNoticeProvider(AppContainer &container)
{
    return container.provide<StateNotifier<std::optional<QString>>>(
        "loginSecretNotice", [] { return std::make_unique<StateNotifier<std::optional<QString>>>(); });
}

LoginScreenState::LoginScreenState(AppContainer &container, QObject *parent) : QObject(parent), m_container(container) {}

LoginScreenState::~LoginScreenState() { dispose(); }

void LoginScreenState::initState()
{
    // A second call does nothing, and because dispose leaves this flag set, a disposed state
    // cannot be started again.
    if (m_initialized)
        return;
    m_initialized = true;
    m_mounted = true;
    m_irc = &ircServiceProvider(m_container);
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty())
        appVersionText = u'v' + version;
    nick = randomGuestNick();
    QList<ServerProfile> candidates;
    const Config &config = configProvider(m_container);
    // Rows on the bouncer's port are left out, so neither the default choice nor the region guess
    // can land on the bouncer.
    for (const ServerProfile &row : serverListProvider(m_container))
        if (row.port != config.bouncerPort)
            candidates.append(row);
    if (!selectedServerProfile && !candidates.isEmpty()) {
        // The first row is the fallback and the first one marked default replaces it. With rows A,
        // B (default) and C (default), B is chosen.
        ServerProfile first = candidates.first();
        for (const ServerProfile &row : std::as_const(candidates))
            if (row.isDefault) {
                first = row;
                break;
            }
        selectedServerProfile = first;
        applyServerProfile(first);
        // Started after a usable server is already in the form, and not awaited: if the country
        // lookup is slow, the form keeps the default row meanwhile.
        chooseServerByRegion(candidates);
    }
    // Real time: the screen's first frame, whatever clock the flow runs on.
    QPointer<LoginScreenState> self(this);
    // The zero delay lets initState return to the event loop before startup begins.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->runStartup();
    });
}

// Runs at most once per mount; the destructor calls it as well. Clearing m_mounted is what makes
// waiting coroutines stop touching the screen, and resetting the timers drops a pending automatic
// connect or probe.
void LoginScreenState::dispose()
{
    if (!m_mounted)
        return;
    m_mounted = false;
    m_autoConnectTimer.reset();
    m_probeTimer.reset();
    if (m_nickListener)
        QObject::disconnect(m_nickListener);
    if (m_guestListener)
        QObject::disconnect(m_guestListener);
}

// Writes the fields directly and not through editHost or editPort, so choosing a profile neither
// marks the form as touched nor arms a probe.
void LoginScreenState::applyServerProfile(const ServerProfile &profile)
{
    host = profile.host;
    port = QString::number(profile.port);
    update();
}

QCoro::Task<> LoginScreenState::chooseServerByRegion(QList<ServerProfile> candidates)
{
    QPointer<LoginScreenState> self(this);
    AppContainer &container = m_container;
    const std::optional<QString> code = co_await fetchCountryCode(container);
    // The lookup may finish after the screen has gone, so the pointer is tested before any member
    // is read. The same test follows the other waits below.
    if (!self || !self->m_mounted)
        co_return;
    const ServerProfile row = regionRow(configProvider(container), candidates, code);
    // The guess is a first choice only: a held profile or an edited form wins.
    if (serverProfileProvider(container).state() || m_formTouched || row.host.isEmpty())
        co_return;
    selectedServerProfile = row;
    applyServerProfile(row);
}

// Fills the form from the preferences, and the password from the secret store. runStartup awaits
// it before applying provider values, so a live session's nick or channel overrides the stored
// one.
QCoro::Task<> LoginScreenState::restoreRememberedLogin()
{
    QPointer<LoginScreenState> self(this);
    AppContainer &container = m_container;
    Preferences &prefs = preferencesProvider(container);
    if (!co_await prefs.ensureLoaded()) {
        Log::warn(kTag, QStringLiteral("🔍 [LOGIN] Error cargando preferencias: no se pudieron leer"));
        co_return;
    }
    if (!self || !self->m_mounted)
        co_return;
    const QString lastNick = prefs.getString(keys::lastNick).trimmed();
    const QString lastChannel = prefs.getString(keys::lastChannel).trimmed();
    if (!lastNick.isEmpty()) {
        nick = lastNick;
        Log::info(kTag, (isEarlierGuestNick(lastNick) ? QStringLiteral("🔍 [LOGIN] Nick de invitado reutilizado: ")
                                                      : QStringLiteral("🔍 [LOGIN] Nick restaurado: "))
                            + lastNick);
    }
    // A stored "chat" becomes "#chat", while "#chat" is kept as it is.
    if (!lastChannel.isEmpty())
        channel = lastChannel.startsWith(u'#') ? lastChannel : u'#' + lastChannel;
    // readBool returns an optional, so a missing value leaves the member's current setting alone
    // instead of forcing false.
    if (const std::optional<bool> remember = prefs.readBool(keys::rememberIdentify))
        rememberIdentify = *remember;
    if (rememberIdentify && !lastNick.isEmpty()) {
        const QString identifyNick = prefs.getString(keys::identifyNick).trimmed();
        // The password is fetched only when it belongs to the nick being restored. The comparison
        // is exact: a password kept for "Ana" is not loaded when the last nick is "ana".
        if (!identifyNick.isEmpty() && identifyNick == lastNick) {
            // The password lives only in the secret store.
            const std::optional<QString> secret = co_await secretStoreProvider(container).read(keys::identifyPassword);
            if (!self || !self->m_mounted)
                co_return;
            if (secret && !secret->isEmpty()) {
                // Password and mode change together, so the form shows the registered-user mode
                // only when there is a password to go with it.
                password = *secret;
                loginMode = 1;
            }
        }
    }
    if (const std::optional<bool> enabled = prefs.readBool(keys::autoReconnectEnabled))
        autoReconnectOnOpen = *enabled;
    // Only a stored false suppresses the automatic connect; a missing value does not equal
    // optional(false) and so leaves it allowed.
    autoConnectSuppressed = prefs.readBool(keys::autoReconnect) == std::optional<bool>(false);
    if (prefs.readBool(keys::ageOver14) == std::optional<bool>(true))
        ageConfirmed = true;
    if (prefs.readBool(keys::rulesAccepted) == std::optional<bool>(true))
        rulesAccepted = true;
    update();
}

QCoro::Task<> LoginScreenState::runStartup()
{
    QPointer<LoginScreenState> self(this);
    AppContainer &container = m_container;
    // Not awaited, so fetching the channel list does not hold up restoring the form.
    loadPopularChannels();
    co_await restoreRememberedLogin();
    if (!self || !self->m_mounted)
        co_return;
    ServerProfileNotifier &profiles = serverProfileProvider(container);
    // Applied before the probe, so that the probe goes to the held server and not to the default
    // one.
    if (const std::optional<ServerProfile> held = profiles.state()) {
        selectedServerProfile = held;
        applyServerProfile(*held);
    }
    probeServer();
    OptionalTextNotifier &current = currentConversationProvider(container);
    StateNotifier<QStringList> &autojoin = autojoinChannelsProvider(container);
    // The home channel fills an empty field only; the providers stay as they are.
    if (current.state().value_or(QString()).isEmpty() && autojoin.state().isEmpty() && channel.trimmed().isEmpty())
        channel = configProvider(m_container).homeChannel;
    const std::optional<ServerProfile> profile = profiles.state();
    const QString conversation = current.state().value_or(QString());
    const QString sessionNick = sessionNickProvider(container).state().value_or(QString());
    const QStringList kept = autojoin.state();
    // An automatic connect needs a session nick and somewhere to go: an open conversation or at
    // least one kept channel.
    const bool condition = !sessionNick.isEmpty() && (!conversation.isEmpty() || !kept.isEmpty());
    if (profile) {
        // The profile is read again here and written over the fields, which also replaces a host
        // typed while the preferences were loading.
        selectedServerProfile = profile;
        applyServerProfile(*profile);
        // A kept private conversation is reselected later; the field takes a channel.
        if (conversation.startsWith(u'#'))
            channel = conversation;
        else if (!kept.isEmpty())
            channel = kept.first();
        else if (!conversation.isEmpty())
            channel = configProvider(m_container).homeChannel;
        if (!sessionNick.isEmpty())
            nick = sessionNick;
        // All three must hold: the session is complete, no stored false blocks it, and the user's
        // option is on.
        if (condition && !autoConnectSuppressed && autoReconnectOnOpen) {
            Log::info(kTag, QStringLiteral("🔍 [AUTOJOIN] ✅ Condiciones cumplidas para autojoin: servidor=") + profile->label
                                + QStringLiteral(", nick=") + sessionNick + QStringLiteral(", canales=")
                                + kept.join(QStringLiteral(", ")));
            // The timer comes from the container's clock and is owned by this object, so dispose
            // can cancel it before it fires.
            m_autoConnectTimer = clockProvider(container).createTimer();
            m_autoConnectTimer->setSingleShot(true);
            QObject::connect(m_autoConnectTimer.get(), &ClockTimer::timeout, this, [this] { autoConnect(); });
            m_autoConnectTimer->start(autoConnectDelayMs);
        } else {
            Log::info(kTag, QStringLiteral("🔍 [LOGIN] No se cumplen condiciones para autojoin - nick: ")
                                + boolText(!sessionNick.isEmpty()) + QStringLiteral(", canal: ")
                                + boolText(!conversation.isEmpty()) + QStringLiteral(", autojoin: ") + boolText(!kept.isEmpty()));
        }
    }
    m_startupDone = true;
    update();
}

QCoro::Task<> LoginScreenState::autoConnect()
{
    // The form is read when the timer fires and not when it was armed, so edits made in between
    // are used. If one of the three fields is blank, the attempt ends with only a log line.
    if (!m_mounted)
        co_return;
    const QString h = host.trimmed();
    const QString n = nick.trimmed();
    const QString c = channel.trimmed();
    if (h.isEmpty() || n.isEmpty() || c.isEmpty()) {
        Log::info(kTag, QStringLiteral("🔍 [AUTOJOIN] Faltan datos: host=") + boolText(h.isEmpty()) + QStringLiteral(", nick=")
                            + boolText(n.isEmpty()) + QStringLiteral(", canal=") + boolText(c.isEmpty()));
        co_return;
    }
    Log::info(kTag, QStringLiteral("🔍 [AUTOJOIN] Auto-uniéndose después de cambiar servidor: host=") + h + QStringLiteral(", puerto=")
                        + QString::number(portFromField(configProvider(m_container), port)) + QStringLiteral(", nick=") + n
                        + QStringLiteral(", canal=") + c);
    showConnectingScreen = true;
    // Set before connect runs so that the connecting view appears at once and quickConnect is
    // refused. The consent gate of submit is not used on this path; connect checks the consents
    // itself and takes the view down if one is missing.
    isConnecting = true;
    update();
    co_await connect();
}

QCoro::Task<> LoginScreenState::submit()
{
    // The gate is asked only when a consent is missing. A false answer and an empty one both end
    // here without an error message, as does having no gate installed.
    if (!ageConfirmed || !rulesAccepted) {
        if (!entryGate)
            co_return;
        QPointer<LoginScreenState> self(this);
        const std::optional<bool> result = co_await entryGate();
        if (!self || !self->m_mounted || result != std::optional<bool>(true))
            co_return;
        ageConfirmed = true;
        rulesAccepted = true;
        update();
    }
    co_await connect();
}

// Takes down the connecting view but leaves errorMessage in place, so the form can still show why
// the attempt ended.
void LoginScreenState::endAttempt()
{
    isConnecting = false;
    showConnectingScreen = false;
    update();
}

void LoginScreenState::registerNickListener()
{
    // Each attempt replaces the listeners of the one before; without this, a retry would handle
    // every nick change twice.
    if (m_nickListener)
        QObject::disconnect(m_nickListener);
    if (m_guestListener)
        QObject::disconnect(m_guestListener);
    noticeMessage.reset();
    QPointer<LoginScreenState> self(this);
    AppContainer *container = &m_container;
    m_guestListener = m_irc->addListener(&IRCService::accountLoginFailed, this, [self](const QString &text) {
        if (!self || !self->m_mounted)
            return;
        self->noticeMessage = QStringLiteral("⚠️ ") + text;
        self->update();
    });
    // Keeps the shared session nick in step when the nick changes on the server during or after
    // login.
    m_nickListener = m_irc->addListener(&IRCService::nickChanged, this, [self, container](const QString &newNick) {
        if (self && self->m_mounted)
            sessionNickProvider(*container).setState(newNick);
    });
}

// The whole attempt in order: validate, get bouncer credentials if needed, try candidates until
// one registers, then publish the session. Once the network part has begun, losing the mount does
// not cancel it: a login that succeeds still sets the session's nick and channels, but saving the
// login and opening the chat are skipped.
QCoro::Task<> LoginScreenState::connect()
{
    // isConnecting cannot serve as this guard, because autoConnect sets it to true just before
    // calling here.
    if (connectInFlight)
        co_return;
    connectInFlight = true;
    QPointer<LoginScreenState> self(this);
    // Its destructor lowers the flag on every way out, including the early returns. It holds a
    // QPointer because the state may be deleted while the coroutine is waiting.
    struct Clear {
        QPointer<LoginScreenState> state;
        ~Clear()
        {
            if (state)
                state->connectInFlight = false;
        }
    } clear{self};
    AppContainer &container = m_container;
    const Config &config = configProvider(container);
    IRCService &irc = *m_irc;

    auto stop = [this](const QString &message) {
        errorMessage = message;
        endAttempt();
    };
    if (!ageConfirmed) {
        stop(QStringLiteral("Debes confirmar que eres mayor de 14 años para continuar."));
        co_return;
    }
    if (!rulesAccepted) {
        stop(QStringLiteral("Debes aceptar las reglas del canal/red para continuar."));
        co_return;
    }
    // The consents are stored as soon as both are given, even if a later check refuses the form.
    storeAccepted(container);
    const QString pw = password.trimmed();
    // Mode 1 is the registered-user mode, and a password of only spaces counts as empty because of
    // the trim above. In other modes an empty password is accepted.
    if (loginMode == 1 && pw.isEmpty()) {
        stop(QStringLiteral("Introduce tu contraseña para conectar como usuario registrado."));
        co_return;
    }
    const QString formHost = host.trimmed();
    const int formPort = portFromField(config, port);
    // Tested on the text as typed, before sanitizeNick, so the user is told about a bad character
    // instead of being connected under an altered nick.
    if (nickHasInvalidChars(nick)) {
        stop(nickRulesMessage());
        co_return;
    }
    const QString nickToSend = sanitizeNick(nick);
    const QString channelText = channel.trimmed();
    if (formHost.isEmpty() || nickToSend.isEmpty() || channelText.isEmpty()) {
        stop(QStringLiteral("Por favor completa todos los campos"));
        co_return;
    }
    if (!isLoginChannelAccepted(normaliseLoginChannel(channelText))) {
        stop(QStringLiteral("Por favor ingresa un canal válido"));
        co_return;
    }
    // Decided from host and port together. A bouncer login counts as carrying a password even when
    // the password field is empty, because its credentials are sent when the connection opens.
    const bool bouncer = isBouncerForm(config, formHost, formPort);
    const bool formTls = formUsesTls(config, formPort);
    // Nothing is opened when a password would travel in clear.
    if (const std::optional<QString> refusal = plainTextRefusal(config, formTls, bouncer || !pw.isEmpty())) {
        stop(*refusal);
        co_return;
    }
    // Stays empty if no provider of credentials is installed or it returns none; the attempt then
    // ends quietly, with no error text.
    std::optional<QString> credentials;
    if (bouncer) {
        if (bouncerCredentials)
            credentials = co_await bouncerCredentials();
        if (!self || !self->m_mounted)
            co_return;
        if (!credentials) {
            endAttempt();
            co_return;
        }
    }
    isConnecting = true;
    errorMessage.reset();
    // Progress for the connecting view: 0 at the start, 1 while opening a server, 2 while waiting
    // for registration, 3 when the session is set up, 4 when finished or failed.
    connectStep = 0;
    update();
    registerNickListener();
    connectStep = 1;
    update();

    const QList<LoginCandidate> candidates = loginCandidates(config, formHost, formPort, bouncer);
    QList<LoginCandidate> tried;
    // Matches on host and port only, so the same pair with a different TLS flag counts as already
    // tried.
    auto wasTried = [&tried](const LoginCandidate &c) {
        for (const LoginCandidate &t : std::as_const(tried))
            if (t.host == c.host && t.port == c.port)
                return true;
        return false;
    };
    // The starting value is what failAttempt reports when the candidate list is empty and the loop
    // never runs.
    IRCService::LoginStep step{IRCService::LoginErrorKind::Unreachable, QStringLiteral("Sin servidores")};
    bool registered = false;
    for (const LoginCandidate &candidate : candidates) {
        if (wasTried(candidate))
            continue;
        tried.append(candidate);
        // A failed candidate's disconnect forgets the passwords: set them for each one.
        irc.setSaslPassword(pw);
        if (!pw.isEmpty())
            irc.setIdentifyPassword(pw);
        step = co_await irc.openForLogin(candidate.host, nickToSend, candidate.port, candidate.tls, credentials.value_or(QString()));
        if (!self)
            co_return;
        if (step.ok()) {
            // The session's own fail-over may have opened another server: that one counts as tried.
            const QString opened = irc.currentHost();
            // If candidate A was asked for but the session ended up on B, both are now in the
            // list, and a later entry for B on that port is skipped. The port is worked out from
            // whether the session was downgraded to plain text.
            if (!opened.isEmpty() && opened != candidate.host)
                tried.append({opened, irc.isDowngraded() ? config.ircPlainPort : config.ircTlsPort, !irc.isDowngraded()});
            if (m_mounted) {
                connectStep = 2;
                update();
            }
            // An open connection is not yet a login: the candidate counts only once registration
            // succeeds within this time.
            step = co_await irc.waitForLoginRegistration(registrationTimeoutMs);
            if (!self)
                co_return;
        }
        if (step.ok()) {
            registered = true;
            break;
        }
        Log::info(kTag, QStringLiteral("🔁 [LOGIN] Registro falló en ") + candidate.host + u':' + QString::number(candidate.port)
                            + QStringLiteral(" (") + step.error + u')');
        // Ended like a user disconnect: no late 001 joins behind the error, no reconnect.
        irc.disconnectFromServer();
        // Another server of the network would refuse the same nick.
        if (step.kind == IRCService::LoginErrorKind::Nick)
            break;
        // The pause also follows the last candidate, so the error appears only after it. A refused
        // nick leaves the loop before reaching it.
        co_await clockProvider(container).sleep(betweenCandidatesMs);
        if (!self)
            co_return;
    }
    if (!registered) {
        irc.disconnectFromServer();
        if (m_mounted)
            co_await failAttempt(step);
        co_return;
    }

    // ---- success
    NotificationSettingsNotifier &notifications = notificationSettingsProvider(container);
    // The settings are read only after loading, so that the sound choice below does not rest on
    // values that have not been loaded yet.
    co_await notifications.ensureLoaded();
    if (!self)
        co_return;
    {
        const NotificationSettings &s = notifications.state();
        if (s.connectionMusic && s.soundsEnabled && !s.doNotDisturb) {
            LoginSeams &seams = loginSeamsProvider(container);
            if (seams.playConnectionSound)
                seams.playConnectionSound();
            else
                Log::info(kTag, QStringLiteral("🎵 [LOGIN] Sonido de conexión (sin reproductor todavía)"));
        }
    }
    if (!pw.isEmpty()) {
        // identifyNick is the fallback for when SASL did not log the user in; after a successful
        // SASL login, only the password is kept for the session.
        irc.setIdentifyPassword(pw);
        if (!irc.saslSucceeded())
            irc.identifyNick(pw);
    } else {
        // Without a password, a flag is left for the rest of the program to prompt for
        // identification later.
        identifyPromptPendingProvider(container).setState(true);
    }
    const QString normalised = normaliseLoginChannel(channelText);
    if (bouncer)
        irc.postSystemMessage(normalised, QStringLiteral("🔐 Conectado via ZNC - Tus buffers serán sincronizados"));
    sessionNickProvider(container).setState(nickToSend);
    LoginSeams &seams = loginSeamsProvider(container);
    // "M" and "F" map to their own symbols and any other non-empty letter to the third; an empty
    // choice sends nothing.
    if (!gender.isEmpty() && seams.setGender)
        seams.setGender(gender == u"M" ? QStringLiteral("♂") : gender == u"F" ? QStringLiteral("♀") : QStringLiteral("⚧"));
    if (seams.restoreGlobalGifAvatar)
        seams.restoreGlobalGifAvatar(nickToSend);
    // The list is read once and extended as a copy. With #a saved and #b in the form, the session
    // gets #a and #b while the provider still holds #a.
    const QStringList saved = autojoinChannelsProvider(container).state();
    QStringList forSession = saved;
    // The form's channel is always one the session keeps.
    if (!normalised.isEmpty() && !forSession.contains(normalised))
        forSession.append(normalised);
    irc.setAutojoin(forSession, rememberIdentify ? std::optional<QString>(pw) : std::nullopt);
    OptionalTextNotifier &current = currentConversationProvider(container);
    // A conversation that was already selected is kept; the form's channel is selected only when
    // there is none.
    if (current.state().value_or(QString()).isEmpty())
        current.setState(normalised);
    const QString selected = current.state().value_or(QString());
    if (!saved.isEmpty()) {
        // The kept channels come back now; the chat screen joins the selected one itself.
        QStringList others = IRCService::normaliseAutojoinChannels(saved);
        // The removal is an exact match, so the selected name is lower-cased first. With #a and #b
        // kept and "#A" selected, only #b is joined here.
        others.removeAll(selected.toLower());
        irc.joinKeptChannels(others);
    }
    connectStep = 3;
    update();
    if (!m_mounted)
        co_return;
    // Saving runs on its own so that a slow secret store does not delay the chat. The lambda takes
    // parameters and captures nothing, because captures would die with the temporary lambda at the
    // first wait, while parameters are copied into the coroutine frame.
    [](AppContainer &container, QPointer<LoginScreenState> self, QString nick, QString channel, bool remember,
       std::optional<QString> pw) -> QCoro::Task<> {
        if (self)
            co_await self->saveRememberedLogin(nick, channel, remember, pw);
        co_await storeBool(container, keys::autoReconnect, true);
    }(container, self, nickToSend, normalised, rememberIdentify, rememberIdentify ? std::optional<QString>(pw) : std::nullopt);
    connectStep = 4;
    update();
    // Called last, with the session, channels and selected conversation already in place for the
    // chat screen to read.
    if (openChatScreen)
        openChatScreen();
}

// Shows the error on the connecting view for errorHoldMs, then returns to the form. connect awaits
// this, so its in-flight flag stays up and another attempt is ignored during the hold.
QCoro::Task<> LoginScreenState::failAttempt(IRCService::LoginStep step)
{
    QPointer<LoginScreenState> self(this);
    errorMessage = connectionErrorText(step.kind, step.error);
    // The fixed TLS text does not say what was wrong with the certificate: the refusal does.
    if (step.kind == IRCService::LoginErrorKind::Tls && !step.error.isEmpty())
        *errorMessage += u'\n' + step.error;
    connectStep = 4;
    update();
    co_await clockProvider(m_container).sleep(errorHoldMs);
    if (self && self->m_mounted)
        endAttempt();
}

// There are three cases: remembering with a password stores it, not remembering deletes an earlier
// one, and remembering with an empty password leaves the stored one untouched.
QCoro::Task<> LoginScreenState::saveRememberedLogin(QString nickText, QString channelText, bool remember,
                                                     std::optional<QString> pw)
{
    AppContainer &container = m_container;
    Preferences &prefs = preferencesProvider(container);
    if (!co_await prefs.ensureLoaded()) {
        Log::warn(kTag, QStringLiteral("🔍 [LOGIN] Error guardando preferencias: no se pudieron leer"));
        co_return;
    }
    prefs.setString(keys::lastNick, nickText.trimmed());
    if (!channelText.trimmed().isEmpty())
        prefs.setString(keys::lastChannel, channelText.trimmed());
    prefs.setBool(keys::rememberIdentify, remember);
    SecretStore &secrets = secretStoreProvider(container);
    if (remember && pw && !pw->isEmpty()) {
        // The nick is written and synced before the password. If the save stops in between, the
        // nick still marks that there may be a password to clear later.
        prefs.setString(keys::identifyNick, nickText.trimmed());
        prefs.sync();
        const SecretWriteResult written = co_await secrets.write(keys::identifyPassword, *pw);
        // The login carries on when the password was not stored durably; the user gets the store's
        // own message, or the session-only text if that is empty.
        if (!written.persisted)
            secretNoticeProvider(container).setState(written.message.isEmpty() ? SecretStore::sessionOnlyMessage()
                                                                               : written.message);
    } else if (!remember) {
        // A password is only ever stored beside its nick: without one there is
        // nothing to clear, and a guest never wakes the desktop's wallet.
        const bool hadSecret = !prefs.getString(keys::identifyNick).isEmpty();
        // hadSecret had to be read before this line, which deletes the value it is taken from.
        prefs.remove(keys::identifyNick);
        prefs.sync();
        if (hadSecret && !co_await secrets.remove(keys::identifyPassword))
            Log::warn(kTag, QStringLiteral("🔍 [LOGIN] Error guardando preferencias: no se pudo borrar la contraseña guardada"));
    }
    if (!co_await prefs.flush())
        Log::warn(kTag, QStringLiteral("🔍 [LOGIN] Error guardando preferencias: escritura fallida"));
}

void LoginScreenState::probeServer()
{
    const QString h = host.trimmed();
    const Config &config = configProvider(m_container);
    const int p = portFromField(config, port);
    if (h.isEmpty())
        return;
    // Counts probes that are started; calls with an empty host return before this.
    ++m_probes;
    // Warms the route only: nothing is sent, every failure ignored.
    QAbstractSocket *socket = nullptr;
    // Only the configured TLS port gets a TLS handshake; any other port gets a bare TCP
    // connection.
    if (p == config.ircTlsPort) {
        auto *ssl = new QSslSocket(this);
        if (!config.ircCaFile.isEmpty()) {
            QSslConfiguration tlsConfig = ssl->sslConfiguration();
            // The configured certificates are added to the defaults, on this socket only, and do
            // not replace them.
            tlsConfig.addCaCertificates(config.ircCaFile);
            ssl->setSslConfiguration(tlsConfig);
        }
        QObject::connect(ssl, &QSslSocket::encrypted, ssl, [ssl] { ssl->abort(); ssl->deleteLater(); });
        ssl->connectToHostEncrypted(h, quint16(p));
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
        QObject::connect(socket, &QAbstractSocket::connected, socket, [socket] { socket->abort(); socket->deleteLater(); });
        socket->connectToHost(h, quint16(p));
    }
    // The socket may already have deleted itself on success or error by the time the timeout runs;
    // the QPointer is then null and nothing is done.
    QPointer<QAbstractSocket> guard(socket);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [socket] { socket->deleteLater(); });
    // The limit is 3 seconds for TLS and 2 for plain TCP, measured in real time and not on the
    // container's clock.
    QTimer::singleShot(p == config.ircTlsPort ? 3000 : 2000, this, [guard] {
        if (guard) {
            guard->abort();
            guard->deleteLater();
        }
    });
}

void LoginScreenState::armProbe()
{
    // The timer is created on first use and shared by both fields, so typing a host and then a
    // port uses a single timer.
    if (!m_probeTimer) {
        m_probeTimer = clockProvider(m_container).createTimer();
        m_probeTimer->setSingleShot(true);
        QObject::connect(m_probeTimer.get(), &ClockTimer::timeout, this, [this] { probeServer(); });
    }
    m_probeTimer->start(probeDebounceMs);
}

void LoginScreenState::editHost(const QString &text)
{
    // Text equal to the current value is not an edit. When a profile fills the field and the same
    // text comes back, the form stays untouched and the region guess may still apply.
    if (text == host)
        return;
    host = text;
    m_formTouched = true;
    armProbe();
}

void LoginScreenState::editPort(const QString &text)
{
    if (text == port)
        return;
    port = text;
    // Once set, this keeps chooseServerByRegion from replacing what the user typed.
    m_formTouched = true;
    armProbe();
}

void LoginScreenState::selectLoginMode(int index)
{
    // Index 2 is an action and not a mode: it opens the registration dialog and leaves loginMode
    // as it was.
    if (index == 2) {
        openNickRegistration(nullptr);
        return;
    }
    loginMode = index;
    // Remembering follows the mode. Going back to index 0 turns it off, so the next successful
    // login also deletes a stored password.
    rememberIdentify = index == 1;
    if (index == 0)
        password.clear();
    update();
}

void LoginScreenState::fillRandomNick()
{
    nick = randomGuestNick();
    update();
}

// Enters as a guest with whatever nick and channel are already filled in, supplying defaults only
// for blank ones. It goes through submit, so the consent gate still applies.
QCoro::Task<> LoginScreenState::quickConnect()
{
    if (isConnecting)
        co_return;
    loginMode = 0;
    rememberIdentify = false;
    password.clear();
    if (nick.trimmed().isEmpty())
        nick = randomGuestNick(QStringLiteral("Invitado"));
    if (channel.trimmed().isEmpty())
        channel = configProvider(m_container).homeChannel;
    update();
    co_await submit();
}

void LoginScreenState::togglePasswordVisibility()
{
    obscurePassword = !obscurePassword;
    update();
}

void LoginScreenState::setGender(const QString &letter)
{
    gender = letter;
    update();
}

void LoginScreenState::setAutoReconnectOnOpen(bool value)
{
    autoReconnectOnOpen = value;
    // Saved in the background; the member changes at once, while the stored value is read at the
    // next startup.
    storeBool(m_container, keys::autoReconnectEnabled, value);
    update();
}

void LoginScreenState::cancelAutoConnect()
{
    autoConnectCountdown.reset();
    autoConnectCancelled = true;
    update();
}

QCoro::Task<> LoginScreenState::loadPopularChannels()
{
    QPointer<LoginScreenState> self(this);
    AppContainer &container = m_container;
    // The built-in list is shown first, so the picker has entries while the fetch runs; the
    // fetched rows then replace it as a whole.
    popularChannels = builtInPopularChannels();
    update();
    QList<PopularChannel> rows = co_await fetchPopularChannels(httpProvider(container), clockProvider(container),
                                                               configProvider(container).channelDirectoryBase);
    if (!self || !self->m_mounted)
        co_return;
    popularChannels = std::move(rows);
    update();
}

void LoginScreenState::openNickRegistration(QWidget *parent)
{
    // selectLoginMode passes null, and the dialog then opens over the login screen's own widget.
    QWidget *over = parent ? parent : screenWidget.data();
    auto *dialog = new HttpNickRegistrationDialog(*this, themeProvider(m_container).state(), over);
    // The dialog deletes itself when closed, and open() returns at once, which is why the code
    // handling its form holds a QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

QCoro::Task<> LoginScreenState::registerNickOverHttp(QPointer<HttpNickRegistrationForm> form)
{
    // A second press while a request is running is ignored; the flag is lowered again once the
    // reply has been handled.
    if (!form || form->submitting)
        co_return;
    QPointer<LoginScreenState> self(this);
    AppContainer &container = m_container;
    // The fields are copied before the wait, so later typing in the dialog changes neither the
    // request nor the success text.
    const QString nickText = form->nick.trimmed();
    const QString passwordText = form->password.trimmed();
    const QString emailText = form->email.trimmed();
    if (const std::optional<QString> refusal = validateHttpRegistration(nickText, passwordText, emailText)) {
        form->errorText = refusal;
        form->update();
        co_return;
    }
    form->submitting = true;
    form->errorText.reset();
    form->successText.reset();
    form->update();
    const QUrl url(configProvider(container).nickRegistrationBase + QStringLiteral("/confirm"));
    Http &http = httpProvider(container);
    const QUrlQuery body = httpRegistrationForm(nickText, passwordText, emailText);
    // Named, not a temporary inside the co_await: the compiler mishandles those.
    const std::function<QCoro::Task<HttpResponse>()> start = [&http, url, body] {
        // The same time limit is given to the request and to the httpWithin wait around it, and
        // the reply is capped at 1024 * 1024 bytes, which is 1 MiB.
        HttpLimits limits;
        limits.deadlineMs = int(kHttpRegistrationTimeoutMs);
        limits.maxBytes = 1024 * 1024;
        return http.postForm(url, body, int(kHttpRegistrationTimeoutMs), limits);
    };
    Clock &clock = clockProvider(container);
    const std::optional<HttpResponse> reply = co_await httpWithin(clock, kHttpRegistrationTimeoutMs, start);
    // A reply after the dialog closed changes nothing.
    if (!form)
        co_return;
    // The reply is an optional and is passed on as it is, so having no reply is turned into an
    // outcome here like any other.
    const HttpRegistrationOutcome outcome = httpRegistrationOutcome(reply);
    form->submitting = false;
    if (!outcome.success) {
        form->errorText = outcome.text;
        form->update();
        co_return;
    }
    form->successText = httpRegistrationSuccessText(nickText);
    form->update();
    // The login form may be gone while the dialog's form still exists, so it is checked
    // separately. Only the nick is carried over, not the password.
    if (self && self->m_mounted) {
        nick = nickText;
        update();
    }
    // The delay leaves the success text readable before the dialog is asked to close; if the user
    // closes it sooner, the null check makes this a no-op.
    clockProvider(container).singleShot(kHttpRegistrationCloseMs, form, [form] {
        if (form)
            Q_EMIT form->closeRequested();
    });
}
