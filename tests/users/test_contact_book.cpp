// The contact book: stored records, filters and sort, import and export,
// an unreadable stored book kept aside, nicks that are not nicks refused.

#include "core/Preferences.h"
#include "users/ContactBook.h"

#include "TestEnv.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Builds a record with the fields the filters look at; host, real name, last seen, message count
// and blocked state keep their defaults unless a test sets them.
Contact contact(const QString &nick, bool fav = false, std::optional<QString> group = std::nullopt,
                QStringList tags = {}, std::optional<QString> notes = std::nullopt)
{
    Contact c;
    c.nick = nick;
    c.isFavorite = fav;
    c.group = group;
    c.tags = tags;
    c.notes = notes;
    // A fixed time keeps the tests independent of the day they run, and its 400 milliseconds show
    // whether a round trip keeps fractions of a second.
    c.firstMet = QDateTime(QDate(2025, 3, 5), QTime(10, 20, 30, 400));
    return c;
}

// Keeps the order of the list, so a comparison checks the sorting as well as the selection.
QStringList nicks(const QList<Contact> &list)
{
    QStringList out;
    for (const Contact &c : list)
        out.append(c.nick);
    return out;
}

} // namespace

// Every test works on Preferences stored in a fresh environment and builds its notifiers on top. A
// notifier is loaded before it is read or changed, and text meant to be found by load() has to be
// stored before that call.
class TestContactBook : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTest runs this before each test function and each data row, so no contact stored by one row
    // is seen by the next.
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_prefs = std::make_unique<Preferences>(m_env->path(QStringLiteral("p.ini")));
        // Blocks until the store is loaded, so the tests can read and write keys straight away.
        QVERIFY(QCoro::waitFor(m_prefs->ensureLoaded()));
    }
    void cleanup()
    {
        // The preferences go first, because their file lies in a path given by the environment.
        m_prefs.reset();
        m_env.reset();
    }

    void filtersAndSort_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("favourites");
        QTest::addColumn<QStringList>("shown");
        // The favourite zoe leads, and the rest follow without regard to case: a plain character
        // order would put "Vet7" before "beto".
        QTest::newRow("all: favourites first, then nick") << "" << "" << false
                                                          << QStringList{"zoe", "Ana", "beto", "Vet7", "xavi"};
        // Each hit comes from another field: zoe through the note "mi vet", beto through the tag
        // "Veterinario" and Vet7 through the nick.
        QTest::newRow("vet in nick, tag or notes, any case") << "VET" << "" << false
                                                             << QStringList{"zoe", "beto", "Vet7"};
        QTest::newRow("group amigos") << "" << "amigos" << false << QStringList{"zoe", "Ana"};
        QTest::newRow("group amigos, favourites only") << "" << "amigos" << true << QStringList{"zoe"};
        QTest::newRow("the group is not searched") << "amigos" << "" << false << QStringList{};
    }
    void filtersAndSort()
    {
        QFETCH(QString, search);
        QFETCH(QString, group);
        QFETCH(bool, favourites);
        QFETCH(QStringList, shown);
        // Listed out of order, so the expected rows can only come from sorting.
        const QList<Contact> book = {contact(QStringLiteral("xavi")),
                                     contact(QStringLiteral("beto"), false, std::nullopt, {QStringLiteral("Veterinario")}),
                                     contact(QStringLiteral("Ana"), false, QStringLiteral("amigos")),
                                     contact(QStringLiteral("zoe"), true, QStringLiteral("amigos"), {}, QStringLiteral("mi vet")),
                                     contact(QStringLiteral("Vet7"))};
        // An empty group cell stands for no group filter and is turned into nullopt; passed on as
        // a string it would ask for a group with an empty name.
        QCOMPARE(nicks(shownContacts(book, search, group.isEmpty() ? std::nullopt : std::optional<QString>(group), favourites)),
                 shown);
    }

    void roundTripThroughAFile()
    {
        ContactBookNotifier book(*m_prefs);
        QCoro::waitFor(book.load());
        book.addGroup(QStringLiteral("amigos"));
        // Together with the lines below, this contact fills every field that is written, while
        // beto leaves the optional ones empty, so both cases go through the file.
        Contact full = contact(QStringLiteral("Ana"), true, QStringLiteral("amigos"), {QStringLiteral("vip")}, QStringLiteral("nota"));
        full.realName = QStringLiteral("Ana Pérez");
        full.host = QStringLiteral("casa.example");
        full.lastSeen = QDateTime(QDate(2025, 4, 1), QTime(8, 0));
        full.messageCount = 12;
        full.isBlocked = true;
        QVERIFY(book.addContact(full));
        QVERIFY(book.addContact(contact(QStringLiteral("beto"))));
        const QByteArray doc = book.exportDocument(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        const QJsonObject root = QJsonDocument::fromJson(doc).object();
        // QJsonObject returns its keys sorted, so the expected list is in alphabetical order and
        // not in the order of writing.
        QCOMPARE(root.keys(), (QStringList{"contacts", "exportedAt", "groups", "version"}));
        QCOMPARE(root.value(QStringLiteral("version")).toInt(), 1);
        const QJsonObject first = root.value(QStringLiteral("contacts")).toArray().first().toObject();
        QCOMPARE(first.size(), 11);
        QCOMPARE(first.value(QStringLiteral("firstMet")).toString(), QStringLiteral("2025-03-05T10:20:30.400"));
        // An absent host is written as an explicit null. A left-out key would read as undefined,
        // for which isNull() is false.
        QVERIFY(root.value(QStringLiteral("contacts")).toArray().at(1).toObject().value(QStringLiteral("host")).isNull());

        // The copy gets its own environment and file, so its contacts can only come from the
        // document and not from the first book's storage.
        TestEnv other;
        Preferences fresh(other.path(QStringLiteral("q.ini")));
        QVERIFY(QCoro::waitFor(fresh.ensureLoaded()));
        ContactBookNotifier copy(fresh);
        QCoro::waitFor(copy.load());
        const auto result = copy.importDocument(doc);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(ContactBookNotifier::importMessage(result), QStringLiteral("Importados 2 contactos"));
        QCOMPARE(copy.state().contacts, book.state().contacts);
        QCOMPARE(copy.state().groups, QStringList{QStringLiteral("amigos")});
        // Stored once, and read back whole by a new notifier.
        ContactBookNotifier reread(fresh);
        // Reads from the same preferences the import wrote to, which shows that the import stored
        // the contacts and did not just keep them in memory.
        QCoro::waitFor(reread.load());
        QCOMPARE(reread.state().contacts, book.state().contacts);
    }

    void duplicatesAreCountedNotAdded()
    {
        ContactBookNotifier book(*m_prefs);
        QCoro::waitFor(book.load());
        QVERIFY(book.addContact(contact(QStringLiteral("nick7"))));
        QVERIFY(!book.addContact(contact(QStringLiteral("Nick7"))));
        // "NICK7" is already in the book as "nick7" and "otro" is new. The message counts both as
        // imported, yet the list grows by one and the existing spelling stays.
        QJsonArray list{contact(QStringLiteral("NICK7")).toJson(), contact(QStringLiteral("otro")).toJson()};
        // This document has neither a version nor groups, and the import accepts it all the same.
        const auto r = book.importDocument(QJsonDocument(QJsonObject{{"contacts", list}}).toJson());
        QCOMPARE(ContactBookNotifier::importMessage(r), QStringLiteral("Importados 2 contactos"));
        QCOMPARE(nicks(book.state().contacts), (QStringList{"nick7", "otro"}));
    }

    void invalidNicksRefused_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "Ana_7" << true;
        // "#" and "&" start channel names in IRC, a leading colon starts the last parameter and a
        // comma separates targets, so none of these can be taken as one nick.
        QTest::newRow("channel") << "#sala" << false;
        QTest::newRow("ampersand") << "&local" << false;
        QTest::newRow("colon") << ":ana" << false;
        QTest::newRow("two users") << "ana,beto" << false;
        QTest::newRow("blank inside") << "ana beto" << false;
        QTest::newRow("control") << QString("ana\x01") << false;
        QTest::newRow("empty") << "" << false;
    }
    void invalidNicksRefused()
    {
        QFETCH(QString, nick);
        QFETCH(bool, valid);
        QCOMPARE(isValidContactNick(nick), valid);
        ContactBookNotifier book(*m_prefs);
        QCoro::waitFor(book.load());
        // The same nick goes through the import as through the direct check, so both have to
        // agree. A refused nick does not fail the import; it is skipped and counted in the message
        // as not valid.
        const auto r = book.importDocument(QJsonDocument(QJsonObject{{"contacts", QJsonArray{contact(nick).toJson()}}}).toJson());
        QCOMPARE(ContactBookNotifier::importMessage(r),
                 valid ? QStringLiteral("Importados 1 contactos") : QStringLiteral("Importados 0 contactos (1 no válidos)"));
        QCOMPARE(book.state().contacts.size(), valid ? 1 : 0);
    }

    void badImportsSayWhy_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("keptGroups");
        QTest::newRow("top level list") << QByteArray("[]") << 0;
        // Groups are taken over before the contacts are read, so "g" stays in the book although
        // the import then fails on the number 5. A failed import is therefore not undone as a
        // whole.
        QTest::newRow("contacts holds a number after a group") << QByteArray(R"({"groups":["g"],"contacts":[5]})") << 1;
        // One date that cannot be parsed makes the whole import fail, unlike a nick that is not
        // valid, which is only counted.
        QTest::newRow("bad date") << QByteArray(R"({"contacts":[{"nick":"a","firstMet":"ayer"}]})") << 0;
    }
    void badImportsSayWhy()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, keptGroups);
        ContactBookNotifier book(*m_prefs);
        QCoro::waitFor(book.load());
        const auto r = book.importDocument(bytes);
        QVERIFY(!r.ok);
        // Just the prefix is compared, so the detail after it may change freely.
        QVERIFY(ContactBookNotifier::importMessage(r).startsWith(QStringLiteral("JSON inválido: ")));
        QCOMPARE(book.state().groups.size(), keptGroups);
    }

    // Not JSON: copied aside before any write, and still there after the next change.
    void unreadableBookKeptAside()
    {
        // Must be stored before the notifiers load, since load() is where the broken text is met.
        m_prefs->setString(ContactBookNotifier::contactsKey, QStringLiteral("{roto"));
        m_prefs->setString(PrivateNotesNotifier::notesKey, QStringLiteral("[tampoco"));
        ContactBookNotifier book(*m_prefs);
        QCoro::waitFor(book.load());
        PrivateNotesNotifier notes(*m_prefs);
        QCoro::waitFor(notes.load());
        // Adding a contact writes the list again over the broken text, so from here on the copy is
        // the only place that still holds it.
        QVERIFY(book.addContact(contact(QStringLiteral("ana"))));
        notes.setNote(QStringLiteral("ana"), QStringLiteral("hola"));
        // The key is spelled out and not built from contactsKey, so renaming the stored key makes
        // the test fail.
        QCOMPARE(m_prefs->getString(QStringLiteral("contacts_list_unreadable")), QStringLiteral("{roto"));
        QCOMPARE(m_prefs->getString(QStringLiteral("user_private_notes_v1_unreadable")), QStringLiteral("[tampoco"));
    }

    // One bad record is skipped; the good ones stay and the text is kept aside.
    void oneBadRecordSkipped()
    {
        // The middle record has a number where the nick belongs. Loading skips it and goes on to
        // beto, and a record without isBlocked reads as not blocked.
        const QString stored = QStringLiteral(R"([{"nick":"ana"},{"nick":5},{"nick":"beto","isBlocked":true}])");
        m_prefs->setString(ContactBookNotifier::contactsKey, stored);
        ContactBookNotifier book(*m_prefs);
        QCoro::waitFor(book.load());
        QCOMPARE(nicks(book.state().contacts), (QStringList{"ana", "beto"}));
        QVERIFY(book.state().contacts.at(1).isBlocked);
        QVERIFY(!book.state().contacts.at(0).isBlocked);
        // The whole stored text is kept, not just the bad record, so the next write of the
        // shortened list loses nothing.
        QCOMPARE(m_prefs->getString(QStringLiteral("contacts_list_unreadable")), stored);
    }

    void notesAndTags()
    {
        ContactBookNotifier book(*m_prefs);
        QCoro::waitFor(book.load());
        PrivateNotesNotifier notes(*m_prefs);
        QCoro::waitFor(notes.load());
        book.addContact(contact(QStringLiteral("Ana")));
        // The contact is found as "ana" though it is stored as "Ana", but the tags themselves are
        // compared with case: "VIP" and "vip" both stay, and only the repeated "vip" is dropped.
        book.addTag(QStringLiteral("ana"), QStringLiteral("VIP"));
        book.addTag(QStringLiteral("ana"), QStringLiteral("vip"));
        book.addTag(QStringLiteral("ana"), QStringLiteral("vip"));
        QCOMPARE(book.state().contacts.first().tags, (QStringList{"VIP", "vip"}));
        notes.setNote(QStringLiteral("Ana"), QStringLiteral(" hola "));
        QCOMPARE(notes.noteOf(QStringLiteral("ana")), QStringLiteral(" hola "));
        // Notes are kept apart from the contacts, so removing the contact and adding it again
        // under another spelling leaves its note in place, surrounding blanks included.
        book.removeContact(QStringLiteral("ANA"));
        book.addContact(contact(QStringLiteral("ana")));
        QCOMPARE(notes.noteOf(QStringLiteral("ana")), QStringLiteral(" hola "));
        // A note of blanks alone removes the entry, while blanks around real text are kept as
        // typed.
        notes.setNote(QStringLiteral("ana"), QStringLiteral("   "));
        QVERIFY(notes.state().isEmpty());
    }

private:
    // Declared before the preferences, so that the environment also outlives them when the members
    // are destroyed in reverse order.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<Preferences> m_prefs;
};

QTEST_GUILESS_MAIN(TestContactBook)
#include "test_contact_book.moc"
