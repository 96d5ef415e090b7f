#include "screens/chat/ChatScreen.h"
#include "screens/chat/PanelColours.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/ui/Labels.h"
#include "core/ui/Navigator.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenServices.h"
#include "screens/chat/ChatScreenSlots.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ChatScreenWidgets.h"
#include "screens/chat/ChatStandIns.h"
#include "settings/ChatFeatureSwitches.h"
#include "settings/SmallPreferences.h"
#include "settings/ThemeNotifier.h"
#include "store/MessagesNotifier.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// fromRgba keeps the alpha byte, which the plain QColor(QRgb) constructor would discard. Note that
// name() without a format leaves the alpha out again.
QColor colourOf(Argb argb) { return QColor::fromRgba(argb); }

// Moves the background 8% towards black on light themes and towards white on dark ones, so the
// panels stand apart from the chat. White gives 1.0 * 0.92 = 0.92 per channel, about #ebebeb;
// black gives 0.08, about #141414.
QColor panelBackgroundColour(const AppTheme &theme)
{
    const QColor bg = colourOf(theme.background);
    // The same 0.5 luminance limit decides the dark flag of the resize handles in buildFull() and
    // restyle(); change them together or the handles and panels will disagree about the theme.
    const bool light = relativeLuminance(theme.background) >= 0.5;
    const QColor towards = light ? QColor(Qt::black) : QColor(Qt::white);
    return QColor::fromRgbF(bg.redF() * 0.92 + towards.redF() * 0.08, bg.greenF() * 0.92 + towards.greenF() * 0.08,
                            bg.blueF() * 0.92 + towards.blueF() * 0.08);
}

QString headerStyle(const AppTheme &theme)
{
    // These declarations have no selector, so Qt also applies them to the header's children. That
    // is why the header labels and buttons set a transparent background: otherwise each would
    // paint its own copy of the gradient.
    return QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2);")
        .arg(colourOf(theme.primary).name(), colourOf(theme.secondary).name());
}

TextLook headerLook(int px, const QColor &colour)
{
    return {.px = px, .bold = true, .sheet = QStringLiteral("color: %1; background: transparent;").arg(colour.name())};
}

QString onPrimaryLabelSheet(const AppTheme &theme)
{
    // Picks a text colour readable on the primary colour, where the header gradient starts.
    return QStringLiteral("color: %1; background: transparent;").arg(colourOf(contrastingTextColor(theme.primary)).name());
}

QString onPrimaryButtonSheet(const AppTheme &theme)
{
    return QStringLiteral("QToolButton { color: %1; border: none; background: transparent; font-size: 15px; }")
        .arg(colourOf(contrastingTextColor(theme.primary)).name());
}

// The sheet set here is a starting look. Callers pass the button on to themed(), which replaces it
// with one that follows theme changes.
QToolButton *headerButton(const QString &name, const QString &glyph, const QString &tip, const QColor &colour,
                          QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(glyph);
    b->setToolTip(tip);
    b->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; font-size: 15px; }")
                         .arg(colour.name()));
    return b;
}

// A two-button confirmation; answers once, however it closes.
void confirm(QWidget *parent, const QString &name, const QString &title, const QString &text, const QString &yes,
             std::function<void(bool)> answer)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto *layout = new QVBoxLayout(dialog);
    auto *heading = new QLabel(title, dialog);
    QFont hf = heading->font();
    hf.setBold(true);
    hf.setPixelSize(17);
    heading->setFont(hf);
    layout->addWidget(heading);
    auto *body = new QLabel(text, dialog);
    body->setWordWrap(true);
    layout->addWidget(body);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton *ok = buttons->addButton(yes, QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("confirmButton"));
    ok->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #F44336; border-radius: 4px; padding: 6px 14px; }"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // finished arrives for a button, Escape or the window's close box alike, so this single
    // connection covers every way out. Anything but Accepted counts as no.
    QObject::connect(dialog, &QDialog::finished, dialog, [answer](int result) { answer(result == QDialog::Accepted); });
    // Opens window-modal and returns at once, so the answer comes later from the event loop.
    // Whatever the callback captures must still be valid then.
    dialog->open();
}
} // namespace

// Gives code outside this file the same shade as the side panels.
QColor chatPanelBackground(const AppTheme &theme) { return panelBackgroundColour(theme); }

