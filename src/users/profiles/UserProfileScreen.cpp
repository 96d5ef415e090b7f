/*
 * Builds the profile page of one nick from shared state held in the container's providers, and
 * opens it over a chat screen. The WHOIS cache drives it: the constructor starts a lookup, cache
 * changes and timers decide between loading, failure and profile pages, and rebuild() then
 * recreates the profile's widgets from the cached record. A few cards are carried over from one
 * rebuild to the next. What the user does goes out through the IRC service, the settings notifiers
 * or the host callbacks, which profileScreenHost() binds to the chat screen and the navigator.
 */
#include "users/profiles/UserProfileScreen.h"

#include "channels/UserOptionsSheet.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/ui/Navigator.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "settings/MessageDisplaySettings.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/ThemeNotifier.h"
#include "users/AvatarService.h"
#include "users/LocalProfile.h"
#include "users/NickAvatar.h"
#include "users/NickColor.h"
#include "users/PublicProfile.h"
#include "users/RobotRule.h"
#include "users/UsersServices.h"
#include "users/WhoisFormat.h"
#include "users/profiles/OwnProfileSheet.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Gives "#rrggbb" for style sheets. QColor::name() leaves the alpha out, so 0x80112233 becomes
// "#112233"; a translucent colour has to be written as rgba(...) instead, as headerCard() does for
// the accent.
QString hex(Argb c)
{
    return QColor::fromRgba(c).name();
}

// The colour goes into the style sheet as it stands, so both "#FFA000" and an "rgba(r,g,b,a)"
// string work. The text is white whatever the background, which leaves the contrast to the
// caller's choice of colour.
QLabel *badge(const QString &text, const QString &colour, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("profileBadge"));
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("font-size:12px;font-weight:bold;color:white;background:%1;border-radius:8px;padding:2px 8px;")
                         .arg(colour));
    return l;
}

} // namespace

// The order is that of the hash, not alphabetical and not stable between runs. It matters to
// ownedChannelsBadge(), which takes the first two names when the list is long.
QStringList ownedChannels(const QHash<QString, IrcChannel> &channels, const QString &nick)
{
    QStringList out;
    for (auto it = channels.cbegin(); it != channels.cend(); ++it) {
        const auto prefix = it->prefixOf(nick);
        if (prefix && (*prefix == u"~" || *prefix == u"&"))
            out.append(it->name);
    }
    return out;
}

// Without owned channels there is no badge at all, so headerCard() can test the optional and needs
// no check for an empty title.
std::optional<OwnedChannelsBadge> ownedChannelsBadge(const QStringList &owned)
{
    if (owned.isEmpty())
        return std::nullopt;
    OwnedChannelsBadge b;
    b.title = owned.size() == 1 ? QStringLiteral("Dueño del canal")
                                : QStringLiteral("Dueño de ") + QString::number(owned.size()) + QStringLiteral(" canales");
    // Five channels a, b, c, d, e give the title "Dueño de 5 canales" and a single entry "a,
    // b..."; three channels stay as three entries. headerCard() makes one label per entry, so the
    // header gets at most three name lines.
    if (owned.size() > 3)
        b.names = {owned.mid(0, 2).join(QStringLiteral(", ")) + QStringLiteral("...")};
    else
        b.names = owned;
    return b;
}

