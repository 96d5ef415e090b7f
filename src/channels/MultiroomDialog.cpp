/*
 * Builds the dialog that collects a room name, a privacy choice, a key and a list of invitees, and
 * turns them into a MultiroomRequest. The invitee list is the shared state: result clicks, label
 * clicks, check boxes and the typed nick change m_invitees and then call rebuild(), which redraws
 * the widgets from it. The network search belongs to the dialog and stops with it, while the
 * creation starts in the create hook and can outlive the window. openNewMultiroom wires those
 * hooks to a chat screen and its session.
 */
#include "channels/MultiroomDialog.h"

#include "channels/UserListRules.h"
#include "commands/DialogStyle.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatCommandHost.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "settings/ThemeNotifier.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kMaxWidth = 460;

} // namespace

// The title keeps the label's own font and only adds weight and `grow` points, so it follows the
// inherited font size.
QLabel *boldTitle(const QString &text, QWidget *parent, qreal grow)
{
    auto *title = new QLabel(text, parent);
    title->setTextFormat(Qt::PlainText);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() + grow);
    title->setFont(f);
    return title;
}

// A QLineEdit action shows an icon, not text, so the glyph is painted onto a transparent pixmap;
// 22 px in a 32 px square leaves room around it.
QIcon glyphIcon(const QString &glyph)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    QFont f = p.font();
    f.setPixelSize(22);
    p.setFont(f);
    p.drawText(pixmap.rect(), Qt::AlignCenter, glyph);
    return QIcon(pixmap);
}

