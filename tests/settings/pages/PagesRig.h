#pragma once

// A settings window over a temporary preference file in virtual time: a
// page stack with its navigator and overlay host, and the theme applied.

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Preferences.h"
#include "core/ui/Navigator.h"
#include "core/ui/OverlayHost.h"
#include "settings/SmallPreferences.h"
#include "settings/ThemePalette.h"
#include "settings/ThemeToolkit.h"
#include "settings/pages/SettingsRows.h"
#include "settings/pages/SettingsScreen.h"

#include "TestEnv.h"

#include <QApplication>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace pagestest {

// Everything a test needs to reach the network points at loopback only.
inline std::unique_ptr<Config> loopbackConfig()
{
    auto config = std::make_unique<Config>();
    const QString none = QStringLiteral("https://127.0.0.1:9");
    config->webChatUrl = none;
    config->webServicesBase = none;
    config->avatarGeneratorBase = none;
    config->avatarCheckBase = none;
    config->nickStyleBase = none;
    config->emojiImageBase = none;
    config->mediaHost = none;
    return config;
}

struct Rig {
    TestEnv env;
    AppContainer container;
    QString prefsPath;
    Preferences &prefs = container.set<Preferences>("preferences", std::make_unique<Preferences>(prefsPath));
    VirtualClock &clock = container.set<Clock>("clock", std::make_unique<VirtualClock>());
    SessionSettingsSink &sink =
        container.set<SessionSettingsSink>("sessionSettingsSink", std::make_unique<SessionSettingsSink>());
    bool configPlaced = (container.set<Config>("config", loopbackConfig()), true);
    std::unique_ptr<QWidget> window;
    QStackedWidget *stack = nullptr;
    Navigator *navigator = nullptr;
    OverlayHost *overlay = nullptr;

    // `file`: a preference file that outlives the rig (a restart).
    explicit Rig(const QString &themeName = ThemeNames::claro, const QString &file = QString())
        : prefsPath(file.isEmpty() ? env.path(QStringLiteral("prefs.ini")) : file)
    {
        setTheme(themeName);
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        stack = new QStackedWidget(window.get());
        layout->addWidget(stack);
        navigator = new Navigator(stack, window.get());
        overlay = new OverlayHost(window.get(), clock, window.get());
        navigator->push(new QWidget);
        window->resize(720, 900);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(QCoro::waitFor(prefs.ensureLoaded()));
    }
    ~Rig()
    {
        window.reset();
        qApp->setStyleSheet(QString());
    }

    static void setTheme(const QString &name)
    {
        const AppTheme theme = *findBuiltInTheme(name);
        const bool dark = relativeLuminance(theme.background) < 0.5;
        applyToolkitTheme(dark ? buildDarkThemeData(theme, true) : buildLightThemeData(theme, true));
    }

    template <class T>
    T *top() const
    {
        return qobject_cast<T *>(navigator->top());
    }
    QString snackText() const { return overlay->currentSnackBar() ? overlay->currentSnackBar()->text() : QString(); }
};

// The two looks every picture is taken in.
inline void addThemeRows()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("light") << ThemeNames::claro;
    QTest::newRow("dark") << ThemeNames::oscuro;
}

// Opens the hub over the rig's home and taps `row`; the page's body as `Page`.
template <class Page>
Page *openPage(Rig &rig, const QString &row)
{
    SettingsScreen *hub = openSettingsScreen(rig.container, rig.navigator->top());
    hub->row(row)->click();
    auto *page = rig.top<SettingsSectionPage>();
    return page ? qobject_cast<Page *>(page->body()) : nullptr;
}

} // namespace pagestest