// Lays out the bar and the three pages, then subscribes, then looks the nick up, and ends with the
// first rebuild(). The container is kept by reference here and in callbacks, so it must outlive
// the screen.
UserProfileScreen::UserProfileScreen(AppContainer &container, const QString &nick, UserProfileScreenHost host,
                                     QWidget *parent)
    : QWidget(parent), m_container(container), m_nick(nick), m_host(std::move(host))
{
    setObjectName(QStringLiteral("userProfileScreen"));
    const QString session = sessionNickProvider(container).state().value_or(QString());
    // Decides whether the editing parts are built: nick tile, away card and radio section. An
    // empty or unknown session nick never counts as own, even if the screen was opened for an
    // empty nick. It is worked out once, here, and not again on later rebuilds.
    m_own = !session.isEmpty() && session.compare(nick, Qt::CaseInsensitive) == 0;
    const AppTheme theme = themeProvider(container).state();
    setStyleSheet(QStringLiteral("#userProfileScreen{background:%1;} QLabel{color:%2;}").arg(hex(theme.background), hex(theme.textPrimary)));
    // A plain QWidget subclass does not paint a style sheet background by itself; without this
    // attribute the #userProfileScreen rule would have no visible effect.
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QFrame(this);
    bar->setStyleSheet(QStringLiteral("background:%1;").arg(hex(theme.primary)));
    bar->setFixedHeight(56);
    auto *barRow = new QHBoxLayout(bar);
    auto *back = new QToolButton(bar);
    back->setText(QStringLiteral("←"));
    back->setToolTip(QStringLiteral("Atrás"));
    back->setStyleSheet(QStringLiteral("color:white;border:none;font-size:20px;"));
    connect(back, &QToolButton::clicked, this, [this] { m_host.close({}); });
    auto *title = new QLabel(QStringLiteral("Perfil de ") + nick, bar);
    title->setObjectName(QStringLiteral("profileTitle"));
    // QLabel guesses rich text by default. Plain text keeps a nick that looks like markup from
    // being interpreted.
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("color:white;font-size:18px;font-weight:bold;"));
    auto *settings = new QToolButton(bar);
    settings->setText(QStringLiteral("⚙"));
    settings->setToolTip(QStringLiteral("Configuración del perfil"));
    settings->setStyleSheet(QStringLiteral("color:white;border:none;font-size:20px;"));
    connect(settings, &QToolButton::clicked, this, [this] { profileSettingsSheet(); });
    barRow->addWidget(back);
    barRow->addWidget(title, 1);
    barRow->addWidget(settings);
    outer->addWidget(bar);

    m_stack = new QStackedWidget(this);
    auto *loading = new QWidget(m_stack);
    auto *lc = new QVBoxLayout(loading);
    lc->addStretch(1);
    auto *ll = new QLabel(QStringLiteral("Cargando información..."), loading);
    ll->setAlignment(Qt::AlignCenter);
    lc->addWidget(ll);
    lc->addStretch(1);
    auto *failure = new QWidget(m_stack);
    auto *fc = new QVBoxLayout(failure);
    fc->addStretch(1);
    auto *fi = new QLabel(QStringLiteral("🚫"), failure);
    fi->setAlignment(Qt::AlignCenter);
    fi->setStyleSheet(QStringLiteral("font-size:64px;"));
    auto *ft = new QLabel(QStringLiteral("No se pudo obtener información del usuario"), failure);
    ft->setAlignment(Qt::AlignCenter);
    auto *retry = new QPushButton(QStringLiteral("Reintentar"), failure);
    retry->setObjectName(QStringLiteral("retryButton"));
    connect(retry, &QPushButton::clicked, this, &UserProfileScreen::reloadProfileWhois);
    fc->addWidget(fi);
    fc->addWidget(ft);
    fc->addWidget(retry, 0, Qt::AlignCenter);
    fc->addStretch(1);
    auto *scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_profilePage = new QWidget;
    // setWidget() takes ownership of the page and switches its autoFillBackground on, so the flag
    // has to be cleared after this call, not before it.
    scroll->setWidget(m_profilePage);
    // The screen's own background shows through, whatever the palette says.
    m_profilePage->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // rebuild() and cardTitles() address these pages by number: 0 loading, 1 failure, 2 profile.
    // Adding or reordering pages means changing the indexes there too.
    m_stack->addWidget(loading);
    m_stack->addWidget(failure);
    m_stack->addWidget(scroll);
    outer->addWidget(m_stack, 1);

    avatarServiceProvider(container).invalidateNick(nick);
    WhoisCacheNotifier &cache = whoisCacheProvider(container);
    // The signals are connected before the lookup starts, so an answer delivered straight away is
    // not missed.
    connect(&cache, &NotifierBase::changed, this, &UserProfileScreen::onCacheChanged);
    connect(&themeProvider(container), &NotifierBase::changed, this, &UserProfileScreen::rebuild);
    connect(&messageDisplaySettingsProvider(container), &NotifierBase::changed, this, &UserProfileScreen::rebuild);
    connect(&awayProvider(container), &NotifierBase::changed, this, &UserProfileScreen::refreshAway);

    cache.lookup(nick);
    // Set after lookup() on purpose of order: a change signalled from inside the call finds the
    // flag still false and merely rebuilds, and the record() check below then ends the loading
    // state.
    m_lookupStarted = true;
    if (record()) {
        m_isLoading = false;
    } else {
        // With no answer after 2000 ms the failure page comes up. A record that arrives at 800 ms
        // has already ended the loading state through onCacheChanged(), so the timer does nothing.
        // One that arrives at 2500 ms still replaces the failure page, because the cache signal
        // rebuilds and body() then finds it.
        clockProvider(container).singleShot(failureAfterMs, this, [this] {
            if (m_isLoading && !record()) {
                m_isLoading = false;
                rebuild();
            }
        });
    }
    IRCService &irc = ircServiceProvider(container);
    // Metadata is asked for only where the service reports support for it and the nick is not
    // empty. The personal and public cards receive the metadata notifier, so they do not depend on
    // the answer being there when they are built.
    if (!m_metadataRequested && irc.supportsMetadata() && !nick.isEmpty()) {
        m_metadataRequested = true;
        irc.requestMetadataList(nick);
    }
    rebuild();
}

