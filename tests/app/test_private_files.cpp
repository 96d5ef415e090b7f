// What a session of the real binary leaves on disk is its user's alone:
// logged in to a scripted server, with channel and private messages, a
// profile and an avatar from a scripted web host, settings and caches; every
// file is 0600 and every folder 0700, while it runs (the lock) and after it
// ends. The settings folder starts as an earlier version left it, open to all.

#include "FakeHttpServer.h"
#include "FakeIrcServer.h"
#include "TestImages.h"
#include "core/Config.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Runs the client as a child process against an IRC server and a web server scripted here, then
// judges the permissions of whatever lands under three redirected XDG folders. modeText reads the
// mode of one path; walk applies it to whole trees and returns a full listing plus the offenders.
// The test uses walk to poll for expected files, then for a verdict while the client runs and
// another after it has quit. Configuration and loosened settings must be on disk before the client
// starts, and the go file is created only after the first verdict.
QString modeText(const QString &path, bool *isDir, bool *isLink)
{
    struct stat st {};
    // lstat looks at the link itself, where stat would report its target. On failure both flags
    // keep the caller's values and the "?" matches neither private mode, so walk lists such a path
    // as wrong.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("?");
    *isDir = S_ISDIR(st.st_mode);
    *isLink = S_ISLNK(st.st_mode);
    // The mask drops the file type bits but keeps setuid, setgid and sticky, so a stray special
    // bit shows up too: 0100600 becomes 0600, printed as "600" and padded to "0600".
    return QString::number(st.st_mode & 07777, 8).rightJustified(4, u'0');
}

// Every path under `roots` with its mode, and those whose mode is not private.
QStringList walk(const QStringList &roots, const QStringList &skip, QStringList *wrong)
{
    // `wrong` is only appended to, never cleared, so a caller that wants a fresh verdict must pass
    // an empty list.
    QStringList seen;
    for (const QString &root : roots) {
        // A root the client has not created yet is passed over without complaint; the checks at
        // the end of the test make sure the expected files really exist.
        if (!QFileInfo::exists(root))
            continue;
        // The iterator yields only what lies below the root, so the root itself is put in first
        // and has to be 0700 as well.
        QStringList paths{root};
        // Hidden and System bring in dot files, sockets and broken links, which a plain listing
        // leaves out. Links to folders are listed but not entered, as FollowSymlinks is not given.
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            paths.append(it.next());
        for (const QString &path : paths) {
            // Only the exact path is left out; whatever lies below a skipped folder is still
            // checked.
            if (skip.contains(path))
                continue;
            bool isDir = false;
            bool isLink = false;
            const QString mode = modeText(path, &isDir, &isLink);
            seen.append(mode + u' ' + path);
            // A link has no mode of its own (the sound server's runtime link points outside).
            if (!isLink && mode != (isDir ? QStringLiteral("0700") : QStringLiteral("0600")))
                wrong->append(mode + u' ' + path);
        }
    }
    return seen;
}

} // namespace

class TestPrivateFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aSessionWritesOnlyPrivateFiles()
    {
        QTemporaryDir dir;
        FakeHttpServer web;
        QVERIFY(web.listen(true));
        const QByteArray avatar = testPng(QSize(64, 64), Qt::darkGreen);
        // The max-age of 86400 seconds, one day, lets an HTTP cache keep the image, so that there
        // are cache files to check.
        web.route("GET", QStringLiteral("/avatars/bea.png"),
                  FakeHttpServer::Response{.body = avatar, .contentType = "image/png",
                                           .headers = {{"Cache-Control", "max-age=86400"}}});
        web.route("GET", QStringLiteral("/media/foto.png"),
                  FakeHttpServer::Response{.body = testPng(QSize(120, 80), Qt::blue), .contentType = "image/png",
                                           .headers = {{"Cache-Control", "max-age=86400"}}});

        FakeIrcServer irc;
        QVERIFY(irc.listen(true));
        irc.acceptRegistration(QStringLiteral("draft/metadata-2 message-tags server-time"));
        const QString avatarUrl = web.url(QStringLiteral("/avatars/bea.png")).toString();
        const QString photoUrl = web.url(QStringLiteral("/media/foto.png")).toString();
        // One JOIN sets off the whole scripted conversation. For a list such as "JOIN #a,#b" only
        // #a is answered. The names list introduces bea before her metadata and messages arrive.
        irc.onLine(QRegularExpression(QStringLiteral("^JOIN (\\S+)")), [avatarUrl, photoUrl](const QString &line, FakeIrcServer &s) {
            const QString channel = line.section(u' ', 1, 1).section(u',', 0, 0);
            const QString me = s.clientNick();
            s.send(QStringLiteral(":%1!u@127.0.0.1 JOIN %2").arg(me, channel));
            s.send(QStringLiteral(":srv 353 %1 = %2 :%1 bea").arg(me, channel));
            s.send(QStringLiteral(":srv 366 %1 %2 :End of /NAMES list.").arg(me, channel));
            // This is what leads the client to the avatar on the scripted host; the test later
            // waits for that very request.
            s.send(QStringLiteral(":srv METADATA bea avatar * :%1").arg(avatarUrl));
            s.send(QStringLiteral(":srv METADATA bea display-name * :Bea"));
            s.send(QStringLiteral(":bea!u@127.0.0.1 PRIVMSG %1 :hola a todos").arg(channel));
            s.send(QStringLiteral(":bea!u@127.0.0.1 PRIVMSG %1 :mira %2").arg(channel, photoUrl));
            // Addressed to the client's own nick instead of the channel, which makes it a private
            // message.
            s.send(QStringLiteral(":bea!u@127.0.0.1 PRIVMSG %1 :hola en privado").arg(me));
        });

        // Every server is the scripted one; every web address the scripted host.
        QJsonObject config;
        // The trailing slash goes, so that a path starting with "/" can be appended without
        // doubling it.
        const QString base = web.url(QStringLiteral("/")).toString().chopped(1);
        const Config defaults;
        // The macro below is expanded for fields of different types and must compile for each. A
        // field that is not a QString gives an empty string, which matches no scheme and is left
        // alone.
        auto textOf = [](const auto &v) -> QString {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, QString>)
                return v;
            else
                return QString();
        };
