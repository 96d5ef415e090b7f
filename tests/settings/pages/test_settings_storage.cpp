/*
 * Tests the parts of the settings that work with stored data: preference backups, the cache folder
 * and the background image kept for a channel. The helpers put stores and a file picker made for
 * the test into the rig's container, and they must do so before the page is opened for the page to
 * work with them. From there a test either waits on a store's coroutine directly or clicks a
 * button and waits for a signal, a snack bar or a changed text. Results are then compared with the
 * files, the preferences and the notifiers that were running all along.
 */
#include "FakeHttpServer.h"
#include "HeldWriter.h"
#include "PagesRig.h"
#include "TestImages.h"
#include "WidgetSnapshot.h"

#include "core/FileWriter.h"
#include "settings/MessageDisplaySettings.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/pages/BackupCachePages.h"
#include "settings/pages/BackupStore.h"
#include "settings/pages/ChannelBackgrounds.h"
#include "settings/pages/ChannelBackgroundsPage.h"
#include "settings/pages/SettingsScreen.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace pagestest;

namespace {
// A file that can't be opened gives the same empty result as an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A QVERIFY that fails in here marks the test as failed but returns from this helper alone, so the
// caller carries on. The data reaches the disk when the QFile is destroyed at the end.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The backup store over the rig's file, the notifiers re-reading after a restore.
BackupStore &placeBackupStore(Rig &rig, const QString &folder = QStringLiteral("Documentos"), FileWriter *writer = nullptr)
{
    auto store = std::make_unique<BackupStore>(rig.prefs, rig.prefsPath, rig.env.path(folder), nullptr, writer);
    // The hook captures this reference, which binds to the rig's container and not to a local. It
    // therefore stays valid after the function returns, for as long as the rig lives.
    AppContainer &c = rig.container;
    store->setRestoredHook([&c] { return rereadPreferenceNotifiers(c); });
    // The container takes ownership, so the returned reference is good while the container keeps
    // the store.
    return rig.container.set<BackupStore>("backupStore", std::move(store));
}

// Answers the file picker with a path, or as a cancel.
struct PickerAnswer {
    // Empty means that the user cancelled.
    std::optional<QString> path;
    // Counts cancelled requests too, so a test can tell a cancel from a picker that was never
    // opened.
    int asked = 0;
};
// The picker keeps a reference to the answer, so a test can change the path between two clicks
// without placing a new picker. The answer has to live as long as the picker may be asked. The
// reply comes at once, inside the picker's call.
void placePicker(Rig &rig, PickerAnswer &answer)
{
    rig.container.set<BackupFilePicker>("backupFilePicker",
                                        std::make_unique<BackupFilePicker>([&answer](QWidget *, auto chosen) {
                                            ++answer.asked;
                                            chosen(answer.path);
                                        }));
}

// A cache store whose steps wait for the test's clock.
class SlowCacheStore final : public CacheStore
{
public:
    SlowCacheStore(QString dir, Clock &clock) : CacheStore(std::move(dir), nullptr), m_clock(clock) {}
    // Sleeps on the given clock before doing the real clearing, so the step stays half done until
    // the test advances that clock by 500 ms or more.
    QCoro::Task<> clear() override
    {
        co_await m_clock.sleep(500);
        co_await CacheStore::clear();
    }

private:
    // Held by reference, so the clock must outlive the store.
    Clock &m_clock;
};

// Without the comma the whole text is decoded, header included.
QString dataAddress(const QByteArray &png, bool comma = true)
{
    // The parentheses matter: + binds tighter than ?:, and without them the encoded bytes would be
    // added to the second header alone.
    return (comma ? QStringLiteral("data:image/png;base64,") : QStringLiteral("data:image/png;base64"))
        + QString::fromLatin1(png.toBase64());
}
} // namespace

