#pragma once

#include "settings/HighlightWordsField.h"

class DefaultAwayMessageNotifier;

// Edits the default away message; an empty field removes it.
class AwayMessageField : public RecordTextField
{
    Q_OBJECT
public:
    explicit AwayMessageField(DefaultAwayMessageNotifier &away, QWidget *parent = nullptr);

private:
    void onEdited() override;

    DefaultAwayMessageNotifier &m_away;
};

AwayMessageField *awayMessageField(DefaultAwayMessageNotifier &away, QWidget *parent);
