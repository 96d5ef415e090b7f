#include "app/ChatApp.h"
#include "app/TertuliaApplication.h"

#include "core/AppContainer.h"
#include "core/Preferences.h"

#include "TestEnv.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <stdexcept>

class TestAppRoot : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void exceptionInSlotIsLoggedAndLoopKeepsRunning()
    {
        TestEnv env;
        QPushButton button(QStringLiteral("Romper"));
        connect(&button, &QPushButton::clicked, this, [] { throw std::runtime_error("fallo de prueba"); });
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mouseClick(&button, Qt::LeftButton);
        QTimer::singleShot(0, this, [] { throw 42; });
        bool later = false;
        QTimer::singleShot(10, this, [&] { later = true; });
        QTRY_VERIFY(later);
        QCOMPARE(env.countLog(QStringLiteral("fallo de prueba")), 1);
        QCOMPARE(env.countLog(QStringLiteral("Excepción desconocida")), 1);
        // The window is still usable.
        QVERIFY(button.isVisible());
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(env.countLog(QStringLiteral("fallo de prueba")), 2);
    }

    void rootWindowShowsHomeEvenWithoutPreferences()
    {
        TestEnv env;
        AppContainer container;
        // A store that can't be read: the window must come up all the same.
        container.set<Preferences>("preferences", std::make_unique<Preferences>(
            []() -> QCoro::Task<std::shared_ptr<QSettings>> { co_return std::shared_ptr<QSettings>(); }));
        preferencesProvider(container).startLoading();
        ChatApp window(container);
        QSignalSpy firstFrame(&window, &ChatApp::firstFrameShown);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Cliente IRC"));
        QCOMPARE(window.stack()->count(), 1);
        QTRY_COMPARE(firstFrame.count(), 1);
    }

    void detachClearsPrivateHistoryOnce()
    {
        TestEnv env;
        AppContainer container;
        ChatApp window(container);
        QSignalSpy cleared(&window.state(), &ChatAppState::privateHistoryCleared);
        QSignalSpy lifecycle(&window.state(), &ChatAppState::lifecycleChanged);
        window.state().didChangeAppLifecycleState(ChatAppState::Lifecycle::Resumed);
        QCOMPARE(cleared.count(), 0);
        window.state().didChangeAppLifecycleState(ChatAppState::Lifecycle::Detached);
        QCOMPARE(cleared.count(), 1);
        QCOMPARE(lifecycle.count(), 2);
    }
};

int main(int argc, char **argv)
{
    TertuliaApplication app(argc, argv);
    TertuliaApplication::installMessageHandler();
    TestAppRoot test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_app_root.moc"
