#include "screens/chat/operations/ScheduleDialogs.h"

#include "screens/chat/operations/ElidedText.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

constexpr int kSnackMs = 4000;
const QString kRed = QStringLiteral("#d32f2f");

QLabel *titleRow(QWidget *parent, const QString &icon, const QString &text, QHBoxLayout *&row)
{
    row = new QHBoxLayout;
    auto *glyph = new QLabel(icon, parent);
    glyph->setStyleSheet(QStringLiteral("font-size: 18px;"));
    auto *title = new QLabel(text, parent);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    row->addWidget(glyph);
    row->addWidget(title, 1);
    return title;
}

QString dateTimeText(const QDateTime &t)
{
    return t.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

} // namespace

// ---- "Programar mensaje" ------------------------------------------------------

PickerStyler &schedulePickerStyler()
{
    static PickerStyler styler;
    return styler;
}

const QList<std::chrono::seconds> &ScheduleMessageDialog::intervalChoices()
{
    static const QList<std::chrono::seconds> choices{1h, 6h, 12h, 24h, 7 * 24h};
    return choices;
}

ScheduleMessageDialog::ScheduleMessageDialog(const QString &conversation, const QString &composerText, const QDateTime &now,
                                             QWidget *parent)
    : QDialog(parent), m_conversation(conversation), m_today(now.toLocalTime().date())
{
    setWindowTitle(QStringLiteral("Programar mensaje"));
    const QDateTime later = now.toLocalTime().addSecs(3600);
    m_selected = QDateTime(later.date(), QTime(later.time().hour(), later.time().minute()));

    auto *layout = new QVBoxLayout(this);
    QHBoxLayout *head = nullptr;
    titleRow(this, QStringLiteral("🕒"), QStringLiteral("Programar mensaje"), head);
    layout->addLayout(head);

    layout->addWidget(new QLabel(QStringLiteral("Mensaje"), this));
    m_message = new QPlainTextEdit(this);
    m_message->setPlaceholderText(QStringLiteral("Escribe el mensaje a programar..."));
    m_message->setPlainText(composerText);
    const int line = m_message->fontMetrics().lineSpacing();
    m_message->setFixedHeight(line * 5 + 12);
    layout->addWidget(m_message);

    auto *when = new QLabel(QStringLiteral("Fecha y hora:"), this);
    when->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(when);
    auto *pickers = new QHBoxLayout;
    m_dateButton = new QPushButton(this);
    m_timeButton = new QPushButton(this);
    pickers->addWidget(m_dateButton);
    pickers->addWidget(m_timeButton);
    layout->addLayout(pickers);
    connect(m_dateButton, &QPushButton::clicked, this, &ScheduleMessageDialog::openDatePicker);
    connect(m_timeButton, &QPushButton::clicked, this, &ScheduleMessageDialog::openTimePicker);

    m_recurring = new QCheckBox(QStringLiteral("Mensaje recurrente"), this);
    layout->addWidget(m_recurring);
    connect(m_recurring, &QCheckBox::toggled, this, &ScheduleMessageDialog::setRecurring);

    m_recurrenceBox = new QWidget(this);
    auto *recurrence = new QVBoxLayout(m_recurrenceBox);
    recurrence->setContentsMargins(0, 0, 0, 0);
    recurrence->addWidget(new QLabel(QStringLiteral("Intervalo de recurrencia:"), m_recurrenceBox));
    auto *chips = new QHBoxLayout;
    for (const std::chrono::seconds choice : intervalChoices()) {
        auto *chip = new QPushButton(formatRecurrenceInterval(choice), m_recurrenceBox);
        chip->setCheckable(true);
        chip->setStyleSheet(QStringLiteral("QPushButton:checked { background: palette(highlight); color: palette(highlighted-text); }"));
        chips->addWidget(chip);
        m_intervalButtons << chip;
        connect(chip, &QPushButton::clicked, this, [this, choice] { chooseInterval(choice); });
    }
    recurrence->addLayout(chips);
    m_maxField = new QLineEdit(m_recurrenceBox);
    m_maxField->setPlaceholderText(QStringLiteral("Dejar vacío para infinito"));
    recurrence->addWidget(new QLabel(QStringLiteral("Máximo de repeticiones (opcional)"), m_recurrenceBox));
    recurrence->addWidget(m_maxField);
    connect(m_maxField, &QLineEdit::textChanged, this, [this](const QString &text) {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok, 10);
        m_max = ok ? std::optional<int>(value) : std::nullopt;
    });
    layout->addWidget(m_recurrenceBox);

    auto *buttons = new QDialogButtonBox(this);
    auto *cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    m_schedule = buttons->addButton(QStringLiteral("Programar"), QDialogButtonBox::ActionRole);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_schedule, &QPushButton::clicked, this, &ScheduleMessageDialog::confirmScheduleMessage);
    layout->addWidget(buttons);
    setMinimumWidth(440);
    refresh();
}

