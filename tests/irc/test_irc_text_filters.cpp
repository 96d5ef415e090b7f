// The session's chat text filters: the first that changes a line has it, one
// whose owner is gone has no say, and one that throws changes nothing.

#include "irc/IrcTextFilters.h"

#include "LogCapture.h"
#include "TestEnv.h"

#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

// Each test object acts as filter and, being a QObject, usually as its own owner as well, so it
// can be passed twice to add().
struct Filter : QObject, IrcTextFilter {
    QString tag;        // added to what it changes
    bool fails = false;
    int calls = 0;
    explicit Filter(QString t, bool throws = false) : tag(std::move(t)), fails(throws) {}
    std::optional<QString> replacePeerText(const PeerText &line) override
    {
        // Counted before the throw, so a call that fails still shows up in calls; the tests rely
        // on this to tell "asked and failed" from "not asked".
        ++calls;
        if (fails)
            throw std::runtime_error("roto");
        // An empty optional means "not mine". With tag "A:", "xy" gives "A:xy" and "hola" gives
        // nullopt.
        return line.text.startsWith(u'x') ? std::optional<QString>(tag + line.text) : std::nullopt;
    }
    bool echoShownAtSend(const QString &text) override
    {
        ++calls;
        if (fails)
            throw std::runtime_error("roto");
        return text == tag;
    }
    QString wireText(const QString &text) override
    {
        ++calls;
        if (fails)
            throw std::runtime_error("roto");
        // There is no optional here: returning the text as it came is how this filter says it
        // changed nothing, and the next one is then asked.
        return text.startsWith(u'x') ? tag + text : text;
    }
};

} // namespace

class TestIrcTextFilters : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstChangeWins()
    {
        IrcTextFilters filters;
        Filter a(QStringLiteral("A:")), b(QStringLiteral("B:"));
        filters.add(&a, &a);
        filters.add(&b, &b);
        QCOMPARE(filters.replacePeerText({QStringLiteral("bea"), QStringLiteral("#s"), QStringLiteral("xy")}),
                 std::optional<QString>(QStringLiteral("A:xy")));
        QCOMPARE(filters.wireText(QStringLiteral("xy")), QStringLiteral("A:xy"));
        // Both filters would change "xy", but the first had it on both calls, so the second was
        // not asked at all.
        QCOMPARE(b.calls, 0);
        // What neither knows passes as it is, both asked.
        QCOMPARE(filters.replacePeerText({QStringLiteral("bea"), QStringLiteral("#s"), QStringLiteral("hola")}),
                 std::nullopt);
        QCOMPARE(filters.wireText(QStringLiteral("hola")), QStringLiteral("hola"));
        QVERIFY(filters.echoShownAtSend(QStringLiteral("B:")));
        QVERIFY(!filters.echoShownAtSend(QStringLiteral("hola")));
        // One call each for the peer text and the wire text of "hola", then two for the echo
        // questions: the first filter answers false to "B:" and to "hola", so the second is asked
        // both times.
        QCOMPARE(b.calls, 4);
    }

    void ownerGoneHasNoSay()
    {
        IrcTextFilters filters;
        Filter stays(QStringLiteral("G:"));   // outlives its owner here: it must not be asked
        Filter kept(QStringLiteral("K:"));
        auto owner = std::make_unique<QObject>();
        filters.add(owner.get(), &stays);
        filters.add(nullptr, &stays);   // no owner: never added
        filters.add(&kept, &kept);
        QCOMPARE(filters.wireText(QStringLiteral("xy")), QStringLiteral("G:xy"));
        owner.reset();
        // The wireText() call above already counted one; from here on the count covers only what
        // happens after the owner is gone.
        stays.calls = 0;
        QCOMPARE(filters.wireText(QStringLiteral("xy")), QStringLiteral("K:xy"));
        QCOMPARE(filters.replacePeerText({QStringLiteral("bea"), QStringLiteral("#s"), QStringLiteral("xy")}),
                 std::optional<QString>(QStringLiteral("K:xy")));
        QVERIFY(!filters.echoShownAtSend(QStringLiteral("G:")));
        QCOMPARE(stays.calls, 0);
    }

    void throwingFilterChangesNothing()
    {
        IrcTextFilters filters;
        Filter broken(QStringLiteral("R:"), true), next(QStringLiteral("N:"));
        filters.add(&broken, &broken);
        filters.add(&next, &next);
        LogCapture log;
        QCOMPARE(filters.wireText(QStringLiteral("xy")), QStringLiteral("N:xy"));
        QCOMPARE(filters.replacePeerText({QStringLiteral("bea"), QStringLiteral("#s"), QStringLiteral("xy")}),
                 std::optional<QString>(QStringLiteral("N:xy")));
        QVERIFY(filters.echoShownAtSend(QStringLiteral("N:")));
        // One failed call per method, each followed by a call to the next filter, and one log line
        // for each failure below.
        QCOMPARE(broken.calls, 3);
        QCOMPARE(log.count(QStringLiteral("[IRCService] Error en un filtro de texto: roto")), 3);
        // Alone, it leaves every line as it was.
        IrcTextFilters alone;
        alone.add(&broken, &broken);
        QCOMPARE(alone.wireText(QStringLiteral("xy")), QStringLiteral("xy"));
        QCOMPARE(alone.replacePeerText({QStringLiteral("bea"), QStringLiteral("#s"), QStringLiteral("xy")}),
                 std::nullopt);
        // The text equals the filter's tag, so it would answer true if it didn't throw first; a
        // failure counts as false.
        QVERIFY(!alone.echoShownAtSend(QStringLiteral("R:")));
    }

private:
    TestEnv m_env;
};

QTEST_GUILESS_MAIN(TestIrcTextFilters)
#include "test_irc_text_filters.moc"
