#pragma once
// One instance of the program per user and desktop session. The first start claims the session's
// instance and holds it for the life of the object; the system lets it go when the process ends, a crash
// included. A later start finds it held, asks its holder to show its window (out of the tray too), and is
// told so once the holder has done it; it then ends.
//
// The holder is asked through the function given to Claim, called from the event loop of the thread
// that called Claim: the window's thread. On Linux the instance is a lock file and a local socket in the
// user's runtime folder, one per display; on Windows a mutex in the session's namespace and a hidden
// message window.

#include <functional>
#include <memory>
#include <string>

enum class InstanceStart {
    First,      // this process holds the instance
    Signalled,  // another holds it, and has shown its window
    NoAnswer,   // another holds it, but did not answer
};

class CSingleInstance {
public:
    // strName names the instance: the program's is "skarn"; tests use names of their own.
    explicit CSingleInstance(const std::string& strName);
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    InstanceStart Claim(std::function<void()> fnShowWindow);

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};
