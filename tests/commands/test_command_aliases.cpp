// User aliases: the /alias and /unalias commands, template filling and
// nesting, and the stored map (also while the store is still loading).

#include "CommandFixture.h"

#include "SlowPreferences.h"

#include <QSettings>
#include <QTest>

// Each test, and each data row, builds its own fixture or store, so no alias carries over from one
// to the next. Tests on the fixture call loaded() first and then work on a map that no late load
// can change. The last three tests use Preferences and CommandAliasesNotifier directly, since they
// need control over when the file is written and read.
class TestCommandAliases : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aliasCommands_data();
    void aliasCommands();
    void templatesFillAndRun_data();
    void templatesFillAndRun();
    void selfAliasStopsOnce();
    void aliasReplacesBuiltIn();
    void survivesRestart();
    void unreadableStoreGivesEmptyMap_data();
    void unreadableStoreGivesEmptyMap();
    void aliasDefinedDuringLoadSurvives();

private:
    // Loading finishes through the event loop and not through the fixture's virtual clock, so this
    // spins real events until the map is there.
    static void loaded(CommandFixture &f) { QTRY_VERIFY(f.aliases->isLoaded()); }
};

void TestCommandAliases::aliasCommands_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("stored");   // name=template after the lines ("" for an empty map)
    using L = QStringList;
    // The name is lower-cased and the blank at the end is cut, but the double blank inside the
    // template is kept.
    QTest::newRow("define") << L{"/alias Saluda hola a  todos "} << "Alias /saluda guardado: hola a  todos" << L{}
                            << "saluda=hola a  todos";
    // A name with nothing after it shows the alias. The lookup ignores case, so S finds s.
    QTest::newRow("show") << L{"/alias s hola", "/alias S"} << "Alias /s = hola" << L{} << "s=hola";
    QTest::newRow("show missing") << L{"/alias nada"} << "No existe el alias /nada" << L{} << "";
    QTest::newRow("hyphen") << L{"/alias mi-alias hola"} << "Nombre de alias no válido (letras, números y _)" << L{}
                            << "";
    // The letters a to u make 21, one over the limit. The next row stops at t, which is 20 and
    // still accepted.
    QTest::newRow("21 characters") << L{"/alias abcdefghijklmnopqrstu hola"}
                                   << "Nombre de alias no válido (letras, números y _)" << L{} << "";
    QTest::newRow("20 characters") << L{"/alias abcdefghijklmnopqrst hola"}
                                   << "Alias /abcdefghijklmnopqrst guardado: hola" << L{} << "abcdefghijklmnopqrst=hola";
    // The trailing blanks tell this apart from "/alias s", which would ask to show the alias. They
    // must therefore survive until the command splits its arguments.
    QTest::newRow("empty template") << L{"/alias s   "} << "La plantilla del alias no puede estar vacía" << L{} << "";
    QTest::newRow("list empty") << L{"/alias"} << "No hay aliases. Crea uno: /alias <nombre> <plantilla>" << L{} << "";
    // With at least one alias the list goes to the host's dialog and no toast is shown, so the
    // last toast is still the one from the first line.
    QTest::newRow("list") << L{"/alias s hola", "/alias"} << "Alias /s guardado: hola" << L{"aliases"} << "s=hola";
    QTest::newRow("unalias usage") << L{"/unalias"} << "Uso: /unalias <nombre>" << L{} << "";
    QTest::newRow("unalias missing") << L{"/unalias x"} << "No existe el alias /x" << L{} << "";
    QTest::newRow("unalias") << L{"/alias s hola", "/unalias S"} << "Alias /s eliminado" << L{} << "";
}

void TestCommandAliases::aliasCommands()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, toast);
    QFETCH(QStringList, calls);
    QFETCH(QString, stored);
    CommandFixture f;
    loaded(f);
    for (const QString &line : lines)
        f.run(line);
    // This also guards the next line: without a toast the comparison fails and the test returns
    // before last() is called on an empty list.
    QCOMPARE(f.host.lastToast(), toast);
    QCOMPARE(f.host.toasts.last().seconds, 2);
    QCOMPARE(f.host.calls, calls);
    QStringList entries;
    for (auto it = f.aliases->state().begin(); it != f.aliases->state().end(); ++it)
        entries.append(it.key() + QLatin1Char('=') + it.value());
    QCOMPARE(entries.join(u';'), stored);
    // Defining, showing and deleting aliases is local work and must write nothing to the server.
    QVERIFY(f.session.sent.isEmpty());
}

