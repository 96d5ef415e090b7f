// The rules under the channel screens, without widgets.

#include "channels/ChannelRules.h"

#include <QTest>

namespace {
// An empty prefix leaves the mode table as constructed; otherwise the text is parsed as a PREFIX
// value such as "(qaohv)~&@%+".
std::shared_ptr<IrcModeTable> table(const QString &prefix)
{
    auto t = std::make_shared<IrcModeTable>();
    if (!prefix.isEmpty())
        t->parsePrefix(prefix);
    return t;
}

// Builds rows through ChannelRow::listable(), so they carry whatever that factory derives from the
// raw map. The result is dereferenced unchecked: each name given here must be listable, such as
// "#a" and not "*".
QList<ChannelRow> rows(const QList<std::tuple<QString, int, QString>> &list)
{
    QList<ChannelRow> out;
    for (const auto &[name, users, topic] : list)
        out << *ChannelRow::listable({{QStringLiteral("channel"), name}, {QStringLiteral("users"), users}, {QStringLiteral("topic"), topic}});
    return out;
}

// Turns a list of indices into names, so that a test can compare an order in readable form. Each
// index must be valid for the rows passed in.
QStringList names(const QList<ChannelRow> &rows, const QList<int> &order)
{
    QStringList out;
    for (int i : order)
        out << rows[i].name;
    return out;
}

// The text is the same for each message because the insight tests vary channel, nick and time
// alone.
ChatMessage message(const QString &channel, const QString &nick, const QDateTime &at)
{
    ChatMessage m;
    m.channel = channel;
    m.nick = nick;
    m.message = QStringLiteral("hola");
    m.timestamp = at;
    return m;
}
} // namespace

