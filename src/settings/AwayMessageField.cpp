/*
 * Binds the default away message to a text field, showing the record's text and handing each edit
 * straight back to the notifier.
 */
#include "settings/AwayMessageField.h"

#include "settings/SmallPreferences.h"

AwayMessageField::AwayMessageField(DefaultAwayMessageNotifier &away, QWidget *parent)
    : RecordTextField(QStringLiteral("Ej: Estoy ocupado, volveré pronto"), parent), m_away(away)
{
    follow([this] { return m_away.state().value_or(QString()); }, m_away.isLoaded(),
           [this] { return m_away.ensureLoaded(); });
}

void AwayMessageField::onEdited()
{
    const QString text = toPlainText().trimmed();
    // Text made only of blanks trims to empty and so removes the message.
    m_away.set(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

AwayMessageField *awayMessageField(DefaultAwayMessageNotifier &away, QWidget *parent)
{
    return new AwayMessageField(away, parent);
}
