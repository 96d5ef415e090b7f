// The own public profile over a scripted server with draft/metadata-2: the
// METADATA lines of a save, the fields the metadata fills (never over typed
// text), removals only for keys the server holds, and the personal record
// kept across a restart.

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "irc/IRCService.h"
#include "users/LocalProfile.h"
#include "users/PublicProfile.h"
#include "settings/ThemePalette.h"

#include "FakeIrcServer.h"
#include "FakeServerSession.h"
#include "SpinWait.h"
#include "TestEnv.h"

#include <QCoroTask>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

class TestPublicProfile : public QObject
{
    Q_OBJECT
private:
    // Starts a session against a scripted server that offers `caps`, then builds the notifier on
    // that session's service. Each test calls it first, because editor() and serverHolds()
    // dereference what it sets.
    void connectWith(const QString &caps)
    {
        FakeServerSessionOptions options;
        options.clock = std::make_unique<SystemClock>();
        const QString failure = startFakeServerSession(m_container, m_server, caps, std::move(options));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_irc = &ircServiceProvider(*m_container);
        m_metadata = std::make_unique<MetadataNotifier>(*m_irc);
    }
    // Every METADATA SET line the client sent after `from`.
    QStringList setLines(int from = 0) const
    {
        // `from` is an index into the received lines: a test notes the count before acting and
        // then sees only what came later. Arrival order is kept, since the tests compare whole
        // lists.
        QStringList out;
        const QStringList all = m_server->received();
        for (int i = from; i < all.size(); ++i)
            if (all[i].startsWith(QStringLiteral("METADATA * SET ")))
                out.append(all[i]);
        return out;
    }
    // Announces a key of the own nick and returns once the notifier's state has it. An editor
    // built afterwards therefore starts with the value, and one already open has had the change
    // pass through the notifier.
    void serverHolds(const QString &key, const QString &value)
    {
        m_server->send(QStringLiteral(":irc.fake.test METADATA yo %1 * :%2").arg(key, value));
        QVERIFY(spinUntil([&] { return m_metadata->state().value(QStringLiteral("yo")).value(key) == value; }));
    }
    // Builds an editor whose save callback keeps the record in m_saved and reports success, and
    // whose messages land in m_snacks. Both lambdas capture this fixture, so the editor must not
    // outlive it; the tests hold it in a local variable.
    std::unique_ptr<PersonalProfileEditor> editor(LocalUserProfile record = LocalUserProfile::create(
                                                      QStringLiteral("yo"), LocalProfileRole::user, QDateTime::currentDateTime()))
    {
        return std::make_unique<PersonalProfileEditor>(*m_irc, *m_metadata, record, [this](const LocalUserProfile &r) -> QCoro::Task<bool> {
            m_saved = r;
            co_return true;
        }, [this](const QString &text, int) { m_snacks.append(text); });
    }
    // Waits until the server has seen `n` SET lines, then a little for any more.
    QStringList waitForSets(int n, int from = 0)
    {
        spinUntil([&] { return setLines(from).size() >= n; }, 3000);
        m_server->noLineMatching(QRegularExpression(QStringLiteral("^METADATA \\* SET")), 200);
        return setLines(from);
    }

private Q_SLOTS:
    void init() { m_env = std::make_unique<TestEnv>(); }
    void cleanup()
    {
        // The notifier goes first because it was built on the container's service, and the raw
        // pointer is cleared before the container goes. QTest runs this after each test function
        // and each data row, so the next one starts with a new session.
        m_metadata.reset();
        m_irc = nullptr;
        m_container.reset();
        m_server.reset();
        m_env.reset();
        m_snacks.clear();
    }

    // Fills every field and checks the exact lines and their order. Blanks around the age and the
    // city are trimmed, the line breaks of the about text become spaces, and the link is written
    // under "farola.profile". The interests send no line and reach only the saved record.
    void linesInOrder()
    {
        connectWith(QStringLiteral("draft/metadata-2 message-tags"));
        auto e = editor();
        e->setGender(QStringLiteral("F"));
        e->ageField()->setText(QStringLiteral(" 31 "));
        e->cityField()->setText(QStringLiteral(" Lugo "));
        e->countryField()->setText(QStringLiteral("España"));
        e->aboutField()->setPlainText(QStringLiteral("una\ndos\ntres"));
        e->linkField()->setText(QStringLiteral("https://ejemplo.es/yo"));
        e->interestsField()->setPlainText(QStringLiteral(" música ,, cine , "));
        e->save();
        QCOMPARE(waitForSets(6), (QStringList{"METADATA * SET farola.gender :F", "METADATA * SET farola.age :31",
                                              "METADATA * SET farola.city :Lugo", "METADATA * SET farola.country :España",
                                              "METADATA * SET farola.about :una dos tres",
                                              "METADATA * SET farola.profile :https://ejemplo.es/yo"}));
        // " música ,, cine , " is cut at the commas, each piece is trimmed and the empty ones are
        // dropped, which leaves two.
        QCOMPARE(m_saved.interests, (QStringList{"música", "cine"}));
        QCOMPARE(m_saved.age, std::optional<int>(31));
        QCOMPARE(m_snacks, QStringList{QStringLiteral("Perfil guardado correctamente")});
    }