// Table-driven checks of plain functions. Each "_data" slot fills the rows for the slot of the
// same name, which Qt Test then runs once per row. The class has no fields, so no test depends on
// what an earlier one did.
class TestChannelRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void refusalTitles_data()
    {
        QTest::addColumn<int>("numeric");
        QTest::addColumn<QString>("title");
        QTest::newRow("477") << 477 << QStringLiteral("Nick registrado requerido");
        QTest::newRow("475") << 475 << QStringLiteral("Clave de canal incorrecta");
        QTest::newRow("474") << 474 << QStringLiteral("Baneado del canal");
        QTest::newRow("473") << 473 << QStringLiteral("Canal solo por invitación");
        // A full channel shares its title with 473, so the title alone does not tell the two
        // apart; the body's reason does.
        QTest::newRow("471 full takes the invite title") << 471 << QStringLiteral("Canal solo por invitación");
        QTest::newRow("404") << 404 << QStringLiteral("No puedes acceder al canal");
        QTest::newRow("405") << 405 << QStringLiteral("No puedes entrar al canal");
        QTest::newRow("476") << 476 << QStringLiteral("No puedes entrar al canal");
    }
    void refusalTitles()
    {
        QFETCH(int, numeric);
        QFETCH(QString, title);
        QCOMPARE(joinRefusedTitle(numeric), title);
    }

    void refusalBodyRepeatsTheTitleWithoutReason()
    {
        // The closing paragraph is the same with and without a reason, so both cases below share
        // it.
        const QString tail = QStringLiteral("\n\nSolo afecta a este canal: puedes seguir en otros canales y hablar por privado con otros usuarios.");
        QCOMPARE(joinRefusedBody(QStringLiteral("#sala"), QStringLiteral("Cannot join channel (+l)"), 471),
                 QStringLiteral("No puedes entrar en #sala.\n\nCannot join channel (+l)") + tail);
        // With no reason given, the title for the numeric fills the middle paragraph, so the body
        // has no empty gap there.
        QCOMPARE(joinRefusedBody(QStringLiteral("#sala"), QString(), 474),
                 QStringLiteral("No puedes entrar en #sala.\n\nBaneado del canal") + tail);
    }

    void nextJoinedChannelWalksTheOrder()
    {
        // The set holds lower-case names and the lambda compares exactly. "#SALA" in the order
        // below can therefore be recognised as the current channel only by a comparison that
        // ignores case.
        const QSet<QString> joined{QStringLiteral("#b"), QStringLiteral("#c"), QStringLiteral("#sala")};
        auto isJoined = [&](const QString &n) { return joined.contains(n); };
        const QStringList order{QStringLiteral("ana"), QStringLiteral("#a"), QStringLiteral("#SALA"), QStringLiteral("#c"),
                                QStringLiteral("#b")};
        // "ana" and "#a" are not joined and "#SALA" is the one being left. Of the two that remain,
        // "#c" stands before "#b" in the order, so it is chosen.
        QCOMPARE(nextJoinedChannel(order, QStringLiteral("#sala"), isJoined), std::optional<QString>(QStringLiteral("#c")));
        // "#sala" counts as joined here, so the empty result shows that the current channel is
        // excluded even when its case differs.
        QCOMPARE(nextJoinedChannel({QStringLiteral("#sala"), QStringLiteral("ana")}, QStringLiteral("#Sala"), isJoined),
                 std::nullopt);
    }

    void listableRows_data()
    {
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<bool>("listable");
        QTest::newRow("star") << QVariant(QStringLiteral("*")) << false;
        QTest::newRow("two stars") << QVariant(QStringLiteral("**")) << false;
        QTest::newRow("hash alone") << QVariant(QStringLiteral("#")) << false;
        QTest::newRow("blanks") << QVariant(QStringLiteral("   ")) << false;
        // An invalid QVariant stands for a row without a "channel" key; listableRows() then leaves
        // the key out instead of inserting an empty value.
        QTest::newRow("missing") << QVariant() << false;
        QTest::newRow("no hash") << QVariant(QStringLiteral("sala")) << false;
        QTest::newRow("#a") << QVariant(QStringLiteral("#a")) << true;
        // Blanks around a name do not disqualify it, while a name made of blanks alone is refused
        // above.
        QTest::newRow("padded") << QVariant(QStringLiteral(" #sala ")) << true;
    }
    void listableRows()
    {
        QFETCH(QVariant, name);
        QFETCH(bool, listable);
        QVariantMap row{{QStringLiteral("users"), 3}};
        if (name.isValid())
            row.insert(QStringLiteral("channel"), name);
        // The predicate and the factory must agree on each row, otherwise a row could pass the
        // check and still yield no ChannelRow.
        QCOMPARE(isListableChannelRow(row), listable);
        QCOMPARE(ChannelRow::listable(row).has_value(), listable);
    }

    void searchFindsTopicsAndNames()
    {
        const auto all = rows({{QStringLiteral("#Charla"), 5, QStringLiteral("Música de los 80")},
                               {QStringLiteral("#musica"), 3, QString()},
                               {QStringLiteral("#otro"), 9, QStringLiteral("nada")}});
        // The query is trimmed and its case ignored, but accents count: "mús" is found in the
        // topic "Música de los 80" and not in "#musica". The plain "mus" on the next line gives
        // the opposite result.
        QCOMPARE(names(all, searchChannelRows(all, QStringLiteral(" MÚS "))), QStringList{QStringLiteral("#Charla")});
        QCOMPARE(names(all, searchChannelRows(all, QStringLiteral("mus"))), QStringList{QStringLiteral("#musica")});
        // A query of blanks alone filters nothing out.
        QCOMPARE(searchChannelRows(all, QStringLiteral("   ")).size(), 3);
        // The official mark ignores case but needs the whole name, so "#parlavox2" does not get
        // it.
        QVERIFY(ChannelRow::listable({{QStringLiteral("channel"), QStringLiteral("#PARLAVOX")}})->official);
        QVERIFY(!ChannelRow::listable({{QStringLiteral("channel"), QStringLiteral("#parlavox2")}})->official);
        // A row without a user count is still listable and counts as 0 users.
        QCOMPARE(ChannelRow::listable({{QStringLiteral("channel"), QStringLiteral("#x")}})->users, 0);
    }

    void sorting_data()
    {
        // The enum travels through the table as an int and is cast back at the call to
        // sortChannelRows().
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("users down") << int(ChannelSortType::users) << false
                                    << QStringList{QStringLiteral("#b"), QStringLiteral("#C"), QStringLiteral("#a")};
        QTest::newRow("users up") << int(ChannelSortType::users) << true
                                  << QStringList{QStringLiteral("#a"), QStringLiteral("#C"), QStringLiteral("#b")};
        // The name order ignores case. By character code "C" comes before "a" and "b", which would
        // put "#C" last in this descending row instead of first.
        QTest::newRow("name Z-A") << int(ChannelSortType::name) << false
                                  << QStringList{QStringLiteral("#C"), QStringLiteral("#b"), QStringLiteral("#a")};
        QTest::newRow("name A-Z") << int(ChannelSortType::name) << true
                                  << QStringList{QStringLiteral("#a"), QStringLiteral("#b"), QStringLiteral("#C")};
        QTest::newRow("topic Z-A") << int(ChannelSortType::topic) << false
                                   << QStringList{QStringLiteral("#a"), QStringLiteral("#C"), QStringLiteral("#b")};
    }
    void sorting()
    {
        QFETCH(int, type);
        QFETCH(bool, ascending);
        QFETCH(QStringList, order);
        auto list = rows({{QStringLiteral("#b"), 30, QStringLiteral("Alfa")},
                          {QStringLiteral("#a"), 2, QStringLiteral("zeta")},
                          {QStringLiteral("#C"), 10, QStringLiteral("Medio")}});
        // An empty query yields the indices of all three rows. The sort then rearranges those
        // indices, and names() reads the rows through them: for "users down" the counts come out
        // as 30, 10, 2.
        QList<int> shown = searchChannelRows(list, QString());
        sortChannelRows(list, shown, ChannelSortType(type), ascending);
        QCOMPARE(names(list, shown), order);
        QCOMPARE(channelSortTypeName(ChannelSortType::topic), QStringLiteral("ChannelSortType.topic"));
    }

    void browserNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("joined");
        QTest::newRow("bare") << QStringLiteral("canal") << QStringLiteral("#canal");
        QTest::newRow("capitals") << QStringLiteral("#Canal") << QStringLiteral("#canal");
        // Only a name without a hash gets one added, so a double hash passes through here
        // unchanged.
        QTest::newRow("double hash left") << QStringLiteral("##canal") << QStringLiteral("##canal");
    }
    void browserNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, joined);
        QCOMPARE(browserChannelName(typed), joined);
    }

    void modes()
    {
        // The letters come in as t, n, s and go out in alphabetical order behind a single plus
        // sign.
        QCOMPARE(formatChannelModes({QStringLiteral("t"), QStringLiteral("n"), QStringLiteral("s")}), QStringLiteral("+nst"));
        QCOMPARE(formatChannelModes({QStringLiteral("t"), QStringLiteral("n"), QStringLiteral("s"), QStringLiteral("k"),
                                     QStringLiteral("l")}),
                 QStringLiteral("+klnst"));
        // No modes gives an empty string, not a lone "+", so a caller can test for emptiness and
        // show its own text.
        QCOMPARE(formatChannelModes({}), QString());
        QString letters;
        for (const ChannelModeEntry &e : channelModeTable())
            letters += e.letter;
        // The table has an order of its own, which is not the alphabetical one that
        // formatChannelModes() uses. A change of order or a new entry shows up here.
        QCOMPARE(letters, QStringLiteral("imntskl"));
    }

    void limitsAndKeys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");   // -1000: no number
        QTest::newRow("plain") << QStringLiteral("20") << 20;
        QTest::newRow("blanks and sign") << QStringLiteral("  +7 ") << 7;
        // Parsing does not judge the range: negative numbers and zero come back as they are, and
        // the caller decides what they mean.
        QTest::newRow("negative") << QStringLiteral("-3") << -3;
        QTest::newRow("zero") << QStringLiteral("0") << 0;
        QTest::newRow("words") << QStringLiteral("veinte") << -1000;
        QTest::newRow("empty") << QString() << -1000;
    }
    void limitsAndKeys()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        // The marker -1000 is turned into an empty optional, so no row can use it as a real limit.
        QCOMPARE(parseChannelLimit(text), limit == -1000 ? std::nullopt : std::optional<int>(limit));
    }

    void keyValidation_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << QStringLiteral("secreto") << true;
        // A blank would end the key as an IRC parameter, and a comma separates keys in a JOIN, so
        // neither may be part of one.
        QTest::newRow("blank inside") << QStringLiteral("dos palabras") << false;
        QTest::newRow("comma") << QStringLiteral("a,b") << false;
        // The longest key allowed has 32 characters; the next row, one longer, is refused.
        QTest::newRow("32") << QString(32, u'x') << true;
        QTest::newRow("33") << QString(33, u'x') << false;
        QTest::newRow("tab") << QStringLiteral("a\tb") << false;
    }
    void keyValidation()
    {
        QFETCH(QString, key);
        QFETCH(bool, valid);
        QCOMPARE(isValidChannelKey(key), valid);
    }

    // Roles come from the server's PREFIX, over every symbol held.
    void standing_data()
    {
        QTest::addColumn<QString>("held");      // "-" for none
        QTest::addColumn<QString>("prefixToken");
        QTest::addColumn<bool>("oper");
        QTest::addColumn<bool>("moderate");
        QTest::addColumn<bool>("topic");
        QTest::addColumn<bool>("staff");
        // The two tokens differ only in the symbol for mode "a": "&" here, "!" in the other. This
        // lets the rows show that a symbol's rank comes from the token and not from a fixed list.
        const QString usual = QStringLiteral("(qaohv)~&@%+");
        const QString wide = QStringLiteral("(qaohv)~!@%+");
        // Voice is enough to set the topic, but gives neither moderation nor staff rank.
        QTest::newRow("+") << QStringLiteral("+") << usual << false << false << true << false;
        QTest::newRow("%") << QStringLiteral("%") << usual << false << true << true << true;
        QTest::newRow("@") << QStringLiteral("@") << usual << false << true << true << true;
        // Both this row and the next hold operator and voice. The strongest symbol decides,
        // wherever it stands in the string.
        QTest::newRow("@+") << QStringLiteral("@+") << usual << false << true << true << true;
        QTest::newRow("+@ order does not matter") << QStringLiteral("+@") << usual << false << true << true << true;
        QTest::newRow("&") << QStringLiteral("&") << usual << false << true << true << true;
        QTest::newRow("~ owner") << QStringLiteral("~") << usual << false << true << true << true;
        QTest::newRow("! on a server that has it") << QStringLiteral("!") << wide << false << true << true << true;
        // A symbol that the server's token does not name gives no rights, just like holding none.
        QTest::newRow("! unknown to the table") << QStringLiteral("!") << usual << false << false << false << false;
        QTest::newRow("none") << QStringLiteral("-") << usual << false << false << false << false;
        // An IRC operator without a channel prefix may moderate and set the topic, but is not
        // staff: isStaffPrefix() sees the prefix and the table, not the operator flag.
        QTest::newRow("none, IRC operator") << QStringLiteral("-") << usual << true << true << true << false;
    }
    void standing()
    {
        QFETCH(QString, held);
        QFETCH(QString, prefixToken);
        QFETCH(bool, oper);
        QFETCH(bool, moderate);
        QFETCH(bool, topic);
        QFETCH(bool, staff);
        const auto t = table(prefixToken);
        // "-" becomes an empty optional, so the case tested is "no prefix" and not an empty
        // string.
        const std::optional<QString> prefix = held == u"-" ? std::nullopt : std::optional<QString>(held);
        const ChannelStanding s = channelStanding(prefix, *t, oper);
        QCOMPARE(s.canModerate, moderate);
        QCOMPARE(s.canSetTopic, topic);
        QCOMPARE(isStaffPrefix(prefix, *t), staff);
    }

    void mapKeysAndMasks()
    {
        // The lookup ignores case but returns the key as it is stored, so that the caller can
        // index its map with it. When nothing matches, the lower-case name is returned, as the
        // next line shows.
        QCOMPARE(channelMapKey({QStringLiteral("#otro"), QStringLiteral("#Canal")}, QStringLiteral("#canal")), QStringLiteral("#Canal"));
        QCOMPARE(channelMapKey({}, QStringLiteral("#CANAL")), QStringLiteral("#canal"));
        QVERIFY(whoMaskMatches(QStringLiteral("#Sala"), QStringLiteral("#sala")));
        // A leading colon and a doubled hash on the requested mask are ignored along with case, so
        // the reply for "#sala" still answers it.
        QVERIFY(whoMaskMatches(QStringLiteral(":##Sala"), QStringLiteral("#sala")));
        // The end of a "WHO 0" must not pass for the end of a channel's WHO.
        QVERIFY(!whoMaskMatches(QStringLiteral("#sala"), QStringLiteral("0")));
        QVERIFY(!whoMaskMatches(QStringLiteral("#sala"), QStringLiteral("#otra")));
        // The key joins the lower-case channel and the trimmed text with U+0001. A new text makes
        // a new key, so a dismissal applies to one text in one channel.
        QCOMPARE(welcomeDismissKey(QStringLiteral("#Canal"), QStringLiteral("  Hola  ")), QStringLiteral("#canal\u0001Hola"));
    }

    void insights_data()
    {
        QTest::addColumn<QList<ChatMessage>>("messages");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("lastDay");
        QTest::addColumn<QStringList>("lines");
        // insights() repeats this instant, and both must stay equal: the message times are offsets
        // from it, and the 24-hour limits below are measured against it.
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000LL, Qt::UTC);
        // The one message belongs to another channel, so nothing is counted and there are no
        // lines.
        QTest::newRow("empty") << QList<ChatMessage>{message(QStringLiteral("#otro"), QStringLiteral("x"), now)} << 0 << 0
                               << QStringList();
        // "#Canal" and "#canal" count as one channel, "Ana" and "ana" as one nick, shown in lower
        // case. The plural "mensajes" stays even for a count of 1.
        QTest::newRow("case folds channels and nicks")
            << QList<ChatMessage>{message(QStringLiteral("#Canal"), QStringLiteral("Ana"), now),
                                  message(QStringLiteral("#canal"), QStringLiteral("ana"), now),
                                  message(QStringLiteral("#canal"), QStringLiteral("Bea"), now)}
            << 3 << 3 << QStringList{QStringLiteral("• ana — 2 mensajes"), QStringLiteral("• bea — 1 mensajes")};
        // A message exactly 24 hours old is outside the last day, one of 23 h 59 min is inside,
        // and one an hour in the future counts as recent. That gives 3 in total and 2 for the day.
        QTest::newRow("24 h out, 23:59 and future in")
            << QList<ChatMessage>{message(QStringLiteral("#canal"), QStringLiteral("a"), now.addSecs(-24 * 3600)),
                                  message(QStringLiteral("#canal"), QStringLiteral("a"), now.addSecs(-(23 * 3600 + 59 * 60))),
                                  message(QStringLiteral("#canal"), QStringLiteral("a"), now.addSecs(3600))}
            << 3 << 2 << QStringList{QStringLiteral("• a — 3 mensajes")};
        // Nick n0 gets one message, n1 two, and so on up to n6 with seven: 1+2+...+7 = 28. The
        // totals cover all seven nicks while the lines stop at the five busiest, so n1 and n0 drop
        // out.
        QList<ChatMessage> seven;
        for (int i = 0; i < 7; ++i)
            for (int n = 0; n <= i; ++n)
                seven << message(QStringLiteral("#canal"), QStringLiteral("n%1").arg(i), now);
        QTest::newRow("seven nicks, five shown")
            << seven << 28 << 28
            << QStringList{QStringLiteral("• n6 — 7 mensajes"), QStringLiteral("• n5 — 6 mensajes"), QStringLiteral("• n4 — 5 mensajes"),
                           QStringLiteral("• n3 — 4 mensajes"), QStringLiteral("• n2 — 3 mensajes")};
    }
    void insights()
    {
        QFETCH(QList<ChatMessage>, messages);
        QFETCH(int, total);
        QFETCH(int, lastDay);
        QFETCH(QStringList, lines);
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000LL, Qt::UTC);
        // The time is passed in, so the result depends on the arguments and not on the day the
        // test runs.
        const ChannelInsights in = computeChannelInsights(messages, QStringLiteral("#canal"), now);
        QCOMPARE(in.total, total);
        QCOMPARE(in.lastDay, lastDay);
        QCOMPARE(channelInsightsLines(in), lines);
    }
};

// The tests need no widgets, so this main creates no GUI application and the tests run without a
// display.
QTEST_GUILESS_MAIN(TestChannelRules)
#include "test_channel_rules.moc"
