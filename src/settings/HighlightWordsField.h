#pragma once

#include <QPlainTextEdit>

#include <QCoro/QCoroTask>

#include <functional>

class NotificationSettingsNotifier;

// A two-line settings field over a record that may still be loading: it shows
// the record's text at once and again when the load ends, unless the user
// typed first. Every edit goes to onEdited().
class RecordTextField : public QPlainTextEdit
{
    Q_OBJECT
protected:
    RecordTextField(const QString &placeholder, QWidget *parent);
    ~RecordTextField() override;
    // Shows `recordText()` now and, when `loaded` is false, once
    // `ensureLoaded()` ends.
    void follow(std::function<QString()> recordText, bool loaded, std::function<QCoro::Task<>()> ensureLoaded);
    virtual void onEdited() = 0;

private:
    QCoro::Task<> fillWhenLoaded(std::function<QCoro::Task<>()> ensureLoaded);

    std::function<QString()> m_recordText;
    bool m_edited = false;
};

// Edits the custom highlight words: every change publishes the new list at
// once; the store is written once typing pauses (and when the field goes).
class HighlightWordsField : public RecordTextField
{
    Q_OBJECT
public:
    explicit HighlightWordsField(NotificationSettingsNotifier &settings, QWidget *parent = nullptr);
    ~HighlightWordsField() override;

private:
    void onEdited() override;

    NotificationSettingsNotifier &m_settings;
};

// Sets a plain-text field to show `lines` lines of text.
void setVisibleLines(QPlainTextEdit *field, int lines);
