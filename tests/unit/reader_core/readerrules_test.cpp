// The reading window's rules, without a window: the starting zoom, layout, link routing, the online
// reader's addresses, saving, the about page, the player's time, link names, the shortcuts, what
// a book's pages may reach.
#include "reader/core/readerrules.h"

#include "core/book.h"
#include "core/text.h"
#include "reader/core/commands.h"
#include "reader/core/pagerule.h"
#include "reader/core/reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

using namespace folio::reader;

TEST(Zoom, ReadersStartAt100OfflineAnd80Online) {
    EXPECT_EQ(initialZoom(Variant::Page), 100);
    EXPECT_EQ(initialZoom(Variant::Net), 80);
}

TEST(Layout, PanesBelowToolbarsAndSplitterFloor) {
    // 800 x 600 px client area, toolbars 50 + 40 px.
    const PaneLayout l = layoutPanes(12000, 9000, 1350, 750, TreeWidth);
    EXPECT_EQ(l.tree, (TwipRect{0, 1350, 3000, 7650}));
    EXPECT_EQ(l.bar, (TwipRect{3000, 1350, 100, 8250})); // measured from the first toolbar
    EXPECT_EQ(l.book, (TwipRect{3100, 1350, 8900, 7650}));

    const PaneLayout closed = layoutPanes(12000, 9000, 1350, 750, ClosedTreeWidth);
    EXPECT_EQ(closed.tree.width, 10);
    EXPECT_EQ(closed.book.left, 110);
    EXPECT_EQ(closed.book.width, 12000 - 110);

    // A window smaller than its toolbars never gets negative sizes.
    const PaneLayout tiny = layoutPanes(500, 300, 1350, 750, TreeWidth);
    EXPECT_EQ(tiny.tree.height, 0);
    EXPECT_EQ(tiny.book.width, 0);

    EXPECT_EQ(splitterLeft(3000, 450), 3450);
    EXPECT_EQ(splitterLeft(3000, -2995), 10);  // just short of the edge
    EXPECT_EQ(splitterLeft(3000, -90000), 10); // dragged beyond the window's edge
}

TEST(Links, ContentsPaneKeepsOnlyContentsPagesScriptsAndBlank) {
    EXPECT_TRUE(routeContentsLinkToPage("res:///books/book.exe/chapter2.html"));
    EXPECT_TRUE(routeContentsLinkToPage("http://example.com/"));
    EXPECT_TRUE(routeContentsLinkToPage("res:///books/book.exe/tree.html#top"));
    EXPECT_FALSE(routeContentsLinkToPage("res:///books/book.exe/tree.html"));
    EXPECT_FALSE(routeContentsLinkToPage("RES:///books/book.exe/MyTree.HTML"));
    EXPECT_FALSE(routeContentsLinkToPage("javascript:d.o(3)"));
    EXPECT_FALSE(routeContentsLinkToPage("JavaScript:void(0)"));
    EXPECT_FALSE(routeContentsLinkToPage("about:blank"));
    EXPECT_FALSE(routeContentsLinkToPage("ABOUT:BLANK"));
    EXPECT_TRUE(routeContentsLinkToPage("about:blank#x"));
}

TEST(Links, SoundLinksNameAnUpperCasedResource) {
    EXPECT_TRUE(isSoundLink("res:///b/book.exe/music/Song.mp3"));
    EXPECT_TRUE(isSoundLink("SONG.MP3"));
    EXPECT_FALSE(isSoundLink("song.mp3.html"));
    EXPECT_FALSE(isSoundLink("mp3"));
    EXPECT_EQ(soundResourceName("/b/book.exe/music/Song.mp3"), "SONG.MP3");
    EXPECT_EQ(soundResourceName("song.mp3"), "SONG.MP3");
    EXPECT_EQ(soundResourceName("/b/book.exe/"), "");
}

TEST(Links, BookPagesAreWhatFollowsTheBooksPrefixInAnyCase) {
    const std::string prefix = "res://C:\\书\\Книги\\book.exe/";
    EXPECT_EQ(afterBookPrefix("RES://c:\\书\\КНИГИ\\BOOK.EXE/a%20b.html#p2", prefix),
              "a%20b.html#p2");
    EXPECT_EQ(bookPageOf("a%20b.html#p2"), "a b.html");
    EXPECT_EQ(bookPageOf("c.html?x=1"), "c.html");
    EXPECT_EQ(afterBookPrefix("res://C:\\other.exe/a.html", prefix), "");
    EXPECT_EQ(afterBookPrefix(prefix, prefix), "");
    EXPECT_EQ(afterBookPrefix("a.html", ""), "");
}

