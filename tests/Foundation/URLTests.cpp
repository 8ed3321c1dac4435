#include "KQFoundation/Foundation/URL.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>
#include <unordered_set>

#include "Support/TemporaryDirectory.h"

namespace {

using kq::URL;

TEST(URL, EscapesPathMarksDirectoriesAndComparesByKind) {
    URL folder = URL::fileURLWithPath("/Users/a b/100%?#", true);
    EXPECT_EQ(folder.absoluteString(), "file:///Users/a%20b/100%25%3F%23/");
    EXPECT_EQ(folder.path(), "/Users/a b/100%?#");
    EXPECT_EQ(URL::fileURLWithPath("/", true).absoluteString(), "file:///");
    EXPECT_EQ(URL::fileURLWithPath("/x//y/", false).path(), "/x/y");
    EXPECT_EQ(URL::fileURLWithPath("rel/x", false).path(),
              (std::filesystem::current_path() / "rel/x").lexically_normal().string());

    const auto parsed = URL::URLWithString(folder.absoluteString());
    EXPECT_TRUE(parsed == folder && parsed->hash() == folder.hash());
    // Kinds are told apart; equal URLs hash alike.
    const URL text = URL::URLWithString("http://h/x").value();
    EXPECT_TRUE(text != URL::fileURLWithPath("/x", false) && text != URL::URLWithString("http://h/x/").value());
    EXPECT_EQ((std::unordered_set<URL>{text, text, URL::fileURLWithPath("/x", false)}.size()), 2u);
}

TEST(FileURL, AsksTheFileSystemOnlyWithoutAType) {
    kqtest::TemporaryDirectory tmp;
    tmp.makeDirectory("Folder");
    tmp.writeFile("file.txt");
    EXPECT_TRUE(URL::fileURLWithPath(tmp / "Folder").hasDirectoryPath() && URL::fileURLWithPath(tmp / "missing/").hasDirectoryPath());
    EXPECT_FALSE(URL::fileURLWithPath(tmp / "file.txt").hasDirectoryPath());
    EXPECT_EQ(URL::fileURLWithPath(tmp / "Folder"), URL::fileURLWithPath(tmp / "Folder", true));
    EXPECT_NE(URL::fileURLWithPath(tmp / "Folder", false), URL::fileURLWithPath(tmp / "Folder", true));
    URL base = URL::fileURLWithPath(tmp.path(), true);
    EXPECT_TRUE(base.URLByAppendingPathComponent("Folder").hasDirectoryPath());
    EXPECT_FALSE(base.URLByAppendingPathComponent("file.txt").hasDirectoryPath());
}

TEST(FileURL, PathOperations) {
    URL app = URL::fileURLWithPath("/Applications/Safari.app", true);
    URL plist = app.URLByAppendingPathComponent("Contents", true).URLByAppendingPathComponent("Info.plist", false);
    EXPECT_EQ(plist.path(), "/Applications/Safari.app/Contents/Info.plist");
    EXPECT_EQ(plist.URLByDeletingLastPathComponent(), URL::fileURLWithPath("/Applications/Safari.app/Contents", true));
    EXPECT_EQ(app.URLByDeletingPathExtension().path(), "/Applications/Safari");
    EXPECT_TRUE(app.URLByDeletingPathExtension().hasDirectoryPath());
    EXPECT_EQ(plist.URLByDeletingPathExtension().URLByAppendingPathExtension("strings").lastPathComponent(),
              "Info.strings");
    EXPECT_EQ(URL::fileURLWithPath("/a/./b/../c", false).URLByStandardizingPath().path(), "/a/c");
    EXPECT_EQ(URL::fileURLWithPath("/", true).URLByDeletingLastPathComponent().path(), "/");
}

using Parts = std::tuple<std::string, std::string, std::optional<int>, std::string, std::optional<std::string>,
                         std::optional<std::string>>;

Parts parts(const char* text) {
    const auto url = URL::URLWithString(text);
    if (!url) return {"<invalid>", "", {}, "", {}, {}};
    return {url->scheme(), url->host(), url->port(), url->path(), url->query(), url->fragment()};
}

TEST(NetworkURL, ParsesEveryComponentAndFileSchemeTextAndRejectsInvalidText) {
    const char* full = "https://us%40er:p%3Ass@Example.com:8443/a%20b/c/?q=1&r=%2F#frag/x?y";
    auto url = URL::URLWithString(full);
    ASSERT_TRUE(url);
    EXPECT_EQ(parts(full), (Parts{"https", "Example.com", 8443, "/a b/c", "q=1&r=%2F", "frag/x?y"}));
    EXPECT_EQ(url->user() + " " + url->password(), "us@er p:ss");
    EXPECT_TRUE(url->hasDirectoryPath() && !url->isFileURL());
    EXPECT_EQ(url->absoluteString(), full);
    EXPECT_EQ(url->lastPathComponent(), "c");

    // Absent and empty parts, IPv6 hosts, paths without a host, relative references.
    EXPECT_EQ(parts("http://host"), (Parts{"http", "host", {}, "", {}, {}}));
    EXPECT_EQ(parts("http://host/?#"), (Parts{"http", "host", {}, "/", "", ""}));
    EXPECT_EQ(parts("http://[::1]:80/x"), (Parts{"http", "::1", 80, "/x", {}, {}}));
    EXPECT_EQ(parts("mailto:someone@example.com"), (Parts{"mailto", "", {}, "someone@example.com", {}, {}}));
    EXPECT_EQ(parts("dir/file.txt?x"), (Parts{"", "", {}, "dir/file.txt", "x", {}}));

    // File scheme text becomes a file URL; a query keeps the text as it is, and it is still a file URL.
    EXPECT_EQ(URL::URLWithString("file://localhost/tmp/a%20b"), URL::fileURLWithPath("/tmp/a b", false));
    EXPECT_EQ(parts("file:///tmp/x?y=1"), (Parts{"file", "", {}, "/tmp/x", "y=1", {}}));
    EXPECT_TRUE(URL::URLWithString("file:///tmp/x?y=1")->isFileURL());

    for (const char* text : {"", "http://host/a b", "http://host/%zz", "http://host/%", "http://ho st/",
                             "1http://host/", "http://host:80x/", "http://host:70000/", "http://[::1/",
                             "http://host/#a#b", "http://host/\xC3\xA9", "http://host/a%FFb", "a{b}", "x:\\y",
                             "http://host/[x]"}) {
        EXPECT_FALSE(URL::URLWithString(text)) << text;
    }
}

TEST(NetworkURL, PathOperationsKeepQueryAndFragment) {
    auto url = URL::URLWithString("https://h/docs/page.html?x=1#top");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->URLByDeletingLastPathComponent().absoluteString(), "https://h/docs/?x=1#top");
    EXPECT_EQ(url->URLByDeletingPathExtension().absoluteString(), "https://h/docs/page?x=1#top");
    EXPECT_EQ(url->URLByDeletingPathExtension().URLByAppendingPathExtension("txt").absoluteString(),
              "https://h/docs/page.txt?x=1#top");
    EXPECT_EQ(url->URLByDeletingLastPathComponent().URLByAppendingPathComponent("a b?").absoluteString(),
              "https://h/docs/a%20b%3F?x=1#top");
    EXPECT_EQ(URL::URLWithString("https://h")->URLByAppendingPathComponent("x", true).absoluteString(), "https://h/x/");
    EXPECT_EQ(URL::URLWithString("https://h/a/./b/../c/")->URLByStandardizingPath().absoluteString(), "https://h/a/c/");
}

}  // namespace
