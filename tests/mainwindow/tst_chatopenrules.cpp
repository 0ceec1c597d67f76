/*
 * Pins down, through plain function calls, the rules for opening a chat: which title, sender name,
 * draft, message list and name-card request come out of given inputs. Most tests are table-driven:
 * a slot ending in _data fills the columns, and Qt Test runs the slot of the same name once per
 * row. The merge tests flatten each result into strings such as "id:text", so one comparison
 * covers content, order and duplicates at once. The paging tests differ in driving one object
 * through a sequence of calls, where the order of opening, asking and answering is the thing
 * tested.
 */
#include "im/ChatLogRules.h"
#include "mainwindow/ChatOpenRules.h"
#include "support/TestMain.h"

using namespace openrules;
using namespace logrules;

namespace {

// Times are milliseconds since the epoch, so two records given the same number tie exactly, which
// several merge cases rely on. Without a sender the field stays a null string, so such records are
// told apart only by id, time, side and text.
MessageInfo message(const QString &id, qint64 ms, const QString &content, bool self = false,
                    const QString &sender = QString())
{
    MessageInfo m;
    m.msgId = id;
    m.time = QDateTime::fromMSecsSinceEpoch(ms);
    m.content = content;
    m.isSelf = self;
    m.senderId = sender;
    return m;
}

FriendInfo friendOf(const QString &friendId, const QString &accid, const QString &name)
{
    FriendInfo f;
    f.friendId = friendId;
    f.accid = accid;
    f.name = name;
    return f;
}

} // namespace

// What opening a chat decides without widgets: drafts, the title, the merge of cache and store,
// team sender names, name-card requests and the older-page state.
class TestChatOpenRules : public QObject
{
    Q_OBJECT

private slots:
    // A draft is stored trimmed under its conversation id, so "  hello \n" is kept as "hello".
    void drafts()
    {
        QMap<QString, QString> drafts;
        keepDraft(drafts, QStringLiteral("a"), QStringLiteral("  hello \n"));
        QCOMPARE(drafts.value(QStringLiteral("a")), QStringLiteral("hello"));
        keepDraft(drafts, QStringLiteral("b"), QStringLiteral("x"));
        // Text that is blank once trimmed removes the entry instead of storing an empty one, so
        // the earlier "hello" goes while the draft of "b" is untouched.
        keepDraft(drafts, QStringLiteral("a"), QStringLiteral(" \t "));
        QVERIFY(!drafts.contains(QStringLiteral("a")));
        QCOMPARE(drafts.value(QStringLiteral("b")), QStringLiteral("x"));
    }