#define TERTULIA_WEB_ADDRESS(type, name, def)                                                            \
    if (const QString v = textOf(defaults.name); v.startsWith(u"https://") || v.startsWith(u"wss://")) \
        config.insert(QStringLiteral(#name), base);
        TERTULIA_CONFIG_FIELDS(TERTULIA_WEB_ADDRESS)
#undef TERTULIA_WEB_ADDRESS
        config.insert(QStringLiteral("inlineMediaHosts"), QJsonArray{base});
        config.insert(QStringLiteral("radioStationListUrls"), QJsonArray{base + QStringLiteral("/stations.json")});
        // Host names are set by key, as the macro recognises an address only by its scheme.
        for (const char *host : {"ircHostBrezo", "ircHostJunco", "ircHostLegacy", "ircHostPlain", "bouncerHost"})
            config.insert(QLatin1String(host), QStringLiteral("127.0.0.1"));
        // Both port settings lead to the same scripted server, whichever of the two the client
        // picks.
        config.insert(QStringLiteral("ircTlsPort"), irc.port());
        config.insert(QStringLiteral("ircPlainPort"), irc.port());
        config.insert(QStringLiteral("bouncerPort"), closedPort());
        config.insert(QStringLiteral("ircCaFile"), irc.caFile());
        config.insert(QStringLiteral("imageCaFile"), web.caFile());
        config.insert(QStringLiteral("mediaCaFile"), web.caFile());
        config.insert(QStringLiteral("mediaRoomCaFile"), web.caFile());
        config.insert(QStringLiteral("previewAllowLoopback"), true);
        const QString configPath = dir.filePath(QStringLiteral("config.json"));
        {
            // The block closes the file, so the whole JSON is on disk before the client is
            // started.
            QFile f(configPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QJsonDocument(config).toJson());
        }

        // The settings as an earlier version left them: readable by everyone.
        const QString configRoot = dir.filePath(QStringLiteral("config"));
        const QString settingsDir = configRoot + QStringLiteral("/Parlavox/Tertulia");
        const QString prefsPath = settingsDir + QStringLiteral("/tertulia.ini");
        QVERIFY(QDir().mkpath(settingsDir));
        {
            // The destructor at the end of the block writes the file. That must come before the
            // permissions are changed: there would be no file to change yet.
            QSettings prefs(prefsPath, QSettings::IniFormat);
            prefs.setValue(QStringLiteral("login_age_over14"), QStringLiteral("true"));
            prefs.setValue(QStringLiteral("login_rules_accepted"), QStringLiteral("true"));
        }
        // These flags are 0644 for the file, and with the execute bits 0755 for the folder. The
        // client has to tighten them to 0600 and 0700, or walk reports both.
        const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        const auto exe = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
        QVERIFY(QFile::setPermissions(prefsPath, open));
        QVERIFY(QFile::setPermissions(settingsDir, open | exe));

        // Only the path is handed over here. The file itself appears once the running session has
        // been checked, and QUIT is expected after that.
        const QString go = dir.filePath(QStringLiteral("go"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The three XDG variables move data, settings and cache into the temporary folder, away
        // from the real ones of whoever runs the test.
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configRoot);
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TERTULIA_CONFIG"), configPath);
        env.insert(QStringLiteral("TERTULIA_DEBUG"), QStringLiteral("1"));
        // Qt loads the generic plugin named here when the client's GUI starts, so the session is
        // driven from inside the unmodified binary.
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(QUIT_DRIVER_DIR));
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("tertuliaquitdriver"));
        env.insert(QStringLiteral("TERTULIA_DRIVER_NICK"), QStringLiteral("Reservada"));
        env.insert(QStringLiteral("TERTULIA_DRIVER_GO"), go);

        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(TERTULIA_EXE), {});
        QVERIFY(app.waitForStarted());
        QByteArray output;
        // readAll empties the process buffer, so the text is gathered in `output` across calls.
        // The last 40 lines are returned: of 100 lines those from index 60, of 12 all, as max
        // stops the start from going below zero.
        auto log = [&app, &output] {
            output += app.readAll();
            const QList<QByteArray> lines = output.split('\n');
            return QString::fromUtf8(lines.mid(std::max<qsizetype>(0, lines.size() - 40)).join('\n'));
        };
        // A failed QVERIFY returns from the test at once. Declared after `app` and `dir`, the
        // guard runs before both are destroyed, so the client is stopped before its folder is
        // removed.
        auto stop = qScopeGuard([&app] {
            if (app.state() != QProcess::NotRunning) {
                app.kill();
                app.waitForFinished(5000);
            }
        });

        QVERIFY2(irc.waitForClient(30'000), qPrintable(log()));
        QVERIFY2(!irc.expectLine(QRegularExpression(QStringLiteral("^JOIN ")), 30'000).isEmpty(), qPrintable(log()));
        const QStringList roots{dir.filePath(QStringLiteral("data")), configRoot, dir.filePath(QStringLiteral("cache"))};
        // The parents the test made itself are not the client's.
        const QStringList skip{configRoot, configRoot + QStringLiteral("/Parlavox")};
        // The session has written its history, the profile it was sent and the avatar it fetched.
        auto contains = [&](const QString &needle) {
            // Offenders found while polling are thrown away; here only the presence of a file
            // counts, and the verdict comes from the walk further down.
            QStringList wrong;
            for (const QString &entry : walk(roots, skip, &wrong))
                if (entry.contains(needle))
                    return true;
            return false;
        };
        auto asked = [&web](const QString &path) {
            for (const FakeHttpServer::Request &r : web.requests())
                if (r.path == path)
                    return true;
            return false;
        };
        // The avatar request shows that the client has acted on the metadata; the profile and the
        // lock are then awaited on disk.
        QTRY_VERIFY2_WITH_TIMEOUT(asked(QStringLiteral("/avatars/bea.png")), qPrintable(log()), 30'000);
        QTRY_VERIFY2_WITH_TIMEOUT(contains(QStringLiteral("local_profiles.json")), qPrintable(log()), 30'000);
        QTRY_VERIFY2_WITH_TIMEOUT(contains(QStringLiteral("tertulia.lock")), qPrintable(log()), 30'000);
        // History is written a few seconds after a change.
        QTest::qWait(5000);

        QStringList wrong;
        const QStringList running = walk(roots, skip, &wrong);
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("abiertos a otros mientras corre:\n") + wrong.join(u'\n')
                                             + QStringLiteral("\n\ntodo:\n") + running.join(u'\n')));

        { QFile f(go); QVERIFY(f.open(QIODevice::WriteOnly)); }
        QVERIFY2(!irc.expectLine(QRegularExpression(QStringLiteral("^QUIT ")), 30'000).isEmpty(), qPrintable(log()));
        QVERIFY2(app.waitForFinished(15'000), qPrintable(log()));
        QCOMPARE(app.exitCode(), 0);

        // `wrong` is known to be empty here, since the check above passed, so whatever it holds
        // now comes from this second walk, including files written during the quit.
        const QStringList after = walk(roots, skip, &wrong);
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("abiertos a otros:\n") + wrong.join(u'\n')
                                             + QStringLiteral("\n\ntodo:\n") + after.join(u'\n')));
        // What a full session writes is all there: settings, history, profiles, the avatar cache.
        const QString all = after.join(u'\n');
        // Without these checks a client that wrote nothing would pass, as an empty tree has no
        // wrong modes.
        QVERIFY2(all.contains(QStringLiteral("/config/Parlavox/Tertulia/tertulia.ini")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("/data/Parlavox/Tertulia/local_profiles.json")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("/cache/Parlavox/Tertulia/avatars")), qPrintable(all));
        // local_profiles.json is one of the two, so at least one more entry must be there.
        QVERIFY2(QDir(dir.filePath(QStringLiteral("data/Parlavox/Tertulia"))).entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot).size() >= 2,
                 qPrintable(all));
        qInfo().noquote() << "escrito por la sesión:\n" + all;
    }
};

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "test_private_files.moc"
