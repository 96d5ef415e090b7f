/*
 * Checks the moderation rules as plain functions, with no network or widgets: who sees the
 * section, which menu items a rank gets, which nicks count as bots, and how ban details, templates
 * and progress messages are worded. The rank and bot tests get their data from channelWith(),
 * which builds a map with one channel and two users, and the rule functions read that map. Lookups
 * often use a different letter case from the stored names, so these tests also fail if matching
 * becomes case-sensitive.
 */
#include "moderation/ModerationRules.h"

#include "core/Config.h"

#include <QTest>

using namespace moderation;

namespace {

// One channel "#canal" where "me" holds `own` and "target" holds `targetPrefix`.
QHash<QString, IrcChannel> channelWith(const QString &own, const QString &prefixTable,
                                       const QString &targetPrefix = QString())
{
    // The table pairs letters with symbols from highest rank to lowest: (qaohv)~&@%+ makes q ~ and
    // a &. It is held by shared_ptr, so copies of the channel record keep using the same table.
    auto table = std::make_shared<IrcModeTable>();
    table->parsePrefix(prefixTable);
    IrcChannel record(QStringLiteral("#canal"));
    record.modeTable = table;
    // An empty prefix is passed as nullopt, meaning no rank, not as an empty string.
    record.upsertUser(QStringLiteral("Me"), QStringLiteral("host.example"),
                      own.isEmpty() ? std::nullopt : std::optional<QString>(own));
    // This host is what the "robot host" row of botTargets depends on, so changing it changes that
    // result.
    record.upsertUser(QStringLiteral("Target"), QStringLiteral("robot.parlavox.net"),
                      targetPrefix.isEmpty() ? std::nullopt : std::optional<QString>(targetPrefix));
    return {{record.name, record}};
}

// Flattens a menu to strings so that one comparison covers order, dividers and enabled state. A
// disabled deop item becomes "deop(off)" and a divider becomes "-".
QStringList keys(const QList<MenuItem> &items)
{
    QStringList out;
    for (const MenuItem &i : items)
        out << (i.isDivider() ? QStringLiteral("-") : i.key + (i.enabled ? QString() : QStringLiteral("(off)")));
    return out;
}

} // namespace

class TestModerationRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sectionVisibility_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("own");
        QTest::addColumn<bool>("oper");
        QTest::addColumn<bool>("shown");
        const QStringList tables = {QStringLiteral("(qaohv)~&@%+"), QStringLiteral("(qaohv)&!@%+")};
        for (const QString &t : tables) {
            // The same symbol can differ in rank between servers. In the first table ~ is q and !
            // is unknown; in the second & is q, ! is a and ~ is unknown. A symbol missing from the
            // table must give no rights.
            const bool ownerTilde = t.contains(u'~');
            const QList<QPair<QString, bool>> prefixes = {
                {QStringLiteral("~"), ownerTilde}, {QStringLiteral("&"), true}, {QStringLiteral("!"), !ownerTilde},
                {QStringLiteral("@"), true}, {QStringLiteral("%"), true}, {QStringLiteral("+"), false},
                {QString(), false}};
            // Two tables, seven prefixes and two oper states make 28 rows. An oper sees the
            // section whatever the prefix, even with + or none.
            for (const auto &[prefix, moderates] : prefixes)
                for (bool oper : {false, true})
                    QTest::addRow("%s own=%s oper=%d", qPrintable(t), qPrintable(prefix.isEmpty() ? "none" : prefix),
                                  oper)
                        << t << prefix << oper << (moderates || oper);
        }
    }

    void sectionVisibility()
    {
        QFETCH(QString, table);
        QFETCH(QString, own);
        QFETCH(bool, oper);
        QFETCH(bool, shown);
        const auto channels = channelWith(own, table);
        QCOMPARE(moderationSectionVisible({QStringLiteral("#Canal"), &channels, QStringLiteral("me"), oper}), shown);
        // A private conversation never shows it; nor a nick that is not ours any more.
        QVERIFY(!moderationSectionVisible({QStringLiteral("target"), &channels, QStringLiteral("me"), true}));
        // oper is false here so that the missing rank of an unknown nick alone decides the result.
        QVERIFY(!moderationSectionVisible({QStringLiteral("#Canal"), &channels, QStringLiteral("old"), false}));
    }

    void menuItems_data()
    {
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("expected");
        const QStringList tail = {"banlist", "whois", "ignore"};
        // The ChanServ group is expected only in the rows where our own prefix is ~ or &.
        const QStringList cs = {"chanserv_set", "chanserv_access", "chanserv_flags", "chanserv_topic", "-"};
        const QStringList head = {"kick", "ban", "unban", "-"};
        // The target's prefix picks the direction of each toggle: @ gives deop and + gives
        // devoice. A halfop still gets the deop item for an operator, but disabled.
        QTest::newRow("halfop on op") << "%" << "@" << (head + QStringList{"deop(off)", "voice", "-"} + tail);
        QTest::newRow("op on voice") << "@" << "+" << (head + QStringList{"op", "devoice", "-"} + tail);
        QTest::newRow("owner on op") << "~" << "@" << (head + QStringList{"deop", "voice", "-"} + cs + tail);
        QTest::newRow("admin on none") << "&" << "" << (head + QStringList{"op", "voice", "-"} + cs + tail);
        // Below halfop the whole menu is empty, including the tail items that need no channel
        // rank.
        QTest::newRow("voice sees none") << "+" << "" << QStringList{};
        QTest::newRow("nothing sees none") << "" << "@" << QStringList{};
    }

    void menuItems()
    {
        QFETCH(QString, own);
        QFETCH(QString, target);
        QFETCH(QStringList, expected);
        const auto channels = channelWith(own, QStringLiteral("(qaohv)~&@%+"), target);
        const MenuAccess access = menuAccess(channels, QStringLiteral("#CANAL"), QStringLiteral("ME"));
        // The dereference relies on channelWith() having stored #canal. The record belongs to
        // channels, which must outlive it.
        const IrcChannel &record = *findChannel(channels, QStringLiteral("#canal"));
        QCOMPARE(keys(moderatorMenuItems(access, record.prefixOf(u"target"), *record.modeTable)), expected);
    }

    void botTargets_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<bool>("robot");
        // The first three nicks are not in the channel, so only the nick can mark them as bots. "
        // ParlaVox " also needs its spaces and letter case ignored.
        QTest::newRow("xBot") << "xBot" << true;
        QTest::newRow("radio1") << "radio1" << true;
        QTest::newRow("parlavox") << " ParlaVox " << true;
        QTest::newRow("robot host") << "target" << true;
        QTest::newRow("plain") << "me" << false;
        // A nick that is absent from the channel and matches nothing must give false, not fail for
        // lack of a host.
        QTest::newRow("unknown") << "someone" << false;
    }

    void botTargets()
    {
        QFETCH(QString, nick);
        QFETCH(bool, robot);
        const auto channels = channelWith(QStringLiteral("@"), QStringLiteral("(qaohv)~&@%+"));
        // The default Config means that the expected results also rest on its default values.
        QCOMPARE(isBotTarget(channels, QStringLiteral("#Canal"), nick, Config{}), robot);
    }

    void banDetails_data()
    {
        QTest::addColumn<QString>("setBy");
        QTest::addColumn<qint64>("secs");
        QTest::addColumn<QString>("expected");
        // 08:05 UTC on 7 March is 09:05 in Madrid, which is still on winter time (UTC+1). The
        // expected text pads the hour but not the day or month.
        const qint64 t = QDateTime(QDate(2025, 3, 7), QTime(8, 5), Qt::UTC).toSecsSinceEpoch();
        QTest::newRow("both") << "op" << t << "por op · 7/3/2025 09:05";
        QTest::newRow("setter only") << "op" << qint64(-1) << "por op";
        QTest::newRow("time only") << "" << t << "7/3/2025 09:05";
        QTest::newRow("nothing") << "" << qint64(-1) << "";
    }

    void banDetails()
    {
        QFETCH(QString, setBy);
        QFETCH(qint64, secs);
        QFETCH(QString, expected);
        // Set before the QDateTime is made and formatted, because local time depends on TZ and the
        // expected hour would otherwise vary by machine.
        qputenv("TZ", "Europe/Madrid");
        // The -1 in the table stands for an unknown time and becomes nullopt, while an unknown
        // setter stays an empty string.
        BanEntry entry{QStringLiteral("*!*@x"), setBy,
                       secs > 0 ? std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(secs)) : std::nullopt};
        QCOMPARE(formatBanDetails(entry), expected);
        qunsetenv("TZ");
    }

    void templates()
    {
        const auto &rows = moderationTemplates();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(0).name, QStringLiteral("Aviso normas básicas"));
        // The leading symbol is written as UTF-8 bytes, and the space after it is part of the
        // expected start.
        QVERIFY(rows.at(0).text.startsWith(QString::fromUtf8("\xE2\x9A\xA0\xEF\xB8\x8F ")));
        QVERIFY(rows.at(2).text.startsWith(QString::fromUtf8("\xF0\x9F\x8C\x90 ")));
        QCOMPARE(fillTemplate(rows.at(2).text, QStringLiteral("#canal"), std::nullopt),
                 QString::fromUtf8("\xF0\x9F\x8C\x90 Por favor, usad español en #canal para que todos podamos seguir "
                                   "la conversación."));
        // A missing nick is replaced with nothing, so $nick does not stay in the text and the
        // space after it remains: " en #c".
        QCOMPARE(fillTemplate(QStringLiteral("$nick en $channel"), QStringLiteral("#c"), std::nullopt),
                 QStringLiteral(" en #c"));
    }

    void progressTexts()
    {
        QCOMPARE(progressText(QStringLiteral("+v"), QStringLiteral("usuario1")), QStringLiteral("Dando voz a usuario1..."));
        QCOMPARE(progressText(QStringLiteral("kick"), QStringLiteral("n"), QStringLiteral("spam")),
                 QStringLiteral("Expulsando n (razón: spam)..."));
        // Without a reason the whole bracketed part is left out, not shown empty.
        QCOMPARE(progressText(QStringLiteral("ban"), QStringLiteral("n")), QStringLiteral("Baneando n..."));
    }
};

// Only a core application is created, so the rules tested here must not need widgets.
QTEST_GUILESS_MAIN(TestModerationRules)
#include "test_moderation_rules.moc"
