/*
 * Keeps the own season level current. A changed record leads straight to refresh(), the timer only
 * when the season key has moved on, and refresh() reads the points in a coroutine that emits
 * changed() when the level differs from the one held.
 */
#include "games/OwnLevel.h"

#include "core/Clock.h"
#include "games/OnlinePoints.h"

#include <QPointer>

OwnSeasonLevel::OwnSeasonLevel(SeasonEconomy &economy, Clock &clock, QObject *parent)
    : QObject(parent), m_economy(economy), m_timer(clock.createTimer(this))
{
    connect(&m_economy, &SeasonEconomy::recordChanged, this, &OwnSeasonLevel::refresh);
    connect(m_timer.get(), &ClockTimer::timeout, this, &OwnSeasonLevel::checkSeason);
    m_timer->start(rolloverCheckMs);
}

OwnSeasonLevel::~OwnSeasonLevel() = default;

void OwnSeasonLevel::checkSeason()
{
    if (m_economy.currentSeasonKey() != m_season)
        refresh();
}

void OwnSeasonLevel::refresh()
{
    m_season = m_economy.currentSeasonKey();
    // Numbers the read, so the older of two overlapping ones finds m_reads moved on and drops its
    // points.
    const quint64 read = ++m_reads;
    QPointer<OwnSeasonLevel> self(this);
    // Takes its values as parameters because the coroutine frame copies those, while captures
    // would die with the temporary lambda.
    [](QPointer<OwnSeasonLevel> self, quint64 read) -> QCoro::Task<> {
        const int points = co_await self->m_economy.seasonPoints();
        // A later read answers for a later record: only the newest one counts.
        if (!self || read != self->m_reads)
            co_return;
        const int level = levelForPoints(points);
        if (self->m_level == level)
            co_return;
        self->m_level = level;
        Q_EMIT self->changed(level);
    }(self, read);
}
