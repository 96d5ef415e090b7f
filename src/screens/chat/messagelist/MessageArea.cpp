/*
 * Builds the centre of the chat: a stack that shows either the message column, an empty-state page
 * or an error page. showConversation() picks the state through centreStateFor(), and setMessages()
 * brings the error page forward when the list throws. The pages and the pinned panel have theme
 * colours written into their style sheets, so a new theme means building them again from the
 * stored conversation and pins. The typing and older-history lines are separate widgets that share
 * the fading of FadingLine.
 */
#include "screens/chat/messagelist/MessageArea.h"

#include "core/IrcText.h"
#include "core/Log.h"
#include "screens/chat/messagelist/MessageListView.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// `alpha` scales the colour's own alpha, so 0.6 on an opaque colour gives 0.6 and on a
// half-transparent one about 0.3.
QString rgba(QColor c, double alpha = 1.0)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha * c.alphaF());
}

// The plain format stays with the label, so text given later through setText(), as the pinned card
// and the typing line do, is not read as markup either.
QLabel *label(const QString &text, int px, const QString &colour, int weight = 400, QWidget *parent = nullptr)
{
    auto *l = new QLabel(text, parent);
    // Nicks and message texts come from other users: never read as markup.
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
    return l;
}

// Callers cast the layout back to QVBoxLayout without a check, so it has to stay one. The style
// uses the object name as selector to keep the background off the child widgets.
QWidget *centred(QWidget *parent, const AppTheme &theme)
{
    auto *w = new QWidget(parent);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setObjectName(QStringLiteral("centreState"));
    w->setStyleSheet(QStringLiteral("#centreState { background: %1; }").arg(rgba(toQColor(theme.background))));
    auto *column = new QVBoxLayout(w);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(12);
    return w;
}

} // namespace

// Case is ignored on both sides, but only the wanted name is trimmed: " #Qt " finds the key "#qt",
// while a key with spaces around it would not be found. A private conversation counts as open only
// if its key is in the list too. No conversation at all is a different answer from one that is not
// listed.
CentreState centreStateFor(const std::optional<QString> &conversation, const QStringList &channelKeys)
{
    if (!conversation)
        return CentreState::noConversation;
    const QString wanted = conversation->toLower().trimmed();
    for (const QString &key : channelKeys)
        if (key.toLower() == wanted)
            return CentreState::conversation;
    return CentreState::notInChannel;
}

QWidget *buildNoConversationState(const AppTheme &theme, QWidget *parent)
{
    QWidget *w = centred(parent, theme);
    auto *column = static_cast<QVBoxLayout *>(w->layout());
    column->addWidget(label(QStringLiteral("💬"), 64, QStringLiteral("#BDBDBD"), 400, w), 0, Qt::AlignCenter);
    QLabel *text = label(QStringLiteral("Selecciona un canal para comenzar a chatear"), 16, QStringLiteral("#757575"), 400, w);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 0, Qt::AlignCenter);
    return w;
}

QWidget *buildNotInChannelState(const QString &conversation, const AppTheme &theme, std::function<void()> joinChannel,
                                QWidget *parent)
{
    QWidget *w = centred(parent, theme);
    auto *column = static_cast<QVBoxLayout *>(w->layout());
    column->addWidget(label(QStringLiteral("🚫"), 64, QStringLiteral("#FFA726"), 400, w), 0, Qt::AlignCenter);
    QLabel *title = label(QStringLiteral("Ya no estás en ") + conversation, 18, QStringLiteral("#FFA726"), 700, w);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title, 0, Qt::AlignCenter);
    QLabel *text = label(QStringLiteral("Esto solo afecta a este canal. Puedes unirte a otro canal o seguir conversando por privado."),
                         14, QStringLiteral("#757575"), 400, w);
    text->setAlignment(Qt::AlignCenter);
    // Together with the width limit this breaks the long sentence into lines instead of letting it
    // set the width of the area.
    text->setWordWrap(true);
    text->setMaximumWidth(420);
    column->addWidget(text, 0, Qt::AlignCenter);
    auto *join = new QPushButton(QStringLiteral("＋ Unirse a un canal"), w);
    join->setObjectName(QStringLiteral("joinChannel"));
    // The callback is copied into the connection and may be empty, in which case the button does
    // nothing. With `w` as context the connection ends with the page.
    QObject::connect(join, &QPushButton::clicked, w, [joinChannel] {
        if (joinChannel)
            joinChannel();
    });
    column->addWidget(join, 0, Qt::AlignCenter);
    return w;
}

QWidget *buildMessageListError(const AppTheme &theme, QWidget *parent)
{
    QWidget *w = centred(parent, theme);
    static_cast<QVBoxLayout *>(w->layout())
        ->addWidget(label(QStringLiteral("Error cargando mensajes"), 14, rgba(toQColor(theme.textPrimary)), 400, w), 0,
                    Qt::AlignCenter);
    return w;
}

