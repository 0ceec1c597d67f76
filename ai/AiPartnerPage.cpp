/*
 * Shows AI partners in one tab per type, loaded in two steps: setAiPartnerType() starts a request
 * for the type dictionary, its reply builds the tabs, and each tab posts for its own list when it
 * is first shown. The constructor loads nothing. m_load numbers the loads so that replies to an
 * earlier one are dropped, while m_tabTypes and m_loadedTabs are both keyed by tab index and must
 * be rebuilt together with the tabs. Names and icons found on the way are passed on to the
 * contacts.
 */
#include "ai/AiPartnerPage.h"

#include "ai/AiPartnerCardDelegate.h"
#include "ai/AiPartnerRules.h"
#include "ai/AiStyle.h"
#include "core/AvatarLoader.h"
#include "core/BackendClient.h"
#include "core/BackendNetworkManager.h"
#include "core/PageHeader.h"
#include "core/Palette.h"
#include "core/ServerText.h"
#include "im/Contacts.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int kLoggedBytes = 500;

const char *const kTabsSheet =
    "QTabWidget::pane { border: none; background: $pane; }"
    "QTabBar::tab { background: $fieldHover; color: $aiPartnerMuted; font-size: 13px; "
    "padding: 8px 18px; border: none; }"
    "QTabBar::tab:selected { background: $pane; color: $accent; "
    "border-bottom: 2px solid $accent; }"
    "QListView { background: $pane; border: none; outline: none; }";

QString logged(const QByteArray &body)
{
    // The body is cut before it is decoded, so a large reply is not converted just for the log.
    // The cut counts bytes and may fall inside a character, which then decodes to a replacement
    // mark at the end.
    return servertext::logged(QString::fromUtf8(body.left(kLoggedBytes)), kLoggedBytes);
}

QStandardItem *noticeItem(const QString &text)
{
    auto *item = new QStandardItem(text);
    item->setData(true, AiPartnerCardDelegate::NoticeRole);
    // Without flags the row can be neither selected nor clicked, so a notice never looks like a
    // partner.
    item->setFlags(Qt::NoItemFlags);
    return item;
}

void showNotice(QStandardItemModel *model, const QString &text)
{
    model->clear();
    model->appendRow(noticeItem(text));
}

} // namespace

AiPartnerPage::AiPartnerPage(BackendClient *backend, Contacts *contacts, QWidget *parent)
    : QWidget(parent)
    , m_backend(backend)
    , m_contacts(contacts)
    , m_network(new BackendNetworkManager(this))
{
    setObjectName(QStringLiteral("aiPartnerPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(palette::sheet("QWidget#aiPartnerPage { background: $pane; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("aiPartnerTabs"));
    m_tabs->setDocumentMode(true);
    m_tabs->tabBar()->setDrawBase(false);
    m_tabs->setStyleSheet(palette::sheet(kTabsSheet));
    layout->addWidget(m_tabs, 1);
    connect(m_tabs, &QTabWidget::currentChanged, this, &AiPartnerPage::onTabChanged);
    // A card's icon came: the lists paint it.
    connect(AvatarLoader::instance(), &AvatarLoader::downloadFinished, this, [this] {
        // Only the tab in view needs this, as the others are painted when they are shown. A list
        // draws its rows on its viewport, which updating the list widget itself does not repaint.
        // While the loading label is up, listOf() gives null.
        if (QWidget *page = m_tabs->currentWidget())
            page->update();
        if (QListView *list = listOf(m_tabs->currentIndex()))
            list->viewport()->update();
    });
}

QWidget *AiPartnerPage::buildHeader()
{
    PageHeaderOptions options;
    options.barSheet = "background: $pane;";
    auto *header = new PageHeader(QStringLiteral("aiPartnerHeader"), QString(), options);
    header->backButton()->setObjectName(QStringLiteral("aiPartnerBackButton"));
    // The header is made with an empty title; loadAiPartnerList() fills it in for the type being
    // shown.
    m_title = header->titleLabel();
    m_title->setObjectName(QStringLiteral("aiPartnerTitle"));
    auto *assistant = new QPushButton(QStringLiteral("AI文字助手"));
    assistant->setObjectName(QStringLiteral("aiTextAssistantButton"));
    assistant->setCursor(Qt::PointingHandCursor);
    assistant->setStyleSheet(palette::sheet(
        "QPushButton { background: transparent; border: none; color: $accent; font-size: 13px; }"));
    connect(header, &PageHeader::backRequested, this, &AiPartnerPage::backRequested);
    connect(assistant, &QPushButton::clicked, this, &AiPartnerPage::textAssistantRequested);
    header->addTrailing(assistant);
    return header;
}

void AiPartnerPage::setNetworkManager(QNetworkAccessManager *manager)
{
    // Passing the manager already in use must change nothing, or it would be scheduled for
    // deletion below and then kept. Any other manager becomes the page's child and is deleted with
    // it.
    if (!manager || manager == m_network)
        return;
    m_network->deleteLater();
    manager->setParent(this);
    m_network = manager;
}

QListView *AiPartnerPage::listOf(int tabIndex) const
{
    // Null for the loading label and for an index without a tab, so callers have to check.
    return qobject_cast<QListView *>(m_tabs->widget(tabIndex));
}

void AiPartnerPage::setAiPartnerType(const QString &type)
{
    m_type = aipartners::normalType(type);
    loadAiPartnerList();
}

void AiPartnerPage::clearTabs()
{
    // Removing the current tab makes another one current. Unblocked, that would reach
    // onTabChanged() and could post a request for a list about to be thrown away.
    const QSignalBlocker quiet(m_tabs);
    while (m_tabs->count() > 0) {
        QWidget *page = m_tabs->widget(0);
        m_tabs->removeTab(0);
        // removeTab() leaves the page widget alive, so it has to be deleted here.
        page->deleteLater();
    }
    m_tabTypes.clear();
    m_loadedTabs.clear();
}

void AiPartnerPage::loadAiPartnerList()
{
    // Numbers this load. If the type is switched while load 1 is under way, m_load becomes 2, and
    // the late reply finds 1 != 2 and is ignored.
    const quint64 load = ++m_load;
    m_title->setText(aipartners::typeTexts(m_type).title);
    clearTabs();
    m_accids.clear();
    m_names.clear();
    m_contacts->clearAiPartnerIcons();
    auto *waiting = new QLabel(QStringLiteral("加载中..."));
    waiting->setAlignment(Qt::AlignCenter);
    waiting->setStyleSheet(palette::sheet("color: $aiPartnerMuted; font-size: 14px;"));
    {
        const QSignalBlocker quiet(m_tabs);
        m_tabs->addTab(waiting, QStringLiteral("..."));
    }
    const QNetworkRequest request =
        m_backend->buildRequest(QStringLiteral("/dic-data/list-by-dic-type/ai_user_type"));
    qDebug().noquote() << "[loadAiPartnerList] 请求聊聊类型字典 URL:" << request.url().toString();
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, load] {
        // Comes before the check so that a dropped reply is freed too. The deletion waits for the
        // event loop, which keeps the reads below valid.
        reply->deleteLater();
        if (load != m_load)
            return;
        const QByteArray body = reply->readAll();
        onDictionary(reply->error(), reply->errorString(), body);
    });
}

