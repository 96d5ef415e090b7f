/*
 * Wires the history stack together in dependency order and takes it down in reverse, so objects
 * handed along by reference outlive those using them. Server lines enter through feed(), and what
 * the session sends is collected in `sent`. Store timing runs on a virtual clock, while loading
 * and file work still need the real event loop, which settle() and flushAll() account for. A
 * separate helper records log lines for as long as it exists.
 */
#pragma once

// The session, the history files and the app-wide list over one data folder
// and virtual time; `restart()` builds them again over the same folder, as a
// new run of the application would.

#include "core/Clock.h"
#include "core/Config.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "irc/IRCService.h"
#include "store/ChatHistory.h"
#include "store/ChatHistoryStore.h"
#include "store/ConversationNotifiers.h"
#include "store/MessagesNotifier.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>

struct StoreRig {
    static constexpr qint64 kStart = 1'767'225'600'000LL;   // 2026-01-01T00:00:00Z

    QString folder;
    // A plain member that stop() leaves alone, so after a restart time goes on from where the last
    // run ended.
    VirtualClock clock{kStart};
    Config config;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<IRCService> service;
    std::unique_ptr<ChatHistoryStore> store;
    std::unique_ptr<ChatHistory> history;
    std::unique_ptr<ChatHistoryEnabledNotifier> enabled;
    HistoryRequestsNotifier requests;
    std::unique_ptr<MessagesNotifier> notifier;
    QStringList sent;
    // Acknowledged during start(), so a test that wants other capabilities builds the rig with
    // startNow false and changes the list first.
    QStringList caps{QStringLiteral("echo-message"), QStringLiteral("server-time")};

    explicit StoreRig(QString dataFolder, bool startNow = true) : folder(std::move(dataFolder))
    {
        if (startNow)
            start();
    }
    ~StoreRig() { stop(); }

    QString iniPath() const { return folder + QStringLiteral("/tertulia.ini"); }
    QString historyDir() const { return folder + QStringLiteral("/chat_history"); }
    QString listPath() const { return folder + QStringLiteral("/all_messages_history.json"); }

    // Values placed in the preference file before the stores open it.
    void seed(const QString &key, const QVariant &value)
    {
        // The temporary QSettings writes its file when it goes out of scope, so the value is on
        // disk when seed() returns.
        QSettings ini(iniPath(), QSettings::IniFormat);
        ini.setValue(key, value);
    }

    // `settled`: returns once the preference load and the first reads are done.
    void start(std::function<void()> beforeNotifier = {}, bool settled = true)
    {
        prefs = std::make_unique<Preferences>(iniPath());
        prefs->startLoading();
        service = std::make_unique<IRCService>(clock, config);
        // The callback keeps the rig's address. The unique_ptr members and the declared destructor
        // keep the rig from being copied or moved, so the address stays good.
        service->startSessionWithoutSocket(QStringLiteral("ana"), [this](const QString &line) {
            sent.append(line);
            return true;
        });
        feed(QStringLiteral(":irc.test CAP * ACK :") + caps.join(u' '));
        feed(QStringLiteral(":irc.test 001 ana :Bienvenida"));
        store = std::make_unique<ChatHistoryStore>(clock, historyDir());
        history = std::make_unique<ChatHistory>(*store, config);
        service->setHistoryHooks(std::make_shared<ChatHistoryHooks>(*history, *service));
        enabled = std::make_unique<ChatHistoryEnabledNotifier>(*prefs);
        // Runs when all but the notifier exists, so a test can prepare what the notifier will find
        // when it is built.
        if (beforeNotifier)
            beforeNotifier();
        notifier = std::make_unique<MessagesNotifier>(*service, *prefs, *history, *enabled, requests, clock);
        // Drops the registration traffic, so tests see only lines sent from here on.
        sent.clear();
        if (settled)
            settle();
    }

    void stop()
    {
        notifier.reset();
        enabled.reset();
        // The hooks were built over the history and the service, so they are detached before the
        // history goes. The service is null if start() never ran.
        if (service)
            service->setHistoryHooks(nullptr);
        history.reset();
        store.reset();
        service.reset();
        prefs.reset();
    }

    // Doesn't call flushAll(), so a test that needs pending writes on disk for certain calls it
    // first.
    void restart(std::function<void()> beforeNotifier = {})
    {
        stop();
        start(std::move(beforeNotifier));
    }

    bool settle()
    {
        // Waits for the preferences, then gives the first reads 20 ms of event loop. The comma
        // yields true after the second wait; if loading times out, that wait is skipped and the
        // result is false.
        return QTest::qWaitFor([this] { return prefs->isLoaded(); }) && (QTest::qWait(20), true);
    }
    void feed(const QString &line) { service->processIncoming(line); }

    // Every pending write done: the list's debounce and the history files'.
    void flushAll()
    {
        // Moves virtual time on by ten seconds so that due timers can fire, then flushes each
        // layer directly. The notifier must exist, so this can't follow stop().
        clock.advance(10'000);
        notifier->flushPendingSave();
        notifier->waitForWrites();
        store->flushDirty();
        prefs->waitForFlush();
    }

    // All the bytes the run left in the data folder.
    QByteArray everythingOnDisk() const
    {
        // Contents are joined without names or separators, which suits a search for text that must
        // or must not have been written.
        QByteArray all;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    }

    int countFor(const QString &channel) const
    {
        int n = 0;
        // Channel names are compared without regard to case, so "#Sala" and "#sala" count as one.
        for (const ChatMessage &m : notifier->state())
            n += m.channel.compare(channel, Qt::CaseInsensitive) == 0 ? 1 : 0;
        return n;
    }
};

// Every log line while it lives.
struct LogCapture {
    QStringList lines;
    int id;
    // The observer writes through this object's address, so a capture must stay where it was built
    // until its destructor removes the observer.
    LogCapture() { id = Log::addObserver([this](const QString &l) { lines << l; }); }
    ~LogCapture() { Log::removeObserver(id); }
    bool anyContains(const QString &s) const
    {
        for (const QString &l : lines)
            if (l.contains(s))
                return true;
        return false;
    }
};
