/*
 * Checks how a nick is judged to be a robot and which icon the user list then shows for it.
 * RobotRule decides from the nick, the robot list and the hosts a channel holds, or from a WHOIS
 * record; userListIconFor takes that answer together with the role and picks the icon. The robot
 * list, the users' own icons and the role icons are each kept by a notifier that loads from
 * Preferences in its own time, so the tests wait for a loaded state before they compare. A restart
 * is played by opening the same settings file again.
 */
#include "users/RobotRule.h"
#include "users/RoleIcons.h"

#include "core/Config.h"
#include "core/Preferences.h"
#include "irc/IrcRecords.h"
#include "SlowPreferences.h"
#include "SpinWait.h"
#include "TestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {
// The fixtures and the expected values both read this default configuration, so a changed host or
// domain moves both together.
const Config kConfig;

RobotRule rule()
{
    return RobotRule(kConfig.robotHost, kConfig.networkDomain);
}

// #canal with its users and hosts as the server showed them.
IrcChannel channelFixture()
{
    IrcChannel c(QStringLiteral("#canal"));
    c.upsertUser(QStringLiteral("ana"), QStringLiteral("casa.example"));
    c.upsertUser(QStringLiteral("vigia"), kConfig.robotHost);
    // Only a suffix of this host is the robot host, so a subdomain has to count too.
    c.upsertUser(QStringLiteral("Faro"), QStringLiteral("x.") + kConfig.robotHost);
    c.upsertUser(QStringLiteral("jefe"), QStringLiteral("robot.admin.") + kConfig.networkDomain);
    c.upsertUser(QStringLiteral("Guardia"), QStringLiteral("ROBOT.") + kConfig.networkDomain.toUpper());
    c.upsertUser(QStringLiteral("Stats"), QStringLiteral("casa.example"));
    c.upsertUser(QStringLiteral("Parlavox"), QStringLiteral("otro.example"));
    // Known to the channel but without a host, which is not the same as a host that fails to
    // match.
    c.upsertUser(QStringLiteral("sinhost"));
    return c;
}

// The third field is an optional host fragment. Without one the nick is enough; with one, a host
// held for the user must contain it.
RobotList listFixture()
{
    return {RobotEntry{QStringLiteral("Stats"), QStringLiteral("📊"), std::nullopt},
            RobotEntry{QStringLiteral("Parlavox"), QStringLiteral("🤖"), QStringLiteral("Parlavox.net")},
            RobotEntry{QStringLiteral("sinhost"), QStringLiteral("🤖"), QStringLiteral("lejos.example")}};
}

// Each call opens the same file of the environment, so a second call once the first object is gone
// acts as a restart.
std::unique_ptr<Preferences> prefsAt(TestEnv &env)
{
    return std::make_unique<Preferences>(env.path(QStringLiteral("prefs.ini")));
}
} // namespace

