#pragma once

#include <QJsonArray>
#include <QStringList>

// The non-empty "username" texts of an array of objects, in array order (a contact's phone and
// e-mail lists).
QStringList usernamesFromJsonArray(const QJsonArray &array);