void AiPartnerPage::addListTab(const QString &title, const QString &type)
{
    auto *list = new QListView;
    list->setObjectName(QStringLiteral("aiPartnerList"));
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setStyleSheet(palette::sheet(palette::kThinScrollBarSheet));
    // A view does not take ownership of its delegate or model. With the list as their parent, both
    // go when clearTabs() deletes it.
    list->setItemDelegate(new AiPartnerCardDelegate(list));
    list->setModel(new QStandardItemModel(list));
    connect(list, &QListView::clicked, this, [this](const QModelIndex &index) {
        const QString accid = index.data(AiPartnerCardDelegate::AccidRole).toString();
        // Notice rows carry no accid, so a click on one would have nothing to open.
        if (accid.isEmpty())
            return;
        // Passes on the name and sign as the list gave them, not the texts made for the card.
        emit partnerClicked(accid, index.data(AiPartnerCardDelegate::NameRole).toString(),
                            index.data(AiPartnerCardDelegate::SignRole).toString());
    });
    m_tabs->addTab(list, title);
    // The position in m_tabTypes must equal the tab's index, because onTabChanged() looks the type
    // up by it. Each tab with a list therefore has to be added through this method.
    m_tabTypes.append(type);
}

void AiPartnerPage::onDictionary(int error, const QString &errorText, const QByteArray &body)
{
    // Takes away the loading label, which has no entry in m_tabTypes and would shift every index
    // by one.
    clearTabs();
    {
        const QSignalBlocker quiet(m_tabs);
        // Added whether or not the dictionary came, so a failed request still leaves the page with
        // one usable list.
        addListTab(QStringLiteral("全部"), QString::fromLatin1(aipartners::kAllType));
        if (error != QNetworkReply::NoError) {
            qDebug().noquote() << "[loadAiPartnerList] 类型字典加载失败:" << errorText;
        } else {
            qDebug().noquote() << "[loadAiPartnerList] 类型字典响应:" << logged(body);
            for (const aipartners::Tab &tab : aipartners::tabsFromDictionary(body, m_type))
                addListTab(tab.label, tab.value);
        }
    }
    qDebug().noquote() << "[loadAiPartnerList] tab构建完成, 共" << m_tabs->count() << "个";
    {
        const QSignalBlocker quiet(m_tabs);
        m_tabs->setCurrentIndex(0);
    }
    // The blocked signals kept onTabChanged() from running for the first tab, so its list is
    // requested directly.
    loadAiPartnerListForType(0, QString::fromLatin1(aipartners::kAllType));
}

