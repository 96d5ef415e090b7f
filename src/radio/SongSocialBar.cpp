/*
 * Shows the reactions to the song on air, the button that opens a poll and the vote card, plus the
 * dialog in which a poll is composed. Changes of the social state, the current conversation or the
 * connection all lead to one rebuild, which reads everything afresh and pushes it into widgets
 * created once. Clicks go the other way, straight to the social object, and the bar shows their
 * effect only when that object reports a change. Two timers add rebuilds that no notifier would
 * cause: one while a poll is open, one while the connection lacks message tags. The dialog hands
 * its fields to startPoll and closes only when no error comes back.
 */
#include "radio/SongSocialBar.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "irc/SessionNotifiers.h"
#include "radio/PollVoteCard.h"
#include "radio/SongReactionButton.h"
#include "screens/chat/ChatScreenProviders.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Each entry serves as button label, object name suffix and, through toInt, button id, so it must
// be a whole number. The dialog's initial m_minutes has to be among them, or no duration starts
// out checked.
const QStringList kMinutes{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("5")};

// Lays its children left to right, wrapping onto further lines when short of room.
class WrapBox : public QWidget
{
public:
    using QWidget::QWidget;
    // The widgets must already be children of this box, since nothing here reparents them.
    // updateGeometry makes the parent layout ask for the height again.
    void setItems(QList<QWidget *> items)
    {
        m_items = std::move(items);
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override { return QSize(320, place(320, false)); }
    // The height follows the current width, so the minimum grows once the row wraps; 320 is used
    // while the width is still zero.
    QSize minimumSizeHint() const override { return QSize(60, place(width() > 0 ? width() : 320, false)); }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // Measures and positions with the same loop, so the height reported to the layout matches what
    // resizeEvent later places. With w = 100 and three 40x20 items, the first two go to x = 0 and
    // x = 46; the third would end at 92 + 40 = 132, so it wraps to y = 26 and the result is 46. No
    // items give 0.
    int place(int w, bool apply) const
    {
        int x = 0, y = 0, lineHeight = 0;
        for (QWidget *item : m_items) {
            const QSize s = item->sizeHint();
            // An item wider than the box stays on the line it starts; without x > 0 it would leave
            // an empty line above itself.
            if (x > 0 && x + s.width() > w) {
                x = 0;
                y += lineHeight + 6;
                lineHeight = 0;
            }
            if (apply)
                item->setGeometry(x, y, s.width(), s.height());
            x += s.width() + 6;
            lineHeight = std::max(lineHeight, s.height());
        }
        return y + lineHeight;
    }
    QList<QWidget *> m_items;
};
} // namespace

SongSocialBar::SongSocialBar(AppContainer &container, QWidget *parent)
    : SongSocialBar(Inputs{ondinaSongSocialProvider(container), clockProvider(container),
                           currentConversationProvider(container), radioStatusProvider(container),
                           &connectionStatusProvider(container)},
                    parent)
{
}

