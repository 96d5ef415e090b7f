/*
 * Builds the radio's control bar and keeps it matched to the shared state. Clicks and slider moves
 * go to the shared radio controls, which change the providers; the providers' change signals lead
 * back to refresh(), which redraws the controls and feeds the strip below them. The bar therefore
 * holds no playback state of its own, only layout state and a flag that keeps refresh() from being
 * taken for a user's move. The current conversation decides whether the station status is polled,
 * and the bar's width decides whether the volume controls share the main row or get their own.
 */
#include "radio/RadioPlayerBar.h"

#include "core/AppContainer.h"
#include "core/Config.h"
#include "core/SharedTicker.h"
#include "core/ui/OverlayHost.h"
#include "radio/NowPlayingStrip.h"
#include "radio/RadioControls.h"
#include "radio/RadioProvider.h"
#include "radio/RadioService.h"
#include "radio/RadioStationsList.h"
#include "radio/RadioStatus.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenSlots.h"
#include "settings/SmallPreferences.h"
#include "settings/ThemeNotifier.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Creates the widgets first, then the connections, then calls refresh() once, because play, mute
// and the volume label get their content only there.
RadioPlayerBar::RadioPlayerBar(AppContainer &container, QWidget *parent) : QWidget(parent), m_c(container)
{
    setObjectName(QStringLiteral("radioPlayerBar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_row = new QWidget(this);
    // refresh() selects the row by this object name in its style sheet, so the two must stay the
    // same.
    m_row->setObjectName(QStringLiteral("radioControlsRow"));
    m_row->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    m_prev = button(QStringLiteral("radioPrevious"));
    m_prev->setText(QStringLiteral("⏮"));
    m_prev->setToolTip(QStringLiteral("Anterior Radio"));
    m_play = button(QStringLiteral("radioPlay"));
    m_stop = button(QStringLiteral("radioStop"));
    m_stop->setText(QStringLiteral("⏹"));
    m_stop->setToolTip(QStringLiteral("Detener"));
    m_next = button(QStringLiteral("radioNext"));
    m_next->setText(QStringLiteral("⏭"));
    m_next->setToolTip(QStringLiteral("Siguiente Radio"));
    m_mute = button(QStringLiteral("radioMute"));
    m_volume = new QSlider(Qt::Horizontal, m_row);
    m_volume->setObjectName(QStringLiteral("radioVolume"));
    // Forty steps make each one 2.5% of the volume: position 34 stands for 0.85.
    m_volume->setRange(0, 40);
    m_volume->setFixedWidth(80);
    m_volumeLabel = new QLabel(m_row);
    m_volumeLabel->setObjectName(QStringLiteral("radioVolumeLabel"));
    m_list = button(QStringLiteral("radioStations"));
    m_list->setText(QStringLiteral("☰"));
    m_list->setToolTip(QStringLiteral("Buscar Radios"));
    m_dj = button(QStringLiteral("radioDjSessions"));
    m_dj->setText(QStringLiteral("📡"));
    m_dj->setToolTip(QStringLiteral("Sesiones Privadas con Dj Orfeo"));
    m_volumeGroup = new QWidget(m_row);
    m_volumeGroup->setObjectName(QStringLiteral("radioVolumeGroup"));
    auto *volume = new QHBoxLayout(m_volumeGroup);
    volume->setContentsMargins(0, 0, 0, 0);
    volume->setSpacing(4);
    // The three were created in the row and now move into one group, so that placeVolume() can
    // shift them between rows as a unit.
    for (QWidget *w : std::initializer_list<QWidget *>{m_mute, m_volume, m_volumeLabel}) {
        w->setParent(m_volumeGroup);
        volume->addWidget(w);
    }
    // "100%" is the widest value: the label never changes the layout.
    m_volumeLabel->setMinimumWidth(m_volumeLabel->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 2);
    for (QWidget *w : std::initializer_list<QWidget *>{m_prev, m_play, m_stop, m_next, m_volumeGroup, m_list, m_dj})
        row->addWidget(w);
    row->addStretch(1);
    column->addWidget(m_row);
    m_volumeRow = new QWidget(this);
    m_volumeRow->setObjectName(QStringLiteral("radioVolumeRow"));
    auto *below = new QHBoxLayout(m_volumeRow);
    below->setContentsMargins(8, 0, 8, 4);
    // The stretch stays last: placeVolume() inserts the group at index 0, which keeps it at the
    // left.
    below->addStretch(1);
    m_volumeRow->hide();
    column->addWidget(m_volumeRow);
    m_strip = new NowPlayingStrip(animationTickerProvider(m_c), this);
    column->addWidget(m_strip);

    RadioControls &controls = radioControlsProvider(m_c);
    // The controls come from the container and keep this callback, so it can be called after the
    // bar is destroyed; the weak pointer then makes it do nothing.
    QPointer<RadioPlayerBar> self(this);
    controls.setMessageSink([self](const QString &text, RadioControls::MessageKind kind, int ms) {
        if (!self)
            return;
        // A warning is shown as an error snack bar with an orange background, a real error with a
        // red one; an info message passes an invalid colour.
        const QColor bg = kind == RadioControls::MessageKind::Warning ? QColor(0xF5, 0x7C, 0x00)
                          : kind == RadioControls::MessageKind::Error ? QColor(0xD3, 0x2F, 0x2F)
                                                                      : QColor();
        OverlayHost::of(self)->showSnackBar(text, kind == RadioControls::MessageKind::Info ? SnackBar::Kind::Info
                                                                                         : SnackBar::Kind::Error,
                                            ms, bg);
    });
    connect(m_prev, &QToolButton::clicked, this, [this] { stepStation(-1); });
    connect(m_next, &QToolButton::clicked, this, [this] { stepStation(+1); });
    // The result of play() is not awaited: the coroutine starts running at once and carries on
    // after the click handler returns. Pressing again while a first start is still connecting
    // begins a newer attempt.
    connect(m_play, &QToolButton::clicked, this, [this] {
        RadioControls &c = radioControlsProvider(m_c);
        if (radioProvider(m_c).state().isPlaying)
            c.pause();
        else
            c.play();
    });
    connect(m_stop, &QToolButton::clicked, this, [this] { radioControlsProvider(m_c).stop(); });
    connect(m_mute, &QToolButton::clicked, this, [this] { toggleMute(); });
    // setValue() in refresh() emits this signal too. Without the flag, a stored volume of 0.33
    // would be rounded to position 13 and written back as 0.325.
    connect(m_volume, &QSlider::valueChanged, this, [this](int v) {
        if (!m_settingSlider)
            radioControlsProvider(m_c).setVolume(v / 40.0);
    });
    connect(&radioControlsProvider(m_c), &RadioControls::connectingChanged, this, &RadioPlayerBar::refresh);
    connect(m_list, &QToolButton::clicked, this, [this] { openStationList(); });
    connect(m_dj, &QToolButton::clicked, this, [this] { openDjSessionPage(); });

    // Any change in these providers redraws the whole bar, so refresh() has to stay cheap and must
    // not change them itself.
    for (NotifierBase *n : std::initializer_list<NotifierBase *>{&radioProvider(m_c), &radioStatusProvider(m_c),
                                                                 &nowPlayingProvider(m_c), &themeProvider(m_c),
                                                                 &reduceMotionProvider(m_c)})
        connect(n, &NotifierBase::changed, this, [this] { refresh(); });
    // The conversation has its own handler because a change there must also start or stop the
    // polling.
    connect(&currentConversationProvider(m_c), &NotifierBase::changed, this, [this] {
        onChannelChanged();
        refresh();
    });
    refresh();
    // Runs once control is back in the event loop, after construction; with `this` as context it
    // is dropped if the bar is gone by then. Polling has to be started here as well, since the
    // conversation's signal tells only of later changes.
    QTimer::singleShot(0, this, [this] {
        initPlayer();
        if (isRadioOrMainChannel(currentConversationProvider(m_c).state()))
            radioStatusProvider(m_c).startPolling();
    });
}

// The fixed size keeps the row still when refresh() swaps a button's glyph, such as play for
// pause.
QToolButton *RadioPlayerBar::button(const QString &name)
{
    auto *b = new QToolButton(m_row);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setFixedSize(26, 26);
    QFont f = b->font();
    f.setPixelSize(16);
    b->setFont(f);
    return b;
}

// Compares without regard to case; having no conversation open counts as neither channel.
bool RadioPlayerBar::isRadioOrMainChannel(const std::optional<QString> &conversation)
{
    if (!conversation)
        return false;
    const QString n = conversation->toLower();
    return n == QStringLiteral("#ondinaradio") || n == QStringLiteral("#parlavox");
}

// Each bound belongs to the louder band: 0.35 already gives the middle icon and 0.7 the loudest.
QString RadioPlayerBar::volumeIcon(double volume)
{
    if (volume <= 0)
        return QStringLiteral("🔇");
    if (volume < 0.35)
        return QStringLiteral("🔈");
    if (volume < 0.7)
        return QStringLiteral("🔉");
    return QStringLiteral("🔊");
}

void RadioPlayerBar::initPlayer()
{
    // The container is a parameter and not a capture, because the lambda object is gone at the end
    // of this statement while the coroutine may still be suspended. Nothing in it refers to the
    // bar, so it can finish after the bar is destroyed.
    [](AppContainer &c) -> QCoro::Task<> {
        RadioProvider &radio = radioProvider(c);
        if (radio.state().stations.isEmpty())
            co_await radio.pickInitialStation();
        RadioService &service = radioServiceProvider(c);
        co_await service.ensurePlayer();
        // The volume is read only after both waits, so a change made meanwhile is the one applied.
        co_await service.setVolume(radio.state().volume);
    }(m_c);
}

// Going from one of the two channels to the other also passes here, asking for the current songs
// again and calling startPolling() once more.
void RadioPlayerBar::onChannelChanged()
{
    if (isRadioOrMainChannel(currentConversationProvider(m_c).state())) {
        radioProvider(m_c).refreshCurrentSongs();
        radioStatusProvider(m_c).startPolling();
    } else {
        radioStatusProvider(m_c).stopPolling();
    }
}

void RadioPlayerBar::stepStation(int delta) { radioControlsProvider(m_c).stepStation(delta); }
void RadioPlayerBar::toggleMute() { radioControlsProvider(m_c).toggleMute(); }

void openDjSessionPage(AppContainer &container)
{
    const QUrl url(djSessionPageUrl(configProvider(container)));
    // Only web addresses are opened; a valid URL with another scheme, such as file, is ignored
    // without a message.
    if (url.isValid() && (url.scheme() == QStringLiteral("https") || url.scheme() == QStringLiteral("http")))
        openWebPage(url);
}

// The leading :: is needed: without it the name would find this member, which takes no argument.
void RadioPlayerBar::openDjSessionPage() { ::openDjSessionPage(m_c); }

void RadioPlayerBar::openStationList() { showRadioStationsList(m_c, this); }

// Rewrites each control from the providers' current state, so it can be called at any time and in
// any order with other changes.
void RadioPlayerBar::refresh()
{
    const RadioState &s = radioProvider(m_c).state();
    const AppTheme &theme = themeProvider(m_c).state();
    const bool radioChannel =
        currentConversationProvider(m_c).state().value_or(QString()).toLower() == QStringLiteral("#ondinaradio");
    // The radio channel has fixed white on near black whatever the theme; elsewhere the theme's
    // colours apply. Disabled buttons use the same foreground at alpha 77, about 30%.
    const QColor fg = radioChannel ? QColor(Qt::white) : toQColor(theme.textPrimary);
    const QColor bg = radioChannel ? QColor(0x1A, 0x1A, 0x1A) : toQColor(theme.surface);
    // A new style sheet polishes every control again: set only when it differs.
    const QString sheet = QStringLiteral("#radioControlsRow { background: %1; border-radius: 4px; }"
                                        " QToolButton { color: %2; background: transparent; border: none; }"
                                        " QLabel { color: %2; background: transparent; }"
                                        " QToolButton:disabled { color: %3; }")
                             .arg(bg.name(QColor::HexArgb), fg.name(QColor::HexArgb),
                                  QColor(fg.red(), fg.green(), fg.blue(), 77).name(QColor::HexArgb));
    if (m_row->styleSheet() != sheet)
        m_row->setStyleSheet(sheet);
    // Connecting takes precedence over playing, so stepping to another station during playback
    // shows the hourglass and not the pause sign.
    const bool connecting = radioControlsProvider(m_c).isConnecting();
    m_play->setText(connecting ? QStringLiteral("⏳") : s.isPlaying ? QStringLiteral("⏸") : QStringLiteral("▶"));
    m_play->setToolTip(connecting ? QStringLiteral("Conectando…") : s.isPlaying ? QStringLiteral("Pausa") : QStringLiteral("Reproducir"));
    // A paused radio still has an active station, so it can be stopped.
    m_stop->setEnabled(s.isPlaying || s.activeStation.has_value());
    m_mute->setText(volumeIcon(s.volume));
    m_mute->setToolTip(s.volume > 0 ? QStringLiteral("Silenciar") : QStringLiteral("Activar sonido"));
    // setValue() emits valueChanged before it returns, so the flag need only be set around this
    // one call.
    m_settingSlider = true;
    m_volume->setValue(int(std::lround(s.volume * 40)));
    m_settingSlider = false;
    // The percentage comes from the stored volume, not from the slider: 0.33 reads 33% although
    // the slider stands at 13 of 40.
    m_volumeLabel->setText(QString::number(std::lround(s.volume * 100)) + QStringLiteral("%"));

    const RadioStatusState &st = radioStatusProvider(m_c).state();
    NowPlayingStrip::Inputs in;
    in.status = st.status;
    in.liveDj = nowPlayingProvider(m_c).state();
    if (s.activeStation && s.activeStation->currentSong)
        in.currentSong = s.activeStation->currentSong->trimmed();
    // A refresh of a status already known is not shown as loading; only the wait for the first one
    // is.
    in.loading = st.isLoading && !st.status;
    in.stationName = s.activeStation ? s.activeStation->name : QStringLiteral("Ondina Radio");
    in.offline = s.hasError;
    in.connecting = connecting;
    m_strip->setReduceMotion(reduceMotionProvider(m_c).state());
    m_strip->setInputs(in);
}

// The slots keep a reference to the container, which must outlive them. The bar is created without
// a parent, so whoever calls radioView has to take ownership of it.
void installRadio(AppContainer &container)
{
    bindRadio(container);
    ChatScreenSlots &places = chatScreenSlotsProvider(container);
    places.radioView = [&container](ScreenHost &) -> QWidget * { return new RadioPlayerBar(container); };
    places.djSessions = [&container](ScreenHost &) { openDjSessionPage(container); };
}

void RadioPlayerBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeVolume();
}

// The needed width is kept from the last time all controls shared the row. Measured without the
// volume group it would be smaller, and the group would jump back up at a width that cannot hold
// it. If 400 is needed, a bar of 390 moves the group down, and it returns at 400.
void RadioPlayerBar::placeVolume()
{
    // Measured while the controls share one row (styled fonts included).
    if (!m_volumeBelow)
        m_singleRowWidth = m_row->minimumSizeHint().width();
    const bool below = width() < m_singleRowWidth;
    // Most resizes do not cross the limit and must not move widgets between parents.
    if (below == m_volumeBelow)
        return;
    m_volumeBelow = below;
    auto *row = static_cast<QHBoxLayout *>(m_row->layout());
    auto *second = static_cast<QHBoxLayout *>(m_volumeRow->layout());
    if (below) {
        row->removeWidget(m_volumeGroup);
        m_volumeGroup->setParent(m_volumeRow);
        second->insertWidget(0, m_volumeGroup);
        // Giving a widget a new parent hides it, so it has to be shown again.
        m_volumeGroup->show();
        m_volumeRow->show();
    } else {
        second->removeWidget(m_volumeGroup);
        m_volumeGroup->setParent(m_row);
        // The place is found from the Next button, which puts the group back between it and the
        // station list, as first laid out.
        row->insertWidget(row->indexOf(m_next) + 1, m_volumeGroup);
        m_volumeGroup->show();
        m_volumeRow->hide();
    }
}