TEST(Online, LocalPrefixAndDownloads) {
    EXPECT_EQ(localPrefix("C:\\Reader"), "file://C:/Reader/");
    EXPECT_EQ(localPrefix("C:\\Reader\\"), "file://C:/Reader/");
    EXPECT_EQ(localPrefix("/home/r"), "file:///home/r/");
    EXPECT_EQ(localPrefix("/home/r/"), "file:///home/r/");

    const Download t = contentsDownload("http://127.0.0.1:9/", "/home/r");
    EXPECT_EQ(t.url, "http://127.0.0.1:9/book/tree.html");
    EXPECT_EQ(t.localFile, "/home/r/tree/tree.html");
    const Download i = indexDownload("http://127.0.0.1:9/", "/home/r");
    EXPECT_EQ(i.url, "http://127.0.0.1:9/book/index.html");
    EXPECT_EQ(i.localFile, "/home/r/index.html");
    EXPECT_EQ(onlineCaption("第一章"), "folioNet-第一章");
}

TEST(Online, PageResourcesAreTheRelativeAddressesAPageNeeds) {
    const auto found = pageResources(
        "<LINK rel=stylesheet href='style.css'><img src=\"pics/cover.png?v=2\" alt=x>"
        "<a href=\"chapter01.html\">one</a><script src=tree.js></script>"
        "<img src=\"http://elsewhere/x.png\"><img src=\"/etc/passwd\"><img src=\"data:x\">"
        "<link href=\"style.css\"><embed src=\"bell.mp3\"><img src=\"#top\">");
    EXPECT_EQ(found,
              (std::vector<std::string>{"style.css", "pics/cover.png", "tree.js", "bell.mp3"}));
    EXPECT_TRUE(pageResources("<p>no elements</p><img>").empty());
}

TEST(Online, LocalFilesMapOntoTheLibrarysBookFolder) {
    EXPECT_EQ(libraryPath("/r", "/r/index.html"), "index.html");
    EXPECT_EQ(libraryPath("/r/", "/r/tree/tree.html"), "tree.html");
    // The contents page's relative links mean the pages beside the home page.
    EXPECT_EQ(libraryPath("/r", "/r/tree/chapter01.html"), "chapter01.html");
    EXPECT_EQ(libraryPath("/r", "/r/sub/page.html"), "sub/page.html");
    EXPECT_EQ(libraryPath("C:\\Reader", "C:\\Reader\\index.html"), "index.html");
    EXPECT_EQ(libraryPath("/r", "/other/index.html"), "");
    EXPECT_EQ(libraryPath("/r", "/rr/index.html"), "");
    EXPECT_EQ(libraryPath("/r", "/r/../etc/passwd"), "");
    EXPECT_EQ(libraryPath("/r", "/r/"), "");
    EXPECT_EQ(libraryAddress("http://h:1/", "/r", "/r/tree/tree.html"),
              "http://h:1/book/tree.html");
    EXPECT_EQ(libraryAddress("http://h:1/", "/r", "/x/tree.html"), "");
}

TEST(Online, UnreachablePageNamesTheLibraryAndEscapesTheReason) {
    const std::string page = unreachablePage("http://h:1/", "refused <script>&");
    EXPECT_NE(page.find("无法连接在线书库"), std::string::npos);
    EXPECT_NE(page.find("http://h:1/"), std::string::npos);
    EXPECT_NE(page.find("refused &lt;script&gt;&amp;"), std::string::npos);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
}

