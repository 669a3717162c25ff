// The Windows side of the installer test (installer_test.sh): starts a program and waits for what a
// shell script cannot see from outside Wine.
//
//   installer_probe wait PROGRAM [ARGS...]
//       Runs the program and waits for its end, as "start /wait" and a deployment tool do: for the
//       program's own process. A process it started and left running means it returned before its work
//       was done (as an NSIS uninstaller that copies itself to %TEMP% and starts the copy does): the
//       probe names it, waits for it and ends with 1. Else the exit code is the program's own.
//   installer_probe window TEXT close|kill PROGRAM [ARGS...]
//       Starts the program and waits until one of its visible top-level windows shows TEXT in its
//       caption or in one of its controls. Prints the caption ("caption: ...") and every control's text
//       ("text: ...") in UTF-8, then closes the window (WM_CLOSE) and waits for the program's end, or
//       ends the program at once (kill). Exit code 0 when the text showed (and, with close, the
//       program ended with 0), else 1.
//   installer_probe during TEXT PROGRAM [ARGS...] -- COMMAND [ARGS...]
//       Starts the program, waits until one of its windows shows TEXT (as window), then runs the
//       command and waits for it (as wait). Prints "command exit code: N", then "program exit code: N"
//       when the program had ended by the time the command was done, else "program still running" (and
//       ends it). Exit code 0 when the text showed and the command ended with nothing it started still
//       running, else 1.
//   installer_probe hold TITLE
//       Shows a window of its own (not a dialog) with the caption TITLE and runs until it is ended from
//       outside: it ignores WM_CLOSE. A program the installer cannot close.
//
// All processes are started in a job object, so that the probe also sees the processes they start.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr DWORD kTimeoutMs = 120000;  // generous: a cold Wine start on a loaded machine

std::string Utf8(const std::wstring& str) {
    if (str.empty())
        return {};
    const int cb = ::WideCharToMultiByte(CP_UTF8, 0, str.data(), static_cast<int>(str.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(static_cast<size_t>(cb), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, str.data(), static_cast<int>(str.size()), result.data(), cb, nullptr,
                          nullptr);
    return result;
}

// The arguments quoted for CreateProcessW as the C runtime splits them again.
std::wstring CommandLine(int argc, wchar_t** argv) {
    std::wstring line;
    for (int i = 0; i < argc; ++i) {
        if (i > 0)
            line += L' ';
        const std::wstring arg = argv[i];
        if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
            line += arg;
            continue;
        }
        line += L'"';
        size_t backslashes = 0;
        for (wchar_t ch : arg) {
            if (ch == L'\\') {
                ++backslashes;
                continue;
            }
            line.append(ch == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
            backslashes = 0;
            line += ch;
        }
        line.append(2 * backslashes, L'\\');
        line += L'"';
    }
    return line;
}

// A process started inside a job of its own, with a completion port that tells when the job's last
// process has ended.
class CJobProcess {
public:
    ~CJobProcess() {
        if (m_pi.hThread)
            ::CloseHandle(m_pi.hThread);
        if (m_pi.hProcess)
            ::CloseHandle(m_pi.hProcess);
        if (m_hJob)
            ::CloseHandle(m_hJob);
        if (m_hPort)
            ::CloseHandle(m_hPort);
    }

    bool Start(std::wstring strCommandLine) {
        // Wine starts its desktop process (explorer.exe) with the first window that a program makes;
        // started from inside the job it would keep the job alive. Asking for the desktop starts it
        // here, outside.
        ::GetDesktopWindow();
        m_hJob = ::CreateJobObjectW(nullptr, nullptr);
        m_hPort = ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
        if (!m_hJob || !m_hPort)
            return Fail("CreateJobObject/CreateIoCompletionPort");
        JOBOBJECT_ASSOCIATE_COMPLETION_PORT port{};
        port.CompletionKey = m_hJob;
        port.CompletionPort = m_hPort;
        if (!::SetInformationJobObject(m_hJob, JobObjectAssociateCompletionPortInformation, &port,
                                       sizeof(port)))
            return Fail("SetInformationJobObject");
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        if (!::CreateProcessW(nullptr, strCommandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                              nullptr, nullptr, &si, &m_pi))
            return Fail("CreateProcess");
        if (!::AssignProcessToJobObject(m_hJob, m_pi.hProcess)) {
            ::TerminateProcess(m_pi.hProcess, 1);
            return Fail("AssignProcessToJobObject");
        }
        ::ResumeThread(m_pi.hThread);
        return true;
    }

    // Until the job has no process left.
    bool WaitForAll() {
        const DWORD dwDeadline = ::GetTickCount() + kTimeoutMs;
        for (;;) {
            const DWORD dwNow = ::GetTickCount();
            if (static_cast<LONG>(dwDeadline - dwNow) <= 0)
                return false;
            DWORD dwMessage = 0;
            ULONG_PTR key = 0;
            LPOVERLAPPED pOverlapped = nullptr;
            if (!::GetQueuedCompletionStatus(m_hPort, &dwMessage, &key, &pOverlapped, dwDeadline - dwNow))
                return false;
            if (key == reinterpret_cast<ULONG_PTR>(m_hJob) && dwMessage == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO)
                return true;
        }
    }

    bool WaitForProgram() const { return ::WaitForSingleObject(m_pi.hProcess, kTimeoutMs) == WAIT_OBJECT_0; }

    // Waits for the program's own end; false when it did not end, or when a process it started still
    // runs then (named on stderr; the probe waits for those too, so that what they do is done).
    bool WaitForProgramAlone() {
        if (!WaitForProgram()) {
            std::fprintf(stderr, "the program is still running\n");
            return false;
        }
        if (!PrintRunning())
            return true;
        std::fprintf(stderr, "the program ended while the processes above, which it started, still ran\n");
        if (!WaitForAll())
            Kill();
        return false;
    }
    DWORD ExitCode() const {
        DWORD dwCode = 1;
        ::GetExitCodeProcess(m_pi.hProcess, &dwCode);
        return dwCode;
    }
    DWORD ProcessId() const { return m_pi.dwProcessId; }
    HANDLE Handle() const { return m_pi.hProcess; }

    // Names the programs still running in the job; false when there is none.
    bool PrintRunning() const {
        struct {
            JOBOBJECT_BASIC_PROCESS_ID_LIST list;
            ULONG_PTR more[63];
        } ids{};
        ids.list.NumberOfAssignedProcesses = 64;
        if (!::QueryInformationJobObject(m_hJob, JobObjectBasicProcessIdList, &ids, sizeof(ids), nullptr))
            return false;
        bool bAny = false;
        for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; ++i) {
            const DWORD dwId = static_cast<DWORD>(ids.list.ProcessIdList[i]);
            HANDLE hProcess = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dwId);
            if (!hProcess)
                continue;
            std::wstring name(MAX_PATH, L'\0');
            DWORD cch = MAX_PATH;
            const bool bRunning = ::WaitForSingleObject(hProcess, 0) == WAIT_TIMEOUT;
            if (!::QueryFullProcessImageNameW(hProcess, 0, name.data(), &cch))
                cch = 0;
            ::CloseHandle(hProcess);
            if (!bRunning)
                continue;
            name.resize(cch);
            std::fprintf(stderr, "still running: process %lu %s\n", dwId, Utf8(name).c_str());
            bAny = true;
        }
        return bAny;
    }
    void Kill() { ::TerminateJobObject(m_hJob, 1); }

private:
    static bool Fail(const char* pszWhat) {
        std::fprintf(stderr, "%s failed: %lu\n", pszWhat, ::GetLastError());
        return false;
    }

    HANDLE m_hJob = nullptr;
    HANDLE m_hPort = nullptr;
    PROCESS_INFORMATION m_pi{};
};

