#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <optional>

class ScreenHost;

// A chat screen's summaries: "/resumen", and after each reconnection (not
// the first connect) a silent summary of what was missed, 6 s later.
class SummaryOnScreen final : public QObject
{
    Q_OBJECT
public:
    explicit SummaryOnScreen(ScreenHost &screen);

    void summarizeChannel();
    void summarizeMissed();
    std::optional<QDateTime> lastSummaryAt() const { return m_lastSummaryAt; }

    static SummaryOnScreen &of(ScreenHost &screen);

private:
    void onConnected();
    QPointer<ScreenHost> m_screen;
    std::optional<QDateTime> m_lastSummaryAt;
    int m_connections = 0;
};