    // A save before any metadata came removes nothing.
    void saveBeforeMetadataRemovesNothing()
    {
        connectWith(QStringLiteral("draft/metadata-2 message-tags"));
        auto e = editor();
        e->save();
        QVERIFY(waitForSets(1).isEmpty());
    }

    // A SET line without a value removes the key. The editor sends one for a field that was filled
    // from the server and is empty when saved.
    void clearedKeysTheServerHoldsAreRemoved()
    {
        connectWith(QStringLiteral("draft/metadata-2 message-tags"));
        serverHolds(QStringLiteral("farola.city"), QStringLiteral("Lugo"));
        serverHolds(QStringLiteral("farola.url"), QStringLiteral("https://viejo.example"));
        auto e = editor();
        // Filled from the metadata: the link from "farola.url".
        QCOMPARE(e->cityField()->text(), QStringLiteral("Lugo"));
        QCOMPARE(e->linkField()->text(), QStringLiteral("https://viejo.example"));
        e->cityField()->clear();
        e->linkField()->clear();
        // Taken just before the save, so lines from before it do not count.
        const int from = int(m_server->received().size());
        e->save();
        // Clearing the link takes two removals, "farola.profile" and "farola.url", as a link can
        // be read from "farola.url" but is saved under the other key.
        QCOMPARE(waitForSets(3, from), (QStringList{"METADATA * SET farola.city", "METADATA * SET farola.profile",
                                                    "METADATA * SET farola.url"}));
    }

    // Here the editor is open before the metadata comes. "Ourense" stays although the server then
    // says "Lugo", while the untouched country field is filled with "España".
    void typedFieldsNeverOverwritten()
    {
        connectWith(QStringLiteral("draft/metadata-2 message-tags"));
        auto e = editor();
        e->cityField()->setText(QStringLiteral("Ourense"));
        serverHolds(QStringLiteral("farola.city"), QStringLiteral("Lugo"));
        serverHolds(QStringLiteral("farola.country"), QStringLiteral("España"));
        QCOMPARE(e->cityField()->text(), QStringLiteral("Ourense"));
        QCOMPARE(e->countryField()->text(), QStringLiteral("España"));
    }

    // Gender and age start from the own public keys when the record has none.
    void startsFromTheOwnKeys()
    {
        connectWith(QStringLiteral("draft/metadata-2 message-tags"));
        // Both keys are in the notifier's state before the editor exists, so they are there for
        // its first fill.
        serverHolds(QStringLiteral("farola.gender"), QStringLiteral("M"));
        serverHolds(QStringLiteral("farola.age"), QStringLiteral("40"));
        auto e = editor();
        QCOMPARE(e->gender(), std::optional<QString>(QStringLiteral("M")));
        QCOMPARE(e->ageField()->text(), QStringLiteral("40"));
    }

    // The chips in order; one tap selects a code, a tap on the selected chip clears it.
    void genderChipsChooseTheCode()
    {
        // Connected without draft/metadata-2 on purpose: the chips belong to the personal record
        // and are shown even so.
        connectWith(QStringLiteral("message-tags"));
        auto e = editor();
        const QList<QPushButton *> chips = e->genderChips();
        QCOMPARE(chips.size(), 3);
        QStringList labels;
        for (QPushButton *chip : chips)
            labels << chip->text();
        QCOMPARE(labels, (QStringList{"Masculino", "Femenino", "Otro"}));
        chips.at(1)->click();
        QCOMPARE(e->gender(), std::optional<QString>(QStringLiteral("F")));
        chips.at(2)->click();
        QCOMPARE(e->gender(), std::optional<QString>(QStringLiteral("O")));
        // At most one chip stays checked: choosing the third has released the second.
        QVERIFY(!chips.at(1)->isChecked());
        QVERIFY(chips.at(2)->isChecked());
        chips.at(2)->click();
        // Clearing gives no value at all, not an empty code.
        QCOMPARE(e->gender(), std::nullopt);
        QVERIFY(!chips.at(2)->isChecked());
    }

