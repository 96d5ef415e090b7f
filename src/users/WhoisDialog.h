#pragma once

#include "irc/IrcRecords.h"
#include "settings/ThemePalette.h"

#include <QDateTime>
#include <QDialog>

class QLabel;

// "Consultando WHOIS de <nick>...": the card shown while a request waits.
class WhoisProgressDialog final : public QDialog
{
    Q_OBJECT
public:
    WhoisProgressDialog(const QString &nick, const AppTheme &theme, QWidget *parent = nullptr);
    QString text() const;

private:
    QLabel *m_text;
};

// The answer of one WHOIS: header, sections and "Cerrar". It does not follow
// later changes of the record.
class WhoisDialog final : public QDialog
{
    Q_OBJECT
public:
    struct Options {
        bool isRobot = false;
        bool isOfficialBot = false;
        bool showIdle = false;
        QDateTime now;
    };
    WhoisDialog(const IrcUserInfo &record, const Options &options, const AppTheme &theme, QWidget *parent = nullptr);

    // Section titles and "label: value" rows, in order, for tests.
    QStringList sectionTitles() const { return m_sections; }
    QStringList rowTexts() const { return m_rows; }
    bool showsOfficialCard() const { return m_official; }

private:
    QStringList m_sections;
    QStringList m_rows;
    bool m_official = false;
};
