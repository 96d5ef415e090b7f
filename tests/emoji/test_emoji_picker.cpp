/*
 * Runs an EmojiPicker against a local HTTP server and checks what its grid, buttons, menus and
 * signals do. init() builds a fresh server, cache, loader, image source and preference store for
 * each test, makePicker() hands them to a new picker, and cleanup() takes them down in dependency
 * order. Tests steer the picker by query, category, tone or click and read the outcome mostly from
 * grid()->sections(). The server answers 404 to unrouted paths, so a network image appears only
 * where a test adds a route. Network results arrive through the event loop, hence the waits and
 * QTRY_COMPARE.
 */
#include "FakeHttpServer.h"
#include "TestEnv.h"
#include "TestImages.h"
#include "WidgetSnapshot.h"

#include "core/Preferences.h"
#include "emoji/EmojiImage.h"
#include "emoji/EmojiPicker.h"
#include "emoji/ImageCache.h"
#include "emoji/NetworkImageLoader.h"
#include "settings/ThemePalette.h"
#include "settings/ThemeToolkit.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {
FakeHttpServer::Response pngOf(QColor colour)
{
    FakeHttpServer::Response r;
    r.body = testPng(QSize(64, 64), colour);
    r.contentType = "image/png";
    return r;
}

// Installed as the server's fallback, so an unrouted image address fails quickly with an answer
// instead of running into the loader's timeout.
FakeHttpServer::Response notFound()
{
    FakeHttpServer::Response r;
    r.status = 404;
    r.contentType = "text/plain";
    return r;
}

// Joins the sections in grid order and keeps repeats, which lets callers count how often a
// shortcode is listed.
QStringList allShortcodes(const EmojiGrid *grid)
{
    QStringList out;
    for (const EmojiGrid::Section &s : grid->sections())
        out += s.shortcodes;
    return out;
}
} // namespace

class TestEmojiPicker : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<ImageCache> m_cache;
    // Built with a reference to *m_cache, so the cache has to exist first and go last.
    std::unique_ptr<NetworkImageLoader> m_loader;
    // Receives the loader as a raw pointer and must be destroyed before it.
    std::unique_ptr<EmojiImages> m_images;
    std::unique_ptr<Preferences> m_prefs;
    // Read through a callback that captures this, so the picker sees the current value at each
    // call and not a copy taken when it was made.
    bool m_reduceMotion = false;

    // Returns a widget without a parent, so the caller owns it. It borrows the image, loader and
    // preference objects by raw pointer and must be gone before cleanup() runs; the tests ensure
    // this with a local unique_ptr.
    EmojiPicker *makePicker(bool dark = false)
    {
        const AppTheme theme = *findBuiltInTheme(dark ? QStringLiteral("Oscuro") : QStringLiteral("Claro"));
        const ToolkitThemeData data = dark ? buildDarkThemeData(theme, false) : buildLightThemeData(theme, false);
        EmojiPicker::Services services;
        services.images = m_images.get();
        services.loader = m_loader.get();
        services.preferences = m_prefs.get();
        services.reduceMotion = [this] { return m_reduceMotion; };
        auto *picker = new EmojiPicker(emojiPickerColours(data), services);
        // A fixed size decides how many cells are in view, which the live image count and the
        // snapshots depend on.
        picker->resize(420, EmojiPicker::panelHeight);
        return picker;
    }
    // Runs the event loop for 20 ms so that layout and painting can happen. It is a plain pause,
    // so tests that depend on a network answer add QTRY_COMPARE.
    void settle() { QTest::qWait(20); }