void ScheduleMessageDialog::refresh()
{
    m_dateButton->setText(QStringLiteral("📅 ") + m_selected.date().toString(QStringLiteral("dd/MM/yyyy")));
    m_timeButton->setText(QStringLiteral("🕒 ") + QLocale(QLocale::Spanish, QLocale::Spain).toString(m_selected.time(), QLocale::ShortFormat));
    m_recurrenceBox->setVisible(m_recurring->isChecked());
    for (qsizetype i = 0; i < m_intervalButtons.size(); ++i)
        m_intervalButtons[i]->setChecked(m_interval == intervalChoices()[i]);
}

void ScheduleMessageDialog::pickDate(const QDate &date)
{
    if (!date.isValid() || date < firstDate() || date > lastDate())
        return;
    m_selected = QDateTime(date, m_selected.time());
    refresh();
}

void ScheduleMessageDialog::pickTime(const QTime &time)
{
    if (!time.isValid())
        return;
    m_selected = QDateTime(m_selected.date(), QTime(time.hour(), time.minute()));
    refresh();
}

void ScheduleMessageDialog::setRecurring(bool on)
{
    if (m_recurring->isChecked() != on)
        m_recurring->setChecked(on);
    if (!on) {
        m_interval.reset();
        m_max.reset();
        m_maxField->clear();
    }
    refresh();
}

void ScheduleMessageDialog::chooseInterval(std::chrono::seconds interval)
{
    m_interval = interval;
    refresh();
}

void ScheduleMessageDialog::openDatePicker()
{
    QDialog picker(this);
    picker.setWindowTitle(QStringLiteral("Fecha"));
    auto *layout = new QVBoxLayout(&picker);
    auto *calendar = new QCalendarWidget(&picker);
    calendar->setMinimumDate(firstDate());
    calendar->setMaximumDate(lastDate());
    calendar->setSelectedDate(m_selected.date());
    layout->addWidget(calendar);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &picker);
    connect(buttons, &QDialogButtonBox::accepted, &picker, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &picker, &QDialog::reject);
    layout->addWidget(buttons);
    if (stylePicker)
        stylePicker(&picker);
    if (picker.exec() == QDialog::Accepted)
        pickDate(calendar->selectedDate());
}

void ScheduleMessageDialog::openTimePicker()
{
    QDialog picker(this);
    picker.setWindowTitle(QStringLiteral("Hora"));
    auto *layout = new QVBoxLayout(&picker);
    auto *edit = new QTimeEdit(m_selected.time(), &picker);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    layout->addWidget(edit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &picker);
    connect(buttons, &QDialogButtonBox::accepted, &picker, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &picker, &QDialog::reject);
    layout->addWidget(buttons);
    if (stylePicker)
        stylePicker(&picker);
    if (picker.exec() == QDialog::Accepted)
        pickTime(edit->time());
}

void ScheduleMessageDialog::confirmScheduleMessage()
{
    const QString text = m_message->toPlainText().trimmed();
    if (text.isEmpty())
        return;
    ScheduleRequest request{m_conversation, text, m_selected, m_recurring->isChecked(), m_interval, m_max};
    if (onSchedule)
        onSchedule(request);
    accept();
    if (clearComposer)
        clearComposer();
    if (showSnackBar)
        showSnackBar(QStringLiteral("Mensaje programado para ") + dateTimeText(m_selected), kSnackMs);
}