// The cache is keyed by the lower-cased nick, so the lookup must lower it as well. The result is a
// copy, which stays valid when the cache changes.
std::optional<IrcUserInfo> UserProfileScreen::record() const
{
    const auto &map = whoisCacheProvider(m_container).state();
    const auto it = map.constFind(m_nick.toLower());
    if (it == map.constEnd())
        return std::nullopt;
    return *it;
}

// Loading wins over a record that is already cached, so during a retry the old data is not shown
// until the loading flag falls. After that, the presence of a record alone decides.
UserProfileScreen::Body UserProfileScreen::body() const
{
    if (m_isLoading)
        return Body::Loading;
    return record() ? Body::Profile : Body::Failure;
}

// The signal covers the whole cache, not just this nick, so the loading state ends only once this
// nick's own record is there. A change for another nick still leads to a rebuild.
void UserProfileScreen::onCacheChanged()
{
    if (m_isLoading && m_lookupStarted && record())
        m_isLoading = false;
    rebuild();
}

// Goes back to the loading page and asks again. A cache change that brings the record ends the
// wait early; otherwise the timer drops the flag after 1500 ms and body() chooses the profile or
// the failure page by whether a record exists.
void UserProfileScreen::reloadProfileWhois()
{
    m_isLoading = true;
    whoisCacheProvider(m_container).lookup(m_nick);
    rebuild();
    clockProvider(m_container).singleShot(retryMs, this, [this] {
        m_isLoading = false;
        rebuild();
    });
}

