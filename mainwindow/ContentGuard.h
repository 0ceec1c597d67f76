#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The anti-fraud check of outgoing text: two fixed keyword rules. A hit only warns; the text is
// sent anyway.
struct ContentGuardRule
{
    const char *label; // names the rule; shown nowhere
    QStringList keywords;
    QString warning;
};

// The two rules, gambling and illegal finance first, built once.
const QList<ContentGuardRule> &contentGuardRules();

// The warning of the first rule with a keyword in the text (case-insensitive substring), or an
// empty string.
QString contentGuardWarning(const QString &text);
