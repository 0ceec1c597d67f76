/*
 * Builds two alike sections, phone and e-mail, and drives both with the same methods, told apart
 * by the kind stored in the section. Requests go out through the shared AccountApi and answers
 * return as its signals: the lists redraw the rows in showList, while the results of binding and
 * of sending a code are handed to the ItemHost. A section has to be built before its list is
 * shown, because buildSection creates the layout and the edits that the other methods use.
 */
#include "account/AccountBindingPage.h"

#include "account/SettingsWidgets.h"
#include "core/AccountApi.h"
#include "core/Palette.h"
#include "core/ToastManager.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using accountrules::BindingKind;

namespace {

// Reuses the back end's entry key, "phone" or "email", as the suffix of the object names, so the
// widgets of the two sections can be told apart, as in "bindCode_phone".
QString kindName(BindingKind kind)
{
    return QLatin1String(accountrules::bindingTexts(kind).entryKey);
}

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

// The order matters: the sections exist before a signal can reach showList, and the signals are
// connected before the fetches, so an answer cannot arrive unheard. With the page as context
// object, Qt drops these connections when the page is destroyed.
AccountBindingPage::AccountBindingPage(AccountApi *account, const ItemHost &host, QWidget *parent)
    : QWidget(parent)
    , m_account(account)
    , m_host(host)
{
    QVBoxLayout *layout = settingsui::itemLayout(this, QStringLiteral("accountBindingPage"));
    layout->addWidget(settingsui::heading(QStringLiteral("账号绑定")));
    QVBoxLayout *column = nullptr;
    layout->addWidget(settingsui::scrollColumn(10, &column));
    buildSection(m_phone, column);
    column->addSpacing(6);
    buildSection(m_email, column);
    column->addStretch();

    connect(m_account, &AccountApi::phoneListLoaded, this,
            [this](bool success, const QJsonArray &list, const QString &) {
                showList(m_phone, success, list);
            });
    connect(m_account, &AccountApi::emailListLoaded, this,
            [this](bool success, const QJsonArray &list, const QString &) {
                showList(m_email, success, list);
            });
    // The tag names this page's own item, which the host needs in order to open it again after a
    // binding that took.
    connect(m_account, &AccountApi::bindResult, this, [this](bool success, const QString &msg) {
        m_host.answer(success, msg, QStringLiteral("bind_manage"));
    });
    connect(m_account, &AccountApi::bindCodeSent, this,
            [this](bool success, const QString &msg) { m_host.toastResult(success, msg); });
    m_account->fetchPhoneList();
    m_account->fetchEmailList();
}

void AccountBindingPage::buildSection(Section &section, QVBoxLayout *column)
{
    const accountrules::BindingTexts &texts = accountrules::bindingTexts(section.kind);
    const QString name = kindName(section.kind);
    QLabel *title = settingsui::note(text(texts.title), 13, "$sectionTitle");
    title->setContentsMargins(0, 6, 0, 0);
    column->addWidget(title);

    // The bound rows get a container of their own, so showList can empty and refill it without
    // touching the edits and buttons below. It stays empty until the first successful answer.
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("boundList_") + name);
    section.list = new QVBoxLayout(list);
    section.list->setContentsMargins(0, 0, 0, 0);
    section.list->setSpacing(8);
    column->addWidget(list);

    section.value = settingsui::field(text(texts.placeholder));
    section.value->setObjectName(QStringLiteral("bindValue_") + name);
    column->addWidget(section.value);

    auto *codeRow = new QHBoxLayout;
    codeRow->setContentsMargins(0, 0, 0, 0);
    codeRow->setSpacing(8);
    section.code = settingsui::field(QStringLiteral("验证码"));
    section.code->setObjectName(QStringLiteral("bindCode_") + name);
    codeRow->addWidget(section.code, 1);
    auto *sendButton = new QPushButton(QStringLiteral("获取验证码"));
    sendButton->setObjectName(QStringLiteral("sendCode_") + name);
    sendButton->setFixedHeight(40);
    sendButton->setCursor(Qt::PointingHandCursor);
    sendButton->setStyleSheet(
        palette::sheet("QPushButton { color: $accentLight; background: $accentFaint; border: none; "
                       "border-radius: 8px; font-size: 13px; padding: 0px 14px; }"));
    codeRow->addWidget(sendButton);
    column->addLayout(codeRow);

    auto *bindButton = new QPushButton(text(texts.bindButton));
    bindButton->setObjectName(QStringLiteral("bind_") + name);
    bindButton->setFixedHeight(42);
    bindButton->setCursor(Qt::PointingHandCursor);
    bindButton->setStyleSheet(
        palette::sheet("QPushButton { background: $accent; color: $onAccent; font-size: 14px; "
                       "border: none; border-radius: 21px; }"
                       "QPushButton:hover { background: $accentLight; }"));
    column->addWidget(bindButton);