// Switches the page and, for a profile, throws its widgets away and builds them anew. Pointers to
// widgets on the page, such as those from button() or muteSwitch(), do not survive this call
// unless they belong to one of the kept cards.
void UserProfileScreen::rebuild()
{
    const Body b = body();
    m_stack->setCurrentIndex(b == Body::Loading ? 0 : b == Body::Failure ? 1 : 2);
    if (b != Body::Profile)
        return;
    // Keep the long-lived cards out of the teardown.
    for (QWidget *kept : {static_cast<QWidget *>(m_personal.data()), static_cast<QWidget *>(m_public.data()),
                          m_away.data(), static_cast<QWidget *>(m_nickTile.data())})
        if (kept)
            kept->setParent(nullptr);
    // A widget accepts a new layout only when it has none, so the old one must go first. Deleting
    // a layout leaves its widgets alive, hence the separate loop over the direct children; deeper
    // ones go with their parents. The kept cards were detached before this and so are not reached.
    delete m_profilePage->layout();
    for (QWidget *child : m_profilePage->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    // The old checkbox was deleted with its card just above; the pointer stays null until
    // buildProfile() makes the next one.
    m_mute = nullptr;
    auto *col = new QVBoxLayout(m_profilePage);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(16);
    // Dereferencing is valid because body() returned Profile, which requires a record. The
    // temporary copy lives until buildProfile() returns, so the reference passed on must not be
    // stored or captured by a callback.
    buildProfile(col, *record(), themeProvider(m_container).state());
}

// Builds the gradient card with avatar, name and badges, and refills m_badges on the way, so
// badgeTexts() describes the header built last.
QWidget *UserProfileScreen::headerCard(const IrcUserInfo &r, const AppTheme &theme)
{
    AppContainer &c = m_container;
    // The robot rule is applied to the nick the screen was opened for, whatever spelling the WHOIS
    // record carries.
    IrcUserInfo probe = r;
    probe.nick = m_nick;
    const bool robot = robotRuleProvider(c).isRobotUserInfo(probe);
    auto *card = new QFrame(m_profilePage);
    card->setObjectName(QStringLiteral("profileHeader"));
    card->setStyleSheet(QStringLiteral("#profileHeader{border-radius:16px;background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 %1,stop:1 %2);}"
                                       " #profileHeader QLabel{color:white;}")
                            .arg(hex(theme.primary), hex(theme.secondary)));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    auto *avatar = new NickAvatar(nickAvatarRegistryProvider(c), card);
    NickAvatarOptions o;
    o.size = 80;
    o.isRobot = robot;
    o.showRing = true;
    // A robot gets a fixed ring colour; others get the colour derived from their nick through the
    // shared style cache.
    o.ringColour = robot ? QColor(0xFFFFD700) : QColor::fromRgba(nickColor(m_nick, &nickStyleCacheProvider(c)));
    if (robot)
        o.badgeText = QStringLiteral("🤖");
    avatar->setOptions(o);
    avatar->setNick(m_nick);
    avatar->setFixedSize(92, 92);
    row->addWidget(avatar, 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    auto *name = new QLabel(m_nick + (robot ? QStringLiteral(" 🤖") : QString()), card);
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("font-size:24px;font-weight:bold;"));
    col->addWidget(name);
    m_badges.clear();
    auto addBadge = [&](const QString &text, const QString &colour) {
        m_badges.append(text);
        auto *b = badge(text, colour, card);
        // Leaves 120 pixels beside the badge for the avatar and margins, but never goes below 120:
        // a 400 pixel screen allows 280, while a 200 pixel one would leave 80 and gets 120. Longer
        // texts wrap.
        b->setMaximumWidth(std::max(120, width() - 120));
        col->addWidget(b, 0, Qt::AlignLeft);
    };
    if (robot)
        addBadge(QStringLiteral("🤖 Robot Parlavox"), QStringLiteral("#FFA000"));
    // Channel ownership comes from the shared channel states, read afresh at every rebuild, and
    // not from the channel list in the WHOIS record.
    if (const auto owned = ownedChannelsBadge(ownedChannels(channelStatesProvider(c).state(), m_nick))) {
        QColor primary = QColor::fromRgba(theme.primary);
        primary.setAlphaF(0.9);
        // Badge text is always white, so the background depends on the header behind it: above a
        // luminance of 0.5 a fixed orange is used, otherwise the theme's accent at 80 % opacity.
        const bool light = relativeLuminance(primary.rgba()) > 0.5;
        QColor accent = QColor::fromRgba(theme.accent);
        const QString colour = light ? QStringLiteral("#FF5722")
                                     : QStringLiteral("rgba(%1,%2,%3,0.8)").arg(accent.red()).arg(accent.green()).arg(accent.blue());
        addBadge(QStringLiteral("🛠 ") + owned->title, colour);
        for (const QString &n : owned->names) {
            m_badges.append(n);
            auto *small = new QLabel(n, card);
            small->setStyleSheet(QStringLiteral("font-size:10px;"));
            col->addWidget(small);
        }
    }
    if (r.isOperator) {
        QString text = QStringLiteral("Staff Parlavox");
        if (r.operatorText && !r.operatorText->isEmpty())
            text += QStringLiteral(" · ") + *r.operatorText;
        addBadge(QStringLiteral("✔ ") + text, QStringLiteral("#FFB300"));
    }
    if (r.isAway)
        addBadge(QStringLiteral("Ausente"), QStringLiteral("#FF9800"));
    col->addStretch(1);
    row->addLayout(col, 1);
    return card;
}

// Fills the empty page from top to bottom; the order of the calls is the order on screen. Optional
// fields of the record decide which rows and cards appear.
void UserProfileScreen::buildProfile(QVBoxLayout *col, const IrcUserInfo &r, const AppTheme &theme)
{
    AppContainer &c = m_container;
    IRCService &irc = ircServiceProvider(c);
    col->addWidget(headerCard(r, theme));
    col->addSpacing(8);
    if (m_own) {
        // Created once and reused, so a half-typed nick is not lost when a WHOIS answer triggers a
        // rebuild. The tile itself is the context of the connection, which therefore ends with it.
        if (!m_nickTile) {
            m_nickTile = new NickEditTile(sessionNickProvider(c).state().value_or(QString()),
                                          [this](const QString &n) { submitNickChange(n); });
            connect(&sessionNickProvider(c), &NotifierBase::changed, m_nickTile, [this, &c] {
                if (m_nickTile)
                    m_nickTile->setNick(sessionNickProvider(c).state().value_or(QString()));
            });
        }
        col->addWidget(profileSectionCard(QStringLiteral("Cambiar Nick"), {m_nickTile.data()}, theme, m_profilePage));
    }
    // The radio card appears on the user's own profile and for one fixed nick, compared in lower
    // case. The callback may be unset or return null, and in both cases no card is added. Unlike
    // the kept cards, the radio widgets are requested again at every rebuild.
    if ((m_own || m_nick.toLower() == u"lucero") && m_host.radioCard)
        if (QWidget *radio = m_host.radioCard(nullptr))
            col->addWidget(profileSectionCard(QStringLiteral("Ondina Radio"), {radio}, theme, m_profilePage));
    if (m_own && m_host.radioSection)
        if (QWidget *section = m_host.radioSection(m_profilePage, [self = QPointer<UserProfileScreen>(this)] {
                if (self)
                    self->m_host.close({});
            }))
            col->addWidget(section);

    QList<QWidget *> basic;
    // The host part falls back separately from the user: user "guest" without a host reads
    // "guest@N/A". The "IP Virtual" row below, in contrast, is left out when there is no host.
    if (r.user)
        basic.append(profileInfoRow(QStringLiteral("Usuario"), *r.user + u'@' + r.host.value_or(QStringLiteral("N/A")),
                                    QStringLiteral("👤"), theme, nullptr));
    if (r.realName)
        basic.append(profileInfoRow(QStringLiteral("Nombre Real"), *r.realName, QStringLiteral("🪪"), theme, nullptr));
    if (r.server)
        basic.append(profileInfoRow(QStringLiteral("Servidor"), *r.server, QStringLiteral("🖥"), theme, nullptr));
    if (r.serverInfo)
        basic.append(profileInfoRow(QStringLiteral("Info del Servidor"), *r.serverInfo, QStringLiteral("ℹ️"), theme, nullptr));
    if (r.host)
        basic.append(profileInfoRow(QStringLiteral("IP Virtual"), *r.host, QStringLiteral("🛡"), theme, nullptr));
    // This row is always added, so the card is never empty. A record without the secure flag is
    // worded as missing information, not as an insecure connection.
    basic.append(r.isSecure ? profileInfoRow(QStringLiteral("Conexión"), QStringLiteral("Segura (SSL/TLS)"), QStringLiteral("🔒"), theme, nullptr)
                            : profileInfoRow(QStringLiteral("Conexión"), QStringLiteral("Sin información de SSL"), QStringLiteral("🔓"), theme, nullptr));
    col->addWidget(profileSectionCard(QStringLiteral("Información Básica"), basic, theme, m_profilePage));

    // Both cards are made together on the first profile build and only put back into the new
    // layout afterwards. They keep the theme and actions given here, since later rebuilds skip
    // this block.
    if (!m_personal) {
        PersonalProfileCard::Actions actions;
        actions.openAvatarGenerator = m_host.openAvatarGenerator;
        actions.removeAvatar = m_host.removeAvatar;
        actions.snack = m_host.snack;
        QPointer<UserProfileScreen> self(this);
        // Runs when the card reports a save. The gender goes to the profile settings even if the
        // screen has closed by then; the shared own profile is replaced only while the screen
        // still exists and shows the user's own nick.
        actions.saved = [self, &c](const LocalUserProfile &record) {
            if (record.gender)
                ProfileSettings::setGender(c, genderSymbol(*record.gender));
            if (self && self->m_own)
                ownProfileProvider(c).setState(record);
        };
        m_personal = new PersonalProfileCard(irc, metadataNotifierProvider(c), localProfileDatabaseProvider(c), m_nick,
                                             m_own, theme, actions);
        m_public = new PublicProfileCard(irc, metadataNotifierProvider(c), m_nick, theme);
    }
    if (!m_personal->isHidden() || m_own)
        col->addWidget(m_personal);
    m_personal->setVisible(m_own || !m_personal->rowTexts().isEmpty());
    col->addWidget(m_public);
    if (m_own) {
        // Also built once. m_awaySwitch, m_awaySubtitle and m_awayRow are raw pointers into this
        // card, so it has to stay among the widgets rebuild() keeps.
        if (!m_away)
            m_away = awayStatusCard(theme);
        col->addWidget(m_away);
    }

    m_mute = new QCheckBox(QStringLiteral("Silenciar notificaciones de este usuario"));
    m_mute->setObjectName(QStringLiteral("muteSwitch"));
    // The state is set before the signal is connected. The handler flips the stored setting
    // instead of passing the new value, so a toggle caused by this line would reverse the user's
    // choice at every rebuild.
    m_mute->setChecked(notificationSettingsProvider(c).state().mutedUsers.contains(m_nick.toLower()));
    connect(m_mute, &QCheckBox::toggled, this, [this] { toggleMutedUser(); });
    auto *muteSub = new QLabel(QStringLiteral("No sonar cuack ni alertas cuando hable"));
    muteSub->setStyleSheet(QStringLiteral("font-size:12px;color:%1;").arg(hex(theme.textSecondary)));
    col->addWidget(profileSectionCard(QStringLiteral("Notificaciones"), {m_mute, muteSub}, theme, m_profilePage));

    if (r.isAway || r.idleSeconds || r.signOn) {
        QList<QWidget *> rows;
        if (r.isAway && r.awayMessage)
            rows.append(profileInfoRow(QStringLiteral("Mensaje de Ausencia"), *r.awayMessage, QStringLiteral("💬"), theme, nullptr));
        // The test is for presence, not value, so an idle time of 0 seconds still gives a row. The
        // display setting can hide it, which is why the constructor rebuilds when those settings
        // change.
        if (r.idleSeconds && messageDisplaySettingsProvider(c).state().showInactiveTime)
            rows.append(profileInfoRow(QStringLiteral("Tiempo Inactivo"), formatProfileIdle(*r.idleSeconds), QStringLiteral("⏱"), theme, nullptr));
        if (r.signOn)
            rows.append(profileInfoRow(QStringLiteral("Conectado desde"), formatProfileSignon(*r.signOn, clockProvider(c).now()),
                                       QStringLiteral("🕒"), theme, nullptr));
        col->addWidget(profileSectionCard(QStringLiteral("Estado"), rows, theme, m_profilePage));
    }
    if (!r.channels.isEmpty()) {
        auto *names = new QLabel(r.channels.join(QStringLiteral("  ")));
        names->setWordWrap(true);
        names->setTextFormat(Qt::PlainText);
        col->addWidget(profileSectionCard(QStringLiteral("Canales (") + QString::number(r.channels.size()) + u')', {names},
                                          theme, m_profilePage));
    }
    auto *pm = new QPushButton(QStringLiteral("💬 Mensaje Privado"), m_profilePage);
    // Holds the label without its emoji, so button() can find it by the plain words.
    pm->setProperty("text-key", QStringLiteral("Mensaje Privado"));
    // The nick travels in the result map; the close callback from profileScreenHost() pops this
    // screen and then opens the conversation.
    connect(pm, &QPushButton::clicked, this, [this] { m_host.close({{QStringLiteral("openPrivateMessage"), m_nick}}); });
    col->addWidget(pm, 0, Qt::AlignHCenter);
    if (r.host) {
        auto *vip = new QPushButton(QStringLiteral("🛡 Cambiar IP Virtual"), m_profilePage);
        vip->setProperty("text-key", QStringLiteral("Cambiar IP Virtual"));
        connect(vip, &QPushButton::clicked, this, &UserProfileScreen::requestVirtualIpHelp);
        col->addWidget(vip, 0, Qt::AlignHCenter);
    }
    col->addStretch(1);
}

// Empty unless the profile page is the current one, since cards from an earlier build could still
// sit on the hidden page.
QStringList UserProfileScreen::cardTitles() const
{
    QStringList out;
    if (m_stack->currentIndex() != 2)
        return out;
    for (QFrame *card : m_profilePage->findChildren<QFrame *>(QStringLiteral("profileSectionCard")))
        if (card->isVisibleTo(m_profilePage) || !card->isHidden())
            out.append(card->property("title").toString());
    return out;
}

// Matches the "text-key" property or else the exact caption: "Mensaje Privado" finds the button
// captioned "💬 Mensaje Privado", and "Reintentar" matches by its caption. The search covers hidden
// pages as well. Returns null when nothing matches.
QPushButton *UserProfileScreen::button(const QString &text) const
{
    for (QPushButton *b : findChildren<QPushButton *>()) {
        if (b->property("text-key").toString() == text || b->text() == text)
            return b;
    }
    return nullptr;
}

void UserProfileScreen::toggleMutedUser()
{
    notificationSettingsProvider(m_container).toggleMutedUser(m_nick);
}

// Sends HELP to the literal nick HostServ at once and, 500 ms later, to the nick set in the
// configuration. The snack bar names only the second.
void UserProfileScreen::requestVirtualIpHelp()
{
    IRCService &irc = ircServiceProvider(m_container);
    irc.sendPrivmsgLine(QStringLiteral("HostServ"), QStringLiteral("HELP"));
    const QString vhostNick = configProvider(m_container).hostServiceNick;
    QPointer<IRCService> session(&irc);
    // The lambda captures the service and the nick instead of this, so the second message does not
    // depend on the profile still being open.
    clockProvider(m_container).singleShot(500, &irc, [session, vhostNick] {
        if (session)
            session->sendPrivmsgLine(vhostNick, QStringLiteral("HELP"));
    });
    m_host.snack(QStringLiteral("Se ha enviado una petición de ayuda al bot ") + vhostNick
                     + QStringLiteral(" para cambiar tu IP virtual."),
                 3000);
}

// Only sends the request. The tile shows the new nick once the session nick provider reports it,
// so a refused change leaves the session nick as it was.
void UserProfileScreen::submitNickChange(const QString &newNick)
{
    ircServiceProvider(m_container).changeNick(newNick);
    m_host.snack(QStringLiteral("Cambiando nick a ") + newNick + QStringLiteral("..."), 2000);
}

// Builds the switch, its subtitle and the message button, and wires them before the first
// refreshAway(), which fills in the current state and needs all three pointers set.
QWidget *UserProfileScreen::awayStatusCard(const AppTheme &theme)
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    m_awaySwitch = new QCheckBox(QStringLiteral("Estoy ausente"), body);
    m_awaySwitch->setObjectName(QStringLiteral("awaySwitch"));
    m_awaySubtitle = new QLabel(body);
    m_awaySubtitle->setStyleSheet(QStringLiteral("font-size:12px;color:%1;").arg(hex(theme.textSecondary)));
    col->addWidget(m_awaySwitch);
    col->addWidget(m_awaySubtitle);
    auto *change = new QPushButton(QStringLiteral("✏️ Cambiar mensaje de away  ›"), body);
    change->setProperty("text-key", QStringLiteral("Cambiar mensaje de away"));
    change->setFlat(true);
    m_awayRow = change;
    connect(change, &QPushButton::clicked, this, [this] { awayMessageDialog(); });
    col->addWidget(change);
    connect(m_awaySwitch, &QCheckBox::toggled, this, [this](bool on) {
        // Changes made by refreshAway() also emit toggled; without this check, showing the state
        // would send an away command back to the server.
        if (m_refreshingAway)
            return;
        IRCService &irc = ircServiceProvider(m_container);
        const AwayState away = awayProvider(m_container).state();
        if (on) {
            // Turning the switch on reuses the last known message. If that is missing or only
            // spaces, the service's default is sent, because an empty text would end the away
            // state instead of starting it.
            const QString text = away.message.value_or(QString()).trimmed();
            irc.setAway(text.isEmpty() ? irc.defaultAwayMessage() : text);
        } else {
            irc.clearAway();
        }
    });
    QFrame *card = profileSectionCard(QStringLiteral("Estado de Ausencia"), {body}, theme, nullptr);
    refreshAway();
    return card;
}

