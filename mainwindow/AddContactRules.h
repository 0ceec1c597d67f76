#pragma once

#include <QString>

// What the add-contact dialog checks, searches for and sends, without widgets or the service.
namespace addcontact {

// The friend request's "addMethod": how the user was found.
enum AddMethod { BySearch = 0, FromProfile = 3, ByAccountNumber = 4 };

// The four boxes of the dialog, each already trimmed.
struct Input
{
    QString name;
    QString phone;
    QString accountNumber;
    QString email;
};

Input trimmed(const Input &raw);

bool isValidEmail(const QString &email);
// Eleven digits: 1, then 3 to 9, then nine more.
bool isValidPhone(const QString &phone);

// The warning that stops a confirm, or an empty text when the input may be searched. The e-mail
// is checked before the phone, so with both wrong only the e-mail warning shows.
QString validationError(const Input &input);

// The account number when given, else the phone, else the e-mail.
QString searchKeyword(const Input &input);
AddMethod addMethod(const Input &input);

// The request's note name: the typed name, else the found nickname, else the keyword.
QString noteName(const QString &typedName, const QString &nickname, const QString &keyword);

// The warning text of a search that found no one.
QString searchFailureText(const QString &msg);

} // namespace addcontact