    // The lambdas keep a pointer to the section, which is sound because the constructor passes the
    // members m_phone and m_email, and these live as long as the page that serves as context. A
    // temporary Section passed here would leave the pointer dangling.
    const Section *shown = &section;
    connect(sendButton, &QPushButton::clicked, this, [this, shown] { sendCode(*shown); });
    connect(bindButton, &QPushButton::clicked, this, [this, shown] { bind(*shown); });
}

void AccountBindingPage::sendCode(const Section &section)
{
    // A value made of blanks counts as empty. The format is not checked here; whatever is left
    // after trimming is sent.
    const QString value = section.value->text().trimmed();
    if (value.isEmpty()) {
        toast(text(accountrules::bindingTexts(section.kind).emptyValue));
        return;
    }
    if (section.kind == BindingKind::Phone)
        m_account->sendBindPhoneCode(value);
    else
        m_account->sendBindEmailCode(value);
}

void AccountBindingPage::bind(const Section &section)
{
    const QString value = section.value->text().trimmed();
    const QString code = section.code->text().trimmed();
    // Both fields are needed, and one text covers either being blank. The code is not compared
    // with anything on this side, it travels along with the value.
    if (value.isEmpty() || code.isEmpty()) {
        toast(QStringLiteral("请填写完整信息"));
        return;
    }
    if (section.kind == BindingKind::Phone)
        m_account->bindPhone(value, code);
    else
        m_account->bindEmail(value, code);
}

void AccountBindingPage::showList(Section &section, bool success, const QJsonArray &entries)
{
    // A failed fetch leaves the rows already on display as they are, rather than showing an empty
    // list that would look like no bindings.
    if (!success)
        return;
    // takeAt hands over the layout item but not the widget it wraps, so the two are freed
    // separately. The widget goes through deleteLater, which waits for the event loop and so does
    // not destroy a row whose own button may still be delivering a click.
    while (QLayoutItem *item = section.list->takeAt(0)) {
        if (QWidget *row = item->widget())
            row->deleteLater();
        delete item;
    }
    for (const QJsonValue &value : entries)
        section.list->addWidget(
            entryRow(section.kind, accountrules::boundEntry(value.toObject(), section.kind)));
}

QWidget *AccountBindingPage::entryRow(BindingKind kind, const accountrules::BoundEntry &entry)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("boundRow"));
    // A plain QWidget paints a style sheet background only with this attribute. The selector by
    // object name keeps that background off the label and the button inside the row.
    row->setAttribute(Qt::WA_StyledBackground);
    row->setFixedHeight(48);
    row->setStyleSheet(
        palette::sheet("QWidget#boundRow { background: $pane; border-radius: 10px; }"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 0, 10, 0);
    auto *label = new QLabel(entry.text);
    label->setObjectName(QStringLiteral("boundText"));
    // The text comes from the back end; as plain text, any markup in it is shown literally instead
    // of being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(
        palette::sheet("color: $menuText; font-size: 14px; background: transparent;"));
    layout->addWidget(label, 1);
    QPushButton *unbind = settingsui::rowButton(QStringLiteral("解绑"), "$danger", "$dangerSoft");
    unbind->setObjectName(QStringLiteral("unbindButton"));
    layout->addWidget(unbind);
    // The id is copied into the lambda because entry is a reference to a temporary that is gone
    // once showList has added the row.
    const int id = entry.id;
    connect(unbind, &QPushButton::clicked, this, [this, kind, id] { confirmUnbind(kind, id); });
    return row;
}

void AccountBindingPage::confirmUnbind(BindingKind kind, int id)
{
    // exec runs a nested event loop, during which the page can be deleted, for instance when
    // another item is opened. The guarded pointer then reads null, and the check after exec
    // returns before m_account is touched. The box is parented to the window because it lives on
    // the stack: a page that owned it would try to delete it along with itself.
    const QPointer<AccountBindingPage> self(this);
    QMessageBox box(QMessageBox::Question, QStringLiteral("解绑"),
                    text(accountrules::bindingTexts(kind).unbindQuestion),
                    QMessageBox::Yes | QMessageBox::No, window());
    if (box.exec() != QMessageBox::Yes || !self)
        return;
    if (kind == BindingKind::Phone)
        m_account->unbindPhone(id);
    else
        m_account->unbindEmail(id);
}

void AccountBindingPage::toast(const QString &text)
{
    ToastManager::instance()->showToast(text, ToastManager::Info, window());
}
