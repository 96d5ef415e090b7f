#pragma once

#include <QPlainTextEdit>

#include <QCoro/QCoroTask>

class DefaultAwayMessageNotifier;

// Edits the default away message; an empty field removes it.
class AwayMessageField : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit AwayMessageField(DefaultAwayMessageNotifier &away, QWidget *parent = nullptr);

private:
    QCoro::Task<> fillWhenLoaded();
    void onEdited();

    DefaultAwayMessageNotifier &m_away;
    bool m_edited = false;
};

AwayMessageField *awayMessageField(DefaultAwayMessageNotifier &away, QWidget *parent);
