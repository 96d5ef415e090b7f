#include "settings/AwayMessageField.h"

#include "settings/HighlightWordsField.h"
#include "settings/SmallPreferences.h"

#include <QPointer>
#include <QSignalBlocker>

AwayMessageField::AwayMessageField(DefaultAwayMessageNotifier &away, QWidget *parent)
    : QPlainTextEdit(parent), m_away(away)
{
    setPlaceholderText(QStringLiteral("Ej: Estoy ocupado, volveré pronto"));
    setTabChangesFocus(true);
    setVisibleLines(this, 2);
    setPlainText(m_away.state().value_or(QString()));
    connect(this, &QPlainTextEdit::textChanged, this, &AwayMessageField::onEdited);
    if (!m_away.isLoaded())
        fillWhenLoaded();
}

QCoro::Task<> AwayMessageField::fillWhenLoaded()
{
    QPointer<AwayMessageField> self(this);
    co_await m_away.ensureLoaded();
    if (!self || m_edited)
        co_return;
    const QSignalBlocker block(this);
    setPlainText(m_away.state().value_or(QString()));
}

void AwayMessageField::onEdited()
{
    m_edited = true;
    const QString text = toPlainText().trimmed();
    m_away.set(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

AwayMessageField *awayMessageField(DefaultAwayMessageNotifier &away, QWidget *parent)
{
    return new AwayMessageField(away, parent);
}
