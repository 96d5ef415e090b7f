#pragma once

#include "settings/ThemePalette.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class AppContainer;
class QListView;

namespace moderation {

// Accents of the operator commands (the menu entry and the form's button share them).
namespace IrcOpAccent {
constexpr Argb amber = 0xFFFFC107;
constexpr Argb red = 0xFFF44336;
constexpr Argb orange = 0xFFFF9800;
constexpr Argb purple = 0xFF9C27B0;
constexpr Argb blue = 0xFF2196F3;
constexpr Argb teal = 0xFF009688;
constexpr Argb green = 0xFF4CAF50;
} // namespace IrcOpAccent

// The display text of a collected line: the log-level tag and a date-like prefix removed.
QString cleanIrcOpResultLine(const QString &raw);

// One row of the results dialog, decided on the raw line's words.
struct IrcOpResultRow {
    enum class Style { Error, Success, Information };
    Style style = Style::Information;
    QString icon;   // "error", "success", "info"
    Argb iconColour = 0;
    Argb textColour = 0;
    QString text;
};
IrcOpResultRow buildIrcOpResultLine(const AppTheme &theme, const QString &raw);

// The results of one request: a list at most 500 px tall, or
// "No se recibieron resultados"; one "Cerrar" button.
class IrcOpResultsDialog final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int maxListHeight = 500;
    IrcOpResultsDialog(const AppTheme &theme, const QString &title, const QStringList &lines, QWidget *parent);
    QString title() const { return m_title; }
    QStringList lines() const { return m_lines; }
    QListView *list() const { return m_list; }

private:
    QString m_title;
    QStringList m_lines;
    QListView *m_list = nullptr;
};

IrcOpResultsDialog *showIrcOpResultsDialog(QWidget *parent, const AppTheme &theme, const QString &title,
                                           const QStringList &lines);

// The one-shot results callback of the request just made: opens the dialog
// with `title` over `screen` when the request ends; nothing when the screen
// has gone by then. False when no request is open.
bool showIrcOpResultsWhenReady(AppContainer &container, QWidget *screen, const QString &title);

} // namespace moderation
