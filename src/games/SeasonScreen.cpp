/*
 * Draws the season page from one state struct and turns season points into the level texts and bar
 * value it shows. The constructor builds the fixed frame and a first page that says it is loading.
 * loadSeasonData() then awaits the values one after another, replaces the state in one go and has
 * rebuild() draw the page again. Nothing is updated in place: rebuild() swaps the whole content
 * widget, so a pointer to a label or row inside it must not be kept across a load.
 */
#include "games/SeasonScreen.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
QString css(const QColor &c) { return gameCss(c); }

QLabel *text(const QString &t, int px, const QColor &colour, int weight, QWidget *parent)
{
    auto *l = new QLabel(t, parent);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3;").arg(css(colour)).arg(px).arg(weight));
    return l;
}

QFrame *card(const GameColours &c, QWidget *parent)
{
    auto *f = new QFrame(parent);
    // The style selects by this name, so the background and the round corners stay on the frame
    // and do not spread to the labels inside it.
    f->setObjectName(QStringLiteral("card"));
    f->setStyleSheet(QStringLiteral("#card { background: %1; border-radius: 12px; }").arg(css(c.surface)));
    return f;
}

// The level in a circle filled from the primary to the accent colour.
class LevelBadge final : public QWidget
{
public:
    LevelBadge(int level, const GameColours &c, QWidget *parent) : QWidget(parent), m_level(level), m_c(c) { setFixedSize(56, 56); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Runs from the top left corner to the bottom right one, so the primary colour fades into
        // the accent along the diagonal.
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, m_c.primary);
        g.setColorAt(1, m_c.accent);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(rect());
        QFont f = font();
        f.setPixelSize(22);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_level));
    }

private:
    int m_level;
    GameColours m_c;
};
} // namespace

// Counts from the threshold of the following level, not from the start of the present one. If that
// threshold were 300, a player with 250 points would read that 50 are left.
QString pointsToNextLevelText(int points)
{
    const int level = levelForPoints(points);
    return QStringLiteral("Faltan %1 pts para el nivel %2").arg(levelThreshold(level + 1) - points).arg(level + 1);
}

// Gives the share of the present level already covered, from 0 to 1. If the level ran from 100 to
// 300 points, 150 points would give (150 - 100) / (300 - 100) = 0.25.
double levelProgress(int points)
{
    const int level = levelForPoints(points);
    const int low = levelThreshold(level), high = levelThreshold(level + 1);
    // Two equal thresholds would make the division below one by zero; the bar shows as full
    // instead.
    if (high == low)
        return 1.0;
    return std::clamp(double(points - low) / double(high - low), 0.0, 1.0);
}

SeasonScreen::SeasonScreen(SeasonEconomy &economy, GameColours colours, QWidget *parent)
    : QWidget(parent), m_economy(economy), m_colours(std::move(colours))
{
    setObjectName(QStringLiteral("seasonScreen"));
    // A QWidget subclass paints the background of its style sheet only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#seasonScreen { background: %1; }").arg(css(m_colours.surface.darker(104))));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QLabel(QStringLiteral("Temporada y logros"), this);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setProperty("pageTitle", true);   // hidden under a page bar that names it
    bar->setStyleSheet(QStringLiteral("#appBar { background: %1; color: white; font-size: 18px; font-weight: bold; padding: 14px; }")
                           .arg(css(m_colours.primary)));
    column->addWidget(bar);
    auto *scroll = new QScrollArea(this);
    // Lets the holder follow the width of the viewport and grow in height with its content;
    // without it the holder would keep its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Needs no parent here, since setWidget() below hands it to the scroll area.
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("holder"));
    holder->setStyleSheet(QStringLiteral("#holder { background: transparent; }"));
    m_list = new QVBoxLayout(holder);
    m_list->setContentsMargins(14, 14, 14, 14);
    scroll->setWidget(holder);
    // Leaves the viewport unpainted so that the screen's own background shows through the
    // transparent holder.
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    // The state still has its default of loading, so this first pass puts up only the waiting
    // text.
    rebuild();
}