// ---- "Mensajes programados" ---------------------------------------------------

QStringList scheduledMessageTileLines(const ScheduledMessage &entry)
{
    QStringList lines{entry.message, QStringLiteral("Fecha: ") + dateTimeText(entry.scheduledTime)};
    if (entry.isRecurring)
        lines << QStringLiteral("Recurrente: ") + formatRecurrenceInterval(entry.recurrenceInterval.value_or(0s));
    if (entry.maxRecurrences)
        lines << QStringLiteral("Repeticiones: ") + QString::number(entry.currentRecurrences) + u'/'
                     + QString::number(*entry.maxRecurrences);
    return lines;
}

ScheduledMessagesDialog::ScheduledMessagesDialog(QList<ScheduledMessage> entries, QWidget *parent)
    : QDialog(parent), m_entries(std::move(entries))
{
    setWindowTitle(QStringLiteral("Mensajes programados"));
    auto *layout = new QVBoxLayout(this);
    QHBoxLayout *head = nullptr;
    m_title = titleRow(this, QStringLiteral("📋"), QStringLiteral("Mensajes programados"), head);
    m_badge = new QLabel(this);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setMinimumWidth(24);
    m_badge->setStyleSheet(QStringLiteral("background: palette(highlight); color: palette(highlighted-text);"
                                          " border-radius: 10px; padding: 2px 7px; font-weight: bold;"));
    head->addWidget(m_badge);
    layout->addLayout(head);
    m_listHost = new QWidget(this);
    m_list = new QVBoxLayout(m_listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_listHost, 1);
    auto *buttons = new QDialogButtonBox(this);
    m_cancelAll = buttons->addButton(QStringLiteral("Cancelar todos"), QDialogButtonBox::DestructiveRole);
    m_cancelAll->setStyleSheet(QStringLiteral("color: %1;").arg(kRed));
    auto *close = buttons->addButton(QStringLiteral("Cerrar"), QDialogButtonBox::RejectRole);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_cancelAll, &QPushButton::clicked, this, [this] { cancelAllScheduledAction(); });
    layout->addWidget(buttons);
    setMinimumWidth(420);
    rebuild();
}

QString ScheduledMessagesDialog::titleText() const
{
    return m_entries.isEmpty() ? m_title->text() : m_title->text() + u' ' + QString::number(m_entries.size());
}

QStringList ScheduledMessagesDialog::rowTexts(qsizetype row) const
{
    return row >= 0 && row < m_entries.size() ? scheduledMessageTileLines(m_entries[row]) : QStringList{};
}

void ScheduledMessagesDialog::rebuild()
{
    while (QLayoutItem *item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_badge->setVisible(!m_entries.isEmpty());
    m_badge->setText(QString::number(m_entries.size()));
    m_cancelAll->setVisible(!m_entries.isEmpty());
    if (m_entries.isEmpty()) {
        auto *empty = new QWidget(m_listHost);
        auto *column = new QVBoxLayout(empty);
        auto *clock = new QLabel(QStringLiteral("🕒"), empty);
        clock->setAlignment(Qt::AlignCenter);
        clock->setStyleSheet(QStringLiteral("font-size: 48px;"));
        auto *text = new QLabel(QStringLiteral("No hay mensajes programados"), empty);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(clock);
        column->addWidget(text);
        m_list->addWidget(empty);
        return;
    }
    for (const ScheduledMessage &entry : std::as_const(m_entries)) {
        auto *card = new QFrame(m_listHost);
        card->setFrameShape(QFrame::StyledPanel);
        auto *row = new QHBoxLayout(card);
        auto *texts = new QVBoxLayout;
        const QStringList lines = scheduledMessageTileLines(entry);
        auto *message = new QLabel(card);
        message->setTextFormat(Qt::PlainText);
        QFont bold = message->font();
        bold.setBold(true);
        message->setFont(bold);
        message->setText(elideToLines(lines.first(), bold, 300, 2));
        texts->addWidget(message);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            auto *detail = new QLabel(lines[i], card);
            detail->setTextFormat(Qt::PlainText);
            texts->addWidget(detail);
        }
        row->addLayout(texts, 1);
        auto *remove = new QPushButton(QStringLiteral("🗑"), card);
        remove->setToolTip(QStringLiteral("Eliminar"));
        remove->setStyleSheet(QStringLiteral("color: %1;").arg(kRed));
        const QString id = entry.id;
        connect(remove, &QPushButton::clicked, this, [this, id] { cancelScheduledMessageAction(id); });
        row->addWidget(remove, 0, Qt::AlignTop);
        m_list->addWidget(card);
    }
}

