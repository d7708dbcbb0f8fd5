// The Windows shell layer against the live shell. Addresses go to a scheme
// registered for the test whose handler records what it was handed; the about
// box is read and closed from a second thread while the first runs it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "shell.h"
#include "win32support.h"
// shellapi.h needs the types of windows.h, which win32support.h brings
#include <shellapi.h>

namespace velmora {
namespace {

using testing::Beside;
using testing::ToUtf8;
using testing::ToWide;
using testing::WaitFor;

// A scheme whose addresses start the helper program, which writes the command
// line it got into `record`. Removed when it goes. Windows finds the scheme
// among the current user's classes; Wine looks only at the machine's, which
// only an administrator may write on Windows: it is tried in both.
class SchemeHandler {
  public:
    SchemeHandler(const std::wstring& scheme, const std::wstring& record)
        : key_(L"Software\\Classes\\" + scheme) {
        const std::wstring command =
            L"\"" + Beside(ToWide(VELMORA_CHILD_EXE)) + L"\" --record \"" + record + L"\" \"%1\"";
        for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
            ok_ |= Set(root, key_, L"", L"URL:velmora test") &&
                   Set(root, key_, L"URL Protocol", L"") &&
                   Set(root, key_ + L"\\shell\\open\\command", L"", command);
    }
    ~SchemeHandler() {
        for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
            ::RegDeleteTreeW(root, key_.c_str());
    }
    SchemeHandler(const SchemeHandler&) = delete;
    SchemeHandler& operator=(const SchemeHandler&) = delete;
    bool ok() const { return ok_; }

  private:
    static bool Set(HKEY root, const std::wstring& key, const wchar_t* name,
                    const std::wstring& value) {
        HKEY handle;
        if (::RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                              nullptr) != ERROR_SUCCESS)
            return false;
        const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
        const bool ok =
            ::RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             bytes) == ERROR_SUCCESS;
        ::RegCloseKey(handle);
        return ok;
    }

    std::wstring key_;
    bool ok_ = false;
};

std::wstring TempFile(const std::wstring& name) {
    wchar_t temp[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, temp);
    return temp + name;
}

std::string ReadAll(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The command line split as the started program's runtime splits it.
std::vector<std::wstring> Arguments(const std::string& commandLine) {
    int count = 0;
    LPWSTR* split = ::CommandLineToArgvW(ToWide(commandLine).c_str(), &count);
    std::vector<std::wstring> arguments(split, split + (split ? count : 0));
    ::LocalFree(split);
    return arguments;
}

TEST(Win32Shell, HandsTheAddressOnUnchanged) {
    const char* const pages[] = {"http://example.com/a b&c=d", "",
                                 "http://\xC5\xBC\xC3\xB3\xC5\x82w.pl/\xC5\x9B"
                                 "cie\xC5\xBCka"};
    for (std::size_t row = 0; row < std::size(pages); ++row) {
        SCOPED_TRACE(pages[row]);
        // a scheme and a record of its own for each case: a late handler of
        // one case never answers for another
        const std::wstring scheme = L"velmora-test-" + std::to_wstring(::GetCurrentProcessId()) +
                                    L"-" + std::to_wstring(row);
        const std::wstring record = TempFile(scheme + L".txt");
        SchemeHandler handler(scheme, record);
        ASSERT_TRUE(handler.ok());
        const std::string address = ToUtf8(scheme) + ":/Stopwatch/Start.html?Url=" + pages[row];

        EXPECT_TRUE(shell::OpenAddress(nullptr, address));
        std::string commandLine;
        EXPECT_TRUE(WaitFor([&] { return !(commandLine = ReadAll(record)).empty(); }));
        const auto arguments = Arguments(commandLine);
        ASSERT_GE(arguments.size(), 2u) << commandLine;
        EXPECT_EQ(ToUtf8(arguments.back()), address);
        ::DeleteFileW(record.c_str());
    }
}

// What the about box showed: its title, its controls' texts and icons.
struct AboutBox {
    bool shown = false;
    HWND owner = nullptr;
    std::wstring title;
    std::vector<std::wstring> texts;
    std::vector<HICON> icons;
};

std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Runs ShowAbout on this thread while a second one waits for the box, reads it
// and presses its OK button.
AboutBox ShowAndRead(HWND owner, const std::string& appName, const std::string& text) {
    const DWORD thread = ::GetCurrentThreadId();
    std::atomic<bool> returned{false};
    AboutBox seen;
    std::thread reader([&] {
        HWND box = nullptr;
        WaitFor([&] {
            ::EnumThreadWindows(
                thread,
                [](HWND window, LPARAM found) {
                    wchar_t kind[16];
                    if (!::IsWindowVisible(window) || !::GetClassNameW(window, kind, 16) ||
                        std::wstring(kind) != L"#32770")
                        return TRUE;
                    *reinterpret_cast<HWND*>(found) = window;
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&box));
            return box || returned;
        });
        if (!box)
            return;
        seen.shown = true;
        seen.owner = ::GetWindow(box, GW_OWNER);
        seen.title = WindowText(box);
        for (HWND child = ::GetWindow(box, GW_CHILD); child;
             child = ::GetWindow(child, GW_HWNDNEXT)) {
            seen.texts.push_back(WindowText(child));
            if (const LRESULT icon = ::SendMessageW(child, STM_GETICON, 0, 0))
                seen.icons.push_back(reinterpret_cast<HICON>(icon));
        }
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        if (!WaitFor([&] { return returned.load(); }, std::chrono::seconds(10)))
            ::PostMessageW(box, WM_CLOSE, 0, 0);
    });
    shell::ShowAbout(owner, appName, text);
    returned = true;
    reader.join();
    return seen;
}

TEST(Win32Shell, AboutBoxCarriesTheTextsAndTheOwnersIcon) {
    const HICON classIcon = ::LoadIconA(nullptr, IDI_INFORMATION);
    const HICON windowIcon = ::LoadIconA(nullptr, IDI_WARNING);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hIcon = classIcon;
    windowClass.lpszClassName = L"velmora-about-owner";
    ASSERT_TRUE(::RegisterClassW(&windowClass));

    // the window's own icon wins over its class's
    for (const bool ownIcon : {true, false}) {
        SCOPED_TRACE(ownIcon ? "the window's icon" : "the class's icon");
        HWND owner =
            ::CreateWindowExW(0, windowClass.lpszClassName, L"owner", WS_OVERLAPPEDWINDOW, 0, 0,
                              200, 200, nullptr, nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(owner, nullptr);
        if (ownIcon)
            ::SendMessageW(owner, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(windowIcon));

        const std::string further = "Brevik v1.0 by \xC5\xBB"
                                    "bik"; // a letter outside ASCII
        const AboutBox box = ShowAndRead(owner, "Quellmark", further);
        ::DestroyWindow(owner);

        ASSERT_TRUE(box.shown);
        EXPECT_EQ(box.owner, owner);
        EXPECT_NE(box.title.find(L"Quellmark"), std::wstring::npos) << ToUtf8(box.title);
        EXPECT_NE(std::find(box.texts.begin(), box.texts.end(), ToWide(further)), box.texts.end());
        const HICON expected = ownIcon ? windowIcon : classIcon;
        EXPECT_NE(std::find(box.icons.begin(), box.icons.end(), expected), box.icons.end());
    }
    ::UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
}

} // namespace
} // namespace velmora