// Copies the shared away state into the card. On another user's profile the card is never built,
// so the null check makes the signal harmless there. The flag is raised just around setChecked(),
// the one call here that can reach the switch's handler.
void UserProfileScreen::refreshAway()
{
    if (!m_awaySwitch)
        return;
    const AwayState away = awayProvider(m_container).state();
    m_refreshingAway = true;
    m_awaySwitch->setChecked(away.isAway);
    m_refreshingAway = false;
    const QString text = away.message.value_or(QString());
    m_awaySubtitle->setText(away.isAway ? QStringLiteral("Mensaje: ") + (text.isEmpty() ? QStringLiteral("Sin mensaje") : text)
                                        : QStringLiteral("Activa para indicar que estás ausente"));
    m_awayRow->setVisible(away.isAway);
}

// open() does not block: the dialog is returned while it is still on screen and deletes itself
// when closed, so callers must not keep the pointer past that.
QDialog *UserProfileScreen::awayMessageDialog()
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("awayMessageDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Mensaje de Ausencia"));
    auto *col = new QVBoxLayout(dialog);
    auto *t = new QLabel(QStringLiteral("Mensaje de Ausencia"), dialog);
    t->setStyleSheet(QStringLiteral("font-size:18px;font-weight:bold;"));
    col->addWidget(t);
    auto *field = new QPlainTextEdit(awayProvider(m_container).state().message.value_or(QString()), dialog);
    field->setObjectName(QStringLiteral("awayText"));
    field->setPlaceholderText(QStringLiteral("Ej: Estoy ocupado, volveré pronto"));
    field->setFixedHeight(72);
    col->addWidget(field);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), dialog);
    auto *save = new QPushButton(QStringLiteral("Guardar"), dialog);
    save->setObjectName(QStringLiteral("awaySave"));
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(save, &QPushButton::clicked, dialog, [this, dialog, field] {
        const QString text = field->toPlainText().trimmed();
        // An empty text would end the away state: the dialog stays open.
        if (text.isEmpty())
            return;
        // Saving also marks the user as away, as it is the same call the switch makes. The
        // subtitle follows when the away provider reports the change.
        ircServiceProvider(m_container).setAway(text);
        dialog->accept();
        m_host.snack(QStringLiteral("Mensaje de away actualizado"), 4000);
    });
    row->addWidget(cancel);
    row->addWidget(save);
    col->addLayout(row);
    dialog->open();
    return dialog;
}