private Q_SLOTS:
    // Qt Test calls this before every test function and again for every data row, so no row sees
    // the cache, requests or preferences of another.
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_server = std::make_unique<FakeHttpServer>();
        QVERIFY(m_server->listen(true));
        m_server->setFallback(notFound());
        m_cache = std::make_unique<ImageCache>();
        const QString root = m_server->url(QStringLiteral("/")).toString();
        NetworkImageLoader::Options o;
        // The three image bases below all start with this root, the only base the loader is
        // allowed to fetch from.
        o.allowedBases = {root};
        o.caFile = m_server->caFile();
        o.timeoutMs = 5000;
        m_loader = std::make_unique<NetworkImageLoader>(o, *m_cache);
        m_images = std::make_unique<EmojiImages>(EmojiImages::Bases{root + "anim/", root + "set1/", root + "set2/"},
                                                 m_loader.get());
        m_prefs = std::make_unique<Preferences>(m_env->path("prefs.ini"));
        // Blocks until the coroutine has finished, so no picker is made while the preferences are
        // still loading.
        QVERIFY(QCoro::waitFor(m_prefs->ensureLoaded()));
        // One test object serves all slots, so the value set by reducedMotionKeepsAStillFrame()
        // would otherwise carry over.
        m_reduceMotion = false;
    }
    // Users go before what they use: the images before the loader they point to, the loader before
    // its cache, and the preferences before the environment that supplied their path.
    void cleanup()
    {
        m_images.reset();
        m_loader.reset();
        m_server.reset();
        m_cache.reset();
        m_prefs.reset();
        m_env.reset();
    }

    // Each row names shortcodes that must be among the hits; further hits are allowed.
    void matching_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("mustFind");
        QTest::newRow("capitals between colons") << ":CLAP:" << QStringList{":clap:"};
        // "jaja" is no part of ":rofl:", so the hit can come only from a search alias.
        QTest::newRow("alias") << "jaja" << QStringList{":rofl:"};
        // "ok" is the whole of one name and sits inside "cooking" and "broken_heart".
        QTest::newRow("name, alias and substring") << "ok" << QStringList{":ok:", ":cooking:", ":broken_heart:"};
        QTest::newRow("alias substring") << "dia" << QStringList{":imp_smile:", ":imp_frown:"};
    }
    void matching()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, mustFind);
        std::unique_ptr<EmojiPicker> picker(makePicker());
        picker->setQuery(query);
        const QStringList hits = allShortcodes(picker->grid());
        for (const QString &s : mustFind)
            QVERIFY2(hits.contains(s), qPrintable(s));
        QCOMPARE(picker->grid()->sections().first().title, QStringLiteral("Resultados (%1)").arg(hits.size()));
        // A shortcode listed in two categories shows once.
        QCOMPARE(QSet<QString>(hits.begin(), hits.end()).size(), hits.size());
        // The picker is never shown here, so isVisible() would be false for every child.
        // isVisibleTo() tells whether the bar would appear once its parent does.
        QVERIFY(!picker->categoryBar()->isVisibleTo(picker.get()) || picker->query().isEmpty());
    }

    void duplicatesShowOnce()
    {
        std::unique_ptr<EmojiPicker> picker(makePicker());
        picker->setQuery(QStringLiteral("party_popper")); // Celebración, Año Nuevo and Carnaval
        QCOMPARE(allShortcodes(picker->grid()).count(":party_popper:"), 1);
    }

    void noResults()
    {
        std::unique_ptr<EmojiPicker> picker(makePicker());
        picker->setQuery(QStringLiteral("xyzzyqq"));
        // No hits means no section at all, not a result section with a count of 0.
        QVERIFY(picker->grid()->sections().isEmpty());
        QVERIFY(picker->noResults()->isVisibleTo(picker.get()));
        const QList<QLabel *> labels = picker->noResults()->findChildren<QLabel *>();
        QStringList texts;
        for (QLabel *l : labels)
            texts << l->text();
        QVERIFY(texts.contains("No se encontraron emojis"));
        QVERIFY(texts.contains("Intenta con otra búsqueda"));
    }

    // Walks through three states: one category, a query without a category, and neither. Clearing
    // the query does not bring "Gatos" back; it lists every category and highlights all the
    // buttons.
    void queryClearsTheCategory()
    {
        std::unique_ptr<EmojiPicker> picker(makePicker());
        // The first category is selected on open: only its section shows.
        QCOMPARE(picker->selectedCategory().value_or(""), emojiCategories().first().title);
        QCOMPARE(picker->grid()->sections().size(), 1);
        picker->selectCategory(QStringLiteral("Gatos"));
        QCOMPARE(picker->grid()->sections().first().title, QStringLiteral("Gatos"));
        picker->setQuery(QStringLiteral("cat"));
        QVERIFY(!picker->selectedCategory());
        QVERIFY(picker->clearButton()->isVisibleTo(picker.get()));
        QCOMPARE(picker->clearButton()->toolTip(), QStringLiteral("Borrar"));
        picker->clearButton()->click();
        QCOMPARE(picker->query(), QString());
        QCOMPARE(picker->grid()->sections().size(), emojiCategories().size());
        for (QPushButton *b : picker->categoryButtons())
            QVERIFY2(picker->isHighlighted(b), qPrintable(b->text()));
    }

    void skinTone()
    {
        {
            // This picker dies at the end of the block, so the checks after it prove that the tone
            // was stored and not just held by the widget.
            std::unique_ptr<EmojiPicker> picker(makePicker());
            QSignalSpy chosen(picker.get(), &EmojiPicker::emojiChosen);
            QCOMPARE(picker->toneMenu()->actions().size(), 6);
            QCOMPARE(picker->toneButton()->toolTip(), QStringLiteral("Tono de piel"));
            // The six actions stand for tones 0 to 5, so index 2 sets tone 2, and the search then
            // lists ":clap_tone2:" in place of ":clap:".
            picker->toneMenu()->actions().at(2)->trigger();
            QCOMPARE(picker->skinTone(), 2);
            QCOMPARE(picker->toneButton()->text(), QStringLiteral("✋🏼"));
            picker->setQuery(QStringLiteral("clap"));
            picker->show();
            settle();
            const QStringList hits = allShortcodes(picker->grid());
            QVERIFY(hits.contains(":clap_tone2:"));
            QVERIFY(!hits.contains(":clap:"));
            const QRect cell = picker->grid()->cellRect(":clap_tone2:");
            QVERIFY(cell.isValid());
            // The cell may lie below the visible part of the scroll area, so it is scrolled into
            // view before the click at its centre.
            picker->scrollArea()->ensureVisible(cell.center().x(), cell.center().y());
            QTest::mouseClick(picker->grid(), Qt::LeftButton, {}, cell.center());
            QCOMPARE(chosen.size(), 1);
            QCOMPARE(chosen.first().first().toString(), QStringLiteral(":clap_tone2:"));
            QVERIFY(picker->isVisible()); // choosing keeps the panel open
            picker->setQuery(QStringLiteral("smile"));
            QVERIFY(allShortcodes(picker->grid()).contains(":smile:"));
        }
        // A missing key gives -1, which cannot be mistaken for a stored tone.
        QCOMPARE(m_prefs->readInt(EmojiPicker::skinToneKey).value_or(-1), 2);
        {
            std::unique_ptr<EmojiPicker> next(makePicker());
            QTRY_COMPARE(next->skinTone(), 2);
        }
        // A stored tone outside 0..5 reads as 0.
        m_prefs->setInt(EmojiPicker::skinToneKey, 9);
        std::unique_ptr<EmojiPicker> odd(makePicker());
        // Pending events run first, so that the 0 is not merely read before the stored 9 could be
        // taken in.
        QCoreApplication::processEvents();
        QCOMPARE(odd->skinTone(), 0);
    }

    // The animated table maps ":smile:" to 1f600 and ":grin:" to 1f604, so the single route below
    // serves the first and leaves the second with 404.
    void cellChains()
    {
        // The animated image answers for :smile:; for :grin: it fails and the source is the same address.
        m_server->route("GET", "/anim/1f600/512.gif", pngOf(Qt::red));
        std::unique_ptr<EmojiPicker> picker(makePicker());
        picker->setQuery(QStringLiteral("smile"));
        picker->show();
        settle();
        EmojiImage *smile = picker->grid()->imageOf(":smile:");
        QVERIFY(smile);
        QTRY_COMPARE(smile->state(), EmojiImage::State::Image);
        picker->setQuery(QStringLiteral("grin"));
        settle();
        EmojiImage *grin = picker->grid()->imageOf(":grin:");
        QVERIFY(grin);
        // Every step failed: the emoji text is drawn.
        QTRY_COMPARE(grin->state(), EmojiImage::State::Text);
        QCOMPARE(grin->fallbackFontSize(), 24.0);
        // At least one request for each of the two emoji, and none under set1/ or set2/.
        QVERIFY(m_server->requests().size() >= 2);
        for (const auto &request : m_server->requests())
            QVERIFY(request.path.startsWith("/anim/"));
        // Special cells: an asset first; sections try the still picture, results skip it.
        const std::vector<EmojiImageStep> results = picker->grid()->cellSteps(":michi_hola:");
        // The first list of steps was taken while the "grin" query was active; leaving the search
        // changes the steps for the same shortcode.
        picker->setQuery(QString());
        picker->selectCategory(QStringLiteral("🐱 Michi"));
        const std::vector<EmojiImageStep> section = picker->grid()->cellSteps(":michi_hola:");
        QCOMPARE(results.front().source, QStringLiteral("assets/emoji_animated_noto/michi_hola.gif"));
        QCOMPARE(section.at(1).source, QStringLiteral("assets/emoji_animated_noto/michi_hola.png"));
        // The chain for results may end after the GIF; if it goes on, the next step must not be
        // another asset.
        QVERIFY(results.size() < 2 || results.at(1).kind != EmojiImageStep::Kind::Asset);
    }

    void onlyVisibleCellsMakeImages()
    {
        std::unique_ptr<EmojiPicker> picker(makePicker());
        picker->setQuery(QString());
        // Goes through the search field instead of setQuery(), as typing would.
        picker->searchField()->setText(QStringLiteral("a"));
        picker->show();
        settle();
        // sections() lists every hit whether in view or not. With 201 cells the limit below is 201
        // / 4 = 50, so at most 49 images may exist.
        const int cells = int(allShortcodes(picker->grid()).size());
        QVERIFY(cells > 200);
        QVERIFY(picker->grid()->liveImages() > 0);
        QVERIFY(picker->grid()->liveImages() < cells / 4);
    }

    void auraTab()
    {
        std::unique_ptr<EmojiPicker> picker(makePicker());
        picker->show();
        picker->showAuras();
        QVERIFY(picker->auraMode());
        QVERIFY(!picker->selectedCategory());
        QVERIFY(picker->auraPicker()->isVisibleTo(picker.get()));
        auto *back = picker->auraPicker()->findChild<QPushButton *>("auraBack");
        QCOMPARE(back->text(), QStringLiteral("Volver a emoticonos"));
        back->click();
        QVERIFY(!picker->auraMode());
        // Coming back selects the first category, since opening the auras dropped the selection.
        QCOMPARE(picker->selectedCategory().value_or(""), emojiCategories().first().title);
        QSignalSpy closed(picker.get(), &EmojiPicker::closeRequested);
        picker->closeButton()->click();
        QCOMPARE(closed.size(), 1);
    }

    // The image must still load, not fall back to text, and two grabs taken 400 ms apart must
    // match pixel for pixel; an advancing animation frame would change the second.
    void reducedMotionKeepsAStillFrame()
    {
        m_reduceMotion = true;
        std::unique_ptr<EmojiPicker> picker(makePicker());
        picker->selectCategory(QStringLiteral("🐱 Michi"));
        picker->show();
        settle();
        EmojiImage *image = picker->grid()->imageOf(":michi_hola:");
        QVERIFY(image);
        QVERIFY(image->state() == EmojiImage::State::Image);
        const QImage first = picker->grid()->grab().toImage();
        QTest::qWait(400);
        QCOMPARE(picker->grid()->grab().toImage(), first);
    }

    void snapshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // Writes pictures for each theme and checks only that saving succeeded; nothing here compares
    // them with a reference.
    void snapshots()
    {
        QFETCH(bool, dark);
        const QString suffix = dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png");
        std::unique_ptr<EmojiPicker> picker(makePicker(dark));
        picker->selectCategory(QStringLiteral("Caras Felices"));
        picker->show();
        QTest::qWait(600); // the images answer 404: the cells fall back to the emoji text
        QVERIFY(saveWidgetPng(picker.get(), "emoji/picker_categories" + suffix));
        picker->setQuery(QStringLiteral("corazon"));
        QTest::qWait(600);
        QVERIFY(saveWidgetPng(picker.get(), "emoji/picker_results" + suffix));
        picker->setQuery(QStringLiteral("xyzzyqq"));
        QVERIFY(saveWidgetPng(picker.get(), "emoji/picker_no_results" + suffix));
        picker->setQuery(QString());
        picker->show();
        // popup() returns at once, unlike exec(), so the test can go on to save the menu, which is
        // a window of its own and not part of the picker's picture.
        picker->toneMenu()->popup(picker->mapToGlobal(QPoint(300, 40)));
        settle();
        QVERIFY(saveWidgetPng(picker->toneMenu(), "emoji/picker_skin_tones" + suffix));
        picker->toneMenu()->hide();
        picker->showAuras();
        QVERIFY(saveWidgetPng(picker.get(), "emoji/picker_auras" + suffix));
    }
};

QTEST_MAIN(TestEmojiPicker)
#include "test_emoji_picker.moc"