void TestCommandAliases::templatesFillAndRun_data()
{
    QTest::addColumn<QString>("templateText");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("calls");
    using L = QStringList;
    // A result that does not start with a slash goes to the composer as ordinary text. The alias
    // name matches in any case.
    QTest::newRow("placeholders") << "hola ${1} en ${channel}" << "/SALUDA ana" << L{} << L{"composer:hola ana en #sala"};
    QTest::newRow("nick and args") << "${nick} dice: ${args}" << "/saluda a  b" << L{} << L{"composer:me dice: a  b"};
    QTest::newRow("missing argument") << "[${2}]" << "/saluda a" << L{} << L{"composer:[]"};
    // Ten words are given, yet ${10} stays as written: only one-digit places are filled, and it is
    // not read as ${1} followed by a 0 either.
    QTest::newRow("ten is no placeholder") << "x ${10}" << "/saluda a b c d e f g h i j" << L{}
                                           << L{"composer:x ${10}"};
    // ${args} is replaced first, giving "${2} b". The numbered places are filled after it, so the
    // typed ${2} becomes the second word, b.
    QTest::newRow("value refilled") << "${args}" << "/saluda ${2} b" << L{} << L{"composer:b b"};
    // ${channel} is filled before ${args}, so one that arrives through the arguments is left as
    // text. Together with the row above, this fixes the order of filling.
    QTest::newRow("value not refilled earlier") << "${args}" << "/saluda ${channel}" << L{} << L{"composer:${channel}"};
    // Nothing is left after filling, so neither a message nor a command goes out.
    QTest::newRow("blank result") << "${1}" << "/saluda" << L{} << L{};
    // Blanks before the slash do not stop the result from being run as a command.
    QTest::newRow("command") << "  /join ${1}" << "/saluda #otra" << L{"JOIN #otra"} << L{};
}

void TestCommandAliases::templatesFillAndRun()
{
    QFETCH(QString, templateText);
    QFETCH(QString, line);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, calls);
    CommandFixture f;
    loaded(f);
    // Replaces the fixture's #c, so the expected #sala shows that the conversation is read from
    // the host when the alias runs.
    f.host.current = QStringLiteral("#sala");
    f.aliases->set(QStringLiteral("saluda"), templateText);
    f.run(line);
    QCOMPARE(f.session.sent, sent);
    QCOMPARE(f.host.calls, calls);
}

void TestCommandAliases::selfAliasStopsOnce()
{
    CommandFixture f;
    loaded(f);
    // The two aliases call each other without end. The run must stop with a single toast, not one
    // for each level, and send nothing.
    f.aliases->set(QStringLiteral("otra"), QStringLiteral("/vuelta ${args}"));
    f.aliases->set(QStringLiteral("vuelta"), QStringLiteral("/otra ${args}"));
    f.run(QStringLiteral("/otra x"));
    QCOMPARE(f.host.toasts.size(), 1);
    QCOMPARE(f.host.toasts.first().text, QStringLiteral("Alias demasiado anidado (máx. 10)"));
    QCOMPARE(f.host.toasts.first().seconds, 4);
    QVERIFY(f.session.sent.isEmpty());

    // Eleven expansions deep a plain command still runs.
    CommandFixture g;
    loaded(g);
    // Makes a0 call a1 and so on up to a10 calling a11. From /a0 the final /nick is twelve
    // expansions away and is refused. From /a1 it is eleven away and runs. This pins the exact
    // edge of the limit.
    for (int i = 0; i < 11; ++i)
        g.aliases->set(QStringLiteral("a%1").arg(i), QStringLiteral("/a%1").arg(i + 1));
    g.aliases->set(QStringLiteral("a11"), QStringLiteral("/nick lejos"));
    g.run(QStringLiteral("/a0"));
    QCOMPARE(g.host.lastToast(), QStringLiteral("Alias demasiado anidado (máx. 10)"));
    g.host.toasts.clear();
    g.aliases->remove(QStringLiteral("a0"));
    g.run(QStringLiteral("/a1"));
    QCOMPARE(g.session.sent, QStringList{QStringLiteral("NICK lejos")});
}