std::wstring WindowText(HWND hWnd) {
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(hWnd)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(hWnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

// A top-level window and the texts of all the controls inside it.
struct CWindowTexts {
    HWND m_hWnd = nullptr;
    std::wstring m_strCaption;
    std::vector<std::wstring> m_controls;

    bool Shows(const std::wstring& strText) const {
        if (m_strCaption.find(strText) != std::wstring::npos)
            return true;
        for (const std::wstring& control : m_controls)
            if (control.find(strText) != std::wstring::npos)
                return true;
        return false;
    }
};

BOOL CALLBACK AddControlText(HWND hWnd, LPARAM lParam) {
    if (::IsWindowVisible(hWnd))
        reinterpret_cast<CWindowTexts*>(lParam)->m_controls.push_back(WindowText(hWnd));
    return TRUE;
}

struct CWindowSearch {
    DWORD m_dwProcessId;
    std::wstring m_strText;
    CWindowTexts m_found;
};

BOOL CALLBACK CheckTopLevel(HWND hWnd, LPARAM lParam) {
    auto* pSearch = reinterpret_cast<CWindowSearch*>(lParam);
    DWORD dwProcessId = 0;
    ::GetWindowThreadProcessId(hWnd, &dwProcessId);
    if (dwProcessId != pSearch->m_dwProcessId || !::IsWindowVisible(hWnd))
        return TRUE;
    CWindowTexts texts;
    texts.m_hWnd = hWnd;
    texts.m_strCaption = WindowText(hWnd);
    ::EnumChildWindows(hWnd, AddControlText, reinterpret_cast<LPARAM>(&texts));
    if (!texts.Shows(pSearch->m_strText))
        return TRUE;
    pSearch->m_found = std::move(texts);
    return FALSE;
}

int RunAndWait(int argc, wchar_t** argv) {
    CJobProcess process;
    if (!process.Start(CommandLine(argc, argv)))
        return 1;
    if (!process.WaitForProgramAlone()) {
        process.Kill();
        return 1;
    }
    return static_cast<int>(process.ExitCode());
}

// Waits until one of the process's visible top-level windows shows the text; kills the process when
// none does.
CWindowTexts WaitForWindow(CJobProcess& process, const std::wstring& strText) {
    CWindowSearch search{process.ProcessId(), strText, {}};
    const DWORD dwStart = ::GetTickCount();
    while (!search.m_found.m_hWnd && ::GetTickCount() - dwStart < kTimeoutMs) {
        ::EnumWindows(CheckTopLevel, reinterpret_cast<LPARAM>(&search));
        if (!search.m_found.m_hWnd)
            ::Sleep(50);
    }
    if (!search.m_found.m_hWnd) {
        std::fprintf(stderr, "no window of the program showed \"%s\"\n", Utf8(strText).c_str());
        process.Kill();
    }
    return search.m_found;
}

int ShowAndClose(const std::wstring& strText, bool bClose, int argc, wchar_t** argv) {
    CJobProcess process;
    if (!process.Start(CommandLine(argc, argv)))
        return 1;
    const CWindowTexts found = WaitForWindow(process, strText);
    if (!found.m_hWnd)
        return 1;
    std::printf("caption: %s\n", Utf8(found.m_strCaption).c_str());
    for (const std::wstring& control : found.m_controls)
        std::printf("text: %s\n", Utf8(control).c_str());
    std::fflush(stdout);
    if (!bClose) {
        process.Kill();
        return 0;
    }
    ::PostMessageW(found.m_hWnd, WM_CLOSE, 0, 0);
    if (!process.WaitForProgram()) {
        std::fprintf(stderr, "the program did not end after WM_CLOSE\n");
        process.Kill();
        return 1;
    }
    const DWORD dwCode = process.ExitCode();
    std::printf("exit code: %lu\n", dwCode);
    return dwCode == 0 ? 0 : 1;
}

int RunDuring(const std::wstring& strText, int argc, wchar_t** argv) {
    int nProgram = 0;
    while (nProgram < argc && std::wstring(argv[nProgram]) != L"--")
        ++nProgram;
    if (nProgram == 0 || nProgram + 1 >= argc) {
        std::fprintf(stderr, "during: PROGRAM [ARGS...] -- COMMAND [ARGS...]\n");
        return 2;
    }
    CJobProcess program;
    if (!program.Start(CommandLine(nProgram, argv)))
        return 1;
    if (!WaitForWindow(program, strText).m_hWnd)
        return 1;
    CJobProcess command;
    if (!command.Start(CommandLine(argc - nProgram - 1, argv + nProgram + 1))) {
        program.Kill();
        return 1;
    }
    const bool bCommandEnded = command.WaitForProgramAlone();
    if (::WaitForSingleObject(command.Handle(), 0) == WAIT_OBJECT_0)
        std::printf("command exit code: %lu\n", command.ExitCode());
    command.Kill();
    // No waiting here: whatever closed the program has waited for its end.
    if (::WaitForSingleObject(program.Handle(), 0) == WAIT_OBJECT_0) {
        std::printf("program exit code: %lu\n", program.ExitCode());
    } else {
        std::printf("program still running\n");
        program.Kill();
    }
    return bCommandEnded ? 0 : 1;
}

LRESULT CALLBACK HoldWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_CLOSE)
        return 0;
    return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

int Hold(const std::wstring& strTitle) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = HoldWindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"SkarnInstallerProbeHold";
    if (!::RegisterClassW(&wc))
        return 1;
    const HWND hWnd =
        ::CreateWindowExW(0, wc.lpszClassName, strTitle.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                          CW_USEDEFAULT, CW_USEDEFAULT, 300, 200, nullptr, nullptr, wc.hInstance, nullptr);
    if (!hWnd)
        return 1;
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
        ::DispatchMessageW(&msg);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring strCommand = argc > 1 ? argv[1] : L"";
    if (strCommand == L"wait" && argc >= 3)
        return RunAndWait(argc - 2, argv + 2);
    const bool bWindow = strCommand == L"window" && argc >= 5;
    if (bWindow && (std::wstring(argv[3]) == L"close" || std::wstring(argv[3]) == L"kill"))
        return ShowAndClose(argv[2], std::wstring(argv[3]) == L"close", argc - 4, argv + 4);
    if (strCommand == L"during" && argc >= 6)
        return RunDuring(argv[2], argc - 3, argv + 3);
    if (strCommand == L"hold" && argc == 3)
        return Hold(argv[2]);
    std::fprintf(stderr,
                 "usage: installer_probe wait PROGRAM [ARGS...]\n"
                 "       installer_probe window TEXT close|kill PROGRAM [ARGS...]\n"
                 "       installer_probe during TEXT PROGRAM [ARGS...] -- COMMAND [ARGS...]\n"
                 "       installer_probe hold TITLE\n");
    return 2;
}