// A click returns before its step has ended, so the tests that work through a page wait for
// stepDone, a text or a closed dialog before they read the outcome.
class TestSettingsStorage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // ---- backup

    void createChangeRestoreBringsTheValuesBackToRunningNotifiers()
    {
        // Saves one set of values, replaces it with another and restores the first. The same
        // notifier objects are checked afterwards, so the restore has to reach them without a
        // restart.
        Rig rig;
        BackupStore &store = placeBackupStore(rig);
        SimpleModeNotifier &simple = simpleModeProvider(rig.container);
        QuickRepliesNotifier &replies = quickRepliesProvider(rig.container);
        MessageDisplayNotifier &display = messageDisplayProvider(rig.container);
        NotificationSettingsNotifier &notes = notificationSettingsProvider(rig.container);
        // Loading comes before the changes, so that a late load can't overwrite what the test
        // sets.
        QCoro::waitFor(simple.ensureLoaded());
        QCoro::waitFor(replies.ensureLoaded());
        QCoro::waitFor(display.ensureLoaded());
        QCoro::waitFor(notes.ensureLoaded());
        // The message history is not part of a backup. This value must be absent from the file and
        // still be in the preferences after the restore.
        rig.prefs.setString(QStringLiteral("all_messages_history"), QStringLiteral("[\"no viaja\"]"));
        simple.toggle();
        replies.add(QStringLiteral("hola"));
        display.setChannelFormat(MessageFormat::plain);
        NotificationSettings::Changes fuego;
        fuego.chatStylePreset = QStringLiteral("fuego");
        notes.update(fuego);
        // The notifiers save in the background. The wait lets those saves reach the preferences,
        // which is where the backup takes its values from.
        QTest::qWait(20);
        const std::optional<QString> path = QCoro::waitFor(store.create());
        QVERIFY(path);
        QVERIFY(path->startsWith(rig.env.path(QStringLiteral("Documentos"))));
        const QJsonObject root = QJsonDocument::fromJson(readAll(*path)).object();
        QCOMPARE(root.value("format").toString(), QStringLiteral("tertulia-backup"));
        QCOMPARE(root.value("version").toInt(), 1);
        const QJsonObject values = root.value("preferences").toObject();
        QVERIFY(!values.contains("all_messages_history"));
        QCOMPARE(values.value("message_format_channel").toString(), QStringLiteral("plain"));
        QVERIFY(values.contains("quick_replies"));

        // Changed after the backup.
        simple.toggle();
        // The replies are now "hola" and "otra". The restore must bring back the list with "hola"
        // alone, replacing the newer list and not merging with it.
        replies.add(QStringLiteral("otra"));
        display.setChannelFormat(MessageFormat::bubble);
        NotificationSettings::Changes matrix;
        matrix.chatStylePreset = QStringLiteral("matrix");
        notes.update(matrix);
        QTest::qWait(20);

        QVERIFY(QCoro::waitFor(store.restore(*path)));
        QCOMPARE(simple.state(), true);
        QCOMPARE(replies.state(), QStringList{QStringLiteral("hola")});
        QCOMPARE(display.state().channelFormat, MessageFormat::plain);
        QCOMPARE(notes.state().chatStylePreset, QStringLiteral("fuego"));
        // Later saves keep the other restored keys.
        notes.toggleSoundMentions();
        // Saving one field after the restore would write stale neighbours if a notifier had kept
        // its old values, putting "matrix" or "bubble" back. The checks below read the stored keys
        // to rule that out.
        display.setShowTimestamp(false);
        QTest::qWait(20);
        QCOMPARE(rig.prefs.getString(QStringLiteral("notification_chat_style_preset_v1")), QStringLiteral("fuego"));
        QCOMPARE(rig.prefs.getString(QStringLiteral("message_format_channel")), QStringLiteral("plain"));
        QCOMPARE(rig.prefs.getString(QStringLiteral("all_messages_history")), QStringLiteral("[\"no viaja\"]"));
    }

    // "Crear Backup" answers once the writer has answered: success only for a
    // file on disk, the error for a folder that can't be made.
    void createTellsOnlyWhatTheWriterDid_data()
    {
        QTest::addColumn<bool>("folderIsAFile");
        QTest::newRow("written") << false;
        QTest::newRow("refused") << true;
    }
    void createTellsOnlyWhatTheWriterDid()
    {
        QFETCH(bool, folderIsAFile);
        Rig rig;
        // A plain file under the folder's name makes it impossible to create the folder.
        if (folderIsAFile)
            writeFile(rig.env.path(QStringLiteral("Documentos")), "no es una carpeta");
        // The test has its own writer, so it can hold the writer back without stopping other
        // writes.
        FileWriter writer(QStringLiteral("test"));
        placeBackupStore(rig, QStringLiteral("Documentos"), &writer);
        PickerAnswer answer;
        placePicker(rig, answer);
        auto *page = openPage<BackupPage>(rig, QStringLiteral("Backup y Restauración"));
        QVERIFY(page);
        QSignalSpy done(page, &BackupPage::stepDone);
        // While this object holds the writer, the backup's write waits in line. That opens a gap
        // in which the page must not report anything yet.
        auto held = std::make_unique<HeldWriter>(writer, rig.env.path(QStringLiteral("retenido")));
        page->createButton()->click();
        // Gives an answer that comes too early the time to show up, so that the zero count below
        // means something.
        QTest::qWait(100);
        QCOMPARE(done.count(), 0);
        QVERIFY(!rig.overlay->currentSnackBar());
        // Holds for both rows: listing a path that is missing, or that is a plain file, gives an
        // empty list too.
        QCOMPARE(QDir(rig.env.path(QStringLiteral("Documentos"))).entryList(QDir::Files), QStringList());
        held->release();
        QTRY_COMPARE(done.count(), 1);
        if (folderIsAFile) {
            QCOMPARE(rig.snackText(), QStringLiteral("Error al crear backup"));
            QCOMPARE(rig.overlay->currentSnackBar()->kind(), SnackBar::Kind::Error);
        } else {
            QVERIFY2(rig.snackText().startsWith(QStringLiteral("Backup creado en: ")), qPrintable(rig.snackText()));
            // The path is what follows the fixed prefix in the snack bar, so the message must name
            // a file that really exists.
            QVERIFY(QFile::exists(rig.snackText().mid(QStringLiteral("Backup creado en: ").size())));
        }
    }

    void badFilesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("data");
        // A valid backup that would turn simple mode on. It serves as the base for the oversized
        // row below.
        const QByteArray good = R"({"format":"tertulia-backup","version":1,"preferences":{"simple_mode_enabled":true}})";
        QTest::newRow("not json") << QByteArray("esto no es json");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("wrong tag") << QByteArray(R"({"format":"otra-cosa","version":1,"preferences":{}})");
        // The content is otherwise valid, so the version number is the one reason to refuse it.
        QTest::newRow("newer version")
            << QByteArray(R"({"format":"tertulia-backup","version":2,"preferences":{"simple_mode_enabled":true}})");
        // A valid entry stands beside the bad one. Restoring entry by entry would apply the first
        // before reaching the second, so this row demands all or nothing.
        QTest::newRow("mistyped value") << QByteArray(
            R"({"format":"tertulia-backup","version":1,"preferences":{"simple_mode_enabled":true,"x":{"a":1}}})");
        QTest::newRow("list of numbers") << QByteArray(
            R"({"format":"tertulia-backup","version":1,"preferences":{"quick_replies":[1,2]}})");
        QByteArray big = good;
        // The text ends in two closing braces, and inserting two characters before the end puts
        // the filler inside the preferences object. The JSON stays valid, which leaves its size,
        // just over 20 × 1024 × 1024 bytes, as the reason to refuse it.
        big.insert(big.size() - 2, ",\"relleno\":\"" + QByteArray(20 * 1024 * 1024, 'a') + "\"");
        QTest::newRow("20 MB") << big;
    }

    void badFilesChangeNothing()
    {
        QFETCH(QByteArray, data);
        Rig rig;
        placeBackupStore(rig);
        // Both values differ from the defaults or from what the files carry, so a partial restore
        // would show in the preferences file.
        rig.prefs.setBool(QStringLiteral("simple_mode_enabled"), false);
        rig.prefs.setString(QStringLiteral("message_format_channel"), QStringLiteral("bubble"));
        // The file has to be settled before its bytes are taken as the reference for the
        // comparison at the end.
        QVERIFY(rig.prefs.waitForFlush());
        const QByteArray before = readAll(rig.prefsPath);
        const QString file = rig.env.path(QStringLiteral("malo.json"));
        writeFile(file, data);
        PickerAnswer answer{file};
        placePicker(rig, answer);
        auto *page = openPage<BackupPage>(rig, QStringLiteral("Backup y Restauración"));
        QVERIFY(page);
        QSignalSpy done(page, &BackupPage::stepDone);
        page->restoreButton()->click();
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(rig.snackText(), QStringLiteral("Error al restaurar backup"));
        QCOMPARE(rig.overlay->currentSnackBar()->durationMs(), 4000);
        // Pushes out any write still waiting, so a change that was made but not yet saved would
        // also show in the comparison.
        rig.prefs.waitForFlush();
        QCOMPARE(readAll(rig.prefsPath), before);
    }

    void pageCreatesAndRestoresAndACancelShowsNothing()
    {
        Rig rig;
        placeBackupStore(rig);
        // With no path set, the picker answers as a cancel until the test fills one in.
        PickerAnswer answer;
        placePicker(rig, answer);
        auto *page = openPage<BackupPage>(rig, QStringLiteral("Backup y Restauración"));
        QSignalSpy done(page, &BackupPage::stepDone);
        page->createButton()->click();
        QTRY_COMPARE(done.count(), 1);
        QVERIFY2(rig.snackText().startsWith(QStringLiteral("Backup creado en: ")), qPrintable(rig.snackText()));
        const QString path = rig.snackText().mid(QStringLiteral("Backup creado en: ").size());
        QVERIFY(QFile::exists(path));
        rig.overlay->hideCurrentSnackBar();
        // The first message must be gone before the cancel, or its snack bar would be mistaken for
        // one the cancel had shown.
        QTRY_VERIFY(!rig.overlay->currentSnackBar());
        page->restoreButton()->click();   // cancelled
        // Checked right after the click, so the page must ask for the file before the click
        // returns.
        QCOMPARE(answer.asked, 1);
        QTest::qWait(20);
        QVERIFY(!rig.overlay->currentSnackBar());
        answer.path = path;
        page->restoreButton()->click();
        // The count goes from 1 to 2 for the real restore, which also shows that the cancel didn't
        // report a step.
        QTRY_COMPARE(done.count(), 2);
        QCOMPARE(rig.snackText(), QStringLiteral("Backup restaurado exitosamente"));
        QVERIFY(saveWidgetPng(rig.window.get(), QStringLiteral("settings/page_backup_claro.png")));
    }

    // ---- cache

    void cacheShowsItsSizeAndClears()
    {
        Rig rig;
        const QString dir = rig.env.path(QStringLiteral("cache"));
        QDir().mkpath(dir + QStringLiteral("/images/data"));
        // This file lies two folders down and the next one at the top, so the size has to cover
        // subfolders. 1024 KB plus 512 KB makes 1536 KB, shown as 1.50 MB, with a megabyte taken
        // as 1024 × 1024 bytes.
        writeFile(dir + QStringLiteral("/images/data/a.bin"), QByteArray(1024 * 1024, 'x'));
        writeFile(dir + QStringLiteral("/b.bin"), QByteArray(512 * 1024, 'y'));
        // Replaces the store before the page opens, so that the page measures and clears the
        // test's folder.
        rig.container.set<CacheStore>("cacheStore", std::make_unique<CacheStore>(dir, nullptr));
        auto *view = openPage<CacheView>(rig, QStringLiteral("Cache"));
        QVERIFY(view);
        QTRY_COMPARE(view->sizeText(), QStringLiteral("Tamaño actual: 1.50 MB"));
        QVERIFY(saveWidgetPng(rig.window.get(), QStringLiteral("settings/page_cache_claro.png")));
        QPointer<QDialog> dialog = view->askClear();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Limpiar Cache"));
        dialog->findChild<QPushButton *>(QStringLiteral("confirmButton"))->click();
        QTRY_COMPARE(view->sizeText(), QStringLiteral("Tamaño actual: 0.00 MB"));
        QCOMPARE(view->refreshCounter(), 1);
        QCOMPARE(rig.snackText(), QStringLiteral("Cache limpiado exitosamente"));
        // Subfolders must be gone as well as files. The check also passes if the folder itself was
        // removed.
        QVERIFY(QDir(dir).isEmpty());
    }

    // Closes the page while the clearing is still asleep, then lets it finish. The resumed step
    // must cope with a view that no longer exists and must not announce its result on another
    // page.
    void leavingMidStepShowsNoSnackBar()
    {
        Rig rig;
        const QString dir = rig.env.path(QStringLiteral("cache"));
        rig.container.set<CacheStore>("cacheStore", std::make_unique<SlowCacheStore>(dir, rig.clock));
        auto *view = openPage<CacheView>(rig, QStringLiteral("Cache"));
        QPointer<QDialog> dialog = view->askClear();
        dialog->findChild<QPushButton *>(QStringLiteral("confirmButton"))->click();
        QPointer<CacheView> watch(view);
        rig.navigator->pop();
        // The view has to be gone before the clock moves, otherwise the step would end with the
        // page still there and the test would prove nothing.
        QTRY_VERIFY(!watch);
        // 600 ms is past the store's 500 ms sleep, so the clearing resumes and can run to its end.
        rig.clock.advance(600);
        QTest::qWait(20);
        QVERIFY(!rig.overlay->currentSnackBar());
    }

    // ---- channel backgrounds

    void loadLowerCasesSkipsMistypedEntriesAndBringsTheDefaultsBack_data()
    {
        // The expected channels are listed in sorted order, because the keys come back sorted from
        // both the notifier's state and the saved JSON object.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("channels");
        // A null string marks the case where nothing is stored, and the test then leaves the key
        // unset.
        QTest::newRow("absent") << QString() << QStringList{"#ondinaradio", "#parlavox"};
        QTest::newRow("capitals") << R"({"#Marejada":"https://a.example/f.png"})"
                                  << QStringList{"#marejada", "#ondinaradio", "#parlavox"};
        // The number and the null are dropped one by one, and the valid channel beside them
        // survives.
        QTest::newRow("mistyped entry") << R"({"#uno":"https://a.example/1.png","#dos":5,"#tres":null})"
                                        << QStringList{"#ondinaradio", "#parlavox", "#uno"};
        QTest::newRow("not an object") << R"(["#uno"])" << QStringList{"#ondinaradio", "#parlavox"};
        QTest::newRow("not json") << "{roto" << QStringList{"#ondinaradio", "#parlavox"};
        // The keys alone can't show the outcome here. The address check in the test does: a
        // default channel gets its default address back even when another one was stored.
        QTest::newRow("edited default") << R"({"#parlavox":"https://otro.example/x.png"})"
                                        << QStringList{"#ondinaradio", "#parlavox"};
    }

    void loadLowerCasesSkipsMistypedEntriesAndBringsTheDefaultsBack()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, channels);
        Rig rig;
        if (!stored.isNull())
            rig.prefs.setString(ChannelBackgroundsNotifier::kKey, stored);
        ChannelBackgroundsNotifier &backgrounds = channelBackgroundsProvider(rig.container);
        QCoro::waitFor(backgrounds.ensureLoaded());
        QCOMPARE(backgrounds.state().keys(), channels);
        const Config &config = configProvider(rig.container);
        // Asked for in capitals, so the lookup has to ignore case just as the load does.
        QCOMPARE(backgrounds.backgroundFor("#PARLAVOX").value_or(QString()),
                 config.avatarGeneratorBase + QStringLiteral("/avatar/avatars/branding/mascotapv.png"));
        // Loading also writes the merged result back, so the stored text already holds the
        // lower-case names and the defaults when ensureLoaded is done.
        const QJsonObject saved = QJsonDocument::fromJson(rig.prefs.getString(ChannelBackgroundsNotifier::kKey).toUtf8()).object();
        QCOMPARE(saved.keys(), channels);
    }

    void addEditDeleteWithTheirTexts()
    {
        Rig rig;
        QCoro::waitFor(channelBackgroundsProvider(rig.container).ensureLoaded());
        auto *page = openPage<ChannelBackgroundsPage>(rig, QStringLiteral("Imágenes de Fondo por Canal"));
        QVERIFY(page);
        QCOMPARE(page->shownChannels(), (QStringList{"#ondinaradio", "#parlavox"}));
        QPointer<BackgroundEditDialog> add = page->openAddDialog();
        QCOMPARE(add->windowTitle(), QStringLiteral("Agregar Imagen de Fondo"));
        QCOMPARE(add->channelField()->placeholderText(), QStringLiteral("Canal (ej: #marejada)"));
        // The entry is kept under the trimmed, lower-case name, while the snack bar repeats the
        // trimmed name with its capitals as typed.
        add->channelField()->setText(QStringLiteral(" #MareJada "));
        add->saveButton()->click();   // no address yet: nothing happens
        QVERIFY(add && add->isVisible());
        // The address has 25 + 60 + 4 = 89 characters, long enough to be shortened. The list shows
        // the first 50, which are the 25 of the host part and 25 of the letters, and then three
        // dots.
        const QString longAddress = QStringLiteral("https://imagenes.example/") + QString(60, u'a') + QStringLiteral(".png");
        add->addressField()->setText(longAddress);
        add->saveButton()->click();
        QTRY_VERIFY(!add);
        QCOMPARE(rig.snackText(), QStringLiteral("Imagen de fondo agregada para #MareJada"));
        QCOMPARE(rig.overlay->currentSnackBar()->durationMs(), 4000);
        QCOMPARE(page->shownChannels(), (QStringList{"#marejada", "#ondinaradio", "#parlavox"}));
        QCOMPARE(page->shownAddress("#marejada"), longAddress.left(50) + QStringLiteral("..."));
        QVERIFY(saveWidgetPng(rig.window.get(), QStringLiteral("settings/page_backgrounds_claro.png")));

        QPointer<BackgroundEditDialog> edit = page->openEditDialog(QStringLiteral("#marejada"));
        QCOMPARE(edit->windowTitle(), QStringLiteral("Editar Imagen de Fondo - #marejada"));
        // The edit field holds the full address. If it took the shortened text from the list,
        // saving would destroy the stored one.
        QCOMPARE(edit->addressField()->text(), longAddress);
        edit->addressField()->setText(QStringLiteral("https://b.example/nuevo.png"));
        edit->saveButton()->click();
        QTRY_VERIFY(!edit);
        QCOMPARE(rig.snackText(), QStringLiteral("Imagen de fondo actualizada para #marejada"));
        QCOMPARE(page->shownAddress("#marejada"), QStringLiteral("https://b.example/nuevo.png"));

        // A default channel can be deleted as well, but just for the current run, as the end of
        // this test shows.
        QPointer<QDialog> remove = page->askDelete(QStringLiteral("#parlavox"));
        QCOMPARE(remove->windowTitle(), QStringLiteral("Eliminar Imagen"));
        QCOMPARE(remove->findChild<QLabel *>("dialogText")->text(),
                 QStringLiteral("¿Eliminar la imagen de fondo del canal #parlavox?"));
        remove->findChild<QPushButton *>("confirmButton")->click();
        QTRY_COMPARE(page->shownChannels(), (QStringList{"#marejada", "#ondinaradio"}));
        // An edit to an empty address removes the entry.
        QPointer<BackgroundEditDialog> clear = page->openEditDialog(QStringLiteral("#marejada"));
        clear->addressField()->clear();
        clear->saveButton()->click();
        QTRY_COMPARE(page->shownChannels(), QStringList{"#ondinaradio"});
        // The default is back at the next start.
        QTest::qWait(20);
        QVERIFY(rig.prefs.waitForFlush());
        // A second notifier over the same preferences stands for the next start. Its default
        // addresses are made up, since the keys alone are compared.
        ChannelBackgroundsNotifier again(rig.prefs, defaultChannelBackgrounds("https://w", "https://a"));
        QCoro::waitFor(again.ensureLoaded());
        // "#parlavox" returns because it is a default, while "#marejada" stays away because it was
        // added by hand and then removed.
        QCOMPARE(again.state().keys(), (QStringList{"#ondinaradio", "#parlavox"}));
    }

    void dataAddressesDecodeWithinTheirLimit_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("image");
        const QByteArray png = testPng(QSize(8, 6), Qt::red);
        QTest::newRow("with comma") << dataAddress(png) << true;
        QTest::newRow("without comma") << dataAddress(png, false) << false;
        QTest::newRow("not base64 image") << QStringLiteral("data:image/png;base64,@@@@") << false;
        // Base64 packs 3 bytes into 4 characters, so 12 × 1024 × 1024 characters stand for 9 ×
        // 1024 × 1024 bytes, above the 8 MB limit.
        QTest::newRow("over 8 MB") << QStringLiteral("data:image/png;base64,") + QString(12 * 1024 * 1024, u'A') << false;
        QTest::newRow("empty") << QString() << false;
    }

    void dataAddressesDecodeWithinTheirLimit()
    {
        QFETCH(QString, address);
        QFETCH(bool, image);
        Rig rig;
        BackgroundThumbnail thumb(rig.container, address);
        // An address that isn't empty is decoded in the background, so the result is read once
        // nothing is pending. The empty one is checked straight away.
        if (!address.isEmpty())
            QTRY_VERIFY(!thumb.isPending());
        QCOMPARE(thumb.showsImage(), image);
    }

    void webThumbnailsLoadOrShowThePlaceholder()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        FakeHttpServer::Response ok;
        ok.body = testPng(QSize(40, 30), Qt::blue);
        ok.contentType = "image/png";
        server.route("GET", "/fondo.png", ok);
        Rig rig;
        BackgroundThumbnail found(rig.container, server.url("/fondo.png").toString());
        // No route is registered for this path, so this thumbnail has no picture to load.
        BackgroundThumbnail missing(rig.container, server.url("/falta.png").toString());
        // Pending must end for the failed request as well as for the good one, so the missing
        // picture settles on the placeholder instead of waiting for ever.
        QTRY_VERIFY(!found.isPending() && !missing.isPending());
        QVERIFY(found.showsImage());
        QVERIFY(!missing.showsImage());
    }
};

QTEST_MAIN(TestSettingsStorage)
#include "test_settings_storage.moc"