class TestRobotsAndIcons : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Two questions for each nick: isRobotNick asks whether the name may be a robot's, isRobotUser
    // whether this user of the channel is one. They differ for "parlavox": the name is listed, but
    // "otro.example" does not contain "Parlavox.net".
    void robotTable_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<bool>("byNick");
        QTest::addColumn<bool>("inChannel");
        QTest::newRow("ChanBot") << "ChanBot" << true << true;
        QTest::newRow("radio_pop") << "radio_pop" << true << true;
        QTest::newRow("ROBOT") << "ROBOT" << true << true;
        QTest::newRow(" Stats ") << " Stats " << true << true;
        QTest::newRow("parlavox, other host") << "parlavox" << true << false;
        QTest::newRow("robot host") << "vigia" << true << true;
        QTest::newRow("x.robotHost, capitals") << "Faro" << true << true;
        // The one host under the "robot." prefix that must not count, so a plain prefix test would
        // not do.
        QTest::newRow("robot.admin.domain") << "jefe" << false << false;
        QTest::newRow("robot.<domain> in capitals") << "Guardia" << true << true;
        QTest::newRow("a person") << "ana" << false << false;
        // With no host to compare, the fragment cannot rule the entry out and the nick decides.
        QTest::newRow("host fragment, no host held") << "sinhost" << true << true;
    }
    void robotTable()
    {
        QFETCH(QString, nick);
        QFETCH(bool, byNick);
        QFETCH(bool, inChannel);
        const IrcChannel c = channelFixture();
        const RobotList robots = listFixture();
        // The channel goes along here too: "vigia" is neither listed nor named like a robot and is
        // recognised only by the host held for it.
        QCOMPARE(rule().isRobotNick(nick, robots, &c), byNick);
        QCOMPARE(rule().isRobotUser(c, nick, robots), inChannel);
    }

    // "LEJOS.example.org" contains "lejos.example" when case is ignored, so the entry applies.
    // "cerca.example" does not, and the same nick stops being a robot in the channel.
    void aHostFragmentNarrowsTheListEntry()
    {
        IrcChannel c = channelFixture();
        const RobotList robots = listFixture();
        c.upsertUser(QStringLiteral("sinhost"), QStringLiteral("LEJOS.example.org"));
        QVERIFY(rule().isRobotUser(c, QStringLiteral("sinhost"), robots));
        c.hosts[QStringLiteral("sinhost")] = QStringLiteral("cerca.example");
        QVERIFY(!rule().isRobotUser(c, QStringLiteral("sinhost"), robots));
        QVERIFY(rule().isRobotNick(QStringLiteral("sinhost"), robots, &c));   // the nick alone
    }

    // Judges a WHOIS record alone, with no list and no channel. A real name can be enough, as
    // "Robot de PARLAVOX" shows for an ordinary nick and host.
    void whoisRecords_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("real");
        QTest::addColumn<bool>("robot");
        QTest::newRow("realname robot parlavox") << "Maria" << "casa.example" << "Robot de PARLAVOX" << true;
        QTest::newRow("robot host") << "Maria" << kConfig.robotHost << "" << true;
        QTest::newRow("admin host") << "Maria" << "robot.admin." + kConfig.networkDomain << "" << false;
        QTest::newRow("blanks are not trimmed") << " ChanBot " << "" << "" << false;
    }
    void whoisRecords()
    {
        QFETCH(QString, nick);
        QFETCH(QString, host);
        QFETCH(QString, real);
        QFETCH(bool, robot);
        IrcUserInfo info;
        info.nick = nick;
        info.host = host;
        info.realName = real;
        QCOMPARE(rule().isRobotUserInfo(info), robot);
    }

    void nothingStoredWritesTheSixteenDefaults()
    {
        TestEnv env;
        auto prefs = prefsAt(env);
        const RobotList defaults = defaultRobotEntries(kConfig.defaultRobots);
        QCOMPARE(defaults.size(), 16);
        QCOMPARE(defaults.first().host, QStringLiteral("Parlavox.net"));
        CustomRobotsNotifier robots(*prefs, defaults);
        // Waits for the write as well as the load, since the defaults have to reach the
        // preferences and not just the state.
        QVERIFY(spinUntil([&] { return robots.isLoaded() && prefs->contains(CustomRobotsNotifier::kKey); }));
        QCOMPARE(robots.state(), defaults);
        QCOMPARE(QJsonDocument::fromJson(prefs->getString(CustomRobotsNotifier::kKey).toUtf8()).array().size(), 16);
    }

    void missingDefaultsAreAppended()
    {
        TestEnv env;
        auto prefs = prefsAt(env);
        const RobotList defaults = defaultRobotEntries(kConfig.defaultRobots);
        // Sixteen elements: one robot of the user's, one that is no object, and fourteen defaults,
        // as mid(2) leaves out the first two. Without the bad one fifteen remain, and the two
        // absent defaults go to positions 15 and 16.
        QJsonArray stored{RobotEntry{QStringLiteral("MiBot"), QStringLiteral("🦾"), std::nullopt}.toJson(),
                          QJsonValue(QStringLiteral("no soy un objeto"))};
        for (const RobotEntry &d : defaults.mid(2))
            stored.append(d.toJson());
        prefs->startLoading();
        QVERIFY(spinUntil([&] { return prefs->isLoaded(); }));
        // Stored before the notifier is built, so its load finds this list and not an empty key.
        prefs->setString(CustomRobotsNotifier::kKey, QString::fromUtf8(QJsonDocument(stored).toJson()));
        CustomRobotsNotifier robots(*prefs, defaults);
        QVERIFY(spinUntil([&] { return robots.isLoaded(); }));
        const RobotList list = robots.state();
        QCOMPARE(list.size(), 17);   // the bad element skipped, two defaults appended
        QCOMPARE(list.first().nick, QStringLiteral("MiBot"));
        QCOMPARE(list.at(15), defaults.at(0));
        QCOMPARE(list.at(16), defaults.at(1));
        // The completed list is written back too, possibly after the load has been reported, hence
        // a second wait.
        QVERIFY(spinUntil([&] {
            return QJsonDocument::fromJson(prefs->getString(CustomRobotsNotifier::kKey).toUtf8()).array().size() == 17;
        }));
    }

    // While nothing is edited, the defaults serve as the state and the stored text is left alone.
    // The first edit writes a proper list, and the old text moves to a key ending in "_unreadable"
    // so that it can still be recovered.
    void unreadableStoredListIsKeptThroughAnEdit()
    {
        TestEnv env;
        auto prefs = prefsAt(env);
        prefs->startLoading();
        QVERIFY(spinUntil([&] { return prefs->isLoaded(); }));
        prefs->setString(CustomRobotsNotifier::kKey, QStringLiteral("{esto no es json"));
        const RobotList defaults = defaultRobotEntries(kConfig.defaultRobots);
        CustomRobotsNotifier robots(*prefs, defaults);
        QVERIFY(spinUntil([&] { return robots.isLoaded(); }));
        QCOMPARE(robots.state(), defaults);
        QCOMPARE(prefs->getString(CustomRobotsNotifier::kKey), QStringLiteral("{esto no es json"));
        QCOMPARE(env.countLog(QStringLiteral("Error cargando robots personalizados")), 1);
        // Matched by nick, so the new entry takes the place of the old one at index 1 and is not
        // added at the end.
        robots.upsertRobot(RobotEntry{QStringLiteral("chanserv"), QStringLiteral("🛎️"), std::nullopt});
        QVERIFY(spinUntil([&] { return prefs->getString(CustomRobotsNotifier::kKey).startsWith(u'['); }));
        QCOMPARE(prefs->getString(CustomRobotsNotifier::kKey + QStringLiteral("_unreadable")), QStringLiteral("{esto no es json"));
        QCOMPARE(robots.state().at(1).icon, QStringLiteral("🛎️"));   // replaced in place
    }

    void aChangeBeforeTheLoadLandsOnTheStoredList()
    {
        TestEnv env;
        const QString file = env.path(QStringLiteral("slow.ini"));
        {
            // The QSettings object writes its values out when the block ends, before the slow
            // preferences open the file.
            QSettings s(file, QSettings::IniFormat);
            s.setValue(UserCustomIconsNotifier::kKey, QStringLiteral(R"({"ana":"🐱","bea":5})"));
        }
        auto prefs = testsupport::slowPreferences(file, 200);
        UserCustomIconsNotifier icons(*prefs);
        // Called while the stored icons are still on their way. Had the change simply replaced
        // them, "ana" would be lost. The result has two entries, "ana" and "cid", because the
        // value 5 for "bea" is no text and is dropped.
        icons.setUserCustomIcon(QStringLiteral("CID"), QStringLiteral("🐶"));
        QVERIFY(spinUntil([&] { return icons.state().size() == 2; }));
        QCOMPARE(icons.iconFor(QStringLiteral("Ana")), QStringLiteral("🐱"));
        QCOMPARE(icons.iconFor(QStringLiteral("cid")), QStringLiteral("🐶"));
        // "CID" is stored in lower case, which is why lookups in any case find it.
        QVERIFY(prefs->getString(UserCustomIconsNotifier::kKey).contains(QStringLiteral("cid")));
    }

    void roleIconsComeBackAfterARestart()
    {
        TestEnv env;
        const QString base = kConfig.emojiImageBase;
        {
            auto prefs = prefsAt(env);
            RoleIconsNotifier icons(*prefs, base);
            QVERIFY(spinUntil([&] { return prefs->isLoaded(); }));
            // Runs the event loop a little longer, so that the notifier can take in the loaded
            // values before it is updated.
            QTest::qWait(10);
            icons.update({.owner = joyPixelsImageAddress(base, QStringLiteral("1f3c6")), .voice = QStringLiteral("🎙️")});
            // The next block reads the file directly, so the write has to be finished by then.
            prefs->waitForFlush();
        }
        {
            QSettings s(env.path(QStringLiteral("prefs.ini")), QSettings::IniFormat);
            QString stored = s.value(RoleIconsNotifier::kKey).toString();
            // Swaps the stored user icon for an address outside the emoji base, as if the file had
            // been edited by hand.
            stored.replace(QStringLiteral("\"👤\""), QStringLiteral("\"https://evil.example/x.png\""));
            s.setValue(RoleIconsNotifier::kKey, stored);
        }
        auto prefs = prefsAt(env);
        RoleIconsNotifier icons(*prefs, base);
        // The voice icon differs from its default, so the wait ends only once the stored icons are
        // in; the checks below then cannot pass on mere defaults.
        QVERIFY(spinUntil([&] { return icons.state().voice == QStringLiteral("🎙️"); }));
        QCOMPARE(icons.state().owner, *joyPixelsImageAddress(base, QStringLiteral("1f3c6")));
        QCOMPARE(icons.state().user, RoleIcons{}.user);   // a foreign address gives the default
    }

    // A robot is shown as one whatever its role: with "@" and the flag set the icon is the robot's
    // and not the operator's. An icon from the list comes before the general one, unless it is
    // empty.
    void userListIcons_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("robot");
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("icon");
        QTest::newRow("~") << "~" << false << "x" << "👑";
        QTest::newRow("&") << "&" << false << "x" << "🛡️";
        QTest::newRow("@") << "@" << false << "x" << "⚡";
        QTest::newRow("%") << "%" << false << "x" << "🎵";
        QTest::newRow("+") << "+" << false << "x" << "⭐";
        QTest::newRow("none") << "" << false << "x" << "👤";
        QTest::newRow("listed robot keeps its own 🤖") << "" << true << "STATS" << "🤖";
        QTest::newRow("listed robot, empty icon") << "" << true << "vacio" << "🦾";
        QTest::newRow("robot by rule only") << "@" << true << "otrobot" << "🦾";
    }
    void userListIcons()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, robot);
        QFETCH(QString, nick);
        QFETCH(QString, icon);
        // Unlike the 🤖 of the list, so the result tells which of the two sources was used.
        const RoleIcons icons = RoleIcons{}.copyWith({.robot = QStringLiteral("🦾")});
        const RobotList robots{{QStringLiteral("Stats"), QStringLiteral("🤖"), std::nullopt},
                               {QStringLiteral("vacio"), QString(), std::nullopt}};
        const IrcRole role = ircRoleOfPrefix(prefix, *IrcModeTable::fallback());
        QCOMPARE(userListIconFor(role, robot, nick, icons, robots), icon);
    }

    void rolesFollowTheServersPrefix()
    {
        // A server whose PREFIX maps "!" to admin and "&" is unused.
        IrcModeTable table;
        // Letters and signs pair up by position: q~, a!, o@, h%, v+. "!" is therefore read as "a"
        // and gets the admin's shield, though the fallback table uses "&" for that role.
        QVERIFY(table.parsePrefix(u"(qaohv)~!@%+"));
        QCOMPARE(userListIconFor(ircRoleOfPrefix(u"!", table), false, std::nullopt, RoleIcons{}, {}), QStringLiteral("🛡️"));
        // The badge has its own emoji: a voiced user gets 🎙️ here but ⭐ by default in the user
        // list.
        QCOMPARE(roleBadgeEmoji(ircRoleOfPrefix(u"+", table)), QStringLiteral("🎙️"));
    }

    // A code loses its "U+", is put in lower case and has its blanks turned into hyphens. Anything
    // that is not hexadecimal gives no address, so "../x" cannot lead to another path.
    void joyPixelsCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("path");
        QTest::newRow("U+1F451") << "U+1F451" << "1f451";
        QTest::newRow("1f451") << "1f451" << "1f451";
        QTest::newRow("sequence") << "1F468 200D 1F4BB" << "1f468-200d-1f4bb";
        QTest::newRow("path") << "../x" << "";
        QTest::newRow("not hex") << "1f4g1" << "";
        QTest::newRow("empty") << "" << "";
    }
    void joyPixelsCodes()
    {
        QFETCH(QString, code);
        QFETCH(QString, path);
        const auto address = joyPixelsImageAddress(QStringLiteral("https://emoji.example/"), code);
        // An empty path in the table means that no address may come back.
        if (path.isEmpty()) {
            QVERIFY(!address);
        } else {
            QCOMPARE(*address, QStringLiteral("https://emoji.example/joypixels/assets/9.0/png/unicode/64/") + path
                                   + QStringLiteral(".png"));
        }
    }

    void catalogues()
    {
        QCOMPARE(roleIconCatalogue().size(), 12);
        QCOMPARE(nickIconEmojis().size(), 300);
        // A set drops repeats, so 300 here means that no emoji is offered twice.
        QCOMPARE(QSet<QString>(nickIconEmojis().begin(), nickIconEmojis().end()).size(), 300);
        QCOMPARE(nickIconEmojis().mid(0, 3), (QStringList{QStringLiteral("😀"), QStringLiteral("😃"), QStringLiteral("😄")}));
    }
};

QTEST_GUILESS_MAIN(TestRobotsAndIcons)
#include "test_robots_and_icons.moc"
