/*
 * Qt table tests for the rules behind the global search page: marking a keyword in text,
 * shortening a hit to a one-line preview, titling and capping the result sections, and picking
 * teams, contact lines and name-card ids. The _data slots fill rows with inputs and literal
 * expected values, and the slot of the same name reads a row with QFETCH and compares the result
 * of the rule. Messages are built through messagekind::decide, so the preview rows test that
 * decision together with messagePreview. previewShowsTheMatch then feeds the preview into
 * highlightKeyword, the path a hit takes when its match has to be seen. The class holds no
 * members, so the slots do not depend on their order.
 */
#include "chatview/EmojiTable.h"
#include "core/MessageKind.h"
#include "mainwindow/SearchRules.h"
#include "support/TestMain.h"

using namespace searchrules;

namespace {

// Spells out the exact span expected from highlightKeyword, so a change of its colour or weight
// fails the rows with a match. The inner text goes in as it stands and has to be HTML-escaped by
// the row.
QString mark(const QString &inner)
{
    return QStringLiteral("<span style=\"color:#4d7cff;font-weight:600;\">%1</span>").arg(inner);
}

// The kind passes through messagekind::decide along with the content, so the stored kind may
// differ from the one a row names. Setting m.kind directly would skip that half of what the
// preview rows check.
MessageInfo message(const QString &kind, const QString &content)
{
    MessageInfo m;
    m.content = content;
    m.kind = messagekind::decide(kind, content);
    return m;
}

// Sets just the id and the name: the name is what gets matched, the id is what the test reads
// back.
TeamInfoData team(const QString &id, const QString &name)
{
    TeamInfoData t;
    t.teamId = id;
    t.name = name;
    return t;
}

} // namespace

// What the global search page shows: highlighted text, previews, sections and the cap on chat
// records.
class TestSearchRules : public QObject
{
    Q_OBJECT

private slots:
    void highlight_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("html");

