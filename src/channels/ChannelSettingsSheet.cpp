/*
 * Builds the channel's settings sheet and the free-form modes dialog, and carries out what is
 * picked in them. openChannelSettings works out the user's standing from the channel record and
 * the own nick, and the sheet's constructor turns that standing into a set of entries. A click
 * leaves the sheet as the chosen signal; the handler closes the sheet first and then runs the
 * action. The modes dialog likewise just emits its text, and showChannelModesDialog sends it and
 * waits a short while for a refusal.
 */
#include "channels/ChannelSettingsSheet.h"

#include "channels/ChannelRowViews.h"
#include "screens/chat/ChannelScreenHooks.h"
#include "core/Clock.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ScreenHost.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenServices.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/HistoryDeletion.h"
#include "settings/ThemeNotifier.h"
#include "store/ChatHistory.h"
#include "store/MessagesNotifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Makes a button whose icon, title and subtitle are child labels in a layout, as a QPushButton's
// own text has one font. The caller connects clicked.
QPushButton *entry(QWidget *parent, const QString &icon, const QString &title, const QString &subtitle)
{
    auto *b = new QPushButton(parent);
    // The button itself has no text, so a screen reader gets the title from here.
    b->setAccessibleName(title);
    b->setAutoDefault(false);
    auto *row = new QHBoxLayout(b);
    row->setContentsMargins(12, 6, 12, 6);
    auto *glyph = new QLabel(icon, b);
    glyph->setFixedWidth(28);
    row->addWidget(glyph);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *t = new QLabel(title, b);
    QFont f = t->font();
    f.setBold(true);
    t->setFont(f);
    auto *s = new QLabel(subtitle, b);
    s->setObjectName(QStringLiteral("secondary"));
    texts->addWidget(t);
    texts->addWidget(s);
    row->addLayout(texts, 1);
    // Without this the labels would take the mouse events and a click on the text would not reach
    // the button.
    for (QLabel *l : {glyph, t, s})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A QPushButton takes its size hint from its own text and icon, both empty here, not from the
    // layout inside it. Without a minimum height the two text lines would be squeezed.
    b->setMinimumHeight(row->sizeHint().height());
    return b;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setObjectName(QStringLiteral("secondary"));
    return line;
}

} // namespace

// The standing is read once, here: a sheet already open keeps its entries when the user's role
// changes.
ChannelSettingsSheet::ChannelSettingsSheet(const QString &channel, ChannelStanding standing, const AppTheme &theme,
                                           QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("channelSheet"));
    styleChannelDialog(this, theme);
    // setStyleSheet replaces the whole text, so the corner rule is appended to what
    // styleChannelDialog left.
    setStyleSheet(styleSheet() + QStringLiteral("QFrame#channelSheet { border-top-left-radius: 16px; border-top-right-radius: 16px; }"));
    auto *layout = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(QStringLiteral("⚙"), this);
    QFont big = icon->font();
    big.setPointSize(18);
    icon->setFont(big);
    header->addWidget(icon);
    auto *titles = new QVBoxLayout;
    auto *title = channelDialogTitle(QStringLiteral("Configuración del Canal"), this, 13);
    titles->addWidget(title);
    auto *name = new QLabel(channel, this);
    name->setObjectName(QStringLiteral("secondary"));
    // Plain text keeps a channel name that looks like markup from being rendered as such.
    name->setTextFormat(Qt::PlainText);
    titles->addWidget(name);
    header->addLayout(titles, 1);
    layout->addLayout(header);

    // The one place an entry is added, so that the list, the button map, the signal and the layout
    // stay in step. entries() therefore has the order seen on screen: with canModerate but not
    // canSetTopic it is Modes, History, Gift; with neither, History, Gift.
    auto add = [&](Entry which, QPushButton *button) {
        m_entries << which;
        m_buttons.insert(int(which), button);
        connect(button, &QPushButton::clicked, this, [this, which] { Q_EMIT chosen(which); });
        layout->addWidget(button);
    };
    if (standing.canSetTopic)
        add(Entry::Topic, entry(this, QStringLiteral("✏"), QStringLiteral("Cambiar Topic"), QStringLiteral("Modificar el topic del canal")));
    if (standing.canModerate) {
        layout->addWidget(divider(this));
        auto *section = new QLabel(QStringLiteral("🛡 Opciones de Moderación"), this);
        section->setObjectName(QStringLiteral("moderationSection"));
        section->setFont(title->font());
        layout->addWidget(section);
        add(Entry::Modes, entry(this, QStringLiteral("🎛"), QStringLiteral("Modos del Canal"),
                                QStringLiteral("Cambiar modos del canal (ej: +n, +t, +s)")));
    }
    // The entries from here on do not depend on the standing.
    layout->addWidget(divider(this));
    add(Entry::History, entry(this, QStringLiteral("🧹"), QStringLiteral("Borrar Historial del Canal"),
                              QStringLiteral("Eliminar todos los mensajes guardados de este canal")));
    add(Entry::Gift, entry(this, QStringLiteral("🎁"), QStringLiteral("Enviar Regalo al Canal"),
                           QStringLiteral("Enviar un regalo virtual a todos los usuarios del canal")));
}

