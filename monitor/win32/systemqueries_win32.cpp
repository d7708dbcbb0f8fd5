// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The system layer over the Win32 API: ToolHelp snapshots, process and
// thread handles, the system's message table.

#include <windows.h>
// tlhelp32.h needs the types of windows.h
#include <tlhelp32.h>

#include <cwchar>
#include <iterator>
#include <limits>

#include "displayname.h"
#include "systemqueries.h"

namespace velmora {
namespace {

constexpr std::size_t kMaxNameBytes = 259;

// The ToolHelp functions, looked up in the already loaded kernel32 rather
// than imported, so that a system without them still starts the program and
// only sees empty snapshots.
struct ToolHelp {
    using CreateSnapshotFn = HANDLE(WINAPI*)(DWORD, DWORD);
    using ProcessWalkFn = BOOL(WINAPI*)(HANDLE, PROCESSENTRY32W*);
    using ThreadWalkFn = BOOL(WINAPI*)(HANDLE, THREADENTRY32*);

    CreateSnapshotFn createSnapshot = nullptr;
    ProcessWalkFn processFirst = nullptr;
    ProcessWalkFn processNext = nullptr;
    ThreadWalkFn threadFirst = nullptr;
    ThreadWalkFn threadNext = nullptr;

    ToolHelp() {
        const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
        if (!kernel)
            return;
        createSnapshot = Find<CreateSnapshotFn>(kernel, "CreateToolhelp32Snapshot");
        // the wide walkers: names outside the ANSI code page come through intact
        processFirst = Find<ProcessWalkFn>(kernel, "Process32FirstW");
        processNext = Find<ProcessWalkFn>(kernel, "Process32NextW");
        threadFirst = Find<ThreadWalkFn>(kernel, "Thread32First");
        threadNext = Find<ThreadWalkFn>(kernel, "Thread32Next");
    }

    HANDLE CreateSnapshot(DWORD what) const {
        return createSnapshot ? createSnapshot(what, 0) : nullptr;
    }
    BOOL ProcessFirst(HANDLE snapshot, PROCESSENTRY32W* entry) const {
        return processFirst && processFirst(snapshot, entry);
    }
    BOOL ProcessNext(HANDLE snapshot, PROCESSENTRY32W* entry) const {
        return processNext && processNext(snapshot, entry);
    }
    BOOL ThreadFirst(HANDLE snapshot, THREADENTRY32* entry) const {
        return threadFirst && threadFirst(snapshot, entry);
    }
    BOOL ThreadNext(HANDLE snapshot, THREADENTRY32* entry) const {
        return threadNext && threadNext(snapshot, entry);
    }

  private:
    template <typename Fn> static Fn Find(HMODULE module, const char* name) {
        // GetProcAddress hands every export out as the same untyped pointer
        return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
    }
};

const ToolHelp& Tools() {
    static const ToolHelp tools;
    return tools;
}

class Handle {
  public:
    explicit Handle(HANDLE handle = nullptr)
        : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~Handle() {
        if (handle_)
            ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

  private:
    HANDLE handle_;
};

std::string Utf8(const wchar_t* text, std::size_t length) {
    if (length == 0)
        return {};
    const int wide = static_cast<int>(length);
    // lone surrogates become U+FFFD rather than failing the whole name
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, wide, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return {};
    std::string result(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, wide, result.data(), bytes, nullptr, nullptr);
    return result;
}

std::uint64_t Ticks(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Kernel and user times beyond the signed range would be nonsense from the
// system: such a reading counts as failed.
CpuTimes ToCpuTimes(const FILETIME& creation, const FILETIME& kernel, const FILETIME& user) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const std::uint64_t kernelTicks = Ticks(kernel);
    const std::uint64_t userTicks = Ticks(user);
    if (kernelTicks > kMax || userTicks > kMax)
        return {};
    return {static_cast<std::int64_t>(kernelTicks), static_cast<std::int64_t>(userTicks),
            Ticks(creation)};
}

// Opens for `access`, or for the limited right when the full one is refused:
// protected and other users' processes grant only that, and it still reads times.
template <typename Open>
HANDLE OpenForQuery(Open open, DWORD access, DWORD limitedAccess, DWORD id) {
    HANDLE handle = open(access, FALSE, id);
    if (!handle && ::GetLastError() == ERROR_ACCESS_DENIED)
        handle = open(limitedAccess, FALSE, id);
    return handle;
}

class Win32SystemQueries final : public SystemQueries {
  public:
    Win32SystemQueries() {
        LARGE_INTEGER frequency;
        ::QueryPerformanceFrequency(&frequency);
        counterFrequency_ = frequency.QuadPart;
    }

    std::vector<ProcessEntry> ProcessSnapshot() override;
    std::vector<ThreadEntry> ThreadSnapshot() override;
    CpuTimes QueryProcessTimes(std::uint32_t id) override;
    CpuTimes QueryThreadTimes(std::uint32_t threadId, std::uint32_t ownerId) override;
    SystemTimes QuerySystemTimes() override;
    ErrorCode TerminateById(std::int64_t id, std::uint64_t startTime) override;
    std::string SystemErrorText(ErrorCode code) override;
    std::int64_t NowMs() override;
    void SleepMs(int ms) override;

