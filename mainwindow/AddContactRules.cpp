/*
 * Decides from the typed texts alone whether a search may start, what it looks for and what the
 * request carries. Callers pass the input through trimmed() first, because the later functions
 * test for empty fields and a box of blanks would count as filled.
 */
#include "mainwindow/AddContactRules.h"

#include <QRegularExpression>

namespace addcontact {

Input trimmed(const Input &raw)
{
    return {raw.name.trimmed(), raw.phone.trimmed(), raw.accountNumber.trimmed(),
            raw.email.trimmed()};
}

bool isValidEmail(const QString &email)
{
    static const QRegularExpression rule(
        QStringLiteral("^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}$"));
    return rule.match(email.trimmed()).hasMatch();
}

bool isValidPhone(const QString &phone)
{
    static const QRegularExpression rule(QStringLiteral("^1[3-9]\\d{9}$"));
    return rule.match(phone.trimmed()).hasMatch();
}

QString validationError(const Input &input)
{
    // One filled box is enough; the account number gets no format check below.
    if (input.phone.isEmpty() && input.accountNumber.isEmpty() && input.email.isEmpty())
        return QStringLiteral("手机号、Nuvarin号、邮箱至少填写一项");
    if (!input.email.isEmpty() && !isValidEmail(input.email))
        return QStringLiteral("邮箱格式不正确");
    if (!input.phone.isEmpty() && !isValidPhone(input.phone))
        return QStringLiteral("手机号格式不正确");
    return QString();
}

QString searchKeyword(const Input &input)
{
    if (!input.accountNumber.isEmpty())
        return input.accountNumber;
    if (!input.phone.isEmpty())
        return input.phone;
    return input.email;
}

AddMethod addMethod(const Input &input)
{
    // Must follow the precedence in searchKeyword(), where the account number also wins over the
    // phone and the e-mail.
    return input.accountNumber.isEmpty() ? BySearch : ByAccountNumber;
}

QString noteName(const QString &typedName, const QString &nickname, const QString &keyword)
{
    if (!typedName.isEmpty())
        return typedName;
    return nickname.isEmpty() ? keyword : nickname;
}

QString searchFailureText(const QString &msg)
{
    return msg.isEmpty() ? QStringLiteral("未找到该用户，请检查输入的信息") : msg;
}

} // namespace addcontact