// Null for an entry the standing left out.
QPushButton *ChannelSettingsSheet::entryButton(Entry which) const { return m_buttons.value(int(which)); }

// Collects a mode text and emits it through applied; it sends nothing itself and does not check
// the letters or signs.
ChannelModesDialog::ChannelModesDialog(const QString &channel, const AppTheme &theme, QWidget *parent)
    : QDialog(parent), m_field(new QLineEdit(this)), m_apply(new QPushButton(QStringLiteral("Aplicar"), this))
{
    setObjectName(QStringLiteral("channelModesDialog"));
    setWindowTitle(QStringLiteral("Modos del Canal"));
    styleChannelDialog(this, theme);
    auto *layout = new QVBoxLayout(this);
    auto *title = channelDialogTitle(QStringLiteral("Modos del Canal"), this, 13);
    layout->addWidget(title);
    auto *name = new QLabel(QStringLiteral("Canal: ") + channel, this);
    name->setTextFormat(Qt::PlainText);
    layout->addWidget(name);
    layout->addWidget(new QLabel(QStringLiteral("Modos (ej: +n, +t, +s, -i)"), this));
    m_field->setObjectName(QStringLiteral("modesField"));
    m_field->setPlaceholderText(QStringLiteral("+n +t"));
    m_field->setMinimumWidth(320);
    layout->addWidget(m_field);
    auto *help = new QLabel(QStringLiteral("Ejemplos:\n+n (no mensajes externos)\n+t (topic solo para ops)\n+s (canal secreto)\n+i (invite only)"), this);
    help->setObjectName(QStringLiteral("secondary"));
    QFont it = help->font();
    it.setItalic(true);
    help->setFont(it);
    layout->addWidget(help);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    m_apply->setObjectName(QStringLiteral("apply"));
    // Neither button is auto-default, so Enter in the field does not press one of them and modes
    // go out on a deliberate click.
    m_apply->setAutoDefault(false);
    QFont applyFont = m_apply->font();
    applyFont.setBold(true);
    m_apply->setFont(applyFont);
    buttons->addWidget(cancel);
    buttons->addWidget(m_apply);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, [this] {
        const QString text = m_field->text().trimmed();
        // Blank input leaves the dialog open and emits nothing.
        if (text.isEmpty())
            return;
        // The text is a local copy, and a dialog with WA_DeleteOnClose is deleted later through
        // the event loop, so emitting after accept() still works. The dialog is then already
        // closed when the snack bar appears.
        accept();
        Q_EMIT applied(text);
    });
}

