/*
 * Declares a hosted trivia game that keeps its remaining questions, scores, current question and
 * result as members of one object. The same object holds the single timer, armed with a delay and
 * a step to run.
 */
#pragma once

#include "games/GameSessionService.h"

#include <QList>
#include <QSet>
#include <QStringList>

struct TriviaQuestion {
    QString text;
    QStringList options; // four
    int correct = 0;
};

// The built-in bank, in bank order.
const QList<TriviaQuestion> &triviaQuestionBank();

class TriviaGame final : public HostedGame
{
    Q_OBJECT
public:
    TriviaGame(QString channel, QString id, GameSessionService &service, int rounds);
    ~TriviaGame() override;

    QString kind() const override { return QStringLiteral("trivia"); }
    QJsonObject toState() const override;
    void handleAction(const QString &nick, const QJsonObject &action) override;
    void stop(const QString &stopper) override;
    void begin() override;

    // Both delays are milliseconds: 20 s and 5 s.
    static constexpr qint64 questionMs = 20'000;
    static constexpr qint64 pauseMs = 5'000;

private:
    void nextQuestion();
    void reveal(const QString &winner);
    void cancelTimers() override;
    void armTimer(qint64 ms, std::function<void()> step);

    int m_rounds;
    QList<TriviaQuestion> m_remaining;
    QMap<QString, int> m_scores;
    QSet<QString> m_answered;
    int m_round = 0;
    // Empty means that no question is set, which an empty question text could not tell apart.
    std::optional<TriviaQuestion> m_current;
    qint64 m_deadline = 0;
    std::optional<QJsonObject> m_result;
    bool m_finished = false;
    // Owns one timer at a time: assigning another destroys the one held before.
    std::unique_ptr<ClockTimer> m_timer;
};