void TestCommandAliases::aliasReplacesBuiltIn()
{
    CommandFixture f;
    loaded(f);
    f.run(QStringLiteral("/alias join /nick ${1}"));
    f.run(QStringLiteral("/alias alias nada"));
    // Aliases are looked up before the built-in commands, so this sends NICK and no JOIN.
    f.run(QStringLiteral("/join nuevo"));
    QCOMPARE(f.session.sent, QStringList{QStringLiteral("NICK nuevo")});
    // alias itself is tested first: it shows the stored alias.
    f.run(QStringLiteral("/alias alias"));
    QCOMPARE(f.host.lastToast(), QStringLiteral("Alias /alias = nada"));
}

void TestCommandAliases::survivesRestart()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.ini"));
    {
        // The inner block ends the first store and notifier before the file is opened again, so
        // the second pair can only know what reached the disk.
        Preferences prefs(file);
        CommandAliasesNotifier aliases(prefs);
        QTRY_VERIFY(aliases.isLoaded());
        // Called without the /alias command, so the lower-cased key expected below comes from
        // set() itself.
        aliases.set(QStringLiteral("Hola"), QStringLiteral("buenas ${1}"));
        aliases.set(QStringLiteral("tmp"), QStringLiteral("x"));
        aliases.remove(QStringLiteral("tmp"));
        prefs.waitForFlush();
    }
    Preferences prefs(file);
    CommandAliasesNotifier aliases(prefs);
    QTRY_VERIFY(aliases.isLoaded());
    // The extra parentheses keep the commas of the braced map from being taken as macro arguments.
    QCOMPARE(aliases.state(), (CommandAliasMap{{QStringLiteral("hola"), QStringLiteral("buenas ${1}")}}));
}

void TestCommandAliases::unreadableStoreGivesEmptyMap_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("not json") << "{no es json";
    QTest::newRow("array") << "[\"a\"]";
    // One value that is not a string drops the whole map, including the valid entry a.
    QTest::newRow("number value") << "{\"a\":\"x\",\"b\":5}";
}

void TestCommandAliases::unreadableStoreGivesEmptyMap()
{
    QFETCH(QString, stored);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.ini"));
    {
        Preferences prefs(file);
        // No notifier is made in this block, so the test starts the load itself, and it writes the
        // text only once loading has finished.
        prefs.startLoading();
        QTRY_VERIFY(prefs.isLoaded());
        prefs.setString(CommandAliasesNotifier::preferenceKey, stored);
        prefs.waitForFlush();
    }
    Preferences prefs(file);
    CommandAliasesNotifier aliases(prefs);
    QTRY_VERIFY(aliases.isLoaded());
    QVERIFY(aliases.state().isEmpty());
}

void TestCommandAliases::aliasDefinedDuringLoadSurvives()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.ini"));
    {
        // Written with plain QSettings to put a mixed-case key on disk, as set() would have
        // lower-cased it. The block's end makes QSettings write the file.
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(CommandAliasesNotifier::preferenceKey, QStringLiteral("{\"Viejo\":\"/nick viejo\",\"b\":\"x\"}"));
    }
    auto prefs = testsupport::slowPreferences(file, 300);
    CommandAliasesNotifier aliases(*prefs);
    QVERIFY(!aliases.isLoaded());
    // Both changes come before the stored map is known. The load must merge beneath them: nuevo
    // stays, b does not come back from the file, and Viejo is taken over as viejo.
    aliases.set(QStringLiteral("Nuevo"), QStringLiteral("/join ${1}"));
    aliases.remove(QStringLiteral("b"));
    QTRY_VERIFY(aliases.isLoaded());
    const CommandAliasMap expected{{QStringLiteral("nuevo"), QStringLiteral("/join ${1}")},
                                   {QStringLiteral("viejo"), QStringLiteral("/nick viejo")}};
    QCOMPARE(aliases.state(), expected);
    prefs->waitForFlush();
    prefs.reset();

    // Read again through a new store, which shows that the merged map was written back and not
    // just held in memory.
    Preferences reread(file);
    CommandAliasesNotifier again(reread);
    QTRY_VERIFY(again.isLoaded());
    QCOMPARE(again.state(), expected);
}

QTEST_GUILESS_MAIN(TestCommandAliases)
#include "test_command_aliases.moc"