// Shows one checkbox per notification setting. A change is written the moment a box is toggled, so
// there is nothing to save or cancel. Like the away dialog, the sheet deletes itself on closing.
QWidget *UserProfileScreen::profileSettingsSheet()
{
    auto *sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("profileSettingsSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(QStringLiteral("Configuración del perfil"));
    auto *col = new QVBoxLayout(sheet);
    auto *head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("⚙ Configuración del perfil"), sheet), 1);
    auto *close = new QToolButton(sheet);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Cerrar"));
    connect(close, &QToolButton::clicked, sheet, &QDialog::close);
    head->addWidget(close);
    col->addLayout(head);
    NotificationSettingsNotifier &settings = notificationSettingsProvider(m_container);
    // Pairs the member to read with the member to write, so one loop serves all the settings. A
    // new setting needs just another entry in the list, provided both structs have a field for it.
    struct Row {
        QString icon, title, subtitle;
        bool NotificationSettings::*field;
        std::optional<bool> NotificationSettings::Changes::*change;
    };
    const QList<Row> rows = {
        {QStringLiteral("🚪"), QStringLiteral("Mensajes de entrada/salida"), QStringLiteral("Mostrar cuando los usuarios entran o salen"),
         &NotificationSettings::showJoinPart, &NotificationSettings::Changes::showJoinPart},
        {QStringLiteral("🔁"), QStringLiteral("Avisos de cambio de nick"), QStringLiteral("Mostrar cuando alguien cambia de nombre"),
         &NotificationSettings::showNickChanges, &NotificationSettings::Changes::showNickChanges},
        {QStringLiteral("🔊"), QStringLiteral("Sonidos"), QStringLiteral("Activar/desactivar todos los sonidos"),
         &NotificationSettings::soundsEnabled, &NotificationSettings::Changes::soundsEnabled},
        {QStringLiteral("🎵"), QStringLiteral("Pedidos musicales"), QStringLiteral("Mostrar opción de pedir música en OndinaRadio"),
         &NotificationSettings::musicRequests, &NotificationSettings::Changes::musicRequests},
        {QStringLiteral("✨"), QStringLiteral("Horóscopo"), QStringLiteral("Mostrar función de horóscopo"),
         &NotificationSettings::horoscope, &NotificationSettings::Changes::horoscope},
    };
    for (const Row &r : rows) {
        auto *box = new QCheckBox(r.icon + u' ' + r.title, sheet);
        box->setChecked(settings.state().*(r.field));
        box->setToolTip(r.subtitle);
        col->addWidget(box);
        auto *sub = new QLabel(r.subtitle, sheet);
        sub->setStyleSheet(QStringLiteral("font-size:12px;color:grey;"));
        col->addWidget(sub);
        // Copied out because the row list is local and gone by the time a box is toggled. The
        // notifier is captured by reference and has to outlive the sheet.
        const auto change = r.change;
        connect(box, &QCheckBox::toggled, sheet, [&settings, change](bool on) {
            // Only the toggled setting is filled in; the other optionals stay empty, so the update
            // carries a single change.
            NotificationSettings::Changes c;
            c.*change = on;
            settings.update(c);
        });
    }
    sheet->open();
    return sheet;
}

