// Loaded into the real client by its test (QT_QPA_GENERIC_PLUGINS): plays a
// user who logs in through the entry gate, sends a line, joins a second
// channel and then opens every entry point of the chat screen, one journey
// of the table at a time. Each journey must show its screen or effect, never
// the "Función no disponible todavía" toast, and the window is cleaned up
// before the next. Wire effects are announced for the test to check on the
// other client. A watchdog measures how long the UI thread stays away from
// its event loop.
//
// Environment: TERTULIA_DRIVER_NICK, TERTULIA_DRIVER_CHANNEL (the second
// channel), TERTULIA_DRIVER_PEER (the other client's nick), and optionally
// TERTULIA_DRIVER_STALL_MS (a lower limit for the stalls printed).

#include "Watchdog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFont>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>

namespace {

// Default length in milliseconds from which the watchdog is asked to report a stall;
// stallLimitMs() may replace it.
constexpr qint64 kStallLimitMs = 250;
// TERTULIA_DRIVER_STALL_MS lowers the limit, to read what the shorter stalls are made of.
qint64 stallLimitMs()
{
    // An unset or non-numeric variable reads as 0, so it falls back to the default together with
    // negative values.
    const int asked = qEnvironmentVariableIntValue("TERTULIA_DRIVER_STALL_MS");
    return asked > 0 ? asked : kStallLimitMs;
}
// This is both the timer's interval and the amount added to m_elapsed on each tick. Elapsed time
// therefore counts ticks, not wall clock: while the UI thread is blocked no tick runs and the
// limits below do not advance.
constexpr int kTickMs = 50;
// Longest wait for an effect after the last step, 120 ticks of 50 ms.
constexpr int kEffectWaitMs = 6000;
// How long the effect stays on screen before the journey passes, 7 ticks. A late "not yet" toast
// still fails the journey in this time.
constexpr int kLingerMs = 350;
const QString kNotYet = QStringLiteral("no disponible todavía");

// Lines go to stderr with a fixed prefix, so a reader can tell them from the client's own output.
// The flush hands each line over at once, which matters when the test waits for one of them before
// it acts.
void say(const QString &what)
{
    std::fprintf(stderr, "[journey] %s\n", what.toUtf8().constData());
    std::fflush(stderr);
}

// Null is accepted and counts as not visible, so callers can pass the result of a search directly.
bool reallyVisible(QWidget *w) { return w && w->isVisible() && w->window()->isVisible(); }

// Finds a widget by object name across the visible top-level windows and returns the first match,
// or null. The search is repeated on each call and callers do not keep the result between ticks,
// because the client may rebuild its widgets at any moment.
template <typename T>
T *visible(const QString &name)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        // findChildren() leaves out the object it is called on, so the window itself needs its own
        // test. Without it a dialog with no parent could not be found by its name.
        if (auto *self = qobject_cast<T *>(top); self && top->objectName() == name)
            return self;
        for (T *w : top->findChildren<T *>(name))
            if (reallyVisible(w))
                return w;
    }
    return nullptr;
}

// Same walk as visible(), without the name. A dialog whose parent is another window is both a
// top-level widget and a descendant of that parent, so it can appear twice in the list; callers
// must tolerate duplicates, as namedVisible() does with a set and cleanup() with m_closing.
template <typename T>
QList<T *> allVisible()
{
    QList<T *> out;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (auto *self = qobject_cast<T *>(top))
            out << self;
        for (T *w : top->findChildren<T *>())
            if (reallyVisible(w))
                out << w;
    }
    return out;
}

// The window is returned even while hidden; startNext() tests its visibility before activating it.
QWidget *mainWindow()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->objectName() == u"ChatApp")
            return top;
    return nullptr;
}

// Looks among the window's direct children for an object of exactly this class name. Going through
// the meta-object lets the driver reach the client's classes without their headers, but renaming
// or moving such a class makes this return null.
QObject *windowObject(const char *className)
{
    QWidget *window = mainWindow();
    if (!window)
        return nullptr;
    for (QObject *o : window->findChildren<QObject *>(Qt::FindDirectChildrenOnly))
        if (qstrcmp(o->metaObject()->className(), className) == 0)
            return o;
    return nullptr;
}

// Reads the page count by method name. With no window, no navigator or a failed call the result
// stays 0, which m_baseDepth takes as "the chat screen is not reached yet".
int navigatorDepth()
{
    int depth = 0;
    if (QObject *nav = windowObject("Navigator"))
        QMetaObject::invokeMethod(nav, "depth", Qt::DirectConnection, Q_RETURN_ARG(int, depth));
    return depth;
}

// The "not yet" toast, or any visible text that says it.
QString notYetShown()
{
    for (QLabel *label : allVisible<QLabel>())
        if (label->text().contains(kNotYet))
            return label->objectName() + QStringLiteral(": ") + label->text();
    return {};
}

// Every visible widget with a name, for what a journey made appear.
QSet<QWidget *> namedVisible()
{
    QSet<QWidget *> out;
    // Names that begin with "qt_" belong to Qt's internal helper widgets; counting them would
    // report a scroll area's parts as a journey's effect.
    for (QWidget *w : allVisible<QWidget>())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(u"qt_"))
            out.insert(w);
    return out;
}

// Everything the driver presses runs on a later turn: a modal dialog it opens
// runs its own loop, and the driver's timer does not fire again inside its own tick.
void later(std::function<void()> f) { QTimer::singleShot(0, qApp, std::move(f)); }

// Presses a widget on a later turn. Buttons get click(), which does nothing on a disabled button;
// other widgets get a mouse click in their centre.
void click(QWidget *w)
{
    // The widget can be deleted between this call and the turn that presses it; the QPointer is
    // then null and the press is dropped.
    QPointer<QWidget> target(w);
    later([target] {
        if (!target)
            return;
        if (auto *b = qobject_cast<QAbstractButton *>(target.data()))
            b->click();
        else
            QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    });
}

// Queued for the same reason as later(): the action may open a modal dialog, and a direct call
// would hold the caller until that dialog closes.
void trigger(QAction *a)
{
    QMetaObject::invokeMethod(a, &QAction::trigger, Qt::QueuedConnection);
}

// Like click() but at a point in the widget's own coordinates, for a list's viewport where the
// place decides which row is hit.
void clickAt(QWidget *w, const QPoint &at)
{
    QPointer<QWidget> target(w);
    later([target, at] {
        if (target)
            QTest::mouseClick(target, Qt::LeftButton, {}, at);
    });
}

// Returns the first visible menu, or null. Steps use null as "not open yet" and try again on the
// next tick.
QMenu *openMenu()
{
    for (QMenu *m : allVisible<QMenu>())
        if (m->isVisible())
            return m;
    return nullptr;
}

// One entry of the table: its steps run first, then its effect is awaited, then after() runs. The
// effect is judged by effectCheck if set, else by expect, else by comparing the window with the
// snapshot from startNext(). Entries are built with positional braces all over the table, so a new
// field belongs at the end. At least one step is required, because runSteps() reads the first
// without checking the size.
struct Journey {
    QString name;
    // Steps run on ticks until each returns true; a step may set `error`.
    QList<std::function<bool(QString &error)>> steps;
    // The object name that shows the effect; empty: any new named widget.
    QString expect;
    // A line the other client must receive (the test checks it).
    QString wire;
    // Run once the effect showed (a panel toggled back, a dialog used).
    std::function<void()> after;
    // An expansion: its steps add journeys instead of showing something.
    bool expands = false;
    // The effect, when no new screen shows it (text that must appear).
    std::function<QString()> effectCheck;
};

