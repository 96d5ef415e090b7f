/*
 * Checks the parts of the avatar code that need neither a server nor a view: decoding data
 * addresses, finding the spelling of a nick, keeping the user's own GIF in the preferences, and
 * rotating avatar versions. The preferences case uses a real file and waits for its loading and
 * flushing. The rotation case runs on virtual time, so minutes pass at once.
 */
#include "users/AvatarImages.h"
#include "users/AvatarService.h"

#include "core/Clock.h"
#include "core/Preferences.h"
#include "irc/IrcRecords.h"
#include "SpinWait.h"
#include "TestEnv.h"

#include <QTest>

class TestAvatarImages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dataAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        // The eight base64 characters decode to the six bytes GIF89a.
        QTest::newRow("gif data address") << "data:image/gif;base64,R0lGODlh" << QByteArray("GIF89a");
        QTest::newRow("nothing after the comma") << "data:image/gif;base64," << QByteArray();
        QTest::newRow("no comma: decoded whole") << "R0lGODlh" << QByteArray("GIF89a");
        QTest::newRow("not base64") << "data:image/gif;base64,%%%" << QByteArray();
    }
    void dataAddresses()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const auto decoded = decodeDataUrlBytes(text);
        QCOMPARE(decoded.value_or(QByteArray()), bytes);
        // An empty result must be reported as no value, not as an empty array.
        QCOMPARE(decoded.has_value(), !bytes.isEmpty());
    }

    void canonicalNickFromTheChannelLists()
    {
        IrcChannel a(QStringLiteral("#a"));
        a.upsertUser(QStringLiteral("AnaBel"));
        QHash<QString, IrcChannel> channels{{a.name, a}};
        CanonicalNickIndex index;
        index.rebuild(channels);
        QCOMPARE(index.canonicalNick(QStringLiteral("anabel")), QStringLiteral("AnaBel"));
        // A nick found in no channel comes back as it was given.
        QCOMPARE(index.canonicalNick(QStringLiteral("Nadie")), QStringLiteral("Nadie"));
    }

    void ownGifAvatarIsStoredAndCleared()
    {
        TestEnv env;
        const QString file = env.path(QStringLiteral("p.ini"));
        {
            // The scope ends the first Preferences after its flush, so the second one can know the
            // GIF only from the file.
            Preferences prefs(file);
            GlobalGifAvatarNotifier gif(prefs);
            QVERIFY(spinUntil([&] { return prefs.isLoaded(); }));
            gif.set(QStringLiteral("data:image/gif;base64,R0lGODlh"));
            prefs.waitForFlush();
        }
        Preferences prefs(file);
        GlobalGifAvatarNotifier gif(prefs);
        QVERIFY(spinUntil([&] { return gif.state().has_value(); }));
        gif.clear();
        QVERIFY(!prefs.contains(GlobalGifAvatarNotifier::kKey));
    }

    void versionRotationTouchesEachNickTwentySecondsApart()
    {
        VirtualClock clock;
        AvatarVersions versions(clock);
        versions.touch(QStringLiteral("Ana"));
        versions.touch(QStringLiteral("bea"));
        const qint64 start = clock.nowMs();
        QList<qint64> changes;
        QObject::connect(&versions, &NotifierBase::changed, [&] { changes.append(clock.nowMs() - start); });
        // The total is 411 s, just past the pause that ends at 410 s, and still shows two changes.
        // The third must fall within the next 20 s, by 431 s.
        clock.advance(90000 + 20000 + 300000 + 1000);
        // 90 s to the first step, 20 s to the second, then a 300 s pause before the next pass.
        QCOMPARE(changes.mid(0, 2), (QList<qint64>{90000, 110000}));
        QCOMPARE(changes.size(), 2);
        clock.advance(20000);
        QCOMPARE(changes.size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestAvatarImages)
#include "test_avatar_images.moc"