NewMultiroomDialog::NewMultiroomDialog(IRCService &irc, Clock &clock, const QString &ownNick,
                                       const QStringList &channelUsers, const AppTheme &theme, Hooks hooks,
                                       QWidget *parent)
    : QDialog(parent), m_clock(clock), m_ownNick(ownNick), m_theme(theme), m_hooks(std::move(hooks)),
      m_search(new MultiroomNetworkSearch(irc, clock, this))
{
    // The own nick is left out here, in any letter case, so the check boxes, the channel count and
    // the all-users button need no further test for it.
    for (const QString &u : channelUsers)
        if (u.compare(ownNick, Qt::CaseInsensitive) != 0)
            m_channelUsers.append(u);
    setObjectName(QStringLiteral("newMultiroomDialog"));
    setWindowTitle(QStringLiteral("Nueva multisala"));
    setModal(true);
    styleCommandDialog(this, theme);
    setMaximumWidth(kMaxWidth + 48);
    auto *layout = new QVBoxLayout(this);

    auto *titleRow = new QHBoxLayout;
    auto *icon = new QLabel(QStringLiteral("👥"), this);
    titleRow->addWidget(icon);
    auto *titles = new QVBoxLayout;
    titles->addWidget(boldTitle(QStringLiteral("Nueva multisala"), this));
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("multiroomInviteeCount"));
    titles->addWidget(m_count);
    titleRow->addLayout(titles, 1);
    layout->addLayout(titleRow);

    m_name = new QLineEdit(defaultMultiroomName(ownNick, clock), this);
    m_name->setObjectName(QStringLiteral("multiroomName"));
    m_name->setPlaceholderText(QStringLiteral("Nombre de la sala"));
    m_name->addAction(new QAction(glyphIcon(QStringLiteral("🏷")), QString(), m_name), QLineEdit::LeadingPosition);
    layout->addWidget(m_name);

    m_private = new QCheckBox(QStringLiteral("Multisala privada"), this);
    m_private->setObjectName(QStringLiteral("multiroomPrivate"));
    m_private->setChecked(true);
    QPalette switchPalette = m_private->palette();
    switchPalette.setColor(QPalette::WindowText, toQColor(theme.textPrimary));
    m_private->setPalette(switchPalette);
    layout->addWidget(m_private);
    m_privateHint = new QLabel(this);
    m_privateHint->setObjectName(QStringLiteral("multiroomPrivateHint"));
    layout->addWidget(m_privateHint);

    m_keyRow = new QWidget(this);
    auto *keyLayout = new QHBoxLayout(m_keyRow);
    keyLayout->setContentsMargins(0, 0, 0, 0);
    m_key = new QLineEdit(m_keyRow);
    m_key->setObjectName(QStringLiteral("multiroomKey"));
    m_key->setPlaceholderText(QStringLiteral("Contraseña (vacío = aleatoria)"));
    m_key->setEchoMode(QLineEdit::Password);
    m_key->addAction(new QAction(glyphIcon(QStringLiteral("🔒")), QString(), m_key), QLineEdit::LeadingPosition);
    keyLayout->addWidget(m_key, 1);
    m_eye = new QToolButton(m_keyRow);
    m_eye->setObjectName(QStringLiteral("multiroomKeyEye"));
    m_eye->setText(QStringLiteral("👁"));
    m_eye->setToolTip(QStringLiteral("Mostrar u ocultar"));
    keyLayout->addWidget(m_eye);
    layout->addWidget(m_keyRow);

    auto *networkRow = new QHBoxLayout;
    m_network = new QLineEdit(this);
    m_network->setObjectName(QStringLiteral("multiroomNetworkNick"));
    m_network->setPlaceholderText(QStringLiteral("Invitar nick de toda la red"));
    m_network->addAction(new QAction(glyphIcon(QStringLiteral("🔎")), QString(), m_network), QLineEdit::LeadingPosition);
    networkRow->addWidget(m_network, 1);
    auto *add = new QPushButton(QStringLiteral("Añadir nick"), this);
    add->setObjectName(QStringLiteral("multiroomAddNick"));
    // A QPushButton in a dialog is auto-default, so Enter in a line edit would press one. The push
    // buttons here turn that off, which leaves Enter in the network field to addTypedInvitee
    // alone.
    add->setAutoDefault(false);
    networkRow->addWidget(add);
    auto *find = new QPushButton(QStringLiteral("Buscar en la red"), this);
    find->setObjectName(QStringLiteral("multiroomSearch"));
    find->setAutoDefault(false);
    networkRow->addWidget(find);
    layout->addLayout(networkRow);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("multiroomSearching"));
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    layout->addWidget(m_progress);
    m_results = new QListWidget(this);
    m_results->setObjectName(QStringLiteral("multiroomResults"));
    m_results->setFixedHeight(110);
    layout->addWidget(m_results);

    m_labels = new QListWidget(this);
    m_labels->setObjectName(QStringLiteral("multiroomInvitees"));
    m_labels->setFlow(QListView::LeftToRight);
    m_labels->setWrapping(true);
    m_labels->setResizeMode(QListView::Adjust);
    m_labels->setSpacing(3);
    m_labels->setFixedHeight(64);
    m_labels->setToolTip(QStringLiteral("Pulsa una etiqueta para quitarla"));
    layout->addWidget(m_labels);

    auto *allRow = new QHBoxLayout;
    m_all = new QPushButton(this);
    m_all->setObjectName(QStringLiteral("multiroomAll"));
    m_all->setFlat(true);
    m_all->setAutoDefault(false);
    allRow->addWidget(m_all);
    allRow->addStretch(1);
    m_inChannel = new QLabel(QStringLiteral("En este canal: ") + QString::number(m_channelUsers.size()), this);
    allRow->addWidget(m_inChannel);
    layout->addLayout(allRow);
    m_users = new QListWidget(this);
    m_users->setObjectName(QStringLiteral("multiroomChannelUsers"));
    m_users->setMinimumHeight(120);
    // The items are filled before itemChanged is connected, so setting their state triggers no
    // handler. Without the selectable flag a row can be checked but not highlighted.
    for (const QString &u : std::as_const(m_channelUsers)) {
        auto *item = new QListWidgetItem(u, m_users);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    layout->addWidget(m_users, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("multiroomCancel"));
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    m_create = new QPushButton(QStringLiteral("📁 Crear sala"), this);
    m_create->setObjectName(QStringLiteral("multiroomCreate"));
    m_create->setAutoDefault(false);
    m_create->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: bold; } QPushButton:disabled { color: %2; }")
                                .arg(colourName(theme.primary), colourName(theme.textSecondary)));
    buttons->addWidget(m_create);
    layout->addLayout(buttons);

    connect(m_private, &QCheckBox::toggled, this, &NewMultiroomDialog::rebuild);
    connect(m_eye, &QToolButton::clicked, this, [this] {
        m_key->setEchoMode(m_key->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
    });
    connect(m_network, &QLineEdit::returnPressed, this, &NewMultiroomDialog::addTypedInvitee);
    connect(add, &QPushButton::clicked, this, &NewMultiroomDialog::addTypedInvitee);
    connect(find, &QPushButton::clicked, this, &NewMultiroomDialog::searchNetworkForInvitees);
    connect(m_search, &MultiroomNetworkSearch::changed, this, &NewMultiroomDialog::rebuild);
    connect(m_search, &MultiroomNetworkSearch::timedOut, this, [this] { snack(kMultiroomNoAnswer, false, 4000); });
    // The nick comes from UserRole because the visible text also carries a mark and perhaps the
    // real name.
    connect(m_results, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { toggleInvitee(item->data(Qt::UserRole).toString(), true); });
    // The nick is copied out first: rebuild() clears m_labels and deletes `item`, so nothing here
    // may touch it afterwards. The nick leaves both lists, otherwise it would still show "@" when
    // invited again from the channel.
    connect(m_labels, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const QString nick = item->data(Qt::UserRole).toString();
        m_invitees.removeAll(nick);
        m_networkInvitees.removeAll(nick);
        rebuild();
    });
    connect(m_all, &QPushButton::clicked, this, &NewMultiroomDialog::toggleAllChannelUsers);
    // rebuild() sets check states itself and so emits this signal; without the flag those changes
    // would be taken for clicks and start another rebuild. A check made by the user passes and
    // updates the lists.
    connect(m_users, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (m_rebuilding)
            return;
        const QString nick = item->text();
        if (item->checkState() == Qt::Checked) {
            if (!m_invitees.contains(nick))
                m_invitees.append(nick);
        } else {
            m_invitees.removeAll(nick);
            m_networkInvitees.removeAll(nick);
        }
        rebuild();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_create, &QPushButton::clicked, this, &NewMultiroomDialog::createMultiroom);
    // However it closes, no listener or timer outlives it.
    connect(this, &QDialog::finished, m_search, &MultiroomNetworkSearch::drop);
    // The first call fills the texts and visibility that the constructor left open, and disables
    // the create button as nobody is invited yet.
    rebuild();
    resize(kMaxWidth, 620);
}

