/*
 * Checks the lifetime rules of AppContainer and the change detection of StateNotifier. Provider
 * functions wrap provide() with a fixed key and a factory, so calling one either creates the
 * object or returns the one already held. Counted logs its constructions and destructions in
 * static members, from which the tests read creation counts and teardown order.
 */
#include "core/AppContainer.h"
#include "core/StateNotifier.h"

#include <QSignalSpy>
#include <QTest>

namespace {

struct Counted {
    // Shared by all instances in all containers, so init() has to reset both before each test.
    static inline int made = 0;
    static inline QStringList destroyed;
    explicit Counted(QString n) : name(std::move(n)) { ++made; }
    // Records the name held at destruction, so a change made after construction shows up in the
    // list.
    ~Counted() { destroyed.append(name); }
    QString name;
};

Counted &firstProvider(AppContainer &c)
{
    return c.provide<Counted>("first", [] { return std::make_unique<Counted>(QStringLiteral("first")); });
}

// A provider that reads another one: the dependency must outlive it.
Counted &secondProvider(AppContainer &c)
{
    // The nested call finishes creating "first" before "second" exists. Reverse teardown then
    // destroys "second" while its dependency is still alive.
    return c.provide<Counted>("second", [&c] {
        firstProvider(c);
        return std::make_unique<Counted>(QStringLiteral("second"));
    });
}

struct Service {
    // FakeService is owned through a unique_ptr<Service>, so deleting it needs this virtual
    // destructor.
    virtual ~Service() = default;
    virtual QString name() const { return QStringLiteral("real"); }
};
struct FakeService : Service {
    QString name() const override { return QStringLiteral("fake"); }
};
Service &serviceProvider(AppContainer &c)
{
    return c.provide<Service>("service", [] { return std::make_unique<Service>(); });
}

// Reads a provider from its destructor, as a service that silences another does.
struct ReadsOnTeardown {
    explicit ReadsOnTeardown(AppContainer &c) : c(c) {}
    // When "first" is already gone, this call makes a new one, which is renamed and destroyed
    // last, as "first!".
    ~ReadsOnTeardown() { firstProvider(c).name += QStringLiteral("!"); }
    AppContainer &c;
};

} // namespace

class TestContainer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        Counted::made = 0;
        Counted::destroyed.clear();
    }

    void createsLazilyOnceAndDestroysInReverse()
    {
        {
            AppContainer c;
            QCOMPARE(Counted::made, 0);
            Counted &a = secondProvider(c);
            QCOMPARE(Counted::made, 2);
            QCOMPARE(&secondProvider(c), &a);
            QCOMPARE(&firstProvider(c), &firstProvider(c));
            QCOMPARE(Counted::made, 2);
        }
        QCOMPARE(Counted::destroyed, (QStringList{"second", "first"}));
    }

    // "first" is made after the reader, so it is destroyed before it: the
    // reader's destructor must not write into the container's torn-down entries.
    void destructorReadingAGoneProviderIsSafe()
    {
        {
            AppContainer c;
            c.provide<ReadsOnTeardown>("reader", [&c] { return std::make_unique<ReadsOnTeardown>(c); });
            for (int i = 0; i < 40; ++i) // later entries, so the vector grows while tearing down
                c.provide<Counted>(QByteArray("filler" + QByteArray::number(i)).constData(),
                                   [] { return std::make_unique<Counted>(QStringLiteral("filler")); });
            firstProvider(c);
        }
        QCOMPARE(Counted::destroyed.first(), QStringLiteral("first"));
        QCOMPARE(Counted::destroyed.last(), QStringLiteral("first!"));
    }

    void containersAreIndependent()
    {
        AppContainer one, two;
        QVERIFY(&firstProvider(one) != &firstProvider(two));
    }

    void fakePlacedBeforeFirstRead()
    {
        AppContainer c;
        // Must come before the first serviceProvider() call: provide() then finds the key taken
        // and does not run its factory.
        c.set<Service>("service", std::make_unique<FakeService>());
        QCOMPARE(serviceProvider(c).name(), QStringLiteral("fake"));
    }

    void notifierEmitsOnlyOnRealChange()
    {
        StateNotifier<QStringList> n;
        QSignalSpy spy(&n, &NotifierBase::changed);
        // The initial state is already an empty list, so this is no change. Of the four calls only
        // {"a"} and {"a", "b"} emit.
        QVERIFY(!n.setState({}));
        QVERIFY(n.setState({"a"}));
        QVERIFY(!n.setState({"a"}));
        QVERIFY(n.setState({"a", "b"}));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(n.state(), (QStringList{"a", "b"}));
    }
};

QTEST_GUILESS_MAIN(TestContainer)
#include "test_container.moc"
