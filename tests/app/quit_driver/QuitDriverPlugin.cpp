// Loaded into the real client by its test (QT_QPA_GENERIC_PLUGINS): plays the
// user who logs in with the nick in $TERTULIA_DRIVER_NICK, opens the main
// menu (once the file $TERTULIA_DRIVER_GO exists, when that is set), picks
// "Salir" and confirms (with TERTULIA_DRIVER_STAY=1 it stays in the chat
// screen instead). It touches the window the way a user does, through the
// widgets' own names and buttons; every step is logged.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGenericPlugin>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

#include <cstdio>

namespace {

template <typename T>
T *visible(const QString &name)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (auto *self = qobject_cast<T *>(top); self && top->objectName() == name)
            return self;
        for (T *w : top->findChildren<T *>(name))
            if (w->isVisible())
                return w;
    }
    return nullptr;
}

void say(const char *what)
{
    std::fprintf(stderr, "[conductor] %s\n", what);
    std::fflush(stderr);
}

class QuitDriver final : public QObject
{
public:
    QuitDriver()
    {
        m_timer.setInterval(100);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
        m_timer.start();
    }

private:
    void step()
    {
        switch (m_step) {
        case 0: {
            auto *nick = visible<QLineEdit>(QStringLiteral("loginNick"));
            auto *go = visible<QAbstractButton>(QStringLiteral("loginConnect"));
            if (!nick || !go || !go->isEnabled())
                return;
            // The login loads its remembered values first; typing before that is overwritten.
            const int ticks = qEnvironmentVariableIsSet("TERTULIA_DRIVER_LOGIN_TICKS")
                                  ? qEnvironmentVariableIntValue("TERTULIA_DRIVER_LOGIN_TICKS")
                                  : 30;
            if (++m_waitedOnLogin < ticks)
                return;
            nick->setFocus();
            nick->selectAll();
            QTest::keyClicks(nick, qEnvironmentVariable("TERTULIA_DRIVER_NICK"));
            say("nick escrito, pulsando Conectar");
            go->click();
            m_step = 1;
            return;
        }
        case 1: {
            // The chat screen is up once its menu button shows.
            auto *menuButton = visible<QToolButton>(QStringLiteral("mainMenuButton"));
            if (!menuButton)
                return;
            if (++m_waitedOnChat < 10)   // let the screen finish its first turn
                return;
            // The test says when it has seen what it waited for.
            if (const QString go = qEnvironmentVariable("TERTULIA_DRIVER_GO"); !go.isEmpty() && !QFile::exists(go))
                return;
            if (qEnvironmentVariableIntValue("TERTULIA_DRIVER_STAY") == 1) {
                say("pantalla de chat abierta, se queda");
                m_step = 4;
                return;
            }
            say("pantalla de chat abierta, abriendo el menú");
            m_step = 2;
            // showMenu() runs its own loop; this timer keeps ticking inside it.
            QMetaObject::invokeMethod(menuButton, &QToolButton::showMenu, Qt::QueuedConnection);
            return;
        }
        case 2: {
            auto *menu = visible<QMenu>(QStringLiteral("mainMenu"));
            if (!menu)
                return;
            for (QAction *action : menu->actions()) {
                if (action->objectName() == u"exit" && action->text() == u"Salir") {
                    say("eligiendo Salir");
                    m_step = 3;
                    menu->close();
                    action->trigger();
                    return;
                }
            }
            return;
        }
        case 3: {
            auto *dialog = visible<QDialog>(QStringLiteral("quitConfirmation"));
            if (!dialog)
                return;
            for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>()) {
                if (b->text() == u"Salir") {
                    say("confirmando la salida");
                    m_step = 4;
                    b->click();
                    return;
                }
            }
            return;
        }
        default:
            m_timer.stop();
        }
    }

    QTimer m_timer;
    int m_step = 0;
    int m_waitedOnLogin = 0;
    int m_waitedOnChat = 0;
};

} // namespace

class QuitDriverPlugin final : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "quit_driver.json")
public:
    QObject *create(const QString &, const QString &) override { return new QuitDriver; }
};

#include "QuitDriverPlugin.moc"
