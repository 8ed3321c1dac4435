#include "KQFoundation/Foundation/URL.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unordered_set>

#include "Support/TemporaryDirectory.h"

namespace {

using kq::URL;

TEST(FileURL, EscapesPathAndMarksDirectories) {
    URL folder = URL::fileURLWithPath("/Users/a b/100%?#", true);
    EXPECT_TRUE(folder.isFileURL());
    EXPECT_EQ(folder.absoluteString(), "file:///Users/a%20b/100%25%3F%23/");
    EXPECT_EQ(folder.path(), "/Users/a b/100%?#");
    EXPECT_EQ(kq::describe(folder), folder.absoluteString());
    EXPECT_EQ(URL::fileURLWithPath("/", true).absoluteString(), "file:///");
    EXPECT_EQ(URL::fileURLWithPath("/x//y/", false).path(), "/x/y");
    EXPECT_EQ(URL::fileURLWithPath("rel/x", false).path(),
              (std::filesystem::current_path() / "rel/x").lexically_normal().string());

    // Parsing the text gives the same URL back.
    auto parsed = URL::URLWithString(folder.absoluteString());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, folder);
    EXPECT_EQ(parsed->hash(), folder.hash());
}

TEST(FileURL, AsksTheFileSystemOnlyWithoutAType) {
    kqtest::TemporaryDirectory tmp;
    tmp.makeDirectory("Folder");
    tmp.writeFile("file.txt");
    EXPECT_TRUE(URL::fileURLWithPath(tmp / "Folder").hasDirectoryPath());
    EXPECT_FALSE(URL::fileURLWithPath(tmp / "file.txt").hasDirectoryPath());
    EXPECT_TRUE(URL::fileURLWithPath(tmp / "missing/").hasDirectoryPath());
    EXPECT_EQ(URL::fileURLWithPath(tmp / "Folder"), URL::fileURLWithPath(tmp / "Folder", true));
    EXPECT_NE(URL::fileURLWithPath(tmp / "Folder", false), URL::fileURLWithPath(tmp / "Folder", true));

    URL base = URL::fileURLWithPath(tmp.path(), true);
    EXPECT_TRUE(base.URLByAppendingPathComponent("Folder").hasDirectoryPath());
    EXPECT_FALSE(base.URLByAppendingPathComponent("file.txt").hasDirectoryPath());
}

TEST(FileURL, PathOperations) {
    URL app = URL::fileURLWithPath("/Applications/Safari.app", true);
    EXPECT_EQ(app.lastPathComponent(), "Safari.app");
    EXPECT_EQ(app.pathExtension(), "app");
    EXPECT_EQ(app.pathComponents(), (std::vector<std::string>{"/", "Applications", "Safari.app"}));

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

TEST(NetworkURL, ParsesEveryComponent) {
    auto url = URL::URLWithString("https://us%40er:p%3Ass@Example.com:8443/a%20b/c/?q=1&r=%2F#frag/x?y");
    ASSERT_TRUE(url);
    EXPECT_FALSE(url->isFileURL());
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->user(), "us@er");
    EXPECT_EQ(url->password(), "p:ss");
    EXPECT_EQ(url->host(), "Example.com");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/a b/c");
    EXPECT_TRUE(url->hasDirectoryPath());
    EXPECT_EQ(url->query(), "q=1&r=%2F");
    EXPECT_EQ(url->fragment(), "frag/x?y");
    EXPECT_EQ(url->absoluteString(), "https://us%40er:p%3Ass@Example.com:8443/a%20b/c/?q=1&r=%2F#frag/x?y");
    EXPECT_EQ(url->lastPathComponent(), "c");

    // Absent and empty parts, IPv6 hosts, paths without a host, relative references.
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        std::optional<int> port;
        const char* path;
        std::optional<std::string> query, fragment;
    };
    for (const Case& c : {Case{"http://host", "http", "host", std::nullopt, "", std::nullopt, std::nullopt},
                          Case{"http://host/?#", "http", "host", std::nullopt, "/", "", ""},
                          Case{"http://[::1]:80/x", "http", "::1", 80, "/x", std::nullopt, std::nullopt},
                          Case{"mailto:someone@example.com", "mailto", "", std::nullopt, "someone@example.com",
                               std::nullopt, std::nullopt},
                          Case{"dir/file.txt?x", "", "", std::nullopt, "dir/file.txt", "x", std::nullopt}}) {
        const auto parsed = URL::URLWithString(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->scheme(), c.scheme) << c.text;
        EXPECT_EQ(parsed->host(), c.host) << c.text;
        EXPECT_EQ(parsed->port(), c.port) << c.text;
        EXPECT_EQ(parsed->path(), c.path) << c.text;
        EXPECT_EQ(parsed->query(), c.query) << c.text;
        EXPECT_EQ(parsed->fragment(), c.fragment) << c.text;
    }
}

TEST(NetworkURL, RejectsInvalidText) {
    for (const char* text : {"", "http://host/a b", "http://host/%zz", "http://host/%", "http://ho st/",
                             "1http://host/", "http://host:80x/", "http://host:70000/", "http://[::1/",
                             "http://host/#a#b", "http://host/\xC3\xA9", "http://host/a%FFb", "a{b}", "x:\\y",
                             "http://host/[x]"}) {
        EXPECT_FALSE(URL::URLWithString(text)) << text;
    }
}

TEST(NetworkURL, FileSchemeTextBecomesAFileURL) {
    EXPECT_EQ(URL::URLWithString("file://localhost/tmp/a%20b"), URL::fileURLWithPath("/tmp/a b", false));

    // A query keeps the text as it is, and it is still a file URL.
    auto withQuery = URL::URLWithString("file:///tmp/x?y=1");
    ASSERT_TRUE(withQuery);
    EXPECT_TRUE(withQuery->isFileURL());
    EXPECT_EQ(withQuery->path(), "/tmp/x");
    EXPECT_EQ(withQuery->query(), "y=1");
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

TEST(URLEquality, DistinguishesKindsAndWorksInSets) {
    auto text = URL::URLWithString("http://h/x");
    ASSERT_TRUE(text);
    EXPECT_NE(*text, URL::fileURLWithPath("/x", false));
    EXPECT_NE(*text, *URL::URLWithString("http://h/x/"));
    std::unordered_set<URL> set{*text, *text, URL::fileURLWithPath("/x", false)};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(URL().empty());
}

}  // namespace