TEST(Links, MissingPageNamesThePageInTheLanguageAndOffersTheWayBack) {
    const std::string built = missingPageHtml("a<b>&'.html", "", nullptr);
    EXPECT_NE(built.find("这本书里没有“<b>a&lt;b&gt;&amp;&#39;.html</b>”这一页。"),
              std::string::npos);
    EXPECT_EQ(built.find("folio-home"), std::string::npos); // no home address, no home link
    const std::string english =
        missingPageHtml("x.html", "RES:///b.exe/index.html", [](const ReaderText& t) {
            return std::string(t.key) == "MissingPageText" ? "No page %1."
                                                           : std::string(t.fallback);
        });
    EXPECT_NE(english.find("No page <b>x.html</b>."), std::string::npos);
    EXPECT_NE(english.find("history.back()"), std::string::npos);
    // Pages get it; pictures, style sheets and scripts simply fail.
    for (const char* page : {"a.html", "B.HTM", "x.xhtml", "readme", "c.html#part", "d.htm?x=1"})
        EXPECT_TRUE(showsMissingPage(page)) << page;
    for (const char* other : {"a.png", "s.css", "j.js", "", "dir.d/x.jpg"})
        EXPECT_FALSE(showsMissingPage(other)) << other;
}

TEST(Save, ClipboardTextBecomesAnsiWithCrLf) {
    EXPECT_EQ(savedFileBytes(""), "\r\n");
    EXPECT_EQ(savedFileBytes("a\nb"), "a\r\nb\r\n");
    EXPECT_EQ(savedFileBytes("a\r\nb\rc"), "a\r\nb\r\nc\r\n");
    // CP936: 中 is D6 D0, 文 is CE C4.
    EXPECT_EQ(savedFileBytes("中文"), "\xD6\xD0\xCE\xC4\r\n");
    EXPECT_EQ(savedMessage("/tmp/a.txt"), "文件 /tmp/a.txt，保存成功。");
}

TEST(About, PiecesInOrderWithNothingBetween) {
    const std::string html = AboutHtml();
    EXPECT_TRUE(
        html.starts_with("<!DOCTYPE html PUBLIC '-//W3C//DTD XHTML 1.0 Transitional//EN' "
                         "'http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd'>"
                         "<html xmlns='http://www.w3.org/1999/xhtml'><head>"
                         "<meta http-equiv='Content-Type' content='text/html; charset=gb2312' />"
                         "<title>Mirelo电子书</title></head><body><div align='center'>"));
    EXPECT_TRUE(html.ends_with("</div></body></html>"));
    EXPECT_NE(html.find("target='_blank'>Mirelo电子书</a>"), std::string::npos);
    EXPECT_NE(html.find("<br />"), std::string::npos);
    EXPECT_EQ(html.find('\n'), std::string::npos);
    // Three centred blocks.
    std::size_t blocks = 0;
    for (auto p = html.find("<div align='center'>"); p != std::string::npos;
         p = html.find("<div align='center'>", p + 1)) {
        ++blocks;
    }
    EXPECT_EQ(blocks, 3u);
}