void togglePinnedMessageAction(const ChatMessage &message, const PinToggle &toggle)
{
    if (toggle)
        toggle(message);
}

QWidget *buildPinnedMessageCard(const ChatMessage &message, const AppTheme &theme, PinToggle toggle, QWidget *parent)
{
    auto *card = new QWidget(parent);
    card->setObjectName(QStringLiteral("pinnedCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The height matches the 72 px that showPinnedMessagesPanel() reserves for its strip; change
    // both together.
    card->setFixedSize(260, 72);
    card->setStyleSheet(QStringLiteral("#pinnedCard { background: %1; border: 1px solid %2; border-radius: 10px; }")
                            .arg(rgba(toQColor(theme.background), 0.6), rgba(toQColor(theme.textSecondary), 0.2)));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(10, 6, 4, 6);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    QLabel *nick = label(QString(), 13, rgba(toQColor(theme.accent)), 600, card);
    // The label is created empty because the cut needs the metrics of its final font. A nick wider
    // than 200 px ends in an ellipsis.
    nick->setText(nick->fontMetrics().elidedText(message.nick, Qt::ElideRight, 200));
    QLabel *text = label(message.message, 12, rgba(toQColor(theme.textPrimary)), 400, card);
    text->setWordWrap(true);
    // Room for two lines; the rest of a longer message is clipped without an ellipsis.
    text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2);
    column->addWidget(nick);
    column->addWidget(text);
    column->addStretch();
    row->addLayout(column, 1);
    auto *close = new QToolButton(card);
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Quitar mensaje fijado"));
    close->setObjectName(QStringLiteral("unpin"));
    // Message and callback are captured by value, so the card does not depend on the list it was
    // built from.
    QObject::connect(close, &QToolButton::clicked, card, [message, toggle] { togglePinnedMessageAction(message, toggle); });
    row->addWidget(close, 0, Qt::AlignTop);
    return card;
}

// Returns null when nothing is pinned, so the caller has no empty panel to place. Otherwise the
// first five messages get a card, in list order, and later ones are left out.
QWidget *showPinnedMessagesPanel(const QList<ChatMessage> &pinned, const AppTheme &theme, PinToggle toggle, QWidget *parent)
{
    if (pinned.isEmpty())
        return nullptr;
    auto *panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("pinnedPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#pinnedPanel { background: %1; border-bottom: 1px solid %2; }")
                             .arg(rgba(toQColor(theme.surface), 0.9), rgba(toQColor(theme.textSecondary), 0.2)));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 6, 12, 6);
    column->setSpacing(4);
    auto *head = new QHBoxLayout;
    head->addWidget(label(QStringLiteral("📌"), 12, rgba(toQColor(theme.accent)), 400, panel));
    QLabel *title = label(QStringLiteral("Mensajes fijados"), 11, rgba(toQColor(theme.textPrimary)), 700, panel);
    QFont f = title->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    title->setFont(f);
    head->addWidget(title);
    head->addStretch();
    column->addLayout(head);
    auto *scroll = new QScrollArea(panel);
    scroll->setFrameShape(QFrame::NoFrame);
    // 72 px of cards; the sideways scroll bar sits below them.
    scroll->setFixedHeight(72 + scroll->horizontalScrollBar()->sizeHint().height());
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The strip keeps its own width and scrolls sideways instead of being squeezed into the
    // viewport: five cards need 5 * 260 + 4 * 8 = 1332 px.
    scroll->setWidgetResizable(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto *strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (qsizetype i = 0; i < std::min<qsizetype>(pinned.size(), 5); ++i)
        row->addWidget(buildPinnedMessageCard(pinned.at(i), theme, toggle, strip));
    strip->adjustSize();
    scroll->setWidget(strip);
    column->addWidget(scroll);
    return panel;
}

// ---- typing and older-history lines

FadingLine::FadingLine(int fadeMs, QWidget *parent)
    : QWidget(parent), m_fadeMs(fadeMs), m_effect(new QGraphicsOpacityEffect(this)),
      m_animation(new QPropertyAnimation(m_effect, "opacity", this))
{
    m_effect->setOpacity(1);
    // The effect is on only during a fade; at rest the line is painted directly, and opacity()
    // answers 1 without asking the effect.
    m_effect->setEnabled(false);
    setGraphicsEffect(m_effect);
    m_animation->setDuration(fadeMs);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    // Runs when a fade reaches its end; stop() in the middle of one does not emit finished. The
    // widget has to stay visible through a fade-out, so it is hidden only here, and only if the
    // last wish was still to hide.
    connect(m_animation, &QPropertyAnimation::finished, this, [this] {
        m_effect->setEnabled(false);
        if (!m_shown)
            hide();
    });
    hide();
}