// The order matters: the state must exist before the faces, which are built around it, and the
// faces before the first updateFace() and updatePanels(), which use their widgets without null
// checks.
ChatScreen::ChatScreen(AppContainer &container, QWidget *parent)
    : ScreenHost(container, parent)
{
    // The state gets this screen as its host and as its QObject parent, so it is deleted with the
    // screen; the destructor disposes of it earlier.
    m_state = new ChatScreenState(container, *this, this);
    setObjectName(QStringLiteral("chatScreen"));
    // The unscaled size, taken before applyTextScale() changes the font. QFontInfo is used because
    // font().pixelSize() is -1 when the font was set in points.
    m_baseFontPx = QFontInfo(font()).pixelSize();
    buildFaces();
    // Runs before the connections below, so signals emitted while the state starts up do not reach
    // these handlers. The direct update calls at the end of the constructor make up for that.
    m_state->initState();
    connect(m_state, &ChatScreenState::connectionChanged, this, &ChatScreen::updateFace);
    connect(m_state, &ChatScreenState::messagesChanged, this, &ChatScreen::updateFace);
    // A new conversation can change the face and also whether there is a user list to show, so
    // both are refreshed.
    connect(m_state, &ChatScreenState::conversationChanged, this, [this] {
        updateFace();
        updatePanels();
    });
    connect(m_state, &ChatScreenState::panelsChanged, this, &ChatScreen::updatePanels);
    connect(&textScaleLevelProvider(container), &NotifierBase::changed, this, &ChatScreen::applyTextScale);
    connect(&themeProvider(container), &NotifierBase::changed, this, &ChatScreen::restyle);
    bindShortcuts();
    updateFace();
    updatePanels();
    applyTextScale();
}

// Disposes of the state while this object is still a whole ChatScreen. Left to the QObject child
// clean-up, the state would go after this class's members had already been destroyed.
ChatScreen::~ChatScreen() { m_state->dispose(); }

// Styles the widget now and remembers how, so restyle() can repeat it. The function must work from
// the theme it is given; a colour captured from outside would stay at the old theme.
void ChatScreen::themed(QWidget *widget, std::function<QString(const AppTheme &)> sheet)
{
    widget->setStyleSheet(sheet(themeProvider(m_container).state()));
    // Held weakly because a widget may be deleted before the screen; restyle() skips entries whose
    // widget is gone. The sheet is moved from here, so it has to be applied first.
    m_themedSheets.append({QPointer<QWidget>(widget), std::move(sheet)});
}

void ChatScreen::restyle()
{
    const AppTheme theme = themeProvider(m_container).state();
    // as_const keeps the loop from detaching the Qt list, which would copy it if it were shared.
    for (const auto &[widget, sheet] : std::as_const(m_themedSheets)) {
        if (widget)
            widget->setStyleSheet(sheet(theme));
    }
    // The resize handles take a dark flag instead of a style sheet, so they are updated separately
    // from the list above.
    const bool dark = relativeLuminance(theme.background) < 0.5;
    if (m_channelHandle)
        m_channelHandle->setDarkTheme(dark);
    if (m_userHandle)
        m_userHandle->setDarkTheme(dark);
}

// Creates the connecting and full faces up front. The login face is added by updateFace() the
// first time it is needed.
void ChatScreen::buildFaces()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_faces = new QStackedWidget(this);
    m_faces->setObjectName(QStringLiteral("chatFaces"));
    layout->addWidget(m_faces);
    m_connecting = new ConnectingView(*m_state, m_faces);
    m_faces->addWidget(m_connecting);
    // Built even if login is shown first, so updatePanels() can set up the panels before the full
    // face is ever visible.
    m_full = buildFull();
    m_faces->addWidget(m_full);
}

