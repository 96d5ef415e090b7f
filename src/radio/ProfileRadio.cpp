/*
 * Builds the radio blocks of a user profile and sends the song on air to a conversation. The
 * section for the own profile throws its card away and builds it again whenever the radio, the
 * current conversation or the theme reports a change, so a widget inside it lasts only until the
 * next rebuild. A click on its button starts a coroutine that refreshes the song, composes the
 * text and sends it over IRC; a failure travels back as an exception and ends in a snack bar. The
 * song-request card decides once, in its constructor, whether it shows, and passes clicks to a
 * shared static callback.
 */
#include "radio/ProfileRadio.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/ui/Labels.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "radio/RadioProvider.h"
#include "screens/chat/ChatScreenProviders.h"
#include "settings/ThemeNotifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {
// Both shown to the user and compared against: a song equal to this text counts as no song.
const QString kNoInfo = QStringLiteral("Sin información");

// Style sheets take this alpha from 0 to 255, so 128 is about half and 51 is 20 %. The alpha of
// `c` itself is dropped.
QString rgba(Argb c, int alpha)
{
    const QColor q = toQColor(c);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(q.red()).arg(q.green()).arg(q.blue()).arg(alpha);
}

} // namespace

std::optional<QString> stationChannelFor(const QString &stationName)
{
    // Case is folded but spaces are not trimmed: "ONDINA RADIO" matches, " ondina radio" does not.
    const QString n = stationName.toLower();
    if (n == QStringLiteral("ondina_radio") || n == QStringLiteral("ondina radio"))
        return QStringLiteral("#OndinaRadio");
    return std::nullopt;
}

QString shareNowPlayingText(const QString &stationName, const QString &song, const std::optional<QString> &channel)
{
    // Without a channel the last line shrinks to the headphones, so the text keeps its three lines
    // either way.
    return QStringLiteral("🎵 🎶 ¡Escuchando ahora en ") + stationName + QStringLiteral("! 🎶 🎵\n▶️ ") + song
           + QStringLiteral("\n📻 ")
           + (channel ? QStringLiteral("¡Únete a escuchar en ") + *channel + QStringLiteral("! 🎧") : QStringLiteral("🎧"));
}

// The strings come by value because the coroutine suspends: references to the caller's variables
// could dangle by the time the message is composed. The container is a reference and must outlive
// the task.
QCoro::Task<> shareNowPlaying(AppContainer &container, QString target, QString stationName, QString song,
                              std::optional<QString> channel)
{
    RadioProvider &radio = radioProvider(container);
    co_await radio.refreshCurrentSongs();
    co_await clockProvider(container).sleep(500);
    // Read after both waits, so a refreshed title is picked up. The station is tested here again
    // because it may have gone in the meantime.
    QString fresh = radio.state().activeStation ? radio.state().activeStation->currentSong.value_or(QString()).trimmed()
                                                : QString();
    // The fresh title wins, then the song the caller saw, then kNoInfo. With no station left and
    // `song` "Eco - Mar", "Eco - Mar" is sent; an empty title never reaches the text.
    if (fresh.isEmpty() || fresh == kNoInfo)
        fresh = (song.isEmpty() || song == kNoInfo) ? kNoInfo : song;
    if (!ircServiceProvider(container).sendMessage(target, shareNowPlayingText(stationName, fresh, channel)))
        throw std::runtime_error("no hay conexión con el servidor");
}

QWidget *profileSectionCard(const QString &title, QWidget *content, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(textLabel(title, box, {.px = 16, .bold = true, .wrap = true}));
    // The box takes ownership of `content`, so deleting the box deletes both the title and the
    // content.
    content->setParent(box);
    v->addWidget(content);
    v->addSpacing(16);
    return box;
}

bool ProfileRadioSection::isOwnProfile(AppContainer &container, const QString &profileNick)
{
    const std::optional<QString> own = sessionNickProvider(container).state();
    // Without a session nick no profile is the own one.
    return own && own->toLower() == profileNick.toLower();
}