bool NewMultiroomDialog::isPrivate() const { return m_private->isChecked(); }

void NewMultiroomDialog::snack(const QString &text, bool success, int ms)
{
    if (m_hooks.snack)
        m_hooks.snack(text, success, ms);
}

// Redraws everything that depends on the invitees, the private switch or the search, and changes
// none of them. m_rebuilding stays set for the whole run, so an early return added here would
// leave the check boxes without effect.
void NewMultiroomDialog::rebuild()
{
    m_rebuilding = true;
    m_count->setText(QString::number(m_invitees.size()) + QStringLiteral(" invitados seleccionados"));
    m_privateHint->setText(isPrivate() ? QStringLiteral("Solo entran los invitados con la clave")
                                       : QStringLiteral("Pública: cualquiera puede entrar"));
    m_keyRow->setVisible(isPrivate());
    m_progress->setVisible(m_search->isSearching());
    const WhoRowList &rows = m_search->results();
    m_results->setVisible(!m_search->isSearching() && !rows.isEmpty());
    m_results->clear();
    for (const WhoRow &row : rows) {
        const QString &nick = row.nick;
        const QString real = row.realName.trimmed();
        const bool chosen = m_invitees.contains(nick);
        auto *item = new QListWidgetItem((chosen ? QStringLiteral("✅ ") : QStringLiteral("➕ ")) + nick
                                             + (real.isEmpty() ? QString() : QStringLiteral("\n") + real),
                                         m_results);
        item->setData(Qt::UserRole, nick);
        item->setToolTip(real);
    }
    m_labels->clear();
    m_labels->setVisible(!m_invitees.isEmpty());
    for (const QString &nick : std::as_const(m_invitees)) {
        auto *item = new QListWidgetItem((m_networkInvitees.contains(nick) ? QStringLiteral("@ ") : QStringLiteral("👤 "))
                                             + nick + QStringLiteral("  ✕"),
                                         m_labels);
        item->setData(Qt::UserRole, nick);
    }
    // Starts true and falls at the first channel user not invited: with ana and beto listed and
    // only ana invited it ends false, and the button offers to take everyone. An empty channel
    // list leaves it true.
    bool allIn = true;
    for (const QString &u : std::as_const(m_channelUsers))
        allIn = allIn && m_invitees.contains(u);
    m_all->setText(allIn ? QStringLiteral("Ninguno del canal") : QStringLiteral("Todos del canal"));
    for (int i = 0; i < m_users->count(); ++i) {
        QListWidgetItem *item = m_users->item(i);
        item->setCheckState(m_invitees.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
    }
    // An empty invitee list blocks public rooms as well as private ones; createMultiroom() does
    // not check it again.
    m_create->setEnabled(!m_invitees.isEmpty());
    m_rebuilding = false;
}

// A second click on a chosen nick withdraws it. m_networkInvitees only decides the mark on the
// label; the request is built from m_invitees alone.
void NewMultiroomDialog::toggleInvitee(const QString &nick, bool fromNetwork)
{
    if (m_invitees.contains(nick)) {
        m_invitees.removeAll(nick);
        m_networkInvitees.removeAll(nick);
    } else {
        m_invitees.append(nick);
        if (fromNetwork && !m_networkInvitees.contains(nick))
            m_networkInvitees.append(nick);
    }
    rebuild();
}

// The direction is decided from all users before one is changed, otherwise they would flip
// separately. With ana invited and beto not, the first press adds only beto and the second removes
// both. Invitees from outside the channel stay.
void NewMultiroomDialog::toggleAllChannelUsers()
{
    bool allIn = true;
    for (const QString &u : std::as_const(m_channelUsers))
        allIn = allIn && m_invitees.contains(u);
    for (const QString &u : std::as_const(m_channelUsers)) {
        if (allIn)
            m_invitees.removeAll(u);
        else if (!m_invitees.contains(u))
            m_invitees.append(u);
    }
    rebuild();
}

void NewMultiroomDialog::addTypedInvitee()
{
    const QString nick = m_network->text().trimmed();
    if (nick.isEmpty())
        return;
    // The own nick is refused in any letter case, and the typed text stays for correction. A nick
    // already chosen is not added twice but still clears the field.
    if (nick.compare(m_ownNick, Qt::CaseInsensitive) == 0) {
        snack(QStringLiteral("Ese eres tú"), false, 4000);
        return;
    }
    if (!m_invitees.contains(nick)) {
        m_invitees.append(nick);
        if (!m_networkInvitees.contains(nick))
            m_networkInvitees.append(nick);
    }
    m_network->clear();
    // Rows found for the earlier text go with it. clearResults() emits no signal, hence the
    // explicit rebuild().
    m_search->clearResults();
    rebuild();
}

void NewMultiroomDialog::searchNetworkForInvitees()
{
    // start() trims and lower-cases the text, and does nothing for a blank one or while a search
    // runs. Otherwise its changed() signal brings up the progress bar through rebuild(). The
    // invitees passed are those of this moment; the reply is filtered against them.
    m_search->start(m_network->text(), m_ownNick, m_invitees);
}

// The checks come before accept(), so a failed one leaves the dialog open with its input intact.
// An empty name stops without a message, while a bad key or room name shows a snack.
void NewMultiroomDialog::createMultiroom()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty())
        return;
    QString key = m_key->text().trimmed();
    if (!isValidMultiroomKey(key)) {
        snack(kMultiroomBadKey, false, 4000);
        return;
    }
    const std::optional<QString> channel = multiroomChannelFor(name, m_hooks.channelLength ? m_hooks.channelLength() : kDefaultChannelLength);
    if (!channel) {
        snack(kMultiroomBadName, false, 4000);
        return;
    }
    m_search->drop();
    // A blank key passed the check above and is replaced now, so the request carries a key even
    // for a public room, where MultiroomCreation does not send it.
    if (key.isEmpty())
        key = generateMultiroomKey();
    MultiroomRequest request{name, *channel, key, isPrivate(), m_invitees};
    // The request holds copies of the input, so it stays valid once the dialog closes. Deletion on
    // close waits for the event loop, which keeps m_hooks usable for the call below.
    accept();
    if (m_hooks.create)
        m_hooks.create(request);
}