QCoro::Task<> ScheduledMessagesDialog::cancelScheduledMessageAction(QString id)
{
    if (!cancelEntry)
        co_return;
    QPointer<ScheduledMessagesDialog> self(this);
    const bool removed = co_await cancelEntry(id);
    if (!removed || !self || !self->isVisible())
        co_return;
    // Shown again with the fresh list.
    self->m_entries = self->freshEntries ? self->freshEntries() : QList<ScheduledMessage>{};
    self->rebuild();
    if (self->showSnackBar)
        self->showSnackBar(QStringLiteral("Mensaje programado cancelado"), kSnackMs);
}

QCoro::Task<> ScheduledMessagesDialog::cancelAllScheduledAction()
{
    if (!cancelAll)
        co_return;
    QPointer<ScheduledMessagesDialog> self(this);
    co_await cancelAll();
    if (!self || !self->isVisible())
        co_return;
    const ShowSnackBar snack = self->showSnackBar;
    self->accept();
    if (snack)
        snack(QStringLiteral("Todos los mensajes programados han sido cancelados"), kSnackMs);
}

// ---- opening them from the chat screen --------------------------------------

ScheduleMessageDialog *showScheduleMessageDialog(QWidget *screen, ScheduledMessagesService &service, const QDateTime &now,
                                                 const QString &conversation, const QString &composerText,
                                                 std::function<void()> clearComposer, ShowSnackBar showSnackBar)
{
    if (conversation.isEmpty())
        return nullptr;
    auto *dialog = new ScheduleMessageDialog(conversation, composerText, now, screen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ScheduledMessagesService> target(&service);
    dialog->onSchedule = [target](const ScheduleRequest &r) {
        if (target)
            target->schedule(r.channel, r.message, r.scheduledTime, r.isRecurring, r.recurrenceInterval, r.maxRecurrences);
    };
    dialog->clearComposer = std::move(clearComposer);
    dialog->showSnackBar = std::move(showSnackBar);
    dialog->open();
    return dialog;
}

ScheduledMessagesDialog *showScheduledMessages(QWidget *screen, ScheduledMessagesService &service, const QString &conversation,
                                               ShowSnackBar showSnackBar)
{
    if (conversation.isEmpty())
        return nullptr;
    auto *dialog = new ScheduledMessagesDialog(service.forChannel(conversation), screen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ScheduledMessagesService> target(&service);
    // The dialog (and these hooks) may close while a cancel waits: the
    // coroutines keep their own copies of what they use.
    dialog->cancelEntry = [target](QString id) {
        return [](QPointer<ScheduledMessagesService> service, QString entry) -> QCoro::Task<bool> {
            if (!service)
                co_return false;
            co_return co_await service->cancel(entry);
        }(target, std::move(id));
    };
    dialog->cancelAll = [target] {
        return [](QPointer<ScheduledMessagesService> service) -> QCoro::Task<> {
            if (service)
                co_await service->cancelAll();
        }(target);
    };
    dialog->freshEntries = [target, conversation] { return target ? target->forChannel(conversation) : QList<ScheduledMessage>{}; };
    dialog->showSnackBar = std::move(showSnackBar);
    dialog->open();
    return dialog;
}
