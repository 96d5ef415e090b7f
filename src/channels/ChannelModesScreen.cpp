/*
 * Lets the user view and change a channel's modes through a row of switches. A click never sets a
 * switch for good: rebuild() redraws it from the channel states notifier, and onModeToggled()
 * sends the request, directly or after a ChannelValueDialog has asked for the key or limit. When
 * the notifier changes, rebuild() runs again and the switches follow. Refusals reported by the IRC
 * service for this channel appear as error snack bars.
 */
#include "channels/ChannelModesScreen.h"

#include "channels/ChannelRowViews.h"
#include "channels/ChannelRules.h"
#include "core/AppContainer.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "settings/ThemeNotifier.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A refusal stays twice as long as a confirmation.
constexpr int kConfirmMs = 2000;
constexpr int kRefusalMs = 4000;

void snack(QWidget *where, const QString &text, SnackBar::Kind kind, int ms)
{
    // Without an overlay host around the widget the message is dropped silently.
    if (OverlayHost *host = OverlayHost::of(where)) {
        // Each answer replaces the one before it (a refusal, its confirmation).
        host->hideCurrentSnackBar();
        host->showSnackBar(text, kind, ms);
    }
}
} // namespace

// The kind picks the texts, the object name and the input hint; the layout is shared. The digits
// hint only advises on-screen keyboards and rejects nothing, so a typed "abc" still reaches
// applyLimit(), where parseChannelLimit() decides.
ChannelValueDialog::ChannelValueDialog(Kind kind, const AppTheme &theme, QWidget *parent)
    : QDialog(parent), m_kind(kind), m_field(new QLineEdit(this))
{
    const bool limit = kind == Kind::Limit;
    setObjectName(limit ? QStringLiteral("channelLimitDialog") : QStringLiteral("channelKeyDialog"));
    setWindowTitle(limit ? QStringLiteral("Establecer límite de usuarios") : QStringLiteral("Establecer clave del canal"));
    styleChannelDialog(this, theme);
    auto *layout = new QVBoxLayout(this);
    auto *title = channelDialogTitle(windowTitle(), this, 13);
    layout->addWidget(title);
    layout->addWidget(new QLabel(limit ? QStringLiteral("Máximo de usuarios simultáneos")
                                       : QStringLiteral("Escribe la clave (dejar vacío para cancelar)"), this));
    m_field->setMinimumWidth(300);
    if (limit)
        m_field->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(m_field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *ok = new QPushButton(QStringLiteral("Aceptar"), this);
    ok->setObjectName(QStringLiteral("accept"));
    // QDialog lets Enter press an auto-default button. With that off on both buttons, Enter in the
    // field does just one thing: acceptField() through returnPressed.
    cancel->setAutoDefault(false);
    ok->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, [this] { acceptField(false); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { acceptField(true); });
    m_field->setFocus();
}

void ChannelValueDialog::acceptField(bool fromEnter)
{
    Q_UNUSED(fromEnter);
    // Both ways trim: a key typed with a trailing blank is the key without it.
    const QString value = m_field->text().trimmed();
    // Closing comes first, so whatever the receiver shows appears with this dialog already gone.
    // Emitting afterwards still works under WA_DeleteOnClose, because Qt defers that deletion to
    // the event loop.
    accept();
    Q_EMIT valueChosen(value);
}

ChannelModesScreen::ChannelModesScreen(AppContainer &container, const QString &channel, QWidget *parent)
    : QDialog(parent), m_container(container), m_irc(ircServiceProvider(container)), m_channel(channel),
      m_theme(themeProvider(container).state())
{
    setObjectName(QStringLiteral("channelModesScreen"));
    setWindowTitle(QStringLiteral("Modos del canal"));
    styleChannelDialog(this, m_theme);
    auto *layout = new QVBoxLayout(this);
    auto *title = channelDialogTitle(QStringLiteral("🛡 Modos del canal"), this, 14);
    layout->addWidget(title);

    auto *line = new QHBoxLayout;
    auto *name = new QLabel(channel, this);
    name->setTextFormat(Qt::PlainText);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    line->addWidget(name);
    m_modes = new QLabel(this);
    m_modes->setObjectName(QStringLiteral("modesText"));
    m_modes->setFont(bold);
    line->addWidget(m_modes, 1);
    auto *reload = new QToolButton(this);
    reload->setObjectName(QStringLiteral("reloadModes"));
    reload->setText(QStringLiteral("⟳"));
    reload->setToolTip(QStringLiteral("Recargar modos"));
    connect(reload, &QToolButton::clicked, this, [this] { m_irc.requestChannelModes(m_channel); });
    line->addWidget(reload);
    layout->addLayout(line);

    for (const ChannelModeEntry &entry : channelModeTable()) {
        auto *row = new QWidget(this);
        row->setToolTip(entry.description);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        auto *label = new QLabel(entry.icon + QStringLiteral("  ") + entry.label, row);
        h->addWidget(label, 1);
        auto *badge = new QLabel(QStringLiteral("+") + entry.letter, row);
        badge->setObjectName(QStringLiteral("secondary"));
        h->addWidget(badge);
        auto *sw = new QCheckBox(row);
        sw->setObjectName(QStringLiteral("mode_") + entry.letter);
        sw->setToolTip(entry.description);
        h->addWidget(sw);
        // Copied out because the handler runs long after the loop's entry has gone out of scope.
        const QChar letter = entry.letter;
        // Uses clicked rather than toggled, so setChecked() in rebuild() can't come back here as a
        // user action. `on` keeps the state the user asked for even after rebuild() has put the
        // box back: clicking a mode that is off restores it to off and then requests on.
        connect(sw, &QCheckBox::clicked, this, [this, letter](bool on) {
            // The switch shows the record, not the click: it moves with the server's MODE.
            rebuild();
            onModeToggled(letter, on);
        });
        m_switches.insert(letter, sw);
        layout->addWidget(row);
    }
    auto *note = new QLabel(QStringLiteral("Los cambios se aplican de inmediato."), this);
    note->setObjectName(QStringLiteral("secondary"));
    QFont it = note->font();
    it.setItalic(true);
    note->setFont(it);
    layout->addWidget(note);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Keeps 420 pixels for the content whatever margins the style sets; margins of 10 on each side
    // give a width of 440.
    setFixedWidth(420 + layout->contentsMargins().left() + layout->contentsMargins().right());

    ChannelStatesNotifier &states = channelStatesProvider(container);
    // Both connections are kept in m_connections so the destructor can cut them by hand.
    m_connections << connect(&states, &NotifierBase::changed, this, &ChannelModesScreen::rebuild);
    // The refusal listener compares against the normalized name, so refusals for other channels
    // are ignored here.
    const QString key = normalizeChannelName(channel);
    m_connections << m_irc.addListener(&IRCService::channelChangeRefused, this, [this, key](const QString &where, const QString &text) {
        if (where == key)
            snack(this, text, SnackBar::Kind::Error, kRefusalMs);
    });
    // Draws what is already known at once, then asks the server for the current modes; a later
    // notifier change redraws the screen.
    rebuild();
    m_irc.requestChannelModes(channel);
}

ChannelModesScreen::~ChannelModesScreen()
{
    // Cut here, while the members still exist. QObject would drop the connections only in its own
    // destructor, after m_switches is gone, and a change in between could run rebuild() on a
    // half-destroyed screen.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
}

QString ChannelModesScreen::modesText() const { return m_modes->text(); }

// A channel absent from the states counts as having no modes: the text says so and the switches go
// off.
void ChannelModesScreen::rebuild()
{
    const QHash<QString, IrcChannel> &states = channelStatesProvider(m_container).state();
    const auto it = states.constFind(normalizeChannelName(m_channel));
    const QSet<QString> modes = it == states.constEnd() ? QSet<QString>() : it->modes;
    const QString text = formatChannelModes(modes);
    m_modes->setText(text.isEmpty() ? QStringLiteral("Sin modos especiales") : text);
    // The hash is keyed by QChar while the record holds strings, hence the conversion on lookup.
    for (auto s = m_switches.constBegin(); s != m_switches.constEnd(); ++s) {
        const QSignalBlocker block(*s);
        (*s)->setChecked(modes.contains(QString(s.key())));
    }
}

// Shown as soon as a request has been sent, not when the server agrees. If a refusal arrives
// later, its snack bar replaces this one.
void ChannelModesScreen::confirm(const QString &text) { snack(this, text, SnackBar::Kind::Success, kConfirmMs); }

// Setting k or l needs a value, so those two open a dialog and send nothing yet; cancelling it
// leaves the channel as it was. Removing them needs none and goes out at once, as an empty
// optional.
void ChannelModesScreen::onModeToggled(QChar letter, bool on)
{
    if (letter == u'k' && on) {
        // m_pending is a QPointer, so it turns null by itself once the closed dialog is deleted.
        m_pending = new ChannelValueDialog(ChannelValueDialog::Kind::Key, m_theme, this);
        m_pending->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_pending, &ChannelValueDialog::valueChosen, this, &ChannelModesScreen::applyKey);
        m_pending->open();
        return;
    }
    if (letter == u'k') {
        m_irc.setChannelKey(m_channel, std::nullopt);
        confirm(QStringLiteral("Clave eliminada"));
        return;
    }
    if (letter == u'l' && on) {
        m_pending = new ChannelValueDialog(ChannelValueDialog::Kind::Limit, m_theme, this);
        m_pending->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_pending, &ChannelValueDialog::valueChosen, this, &ChannelModesScreen::applyLimit);
        m_pending->open();
        return;
    }
    if (letter == u'l') {
        m_irc.setChannelLimit(m_channel, std::nullopt);
        confirm(QStringLiteral("Límite eliminado"));
        return;
    }
    // Flags get no confirmation text: the switch moving is the sign that the change was recorded.
    m_irc.setChannelModeFlag(m_channel, letter, on);
}

