#pragma once

#include <QPlainTextEdit>

#include <QCoro/QCoroTask>

class NotificationSettingsNotifier;

// Edits the custom highlight words: every change publishes the new list at
// once; the store is written once typing pauses (and when the field goes).
class HighlightWordsField : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit HighlightWordsField(NotificationSettingsNotifier &settings, QWidget *parent = nullptr);
    ~HighlightWordsField() override;

private:
    QCoro::Task<> fillWhenLoaded();
    void onEdited();

    NotificationSettingsNotifier &m_settings;
    bool m_edited = false;
};

// Sets a plain-text field to show `lines` lines of text.
void setVisibleLines(QPlainTextEdit *field, int lines);