SongSocialBar::SongSocialBar(Inputs inputs, QWidget *parent) : QWidget(parent), m_in(inputs)
{
    setObjectName(QStringLiteral("songSocialBar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(4);
    m_reactions = new QWidget(this);
    auto *reactions = new QVBoxLayout(m_reactions);
    reactions->setContentsMargins(0, 0, 0, 0);
    reactions->setSpacing(4);
    m_caption = new QLabel(m_reactions);
    m_caption->setObjectName(QStringLiteral("songSocialCaption"));
    reactions->addWidget(m_caption);
    auto *wrap = new WrapBox(m_reactions);
    QList<QWidget *> items;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const QString emoji = OndinaSongSocial::emojis()[i];
        // The lambda keeps the address of the social object itself, not of the bar's reference to
        // it, so that object must outlive the buttons. emojis() and m_buttons both have six
        // entries, which keeps i valid for both.
        m_buttons[i] = new SongReactionButton(emoji, 0, false, false,
                                              [social = &m_in.social, emoji] { social->react(emoji); }, wrap);
        items << m_buttons[i];
    }
    wrap->setItems(items);
    reactions->addWidget(wrap);
    column->addWidget(m_reactions);
    m_startPoll = new QPushButton(QStringLiteral("🗳️ Votar la siguiente"), this);
    m_startPoll->setObjectName(QStringLiteral("songStartPoll"));
    m_startPoll->setFlat(true);
    connect(m_startPoll, &QPushButton::clicked, this,
            [this] { showPollDialog(this, m_in.social, m_in.radioStatus.state().status); });
    column->addWidget(m_startPoll, 0, Qt::AlignLeft);
    m_card = new PollVoteCard(m_in.social, m_in.clock, this);
    column->addWidget(m_card);

    // The connection notifier is optional, hence the null test. The radio status is left out
    // because the bar reads it only when the poll dialog is opened.
    for (NotifierBase *n : {static_cast<NotifierBase *>(&m_in.social), static_cast<NotifierBase *>(&m_in.current),
                            m_in.connection})
        if (n)
            connect(n, &NotifierBase::changed, this, &SongSocialBar::rebuild);
    // The notifiers report changes only, so the state that already exists has to be shown here.
    rebuild();
}

SongSocialBar::~SongSocialBar()
{
    setTicker(false);
    setTagsCheck(false);
}

QList<SongReactionButton *> SongSocialBar::reactionButtons() const { return {m_buttons.begin(), m_buttons.end()}; }
bool SongSocialBar::tickerRunning() const { return m_ticker && m_ticker->isActive(); }
bool SongSocialBar::tagsCheckRunning() const { return m_tagsCheck && m_tagsCheck->isActive(); }

void SongSocialBar::setTicker(bool on)
{
    if (!on) {
        if (m_ticker)
            m_ticker->stop();
        return;
    }
    // rebuild calls this on every change and on every tick, so a running ticker is left alone
    // rather than started again.
    if (tickerRunning())
        return;
    // Created at the first open poll and kept for later ones, so timeout is connected once and a
    // tick never rebuilds twice.
    if (!m_ticker) {
        m_ticker = m_in.clock.createTimer(this);
        connect(m_ticker.get(), &ClockTimer::timeout, this, &SongSocialBar::rebuild);
    }
    m_ticker->start(kTickMs);
}

// Asks every kTagsCheckMs whether message tags have become available. The first yes stops the
// timer and rebuilds, which enables the reaction buttons.
void SongSocialBar::setTagsCheck(bool on)
{
    if (!on) {
        if (m_tagsCheck)
            m_tagsCheck->stop();
        return;
    }
    if (tagsCheckRunning())
        return;
    if (!m_tagsCheck) {
        m_tagsCheck = m_in.clock.createTimer(this);
        connect(m_tagsCheck.get(), &ClockTimer::timeout, this, [this] {
            if (m_in.social.hasMessageTags()) {
                m_tagsCheck->stop();
                rebuild();
            }
        });
    }
    m_tagsCheck->start(kTagsCheckMs);
}

// Safe to call repeatedly: it derives visibility, texts and both timers from the current state and
// keeps nothing between calls.
void SongSocialBar::rebuild()
{
    const SongSocialState &s = m_in.social.state();
    const bool here = OndinaSongSocial::isSongSocialChannel(m_in.current.state());
    const bool open = here && s.poll && !s.poll->closed;
    // Set before the early return, so leaving the channel also stops the ticker. A closed poll
    // needs no ticks either.
    setTicker(open);
    if (!here || (!s.songKey && !s.poll)) {
        setTagsCheck(false);
        setVisible(false);
        return;
    }
    const bool tags = m_in.social.hasMessageTags();
    setTagsCheck(!tags);
    // A poll can be present without a song key; then only the reactions disappear and the card
    // stays.
    m_reactions->setVisible(s.songKey.has_value());
    if (s.songKey) {
        m_caption->setText(tags ? QStringLiteral("¿Qué te parece esta canción?")
                                : QStringLiteral("Reacciones no disponibles en esta conexión"));
        for (SongReactionButton *b : m_buttons)
            b->setValues(s.reactionCount(b->emoji()), m_in.social.hasOwnReaction(b->emoji()), tags);
    }
    // A closed poll still counts here: the button returns only once the poll is gone from the
    // state.
    m_startPoll->setVisible(!s.poll && m_in.social.canStartPoll());
    m_card->setVisible(s.poll.has_value());
    if (s.poll)
        m_card->setPoll(*s.poll, m_in.social.ownVote());
    setVisible(true);
}

PollDialog::PollDialog(OndinaSongSocial &social, const std::optional<RadioStatus> &status, QWidget *parent)
    : QDialog(parent), m_social(social)
{
    setObjectName(QStringLiteral("pollDialog"));
    setWindowTitle(QStringLiteral("Votar la siguiente canción"));
    setMaximumWidth(440);
    auto *outer = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    auto *title = new QLabel(QStringLiteral("🗳️ Votar la siguiente canción"), content);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPixelSize(17);
    title->setFont(bold);
    column->addWidget(title);
    auto *help = new QLabel(
        QStringLiteral("Escribe entre 2 y 4 opciones. El canal vota con un toque y todos ven el resultado al terminar."),
        content);
    help->setWordWrap(true);
    column->addWidget(help);
    for (int i = 0; i < 4; ++i) {
        auto *label = new QLabel(QStringLiteral("Opción ") + QString::number(i + 1)
                                     + (i >= 2 ? QStringLiteral(" (opcional)") : QString()),
                                 content);
        auto *field = new QLineEdit(content);
        field->setObjectName(QStringLiteral("pollOption%1").arg(i + 1));
        field->setMaxLength(OndinaSongSocial::maxOptionLength);
        m_fields[size_t(i)] = field;
        column->addWidget(label);
        column->addWidget(field);
    }
    for (int i = 0; i < 4; ++i)
        connect(m_fields[size_t(i)], &QLineEdit::returnPressed, this, [this, i] {
            if (i < 3)
                m_fields[size_t(i + 1)]->setFocus();
            else
                launch();
        });
    // Suggests the upcoming song as the first option when the status has a non-blank one. The
    // field's maximum length is already set, so a longer title is cut to maxOptionLength.
    if (status && status->nextDisplay && !status->nextDisplay->trimmed().isEmpty())
        m_fields[0]->setText(status->nextDisplay->trimmed());
    column->addWidget(new QLabel(QStringLiteral("Duración"), content));
    auto *durations = new QHBoxLayout;
    m_durations = new QButtonGroup(this);
    for (const QString &m : kMinutes) {
        auto *b = new QPushButton(m + QStringLiteral(" min"), content);
        b->setObjectName(QStringLiteral("pollMinutes") + m);
        b->setCheckable(true);
        b->setChecked(m.toInt() == m_minutes);
        m_durations->addButton(b, m.toInt());
        durations->addWidget(b);
    }
    // The id is the number of minutes given to addButton. idClicked reports user clicks, not
    // setChecked, which is why chooseMinutes stores the value itself.
    connect(m_durations, &QButtonGroup::idClicked, this, [this](int minutes) { m_minutes = minutes; });
    column->addLayout(durations);
    m_error = new QLabel(content);
    m_error->setObjectName(QStringLiteral("pollError"));
    m_error->setStyleSheet(QStringLiteral("color: #E53935;"));
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("pollCancel"));
    auto *go = new QPushButton(QStringLiteral("➤ Lanzar"), this);
    go->setObjectName(QStringLiteral("pollLaunch"));
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(go);
    outer->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(go, &QPushButton::clicked, this, &PollDialog::launch);
    resize(420, 560);
}

// A value without a button is ignored: 4 leaves both the checked button and m_minutes as they
// were.
void PollDialog::chooseMinutes(int minutes)
{
    if (QAbstractButton *b = m_durations->button(minutes)) {
        b->setChecked(true);
        m_minutes = minutes;
    }
}

// Passes all four texts, blank ones included, and leaves judging them to startPoll. The duration
// goes over in seconds, so 3 minutes become 180. A returned error is shown in the dialog, which
// stays open with the typed text intact.
void PollDialog::launch()
{
    QStringList options;
    for (QLineEdit *f : m_fields)
        options << f->text();
    if (const std::optional<QString> error = m_social.startPoll(options, m_minutes * 60)) {
        m_error->setText(*error);
        m_error->show();
        return;
    }
    accept();
}

// open() returns at once, so the caller receives a dialog still on screen and must not use the
// pointer after it closes.
PollDialog *showPollDialog(QWidget *parent, OndinaSongSocial &social, const std::optional<RadioStatus> &status)
{
    auto *dialog = new PollDialog(social, status, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}
