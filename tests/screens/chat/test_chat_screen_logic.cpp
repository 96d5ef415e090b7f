// Rules of the chat screen that need no window: list preparation, lag,
// badge, panel widths, quick switcher ranking and the main menu.

#include "screens/chat/ChatScreenLogic.h"

#include "ChatRecords.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QTest>

#include <cmath>

namespace {
// The tests pass this as the current time and date their records relative to it, so each message's
// age is exact and no result depends on the real clock.
constexpr qint64 kNow = 1'767'225'600'000LL;

} // namespace

// Qt Test runs the private slots one by one. A slot whose name ends in _data only fills a table,
// and the slot of the same name without the suffix then runs once per row and reads its columns
// with QFETCH. No state is shared between slots: each one builds its own inputs and caches.
class TestChatScreenLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Three calls to prepareMessages() with different conversations: the service's private one, a
    // channel and a private one named "nick". Together they show that the rules for service lines
    // depend on the conversation as well as on the sender.
    void preparationFiltersNickServiceBlockedAndDuplicates()
    {
        // The lines are out of time order on purpose, as the expected list is sorted. The ages
        // 60,000 and 179,000 ms are under three minutes and stay; 300,000 and exactly 180,000 go,
        // so the limit itself already counts as expired. The registration line stays although it
        // is an hour old. The line aged 179,000 ms has 1000 ms left, which gives the kNow + 1000
        // expected of nextNickServiceExpiry().
        const QList<ChatMessage> store = {
            record(QStringLiteral("nickserv"), QStringLiteral("Este nick está registrado"), kNow - 3'600'000, QStringLiteral("NickServ")),
            record(QStringLiteral("nickserv"), QStringLiteral("hace un minuto"), kNow - 60'000, QStringLiteral("NickServ")),
            record(QStringLiteral("nickserv"), QStringLiteral("hace cinco"), kNow - 300'000, QStringLiteral("NickServ")),
            record(QStringLiteral("nickserv"), QStringLiteral("casi tres"), kNow - 179'000, QStringLiteral("NickServ")),
            record(QStringLiteral("nickserv"), QStringLiteral("justo tres"), kNow - 180'000, QStringLiteral("NickServ")),
            record(QStringLiteral("#sala"), QStringLiteral("otro canal"), kNow, QStringLiteral("ana")),
        };
        MessagePreparationInput in;
        // The records carry "nickserv" in lower case, so this spelling also checks that
        // conversation names match in any case.
        in.conversation = QStringLiteral("NickServ");
        // The input holds a pointer to the list, so the list must outlive every prepareMessages()
        // call made with it.
        in.store = &store;
        in.nowMs = kNow;
        QCOMPARE(texts(prepareMessages(in)),
                 (QStringList{QStringLiteral("Este nick está registrado"), QStringLiteral("casi tres"),
                              QStringLiteral("hace un minuto")}));
        // The list is prepared again when the oldest fresh reply turns three minutes old.
        QCOMPARE(nextNickServiceExpiry(store, QStringLiteral("nickserv"), kNow), std::optional<qint64>(kNow + 1000));

        // One line from a blocked sender, one with an id, and two that are equal in every field
        // and have no id, so only their content can show that they are duplicates.
        const QList<ChatMessage> room = {
            record(QStringLiteral("#sala"), QStringLiteral("spam"), kNow - 10, QStringLiteral("Troll")),
            record(QStringLiteral("#sala"), QStringLiteral("hola"), kNow - 5, QStringLiteral("ana"), QStringLiteral("m1")),
            record(QStringLiteral("#sala"), QStringLiteral("igual"), kNow - 4, QStringLiteral("bea")),
            record(QStringLiteral("#sala"), QStringLiteral("igual"), kNow - 4, QStringLiteral("bea")),
        };
        // Same id, sender and time as the store's "hola" but a different text, so the result shows
        // which of the two copies was kept.
        ChatMessage localEcho = record(QStringLiteral("#sala"), QStringLiteral("hola (local)"), kNow - 5, QStringLiteral("ana"), QStringLiteral("m1"));
        MessagePreparationInput r;
        // The capital letter and the trailing space must both be ignored for this to match the
        // records of "#sala".
        r.conversation = QStringLiteral("#Sala ");
        r.store = &room;
        r.local = {localEcho, record(QStringLiteral("#sala"), QStringLiteral("servicio local"), kNow, QStringLiteral("nick"))};
        r.nowMs = kNow;
        // The predicate lowers the nick itself, so the test holds whether it is handed "Troll" or
        // "troll".
        r.isBlocked = [](const QString &nick) { return nick.toLower() == u"troll"; };
        // The store's copy wins over the local one; equal lines without id show once.
        // In a channel a sender named like the service is an ordinary user.
        QCOMPARE(texts(prepareMessages(r)),
                 (QStringList{QStringLiteral("hola"), QStringLiteral("igual"), QStringLiteral("servicio local")}));
        // In the service's private conversation its local lines never show.
        MessagePreparationInput p;
        // No record in room belongs to this conversation, so the local line is the only candidate
        // and an empty result can only mean that it was filtered out.
        p.conversation = QStringLiteral("nick");
        p.store = &room;
        p.local = {record(QStringLiteral("nick"), QStringLiteral("local"), kNow, QStringLiteral("nick"))};
        p.nowMs = kNow;
        QVERIFY(prepareMessages(p).isEmpty());
    }

    void preparedListIsInTimeOrder()
    {
        // A line sent here (local) and older history from the store.
        const QList<ChatMessage> store = {
            record(QStringLiteral("#sala"), QStringLiteral("viejo 1"), kNow - 3000, QStringLiteral("ana")),
            record(QStringLiteral("#sala"), QStringLiteral("viejo 2"), kNow - 2000, QStringLiteral("bea")),
            record(QStringLiteral("#sala"), QStringLiteral("mismo instante B"), kNow, QStringLiteral("bea")),
        };
        MessagePreparationInput in;
        in.conversation = QStringLiteral("#sala");
        in.store = &store;
        // The second local line is older than the first and belongs between two store lines:
        // -2000, then -1000, then 0. Appending the local lines to the store's would fail here. At
        // the shared instant kNow the local line is expected before the store's.
        in.local = {record(QStringLiteral("#sala"), QStringLiteral("mismo instante A"), kNow, QStringLiteral("yo")),
                    record(QStringLiteral("#sala"), QStringLiteral("nuevo"), kNow - 1000, QStringLiteral("yo"))};
        in.nowMs = kNow;
        QCOMPARE(texts(prepareMessages(in)),
                 (QStringList{QStringLiteral("viejo 1"), QStringLiteral("viejo 2"), QStringLiteral("nuevo"),
                              QStringLiteral("mismo instante A"), QStringLiteral("mismo instante B")}));
        // With the same records but no conversation name the result is empty, not the whole store.
        in.conversation.clear();
        QVERIFY(prepareMessages(in).isEmpty());
    }

    void registrationNotice_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("notice");
        // A notice needs both a service sender and a matching text. The last two rows each break
        // one of these conditions and keep the other, and "IDENTIFY" shows that a word in capitals
        // counts too.
        QTest::newRow("nickserv registered") << "NickServ" << "Este nick está registrado y protegido" << true;
        QTest::newRow("nick service english") << "nick" << "Please IDENTIFY" << true;
        QTest::newRow("other sender") << "ana" << "registrado" << false;
        QTest::newRow("unrelated text") << "NickServ" << "Hola" << false;
    }
    void registrationNotice()
    {
        QFETCH(QString, nick);
        QFETCH(QString, text);
        QFETCH(bool, notice);
        // The target is the same for all rows, so the sender and the text alone decide.
        QCOMPARE(isNickRegistrationNotice(record(QStringLiteral("nickserv"), text, kNow, nick)), notice);
    }

    void newMessagesCounterFollowsScrollAndConversation()
    {
        NewMessagesCounter c;
        // While the list is not scrolled away, an update moves the baseline to the current count,
        // here 10.
        c.update(QStringLiteral("#a"), 10);
        QCOMPARE(c.countWhenScrolledAway, 10);
        // From here the baseline stays at 10, so an update to 13 leaves 13 - 10 = 3 new messages
        // below.
        c.scrolledAway = true;
        c.update(QStringLiteral("#a"), 13);
        QCOMPARE(c.newMessagesBelow, 3);
        // Another conversation starts afresh: the flag is cleared and 4 becomes the baseline.
        // Keeping the old 10 would compare the counts of two unrelated lists.
        c.update(QStringLiteral("#b"), 4);
        QVERIFY(!c.scrolledAway);
        QCOMPARE(c.newMessagesBelow, 0);
        QCOMPARE(c.countWhenScrolledAway, 4);
    }

    void lag_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("dot");
        QColor blue(0x21, 0x96, 0xF3);
        // QColor equality includes alpha, so an opaque blue would not match this row.
        blue.setAlphaF(0.6);
        // The -1 exists only in this table; lag() turns it into an empty optional before calling
        // lagLook().
        QTest::newRow("unknown") << -1 << "..." << blue;
        // The rows sit on both sides of each limit: up to 99 is green, 100 to 299 yellow, 300 to
        // 499 orange, and 500 already red.
        QTest::newRow("99") << 99 << "99ms" << QColor(0x4C, 0xAF, 0x50);
        QTest::newRow("100") << 100 << "100ms" << QColor(0xFF, 0xEB, 0x3B);
        QTest::newRow("299") << 299 << "299ms" << QColor(0xFF, 0xEB, 0x3B);
        QTest::newRow("300") << 300 << "300ms" << QColor(0xFF, 0x98, 0x00);
        QTest::newRow("499") << 499 << "499ms" << QColor(0xFF, 0x98, 0x00);
        QTest::newRow("500") << 500 << "500ms" << QColor(0xF4, 0x43, 0x36);
    }
    void lag()
    {
        QFETCH(int, ms);
        QFETCH(QString, label);
        QFETCH(QColor, dot);
        const LagLook look = lagLook(ms < 0 ? std::nullopt : std::optional<int>(ms));
        QCOMPARE(look.label, label);
        QCOMPARE(look.dot, dot);
    }

    void badge_data()
    {
        QTest::addColumn<int>("others");
        QTest::addColumn<bool>("currentUnread");
        QTest::addColumn<QString>("text");
        // The current conversation has 3 unread messages here and the badge is still empty,
        // because only other conversations count.
        QTest::newRow("none") << 0 << true << "";
        QTest::newRow("one") << 1 << true << "1";
        QTest::newRow("99") << 99 << false << "99";
        // Up to 99 the number is shown as it is; from 100 on the text stays "99+".
        QTest::newRow("100") << 100 << true << "99+";
    }
    void badge()
    {
        QFETCH(int, others);
        QFETCH(bool, currentUnread);
        QFETCH(QString, text);
        // An entry with zero unread messages is present in all rows and must not be counted as an
        // unread conversation.
        QHash<QString, int> unread{{QStringLiteral("#b"), 0}};
        if (currentUnread)
            unread.insert(QStringLiteral("#a"), 3);
        // Each conversation holds 120 unread messages, yet one of them gives "1": the badge counts
        // conversations, not messages.
        for (int i = 0; i < others; ++i)
            unread.insert(QStringLiteral("nick%1").arg(i), 120);
        // The map's key is "#a", so leaving out the current conversation has to ignore case.
        QCOMPARE(badgeText(otherUnreadConversations(unread, QStringLiteral("#A"))), text);
    }

    void panelWidths_data()
    {
        QTest::addColumn<double>("screen");
        QTest::addColumn<double>("channelBound");
        QTest::addColumn<double>("userBound");
        QTest::addColumn<double>("channelEmpty");
        QTest::addColumn<double>("userEmpty");
        // At 600 the bounds, 200 and 220, are below the 210 and 230 that empty panels get on wider
        // screens, so the bound wins over the minimum.
        QTest::newRow("600") << 600.0 << 200.0 << 220.0 << 200.0 << 220.0;
        QTest::newRow("1000") << 1000.0 << 280.0 << 300.0 << 210.0 << 230.0;
        QTest::newRow("2000") << 2000.0 << 380.0 << 420.0 << 210.0 << 230.0;
    }
    void panelWidths()
    {
        QFETCH(double, screen);
        QFETCH(double, channelBound);
        QFETCH(double, userBound);
        QFETCH(double, channelEmpty);
        QFETCH(double, userEmpty);
        QCOMPARE(channelPanelBound(screen), channelBound);
        QCOMPARE(userPanelBound(screen), userBound);
        TextWidthCache cache;
        const QFont font;
        // The last two arguments are whether the user dragged the panel and the dragged width;
        // with false the width comes from the content. Empty lists leave just the minimum, so the
        // expected value does not depend on the font.
        QCOMPARE(channelPanelWidthFor(cache, font, {}, screen, false, 0), channelEmpty);
        QCOMPARE(userPanelWidthFor(cache, font, {}, {}, {}, screen, false, 0), userEmpty);
        // A long name reaches the bound and no further.
        const QStringList longNames{QString(60, u'w')};
        QCOMPARE(channelPanelWidthFor(cache, font, longNames, screen, false, 0), channelBound);
        QCOMPARE(userPanelWidthFor(cache, font, longNames, {}, {}, screen, false, 0), userBound);
        // A dragged width stays within 150..bound.
        QCOMPARE(channelPanelWidthFor(cache, font, longNames, screen, true, 100), 150.0);
        // 999 is cut down to the bound, just as 100 was raised to 150 above.
        QCOMPARE(userPanelWidthFor(cache, font, longNames, {}, {}, screen, true, 999), userBound);
    }

    void panelWidthGrowsWithRolesAndHomeChannel()
    {
        TextWidthCache cache;
        const QFont font;
        // The 4000 px screen keeps the bound far from a short name's width; on a narrow one both
        // widths could be cut to the same value and the comparison would show nothing.
        const double plain = userPanelWidthFor(cache, font, {QStringLiteral("ana")}, {}, {}, 4000, false, 0);
        // The only change from the call before is the callback that returns a role prefix, so any
        // extra width comes from the role.
        const double owner = userPanelWidthFor(cache, font, {QStringLiteral("ana")},
                                               [](const QString &) { return QStringLiteral("~"); }, {}, 4000, false, 0);
        QVERIFY(owner > plain);
        const double a = channelPanelWidthFor(cache, font, {QStringLiteral("#parlavoxxxxxxxxxxxxx")}, 4000, false, 0);
        const double b = channelPanelWidthFor(cache, font, {QStringLiteral("#parlavox")}, 4000, false, 0);
        QVERIFY(a >= 210 && b >= 210);
        QCOMPARE(measureTextWidth(cache, QStringLiteral("abc"), font), measureTextWidth(cache, QStringLiteral("abc"), font));
        // Thousands of distinct strings are measured, and the cache may exceed its limit by one
        // entry at most.
        for (int i = 0; i < 4100; ++i)
            cache.measure(QString::number(i), font);
        QVERIFY(cache.size() <= TextWidthCache::maxEntries + 1);
    }

    // Two fonts in turn, as a panel's width asks them, and more fonts than
    // the cache keeps spelled out: each width is that font's own.
    void widthsAreKeptPerFont()
    {
        TextWidthCache cache;
        QList<QFont> fonts;
        // Sizes 8 to 19, bold when even, give 12 different fonts.
        for (int size = 8; size < 20; ++size) {
            QFont f;
            f.setPixelSize(size);
            f.setBold(size % 2 == 0);
            fonts << f;
        }
        const QStringList texts{QStringLiteral("ana"), QStringLiteral("Operador"), QStringLiteral("wwwwwwwwww")};
        // The first round fills the cache and the next two read it back. The font changes on every
        // call while the text stays, so a width stored under the text alone would come back for
        // the wrong font. Widths are rounded up to whole pixels.
        for (int round = 0; round < 3; ++round)
            for (const QString &text : texts)
                for (const QFont &f : fonts)
                    QCOMPARE(cache.measure(text, f), int(std::ceil(QFontMetricsF(f).horizontalAdvance(text))));
        // 3 texts times 12 fonts is 36 entries; repeated rounds add none.
        QCOMPARE(cache.size(), int(texts.size() * fonts.size()));
    }

    void dragsClampToHandleLimitsAndBound()
    {
        QCOMPARE(dragChannelPanel(220, 500, 4000), 380.0);   // the handle's 400, then the bound
        QCOMPARE(dragChannelPanel(220, -500, 4000), 150.0);
        // 220 + 100 = 320 is within the handle's range, but a 1000 px screen allows only 280.
        QCOMPARE(dragChannelPanel(220, 100, 1000), 280.0);
        // The user panel grows when the drag is negative: 290 + 500 = 790, cut to 420. A positive
        // drag shrinks it, down to 150.
        QCOMPARE(dragUserPanel(290, -500, 4000), 420.0);
        QCOMPARE(dragUserPanel(290, 500, 4000), 150.0);
    }

    void quickSwitcherScore_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("score");   // -1: no score
        QTest::newRow("empty query") << "" << "#x" << 0;
        // Without the "#" the name has seven letters, like the one in the "hash ignored" row, and
        // both score 993. The contained match in the next row ranks below a prefix.
        QTest::newRow("prefix") << "gen" << "#general" << 993;
        QTest::newRow("contains") << "gen" << "#agentes" << 788;
        // In "general" the g is at the very start and earns 10 + 5. The n and the r each skip one
        // letter, so they earn 10 - 1. The name's seven letters are then taken off: 15 + 9 + 9 - 7
        // = 26.
        QTest::newRow("fuzzy run") << "gnr" << "#general" << (10 + 5) + (10 - 1) + (10 - 1) - 7;
        // The l comes after two skipped letters: 15 + 8 - 4 = 19.
        QTest::newRow("fuzzy consecutive") << "gl" << "gaxl" << (10 + 5) + (10 - 2) - 4;
        QTest::newRow("missing letter") << "gz" << "#general" << -1;
        QTest::newRow("hash ignored") << "#ge" << "general" << 993;
    }
    void quickSwitcherScore()
    {
        QFETCH(QString, query);
        QFETCH(QString, name);
        QFETCH(int, score);
        // The leading :: is needed because this slot has the same name and would hide the free
        // function.
        const std::optional<int> got = ::quickSwitcherScore(query, name);
        // An empty query scores a real 0, so "no score" has to map to a different value, -1.
        QCOMPARE(got.value_or(-1), score);
    }

    void quickSwitcherRanksUnreadFirstAndKeepsTwelve()
    {
        QStringList names;
        QHash<QString, int> unread;
        // The numbers are padded to two digits, giving #c00 to #c19.
        for (int i = 0; i < 20; ++i)
            names.append(QStringLiteral("#c%1").arg(i, 2, 10, QLatin1Char('0')));
        // The unread channel is the last of twenty, so it would fall outside the first twelve if
        // unread ones were not moved to the front.
        unread.insert(QStringLiteral("#c19"), 2);
        const QStringList shown = rankQuickSwitcher(QString(), names, unread);
        QCOMPARE(shown.size(), 12);
        QCOMPARE(shown.first(), QStringLiteral("#c19"));
        // The names are passed in the wrong order, so the scores must reorder them: the prefix
        // match goes before the contained one.
        QCOMPARE(rankQuickSwitcher(QStringLiteral("gen"), {QStringLiteral("#agentes"), QStringLiteral("#general")}, {}),
                 (QStringList{QStringLiteral("#general"), QStringLiteral("#agentes")}));
    }

    void longTitlesWrapToTwoLinesWithAnEllipsis()
    {
        const QFontMetrics metrics{QFont()};
        // A title that fits comes back unchanged, with no line break.
        QCOMPARE(twoLineElided(QStringLiteral("#sala"), metrics, 200), QStringLiteral("#sala"));
        const QString longName = QStringLiteral("#canal de prueba con un nombre larguísimo que no cabe en ninguna parte");
        const QString shown = twoLineElided(longName, metrics, 150);
        const QStringList lines = shown.split(u'\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        // The limit holds for each line, the ellipsis included; a width of 0 gives an empty text.
        for (const QString &l : lines)
            QVERIFY(metrics.horizontalAdvance(l) <= 150);
        QVERIFY(twoLineElided(longName, metrics, 0).isEmpty());
    }

    void mainMenu_data()
    {
        QTest::addColumn<bool>("nick");
        QTest::addColumn<bool>("staff");
        QTest::addColumn<bool>("festive");
        QTest::addColumn<QString>("keys");
        QTest::newRow("no nick") << false << false << false
                                 << "voice,-,cau,services,advanced,server,-,settings,cache,export,credits,-,exit";
        // Staff adds two entries after "server" and festive one in the same place, all before the
        // divider. "profile" appears only with a nick.
        QTest::newRow("staff") << true << true << false
                               << "profile,voice,-,cau,services,advanced,server,staff_admin,ircop,-,settings,cache,export,credits,-,exit";
        QTest::newRow("festive only") << true << false << true
                                      << "profile,voice,-,cau,services,advanced,server,festive_admin,-,settings,cache,export,credits,-,exit";
    }
    void mainMenu()
    {
        QFETCH(bool, nick);
        QFETCH(bool, staff);
        QFETCH(bool, festive);
        QFETCH(QString, keys);
        QStringList got;
        // Dividers are written as "-", so the comparison also covers where the groups begin and
        // end.
        for (const MainMenuItem &item : buildMainMenuItems(nick, staff, festive))
            got.append(item.isDivider() ? QStringLiteral("-") : item.key);
        QCOMPARE(got.join(u','), keys);
        // With all options on, the exit entry must still be last and red.
        const QList<MainMenuItem> all = buildMainMenuItems(true, true, true);
        QVERIFY(all.last().red);
        QCOMPARE(all.last().label, QStringLiteral("Salir"));
    }

    void menuSizing_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("font");
        // 599 and 600 are the two sides of the breakpoint: the narrower window gets taller rows
        // and larger text.
        QTest::newRow("599") << 599 << 48 << 15;
        QTest::newRow("600") << 600 << 40 << 13;
    }
    void menuSizing()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, font);
        const MenuSizing s = mainMenuSizing(width);
        QCOMPARE(s.itemHeight, height);
        QCOMPARE(s.fontPx, font);
    }
};

// Supplies main() with the application object that fonts need. The .moc include has to follow,
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestChatScreenLogic)
#include "test_chat_screen_logic.moc"