// Reads the values in sequence and touches the screen only after the last one. The user may close
// the screen during any of the waits, so nothing in between may use a member.
QCoro::Task<> SeasonScreen::loadSeasonData()
{
    QPointer<SeasonScreen> guard(this);
    // Taken before the first wait, because m_economy could not be reached through a screen that
    // was deleted meanwhile. The economy itself has to outlive the whole load.
    SeasonEconomy &economy = m_economy;
    const int points = co_await economy.seasonPoints();
    const int sent = co_await economy.giftCount(true);
    const int received = co_await economy.giftCount(false);
    const QSet<QString> unlocked = co_await economy.achievements();
    const QList<LeaderboardEntry> entries = co_await economy.fetchSeasonLeaderboard();
    if (!guard)
        co_return;
    // The values follow the field order of SeasonCardState, so a field added or moved there must
    // be matched here. The two closing false values end the loading state.
    m_state = SeasonCardState{points, sent, received, unlocked, entries, false, false};
    rebuild();
}

// Throws the old page away and builds a new one from m_state, which makes it fit to call after any
// change of the state.
void SeasonScreen::rebuild()
{
    if (m_content) {
        // Leaves the layout at once, while deleteLater() waits for the event loop. The old page
        // would otherwise share the column with the new one until then.
        m_list->removeWidget(m_content);
        m_content->deleteLater();
    }
    // Created without a parent; adding it to the layout makes it a child of the holder.
    m_content = new QWidget;
    m_list->addWidget(m_content);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const GameColours &c = m_colours;
    if (m_state.loading) {
        column->addWidget(text(QStringLiteral("Cargando…"), 14, c.textSecondary, 400, m_content), 0, Qt::AlignCenter);
        return;
    }
    const int points = m_state.seasonPoints;
    const int level = levelForPoints(points);
    QFrame *levelCard = card(c, m_content);
    auto *lc = new QVBoxLayout(levelCard);
    auto *top = new QHBoxLayout;
    top->addWidget(new LevelBadge(level, c, levelCard));
    auto *names = new QVBoxLayout;
    auto *levelName = text(QStringLiteral("Nivel %1").arg(level), 18, c.textPrimary, 700, levelCard);
    levelName->setObjectName(QStringLiteral("level"));
    names->addWidget(levelName);
    names->addWidget(text(QStringLiteral("Temporada ") + m_economy.currentSeasonKey(), 13, c.textSecondary, 400, levelCard));
    top->addLayout(names, 1);
    auto *pts = new QVBoxLayout;
    pts->addWidget(text(QString::number(points), 22, c.primary, 700, levelCard), 0, Qt::AlignRight);
    pts->addWidget(text(QStringLiteral("puntos"), 12, c.textSecondary, 400, levelCard), 0, Qt::AlignRight);
    top->addLayout(pts);
    lc->addLayout(top);
    auto *progress = new QProgressBar(levelCard);
    progress->setRange(0, 1000);
    // The bar counts in thousandths, as QProgressBar takes whole numbers only: a progress of 0.25
    // becomes 250 of 1000.
    progress->setValue(int(levelProgress(points) * 1000));
    progress->setTextVisible(false);
    progress->setFixedHeight(10);
    progress->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 5px; } QProgressBar::chunk { background: %2; border-radius: 5px; }")
                                .arg(css(c.surface.darker(115)), css(c.primary)));
    lc->addWidget(progress);
    auto *next = text(pointsToNextLevelText(points), 12, c.textSecondary, 400, levelCard);
    next->setObjectName(QStringLiteral("nextLevel"));
    lc->addWidget(next);
    column->addWidget(levelCard);

    auto *gifts = new QHBoxLayout;
    // Both gift cards come from one loop, so they stay alike and share the width equally through
    // the stretch of 1.
    for (const auto &[emoji, count, label] : {std::tuple{QStringLiteral("🎁"), m_state.giftsSent, QStringLiteral("Regalos enviados")},
                                              std::tuple{QStringLiteral("🫶"), m_state.giftsReceived, QStringLiteral("Regalos recibidos")}}) {
        QFrame *g = card(c, m_content);
        auto *gc = new QVBoxLayout(g);
        gc->addWidget(text(emoji, 24, c.textPrimary, 400, g), 0, Qt::AlignCenter);
        gc->addWidget(text(QString::number(count), 20, c.textPrimary, 700, g), 0, Qt::AlignCenter);
        gc->addWidget(text(label, 12, c.textSecondary, 400, g), 0, Qt::AlignCenter);
        gifts->addWidget(g, 1);
    }
    column->addLayout(gifts);

    column->addWidget(text(QStringLiteral("Ranking online"), 16, c.textPrimary, 700, m_content));
    if (m_state.leaderboard.isEmpty())
        column->addWidget(text(QStringLiteral("Sin datos online aún — se actualiza al ganar puntos"), 12, c.textSecondary, 400, m_content));
    static const QStringList medals = {QStringLiteral("🥇"), QStringLiteral("🥈"), QStringLiteral("🥉")};
    // Shows ten rows at most and fewer when the list is shorter. The entries keep the order in
    // which they came; nothing is sorted here.
    for (int i = 0; i < std::min<int>(10, int(m_state.leaderboard.size())); ++i) {
        const LeaderboardEntry &e = m_state.leaderboard[i];
        QFrame *row = card(c, m_content);
        row->setProperty("rankingRow", true);
        auto *rl = new QHBoxLayout(row);
        // The first three places get a medal and the others their number counted from one, so
        // index 3 reads "4.". The check on i also keeps the index inside the medal list.
        auto *place = text(i < 3 ? medals[i] : QStringLiteral("%1.").arg(i + 1), 14, c.textPrimary, 600, row);
        place->setObjectName(QStringLiteral("place"));
        place->setFixedWidth(32);
        rl->addWidget(place);
        rl->addWidget(text(e.nick, 14, c.textPrimary, 600, row), 1);
        rl->addWidget(text(QStringLiteral("N%1 · %2 pts").arg(e.level).arg(e.points), 12, c.textSecondary, 400, row));
        column->addWidget(row);
    }

    column->addWidget(text(QStringLiteral("Logros"), 16, c.textPrimary, 700, m_content));
    // Goes through the whole table and not just the unlocked set, so locked achievements are
    // listed too, with a dimmed icon, a paler name and a padlock.
    for (const Achievement &a : achievementTable()) {
        const bool on = m_state.unlocked.contains(a.id);
        QFrame *row = card(c, m_content);
        row->setProperty("achievement", a.id);
        row->setProperty("unlocked", on);
        auto *rl = new QHBoxLayout(row);
        QColor iconColour = c.textPrimary;
        auto *icon = text(a.icon, 24, iconColour, 400, row);
        if (!on) {
            // An opacity effect is used rather than a paler text colour because emoji usually
            // bring their own colours. The label takes ownership of the effect.
            auto *dim = new QGraphicsOpacityEffect(icon);
            dim->setOpacity(0.4);
            icon->setGraphicsEffect(dim);
        }
        rl->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->addWidget(text(a.name, 14, on ? c.textPrimary : c.textSecondary, on ? 600 : 400, row));
        texts->addWidget(text(a.description, 12, c.textSecondary, 400, row));
        rl->addLayout(texts, 1);
        rl->addWidget(text(on ? QStringLiteral("✔") : QStringLiteral("🔒"), 18, on ? c.success : c.textSecondary, 700, row));
        column->addWidget(row);
    }
    // Takes up the spare height, so a short page stays at the top instead of spreading its cards
    // apart.
    column->addStretch(1);
}