qreal FadingLine::opacity() const
{
    return m_effect->isEnabled() ? m_effect->opacity() : 1.0;
}

// Can be called at every state change, also in the middle of a fade. A repeated wish returns early
// when the line is already there or on its way, so the running animation is not restarted. A
// reversed wish turns the fade round from where it stands: a line at 0.3 on its way in goes from
// 0.3 down to 0.
void FadingLine::fadeTo(bool shown)
{
    if (shown == m_shown && (shown == isVisible() || m_animation->state() == QAbstractAnimation::Running))
        return;
    m_shown = shown;
    m_animation->stop();
    // Under reduced motion the change is immediate. The effect is switched off as well, since a
    // fade stopped halfway would otherwise leave the line translucent.
    if (m_reduceMotion) {
        m_effect->setEnabled(false);
        setVisible(shown);
        return;
    }
    // Must be read before the effect is enabled and the widget shown: afterwards isVisible() and
    // opacity() no longer describe the state the fade starts from. A hidden line starts at 0.
    const qreal from = isVisible() ? opacity() : 0.0;
    if (!shown && !isVisible())
        return;
    m_effect->setEnabled(true);
    // Set before show(), so the first frame is not painted at an opacity left over from an earlier
    // fade.
    m_effect->setOpacity(from);
    show();
    m_animation->setStartValue(from);
    m_animation->setEndValue(shown ? 1.0 : 0.0);
    m_animation->start();
}

TypingIndicator::TypingIndicator(const AppTheme &theme, QWidget *parent) : FadingLine(kFadeMs, parent)
{
    setObjectName(QStringLiteral("typingIndicator"));
    // A QWidget subclass does not paint its style sheet background and border without this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(24);
    setStyleSheet(QStringLiteral("#typingIndicator { background: %1; border-top: 1px solid %2; }")
                      .arg(rgba(toQColor(theme.surface), 0.5), rgba(toQColor(theme.primary), 0.2)));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->addWidget(label(QStringLiteral("⋯"), 12, rgba(toQColor(theme.accent)), 700, this));
    m_label = label(QString(), 11, rgba(toQColor(theme.textSecondary)), 400, this);
    QFont f = m_label->font();
    f.setItalic(true);
    m_label->setFont(f);
    row->addWidget(m_label, 1);
    hide();
}

// The map is keyed by lower-case conversation, so "#Qt" is looked up as "#qt". A missing entry
// gives an empty nick, which means nobody is typing and starts the fade-out.
void TypingIndicator::setState(const QHash<QString, QString> &typing, const QString &conversation)
{
    const QString nick = typing.value(conversation.toLower());
    // The last nick stays written while the line fades out.
    m_text = nick.isEmpty() ? QString() : isolateForDisplay(nick) + QStringLiteral(" está escribiendo...");
    if (!nick.isEmpty())
        m_label->setText(m_text);
    fadeTo(!nick.isEmpty());
}

// What the line means now, not what is painted: empty as soon as typing stops, though the label
// still shows the last nick while fading.
QString TypingIndicator::text() const
{
    return m_text;
}

TypingIndicator *buildTypingIndicator(const QHash<QString, QString> &typing, const QString &conversation,
                                      const AppTheme &theme, QWidget *parent)
{
    auto *line = new TypingIndicator(theme, parent);
    line->setState(typing, conversation);
    return line;
}

LoadingOlderRow::LoadingOlderRow(const AppTheme &theme, QWidget *parent) : FadingLine(kFadeMs, parent)
{
    setFixedHeight(24);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->addStretch();
    row->addWidget(label(QStringLiteral("⟳"), 12, rgba(toQColor(theme.primary)), 700, this));
    row->addWidget(label(QStringLiteral("Cargando mensajes anteriores…"), 11, rgba(toQColor(theme.textSecondary)), 400, this));
    row->addStretch();
}

void LoadingOlderRow::setState(const QSet<QString> &requests, const QString &conversation)
{
    // An empty conversation hides the row whatever the set holds. The other names are compared in
    // lower case, as the set's entries must be.
    fadeTo(!conversation.isEmpty() && requests.contains(conversation.toLower()));
}

LoadingOlderRow *buildLoadingOlderRow(const QSet<QString> &requests, const QString &conversation, const AppTheme &theme,
                                      QWidget *parent)
{
    auto *row = new LoadingOlderRow(theme, parent);
    row->setState(requests, conversation);
    return row;
}

// ---- the area

