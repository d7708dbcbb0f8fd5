// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The Windows shell layer against the live shell. Addresses go to a scheme
// registered for the test whose handler records what it was handed; the about
// box is read and closed from a second thread while the first runs it.

#include <gtest/gtest.h>

#include "shell.h"
#include "shellsupport.h"

namespace velmora {
namespace {

using testing::AboutBox;
using testing::Arguments;
using testing::Beside;
using testing::ReadAll;
using testing::SchemeHandler;
using testing::ShowAndRead;
using testing::TempFile;
using testing::ToUtf8;
using testing::ToWide;
using testing::WaitFor;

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
        SchemeHandler handler(scheme, Beside(ToWide(VELMORA_CHILD_EXE)), record);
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
        const AboutBox box =
            ShowAndRead([&] { shell::ShowAbout(owner, "Quellmark", further); });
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