// ---- ChatScreenState.openNewMultiroom -------------------------------------------------------------

void openNewMultiroom(ScreenHost &screen)
{
    ChatScreenState &state = screen.state();
    const std::optional<QString> current = state.currentConversation();
    if (!current || !current->startsWith(u'#')) {
        state.showSnackBar(QStringLiteral("Debes estar en un canal para crear multisala"), false, 4000);
        return;
    }
    AppContainer &container = state.container();
    const QHash<QString, IrcChannel> &records = channelStatesProvider(container).state();
    const QString lower = current->toLower();
    const IrcChannel *record = nullptr;
    // Keys may differ from the current name in letter case, so both sides are lowered: "#Sala"
    // finds a record kept as "#sala". Without a record the dialog opens with no channel users.
    for (auto it = records.constBegin(); it != records.constEnd() && !record; ++it)
        if (it.key().toLower() == lower)
            record = &it.value();
    if (!record)
        if (const auto it = records.constFind(lower); it != records.constEnd())
            record = &it.value();
    const QStringList users = record ? record->users : QStringList();
    const QString own = state.sessionNick().value_or(QString());
    // The snack, create and join callbacks can run after the screen is gone, so they hold a
    // guarded pointer and check it on each call; with a destroyed screen they do nothing.
    QPointer<ScreenHost> where(&screen);
    IRCService &irc = state.irc();
    Clock &clock = clockProvider(container);
    NewMultiroomDialog::Hooks hooks;
    hooks.snack = [where](const QString &text, bool success, int ms) {
        if (where)
            where->state().showSnackBar(text, success, ms);
    };
    // Read when the user creates the room, not when the dialog opens, so a limit announced
    // meanwhile counts. The container is captured by reference and has to outlive the dialog.
    hooks.channelLength = [&container] { return serverChannelLengthProvider(container).value(); };
    hooks.create = [where, &irc, &clock, snack = hooks.snack](const MultiroomRequest &request) {
        if (!where)
            return;
        // The screen is the parent, not the dialog: the wait for the server's answer can go on for
        // up to 10 s after the dialog has closed. The command host is looked up only when the join
        // runs, as it may be null.
        MultiroomCreation::start(
            irc, clock, request,
            [where](const QString &name) {
                if (where && where->state().commandHost())
                    where->state().commandHost()->commands().joinChannelFromUi(name);
            },
            snack, where.data());
    };
    auto *dialog = new NewMultiroomDialog(irc, clock, own, users, themeProvider(container).state(), std::move(hooks), &screen);
    // open() returns at once, so the dialog lives on the heap with the screen as parent and is
    // deleted when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}
