#include "core/ServerText.h"
#include "im/ConversationPreview.h"
#include "mainwindow/ReceiveRules.h"
#include "platform/nim/Types.h"
#include "support/TestMain.h"

using namespace receiverules;

namespace {

ConversationInfo entry(const QString &id, const QString &name)
{
    ConversationInfo c;
    c.conversationId = id;
    c.name = name;
    return c;
}

} // namespace

// What a live message and the message actions decide: notification title and text, quotes,
// reply and memo texts.
class TestReceiveRules : public QObject
{
    Q_OBJECT

private slots:
    void notifiedWhenHiddenOrElsewhere_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<QString>("open");
        QTest::addColumn<bool>("notify");
        QTest::newRow("open chat, shown") << true << "a"
                                          << "a" << false;
        QTest::newRow("open chat, hidden") << false << "a"
                                           << "a" << true;
        QTest::newRow("other chat, shown") << true << "b"
                                           << "a" << true;
        QTest::newRow("nothing open") << true << "b"
                                      << "" << true;
    }
    void notifiedWhenHiddenOrElsewhere()
    {
        QFETCH(bool, visible);
        QFETCH(QString, conversation);
        QFETCH(QString, open);
        QFETCH(bool, notify);
        QCOMPARE(needsNotification(visible, conversation, open), notify);
    }

    void notificationTitles_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::newRow("listed name") << "amy"
                                     << "艾米";
        QTest::newRow("first of two entries") << "dup"
                                              << "第一个";
        QTest::newRow("listed with an empty name") << "blank"
                                                   << "";
        QTest::newRow("not listed") << "zed"
                                    << "zed";
        QTest::newRow("not listed, AI partner") << "ai_1"
                                                << "小助手";
        QTest::newRow("listed under its id, AI partner") << "ai_2"
                                                         << "伙伴二";
        QTest::newRow("AI partner without a name") << "ai_3"
                                                   << "ai_3";
    }
    void notificationTitles()
    {
        QFETCH(QString, id);
        QFETCH(QString, title);
        const QList<ConversationInfo> list = {entry("amy", "艾米"), entry("dup", "第一个"),
                                              entry("dup", "第二个"), entry("blank", ""),
                                              entry("ai_2", "ai_2")};
        const QMap<QString, QString> partners = {
            {"ai_1", "小助手"}, {"ai_2", "伙伴二"}, {"ai_3", ""}, {"amy", "别名"}};
        QCOMPARE(notificationTitle(id, list, partners), title);
    }

    void notificationTexts_data()
    {
        QTest::addColumn<MessageKind>("kind");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("text");
        const QString fifty(50, QChar(u'字'));
        QTest::newRow("text of 50 whole") << MessageKind::Text << fifty << fifty;
        QTest::newRow("text of 51 cut") << MessageKind::Text << fifty + "尾" << fifty + "...";
        QTest::newRow("image") << MessageKind::Image << "/tmp/a.png"
                               << "[图片]";
        QTest::newRow("voice") << MessageKind::Audio << "x"
                               << "[语音]";
        QTest::newRow("call") << MessageKind::Call << "[CALL_RECORD]video|0|1"
                              << "[通话]";
        QTest::newRow("check-in") << MessageKind::Checkin << "{}"
                                  << "[打卡]";
        QTest::newRow("chain") << MessageKind::Chain << R"({"title":"周五聚餐","items":[1,2,3]})"
                               << "[接龙] 周五聚餐（3条）";
        QTest::newRow("chain without title") << MessageKind::Chain << R"({"items":[]})"
                                             << "[接龙] 接龙（0条）";
        QTest::newRow("chain items not a list")
            << MessageKind::Chain << R"({"title":"t","items":5})"
            << "[接龙] t（0条）";
        QTest::newRow("chain no JSON") << MessageKind::Chain << "坏了"
                                       << "[接龙] 接龙（0条）";
        QTest::newRow("long chain title cut")
            << MessageKind::Chain << QString(R"({"title":"%1"})").arg(fifty)
            << "[接龙] " + fifty.left(45) + "...";
        QTest::newRow("file by its name") << MessageKind::File << "a.pdf"
                                          << "[文件] a.pdf";
        QTest::newRow("file attachment")
            << MessageKind::File << R"({"name":"a.pdf","size":11,"url":"http://127.0.0.1:9/f"})"
            << "[文件] a.pdf";
    }
    void notificationTexts()
    {
        QFETCH(MessageKind, kind);
        QFETCH(QString, content);
        QFETCH(QString, text);
        QCOMPARE(notificationText(kind, content), text);
    }

    void quotes_data()
    {
        QTest::addColumn<MessageKind>("kind");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("quote");
        const QString forty(40, QChar(u'话'));
        QTest::newRow("text of 40 whole") << MessageKind::Text << forty << forty;
        QTest::newRow("text of 41 cut") << MessageKind::Text << forty + "尾" << forty + "...";
        QTest::newRow("image") << MessageKind::Image << "/tmp/a.png"
                               << "[图片]";
        // Every kind quotes its text form, as the list and the search show it.
        QTest::newRow("voice") << MessageKind::Audio << "x.aac"
                               << "[语音]";
        QTest::newRow("chain") << MessageKind::Chain << "[接龙] t（1条）"
                               << "[接龙] t（1条）";
        QTest::newRow("file") << MessageKind::File
                              << R"({"name":"a.pdf","url":"http://127.0.0.1:9/f"})"
                              << "[文件] a.pdf";
        QTest::newRow("call held as a text") << MessageKind::Text << "[CALL_RECORD]audio|4|0"
                                             << "[通话]";
        QTest::newRow("emoji codes kept for the painter") << MessageKind::Text << "好的[奸笑]哈哈"
                                                          << "好的[奸笑]哈哈";
    }
    void quotes()
    {
        QFETCH(MessageKind, kind);
        QFETCH(QString, content);
        QFETCH(QString, quote);
        QCOMPARE(quoteText(kind, content), quote);
    }

    void replyAndMemoTexts()
    {
        QCOMPARE(replyBarText(replyFrom(true, "项目组"), "好"), QStringLiteral("回复 我：好"));
        QCOMPARE(replyBarText(replyFrom(false, "项目组"), "好"), QStringLiteral("回复 项目组：好"));
        QCOMPARE(replyFrom(false, ""), QStringLiteral("对方"));
        QCOMPARE(inlineQuote("[图片]"), QStringLiteral("「[图片]」\n"));
        QCOMPARE(memoTitle(""), QStringLiteral("聊天记录"));
        QCOMPARE(memoTitle("艾米"), QStringLiteral("艾米的消息"));
        // The tip left where another member recalled a message, and the user's own.
        QCOMPARE(recallPreview(false, ""), QStringLiteral("对方撤回了一条消息"));
        QCOMPARE(recallPreview(false, "小波"), QStringLiteral("小波撤回了一条消息"));
        QCOMPARE(recallPreview(true, "小波"), QStringLiteral("你撤回了一条消息"));
    }

    // What a conversation row keeps of a session's last text: its first kRowPreviewChars
    // characters whatever their width in bytes, a character never cut in two; the session's
    // other fields as they came.
    void rowKeepsALineOfTheText_data()
    {
        QTest::addColumn<QString>("text");
        const auto times = [](const QString &unit, int n) { return unit.repeated(n); };
        QTest::newRow("empty") << QString();
        QTest::newRow("short") << QStringLiteral("你好 hi");
        QTest::newRow("ASCII, exactly a row") << times("a", kRowPreviewChars);
        QTest::newRow("ASCII, one more") << times("a", kRowPreviewChars + 1);
        QTest::newRow("Chinese, a megabyte") << times("很长", 1 << 19);
        QTest::newRow("emoji across the cut") << times("a", kRowPreviewChars - 1) + times("😀", 3);
        QTest::newRow("mixed widths") << times("é中😀x", kRowPreviewChars);
    }
    void rowKeepsALineOfTheText()
    {
        QFETCH(QString, text);
        const QString expected = servertext::firstChars(text, kRowPreviewChars);
        nim::SessionData session;
        session.id = "peer";
        session.type = nim::kSessionTypeTeam;
        session.unread_count = 3;
        session.msg_timetag = 1700000000000;
        session.msg_type = nim::kMessageTypeCustom;
        session.msg_content = text.toStdString();
        session.stick_top = true;
        session.mute = true;
        QCOMPARE(rowText(session.msg_content), expected);
        const nim::SessionData row = sessionForRow(session);
        QCOMPARE(QString::fromStdString(row.msg_content), expected);
        QCOMPARE(row.id, session.id);
        QCOMPARE(row.type, session.type);
        QCOMPARE(row.unread_count, session.unread_count);
        QCOMPARE(row.msg_timetag, session.msg_timetag);
        QCOMPARE(row.msg_type, session.msg_type);
        QCOMPARE(row.stick_top, session.stick_top);
        QCOMPARE(row.mute, session.mute);
        MessageInfo message;
        message.content = text;
        QCOMPARE(messagePreview(message), expected);
    }
};

NUVARIN_TEST_MAIN(TestReceiveRules)
#include "tst_receiverules.moc"