void ChannelModesScreen::applyLimit(const QString &text)
{
    // Text that doesn't parse is dropped without a message, as is a value arriving after the
    // screen was hidden. "50" is sent as 50 and confirmed as "Límite fijado a 50".
    const std::optional<int> limit = parseChannelLimit(text);
    if (!limit || !isVisible())
        return;
    m_irc.setChannelLimit(m_channel, *limit);
    // Below 1 the limit goes: say so rather than "fijado a 0".
    confirm(*limit >= 1 ? QStringLiteral("Límite fijado a ") + QString::number(*limit) : QStringLiteral("Límite eliminado"));
}

void ChannelModesScreen::applyKey(const QString &key)
{
    // Empty means cancel, as the dialog's label tells the user, so it never removes the key;
    // switching k off does that.
    if (key.isEmpty() || !isVisible())
        return;
    // An invalid key is reported locally and not sent. The value dialog has already closed by now,
    // so another try starts from the switch.
    if (!isValidChannelKey(key)) {
        snack(this, invalidChannelKeyText, SnackBar::Kind::Error, kRefusalMs);
        return;
    }
    m_irc.setChannelKey(m_channel, key);
    confirm(QStringLiteral("Clave establecida"));
}

ChannelModesScreen *showChannelModesScreen(AppContainer &container, const QString &channel, QWidget *parent)
{
    auto *screen = new ChannelModesScreen(container, channel, parent);
    // The screen belongs to itself once opened: closing it deletes it, so callers must not keep
    // the returned pointer beyond that.
    screen->setAttribute(Qt::WA_DeleteOnClose);
    screen->open();
    return screen;
}