        // An empty keyword counts as no match rather than a match at each position, yet the text
        // is still escaped because the result is HTML.
        QTest::newRow("no keyword escapes only") << "a<b>&c"
                                                 << ""
                                                 << "a&lt;b&gt;&amp;c";
        QTest::newRow("no match") << "Alice"
                                  << "bob"
                                  << "Alice";
        // The marked piece is cut from the text and not from the keyword: "WORLD" finds "World",
        // and "World" is what stands inside the span.
        QTest::newRow("capital keyword keeps the text's case")
            << "hello World"
            << "WORLD" << QStringLiteral("hello ") + mark("World");
        // Matches at 0 and 3 get a span each, and the X between them stays outside both.
        QTest::newRow("every occurrence") << "abXab"
                                          << "AB" << mark("ab") + QStringLiteral("X") + mark("ab");
        QTest::newRow("whole text") << "Tom"
                                    << "tom" << mark("Tom");
        QTest::newRow("markup in the text is escaped around a match")
            << "<b>bold</b> team"
            << "team" << QStringLiteral("&lt;b&gt;bold&lt;/b&gt; ") + mark("team");
        // The comparison works on the raw strings and escaping comes after it: "<IMG>" finds
        // "<img>", which is then written as "&lt;img&gt;" inside the span.
        QTest::newRow("markup keyword is escaped inside the span")
            << "x<img>y"
            << "<IMG>" << QStringLiteral("x") + mark("&lt;img&gt;") + QStringLiteral("y");
        // Shows why the text can't be escaped before the search: "a&b" would no longer be found in
        // "A&amp;B". The quotes around the match are escaped as well.
        QTest::newRow("quotes and ampersands")
            << "\"A&B\""
            << "a&b" << QStringLiteral("&quot;") + mark("A&amp;B") + "&quot;";
        // A match needs no word boundary: one character in the middle of an unbroken run is
        // marked.
        QTest::newRow("chinese") << "张三的群"
                                 << "三" << QStringLiteral("张") + mark("三") + "的群";
    }
    // QFETCH finds columns by name and type at run time, so a column renamed in highlight_data has
    // to be renamed here too; the compiler will not notice.
    void highlight()
    {
        QFETCH(QString, text);
        QFETCH(QString, keyword);
        QFETCH(QString, html);
        QCOMPARE(highlightKeyword(text, keyword), html);
    }

    // What the painted row draws: <match>, {picture file}, plain text between.
    void markedPieces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keyword");
        // The pieces are joined with '|' in the order they come back, so a row pins the cut points
        // as well as the text: "<ab>|X|<ab>" stands for three pieces.
        QTest::addColumn<QString>("pieces");

        // Painted text is left unescaped, unlike the HTML of highlightKeyword. These angle
        // brackets belong to the text and are not the mark of a match.
        QTest::newRow("no keyword") << "a<b>"
                                    << ""
                                    << "a<b>";
        QTest::newRow("no match") << "Alice"
                                  << "bob"
                                  << "Alice";
        QTest::newRow("capital keyword keeps the text's case") << "hello World"
                                                               << "WORLD"
                                                               << "hello |<World>";
        QTest::newRow("every occurrence") << "abXab"
                                          << "AB"
                                          << "<ab>|X|<ab>";
        QTest::newRow("whole text") << "Tom"
                                    << "tom"
                                    << "<Tom>";
        // Just the brackets around x are the test's mark; "<b>" and "</b>" are literal text to the
        // left and right of the match.
        QTest::newRow("markup stays text") << "<b>x</b>"
                                           << "x"
                                           << "<b>|<x>|</b>";
        // The spaces beside the code remain pieces of their own, which gives five: match, space,
        // picture, space, match.
        QTest::newRow("emoji outside the match is a picture") << "hi [笑] hi"
                                                              << "hi"
                                                              << "<hi>| |{picture}| |<hi>";
        // The match takes precedence over the picture: when the keyword covers the code, the piece
        // stays text so that it can carry the mark.
        QTest::newRow("a matched emoji code stays text") << "a[笑]"
                                                         << "[笑]"
                                                         << "a|<[笑]>";
        // Brackets alone do not make a picture. A code that is not recognised stays in one piece
        // with the plain text after it, here including the space.
        QTest::newRow("unknown code is text") << "[nope] x"
                                              << "x"
                                              << "[nope] |<x>";
    }
    void markedPieces()
    {
        QFETCH(QString, text);
        QFETCH(QString, keyword);
        QFETCH(QString, pieces);
        QStringList shown;
        // The namespace has to be written out: inside the class the plain name finds this slot,
        // which hides the free function. The calls to sections and contactSubtitle below need it
        // for the same reason.
        for (const MarkedPiece &piece : searchrules::markedPieces(text, keyword)) {
            if (!piece.picturePath.isEmpty()) {
                // A picture piece keeps its emoji code in text, and its path has to be the one the
                // emoji table gives for that code. The rows say just {picture}, so they do not
                // depend on file names.
                QCOMPARE(piece.picturePath, emojiPathForCode(piece.text));
                shown << QStringLiteral("{picture}");
            } else {
                shown << (piece.marked ? QLatin1Char('<') + piece.text + QLatin1Char('>')
                                       : piece.text);
            }
        }
        QCOMPARE(shown.join(QLatin1Char('|')), pieces);
    }

    void preview_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("preview");

        // The content of an image message does not show, whatever it holds; the label alone stands
        // for it.
        QTest::newRow("image kind") << "image"
                                    << "whatever"
                                    << "[图片]";
        // A text reads as itself, whatever it names.
        QTest::newRow("picture name in a text") << "text"
                                                << "see cat.png now"
                                                << "see cat.png now";
        QTest::newRow("gif name in a text") << "text"
                                            << "a.gif"
                                            << "a.gif";
        QTest::newRow("upper-case extension is no picture") << "text"
                                                            << "cat.PNG"
                                                            << "cat.PNG";
        QTest::newRow("audio") << "audio"
                               << "/voices/a.aac"
                               << "[语音]";
        // Just the last part of the path is shown, after the label.
        QTest::newRow("file kind takes the name") << "file"
                                                  << "/home/me/docs/plan.txt"
                                                  << "[文件] plan.txt";
        // The content may also be a JSON object. Its name field is shown, while the size and the
        // address stay out of the preview.
        QTest::newRow("file that can be downloaded takes its name")
            << "file"
            << R"({"name":"plan.txt","size":12,"url":"http://127.0.0.1:9/f/1"})"
            << "[文件] plan.txt";
        // Backslashes separate folders too, whichever system the test runs on, so a path sent from
        // Windows still shortens to its file name.
        QTest::newRow("windows path") << "file"
                                      << "C:\\docs\\report.xlsx"
                                      << "[文件] report.xlsx";
        QTest::newRow("bare pdf name in a text") << "text"
                                                 << "notes.pdf"
                                                 << "notes.pdf";
        QTest::newRow("doc path in a text") << "text"
                                            << "a/b.docx"
                                            << "a/b.docx";
        // A message sent as a file but named like a picture gets the picture label, and its name
        // is not shown.
        QTest::newRow("picture wins over file") << "file"
                                                << "x.png"
                                                << "[图片]";
        QTest::newRow("link at the start") << "text"
                                           << "https://example.com/x"
                                           << "https://example.com/x";
        QTest::newRow("plain http") << "text"
                                    << "http://a.b"
                                    << "http://a.b";
        QTest::newRow("link in the middle stays") << "text"
                                                  << "see https://a.b here"
                                                  << "see https://a.b here";
        QTest::newRow("plain text") << "text"
                                    << "hello"
                                    << "hello";
        QTest::newRow("call record") << "call"
                                     << "[CALL_RECORD]audio|4|0"
                                     << "[通话]";
        // Pins the limit on both sides: 40 characters pass unchanged, while 41 become the first 40
        // plus "...", 43 in all. The dots come on top of the limit.
        const QString forty(40, QLatin1Char('a'));
        QTest::newRow("forty characters are kept") << "text" << forty << forty;
        QTest::newRow("forty-one are cut")
            << "text" << forty + "b" << forty + QStringLiteral("...");
        // The label counts towards the forty: "[文件] " takes 5 characters, so 35 of the 50 letters
        // are left before the dots.
        QTest::newRow("long file name is cut")
            << "file" << QStringLiteral("/d/") + QString(50, QLatin1Char('n'))
            << QStringLiteral("[文件] ") + QString(35, QLatin1Char('n')) + QStringLiteral("...");
    }
    void preview()
    {
        QFETCH(QString, kind);
        QFETCH(QString, content);
        QFETCH(QString, preview);
        QCOMPARE(messagePreview(message(kind, content)), preview);
    }

    // A hit shows its match, highlighted, wherever the match lies in the hit's text.
    void previewShowsTheMatch_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("preview");
        // The text before a match is made of a's and the text after it of b's, so an expected
        // preview shows how much of each side was kept. The number in a name is its length.
        const QString a10(10, QLatin1Char('a'));
        const QString a14(14, QLatin1Char('a'));
        const QString a50(50, QLatin1Char('a'));
        const QString b20(20, QLatin1Char('b'));
        const QString b24(24, QLatin1Char('b'));
        const QString b50(50, QLatin1Char('b'));
        const QString k45(45, QLatin1Char('k'));
        // The match lies inside the first forty characters, so the preview is the ordinary cut
        // from the start: 6 for "Needle" plus 34 b's.
        QTest::newRow("within the first forty") << "text"
                                                << "Needle" + b50 << "needle"
                                                << "Needle" + b50.left(34) + "...";
        // The match starts at 50, beyond the ordinary cut. The window opens 10 characters before
        // it and stays forty long: 10 + 6 + 24. Dots on both sides tell that text was left out
        // there.
        QTest::newRow("past the cut") << "text" << a50 + "needle" + b50 << "NEEDLE"
                                      << "..." + a10 + "needle" + b24 + "...";
        // With 20 characters after the match, opening 10 before it would show just 36. The window
        // slides back to fill the forty, 14 + 6 + 20, and no dots follow because the text ends
        // there.
        QTest::newRow("at the end") << "text" << a50 + "needle" + b20 << "needle"
                                    << "..." + a14 + "needle" + b20;
        // A match longer than the limit is kept whole: 10 characters before it plus all 45, so
        // this preview is longer than forty.
        QTest::newRow("longer than a preview") << "text" << a50 + k45 << k45 << "..." + a10 + k45;
        // The path holds a folder name that must not appear; the preview is made from the name
        // field alone.
        QTest::newRow("a file by its name")
            << "file"
            << R"({"name":"Report.pdf","path":"/home/u/secretplans/Report.pdf"})"
            << "report"
            << "[文件] Report.pdf";
        // A picture name among the folders must not turn the file into a picture. The keyword is
        // found in the label, not in the file name.
        QTest::newRow("a file in a folder that names a picture")
            << "file"
            << R"({"name":"Report.pdf","path":"/home/u/x.png/Report.pdf"})"
            << "文件"
            << "[文件] Report.pdf";
        // The keyword appears nowhere in the content, just in the label the preview puts in its
        // place, and that still has to count as a visible match.
        QTest::newRow("a picture by its word") << "image"
                                               << "/home/u/p.png"
                                               << "图片"
                                               << "[图片]";
        QTest::newRow("a call by its word") << "call"
                                            << "[CALL_RECORD]audio|4|3"
                                            << "通话"
                                            << "[通话]";
    }
    void previewShowsTheMatch()
    {
        QFETCH(QString, kind);
        QFETCH(QString, content);
        QFETCH(QString, keyword);
        QFETCH(QString, preview);
        // The keyword passed along lets the preview move its window to the match; the calls in
        // preview() leave it out and get the cut from the start.
        const QString shown = messagePreview(message(kind, content), keyword);
        QCOMPARE(shown, preview);
        // Stops the test if the preview lost its match, before the position is used to cut the
        // matched text out.
        const qsizetype at = shown.indexOf(keyword, 0, Qt::CaseInsensitive);
        QVERIFY(at >= 0);
        const QString html = highlightKeyword(shown, keyword);
        // Cut from the preview rather than taken from the keyword, since the two may differ in
        // case, and escaped because it is looked up in HTML.
        const QString matched = shown.mid(at, keyword.size()).toHtmlEscaped();
        // Looks for the end of the opening tag, the match and the closing tag in a row, so a match
        // split over two spans would fail.
        QVERIFY2(html.contains(QStringLiteral("font-weight:600;\">") + matched + "</span>"),
                 qPrintable(html));
    }

    void sections_data()
    {
        QTest::addColumn<int>("contacts");
        QTest::addColumn<int>("teams");
        QTest::addColumn<int>("messages");
        // Titles stand in the order contacts, teams, messages. An empty title is how a section
        // without hits is told from one to show.
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("more");
        QTest::addColumn<QString>("empty");

        // The message for no hits at all carries the keyword as typed: its "<" is not escaped, so
        // this string is plain text and not HTML.
        QTest::newRow("nothing") << 0 << 0 << 0 << QStringList{"", "", ""} << 0 << ""
                                 << QStringLiteral("未找到与\"k<\"相关的内容");
        QTest::newRow("all three")
            << 2 << 1 << 5 << QStringList{"联系人 (2)", "群聊 (1)", "聊天记录 (5)"} << 5 << ""
            << "";
        QTest::newRow("only teams") << 0 << 3 << 0 << QStringList{"", "群聊 (3)", ""} << 0 << ""
                                    << "";
        // Thirty is the last count that fits: all rows are shown and the line for further results
        // stays empty.
        QTest::newRow("thirty records fit")
            << 0 << 0 << 30 << QStringList{"", "", "聊天记录 (30)"} << 30 << ""
            << "";
        // The title counts all 31 hits while the rows stop at 30, and the line below names the
        // difference, 1.
        QTest::newRow("thirty-one: header counts all, one more")
            << 0 << 0 << 31 << QStringList{"", "", "聊天记录 (31)"} << 30
            << QStringLiteral("还有 1 条结果...") << "";
        // 100 records leave 70 beyond the cap of 30. The contact has a title of its own and does
        // not enter that count.
        QTest::newRow("hundred") << 1 << 0 << 100 << QStringList{"联系人 (1)", "", "聊天记录 (100)"}
                                 << 30 << QStringLiteral("还有 70 条结果...") << "";
    }
    void sections()
    {
        QFETCH(int, contacts);
        QFETCH(int, teams);
        QFETCH(int, messages);
        QFETCH(QStringList, titles);
        QFETCH(int, rows);
        QFETCH(QString, more);
        QFETCH(QString, empty);
        const Sections s = searchrules::sections(contacts, teams, messages, QStringLiteral("k<"));
        // The parentheses around the list keep its commas from being read as separate arguments of
        // the QCOMPARE macro.
        QCOMPARE((QStringList{s.contactsTitle, s.teamsTitle, s.messagesTitle}), titles);
        QCOMPARE(s.messageRows, rows);
        QCOMPARE(s.moreText, more);
        QCOMPARE(s.emptyText, empty);
    }

    void teamsMatchIgnoringCaseInListOrder()
    {
        // Two names hold the keyword in other cases and with a team between them, which shows that
        // list order is kept; the team without a name must not match.
        const QList<TeamInfoData> all{team("t1", "Book Club"), team("t2", "Gym"),
                                      team("t3", "bookworms"), team("t4", "")};
        QStringList ids;
        for (const TeamInfoData &t : matchingTeams(all, QStringLiteral("BOOK")))
            ids << t.teamId;
        QCOMPARE(ids, (QStringList{"t1", "t3"}));
    }

    void contactSubtitle_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("line");
        // The dot separates two values and appears just when both are there, so the rows with one
        // value expect it bare.
        QTest::newRow("both") << "nv_amy"
                              << "amy"
                              << "nv_amy · amy";
        QTest::newRow("account only") << "nv_amy"
                                      << ""
                                      << "nv_amy";
        QTest::newRow("user name only") << ""
                                        << "amy"
                                        << "amy";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "";
    }
    void contactSubtitle()
    {
        QFETCH(QString, account);
        QFETCH(QString, username);
        QFETCH(QString, line);
        FriendInfo info;
        info.account = account;
        info.username = username;
        QCOMPARE(searchrules::contactSubtitle(info), line);
    }

    void initialsFallBack()
    {
        // The first character of the name is taken; the second argument is used when the name is
        // empty, as in the next check.
        QCOMPARE(initial(QStringLiteral("张三"), QStringLiteral("?")), QStringLiteral("张"));
        QCOMPARE(initial(QString(), QStringLiteral("群")), QStringLiteral("群"));
    }

    void nameCardsWithoutEmptiesOrDuplicates()
    {
        FriendInfo a;
        a.accid = QStringLiteral("acc_a");
        FriendInfo blank;
        MessageInfo m1 = message("text", "x");
        m1.sessionId = QStringLiteral("acc_b");
        MessageInfo m2 = m1;
        MessageInfo m3 = m1;
        m3.sessionId = QStringLiteral("acc_a");
        MessageInfo m4 = m1;
        m4.sessionId.clear();
        // Contacts come first, then the sessions of the messages. m1 and m2 share acc_b and give
        // one id, m3 repeats the contact's acc_a, and the blank contact and m4 have no id to give,
        // which leaves acc_a and acc_b.
        QCOMPARE(nameCardIds({a, blank}, {m1, m2, m3, m4}), (QStringList{"acc_a", "acc_b"}));
        QVERIFY(nameCardIds({}, {}).isEmpty());
    }

    void keywordIsTrimmed()
    {
        QCOMPARE(keyword(QStringLiteral("  ab \t")), QStringLiteral("ab"));
        // Input of blanks alone becomes an empty keyword, which the highlight rows above treat as
        // no match.
        QVERIFY(keyword(QStringLiteral("   ")).isEmpty());
    }
};

// The Q_OBJECT class is defined in this .cpp, so its generated meta-object code has to be pulled
// in by the .moc include that follows; without it the program does not link.
NUVARIN_TEST_MAIN(TestSearchRules)
#include "tst_searchrules.moc"