QWidget *ChatScreen::buildFull()
{
    const AppTheme theme = themeProvider(m_container).state();
    auto *full = new QWidget(m_faces);
    full->setObjectName(QStringLiteral("chatFull"));
    // Makes a plain QWidget paint the background from its sheet. The #chatFull selector keeps that
    // background from spreading to the children, in contrast to the panel headers.
    full->setAttribute(Qt::WA_StyledBackground);
    themed(full, [](const AppTheme &t) {
        return QStringLiteral("#chatFull { background: %1; }").arg(colourOf(t.background).name());
    });
    auto *column = new QVBoxLayout(full);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBar = new ChatTopBar(*m_state, full);
    column->addWidget(new NamedRegion(QStringLiteral("topbar"), m_topBar, full));

    m_reconnectStrip = new QWidget(full);
    m_reconnectStrip->setObjectName(QStringLiteral("reconnectStrip"));
    m_reconnectStrip->setAttribute(Qt::WA_StyledBackground);
    // An alpha of 0.85 is about 217 of 255, so the colour string starts with #d9. HexArgb is
    // required for this; plain name() would give an opaque strip.
    themed(m_reconnectStrip, [](const AppTheme &t) {
        QColor stripBg = colourOf(t.primary);
        stripBg.setAlphaF(0.85);
        return QStringLiteral("#reconnectStrip { background: %1; } QLabel { color: %2; font-size: 12px; }")
            .arg(stripBg.name(QColor::HexArgb), colourOf(contrastingTextColor(t.primary)).name());
    });
    auto *strip = new QHBoxLayout(m_reconnectStrip);
    strip->setContentsMargins(12, 4, 12, 4);
    strip->addStretch(1);
    strip->addWidget(new QLabel(QStringLiteral("◌"), m_reconnectStrip));
    strip->addSpacing(8);
    strip->addWidget(new QLabel(QStringLiteral("Reconectando…"), m_reconnectStrip));
    strip->addStretch(1);
    // Sits in the column between top bar and body, so showing it pushes the body down and does not
    // cover it.
    column->addWidget(m_reconnectStrip);

    m_body = new QWidget(full);
    m_body->setObjectName(QStringLiteral("chatBody"));
    auto *row = new QHBoxLayout(m_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const bool dark = relativeLuminance(theme.background) < 0.5;
    m_channelPanel = buildChannelPanel();
    row->addWidget(m_channelPanel);
    m_channelHandle = new PanelResizeHandle(dark, m_body);
    m_channelHandle->setObjectName(QStringLiteral("channelPanelHandle"));
    // The state turns the drag into a new panel width. width() is read on each drag so the limits
    // follow the current window size.
    connect(m_channelHandle, &PanelResizeHandle::dragged, this, [this](double dx) { m_state->dragChannelPanelBy(dx, width()); });
    row->addWidget(m_channelHandle);
    ChatScreenSlots &slotSet = chatScreenSlotsProvider(m_container);
    // The factory is given the screen and no parent, so the returned widget is parented here and
    // the body owns it from then on.
    m_centre = slotSet.centreColumn ? slotSet.centreColumn(*this) : new CentreColumnStandIn(*this);
    m_centre->setParent(m_body);
    // The only column with a stretch factor. The side panels get fixed widths in updatePanels(),
    // and the centre takes the rest.
    row->addWidget(m_centre, 1);
    m_userHandle = new PanelResizeHandle(dark, m_body);
    m_userHandle->setObjectName(QStringLiteral("userPanelHandle"));
    connect(m_userHandle, &PanelResizeHandle::dragged, this, [this](double dx) { m_state->dragUserPanelBy(dx, width()); });
    row->addWidget(m_userHandle);
    m_userPanel = buildUserPanel();
    row->addWidget(m_userPanel);
    column->addWidget(m_body, 1);

    // The pills are children of the body but in no layout, so they float above the columns.
    // placePills() therefore has to size, position and raise them by hand.
    auto pill = [&](const QString &name, const QString &text) {
        auto *b = new QPushButton(text, m_body);
        b->setObjectName(name);
        themed(b, [](const AppTheme &t) {
            return QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 14px; padding: 5px 12px; }")
                .arg(colourOf(t.primary).name(), colourOf(contrastingTextColor(t.primary)).name());
        });
        // Stays hidden until updatePanels() finds that its panel is closed.
        b->hide();
        return b;
    };
    m_channelsPill = pill(QStringLiteral("channelsPill"), QStringLiteral("☰ Canales"));
    connect(m_channelsPill, &QPushButton::clicked, m_state, &ChatScreenState::showChannelListPanel);
    m_usersPill = pill(QStringLiteral("usersPill"), QStringLiteral("👥 Usuarios"));
    connect(m_usersPill, &QPushButton::clicked, m_state, &ChatScreenState::showUserListPanel);
    m_usersPill->setToolTip(QStringLiteral("Mostrar lista de usuarios"));   // toggleUserList: the hidden list's eye
    return full;
}

