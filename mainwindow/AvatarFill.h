#pragma once

#include <QString>

#include <functional>

class QLabel;

// Puts a picture into a label: (label, url, fallback text, size). Pages and dialogs take one from
// whoever builds them, so they start no downloads of their own.
using AvatarFill = std::function<void(QLabel *, const QString &, const QString &, int)>;