// A state machine turned by a timer on the UI thread. A journey goes Idle, Steps, Effect, Linger,
// Cleanup and back to Idle, where the next one is taken from the queue. An expansion skips Effect
// and Linger, and a failure goes straight to Cleanup from whichever phase it happens in. An empty
// queue leads to Finished. No phase function waits: each does a little work, sets m_phase if it is
// done and returns, so the client's event loop keeps running between ticks.
class JourneyDriver final : public QObject
{
public:
    JourneyDriver() : m_watchdog(stallLimitMs())
    {
        // The environment is read before buildTable() because some entries put the channel into
        // their wire text while the table is built; read later, those lines would name an empty
        // channel.
        m_nick = qEnvironmentVariable("TERTULIA_DRIVER_NICK");
        m_channel = qEnvironmentVariable("TERTULIA_DRIVER_CHANNEL");
        m_peer = qEnvironmentVariable("TERTULIA_DRIVER_PEER");
        buildTable();
        m_timer.setInterval(kTickMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
    }

private:
    enum class Phase { Idle, Steps, Effect, Linger, Cleanup, Finished };

    // ---- the table ---------------------------------------------------------------------------

    void add(Journey j) { m_queue.append(std::move(j)); }
    // Puts journeys at the front of the queue in their given order. Prepending goes backwards for
    // that: for a, b, c it prepends c, then b, then a, and a is next. An expansion's children thus
    // run right after it and before the rest of the table.
    void addNext(QList<Journey> js)
    {
        for (int i = int(js.size()) - 1; i >= 0; --i)
            m_queue.prepend(std::move(js[i]));
    }

    // Wraps an action as a step that succeeds on its first tick. It cannot report an error; a
    // missing effect is noticed later by waitEffect().
    static std::function<bool(QString &)> once(std::function<void()> f)
    {
        return [f](QString &) {
            f();
            return true;
        };
    }

    // Types a line in the composer and sends it with Enter.
    std::function<bool(QString &)> typeLine(const QString &text)
    {
        return [text](QString &error) {
            auto *input = visible<QWidget>(QStringLiteral("composerInput"));
            if (!input) {
                error = QStringLiteral("no hay campo de mensaje");
                return false;
            }
            // Keys reach the composer only while it has the focus of the active window.
            input->window()->activateWindow();
            QApplication::setActiveWindow(input->window());
            input->setFocus();
            // A draft left in the field would be sent in front of the new text, so it is cleared
            // first.
            if (auto *edit = qobject_cast<QPlainTextEdit *>(input))
                edit->clear();
            QTest::keyClicks(input, text);
            // The field is read back before and after Enter and both go to the log, to show
            // whether the keys arrived and whether Enter emptied the field. The step succeeds
            // whatever they say; the journey's effect or wire line is the check.
            const QString typed = qobject_cast<QPlainTextEdit *>(input) ? qobject_cast<QPlainTextEdit *>(input)->toPlainText() : QString();
            QTest::keyClick(input, Qt::Key_Return);
            const QString left = qobject_cast<QPlainTextEdit *>(input) ? qobject_cast<QPlainTextEdit *>(input)->toPlainText() : QString();
            say(QStringLiteral("escrito «%1», queda «%2», título «%3»").arg(typed, left, visible<QLabel>(QStringLiteral("conversationTitle")) ? visible<QLabel>(QStringLiteral("conversationTitle"))->text() : QString()));
            return true;
        };
    }

    // Opens a tool button's menu (its own loop keeps the ticks running).
    static std::function<bool(QString &)> showMenuOf(std::function<QToolButton *()> find)
    {
        // The button is looked up when the step runs, not when the table is built, since it may
        // not exist yet or may have been replaced. A missing button sets the error and fails the
        // journey at once instead of waiting.
        return [find](QString &error) {
            QToolButton *button = find();
            if (!button) {
                error = QStringLiteral("botón no encontrado");
                return false;
            }
            // showMenu() does not return until the menu closes. Called directly it would keep this
            // tick from ending, and the next step could not pick anything in the menu.
            QMetaObject::invokeMethod(button, &QToolButton::showMenu, Qt::QueuedConnection);
            return true;
        };
    }

    // Picks the action of the open menu whose data or name is `key` (or whose index is `index`).
    static std::function<bool(QString &)> pickInMenu(const QString &key, int index = -1)
    {
        // The key is compared only when index is negative; with an index of 0 or more the position
        // alone decides. Without an open menu the step returns false and is tried again on the
        // next tick, which gives the queued showMenu() its turn.
        return [key, index](QString &) {
            QMenu *menu = openMenu();
            if (!menu)
                return false;
            // Separators and hidden actions are left out before counting, exactly as the
            // expansions count them. With the actions "A", separator, hidden "B", "C", index 1
            // means "C". Changing the filter in one place only would make journeys pick the wrong
            // item.
            QList<QAction *> actions;
            for (QAction *a : menu->actions())
                if (!a->isSeparator() && a->isVisible())
                    actions << a;
            // The default index of -1 does not enter here, even for an empty menu, as the
            // comparison is signed.
            if (index >= actions.size()) {
                menu->close();
                return true;   // this conversation offers fewer items: nothing to pick
            }
            for (int i = 0; i < actions.size(); ++i) {
                QAction *a = actions[i];
                if ((index >= 0 && i == index) || (index < 0 && (a->objectName() == key || a->data().toString() == key))) {
                    // As a click on the item: the menu hides, then the action runs (a menu
                    // that deletes itself on close takes its actions with it).
                    QPointer<QMenu> m(menu);
                    QPointer<QAction> act(a);
                    later([m, act] {
                        if (m)
                            m->hide();
                        if (act)
                            act->trigger();
                        if (m)
                            m->close();
                    });
                    return true;
                }
            }
            // Nothing matched: the menu stays open and the step is repeated until the item appears
            // or runSteps() reaches its limit.
            return false;
        };
    }

    // Finds a visible tool button by its exact tool tip inside a named container. The composer's
    // tools are told apart this way, so two buttons with the same tip would both lead to the
    // first.
    static QToolButton *toolWithTip(const QString &container, const QString &tip)
    {
        QWidget *parent = visible<QWidget>(container);
        if (!parent)
            return nullptr;
        for (QToolButton *b : parent->findChildren<QToolButton *>())
            if (reallyVisible(b) && b->toolTip() == tip)
                return b;
        return nullptr;
    }

    // A right click on the view's row `row` (-1: the last row).
    static std::function<bool(QString &)> rightClickRow(const QString &view, std::function<int(QAbstractItemView *)> row)
    {
        return [view, row](QString &error) {
            auto *list = visible<QAbstractItemView>(view);
            if (!list || !list->model()) {
                error = view + QStringLiteral(" no está a la vista");
                return false;
            }
            // The row is asked for again on each tick. A negative answer means it is not in the
            // list yet, so the step waits; a view that is not visible fails at once.
            const int r = row(list);
            if (r < 0)
                return false;
            const QRect rect = list->visualRect(list->model()->index(r, 0));
            // The point lies a third of the way into the row but at most 60 pixels from its left
            // edge: a row 240 wide is hit at 60, a row 90 wide at 30.
            const QPoint at(rect.left() + std::min(60, rect.width() / 3), rect.center().y());
            QPointer<QWidget> port(list->viewport());
            later([port, at] {
                if (!port)
                    return;
                // The event is sent straight to the viewport, in viewport coordinates, because a
                // synthetic right button press alone does not produce a context menu event.
                QContextMenuEvent event(QContextMenuEvent::Mouse, at, port->mapToGlobal(at));
                QCoreApplication::sendEvent(port, &event);
            });
            return true;
        };
    }

    // Returns the first row whose display text equals the text or whose accessible text contains
    // it, ignoring case, or -1. The second test finds rows whose accessible text says more than
    // the name, such as a nick followed by its state.
    static int rowWithText(QAbstractItemView *list, const QString &text)
    {
        QAbstractItemModel *model = list->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 0).data(Qt::DisplayRole).toString().compare(text, Qt::CaseInsensitive) == 0
                || model->index(r, 0).data(Qt::AccessibleTextRole).toString().contains(text, Qt::CaseInsensitive))
                return r;
        return -1;
    }

    // The message list: the last row is the other client's line.
    static std::function<bool(QString &)> messageContextMenu()
    {
        // Probes the message list from the bottom upwards, one point per tick, until a menu opens.
        // The step returns false between probes, so each queued event is delivered before the next
        // tick looks for its result.
        return [](QString &error) {
            QAbstractScrollArea *view = nullptr;
            for (QAbstractScrollArea *a : allVisible<QAbstractScrollArea>())
                if (a->inherits("MessageListView"))
                    view = a;
            if (!view) {
                error = QStringLiteral("lista de mensajes no encontrada");
                return false;
            }
            // The last row that answers: rows may not reach the bottom.
            QPointer<QWidget> port(view->viewport());
            // The counter has to outlive a single call, and being static it is shared by all steps
            // made here. It is therefore set back to 0 on success and on giving up, so that the
            // next journey starts from the bottom again.
            static int attempt = 0;
            // This sees the menu opened by the probe of an earlier tick, and must come before a
            // new probe is sent.
            if (openMenu()) {
                attempt = 0;
                return true;
            }
            // In a viewport 600 high the probes go to y 586, 568, 550 and so on. Attempt 33 is
            // still made, as 594 does not exceed 600; at attempt 34 the product is 612 and the
            // step fails. That is 34 probes or about 1.7 seconds, well inside the step limit.
            if (attempt * 18 > port->height()) {
                attempt = 0;
                error = QStringLiteral("ninguna fila abre su menú");
                return false;
            }
            const QPoint at(port->width() / 3, port->height() - 14 - 18 * attempt++);
            later([port, at] {
                if (!port)
                    return;
                QContextMenuEvent event(QContextMenuEvent::Mouse, at, port->mapToGlobal(at));
                QCoreApplication::sendEvent(port, &event);
            });
            return false;
        };
    }

    void buildTable()
    {
        // Log in: nick, "Conectar", the entry gate's two answers.
        add({QStringLiteral("entrar por la puerta de entrada"),
             {[this](QString &) {
                  // Login is the only journey that starts without the chat screen. Its effect, the
                  // main menu button, tells that the screen has arrived.
                  auto *nick = visible<QLineEdit>(QStringLiteral("loginNick"));
                  auto *go = visible<QAbstractButton>(QStringLiteral("loginConnect"));
                  // Ticks are counted only once the form is visible and its button enabled. The
                  // 30th such tick types the nick, about 1.5 seconds after the form became usable.
                  if (!nick || !go || !go->isEnabled())
                      return false;
                  // Remembered values load first; typing before that is overwritten.
                  if (++m_waitedOnLogin < 30)
                      return false;
                  // The watchdog is armed here and not in the constructor, so the client's
                  // start-up is not measured.
                  m_watchdog.arm();
                  nick->setFocus();
                  // Selecting the text makes the first key replace a remembered nick instead of
                  // adding to it.
                  nick->selectAll();
                  QTest::keyClicks(nick, m_nick);
                  click(go);
                  return true;
              },
              [](QString &) {
                  auto *gate = visible<QDialog>(QStringLiteral("entryGateDialog"));
                  if (!gate)
                      return false;
                  // Boxes that are already checked are skipped, because this step can run several
                  // times: it repeats until the confirm button is enabled, and a second click
                  // would clear the box again.
                  for (const char *box : {"gateAge", "gateRules"})
                      if (auto *b = gate->findChild<QAbstractButton *>(QLatin1String(box)); b && !b->isChecked())
                          b->click();   // a check box: no loop of its own
                  if (auto *ok = gate->findChild<QAbstractButton *>(QStringLiteral("gateConfirm")); ok && ok->isEnabled()) {
                      // Unlike the boxes, the confirm button may start something with a loop of
                      // its own, so its click goes through later().
                      click(ok);
                      return true;
                  }
                  return false;
              }},
             QStringLiteral("mainMenuButton")});
        // The composer is normally visible already, so the effect proves little here. What counts
        // is the wire text, which linger() prints as a "CABLE" line for the test to compare with
        // what the other client received.
        add({QStringLiteral("unirse a un segundo canal"), {[this](QString &e) {
                  // The login's channel is current first.
                  auto *title = visible<QLabel>(QStringLiteral("conversationTitle"));
                  if (!title || !title->text().contains(u'#'))
                      return false;
                  return typeLine(QStringLiteral("/join ") + m_channel)(e);
              }},
             QStringLiteral("composerInput"), QStringLiteral("JOIN-OF-DRIVER")});
        add({QStringLiteral("enviar una línea"), {[this](QString &e) {
                  // The second channel is current once its header names it.
                  if (!headerShows(m_channel))
                      return false;
                  return typeLine(QStringLiteral("buenas tardes a todos"))(e);
              }},
             QStringLiteral("composerInput"), QStringLiteral("PRIVMSG %1 :buenas tardes a todos").arg(m_channel)});
        // Holds the queue until the other client is in the user list, since the message and user
        // journeys need its line and its row.
        add({QStringLiteral("esperar al otro cliente"), {[this](QString &) {
                  // The step runs on each tick while waiting, but the test must be told once. From
                  // this line on, the other client has to join within the step limit in
                  // runSteps(), not whenever it likes.
                  if (!m_announcedWait) {
                      m_announcedWait = true;
                      say(QStringLiteral("ESPERA otro cliente"));
                  }
                  auto *users = visible<QAbstractItemView>(QStringLiteral("userList"));
                  // The count starts once the peer is listed. The step ends on the 31st such tick,
                  // roughly 1.5 seconds later.
                  if (!users || rowWithText(users, m_peer) < 0)
                      return false;
                  // Its line follows its join.
                  return ++m_waitedOnPeer > 30;
              }},
             QStringLiteral("userList")});

        // The channel's translation switch shows its mark in the header.
        {
            Journey t{QStringLiteral("traducción del canal en la cabecera"),
                      {typeLine(QStringLiteral("/traducir on"))}, QString()};
            // The mark is an ordinary label inside a header that was there before, so the general
            // comparison by named widgets could miss it. With no header the loop runs over an
            // empty list and the result is "not yet".
            t.effectCheck = [] {
                QWidget *header = visible<QWidget>(QStringLiteral("conversationHeader"));
                for (QLabel *l : header ? header->findChildren<QLabel *>() : QList<QLabel *>())
                    if (reallyVisible(l) && l->text().contains(u"Traducción activada"))
                        return l->text();
                return QString();
            };
            // Switches translation off again, so the journeys that follow meet the header as it
            // was. An error has nowhere to go at this point and is dropped.
            t.after = [this] {
                QString ignored;
                typeLine(QStringLiteral("/traducir off"))(ignored);
            };
            add(t);
        }
        // These calls queue expansions that look at the live window when their turn comes, after
        // the login, the second channel and the peer's arrival. Moving them ahead of those entries
        // would make them list an unfinished screen. The voice assistant stays last.
        expandMainMenu();
        expandComposerTools();
        expandMessageMenu();
        expandHeader();
        expandSidebar();
        expandUserList();
        expandSettingsHub();
        voiceAssistantWhileSpeaking();
    }

    // Tells whether the header names the conversation: first in the title, then in any label of
    // the header, visible or not, then in the accessible names of its widgets. The match ignores
    // case and accepts the name as part of a longer text.
    bool headerShows(const QString &conversation)
    {
        if (auto *title = visible<QLabel>(QStringLiteral("conversationTitle"));
            title && title->text().contains(conversation, Qt::CaseInsensitive))
            return true;
        QWidget *header = visible<QWidget>(QStringLiteral("conversationHeader"));
        if (!header)
            return false;
        for (QLabel *l : header->findChildren<QLabel *>())
            if (l->text().contains(conversation, Qt::CaseInsensitive))
                return true;
        for (QWidget *w : header->findChildren<QWidget *>())
            if (w->accessibleName().contains(conversation, Qt::CaseInsensitive))
                return true;
        return false;
    }

    // Entries whose effect this run cannot see; each says why.
    static QString silentReason(const QString &journey)
    {
        // The reasons are matched by a part of the journey's name, which comes from menu texts or
        // object names. They are asked for only after the effect wait has run out; an empty result
        // turns that into a failure.
        if (journey.contains(u"favoritos"))
            return QStringLiteral("la estrella se pinta en la fila");
        if (journey.contains(u"Fijar mensaje"))
            return QStringLiteral("la chincheta se pinta en la fila y sale por el cable");
        if (journey.contains(u"djSessionsButton"))
            return QStringLiteral("abre una página web; sin escritorio no hay navegador que avise");
        return {};
    }

    // Every text shown inside a region (a stepper's value, a toggled label).
    static QString textsOf(const QString &region)
    {
        // Builds one string to compare before and after a journey. A label "12" and an enabled
        // button "GIF" give "12|GIF|1"; the same button disabled gives "12|GIF|0", so a change of
        // state alone also counts as an effect. A hidden region gives an empty string.
        QStringList out;
        if (QWidget *w = visible<QWidget>(region)) {
            for (QLabel *l : w->findChildren<QLabel *>())
                if (reallyVisible(l))
                    out << l->text();
            for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
                if (reallyVisible(b))
                    out << b->text() << (b->isEnabled() ? QStringLiteral("1") : QStringLiteral("0"));
        }
        return out.join(u'|');
    }

    // The pages the desktop was asked to open (the test's stand-in for a browser).
    static QString openedPages()
    {
        // The variable TERTULIA_DRIVER_OPENED names the file. If it is unset or cannot be read the
        // result is empty, before and after alike, and no page is reported. effectShown() cuts off
        // the old length to get the new part, so the file must only be appended to.
        QFile f(qEnvironmentVariable("TERTULIA_DRIVER_OPENED"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    static QToolButton *mainMenuButton() { return visible<QToolButton>(QStringLiteral("mainMenuButton")); }

    void expandMainMenu()
    {
        // Opens the menu once to read its items and queues a journey for each. Further items added
        // to the client's menu are covered without touching the table, provided the action has an
        // object name.
        Journey j;
        j.name = QStringLiteral("menú principal");
        j.expands = true;
        j.steps = {showMenuOf(mainMenuButton), [this](QString &) {
                       QMenu *menu = openMenu();
                       if (!menu)
                           return false;
                       QList<Journey> out;
                       for (QAction *a : menu->actions()) {
                           const QString key = a->objectName();
                           // "Salir" ends the run; the voice assistant has its own journey.
                           if (a->isSeparator() || !a->isVisible() || key.isEmpty() || key == u"exit" || key == u"voice")
                               continue;
                           // The journey keeps the action's name and not its pointer: this menu is
                           // closed below and may be rebuilt, and each journey opens it anew.
                           out.append({QStringLiteral("menú principal: ") + a->text().trimmed(),
                                       {showMenuOf(mainMenuButton), pickInMenu(key)}, QString()});
                       }
                       menu->close();
                       addNext(out);
                       return true;
                   }};
        add(j);
    }

    void expandComposerTools()
    {
        Journey j;
        j.name = QStringLiteral("herramientas del mensaje");
        j.expands = true;
        j.steps = {[this](QString &error) {
            QWidget *row = visible<QWidget>(QStringLiteral("composerToolsRow"));
            if (!row) {
                error = QStringLiteral("sin fila de herramientas");
                return false;
            }
            QList<Journey> out;
            // Reads the tools row and makes one journey per visible button, known from then on by
            // its tool tip. A button without a tip is left out, because it could not be found
            // again.
            for (QToolButton *b : row->findChildren<QToolButton *>()) {
                const QString tip = b->toolTip();
                if (!reallyVisible(b) || tip.isEmpty())
                    continue;
                auto find = [tip] { return toolWithTip(QStringLiteral("composerToolsRow"), tip); };
                auto press = [find](QString &e) {
                    QToolButton *t = find();
                    if (!t) {
                        e = QStringLiteral("botón no encontrado");
                        return false;
                    }
                    // A button that owns a menu has it shown on a queued call; the others are
                    // clicked, including those that build their menu in their click handler.
                    if (t->menu())
                        QMetaObject::invokeMethod(t, &QToolButton::showMenu, Qt::QueuedConnection);
                    else
                        click(t);
                    return true;
                };
                // The second and third tests are for buttons that open a menu without having one
                // attached, which menu() does not reveal. They become expansions too, and their
                // items are read from the menu that appears.
                if (b->menu() || tip.startsWith(u"Llamada") || tip.startsWith(u"Iniciar conferencia")) {
                    // A menu: one journey per item, as the open menu lists them.
                    Journey menu;
                    menu.name = tip;
                    menu.expands = true;
                    menu.steps = {press, [this, tip, press](QString &) {
                                      QMenu *open = openMenu();
                                      if (!open)
                                          return false;
                                      QList<Journey> items;
                                      // Counts only the actions that pickInMenu() will count, so
                                      // the number keeps its meaning when the menu is opened again
                                      // by the item's own journey.
                                      int index = 0;
                                      for (QAction *a : open->actions()) {
                                          if (a->isSeparator() || !a->isVisible())
                                              continue;
                                          items.append({tip + QStringLiteral(": ") + a->text().trimmed(),
                                                        {press, pickInMenu(QString(), index)}, QString()});
                                          ++index;
                                      }
                                      open->close();
                                      addNext(items);
                                      return true;
                                  }};
                    out.append(menu);
                    continue;
                }
                Journey tool{tip, {[find](QString &e) {
                                 QToolButton *t = find();
                                 if (!t) {
                                     e = QStringLiteral("botón no encontrado");
                                     return false;
                                 }
                                 click(t);
                                 return true;
                             }},
                             QString()};
                // Panels that the same button closes again.
                if (tip.startsWith(u"Formato mIRC") || tip == u"Emoticonos" || tip == u"GIFs")
                    tool.after = [find] {
                        // These panels are part of the chat screen, not windows or sheets, so
                        // cleanup() does not close them. Pressing the button a second time does.
                        // It runs only after the effect showed.
                        if (QToolButton *t = find())
                            click(t);
                    };
                out.append(tool);
            }
            addNext(out);
            return true;
        }};
        add(j);
    }

    void expandMessageMenu()
    {
        Journey j;
        j.name = QStringLiteral("menú contextual del mensaje");
        j.expands = true;
        // The first step opens a message's menu, the second lists its items. Each item's journey
        // probes the list again, and may meet a different message by then, since earlier journeys
        // can add lines.
        j.steps = {messageContextMenu(), [this](QString &) {
                       QMenu *menu = openMenu();
                       if (!menu)
                           return false;
                       QList<Journey> out;
                       int index = 0;
                       for (QAction *a : menu->actions()) {
                           if (a->isSeparator() || !a->isVisible())
                               continue;
                           out.append({QStringLiteral("mensaje: ") + a->text().trimmed(),
                                       {messageContextMenu(), pickInMenu(QString(), index)}, QString()});
                           // Items are kept by position, as their actions need not have names. If
                           // the later menu is shorter, pickInMenu() closes it and goes on.
                           ++index;
                       }
                       menu->close();
                       addNext(out);
                       return true;
                   }};
        add(j);
    }

    void expandHeader()
    {
        Journey j;
        j.name = QStringLiteral("cabecera de la conversación");
        j.expands = true;
        j.steps = {[this](QString &error) {
            QWidget *header = visible<QWidget>(QStringLiteral("conversationHeader"));
            if (!header) {
                error = QStringLiteral("sin cabecera");
                return false;
            }
            QList<Journey> out;
            // Header buttons are kept by object name, and unnamed ones are skipped. The list is
            // that of the conversation on screen now, the second channel.
            for (QToolButton *b : header->findChildren<QToolButton *>()) {
                const QString name = b->objectName();
                if (!reallyVisible(b) || name.isEmpty())
                    continue;
                auto find = [name] { return visible<QToolButton>(name); };
                // This button opens its menu from a click, so it is treated as an expansion by its
                // name and not by menu().
                if (name == u"channelManagementButton") {
                    // Its menu, item by item as the open menu lists them.
                    auto press = [find](QString &e) {
                        QToolButton *t = find();
                        if (!t) {
                            e = QStringLiteral("botón no encontrado");
                            return false;
                        }
                        click(t);
                        return true;
                    };
                    Journey menu;
                    menu.name = QStringLiteral("cabecera: gestión del canal");
                    menu.expands = true;
                    menu.steps = {press, [this, press](QString &) {
                                      QMenu *open = openMenu();
                                      if (!open)
                                          return false;
                                      QList<Journey> items;
                                      int index = 0;
                                      // The index advances only for an item that is added, inside
                                      // the condition, which keeps it in step with pickInMenu().
                                      for (QAction *a : open->actions())
                                          if (!a->isSeparator() && a->isVisible())
                                              items.append({QStringLiteral("cabecera: ") + a->text().trimmed(),
                                                            {press, pickInMenu(QString(), index++)}, QString()});
                                      open->close();
                                      addNext(items);
                                      return true;
                                  }};
                    out.append(menu);
                    continue;
                }
                // If the button has gone by then, nothing is clicked and the step still succeeds;
                // the journey then fails for want of an effect.
                Journey one{QStringLiteral("cabecera: ") + b->toolTip(), {once([find] {
                                if (QToolButton *t = find())
                                    click(t);
                            })},
                            QString()};
                // The literal is split after \x01 on purpose: a hex escape takes as many hex
                // digits as follow, and the A of ACTION would become part of the number. The 0x01
                // bytes frame the text as a CTCP ACTION, the form IRC uses for "/me" lines.
                if (name == u"massKissButton")
                    one.wire = QStringLiteral("PRIVMSG %1 :\x01" "ACTION 💋\x01").arg(m_channel);
                out.append(one);
            }
            addNext(out);
            return true;
        }};
        add(j);
    }

    void expandSidebar()
    {
        // The channel's notification sheet and each of its rows.
        for (const char *row : {"insightsRow", "templatesRow"}) {
            // The two rows are known in advance, so these journeys go into the table directly
            // instead of through an expansion.
            const QString rowName = QLatin1String(row);
            add({QStringLiteral("barra lateral: notificaciones del canal, ") + rowName,
                 {rightClickRow(QStringLiteral("conversationSidebarList"),
                                [this](QAbstractItemView *list) { return rowWithText(list, m_channel); }),
                  [rowName](QString &) {
                      // The sheet opens some turns after the right click. Until its row is really
                      // visible the step returns false without an error and is repeated.
                      QWidget *sheet = visible<QWidget>(QStringLiteral("conversationNotificationSheet"));
                      QWidget *item = sheet ? sheet->findChild<QWidget *>(rowName) : nullptr;
                      if (!item || !reallyVisible(item))
                          return false;
                      click(item);
                      return true;
                  }},
                 QString()});
        }
        // A button missing here fails its journey at once, since the sidebar should be on screen
        // already. The last one opens a web page, for which silentReason() has an entry.
        for (const char *button : {"joinChannelButton", "multiroomButton", "requestsButton", "djSessionsButton"}) {
            const QString name = QLatin1String(button);
            add({QStringLiteral("barra lateral: ") + name, {[name](QString &error) {
                     QWidget *b = visible<QWidget>(name);
                     if (!b) {
                         error = name + QStringLiteral(" no está a la vista");
                         return false;
                     }
                     click(b);
                     return true;
                 }},
                 QString()});
        }
    }

    void expandUserList()
    {
        Journey j;
        j.name = QStringLiteral("lista de usuarios");
        j.expands = true;
        // Shared by the expansion and by each of its journeys. The peer's row is searched for
        // again every time, because the list can change its order or be refilled between journeys.
        auto openSheet = [this](QString &error) {
            auto *list = visible<QAbstractItemView>(QStringLiteral("userList"));
            const int row = list ? rowWithText(list, m_peer) : -1;
            if (row < 0) {
                error = QStringLiteral("el otro cliente no está en la lista");
                return false;
            }
            const QRect rect = list->visualRect(list->model()->index(row, 0));
            // Clicks 30 pixels in from the row's left edge, halfway down, on the viewport, whose
            // coordinates visualRect() uses.
            clickAt(list->viewport(), QPoint(rect.left() + 30, rect.center().y()));
            return true;
        };
        j.steps = {openSheet, [this, openSheet](QString &) {
                       QWidget *sheet = visible<QWidget>(QStringLiteral("userOptionsSheet"));
                       if (!sheet)
                           return false;
                       QList<Journey> out;
                       for (QAbstractButton *b : sheet->findChildren<QAbstractButton *>()) {
                           if (!reallyVisible(b))
                               continue;
                           // The label is the first non-empty one of accessible name, text,
                           // "title" property and tool tip. The journey's step further down
                           // repeats this order to find the button again; both must change
                           // together, or the labels stop matching.
                           const QString label =
                               !b->accessibleName().isEmpty() ? b->accessibleName()
                               : !b->text().isEmpty()         ? b->text()
                               : b->property("title").toString().isEmpty() ? b->toolTip()
                                                                           : b->property("title").toString();
                           if (label.trimmed().isEmpty())
                               continue;
                           const QString name = b->objectName();
                           out.append({QStringLiteral("usuario: ") + label.simplified(),
                                       {openSheet, [label, name](QString &) {
                                            QWidget *s = visible<QWidget>(QStringLiteral("userOptionsSheet"));
                                            if (!s)
                                                return false;
                                            for (QAbstractButton *c : s->findChildren<QAbstractButton *>()) {
                                                const QString l = !c->accessibleName().isEmpty() ? c->accessibleName()
                                                                  : !c->text().isEmpty()        ? c->text()
                                                                  : c->property("title").toString().isEmpty()
                                                                      ? c->toolTip()
                                                                      : c->property("title").toString();
                                                // Label and object name must both agree, as several
                                                // options could share one of them, for instance an
                                                // empty object name.
                                                if (reallyVisible(c) && l == label && c->objectName() == name) {
                                                    click(c);
                                                    return true;
                                                }
                                            }
                                            return false;
                                        }},
                                       QString(), QString(), {}, false});
                           // An option may leave another conversation on screen. The flag makes
                           // cleanup() return to the second channel, where the peer's row is to be
                           // found for the next option.
                           out.last().after = [this] { m_backToChannel = true; };
                       }
                       addNext(out);
                       return true;
                   }};
        add(j);
    }

    void expandSettingsHub()
    {
        Journey j;
        j.name = QStringLiteral("ajustes");
        j.expands = true;
        j.steps = {showMenuOf(mainMenuButton), pickInMenu(QStringLiteral("settings")), [this](QString &) {
                       QList<QWidget *> rows;
                       // Several rows share one object name, so visible() would give only the
                       // first; the whole list is needed. An empty list means the page has not
                       // opened yet.
                       for (QWidget *w : allVisible<QWidget>())
                           if (w->objectName() == u"settingsSectionRow")
                               rows << w;
                       if (rows.isEmpty())
                           return false;
                       QList<Journey> out;
                       for (QWidget *row : rows) {
                           const QString title = row->accessibleName();
                           // A switch row changes a setting in place: nothing opens.
                           if (row->findChild<QCheckBox *>())
                               continue;
                           // Each journey goes through the main menu again, because cleanup() has
                           // popped the settings page in between. The row is found by its
                           // accessible name.
                           out.append({QStringLiteral("ajustes: ") + title,
                                       {showMenuOf(mainMenuButton), pickInMenu(QStringLiteral("settings")),
                                        [title](QString &) {
                                            for (QWidget *w : allVisible<QWidget>())
                                                if (w->objectName() == u"settingsSectionRow" && w->accessibleName() == title) {
                                                    click(w);
                                                    return true;
                                                }
                                            return false;
                                        }},
                                       QString()});
                       }
                       addNext(out);
                       return true;
                   }};
        add(j);
    }

    void voiceAssistantWhileSpeaking()
    {
        Journey j;
        j.name = QStringLiteral("asistente de voz cerrado mientras habla");
        j.steps = {showMenuOf(mainMenuButton), pickInMenu(QStringLiteral("voice")), [](QString &) {
                       // The dialog and its two children are looked for together; the step waits
                       // until all three exist.
                       auto *dialog = visible<QDialog>(QStringLiteral("voiceDialog"));
                       auto *field = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("question")) : nullptr;
                       auto *send = dialog ? dialog->findChild<QAbstractButton *>(QStringLiteral("send")) : nullptr;
                       if (!field || !send)
                           return false;
                       field->setText(QStringLiteral("¿Cómo registro mi nick?"));
                       click(send);
                       return true;
                   }};
        // The dialog is open when the last step ends, so this effect holds on the first look. The
        // linger time then lets the answer begin before after() closes the dialog.
        j.expect = QStringLiteral("voiceDialog");
        // It speaks its answer now: close it at once.
        j.after = [] {
            if (auto *dialog = visible<QDialog>(QStringLiteral("voiceDialog")))
                if (auto *close = dialog->findChild<QAbstractButton *>(QStringLiteral("close")))
                    click(close);
        };
        add(j);
    }

    // ---- the engine --------------------------------------------------------------------------

    void tick()
    {
        // Reported first on each tick, before the phase does its work, as a sign that the event
        // loop has turned.
        m_watchdog.driverTurned();
        // One status line every 100 ticks, about 5 seconds, so that a run that hangs shows its
        // phase, journey and step.
        if (++m_ticks % 100 == 0)
            say(QStringLiteral("estado %1 en «%2», paso %3, %4 ms").arg(int(m_phase)).arg(m_current.name).arg(m_step).arg(m_elapsed));
        switch (m_phase) {
        case Phase::Idle:
            startNext();
            return;
        case Phase::Steps:
            runSteps();
            return;
        case Phase::Effect:
            waitEffect();
            return;
        case Phase::Linger:
            linger();
            return;
        case Phase::Cleanup:
            cleanup();
            return;
        case Phase::Finished:
            return;
        }
    }

    void startNext()
    {
        // The queue can grow while the run goes on, but an expansion adds its children before it
        // ends, so an empty queue here means that nothing is left.
        if (m_queue.isEmpty()) {
            finish();
            return;
        }
        m_current = m_queue.takeFirst();
        m_watchdog.setJourney(m_current.name);
        // A user acts on the window in front: what anchors on the active window finds it.
        if (QWidget *window = mainWindow(); window && window->isVisible()) {
            window->activateWindow();
            QApplication::setActiveWindow(window);
        }
        // From here on the state of the window is recorded before the first step. effectShown()
        // reports what differs from it, so a new kind of effect needs its snapshot here as well.
        m_clipboardBefore = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->text() : QString();
        // Emptied for each journey: a new dialog could get the address of a deleted one and would
        // otherwise be taken as already closed.
        m_closing.clear();
        m_toolTexts = textsOf(QStringLiteral("composerToolsRow"));
        m_beforeMenus.clear();
        for (QMenu *menu : allVisible<QMenu>())
            m_beforeMenus.insert(menu);
        m_openedBefore = openedPages();
        // With the composer out of sight the font of the last journey is kept.
        if (auto *input = visible<QWidget>(QStringLiteral("composerInput")))
            m_composerFont = input->font();
        m_before = namedVisible();
        m_beforeWindows.clear();
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible())
                m_beforeWindows.insert(top);
        m_depthBefore = navigatorDepth();
        m_step = 0;
        m_elapsed = 0;
        m_phase = Phase::Steps;
    }

    // Counts the failure and lets the run go on with the next journey after a cleanup. The
    // journey's after() is not run.
    void fail(const QString &why)
    {
        say(QStringLiteral("FALLO %1: %2").arg(m_current.name, why));
        ++m_failures;
        m_phase = Phase::Cleanup;
        m_elapsed = 0;
    }

    void runSteps()
    {
        // m_elapsed is not set back between steps, so the limit covers the steps of a journey
        // together: 160 ticks for 8 seconds, or 1200 while no base depth is known.
        m_elapsed += kTickMs;
        // The login may take a while; any other step has a few seconds.
        const int limit = m_baseDepth == 0 ? 60000 : 8000;
        if (m_elapsed > limit) {
            fail(QStringLiteral("el paso %1 no se pudo dar").arg(m_step + 1));
            return;
        }
        // Looked for before each step, so a toast raised by the step before is blamed on this
        // journey and not taken for a step that will not go.
        if (const QString toast = notYetShown(); !toast.isEmpty()) {
            fail(QStringLiteral("«Función no disponible todavía» (%1)").arg(toast));
            return;
        }
        QString error;
        // False with an empty error means "not yet" and the step runs again on the next tick;
        // false with a text fails the journey. Steps that can run many times must therefore do no
        // harm when repeated.
        if (!m_current.steps[m_step](error)) {
            if (!error.isEmpty())
                fail(error);
            return;
        }
        // One step per tick at most. The return gives queued clicks and menus their turn before
        // the next step looks for the result.
        if (++m_step < m_current.steps.size())
            return;
        // An expansion has put its children at the front of the queue by now. It has no effect of
        // its own to wait for, only a menu, sheet or page to be closed.
        if (m_current.expands) {
            say(QStringLiteral("abierto %1").arg(m_current.name));
            m_phase = Phase::Cleanup;
            m_elapsed = 0;
            return;
        }
        m_elapsed = 0;
        m_phase = Phase::Effect;
    }

    // Describes the first effect found, or returns an empty string for "nothing yet". The special
    // checks come before the general search for new widgets, so the log names the page, font or
    // clipboard rather than a side effect.
    QString effectShown()
    {
        if (m_current.effectCheck)
            return m_current.effectCheck();
        if (!m_current.expect.isEmpty())
            return visible<QWidget>(m_current.expect) ? m_current.expect : QString();
        // Any difference counts, so a journey that goes back a page passes as well as one that
        // opens a page.
        if (navigatorDepth() != m_depthBefore)
            return QStringLiteral("página nueva");
        // Reports only what was added: if the file held 40 characters before, the text from
        // position 40 on is shown.
        if (const QString opened = openedPages(); opened != m_openedBefore)
            return QStringLiteral("navegador: ") + opened.mid(m_openedBefore.size()).trimmed();
        if (auto *input = visible<QWidget>(QStringLiteral("composerInput")); input && input->font() != m_composerFont)
            return QStringLiteral("tamaño de letra %1").arg(input->font().pointSizeF());
        if (QGuiApplication::clipboard() && QGuiApplication::clipboard()->text() != m_clipboardBefore)
            return QStringLiteral("portapapeles: ") + QGuiApplication::clipboard()->text().left(60);
        if (textsOf(QStringLiteral("composerToolsRow")) != m_toolTexts)
            return QStringLiteral("herramientas: ") + textsOf(QStringLiteral("composerToolsRow")).left(60);
        for (QMenu *menu : allVisible<QMenu>())
            if (!m_beforeMenus.contains(menu))
                return QStringLiteral("menú «%1»").arg(menu->title());
        QStringList names;
        // Menus have been compared above, and tool tips can appear merely because of where the
        // pointer rests, so neither counts as a new window.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->isWindow() && !qobject_cast<QMenu *>(top) && !top->inherits("QTipLabel")
                && !m_beforeWindows.contains(top))
                names << QStringLiteral("ventana «%1» (%2)").arg(top->windowTitle(), top->metaObject()->className());
        // The toast's text label is ignored, so its appearance alone does not make a journey pass.
        // The sets hold plain pointers that are compared and not followed, which allows for
        // widgets deleted since the snapshot.
        for (QWidget *w : namedVisible())
            if (!m_before.contains(w) && w->objectName() != u"topToastText")
                names << w->objectName();
        names.removeDuplicates();
        // Four names are enough for the log. Which widgets come first can vary between runs, as a
        // QSet has no fixed order.
        return names.mid(0, 4).join(QStringLiteral(", "));
    }

    void waitEffect()
    {
        m_elapsed += kTickMs;
        if (const QString toast = notYetShown(); !toast.isEmpty()) {
            fail(QStringLiteral("«Función no disponible todavía» (%1)").arg(toast));
            return;
        }
        m_effect = effectShown();
        // A journey with a wire line may show nothing here. A visible effect is preferred for 600
        // ms; on the 13th tick, at 650, the journey moves on and leaves the proof to the test.
        if (m_effect.isEmpty() && !m_current.wire.isEmpty() && m_elapsed > 600)
            m_effect = QStringLiteral("(en el cable)");
        if (!m_effect.isEmpty()) {
            m_elapsed = 0;
            m_phase = Phase::Linger;
            return;
        }
        if (m_elapsed > kEffectWaitMs) {
            // A known silent entry is logged with its reason and not counted as a failure. It
            // skips Linger, so neither its picture nor its after() is made.
            if (const QString why = silentReason(m_current.name); !why.isEmpty()) {
                say(QStringLiteral("SIN EFECTO VISIBLE %1 (%2)").arg(m_current.name, why));
                m_elapsed = 0;
                m_phase = Phase::Cleanup;
                return;
            }
            fail(QStringLiteral("no apareció nada"));
        }
    }

    void linger()
    {
        m_elapsed += kTickMs;
        if (const QString toast = notYetShown(); !toast.isEmpty()) {
            fail(QStringLiteral("«Función no disponible todavía» (%1)").arg(toast));
            return;
        }
        if (m_elapsed < kLingerMs)
            return;
        say(QStringLiteral("OK %1 -> %2").arg(m_current.name, m_effect));
        // TERTULIA_DRIVER_SHOTS: a picture of the window and of each window the journey opened.
        if (const QString shots = qEnvironmentVariable("TERTULIA_DRIVER_SHOTS"); !shots.isEmpty()) {
            // Runs of characters other than ASCII letters and digits become one underscore: "menú
            // principal: Ajustes" gives "men_principal_Ajustes". As the third picture its file
            // begins with "003-", so the names sort in the order of the run.
            QString file = m_current.name;
            file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
            const QString stem = QStringLiteral("%1/%2-%3").arg(shots).arg(++m_shot, 3, 10, QChar(u'0')).arg(file.left(60));
            if (QWidget *window = mainWindow())
                window->grab().save(stem + QStringLiteral(".png"));
            int n = 0;
            // Only windows that were not there before the journey are saved, numbered from -w1 on.
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->isVisible() && top != mainWindow() && !m_beforeWindows.contains(top) && !top->inherits("QTipLabel"))
                    top->grab().save(stem + QStringLiteral("-w%1.png").arg(++n));
        }
        if (!m_current.wire.isEmpty())
            say(QStringLiteral("CABLE %1").arg(m_current.wire));
        // The first journey to pass with pages on the navigator, normally the login, fixes the
        // depth of the chat screen. It ends the long login limit and is the level to which
        // cleanup() pops pages.
        if (m_baseDepth == 0)
            m_baseDepth = navigatorDepth();
        // Runs after the picture and the log lines, so they show the effect and not its undoing,
        // and before the cleanup that closes the rest.
        if (m_current.after)
            m_current.after();
        m_elapsed = 0;
        m_phase = Phase::Cleanup;
    }

    // Closes what the journey opened; the chat screen is alone again. Each
    // close runs on a later turn: what it resumes may open a loop of its own.
    void cleanup()
    {
        m_elapsed += kTickMs;
        // A round is made when m_elapsed is 50, 350, 650 and so on, one in six ticks. It relies on
        // m_elapsed being 0 when the phase is entered, which each way into Cleanup sees to.
        if (m_elapsed % 300 != kTickMs && m_elapsed > kTickMs)
            return;   // the closes of the last round run first
        // Stays true only in a round that finds nothing to close. A journey therefore ends one
        // round after its last close at the earliest, when the result has been seen.
        bool clean = true;
        if (QWidget *popup = QApplication::activePopupWidget()) {
            QPointer<QWidget> p(popup);
            later([p] {
                if (p)
                    p->close();
            });
            clean = false;
        }
        for (QDialog *d : allVisible<QDialog>()) {
            // A dialog that is still visible keeps the round from being clean even if its Escape
            // has been sent. m_closing also keeps one listed twice from getting two.
            clean = false;
            // Once, as a user presses Escape once: the close may take a turn.
            if (m_closing.contains(d))
                continue;
            m_closing.insert(d);
            QPointer<QDialog> p(d);
            later([p] {
                if (p && p->isVisible())
                    QTest::keyClick(p, Qt::Key_Escape);
            });
        }
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && top != mainWindow() && !qobject_cast<QMenu *>(top) && !qobject_cast<QDialog *>(top)
                && !top->inherits("QTipLabel")) {
                // Windows that are neither dialogs nor menus are closed directly, as Escape need
                // not mean anything to them.
                QPointer<QWidget> p(top);
                later([p] {
                    if (p)
                        p->close();
                });
                clean = false;
            }
        if (QObject *overlay = windowObject("OverlayHost")) {
            for (QWidget *w : allVisible<QWidget>())
                if (w->objectName() == u"overlayDim") {
                    // The dimmed layer is the sign of an open sheet. The break asks for one close
                    // per round, however many layers there are; a second sheet is left to the next
                    // round.
                    QPointer<QObject> o(overlay);
                    later([o] {
                        if (o)
                            QMetaObject::invokeMethod(o, "closeBottomSheet", Qt::DirectConnection);
                    });
                    clean = false;
                    break;
                }
        }
        for (QWidget *w : allVisible<QWidget>())
            if (w->inherits("BottomSheet")) {
                // Covers sheets that are visible without the dimmed layer; they get Escape as a
                // user would press it.
                QPointer<QWidget> p(w);
                later([p] {
                    if (p)
                        QTest::keyClick(p, Qt::Key_Escape);
                });
                clean = false;
            }
        // One page is popped per round: from depth 4 to a base of 2 takes two rounds. Before a
        // base is known nothing is popped, or the login page itself could go.
        if (m_baseDepth > 0 && navigatorDepth() > m_baseDepth) {
            if (QObject *nav = windowObject("Navigator")) {
                QPointer<QObject> n(nav);
                later([n] {
                    if (n)
                        QMetaObject::invokeMethod(n, "pop", Qt::DirectConnection);
                });
            }
            clean = false;
        }
        if (clean && m_backToChannel) {
            // Reached only when nothing covers the composer, which has to take the keys. The flag
            // is cleared first so that the command is typed once, and the round is marked unclean
            // to give the join time to show.
            m_backToChannel = false;
            if (!headerShows(m_channel)) {
                QString ignored;
                typeLine(QStringLiteral("/join ") + m_channel)(ignored);
                clean = false;
            }
        }
        // The time is tested only in rounds, so giving up happens at 6050 ms, in the 21st round.
        // That prints a warning, adds no failure and lets the next journey start.
        if (clean || m_elapsed > 6000) {
            if (!clean)
                say(QStringLiteral("AVISO %1: la ventana no quedó limpia").arg(m_current.name));
            m_phase = Phase::Idle;
        }
    }

    void finish()
    {
        m_phase = Phase::Finished;
        // The timer and the watchdog stop before the client is closed, so the time spent on
        // quitting is not reported as a stall.
        m_timer.stop();
        m_watchdog.disarm();
        say(QStringLiteral("VIGILANTE bloqueo más largo %1 ms (%2)").arg(m_watchdog.longestMs()).arg(m_watchdog.longestWhere()));
        for (const QString &stall : m_watchdog.stalls())
            say(QStringLiteral("VIGILANTE BLOQUEO ") + stall);
        say(QStringLiteral("FIN %1 fallos").arg(m_failures));
        // "Salir" ends the run as a user would.
        QTimer::singleShot(0, this, [] {
            if (QToolButton *button = mainMenuButton())
                QMetaObject::invokeMethod(button, &QToolButton::showMenu, Qt::QueuedConnection);
        });
        // The journey timer has stopped, so a second one polls for the two stages of leaving: the
        // "exit" action in the open menu, then the button in the confirmation dialog.
        auto *quit = new QTimer(this);
        quit->setInterval(100);
        connect(quit, &QTimer::timeout, this, [quit] {
            if (QMenu *menu = openMenu()) {
                for (QAction *a : menu->actions())
                    if (a->objectName() == u"exit") {
                        // The menu is closed before the action is triggered, so its loop can end
                        // and the confirmation does not open underneath it.
                        menu->close();
                        trigger(a);
                        return;
                    }
            }
            if (auto *dialog = visible<QDialog>(QStringLiteral("quitConfirmation")))
                for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
                    if (b->text() == u"Salir") {
                        // Stopped before the press, or the next poll could press the button again
                        // while the dialog is closing.
                        quit->stop();
                        click(b);
                        return;
                    }
        });
        quit->start();
    }

    Watchdog m_watchdog;
    QTimer m_timer;
    QList<Journey> m_queue;
    Journey m_current;
    Phase m_phase = Phase::Idle;
    // Index into m_current.steps of the step to run next.
    int m_step = 0;
    int m_ticks = 0;
    int m_shot = 0;
    // Milliseconds in the current phase, counted in ticks. A phase change that starts a new wait
    // sets it to 0, on which the round arithmetic of cleanup() depends.
    int m_elapsed = 0;
    int m_failures = 0;
    // Depth of the chat screen, or 0 until the first journey has passed.
    int m_baseDepth = 0;
    int m_depthBefore = 0;
    int m_waitedOnLogin = 0;
    int m_waitedOnPeer = 0;
    bool m_announcedWait = false;
    bool m_backToChannel = false;
    // The sets below are snapshots of addresses, used for membership tests only; nothing is called
    // through them.
    QSet<QWidget *> m_before;
    QSet<QWidget *> m_beforeWindows;
    // Dialogs that have been sent Escape in the current journey.
    QSet<QWidget *> m_closing;
    QString m_openedBefore;
    QString m_clipboardBefore;
    QString m_toolTexts;
    QSet<QMenu *> m_beforeMenus;
    QFont m_composerFont;
    // The description found by waitEffect(), kept for the "OK" line that linger() prints later.
    QString m_effect;
    QString m_nick, m_channel, m_peer;
};

} // namespace

// Entry point for Qt's plugin loader. Both arguments of create() are ignored. The new driver has
// no parent, so it belongs to the caller, and its constructor starts the timer: the first journey
// begins once the event loop runs.
class JourneyDriverPlugin final : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "journey_driver.json")
public:
    QObject *create(const QString &, const QString &) override { return new JourneyDriver; }
};

#include "JourneyDriverPlugin.moc"