// Builds the left panel and returns the region wrapped around it. m_channelPanel is thus the
// wrapper, and updatePanels() hides and sizes that, not the inner panel.
QWidget *ChatScreen::buildChannelPanel()
{
    const AppTheme theme = themeProvider(m_container).state();
    const QColor onPrimary = colourOf(contrastingTextColor(theme.primary));
    ChatScreenSlots &slotSet = chatScreenSlotsProvider(m_container);
    auto *panel = new QWidget(m_body);
    panel->setObjectName(QStringLiteral("channelPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    themed(panel, [](const AppTheme &t) {
        return QStringLiteral("#channelPanel { background: %1; }").arg(panelBackgroundColour(t).name());
    });
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(6);
    auto *header = new QWidget(panel);
    header->setObjectName(QStringLiteral("channelPanelHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    themed(header, [](const AppTheme &t) { return headerStyle(t); });
    auto *hrow = new QHBoxLayout(header);
    hrow->setContentsMargins(12, 8, 4, 8);
    QLabel *title = textLabel(QStringLiteral("Canales y Mensajes"), header, headerLook(14, onPrimary));
    // Replaces the colour given through headerLook(), which was computed once from the present
    // theme, with a sheet that restyle() can refresh.
    themed(title, [](const AppTheme &t) { return onPrimaryLabelSheet(t); });
    hrow->addWidget(title, 1);
    QToolButton *chevron = headerButton(QStringLiteral("channelPanelChevron"), QStringLiteral("‹"),
                                        QStringLiteral("Ocultar canales"), onPrimary, header);
    themed(chevron, [](const AppTheme &t) { return onPrimaryButtonSheet(t); });
    connect(chevron, &QToolButton::clicked, m_state, &ChatScreenState::toggleChannelPanel);
    hrow->addWidget(chevron);
    layout->addWidget(header);
    // The list takes all spare height, which keeps the buttons at the bottom of the panel.
    QWidget *list = slotSet.sidebarList ? slotSet.sidebarList(*this) : new SidebarStandIn(*this);
    list->setParent(panel);
    layout->addWidget(list, 1);
    const ChatFeatureSwitches switches = chatFeatureTogglesProvider(m_container).state();
    auto *buttons = new QWidget(panel);
    auto *buttonColumn = new QVBoxLayout(buttons);
    buttonColumn->setContentsMargins(8, 0, 8, 0);
    buttonColumn->setSpacing(6);
    // Creates a button, adds it to the column and returns it for connecting. The call order below
    // is therefore the order on screen.
    auto outlined = [&](const QString &name, const QString &text) {
        auto *b = new QPushButton(text, buttons);
        b->setObjectName(name);
        themed(b, [](const AppTheme &t) {
            return QStringLiteral("QPushButton { border: 1px solid %1; color: %1; border-radius: 4px; padding: 6px; background: transparent; }")
                .arg(colourOf(t.primary).name());
        });
        buttonColumn->addWidget(b);
        return b;
    };
    if (switches.radio) {
        if (slotSet.radioView) {
            QWidget *radio = slotSet.radioView(*this);
            radio->setParent(buttons);
            buttonColumn->addWidget(radio);
        }
        // The returned lambda copies the slot's function, so a slot filled after this panel is
        // built has no effect on its button. An empty slot leads to the not-available notice
        // instead of an exception.
        auto slotOrStandIn = [this](const std::function<void(ChatScreen &)> &action, const QString &name) {
            return [this, action, name] {
                if (action)
                    action(*this);
                else
                    ChatScreenServices::notAvailable(this, name);
            };
        };
        connect(outlined(QStringLiteral("requestsButton"), QStringLiteral("Peticiones")), &QPushButton::clicked, this,
                slotOrStandIn(slotSet.songRequests, QStringLiteral("Peticiones")));
        connect(outlined(QStringLiteral("djSessionsButton"), QStringLiteral("Sesiones Privadas con Dj Orfeo")),
                &QPushButton::clicked, this,
                slotOrStandIn(slotSet.djSessions, QStringLiteral("Sesiones Privadas con Dj Orfeo")));
    }
    // Independent of the radio switch; the entry appears whenever the slot is filled.
    if (slotSet.voiceRooms) {
        QWidget *voice = slotSet.voiceRooms(*this);
        voice->setParent(buttons);
        buttonColumn->addWidget(voice);
    }
    auto *join = new QPushButton(QStringLiteral("Unirse a un canal"), buttons);
    join->setObjectName(QStringLiteral("joinChannelButton"));
    themed(join, [](const AppTheme &t) {
        return QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 4px; padding: 7px; }")
            .arg(colourOf(t.primary).name(), colourOf(contrastingTextColor(t.primary)).name());
    });
    // services() is asked at click time, unlike the slot actions above, which were copied while
    // building.
    connect(join, &QPushButton::clicked, this, [this] { m_state->services().showJoinDialog(*this); });
    buttonColumn->addWidget(join);
    connect(outlined(QStringLiteral("multiroomButton"), QStringLiteral("Unirse multisala")), &QPushButton::clicked, this,
            [this] { m_state->services().openNewMultiroom(*this); });
    layout->addWidget(buttons);
    auto *region = new NamedRegion(QStringLiteral("sidebar"), panel, m_body);
    return region;
}

// Builds the right panel: header, filter row, then the list and the empty-channel label, which
// take turns. Counts, visibility and width are filled in by updateUserPanelContent().
QWidget *ChatScreen::buildUserPanel()
{
    const AppTheme theme = themeProvider(m_container).state();
    const QColor onPrimary = colourOf(contrastingTextColor(theme.primary));
    ChatScreenSlots &slotSet = chatScreenSlotsProvider(m_container);
    auto *panel = new QWidget(m_body);
    panel->setObjectName(QStringLiteral("userPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    themed(panel, [](const AppTheme &t) {
        return QStringLiteral("#userPanel { background: %1; }").arg(panelBackgroundColour(t).name());
    });
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *header = new QWidget(panel);
    header->setObjectName(QStringLiteral("userPanelHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    themed(header, [](const AppTheme &t) { return headerStyle(t); });
    auto *hrow = new QHBoxLayout(header);
    hrow->setContentsMargins(12, 8, 4, 8);
    QLabel *title = textLabel(QStringLiteral("Usuarios"), header, headerLook(14, onPrimary));
    themed(title, [](const AppTheme &t) { return onPrimaryLabelSheet(t); });
    hrow->addWidget(title);
    // A placeholder count until updateUserPanelContent() writes the real one.
    m_userCount = textLabel(QStringLiteral("👥 0"), header, headerLook(11, onPrimary));
    m_userCount->setObjectName(QStringLiteral("userCountPill"));
    themed(m_userCount, [](const AppTheme &t) {
        return QStringLiteral("color: %1; background: rgba(255,255,255,60); border-radius: 9px; padding: 1px 7px;")
            .arg(colourOf(contrastingTextColor(t.primary)).name());
    });
    hrow->addWidget(m_userCount);
    hrow->addStretch(1);
    m_userEye = headerButton(QStringLiteral("userListEye"), QStringLiteral("👁"), QStringLiteral("Ocultar lista de usuarios"),
                             onPrimary, header);
    themed(m_userEye, [](const AppTheme &t) { return onPrimaryButtonSheet(t); });
    connect(m_userEye, &QToolButton::clicked, m_state, &ChatScreenState::toggleUserList);
    hrow->addWidget(m_userEye);
    QToolButton *settings = headerButton(QStringLiteral("channelSettingsButton"), QStringLiteral("⚙"),
                                         QStringLiteral("Configuración del canal"), onPrimary, header);
    themed(settings, [](const AppTheme &t) { return onPrimaryButtonSheet(t); });
    connect(settings, &QToolButton::clicked, this, [this] {
        // The conversation is read when the button is clicked, because the panel stays the same
        // while the user moves between channels. No conversation is passed as an empty string.
        m_state->services().openChannelSettings(*this, m_state->currentConversation().value_or(QString()));
    });
    hrow->addWidget(settings);
    layout->addWidget(header);
    m_userFilterRow = new QWidget(panel);
    auto *frow = new QHBoxLayout(m_userFilterRow);
    frow->setContentsMargins(8, 0, 8, 0);
    auto *filter = new QLineEdit(m_userFilterRow);
    filter->setObjectName(QStringLiteral("userFilter"));
    filter->setPlaceholderText(QStringLiteral("🔍 Buscar usuario..."));
    frow->addWidget(filter);
    auto *clear = new QToolButton(m_userFilterRow);
    clear->setObjectName(QStringLiteral("userFilterClear"));
    clear->setText(QStringLiteral("✕"));
    clear->setToolTip(QStringLiteral("Borrar"));
    // The clear button appears once the filter holds text; the textChanged connection below keeps
    // it in step.
    clear->hide();
    frow->addWidget(clear);
    connect(filter, &QLineEdit::textChanged, m_state, &ChatScreenState::setUserFilter);
    connect(filter, &QLineEdit::textChanged, clear, [clear](const QString &t) { clear->setVisible(!t.isEmpty()); });
    // Clearing a filled field already emits textChanged, which sends an empty filter to the state
    // and hides the button. clearUserFilter() then resets the state explicitly.
    connect(clear, &QToolButton::clicked, filter, [this, filter] {
        filter->clear();
        m_state->clearUserFilter();
    });
    layout->addWidget(m_userFilterRow);
    m_userList = slotSet.userList ? slotSet.userList(*this) : new UserListStandIn(*this);
    m_userList->setParent(panel);
    layout->addWidget(m_userList, 1);
    m_noUsers = new QLabel(QStringLiteral("Aún no hay usuarios"), panel);
    m_noUsers->setObjectName(QStringLiteral("noUsersLabel"));
    m_noUsers->setAlignment(Qt::AlignCenter);
    // Has the same stretch as the list above. updateUserPanelContent() shows one of the two, so
    // whichever is visible fills the panel.
    layout->addWidget(m_noUsers, 1);
    // The channel panel calls this factory as well, so it must return a new widget each time; a
    // shared one would be pulled out of the other panel by setParent().
    if (chatFeatureTogglesProvider(m_container).state().radio && slotSet.radioView) {
        QWidget *radio = slotSet.radioView(*this);
        radio->setParent(panel);
        layout->addWidget(radio);
    }
    return panel;
}

// Chooses the face from connection, content and conversation. While connected it is the full chat.
// Disconnected with messages from a joined session, it is the full chat plus the reconnect strip.
// Disconnected without content, it is login if no conversation is set and no channel was joined,
// otherwise connecting.
void ChatScreen::updateFace()
{
    IRCService &irc = m_state->irc();
    // Both the notifier and the service have to say there is no connection. If one still reports a
    // connection, the screen keeps the full face, so a brief difference between them causes no
    // flicker to login.
    const bool disconnected = !connectionStatusProvider(m_container).state() && !irc.isConnected();
    // Messages alone are not enough: until the first channel has been joined, the screen does not
    // count as having content worth keeping visible.
    const bool hasContent = m_state->initialChannelJoined() && !messagesNotifierProvider(m_container).state().isEmpty();
    const std::optional<QString> current = m_state->currentConversation();
    Face next = Face::Full;
    if (disconnected && !hasContent)
        next = !current && !m_state->initialChannelJoined() ? Face::Login : Face::Connecting;
    // Created on first use and then reused. The pointer is tested each time, so a login face that
    // has been deleted is built again.
    if (next == Face::Login && !m_loginFace) {
        ChatScreenSlots &slotSet = chatScreenSlotsProvider(m_container);
        m_loginFace = slotSet.loginScreen ? slotSet.loginScreen(m_container) : new LoginStandIn(m_container);
        m_faces->addWidget(m_loginFace);
    }
    // Names the conversation being waited for, or a general text when there is none.
    if (next == Face::Connecting)
        m_connecting->setTitle(current.value_or(QStringLiteral("Conectando...")));
    // Only over the full chat; the login and connecting faces already show that there is no
    // connection.
    m_reconnectStrip->setVisible(next == Face::Full && disconnected);
    // Stored before the stack switches, so code that runs during the switch already sees the new
    // face.
    m_face = next;
    m_faces->setCurrentWidget(next == Face::Login ? m_loginFace.data() : next == Face::Connecting ? static_cast<QWidget *>(m_connecting) : m_full);
}

// Recomputes which side panels and pills show, and their widths. It is cheap to repeat and keeps
// no state of its own, so it runs on conversation changes, panel changes and resizes alike.
void ChatScreen::updatePanels()
{
    const ChatFeatureSwitches switches = chatFeatureTogglesProvider(m_container).state();
    const std::optional<QString> current = m_state->currentConversation();
    // The leading # marks a channel. Private chats, and having no conversation at all, leave the
    // user panel, its handle and its pill hidden.
    const bool channel = current && current->startsWith(u'#');
    // At least 1, so the width calculations never receive a zero screen width.
    const double screenWidth = std::max(width(), 1);
    const bool showLeft = m_state->channelPanelExpanded() && switches.sidebar;
    m_channelPanel->setVisible(showLeft);
    m_channelHandle->setVisible(showLeft);
    if (showLeft) {
        // The channel names and the font go into the width calculation, so the panel can suit the
        // text it shows.
        const QStringList names = channelStatesProvider(m_container).state().keys();
        m_channelPanel->setFixedWidth(int(m_state->channelPanelWidthFor(names, screenWidth, font())));
    }
    const bool showRight = channel && m_state->userListShown() && switches.userList;
    m_userPanel->setVisible(showRight);
    m_userHandle->setVisible(showRight);
    // The user list is examined only while the panel is visible; opening it comes back through
    // updatePanels() and refreshes it then.
    if (showRight)
        updateUserPanelContent();
    m_channelsPill->setVisible(!m_state->channelPanelExpanded());
    // Offered only in a channel whose list the user has closed, as elsewhere there is no list to
    // bring back.
    m_usersPill->setVisible(channel && !m_state->userListShown());
    // Comes last, once the pills' visibility is settled.
    placePills();
}

void ChatScreen::updateUserPanelContent()
{
    const auto &records = channelStatesProvider(m_container).state();
    // Looked up by the state's conversation key rather than the displayed name. A channel without
    // a record yet is treated as having no users, which shows the empty label.
    const auto it = records.constFind(m_state->conversationKey());
    const QStringList users = it != records.constEnd() ? it->users : QStringList();
    m_userCount->setText(QStringLiteral("👥 ") + QString::number(users.size()));
    m_userEye->setToolTip(m_state->userListShown() ? QStringLiteral("Ocultar lista de usuarios")
                                                 : QStringLiteral("Mostrar lista de usuarios"));
    m_userEye->setText(m_state->userListShown() ? QStringLiteral("🚫") : QStringLiteral("👁"));   // toggleUserList: crossed-out eye while shown
    // The filter and the list disappear together when there is nobody to filter, and the label
    // takes their place. The test uses the unfiltered list, so a filter without matches does not
    // bring up the label.
    m_userFilterRow->setVisible(!users.isEmpty());
    m_userList->setVisible(!users.isEmpty());
    m_noUsers->setVisible(users.isEmpty());
    // An empty record stands in when there is none, so the prefix lookup below needs no special
    // case: value() returns an empty result for an unknown nick.
    const IrcChannel record = it != records.constEnd() ? *it : IrcChannel();
    // The names come from the record itself, so the exact key is enough: the
    // case-blind fallback walked every prefix for each plain nick.
    m_userPanel->setFixedWidth(int(m_state->userPanelWidthFor(
        users, [&record](const QString &n) { return record.prefixes.value(n); }, std::max(width(), 1),
        font())));
}

void ChatScreen::placePills()
{
    if (!m_body)
        return;
    // No layout sizes the pills, so they must be fitted to their text before the width is used to
    // place the right one.
    m_channelsPill->adjustSize();
    m_usersPill->adjustSize();
    m_channelsPill->move(8, 100);
    // Keeps an 8 px gap to the right edge: in a body 1000 px wide, a pill of 100 px lands at x =
    // 892. The position depends on the body width, so it is recomputed after a resize.
    m_usersPill->move(m_body->width() - m_usersPill->width() - 8, 100);
    // Raised above the columns, which are siblings in the same body and could otherwise cover
    // them.
    m_channelsPill->raise();
    m_usersPill->raise();
}

void ChatScreen::applyTextScale()
{
    const double factor = textScaleFactor(textScaleLevelProvider(m_container).state());
    QFont f = font();
    // Scales from the stored base size, not the current font, so repeated changes do not multiply.
    // With a base of 13, a factor of 1.5 gives 19.5, rounded to 20, and a factor of 4 gives 52,
    // held at 40.
    f.setPixelSize(std::clamp(int(std::lround(m_baseFontPx * factor)), 8, 40));
    // Child widgets inherit the new size unless they have set a font size of their own.
    setFont(f);
}

void ChatScreen::bindShortcuts()
{
    // DesktopShortcuts reports the pressed shortcut by name, and runShortcut() decides what the
    // name means.
    m_shortcuts = new DesktopShortcuts(this, [this](const QString &name) { runShortcut(name); });
    auto *back = new QShortcut(QKeySequence::Back, this);
    back->setObjectName(QStringLiteral("back"));
    // Active while the focus is on this screen or a widget inside it, so the Back key does not act
    // on the chat from a separate dialog window.
    back->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, m_state, &ChatScreenState::handleBackPress);
}

// Runs a named action. One registered in ChatScreenActions replaces the built-in behaviour; names
// that match neither are ignored.
void ChatScreen::runShortcut(const QString &name)
{
    ChatScreenActions &actions = chatScreenActionsProvider(m_container);
    // An entry holding an empty function is treated as absent, so the built-in action below still
    // runs.
    if (const auto it = actions.shortcuts.constFind(name); it != actions.shortcuts.constEnd() && *it) {
        (*it)(*this);
        return;
    }
    ChatScreenState &s = *m_state;
    if (name == u"search")
        s.openMessageSearch();
    else if (name == u"searchAgain") {
        // Leaves a search that is already open as it is, where calling open again could start it
        // over.
        if (!s.messageSearchOpen())
            s.openMessageSearch();
    } else if (name == u"newChannel")
        s.services().showJoinDialog(*this);
    else if (name == u"closeConversation")
        s.closeCurrentConversation();
    else if (name == u"preferences")
        s.handleMainMenuSelection(QStringLiteral("settings"));
    else if (name == u"channelList")
        s.services().showChannelBrowser(*this);
    else if (name == u"help")
        showShortcutsHelp();
    else if (name == u"quickSwitcher")
        s.openQuickSwitcher();
    else if (name == u"export" || name == u"contacts" || name == u"seasonRanking")
        ChatScreenServices::notAvailable(this, name);
}

void ChatScreen::askQuitApplication(std::function<void(bool)> answer)
{
    // Returns before the user has decided; the answer reaches the callback when the dialog
    // finishes.
    confirm(this, QStringLiteral("quitConfirmation"), QStringLiteral("¿Salir de la aplicación?"),
            QStringLiteral("¿Estás seguro de que deseas cerrar la aplicación?"), QStringLiteral("Salir"), std::move(answer));
}

void ChatScreen::askLeaveApp(std::function<void(bool)> answer)
{
    confirm(this, QStringLiteral("leaveConfirmation"), QStringLiteral("Salir de la app"),
            QStringLiteral("¿Deseas salir de la aplicación?"), QStringLiteral("Salir"), std::move(answer));
}

void ChatScreen::showQuickSwitcher(const QStringList &candidates, const QHash<QString, int> &unread,
                                   std::function<void(const std::optional<QString> &)> chosen)
{
    // Closing the earlier switcher emits its finished signal, so the previous caller gets its
    // answer before the new list opens.
    if (m_switcher)
        m_switcher->reject();
    auto *dialog = new QuickSwitcherDialog(candidates, unread, colourOf(themeProvider(m_container).state().accent), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_switcher = dialog;
    // The raw pointer is usable here because the dialog is both sender and context, so the handler
    // cannot run after its deletion. Every way of closing reports through chosen(), including a
    // cancel.
    connect(dialog, &QDialog::finished, dialog, [dialog, chosen] { chosen(dialog->chosen()); });
    dialog->open();
}

void ChatScreen::showShortcutsHelp()
{
    // The pointer is not kept, so deletion on close is what frees the dialog.
    QDialog *dialog = buildShortcutsHelp(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// Announces the first painted frame once. The base class handles the event first, so the signal
// goes out after the painting and not before it.
bool ChatScreen::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // UpdateRequest goes to top-level windows, while an embedded screen gets Paint; testing both
    // covers either use.
    if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint) {
        if (!m_firstFrame && isVisible()) {
            // Set before emitting, so a paint caused by a connected slot cannot send the signal a
            // second time.
            m_firstFrame = true;
            Q_EMIT firstFrameShown();
        }
    }
    return handled;
}

void ChatScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A screen can be shown many times; once the first channel is joined there is nothing left to
    // schedule.
    if (m_state->initialChannelJoined())
        return;
    // After the first frame: the conversation read at start, else the home channel, 50 ms later.
    QPointer<ChatScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        // Checked again because the screen may have been torn down between the show event and this
        // turn of the event loop.
        if (!self || !self->m_state->isMounted())
            return;
        const std::optional<QString> atStart = self->m_state->conversationAtStart();
        // A stored conversation of only spaces counts as none. For example "#sala" is joined as it
        // is, while " " leads to the configured home channel.
        const QString channel = atStart && !atStart->trimmed().isEmpty() ? *atStart
                                                                          : self->m_state->irc().config().homeChannel;
        // The channel is fixed now and joined after the delay. The state is the timer's context,
        // and self is tested once more in case the screen went away meanwhile.
        self->m_state->clock().singleShot(ChatScreenState::initialJoinDelayMs, self->m_state, [self, channel] {
            if (self)
                self->m_state->joinPendingChannelOnce(channel);
        });
    });
}

void ChatScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Panel widths and the right pill's position both depend on the screen width, so they are
    // worked out again on every resize.
    updatePanels();
}

void ChatScreen::mousePressEvent(QMouseEvent *event)
{
    // The mouse's back button does the same as the Back key, and the event is accepted so it does
    // not travel on to the parent.
    if (event->button() == Qt::BackButton) {
        m_state->handleBackPress();
        event->accept();
        return;
    }
    // A click no child took closes the composer's pickers.
    m_state->closePickerPanels();
    QWidget::mousePressEvent(event);
}
