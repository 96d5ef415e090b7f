/*
 * Hosts a trivia quiz that alternates between an open question and a pause showing its answer.
 * begin() shuffles the questions, nextQuestion() opens one, and reveal() closes it after a right
 * answer or when time runs out, then arms the timer for the next. Each step publishes the state
 * that toState() builds. An empty m_result marks a question as open, and both answers and the
 * timeout depend on that.
 */
#include "games/TriviaGame.h"

#include "core/Clock.h"

#include <QJsonArray>
#include <QRandomGenerator>

#include <algorithm>

// Keeps the number of rounds between 1 and 30, so 0 becomes 1 and 50 becomes 30.
TriviaGame::TriviaGame(QString channel, QString id, GameSessionService &service, int rounds)
    : HostedGame(std::move(channel), std::move(id), service), m_rounds(std::clamp(rounds, 1, 30))
{
}

TriviaGame::~TriviaGame() = default;

void TriviaGame::begin()
{
    m_remaining = triviaQuestionBank();
    std::shuffle(m_remaining.begin(), m_remaining.end(), *QRandomGenerator::global());
    nextQuestion();
}

QJsonObject TriviaGame::toState() const
{
    QJsonObject state{{QStringLiteral("round"), m_round},
                      {QStringLiteral("rounds"), m_rounds},
                      {QStringLiteral("dl"), double(m_deadline)}};
    // The right option is left out here; it first appears in the result, after the question is
    // closed.
    if (m_current) {
        state.insert(QStringLiteral("q"), m_current->text);
        state.insert(QStringLiteral("o"), QJsonArray::fromStringList(m_current->options));
    }
    if (m_result)
        state.insert(QStringLiteral("res"), *m_result);
    QJsonObject scores;
    for (auto it = m_scores.constBegin(); it != m_scores.constEnd(); ++it)
        scores.insert(it.key(), it.value());
    state.insert(QStringLiteral("sc"), scores);
    if (m_finished)
        state.insert(QStringLiteral("end"), true);
    return state;
}

void TriviaGame::armTimer(qint64 ms, std::function<void()> step)
{
    m_timer = m_service.clock().createTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &ClockTimer::timeout, this, std::move(step));
    m_timer->start(ms);
}

void TriviaGame::nextQuestion()
{
    if (ended())
        return;
    // Ends at the wanted rounds or when the questions run out: ten rounds with four questions stop
    // after four.
    if (m_round < m_rounds && !m_remaining.isEmpty()) {
        ++m_round;
        m_current = m_remaining.takeLast();
        m_result.reset();
        m_answered.clear();
        m_deadline = m_service.clock().nowMs() + questionMs;
        publish();
        armTimer(questionMs, [this] { reveal(QString()); });
        return;
    }
    m_finished = true;
    m_current.reset();
    publish();
    finish();
}

void TriviaGame::reveal(const QString &winner)
{
    // Once a result is set, a further call does nothing, so a question cannot be scored twice.
    if (ended() || !m_current || m_result)
        return;
    if (m_timer)
        m_timer->stop();
    m_result = QJsonObject{{QStringLiteral("c"), m_current->correct},
                           {QStringLiteral("w"), winner.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(winner)}};
    if (!winner.isEmpty())
        m_scores[winner] += 1;
    publish();
    armTimer(pauseMs, [this] { nextQuestion(); });
}

void TriviaGame::handleAction(const QString &nick, const QJsonObject &action)
{
    if (action.value(QStringLiteral("a")).toString() != u"ans" || !m_current || m_result)
        return;
    const QString key = nick.toLower();
    if (m_answered.contains(key))
        return; // one attempt per nick and round
    // Recorded before the index is checked, so a malformed answer uses up the attempt too.
    m_answered.insert(key);
    const QJsonValue index = action.value(QStringLiteral("i"));
    // Refuses fractions: toInt() gives 0 for 1.5, and the two values differ.
    if (!index.isDouble() || index.toDouble() != double(index.toInt()))
        return;
    if (index.toInt() == m_current->correct)
        reveal(nick);
}

void TriviaGame::stop(const QString &stopper)
{
    Q_UNUSED(stopper);
}

void TriviaGame::cancelTimers()
{
    // No timer exists until the first question is opened.
    if (m_timer)
        m_timer->stop();
}