MessageArea::MessageArea(SharedTicker *animationTicker, QWidget *parent)
    : QWidget(parent), m_stack(new QStackedWidget(this)), m_column(new QWidget), m_columnLayout(new QVBoxLayout(m_column)),
      m_list(new MessageListView(animationTicker))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(0);
    // The list takes all the spare height. The pinned panel is later inserted above it at index 0
    // and keeps its own height.
    m_columnLayout->addWidget(m_list, 1);
    m_stack->addWidget(m_column);
    // Also makes the error page, so m_error is set from here on and can be compared with the
    // current page.
    rebuildEmptyStates();
}

void MessageArea::setTheme(const AppTheme &theme)
{
    // Asked at every switch: the same theme builds nothing again.
    if (theme == m_theme)
        return;
    m_theme = theme;
    rebuildEmptyStates();
    // The cards carry the old colours, so they are rebuilt from the stored list. That list is then
    // assigned to itself, which leaves a QList unchanged.
    setPinnedMessages(m_pinnedMessages);
}

void MessageArea::rebuildEmptyStates()
{
    // Which page is in front has to be noted before any is removed, because QStackedWidget moves
    // on to another page when it loses the current one.
    QWidget *current = m_stack->currentWidget();
    const bool onEmpty = current && current == m_empty;
    const bool onError = current && current == m_error;
    if (m_empty) {
        m_stack->removeWidget(m_empty);
        // Deferred because the join button sits on this page: if m_join() leads back here, its
        // click handler is still running.
        m_empty->deleteLater();
        // In the conversation state no new empty page is built, so the pointer must not keep the
        // old one.
        m_empty = nullptr;
    }
    if (m_state == CentreState::noConversation)
        m_empty = buildNoConversationState(m_theme);
    else if (m_state == CentreState::notInChannel)
        m_empty = buildNotInChannelState(m_conversation.value_or(QString()), m_theme, [this] {
            if (m_join)
                m_join();
        });
    if (m_empty)
        m_stack->addWidget(m_empty);
    if (m_error) {
        m_stack->removeWidget(m_error);
        m_error->deleteLater();
    }
    m_error = buildMessageListError(m_theme);
    m_stack->addWidget(m_error);
    // A theme change while the error is in front leaves the new error page in front.
    if (onError)
        m_stack->setCurrentWidget(m_error);
    else if (m_empty && (onEmpty || m_state != CentreState::conversation))
        m_stack->setCurrentWidget(m_empty);
}

void MessageArea::showConversation(const std::optional<QString> &conversation, const QStringList &channelKeys)
{
    const CentreState state = centreStateFor(conversation, channelKeys);
    // Only the "not in this channel" face names its conversation.
    const bool rebuild = state != m_state || (state == CentreState::notInChannel && conversation != m_conversation);
    // Both members are stored before the rebuild, which reads them to choose the page and write
    // its title.
    m_conversation = conversation;
    m_state = state;
    if (rebuild)
        rebuildEmptyStates();
    // This also leaves an error page behind when a joined conversation is opened.
    if (m_state == CentreState::conversation)
        m_stack->setCurrentWidget(m_column);
}

void MessageArea::setPinnedMessages(const QList<ChatMessage> &pinned)
{
    m_pinnedMessages = pinned;
    if (m_pinned) {
        m_columnLayout->removeWidget(m_pinned);
        // Deferred for the same reason as the empty page: the unpin button that was clicked may be
        // inside this panel.
        m_pinned->deleteLater();
        m_pinned = nullptr;
    }
    // Goes through the member, so the cards follow a later change of m_pinToggle without being
    // rebuilt.
    m_pinned = showPinnedMessagesPanel(pinned, m_theme, [this](const ChatMessage &m) {
        if (m_pinToggle)
            m_pinToggle(m);
    });
    if (m_pinned)
        m_columnLayout->insertWidget(0, m_pinned);
}

void MessageArea::setMessages(const QList<ChatMessage> &messages)
{
    setMessages(shareRecords(messages));
}

// A std::exception from the list ends here, as a log entry and the error page, and does not reach
// the caller. Other thrown types pass through. The next list that loads takes the error away
// again.
void MessageArea::setMessages(const SharedChatMessages &messages)
{
    try {
        m_list->setMessages(messages);
        // Only an error page is replaced by the column. Messages that arrive while no conversation
        // is open go into the list without covering the empty page.
        if (m_stack->currentWidget() == m_error && m_state == CentreState::conversation)
            m_stack->setCurrentWidget(m_column);
    } catch (const std::exception &error) {
        Log::error(u"Mensajes", QStringLiteral("Error cargando mensajes: ") + QString::fromUtf8(error.what()));
        m_stack->setCurrentWidget(m_error);
    }
}

bool MessageArea::showsError() const
{
    return m_stack->currentWidget() == m_error;
}