void AiPartnerPage::onTabChanged(int index)
{
    // The index is -1 when no tab is left. A tab already loaded, or still loading, keeps its rows
    // and is not requested again.
    if (index < 0 || index >= m_tabTypes.size() || m_loadedTabs.contains(index))
        return;
    loadAiPartnerListForType(index, m_tabTypes.at(index));
}

void AiPartnerPage::loadAiPartnerListForType(int tabIndex, const QString &type)
{
    QListView *list = listOf(tabIndex);
    auto *model = list ? qobject_cast<QStandardItemModel *>(list->model()) : nullptr;
    if (!model)
        return;
    // Marked when the request goes out, not when the reply comes: switching away and back in
    // between must not post a second one. onList() takes the mark off again after a failure.
    m_loadedTabs.insert(tabIndex);
    showNotice(model, QStringLiteral("加载中..."));
    const QString path = aipartners::listPath(type);
    const QNetworkRequest request = m_backend->buildRequest(path);
    qDebug().noquote() << "[loadAiPartnerListForType] tab:" << tabIndex << "type:" << type
                       << "URL:" << request.url().toString();
    // The request has no parameters in its body, just an empty JSON object.
    QNetworkReply *reply =
        m_network->post(request, QJsonDocument(QJsonObject()).toJson(QJsonDocument::Compact));
    const quint64 load = m_load;
    QPointer<QStandardItemModel> target(model);
    connect(reply, &QNetworkReply::finished, this, [=] {
        reply->deleteLater();
        // Both checks are needed. The pointer turns null once the old list is deleted, but that
        // deletion is deferred, and until it happens only the load number tells that the model is
        // out of date.
        if (!target || load != m_load)
            return;
        const QByteArray body = reply->readAll();
        onList(target, tabIndex, type, reply->error(), reply->errorString(), body);
    });
}

void AiPartnerPage::onList(QStandardItemModel *model, int tabIndex, const QString &type, int error,
                           const QString &errorText, const QByteArray &body)
{
    if (error != QNetworkReply::NoError) {
        // Lets the tab be requested again. That takes leaving it and coming back, as
        // onTabChanged() runs only when the current tab changes.
        m_loadedTabs.remove(tabIndex);
        showNotice(model, QStringLiteral("加载失败，请重试"));
        qDebug().noquote() << "[loadAiPartnerListForType] 加载失败:" << errorText;
        return;
    }
    qDebug().noquote() << "[loadAiPartnerListForType] 响应:" << logged(body);
    model->clear();
    // A body that is not JSON, or has no "data" object, gives an empty object here instead of an
    // error, and so ends in the notice for an empty list.
    fillAiPartnerList(
        model, QJsonDocument::fromJson(body).object().value(QStringLiteral("data")).toObject());
    if (model->rowCount() == 0)
        model->appendRow(noticeItem(aipartners::typeTexts(m_type).emptyList));
    // Names and accids go to the contacts only with the list of all types; icons are passed on for
    // every tab, in fillAiPartnerList().
    if (type == QLatin1String(aipartners::kAllType)) {
        m_contacts->setAiPartners(m_names, m_accids);
    }
}

void AiPartnerPage::fillAiPartnerList(QStandardItemModel *model, const QJsonObject &data)
{
    QList<aipartners::Partner> partners = aipartners::partnersFromData(data);
    // Shuffled before the cards are made, so the n given to cardFor() is the row's position in the
    // list as shown. Each load can give a new order.
    aipartners::shuffle(partners);
    for (int n = 0; n < partners.size(); ++n) {
        const aipartners::Partner &partner = partners.at(n);
        const aipartners::Card card = aipartners::cardFor(partner, n);
        m_accids.insert(partner.accid);
        m_names.insert(partner.accid, partner.name);
        if (!partner.icon.isEmpty())
            m_contacts->setAiPartnerIcon(partner.accid, partner.icon);
        // The item's own text is the card's name, which the delegate paints. NameRole keeps the
        // partner's name as received, for the click signal.
        auto *item = new QStandardItem(card.name);
        item->setEditable(false);
        item->setData(partner.accid, AiPartnerCardDelegate::AccidRole);
        item->setData(partner.name, AiPartnerCardDelegate::NameRole);
        item->setData(partner.sign, AiPartnerCardDelegate::SignRole);
        item->setData(partner.icon, AiPartnerCardDelegate::IconRole);
        item->setData(card.letter, AiPartnerCardDelegate::LetterRole);
        item->setData(card.colour, AiPartnerCardDelegate::ColourRole);
        item->setData(card.pills, AiPartnerCardDelegate::PillsRole);
        item->setData(card.more, AiPartnerCardDelegate::MoreRole);
        item->setData(card.sign, AiPartnerCardDelegate::CardSignRole);
        item->setSizeHint(QSize(aipartners::kCardWidth, aipartners::kCardHeight));
        model->appendRow(item);
    }
}
