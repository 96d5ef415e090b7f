#pragma once

#include <QColor>
#include <QDialog>
#include <QStringList>

class AppContainer;
class QListWidget;
class QToolButton;
struct AppTheme;

// Colours of one debug row: the first rule the text matches.
struct DebugRowColours {
    QColor background;   // invalid: none
    QColor text;
};
DebugRowColours debugRowColours(const QString &entry, const QColor &primaryText);

// The connection debug window: the log as it was when opened.
class ConnectionDebugWindow final : public QDialog
{
    Q_OBJECT
public:
    ConnectionDebugWindow(const AppTheme &theme, const QStringList &entries, QWidget *parent = nullptr);
    bool autoScroll() const { return m_autoScroll; }
    void toggleAutoScroll();
    QString footerText() const;

private:
    QListWidget *m_list = nullptr;
    QToolButton *m_toggle = nullptr;
    bool m_autoScroll = true;
    qsizetype m_count = 0;
};

void openConnectionDebugWindow(AppContainer &container, QWidget *parent);
