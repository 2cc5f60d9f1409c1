// The URL field's list: what a Start adds (newest first, no credentials, ten at most, a
// repeated URL moved up rather than kept twice), what the registry gives back from a value
// this program did not write, and the list in the interactive dialog, chosen by Alt+Down and
// F4 (the drop-down answered as the menu it is drawn with).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/RegistryKey.h"
#include "core/Settings.h"
#include "core/UrlHistory.h"
#include "tests/download/main_dialog_fixture.h"

using namespace std::string_literals;

namespace {

using qb::test::Wide;

std::vector<std::u16string> Entries(const UrlHistory& history) {
    std::vector<std::u16string> entries;
    for (DWORD i = 0; i < history.count; ++i) entries.emplace_back(history.urls[i]);
    return entries;
}

std::u16string Numbered(int n) {
    return Wide("http://h/" + std::to_string(n));
}

TEST(UrlHistory, AddsNewestFirstWithoutCredentials) {
    struct Case {
        const char* name;
        std::vector<std::u16string> added;
        std::vector<std::u16string> expected;
    } cases[] = {
        {"credentials removed",
         {u"http://user:secret@h/a.bin", u"https://who@h:8443/b?x=1&y=2"},
         {u"https://h:8443/b?x=1&y=2", u"http://h/a.bin"}},
        {"blanks trimmed, a repeat moves up",
         {u"http://h/1", u"http://h/2", u" http://h/1\t"},
         {u"http://h/1", u"http://h/2"}},
        {"a repeat that differs only in its credentials is the same URL",
         {u"http://h/1", u"http://h/2", u"http://a:b@h/1"},
         {u"http://h/1", u"http://h/2"}},
        {"no URL, the bare prefix, another scheme: nothing added",
         {u"http://h/1", u"", u"http://", u"ftp://h/f", u"h/f"},
         {u"http://h/1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UrlHistory history{};
        for (const std::u16string& url : c.added) AddToUrlHistory(&history, url.c_str());
        EXPECT_EQ(Entries(history), c.expected);
    }
}

TEST(UrlHistory, KeepsTheTenNewest) {
    UrlHistory history{};
    for (int n = 1; n <= 12; ++n) ASSERT_TRUE(AddToUrlHistory(&history, Numbered(n).c_str()));
    std::vector<std::u16string> expected;
    for (int n = 12; n >= 3; --n) expected.push_back(Numbered(n));
    EXPECT_EQ(Entries(history), expected);
    // A repeat of the oldest moves it up; nothing else goes.
    ASSERT_TRUE(AddToUrlHistory(&history, Numbered(3).c_str()));
    expected.pop_back();
    expected.insert(expected.begin(), Numbered(3));
    EXPECT_EQ(Entries(history), expected);
}

class UrlHistoryDialog : public qb::test::MainDialogTest {};

// Whatever the registry holds is read as a list of URLs: credentials that a hand-edited
// value carries are removed, what is no URL is skipped, a value without its final empty text
// ends where it ends; a value of another type is no list.
TEST_F(UrlHistoryDialog, ReadsAValueItDidNotWrite) {
    const std::u16string stored = u"http://u:p@h/1\0no url\0https://h/2"s;
    RegistryKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kSettingsKey), 1);
    ASSERT_EQ(key.Set(kValueUrlHistory, 0, REG_MULTI_SZ,
                      reinterpret_cast<const BYTE*>(stored.data()),
                      static_cast<DWORD>(stored.size() * sizeof(char16_t))),
              1);
    UrlHistory history{};
    LoadUrlHistory(&history);
    EXPECT_EQ(Entries(history), (std::vector<std::u16string>{u"http://h/1", u"https://h/2"}));

    ASSERT_EQ(key.SetText(kValueUrlHistory, TEXT("http://h/1")), 1);
    LoadUrlHistory(&history);
    EXPECT_EQ(history.count, 0u);
}

// A Start puts its URL first in the list and the registry, without its credentials; the
// next dialog lists it; Alt+Down and F4 drop the list down and the item chosen becomes the
// field's text (dismissing it leaves the text).
TEST_F(UrlHistoryDialog, StartedUrlsAreListedAndChosen) {
    UrlHistory history{};
    for (int n = 1; n <= 10; ++n) AddToUrlHistory(&history, Numbered(n).c_str());
    ASSERT_TRUE(StoreUrlHistory(history));
    Open(InteractiveDialogProc);
    const HWND combo = GetDlgItem(dialog_, IDC_URL);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 10);

    // Nobody listens on port 9 of the loopback: the Start fails, its URL is kept all the same.
    qb::test::AnswerMessageBox(IDOK);
    SetDlgItemTextW(dialog_, IDC_URL, TEXT("http://user:secret@127.0.0.1:9/x.bin"));
    Start();
    ASSERT_TRUE(WaitForModals(1));
    UrlHistory stored{};
    LoadUrlHistory(&stored);
    ASSERT_EQ(stored.count, 10u);
    EXPECT_EQ(std::u16string(stored.urls[0]), u"http://127.0.0.1:9/x.bin");
    EXPECT_EQ(std::u16string(stored.urls[9]), Numbered(2)); // the oldest went
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 10);
    RegistryKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSettingsKey), 1);
    BYTE raw[kUrlHistoryCount * kUrlCapacity * sizeof(WCHAR)];
    DWORD type = 0;
    DWORD size = sizeof raw;
    ASSERT_EQ(key.Query(kValueUrlHistory, nullptr, &type, raw, &size), 1);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(raw), size / 2).find(u"secret"),
              std::u16string::npos);

    SetFocus(combo);
    qb::test::AnswerMenu(2);
    qb::test::PressKey(qb::render::Key::kDown, qb::render::kModAlt);
    ASSERT_TRUE(WaitForModals(2));
    EXPECT_EQ(qb::test::FieldText(dialog_, IDC_URL), Numbered(10));
    qb::test::AnswerMenu(0);
    PostMessageW(combo, WM_KEYDOWN, VK_F4, 0);
    ASSERT_TRUE(WaitForModals(3));
    EXPECT_EQ(qb::test::FieldText(dialog_, IDC_URL), Numbered(10));
    qb::test::AnswerMenu(1);
    PostMessageW(combo, WM_KEYDOWN, VK_F4, 0);
    ASSERT_TRUE(WaitForModals(4));
    EXPECT_EQ(qb::test::FieldText(dialog_, IDC_URL), u"http://127.0.0.1:9/x.bin");
    // A click on the arrow, the field's last cell (4 x 8 units a cell).
    RECT field{};
    GetWindowRect(combo, &field);
    qb::test::AnswerMenu(3);
    qb::test::ClickCell(field.right / 4 - 1, field.top / 8);
    ASSERT_TRUE(WaitForModals(5));
    EXPECT_EQ(qb::test::FieldText(dialog_, IDC_URL), Numbered(9));
}

} // namespace
