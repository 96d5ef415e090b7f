#pragma once

// The composer's widgets over `Composer`: the input, the formatting toolbar
// and its colour dialog, the suggestion popup, the tools row and the send row.

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "settings/ThemePalette.h"

class Composer;
class EmojiImage;
class QLabel;
class QMenu;
class QScrollArea;
class QSyntaxHighlighter;
class QVBoxLayout;

// The text field: 1 line when empty, growing to 6, then scrolling. It
// mirrors the composer's input controller both ways.
class ComposerInput final : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int maxLines = 6;
    static inline const QString hint = QStringLiteral("Mensaje... (Shift+Enter: nueva línea)");

    ComposerInput(Composer &composer, QWidget *parent = nullptr);
    QString text() const { return toPlainText(); }
    // Sets the text through the controller, caret at the end.
    void setText(const QString &text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void setTheme(const AppTheme &theme);
    // The own nick's colours letter by letter; empty: the field's own colour.
    void setLetterColours(const QList<QColor> &colours);

    // An emoji character of the text drawn from its picture, where it shows
    // in the viewport.
    struct ShownEmoji {
        int position = 0;
        QString text;
        QRectF rect;
        std::shared_ptr<EmojiImage> picture;
    };
    QList<ShownEmoji> shownEmoji() const;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Formats are laid over the text only while it has letter colours or emoji.
    void updateHighlighter(bool redo);
    int emojiBox() const;
    void pushToController();
    void pullFromController();
    void updateHeight();
    bool composerWouldTake(const QKeyEvent *event) const;

    Composer &m_composer;
    // The own nick's colours the highlighter lays over the text.
    QList<QColor> m_letterColours;
    QSyntaxHighlighter *m_highlighter = nullptr;
    QString m_themeName;
    quint32 m_themeSurface = 0;
    bool m_syncing = false;
    bool m_attaching = false;
    int m_lastHeight = -1;
};

// A 26 x 30 toolbar box, filled while active.
class ToolbarButton final : public QToolButton
{
    Q_OBJECT
public:
    ToolbarButton(const QString &tooltip, QWidget *parent = nullptr);
    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setColours(const QColor &active, const QColor &inactive);
    QSize sizeHint() const override { return {26, 30}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_active = false;
    QColor m_activeFill;
    QColor m_inactiveFill;
};

class FormattingToolbar final : public QWidget
{
    Q_OBJECT
public:
    FormattingToolbar(Composer &composer, QWidget *parent = nullptr);
    void refresh();
    ToolbarButton *button(const QString &tooltip) const;
    QList<ToolbarButton *> buttons() const { return m_buttons; }
    QColor colourButtonColour() const { return m_colourShown; }

private:
    Composer &m_composer;
    QList<ToolbarButton *> m_buttons;
    QColor m_colourShown;
    AppTheme m_theme;
};

// "Color mIRC": 16 swatches, "Cancelar" and "Sin color".
class IrcColourDialog final : public QDialog
{
    Q_OBJECT
public:
    IrcColourDialog(Composer &composer, const AppTheme &theme, QWidget *parent = nullptr);
    QList<QToolButton *> swatches() const { return m_swatches; }

private:
    void giveBackFocus();
    QList<QToolButton *> m_swatches;
};
IrcColourDialog *showIrcColourDialog(Composer &composer, QWidget *parent);

// The command or nick list over the input; never takes the focus.
class SuggestionPopup final : public QFrame
{
    Q_OBJECT
public:
    static constexpr int maxHeight = 200;
    static constexpr int gapAboveInput = 8;
    SuggestionPopup(Composer &composer, QWidget *parent);
    void refresh();
    // Bottom-left 8 above `inputTopLeft` (in the parent's coordinates).
    void place(const QPoint &inputTopLeft, int width);
    int rowCount() const;
    bool isCommandList() const { return m_commands; }

private:
    Composer &m_composer;
    QScrollArea *m_scroll;
    QWidget *m_rows;
    bool m_commands = false;
    QPoint m_anchor;
    int m_width = 300;
    quint32 m_surface = 0;
};

// The tools above the input; simple mode keeps only the text-size stepper.
class ComposerToolsRow final : public QWidget
{
    Q_OBJECT
public:
    ComposerToolsRow(Composer &composer, QWidget *parent = nullptr);
    void refresh();
    // The items' tooltips, left to right ("" for the stepper).
    QStringList itemTooltips() const;
    QToolButton *itemWithTooltip(const QString &tooltip) const;
    QMenu *attachMenu() const { return m_attachMenu; }
    QMenu *quickReplyMenu() const { return m_quickMenu; }
    QMenu *callMenu() const { return m_callMenu; }
    // The count on "Ver mensajes programados", or none.
    std::optional<int> scheduledBadge() const { return m_badge; }
    void showCallMenu();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Composer &m_composer;
    QMenu *m_attachMenu;
    QMenu *m_quickMenu;
    QMenu *m_callMenu;
    QList<QWidget *> m_items;
    std::optional<int> m_badge;
    bool m_refreshScheduled = false;
    std::function<void()> m_scheduleRefresh;
    QPointer<QObject> m_watchedService;
    // What the row was last built from: a conversation switch that changes
    // none of it builds nothing again.
    std::optional<AppTheme> m_builtTheme;
    QString m_builtFrom;
};

// The input region: tools row (scrolling sideways), a gap of 4, and the send
// row: the toolbar and text field, the PRIVMSG/NOTICE switch, the send
// button and, in the radio's channel, "Pedir canción".
class ComposerInputRegion final : public QWidget
{
    Q_OBJECT
public:
    ComposerInputRegion(Composer &composer, QWidget *parent = nullptr);
    ComposerInput *input() const { return m_input; }
    FormattingToolbar *toolbar() const { return m_toolbar; }
    ComposerToolsRow *toolsRow() const { return m_tools; }
    QToolButton *noticeSwitch() const { return m_notice; }
    QToolButton *sendButton() const { return m_send; }
    QToolButton *songButton() const { return m_song; }
    // The text field's column (toolbar and field): the popup's anchor.
    QWidget *anchor() const { return m_anchor; }
    void refresh();

private:
    Composer &m_composer;
    ComposerToolsRow *m_tools;
    QWidget *m_anchor;
    FormattingToolbar *m_toolbar;
    ComposerInput *m_input;
    QToolButton *m_notice;
    QToolButton *m_send;
    QToolButton *m_song;
};

// Whether the radio's song button shows for the conversation.
bool isSongRequestChannel(const QString &conversation);