// Returns null, and creates nothing, when no navigator is found for the chat screen.
UserProfileScreen *openUserProfile(ScreenHost &screen, const QString &nick)
{
    Navigator *nav = Navigator::of(&screen);
    if (!nav)
        return nullptr;
    auto *page = new UserProfileScreen(screen.container(), nick, profileScreenHost(screen, nick, nav));
    nav->push(page);
    return page;
}

// Every callback checks its QPointer first, so it does nothing once the chat screen or the
// navigator is gone. The seams are captured by reference and must outlive the callbacks.
UserProfileScreenHost profileScreenHost(ScreenHost &screen, const QString &nick, Navigator *nav)
{
    QPointer<ScreenHost> where(&screen);
    AppContainer &c = screen.container();
    UserProfileScreenHost host;
    host.snack = [where](const QString &text, int ms) {
        if (where)
            where->state().showSnackBar(text, true, ms);
    };
    QPointer<Navigator> navigator(nav);
    host.close = [where, navigator](const QVariantMap &result) {
        // Popping comes first, so the private conversation opens with the profile already off the
        // stack. The back button passes an empty map, the target is then empty and nothing more
        // happens.
        if (navigator)
            navigator->pop();
        const QString target = result.value(QStringLiteral("openPrivateMessage")).toString();
        if (where && !target.isEmpty())
            openPrivateConversation(*where, target);
    };
    OwnProfileSeams &seams = ownProfileSeamsProvider(c);
    // Set even when there are no avatar actions yet, as that is checked at the time of the call.
    host.openAvatarGenerator = [where, &seams, nick] {
        if (where && seams.avatarActions)
            seams.avatarActions->openAvatarGeneratorPage(*where, nick);
    };
    host.removeAvatar = [where, &seams, nick] {
        if (where && seams.avatarActions)
            seams.avatarActions->removeAvatarWithConfirm(*where, nick);
    };
    // Without radio cards both callbacks stay unset, which buildProfile() tests before calling.
    // They check again when called and return null if the cards have gone since, and
    // buildProfile() then leaves the section out.
    if (seams.radioCards) {
        host.radioCard = [where, &seams](QWidget *parent) -> QWidget * {
            return where && seams.radioCards ? seams.radioCards->profileRadioCard(*where, parent) : nullptr;
        };
        host.radioSection = [where, &seams](QWidget *parent, std::function<void()> closeProfile) -> QWidget * {
            return where && seams.radioCards ? seams.radioCards->profileRadioSection(*where, parent, std::move(closeProfile))
                                             : nullptr;
        };
    }
    return host;
}