ProfileRadioSection::ProfileRadioSection(AppContainer &container, QString profileNick, QWidget *parent)
    : QWidget(parent), m_c(container), m_nick(std::move(profileNick))
{
    setObjectName(QStringLiteral("profileRadioSection"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // With `this` as context the connections end with the section, so rebuild() can't run on a
    // destroyed object.
    connect(&radioProvider(m_c), &NotifierBase::changed, this, [this] { rebuild(); });
    connect(&currentConversationProvider(m_c), &NotifierBase::changed, this, [this] { rebuild(); });
    connect(&themeProvider(m_c), &NotifierBase::changed, this, [this] { rebuild(); });
    // The signals report later changes only; the first content needs a direct call.
    rebuild();
}

void ProfileRadioSection::rebuild()
{
    // A layout item does not own its widget, so both are deleted. Deleting the box takes the card,
    // the labels and the share button with it.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The button has just been deleted with the card. Null stays in place, and shareButton()
    // returns it, unless the playing branch below makes a new one.
    m_share = nullptr;
    const bool own = isOwnProfile(m_c, m_nick);
    Log::line("🎵", QStringLiteral("PERFIL"),
              QStringLiteral("Verificando sección Radio - isOwnProfile: ") + (own ? QStringLiteral("true") : QStringLiteral("false")));
    setVisible(own);
    if (!own)
        return;
    const RadioState &s = radioProvider(m_c).state();
    Log::line("🎵", QStringLiteral("PERFIL"),
              QStringLiteral("Radio state - isPlaying: %1, activeStation: %2")
                  .arg(s.isPlaying ? QStringLiteral("true") : QStringLiteral("false"), s.activeStation ? s.activeStation->name : QStringLiteral("null")));
    const AppTheme &t = themeProvider(m_c).state();
    // Made without a parent; profileSectionCard() adopts it at the end.
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("radioProfileCard"));
    auto *row = new QHBoxLayout;
    auto *outer = new QVBoxLayout(card);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->addLayout(row);
    const QString secondary = toQColor(t.textSecondary).name();
    // Playing without a station also counts as off, since there would be no name to show.
    if (!s.isPlaying || !s.activeStation) {
        // The id selector keeps the background and border on the card; a bare rule would pass down
        // to the labels inside it.
        card->setStyleSheet(QStringLiteral("#radioProfileCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                .arg(rgba(t.surface, 128), rgba(t.textSecondary, 51)));
        auto *icon = textLabel(QStringLiteral("📻"), card, {.px = 24, .wrap = true});
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addSpacing(12);
        auto *col = new QVBoxLayout;
        col->addWidget(textLabel(QStringLiteral("Radio apagada"), card, {.px = 14, .bold = true, .wrap = true}));
        auto *hint = textLabel(QStringLiteral("Enciende la radio para compartir la canción que estás escuchando"), card,
            {.px = 12, .wrap = true});
        hint->setStyleSheet(QStringLiteral("color: %1;").arg(secondary));
        col->addWidget(hint);
        row->addLayout(col, 1);
    } else {
        card->setStyleSheet(
            QStringLiteral("#radioProfileCard { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2);"
                           " border: 1.5px solid %3; border-radius: 12px; }")
                .arg(rgba(t.primary, 26), rgba(t.accent, 26), rgba(t.primary, 77)));
        // This title is shown and also captured by the click as the fallback for the share.
        QString song = s.activeStation->currentSong.value_or(QString()).trimmed();
        if (song.isEmpty())
            song = kNoInfo;
        auto *note = textLabel(QStringLiteral("♪"), card, {.px = 24, .wrap = true});
        note->setStyleSheet(QStringLiteral("color: %1;").arg(toQColor(t.accent).name()));
        row->addWidget(note, 0, Qt::AlignTop);
        row->addSpacing(12);
        auto *col = new QVBoxLayout;
        auto *head = textLabel(QStringLiteral("Reproduciendo"), card, {.px = 12, .wrap = true});
        head->setStyleSheet(QStringLiteral("color: %1;").arg(secondary));
        auto *songLabel = textLabel(song, card, {.px = 16, .bold = true, .wrap = true});
        songLabel->setObjectName(QStringLiteral("radioProfileSong"));
        auto *at = textLabel(QStringLiteral("En ") + s.activeStation->name, card, {.px = 12, .wrap = true});
        at->setStyleSheet(QStringLiteral("color: %1;").arg(secondary));
        col->addWidget(head);
        col->addWidget(songLabel);
        col->addWidget(at);
        row->addLayout(col, 1);
        outer->addSpacing(16);
        // The button's text and the click handler use the target of this build. They stay in step
        // because a change of conversation rebuilds the card.
        const std::optional<QString> target = currentConversationProvider(m_c).state();
        const bool canShare = target && !target->isEmpty();
        m_share = new QPushButton(canShare ? QStringLiteral("➤ Enviar canción a ") + *target
                                           : QStringLiteral("Debes estar en un canal"),
                                  card);
        m_share->setObjectName(QStringLiteral("radioShareButton"));
        m_share->setEnabled(canShare);
        m_share->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; padding: 12px; border-radius: 8px; }"
                                              " QPushButton:disabled { background: %2; }")
                                   .arg(toQColor(t.accent).name(), rgba(t.accent, 110)));
        outer->addWidget(m_share);
        // A copy, because `s` refers to the provider's state, which may have changed by the time
        // of a click.
        const QString station = s.activeStation->name;
        connect(m_share, &QPushButton::clicked, this, [this, target, station, song] {
            // The profile may be closed while the send is waiting, and the QPointer then turns
            // null.
            QPointer<ProfileRadioSection> self(this);
            // The lambda captures nothing and takes its data as parameters, which are copied into
            // the coroutine frame. Captures would live in the lambda object, which is gone once
            // this statement ends. `*target` below is reached only with a value, as the button is
            // disabled without one.
            [](AppContainer &c, QPointer<ProfileRadioSection> self, QString target, QString station,
               QString song) -> QCoro::Task<> {
                std::optional<QString> error;
                try {
                    co_await shareNowPlaying(c, target, station, song, stationChannelFor(station));
                } catch (const std::exception &e) {
                    error = QString::fromUtf8(e.what());
                }
                // The message has been tried by now; only the feedback is dropped when the section
                // is gone.
                if (!self)
                    co_return;
                OverlayHost *host = OverlayHost::of(self);
                if (error) {
                    host->showSnackBar(QStringLiteral("Error al enviar canción: ") + *error, SnackBar::Kind::Error, 3000);
                    // shared() is not emitted on an error, so the profile stays open and the user
                    // can try again.
                    co_return;
                }
                host->showSnackBar(QStringLiteral("✔ Canción enviada a ") + target, SnackBar::Kind::Success, 3000,
                                   toQColor(themeProvider(c).state().accent));
                // Comes last because a listener may close the dialog; nothing touches the section
                // afterwards.
                Q_EMIT self->shared();
            }(m_c, self, *target, station, song);
        });
    }
    m_layout->addWidget(profileSectionCard(QStringLiteral("Radio"), card, this));
}

ProfileRadioCard::ProfileRadioCard(AppContainer &container, const QString &profileNick, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("profileRadioCard"));
    const bool shown = ProfileRadioSection::isOwnProfile(container, profileNick)
                       || profileNick.toLower() == QStringLiteral("lucero");
    setVisible(shown);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A hidden card keeps its empty layout and gets no button.
    if (!shown)
        return;
    auto *card = new QFrame;
    auto *v = new QVBoxLayout(card);
    v->addWidget(textLabel(QStringLiteral("¿Quieres escuchar una canción? Pídesela al DJ."), card,
        {.px = 13, .wrap = true}));
    auto *request = new QPushButton(QStringLiteral("Pedir canción"), card);
    request->setObjectName(QStringLiteral("radioSongRequest"));
    v->addWidget(request);
    connect(request, &QPushButton::clicked, this, [this] {
        // Tested at the click, so the callback may be installed after the card is built. Until
        // then a click does nothing, where calling an empty std::function would throw.
        if (openSongRequest)
            openSongRequest(this, QStringLiteral("#OndinaRadio"));
    });
    layout->addWidget(profileSectionCard(QStringLiteral("Ondina Radio"), card, this));
}