// Returns at once: open() does not block, and the work happens in the applied handler. The dialog
// deletes itself on closing, so the returned pointer must not be kept beyond that.
ChannelModesDialog *showChannelModesDialog(ScreenHost &screen, const QString &channel)
{
    AppContainer &container = screen.state().container();
    auto *dialog = new ChannelModesDialog(channel, themeProvider(container).state(), &screen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ScreenHost> where(&screen);
    QObject::connect(dialog, &ChannelModesDialog::applied, &screen, [where, channel](const QString &modes) {
        if (!where)
            return;
        IRCService &irc = where->state().irc();
        irc.setMode(channel, modes);
        OverlayHost *host = OverlayHost::of(where);
        // The modes are sent even when there is no overlay host; just the messages are left out.
        if (host) {
            host->hideCurrentSnackBar();
            host->showSnackBar(QStringLiteral("Aplicando modos: ") + modes + QStringLiteral("..."), SnackBar::Kind::Info, 2000);
        }
        // The server's refusal of this change replaces the confirmation.
        auto connection = std::make_shared<QMetaObject::Connection>();
        const QString key = normalizeChannelName(channel);
        QPointer<OverlayHost> overlay(host);
        *connection = irc.addListener(&IRCService::channelChangeRefused, where.data(),
                                      [connection, key, overlay](const QString &refused, const QString &text) {
            // The signal's channel is compared with the normalised name, so refusals for other
            // channels leave the listener waiting.
            if (refused != key)
                return;
            // One refusal is enough; a later one for the same channel is not shown by this
            // listener.
            QObject::disconnect(*connection);
            if (overlay) {
                overlay->hideCurrentSnackBar();
                overlay->showSnackBar(text, SnackBar::Kind::Error, 4000);
            }
        });
        // Ends the wait after five seconds, so that a refusal of some later change is not taken
        // for this one. If the listener has already disconnected itself, the second disconnect has
        // no effect.
        irc.clock().singleShot(5000, where.data(), [connection] { QObject::disconnect(*connection); });
    });
    dialog->open();
    return dialog;
}

// Returns null, with nothing shown, when the channel has no record, the own nick is unset or
// empty, or the screen has no overlay host.
ChannelSettingsSheet *openChannelSettings(ScreenHost &screen, const QString &channel)
{
    ChatScreenState &state = screen.state();
    AppContainer &container = state.container();
    const QHash<QString, IrcChannel> &states = channelStatesProvider(container).state();
    // The map is searched ignoring case, so a name typed in another case still finds its record.
    const QString key = channelMapKey(states.keys(), channel);
    const auto record = states.constFind(key);
    if (record == states.constEnd())
        return nullptr;
    const std::optional<QString> nick = sessionNickProvider(container).state();
    if (!nick || nick->isEmpty())
        return nullptr;
    const ChannelStanding standing = channelStanding(record->prefixOf(*nick), *record->modeTable, state.irc().isIrcOperator());
    OverlayHost *host = OverlayHost::of(&screen);
    // Checked before the sheet is made: it is created without a parent, and returning after that
    // would leak it.
    if (!host)
        return nullptr;
    auto *sheet = new ChannelSettingsSheet(channel, standing, themeProvider(container).state());
    QPointer<ScreenHost> where(&screen);
    QObject::connect(sheet, &ChannelSettingsSheet::chosen, &screen, [where, channel](ChannelSettingsSheet::Entry entry) {
        if (!where)
            return;
        // Closing comes first so that the dialog or panel opened below does not have the sheet in
        // its way.
        if (OverlayHost *h = OverlayHost::of(where))
            h->closeBottomSheet();
        ScreenHost &s = *where;
        AppContainer &c = s.state().container();
        ChannelScreenHooks &hooks = channelScreenHooksProvider(c);
        switch (entry) {
        case ChannelSettingsSheet::Entry::Topic:
            // The hook is optional; when unset, the user gets a notice in place of the dialog.
            if (hooks.showChangeTopicDialog)
                hooks.showChangeTopicDialog(s, channel);
            else
                ChatScreenServices::notAvailable(&s, QStringLiteral("Cambiar Topic"));
            break;
        case ChannelSettingsSheet::Entry::Modes:
            showChannelModesDialog(s, channel);
            break;
        case ChannelSettingsSheet::Entry::History: {
            // One HistoryDeletion per screen is made on first use and found again by its object
            // name. It is a child of the screen and goes with it.
            auto *deletion = s.findChild<HistoryDeletion *>(QStringLiteral("channelHistoryDeletion"));
            if (!deletion) {
                deletion = new HistoryDeletion(messagesNotifierProvider(c), chatHistoryProvider(c), &s);
                deletion->setObjectName(QStringLiteral("channelHistoryDeletion"));
            }
            deletion->confirmClearChannelHistory(channel, &s);
            break;
        }
        case ChannelSettingsSheet::Entry::Gift: {
            // The recipient is set before the panel opens, so a nick chosen for an earlier gift
            // does not carry over to a gift for the channel.
            if (hooks.setGiftRecipient)
                hooks.setGiftRecipient(s, QString());
            s.state().showPickerPanel(PickerPanel::Gift);
            break;
        }
        }
    });
    host->showBottomSheet(sheet);
    return sheet;
}
