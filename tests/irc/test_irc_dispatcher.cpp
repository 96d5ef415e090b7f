// The command table: handlers in the order added, and the filters that
// subsystems above the session put before them.

#include "irc/IrcDispatcher.h"

#include <QTest>

#include <stdexcept>

// Feeds one parsed line to a table holding two filters and two handlers for TAGMSG, and compares
// the order in which they ran. Each callback appends its name to a shared list, and the error
// reporter records the verb when one throws. Filters run before handlers, in the order added, and
// the first to return true ends the dispatch.
class TestIrcDispatcher : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void filtersComeFirst_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("ran");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("taken by the first filter") << QStringLiteral(":a!u@h TAGMSG #x") << QStringList{"f1"} << QStringList{};
        QTest::newRow("passed by both filters") << QStringLiteral("@pass :a!u@h TAGMSG #x")
                                                << QStringList{"f1", "f2", "h1", "h2"} << QStringList{};
        // A throw counts as "not taken": f1 fails, its error is reported once, and f2 and both
        // handlers still run.
        QTest::newRow("a failing filter takes nothing") << QStringLiteral("@boom :a!u@h TAGMSG #x")
                                                        << QStringList{"f1", "f2", "h1", "h2"} << QStringList{"TAGMSG"};
        QTest::newRow("the second filter takes it") << QStringLiteral("@second :a!u@h TAGMSG #x")
                                                    << QStringList{"f1", "f2"} << QStringList{};
        QTest::newRow("other commands are not filtered") << QStringLiteral(":a!u@h PRIVMSG #x :hola") << QStringList{"p"}
                                                         << QStringList{};
        QTest::newRow("filter of a numeric") << QStringLiteral(":s 433 * ana :en uso") << QStringList{"n"} << QStringList{};
    }

    void filtersComeFirst()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, ran);
        QFETCH(QStringList, errors);
        IrcDispatcher table;
        QStringList seen;
        QStringList failed;
        table.setErrorReporter([&](const IrcMessage &m, const QString &) { failed << m.verb; });
        table.add(u"TAGMSG", [&](const IrcMessage &) { seen << "h1"; });
        // Added between h1 and h2 and in lower case: neither its place among the handlers nor the
        // case of the command matters.
        table.addFilter(u"tagmsg", [&](const IrcMessage &m) {
            seen << "f1";
            if (m.hasTag(u"boom"))
                throw std::runtime_error("roto");
            // An untagged line gives true and stops here; @second gives false, so f2 takes it.
            return !m.hasTag(u"pass") && !m.hasTag(u"second");
        });
        table.addFilter(u"TAGMSG", [&](const IrcMessage &m) {
            seen << "f2";
            return m.hasTag(u"second");
        });
        table.add(u"TAGMSG", [&](const IrcMessage &) { seen << "h2"; });
        table.add(u"PRIVMSG", [&](const IrcMessage &) { seen << "p"; });
        table.addFilter(u"433", [&](const IrcMessage &) {
            seen << "n";
            return true;
        });
        // Must stay out of `seen`, since the filter above takes the numeric.
        table.add(u"433", [&](const IrcMessage &) { seen << "nick handler"; });

        const std::optional<IrcMessage> message = parseIrcLine(line);
        QVERIFY(message);
        // dispatch() returns true even when a filter took the line and no handler ran.
        QVERIFY(table.dispatch(*message));
        QCOMPARE(seen, ran);
        QCOMPARE(failed, errors);
    }
};

QTEST_GUILESS_MAIN(TestIrcDispatcher)
#include "test_irc_dispatcher.moc"