TEST(Player, TimeTexts) {
    EXPECT_EQ(playerTimeText(0), "00:00");
    EXPECT_EQ(playerTimeText(61'999), "01:01");
    EXPECT_EQ(playerTimeText(3'600'000 + 5'000), "1:00:05");
    EXPECT_EQ(playerTimeText(-5), "00:00");
}

TEST(Layout, WindowFitsTheScreensFreeArea) {
    // Wanted size fits: centred on the free area (a panel on the left shifts it).
    EXPECT_EQ(fitOnScreen(1100, 760, {40, 0, 1880, 1050}), (ScreenRect{430, 145, 1100, 760}));
    // At 1.5x scaling a 1366x768 screen offers 910x512 logical pixels: the window shrinks.
    EXPECT_EQ(fitOnScreen(1100, 760, {0, 0, 910, 480}), (ScreenRect{0, 0, 910, 480}));
    EXPECT_EQ(fitOnScreen(1100, 300, {0, 0, 910, 480}), (ScreenRect{0, 90, 910, 300}));
    EXPECT_EQ(fitOnScreen(1100, 760, {0, 0, 0, 0}), (ScreenRect{0, 0, 0, 0}));
}

TEST(Links, LinkNamesLoseTheirSurroundingAndRepeatedWhiteSpace) {
    EXPECT_EQ(cleanLinkName("  第一章\n  开始 "), "第一章 开始");
    EXPECT_EQ(cleanLinkName("\xE3\x80\x80第二章\xC2\xA0\t"), "第二章"); // ideographic, no-break
    EXPECT_EQ(cleanLinkName("a\xE3\x80\x80\xE3\x80\x80"
                            "b"),
              "a b");
    EXPECT_EQ(cleanLinkName(" \r\n "), "");
    // A CJK character whose UTF-8 bytes hold 0x80/0xA0 is no white space.
    EXPECT_EQ(cleanLinkName("\xE4\xB8\x80"), "\xE4\xB8\x80"); // 一
}

TEST(Save, EmptyClipboardIsNothingToSave) {
    EXPECT_FALSE(hasTextToSave(""));
    EXPECT_TRUE(hasTextToSave(" "));
    EXPECT_TRUE(hasTextToSave("中"));
}

TEST(Keyboard, ShortcutsListEveryKeyOnce) {
    const std::string text = shortcutsText();
    // The about box lists the key map's keys; Ctrl+= is Ctrl++ on a keyboard without a plus.
    for (const KeyBinding& binding : keyMap(Variant::Page)) {
        if (std::string_view(binding.keys) != "Ctrl+=") {
            EXPECT_NE(text.find(binding.keys), std::string::npos) << binding.keys;
        }
    }
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), long(readerShortcuts().size()));
}

TEST(Advert, ShowTimeRoundsToAWholeNumberOfDays) {
    EXPECT_EQ(roundToWholeNumber(0.4), 0);
    EXPECT_EQ(roundToWholeNumber(0.5), 0); // halves go to the even neighbour
    EXPECT_EQ(roundToWholeNumber(1.5), 2);
    EXPECT_EQ(roundToWholeNumber(2.5), 2);
    EXPECT_EQ(roundToWholeNumber(-1.5), -2);
    EXPECT_EQ(roundToWholeNumber(1e12), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(roundToWholeNumber(-1e12), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(roundToWholeNumber(std::numeric_limits<double>::quiet_NaN()), 0);

    constexpr std::int64_t day = 24LL * 60 * 60 * 1000;
    EXPECT_FALSE(advertTimeIsUp(0, 0));
    EXPECT_TRUE(advertTimeIsUp(1, 0));
    EXPECT_TRUE(advertTimeIsUp(1, 0.4)); // 0.4 counts as 0 whole days
    EXPECT_FALSE(advertTimeIsUp(day, 1));
    EXPECT_TRUE(advertTimeIsUp(day + 1, 1));
    EXPECT_FALSE(advertTimeIsUp(2 * day, 1.6)); // 1.6 counts as 2
    EXPECT_FALSE(advertTimeIsUp(1, 1e300));
}

TEST(PageRule, PagesReachTheirOwnBookAndWhatTheyMake) {
    PageRule book;
    book.setBookPrefix("RES:///books/my book.exe/");
    EXPECT_TRUE(book.allows("res:///books/my%20book.exe/index.html"));
    EXPECT_TRUE(book.allows("res:///books/my%20book.exe/%23110/A.HTM"));
    for (const char* own :
         {"data:text/plain,x", "about:blank", "blob:res://x/1", "javascript:d.o(3)"})
        EXPECT_TRUE(book.allows(own)) << own;
    for (const char* out :
         {"res:///books/other.exe/index.html", "res:///books/my%20book.exe2/index.html",
          "res:///books/my%20book.exe/../other.exe/a.htm", "res:///books/my%20book.exe/%2E%2E/x",
          "res:///books/my%20book.exe/%252e%252e/x", "res:///books/MY%20BOOK.EXE/a.htm",
          "res:///books/my%20book.exe%00/a", "file:///etc/passwd", "http://127.0.0.1:8080/",
          "ws://127.0.0.1:8080/", "ftp://example.org/", "", "%", ":x", " about:blank"})
        EXPECT_FALSE(book.allows(out)) << out;

    // A folder name holding "#", "%" or "?" reaches the browser encoded.
    PageRule odd;
    odd.setBookPrefix(folio::book::resourcePrefix("/books/C#/p%41q?/书", "my book.exe"));
    EXPECT_TRUE(odd.allows("res:///books/C%23/p%2541q%3F/%E4%B9%A6/my%20book.exe/a.htm"));
    EXPECT_FALSE(odd.allows("res:///books/C%23/pAq%3F/%E4%B9%A6/my%20book.exe/a.htm"));
    EXPECT_FALSE(odd.allows("res:///books/C"));
}

TEST(PageRule, WindowsBookPathsIgnoreCaseAndReadBackslashes) {
    PageRule book;
    book.setBookPrefix(folio::book::resourcePrefix("C:\\books", "my book.exe", '\\'));
    EXPECT_TRUE(book.allows("res://C:\\books\\my book.exe/PAGE.HTM"));
    EXPECT_TRUE(book.allows("res://c:%5CBOOKS%5CMy%20Book.EXE/page.htm"));
    for (const char* out :
         {"res://C:\\books\\other.exe/PAGE.HTM", "res://C:\\books\\my book.exe\\..\\x.exe/A",
          "res://C:\\books\\my book.exe/..\\..\\windows\\x.dll/A",
          "res://C:\\books\\my book.exe\\.. .\\other.exe/A", "file:///C:/windows/win.ini",
          "http://127.0.0.1:8080/"})
        EXPECT_FALSE(book.allows(out)) << out;

    PageRule library;
    library.setBookPrefix("file:///C:/Lib/");
    EXPECT_TRUE(library.allows("file:///c:/lib/tree/tree.html"));
    EXPECT_TRUE(library.allows("file://C:\\LIB\\x.html"));
    EXPECT_FALSE(library.allows("file:///C:/Lib/..\\secret.txt"));
    EXPECT_FALSE(library.allows("file://server/C:/Lib/x.html"));
}

TEST(PageRule, WebOnlyForTheSitesTheBookOrTheSettingsName) {
    // A descriptor holds addresses in pieces: it splits at every ":".
    PageRule book;
    book.allowDescriptorAddresses(
        folio::book::splitDescriptor("T:A:index.html:tree.html:http://upd.example:8080/u::::https:/"
                                     "/Site.Example/book:2026-1-1"));
    EXPECT_TRUE(book.allows("http://upd.example:8080/other"));
    EXPECT_TRUE(book.allows("https://site.example:443/x"));
    EXPECT_TRUE(book.allows("http://evil.example@upd.example:8080/")); // a user, not the host
    for (const char* out :
         {"http://upd.example/other", "http://site.example/x", "ws://site.example/x",
          "http://evil.example:8080\\@upd.example:8080/", "http://upd.example:8x/"})
        EXPECT_FALSE(book.allows(out)) << out;
    // The title and author are no addresses, even when they look like one.
    PageRule titled;
    titled.allowDescriptorAddresses(
        folio::book::splitDescriptor("http://evil.example/:x:i:t:::::d"));
    EXPECT_FALSE(titled.allows("http://evil.example/"));

    PageRule library;
    library.setBookPrefix("file:///home/u/lib/");
    EXPECT_TRUE(library.allows("file:///home/u/lib/tree/tree.html"));
    for (const char* out : {"file:///home/u/lib/../secret.txt", "file:///home/u/library/x.html",
                            "file://server/home/u/lib/x", "res:///home/u/lib/book.exe/x"})
        EXPECT_FALSE(library.allows(out)) << out;
    library.allowWebAddress(" http://library.example/books/ ");
    EXPECT_TRUE(library.allows("http://LIBRARY.example:80/book/tree.html"));
    library.allowWebAddress("file:///");       // no web address: ignored
    library.allowWebAddress("javascript:x()"); // likewise
    EXPECT_FALSE(library.allows("file:///etc/passwd"));
}

TEST(Reading, TheOrderIsTheContentsPagesLinksAndChaptersStepAlongIt) {
    // The generated tree names its pages in script calls; an author's page in links. Each page
    // once, script links, pictures, style sheets, other sites and the contents page left out.
    const std::string tree = "<a href=\"javascript:d.openAll()\">all</a><script>"
                             "d.add(1,-1,'Book','index.html');d.add(2,1,'It\\'s one','ch10.html');"
                             "d.add(3,1,\"Two\",'ch2.html', 'blank');</script>";
    EXPECT_EQ(readingOrder(tree),
              (std::vector<std::string>{"index.html", "ch10.html", "ch2.html"}));
    const std::string own = "<A HREF='part/a.htm#top'>1</A><a class=x href=\"part/b&amp;c.htm\">"
                            "<a href='../part/a.htm'>again</a><a href='pic.png'>p</a>"
                            "<a href='http://site.example/x.html'>w</a><a href='tree.html'>t</a>"
                            "<a href=%E7%AC%AC3.txt>3</a><link href='s.css'>";
    const auto order = readingOrder(own, "toc");
    EXPECT_EQ(order, (std::vector<std::string>{"toc/part/a.htm", "toc/part/b&c.htm", "part/a.htm",
                                               "toc/第3.txt"}));
    EXPECT_EQ(readingOrder(own),
              (std::vector<std::string>{"part/a.htm", "part/b&c.htm", "第3.txt"}));

    const std::vector<std::string> book{"index.html", "ch1.html", "ch2.html"};
    EXPECT_EQ(nextChapter(book, "CH1.HTML"), 2u);
    EXPECT_EQ(nextChapter(book, "cover.html"), 0u); // outside the order: its first page
    EXPECT_FALSE(nextChapter(book, "ch2.html"));    // the last says so instead
    EXPECT_EQ(previousChapter(book, "ch1.html"), 0u);
    EXPECT_FALSE(previousChapter(book, "index.html"));
    EXPECT_FALSE(previousChapter(book, "cover.html"));
    EXPECT_EQ(chapterPlaceText(11, 480), "第 12/480 章");

    // The share read goes by the pages' weight, not their number; the time left by the
    // reader's own speed, once a page has taught it.
    const auto lengths = readingLengths(
        book, [](const std::string& page) { return page == "index.html" ? 100u : 450u; });
    EXPECT_DOUBLE_EQ(shareRead(lengths, 1, 0), 0.1);
    EXPECT_DOUBLE_EQ(shareRead(lengths, 2, 1), 1.0);
    EXPECT_EQ(whereText(1, 3, 0.1, std::nullopt, std::nullopt), "第 2/3 章 · 已读 10.0%");
    EXPECT_EQ(whereText(1, 3, 0.1, 2.6, 150), "第 2/3 章 · 已读 10.0% · 本章还剩约 3 分钟 · "
                                              "全书还剩约 2.5 小时");
    const std::string folder = ::testing::TempDir() + "folio-speed";
    const ReadingSpeed speed(folder);
    std::remove((folder + "/speed").c_str());
    EXPECT_FALSE(speed.bytesPerMinute());
    ASSERT_TRUE(speed.learn(6000, 2)); // a glance teaches nothing
    EXPECT_FALSE(speed.bytesPerMinute());
    ASSERT_TRUE(speed.learn(6000, 240));
    EXPECT_DOUBLE_EQ(*speed.bytesPerMinute(), 1500);
    ASSERT_TRUE(speed.learn(6000, 120)); // 3000 a minute moves it a third of the way
    EXPECT_DOUBLE_EQ(*speed.bytesPerMinute(), 2000);
}

TEST(Reading, SettingsFallBackValueByValueAndComeBackAsWritten) {
    const auto read = parseReadingSettings("[Other]\nTheme=black\n[Reading]\r\nTheme=NIGHT\r\n"
                                           "FontSize=huge\nLineHeight=1.8\nMargin=-4\n"
                                           "Foreground=#12345\nBackground=#102030\n"
                                           "Font=Noto Serif CJK SC\nMaxWidth=720\nBookStyle=0\n"
                                           "StatusLine=0\n"
                                           "UserStyle=x;}body{\nFuture=1\n");
    const ReadingSettings& s = read.settings;
    EXPECT_EQ(s.theme, Theme::Night);
    EXPECT_EQ(s.fontSize, 0);
    EXPECT_EQ(s.lineHeight, 1.8);
    EXPECT_EQ(s.margin, 0);
    EXPECT_EQ(s.foreground, "#333333");
    EXPECT_EQ(s.background, "#102030");
    EXPECT_EQ(s.font, "Noto Serif CJK SC");
    EXPECT_EQ(s.maxWidth, 720);
    EXPECT_FALSE(s.bookStyle || s.statusLine);
    EXPECT_EQ(s.userStyle, "");
    ASSERT_EQ(read.problems.size(), 4u); // FontSize, Margin, Foreground, UserStyle
    EXPECT_EQ(read.problems[0], "FontSize=huge: not a value this setting takes, 0 used");
    EXPECT_EQ(parseReadingSettings(readingSettingsText(s)).settings, s);
    EXPECT_TRUE(parseReadingSettings("").problems.empty());

    // The night theme's colours over the book's, the type, the width; nothing for the book as
    // written.
    const std::string css = readingStyleSheet(s);
    EXPECT_NE(css.find("background:#2b2b2b!important"), std::string::npos) << css;
    EXPECT_NE(css.find("font-family:\"Noto Serif CJK SC\""), std::string::npos) << css;
    EXPECT_NE(css.find("max-width:720px"), std::string::npos) << css;
    EXPECT_EQ(readingStyleSheet(ReadingSettings{}), "");
}