    // Without draft/metadata-2 the public fields are not built and no METADATA line goes out, yet
    // a save still hands the personal record to the callback. The public card hides itself.
    void nothingWithoutTheCapability()
    {
        connectWith(QStringLiteral("message-tags"));
        auto e = editor();
        QVERIFY(!e->metadataSupported());
        // The field getter gives null here, so code that uses it has to check the capability
        // first.
        QVERIFY(!e->cityField());
        e->setGender(QStringLiteral("O"));
        e->save();
        QVERIFY(waitForSets(1).isEmpty());
        QCOMPARE(m_saved.gender, std::optional<QString>(QStringLiteral("O")));
        PublicProfileCard card(*m_irc, *m_metadata, QStringLiteral("yo"), m_theme);
        QVERIFY(card.isHidden());
    }

    // Gender, age, interests and accepted rules survive a restart.
    void personalRecordKeptAcrossRestart()
    {
        const QString path = m_env->path(QStringLiteral("data/local_profiles.json"));
        {
            // The block destroys this database before the next one opens, so what is read back
            // comes from the file and not from memory. It is saved as "Yo" and looked up as "yo",
            // which also shows that the case of the nick does not matter.
            LocalProfileDatabase db(path);
            LocalUserProfile r = LocalUserProfile::create(QStringLiteral("Yo"), LocalProfileRole::user, QDateTime::currentDateTime());
            // By position: rules accepted, gender, age, interests.
            r = r.copyWith(true, QStringLiteral("F"), 30, QStringList{QStringLiteral("cine")});
            QVERIFY(QCoro::waitFor(db.save(r)));
        }
        LocalProfileDatabase again(path);
        const auto back = again.lookup(QStringLiteral("yo"));
        QVERIFY(back);
        QCOMPARE(back->gender, std::optional<QString>(QStringLiteral("F")));
        QCOMPARE(back->age, std::optional<int>(30));
        QCOMPARE(back->interests, QStringList{QStringLiteral("cine")});
        QVERIFY(back->callRulesAccepted);
        // copyWith cannot clear; a gender alone keeps the rest.
        const LocalUserProfile only = back->copyWith(std::nullopt, QStringLiteral("M"));
        QCOMPARE(only.age, back->age);
        QCOMPARE(only.interests, back->interests);
    }

    // A file that does not parse makes open() return false, but saving goes on working: the old
    // bytes are kept beside it with the suffix ".unreadable" and a new file takes the old name. A
    // user's data is thus not lost to the first save after the damage.
    void unreadableDatabaseSetAside()
    {
        const QString path = m_env->path(QStringLiteral("local_profiles.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{no es json");
        f.close();
        LocalProfileDatabase db(path);
        QVERIFY(!db.open());
        QVERIFY(QCoro::waitFor(db.save(LocalUserProfile::create(QStringLiteral("yo"), LocalProfileRole::ircop, QDateTime::currentDateTime()))));
        QFile aside(path + QStringLiteral(".unreadable"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), QByteArray("{no es json"));
        LocalProfileDatabase again(path);
        QCOMPARE(again.lookup(QStringLiteral("YO"))->role, LocalProfileRole::ircop);
    }

    // An age gets " años" only when it is a number, and a gender is spelled out only for a known
    // code; other text is shown as it came.
    void values_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("age digits") << "farola.age" << "25" << "25 años";
        QTest::newRow("age letters") << "farola.age" << "veinte" << "veinte";
        QTest::newRow("gender F") << "farola.gender" << "F" << "Femenino";
        QTest::newRow("gender other") << "farola.gender" << "X" << "X";
        QTest::newRow("city") << "farola.city" << "Lugo" << "Lugo";
    }
    void values()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QCOMPARE(formatPublicProfileValue(key, value), shown);
    }

    // Blanks and case are ignored, and the two signs count as their letters. An empty code in the
    // table stands for no result.
    void genders_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("code");
        QTest::newRow("f with blanks") << " f " << "F";
        QTest::newRow("female sign") << "♀" << "F";
        QTest::newRow("male sign") << "♂" << "M";
        QTest::newRow("other letter") << "x" << "";
        QTest::newRow("blank") << "  " << "";
    }
    void genders()
    {
        QFETCH(QString, value);
        QFETCH(QString, code);
        // value_or turns "no gender" into a null QString, which compares equal to the table's
        // empty one.
        QCOMPARE(normalizeGender(value).value_or(QString()), code);
    }

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<AppContainer> m_container;
    std::unique_ptr<FakeIrcServer> m_server;
    std::unique_ptr<MetadataNotifier> m_metadata;
    // Not owned: connectWith() points it at the container's service, and it is valid only until
    // cleanup().
    IRCService *m_irc = nullptr;
    // Not cleared between tests, so a test may read it only after a save of its own.
    LocalUserProfile m_saved;
    QStringList m_snacks;
    AppTheme m_theme;
};

QTEST_MAIN(TestPublicProfile)
#include "test_public_profile.moc"