  private:
    std::int64_t counterFrequency_;
};

std::vector<ProcessEntry> Win32SystemQueries::ProcessSnapshot() {
    std::vector<ProcessEntry> entries;
    const ToolHelp& tools = Tools();
    Handle snapshot(tools.CreateSnapshot(TH32CS_SNAPPROCESS));
    if (!snapshot)
        return entries;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = tools.ProcessFirst(snapshot.get(), &entry); more;
         more = tools.ProcessNext(snapshot.get(), &entry)) {
        const std::size_t length = ::wcsnlen(entry.szExeFile, MAX_PATH);
        entries.push_back(
            {entry.th32ProcessID, DisplayName(Utf8(entry.szExeFile, length), kMaxNameBytes)});
    }
    return entries;
}

std::vector<ThreadEntry> Win32SystemQueries::ThreadSnapshot() {
    std::vector<ThreadEntry> entries;
    const ToolHelp& tools = Tools();
    Handle snapshot(tools.CreateSnapshot(TH32CS_SNAPTHREAD));
    if (!snapshot)
        return entries;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = tools.ThreadFirst(snapshot.get(), &entry); more;
         more = tools.ThreadNext(snapshot.get(), &entry))
        entries.push_back({entry.th32ThreadID, entry.th32OwnerProcessID});
    return entries;
}

CpuTimes Win32SystemQueries::QueryProcessTimes(std::uint32_t id) {
    Handle process(OpenForQuery(::OpenProcess, PROCESS_QUERY_INFORMATION,
                                PROCESS_QUERY_LIMITED_INFORMATION, id));
    FILETIME creation, exit, kernel, user;
    CpuTimes times;
    if (process && ::GetProcessTimes(process.get(), &creation, &exit, &kernel, &user))
        times = ToCpuTimes(creation, kernel, user);
    times.readAtMs = NowMs();
    return times;
}

CpuTimes Win32SystemQueries::QueryThreadTimes(std::uint32_t threadId, std::uint32_t) {
    // thread ids are unique across the system: the owner is not needed to reach one
    Handle thread(OpenForQuery(::OpenThread, THREAD_QUERY_INFORMATION,
                               THREAD_QUERY_LIMITED_INFORMATION, threadId));
    FILETIME creation, exit, kernel, user;
    CpuTimes times;
    if (thread && ::GetThreadTimes(thread.get(), &creation, &exit, &kernel, &user))
        times = ToCpuTimes(creation, kernel, user);
    times.readAtMs = NowMs();
    return times;
}

SystemTimes Win32SystemQueries::QuerySystemTimes() {
    // The system's kernel time includes its idle time: only the rest is work.
    FILETIME idle, kernel, user;
    SystemTimes times;
    if (::GetSystemTimes(&idle, &kernel, &user) && Ticks(kernel) >= Ticks(idle)) {
        constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        const std::uint64_t busyKernel = Ticks(kernel) - Ticks(idle);
        if (busyKernel <= kMax && Ticks(user) <= kMax) {
            times.kernel = static_cast<std::int64_t>(busyKernel);
            times.user = static_cast<std::int64_t>(Ticks(user));
            times.known = true;
        }
    }
    times.readAtMs = NowMs();
    return times;
}

ErrorCode Win32SystemQueries::TerminateById(std::int64_t id, std::uint64_t startTime) {
    // ids are 32 bits here; anything else is no process, not a truncated one
    if (id <= 0 || id > 0xFFFFFFFF)
        return ERROR_INVALID_PARAMETER;
    Handle process(::OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                 static_cast<DWORD>(id)));
    if (!process)
        return ::GetLastError();
    // The id may have passed to a new process since the caller saw it. The
    // handle pins the process, so its creation time tells which one this is;
    // without one seen, nothing does, and it is never ended by its id alone.
    // Another or an unknown incarnation is reported as ERROR_INVALID_PARAMETER,
    // which is what opening an id without a process gives.
    FILETIME creation, exit, kernel, user;
    if (startTime == 0 || !::GetProcessTimes(process.get(), &creation, &exit, &kernel, &user) ||
        Ticks(creation) != startTime)
        return ERROR_INVALID_PARAMETER;
    // a process that is already ending needs nothing more: the result is not examined
    ::TerminateProcess(process.get(), 0);
    return 0;
}

std::string Win32SystemQueries::SystemErrorText(ErrorCode code) {
    wchar_t buffer[256];
    // no language asked for: the system picks the user's, then its own
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                         0, buffer, std::size(buffer), nullptr);
    std::string text = Utf8(buffer, length);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= 32 || text.back() == '.'))
        text.pop_back();
    return text;
}

std::int64_t Win32SystemQueries::NowMs() {
    // the performance counter never jumps with the clock and is finer than
    // the tick count's 10-16 ms
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    const std::int64_t whole = counter.QuadPart / counterFrequency_;
    const std::int64_t part = counter.QuadPart % counterFrequency_;
    return whole * 1000 + part * 1000 / counterFrequency_;
}

void Win32SystemQueries::SleepMs(int ms) {
    ::Sleep(ms > 0 ? static_cast<DWORD>(ms) : 0);
}

} // namespace

std::unique_ptr<SystemQueries> MakeSystemQueries() {
    return std::make_unique<Win32SystemQueries>();
}

} // namespace velmora