    void titleChain_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("team");
        // This account is also a conversation named 旧名 and a partner named AI in the fixtures
        // below, so the row proves that the friend's name beats both.
        QTest::newRow("friend's name wins") << "accid_amy"
                                            << "艾米" << false;
        // The id here is the friendId "7", not the accid "accid_seven": a friend is found by
        // either key.
        QTest::newRow("friend by friend id") << "7"
                                             << "小七" << false;
        // A known friend without a name gives an empty title; neither the account id nor a
        // placeholder is put in its place.
        QTest::newRow("friend with empty name") << "accid_blank"
                                                << "" << false;
        QTest::newRow("AI partner") << "accid_ai"
                                    << "小助手" << false;
        QTest::newRow("conversation name only") << "accid_conv"
                                                << "会话名" << false;
        QTest::newRow("team from the conversation list") << "t1"
                                                         << "会话群" << true;
        QTest::newRow("team only in the team list") << "t2"
                                                    << "二群" << true;
        // The id is in both lists under different names. The conversation's 会话三 is expected rather
        // than the team list's 团队三.
        QTest::newRow("team named by the conversation") << "t3"
                                                        << "会话三" << true;
        QTest::newRow("unknown") << "nobody"
                                 << "" << false;
    }
    void titleChain()
    {
        QFETCH(QString, id);
        QList<ConversationInfo> conversations(4);
        conversations[0].conversationId = QStringLiteral("accid_conv");
        conversations[0].name = QStringLiteral("会话名");
        conversations[1].conversationId = QStringLiteral("t1");
        conversations[1].name = QStringLiteral("会话群");
        conversations[1].isTeam = true;
        // isTeam is not set for this conversation, so the expected team flag for "t3" has to come
        // from its entry in the team list.
        conversations[2].conversationId = QStringLiteral("t3");
        conversations[2].name = QStringLiteral("会话三");
        conversations[3].conversationId = QStringLiteral("accid_amy");
        conversations[3].name = QStringLiteral("旧名");
        QList<TeamInfoData> teams(2);
        teams[0].teamId = QStringLiteral("t2");
        teams[0].name = QStringLiteral("二群");
        teams[1].teamId = QStringLiteral("t3");
        teams[1].name = QStringLiteral("团队三");
        const QList<FriendInfo> friends = {
            friendOf(QStringLiteral("1"), QStringLiteral("accid_amy"), QStringLiteral("艾米")),
            friendOf(QStringLiteral("7"), QStringLiteral("accid_seven"), QStringLiteral("小七")),
            friendOf(QStringLiteral("9"), QStringLiteral("accid_blank"), QString())};
        const QMap<QString, QString> partners{
            {QStringLiteral("accid_ai"), QStringLiteral("小助手")},
            {QStringLiteral("accid_amy"), QStringLiteral("AI")}};
        // The title is settled in two steps: the conversation and team lists give a first title
        // and decide the kind, and only a one-to-one chat then goes on to friends and partners,
        // with the first title as its fallback.
        const TitleAndKind first = firstTitle(id, conversations, teams);
        QTEST(first.team, "team");
        const QString title =
            first.team ? first.title : peerTitle(id, first.title, friends, partners);
        QTEST(title, "title");
    }

    void teamTitleFallsBack()
    {
        QCOMPARE(teamTitle(QString()), QStringLiteral("群聊"));
        QCOMPARE(teamTitle(QStringLiteral("家")), QStringLiteral("家"));
        // The direction override vanishes and the line break becomes a blank. One blank is left,
        // which is not empty, so the fallback 群聊 is not used.
        QCOMPARE(teamTitle(QStringLiteral("\u202E\n")), QStringLiteral(" "));
        // Both characters are dropped without a trace, so the name ends up empty and the fallback
        // applies even though the input was not empty.
        QCOMPARE(teamTitle(QStringLiteral("\u202E\u2066")), QStringLiteral("群聊"));
    }

    // The cached copy of a message wins; id-less messages are one per time, side and text; all
    // come in time order.
    void openMerge()
    {
        const QList<MessageInfo> cached = {message("b", 2000, "缓存"), message("", 1500, "无号"),
                                           message("", 1500, "无号", true)};
        const QList<MessageInfo> local = {message("a", 1000, "库"), message("b", 2000, "库"),
                                          message("", 1500, "无号"), message("", 1500, "另一条")};
        const QList<MessageInfo> merged = openMessages(cached, local);
        QStringList shown;
        for (const MessageInfo &m : merged)
            shown.append(m.msgId + ':' + m.content + (m.isSelf ? "+" : ""));
        // Seven records go in and five come out: "b" and the id-less 无号 are each in both lists.
        // Three records tie at 1500, and there the two cached ones precede the one found only in
        // the store. The "+" marks the user's own side, which keeps the two 无号 records apart.
        QCOMPARE(shown, (QStringList{"a:库", ":无号", ":无号+", ":另一条", "b:缓存"}));
    }

    // Ids are chosen by senders: a message under another sender's id in the same chat is a
    // message of its own, wherever each copy comes from; one sender's copies are one message.
    void openKeepsEachSendersMessage_data()
    {
        QTest::addColumn<QList<MessageInfo>>("cached");
        QTest::addColumn<QList<MessageInfo>>("local");
        QTest::addColumn<QStringList>("shown");
        // All four records share the id "x", so only the sender can keep them apart. This one and
        // Carol's even share the time 1000.
        const MessageInfo mine = message("x", 1000, "我的", true, "me");
        const MessageInfo amys = message("x", 2000, "艾米的", false, "amy");
        const MessageInfo carols = message("x", 1000, "卡罗的", false, "carol");
        const MessageInfo bos = message("x", 3000, "波的", false, "bo");
        const QList<MessageInfo> none;
        QTest::newRow("after a restart: the user's own and a friend's")
            << none << QList{mine, amys} << QStringList{"me:我的", "amy:艾米的"};
        QTest::newRow("after a restart: two team members'")
            << none << QList{carols, bos} << QStringList{"carol:卡罗的", "bo:波的"};
        QTest::newRow("after a restart: a member's under the user's own")
            << none << QList{mine, bos} << QStringList{"me:我的", "bo:波的"};
        // The stored record is the older one, 1000 against 2000, so it must come first although
        // the other is the one held in memory.
        QTest::newRow("one held, the other stored")
            << QList{amys} << QList{mine} << QStringList{"me:我的", "amy:艾米的"};
        QTest::newRow("both held and both stored")
            << QList{mine, amys} << QList{mine, amys} << QStringList{"me:我的", "amy:艾米的"};
        // Same id, sender and time but another text, so the text in the result shows which copy
        // was kept.
        MessageInfo storedCopy = amys;
        storedCopy.content = QStringLiteral("旧");
        QTest::newRow("one sender's copies stay one, the held copy wins")
            << QList{amys} << QList{storedCopy, mine} << QStringList{"me:我的", "amy:艾米的"};
    }
    void openKeepsEachSendersMessage()
    {
        QFETCH(QList<MessageInfo>, cached);
        QFETCH(QList<MessageInfo>, local);
        QStringList shown;
        for (const MessageInfo &m : openMessages(cached, local))
            shown.append(m.senderId + ':' + m.content);
        QTEST(shown, "shown");
    }

    // A page read while messages came and were shown: what is shown stays below, as it came and
    // in the copy shown; the page goes above it without a second copy of anything shown.
    void openAroundKeepsWhatIsShown_data()
    {
        // "held" is what memory has, "local" the page read from the store, and "taken" what the
        // chat already shows. "above" is the number of leading records in the result that go over
        // the shown ones.
        QTest::addColumn<QList<MessageInfo>>("held");
        QTest::addColumn<QList<MessageInfo>>("local");
        QTest::addColumn<QList<MessageInfo>>("taken");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<int>("above");
        const MessageInfo a = message("a", 1000, "库");
        const MessageInfo b = message("b", 2000, "库");
        const MessageInfo live = message("x", 3000, "刚到", false, "amy");
        const MessageInfo own = message("o", 2500, "我发的", true, "me");
        // Differs from the shown record in its text alone, so a result with 库里的 would mean that
        // the store's copy had replaced the one on screen.
        MessageInfo ownWritten = own;
        ownWritten.content = QStringLiteral("库里的");
        const MessageInfo early = message("e", 500, "迟到的旧消息");
        const MessageInfo idless = message("", 1500, "无号");
        const QList<MessageInfo> none;
        // The page is passed newest first and must still come out in time order. With nothing
        // shown, both of its records count as above.
        QTest::newRow("nothing came: the page alone")
            << none << QList{b, a} << none << QStringList{"a:库", "b:库"} << 2;
        // The own send is from 2500 and the live message from 3000, yet the live one stays first:
        // shown records keep the order they were drawn in and are not sorted again.
        QTest::newRow("a live message and an own send below the page")
            << none << QList{a, b} << QList{live, own}
            << QStringList{"a:库", "b:库", "x:刚到", "o:我发的"} << 2;
        QTest::newRow("one shown and also read: once, the shown copy, in its place")
            << none << QList{a, b, ownWritten} << QList{own}
            << QStringList{"a:库", "b:库", "o:我发的"} << 2;
        // At 500 this record is older than the whole page, but sorting it to the top would move a
        // row the user already sees.
        QTest::newRow("an older one shown stays where it was drawn")
            << none << QList{a, b} << QList{early} << QStringList{"a:库", "b:库", "e:迟到的旧消息"}
            << 2;
        QTest::newRow("held in memory and shown: once")
            << QList{live} << QList{a} << QList{live} << QStringList{"a:库", "x:刚到"} << 1;
        // Without an id the two copies are matched by time, side and text, so only "a" is left to
        // go above.
        QTest::newRow("an id-less one shown and read: once")
            << none << QList{a, idless} << QList{idless} << QStringList{"a:库", ":无号"} << 1;
        QTest::newRow("nothing read: all was shown")
            << none << none << QList{live} << QStringList{"x:刚到"} << 0;
    }
    void openAroundKeepsWhatIsShown()
    {
        QFETCH(QList<MessageInfo>, held);
        QFETCH(QList<MessageInfo>, local);
        QFETCH(QList<MessageInfo>, taken);
        // The count must match the merged list: its first "above" entries are the page, the rest
        // is what was shown.
        const auto [merged, above] = openAround(held, local, taken);
        QStringList records;
        for (const MessageInfo &m : merged)
            records.append(m.msgId + ':' + m.content);
        QTEST(records, "records");
        QTEST(above, "above");
    }

    // A title is one line of a name, whoever named the chat: markup stays text (the label shows
    // it as such), line breaks become blanks, direction overrides go, and the name is cut.
    void hostileTitles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        const QString markup =
            QStringLiteral("<h1 style='color:red'>大</h1><img src=file:///dev/zero>");
        QTest::newRow("markup stays as written") << markup << markup;
        QTest::newRow("line breaks and controls")
            << QStringLiteral("第一行\r\n第二行\u0007\u0085尾")
            << QStringLiteral("第一行 第二行 尾");
        // Unlike line breaks, these direction characters leave no blank behind, so the letters
        // around them close up.
        QTest::newRow("direction overrides")
            << QStringLiteral("\u202Egnp.exe\u2066\u200F名") << QStringLiteral("gnp.exe名");
        // 1 << 20 is 1,048,576 characters. 64 of them stay and the ellipsis is added after the
        // cut, so the title is 65 long.
        QTest::newRow("a megabyte cut to a name")
            << QString(1 << 20, QLatin1Char('x')) << QString(64, QLatin1Char('x')) + QChar(0x2026);
        QString emoji;
        for (int i = 0; i < 40; ++i)
            emoji += QStringLiteral("😀");
        // Each emoji takes two UTF-16 units. After the "a", 31 of them end at unit 63, and a plain
        // cut at 64 would keep half of the next one. The cut therefore falls back to 63 units, the
        // "a" and 62 more, before the ellipsis.
        QTest::newRow("never half an emoji")
            << QStringLiteral("a") + emoji << QStringLiteral("a") + emoji.left(62) + QChar(0x2026);
    }
    void hostileTitles()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        // The same name is sent in as a friend's, a partner's, a conversation's and a team's. All
        // four must give the same title, so no source gets round the cleaning.
        const QList<FriendInfo> friends = {friendOf("1", "accid_amy", name)};
        QCOMPARE(peerTitle(QStringLiteral("accid_amy"), QString(), friends, {}), title);
        QCOMPARE(peerTitle(QStringLiteral("accid_ai"), QString(), {}, {{"accid_ai", name}}), title);
        QCOMPARE(peerTitle(QStringLiteral("accid_x"), name, {}, {}), title);
        QCOMPARE(teamTitle(name), title);
    }

    void openSenderNames_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("name");
        QTest::newRow("team nick first") << "accid_amy"
                                         << "群昵称"
                                         << "显示名"
                                         << "群昵称";
        QTest::newRow("friend name next") << "accid_amy"
                                          << ""
                                          << "显示名"
                                          << "艾米";
        // The placeholder is the value the name map holds for this friend. An entry in the map
        // wins over the display name, even when it is only a placeholder.
        QTest::newRow("friend without name") << "accid_blank"
                                             << ""
                                             << "显示名"
                                             << "未知联系人";
        QTest::newRow("display name") << "accid_zed"
                                      << ""
                                      << "显示名"
                                      << "显示名";
        // With no name from any source, the first eight characters of the account id stand in:
        // "accid_stranger" becomes "accid_st".
        QTest::newRow("eight characters") << "accid_stranger"
                                          << ""
                                          << ""
                                          << "accid_st";
        // An empty sender gives an empty name, although a nick and a display name are at hand.
        QTest::newRow("no sender") << ""
                                   << "群昵称"
                                   << "显示名"
                                   << "";
    }
    void openSenderNames()
    {
        QFETCH(QString, sender);
        QFETCH(QString, nick);
        QFETCH(QString, display);
        const QMap<QString, QString> friendNames{
            {QStringLiteral("accid_amy"), QStringLiteral("艾米")},
            {QStringLiteral("accid_blank"), QStringLiteral("未知联系人")}};
        QTEST(openSenderName(sender, nick, friendNames, display), "name");
    }

    // The counterpart for pages takes no friend names: the nick comes first, then the display
    // name, then the account id, here uncut where the open rule stops at eight characters.
    void pageSenderNamesKeepTheWholeId()
    {
        QCOMPARE(pageSenderName(QStringLiteral("accid_stranger"), QString(), QString()),
                 QStringLiteral("accid_stranger"));
        QCOMPARE(pageSenderName(QStringLiteral("a"), QString(), QStringLiteral("显")),
                 QStringLiteral("显"));
        QCOMPARE(pageSenderName(QStringLiteral("a"), QStringLiteral("昵"), QStringLiteral("显")),
                 QStringLiteral("昵"));
    }

    void nameCards_data()
    {
        QTest::addColumn<bool>("team");
        QTest::addColumn<QString>("peerAvatar");
        QTest::addColumn<bool>("friendAvatars");
        QTest::addColumn<bool>("requested");
        QTest::addColumn<bool>("localEmpty");
        QTest::addColumn<QStringList>("accounts");
        const QStringList none;
        QTest::newRow("peer without avatar")
            << false << "" << false << false << false << QStringList{"c"};
        QTest::newRow("peer asked before") << false << "" << false << true << false << none;
        QTest::newRow("peer with avatar") << false << "http://a" << false << false << false << none;
        QTest::newRow("team senders of the store")
            << true << "" << false << false << false << QStringList{"s1", "s2"};
        QTest::newRow("team senders of the cache when the store is empty")
            << true << "" << false << false << true << QStringList{"s3"};
        // One flag for friends' pictures is enough to hold back the request for all senders of the
        // team.
        QTest::newRow("team with a friend's avatar")
            << true << "" << true << false << false << none;
        QTest::newRow("team asked before") << true << "" << false << true << false << none;
    }
    void nameCards()
    {
        QFETCH(bool, team);
        QFETCH(QString, peerAvatar);
        QFETCH(bool, friendAvatars);
        QFETCH(bool, requested);
        QFETCH(bool, localEmpty);
        NameCardNeed need;
        need.team = team;
        need.peerAvatar = peerAvatar;
        need.friendAvatars = friendAvatars;
        QSet<QString> asked;
        // What is remembered is the conversation "c", not a sender. In a team this one entry
        // therefore stops the request for s1 and s2 as well.
        if (requested)
            asked.insert(QStringLiteral("c"));
        // A team's accounts come from here: "me" is skipped as the user's own, the second s1 as a
        // repeat and the last record for its empty sender, leaving s1 and s2.
        QList<MessageInfo> local = {
            message("1", 1, "a", false, "s1"), message("2", 2, "b", true, "me"),
            message("3", 3, "c", false, "s2"), message("4", 4, "d", false, "s1"),
            message("5", 5, "e", false, "")};
        if (localEmpty)
            local.clear();
        // Present in every row, so that s3 missing from the other results shows the cache is used
        // only when the store has nothing.
        const QList<MessageInfo> cached = {message("6", 6, "f", false, "s3")};
        QTEST(nameCardAccounts(QStringLiteral("c"), need, asked, local, cached), "accounts");
    }

    void pagingFirstPage_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("hasMore");
        // The limit lies between these two rows: a first page of 20 counts as full and leaves more
        // to ask for, while 19 ends the history.
        QTest::newRow("19 is the whole history") << 19 << false;
        QTest::newRow("20 may have more") << 20 << true;
        QTest::newRow("empty") << 0 << false;
    }
    void pagingFirstPage()
    {
        QFETCH(int, size);
        HistoryPaging paging;
        paging.open(QStringLiteral("a"));
        // An answer for a chat that is not open is refused and changes nothing, so hasMore still
        // holds afterwards, even when the size is 0.
        QVERIFY(!paging.firstPageArrived(QStringLiteral("b"), size));
        QVERIFY(paging.hasMore());
        QVERIFY(paging.firstPageArrived(QStringLiteral("a"), size));
        QTEST(paging.hasMore(), "hasMore");
        // No older page has been asked for yet, so whether one may be requested depends on hasMore
        // alone.
        QCOMPARE(paging.canRequest(), paging.hasMore());
    }

    void pagingOneRequestPerConversation()
    {
        HistoryPaging paging;
        QVERIFY(!paging.canRequest()); // no chat open
        paging.open(QStringLiteral("a"));
        QVERIFY(paging.canRequest());
        // Marks a request as under way and sets the anchor to 5000. Until it is answered or the
        // chat is opened anew, no second request may go out.
        paging.requestSent(5000);
        QVERIFY(!paging.canRequest());
        // What the older page brings at or after the anchor is shown already.
        QVERIFY(paging.isOlderThanAnchor(4999));
        // The comparison is strict: a message at exactly the anchor time counts as shown.
        QVERIFY(!paging.isOlderThanAnchor(5000));
        // A's answer says there is no more: A stops, B opened next still pages.
        QVERIFY(paging.olderPageArrived(QStringLiteral("a"), false));
        QVERIFY(!paging.canRequest());
        paging.open(QStringLiteral("b"));
        QVERIFY(paging.canRequest());
        // 9000 is later than the old anchor of 5000, so this can only hold if that anchor is gone.
        QVERIFY(paging.isOlderThanAnchor(9000)); // opening forgets the anchor
        paging.requestSent(7000);
        // A late answer of another conversation neither settles B's request nor is drawn.
        QVERIFY(!paging.olderPageArrived(QStringLiteral("a"), true));
        QVERIFY(paging.loading());
        // Reopening drops the outstanding request; its late answer is not drawn twice.
        paging.open(QStringLiteral("b"));
        // The conversation matches this time. The answer is refused because, since the reopening,
        // no request is outstanding.
        QVERIFY(!paging.olderPageArrived(QStringLiteral("b"), true));
        QVERIFY(paging.canRequest());
    }
};

// The class has Q_OBJECT and is defined in a .cpp, so the moc output has to be included after it;
// without that its meta-object code would be missing at link time.
NUVARIN_TEST_MAIN(TestChatOpenRules)
#include "tst_chatopenrules.moc"
