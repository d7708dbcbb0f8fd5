// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The benchmark's load: sleeping processes and one process holding many
// threads, started at once and ended together, leaving nothing behind.
//
// The sleepers are whole processes (each its own id, /proc folder and thread
// group) that share the crowd's address space, as clone(CLONE_VM) makes them:
// about 30 KB of kernel memory each (its task and a kernel stack) where a
// forked copy of the crowd costs over 100 KB (page tables above all), so that
// a crowd of 20 000 fits beside everything else on a small machine.
//
//   crowd SLEEPERS THREADS
//
// Prints "ready" on standard output once every process and thread exists, then
// waits until standard input closes or a SIGTERM, SIGINT or SIGHUP comes; then
// it kills and reaps exactly the processes it started.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
    stopRequested = 1;
}

// A child must not outlive the crowd, even when the crowd itself is killed.
void DieWithParent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(0);
}

[[noreturn]] void Sleep() {
    for (;;)
        ::pause();
}

void* SleepingThread(void*) {
    Sleep();
}

// Each sleeper runs on a small stack of its own in the shared address space.
constexpr std::size_t kSleeperStack = 1024;

// Runs in a sleeper. It shares the crowd's memory, so it calls nothing that
// writes shared state: with every signal blocked, no handler of the crowd's
// can run on its small stack, and only SIGKILL ends it.
int SleeperMain(void* parent) {
    sigset_t all;
    ::sigfillset(&all);
    ::syscall(SYS_rt_sigprocmask, SIG_BLOCK, &all, nullptr, sizeof(unsigned long));
    ::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL);
    if (::syscall(SYS_getppid) != reinterpret_cast<long>(parent))
        ::syscall(SYS_exit, 0);
    for (;;)
        ::syscall(SYS_pause);
}

// Runs in the child: starts `count` threads beside its own and reports on `ready`.
[[noreturn]] void HoldThreads(int count, int ready) {
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    // Small stacks: the threads only sleep.
    ::pthread_attr_setstacksize(&attributes, 64 * 1024);
    int started = 1; // this one
    for (; started < count; ++started) {
        pthread_t thread;
        if (::pthread_create(&thread, &attributes, SleepingThread, nullptr) != 0)
            break;
    }
    const char ok = started == count ? 'y' : 'n';
    (void)!::write(ready, &ok, 1);
    ::close(ready);
    Sleep();
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SLEEPERS THREADS\n", argv[0]);
        return 2;
    }
    const int sleepers = std::atoi(argv[1]);
    const int threads = std::atoi(argv[2]);

    struct sigaction action {};
    action.sa_handler = RequestStop;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);

    const pid_t self = ::getpid();
    std::vector<pid_t> children;
    children.reserve(std::size_t(sleepers) + 1);
    bool ok = true;
    void* stacks = sleepers > 0 ? ::mmap(nullptr, std::size_t(sleepers) * kSleeperStack,
                                         PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                : nullptr;
    if (stacks == MAP_FAILED)
        ok = false;
    for (int i = 0; ok && i < sleepers && !stopRequested; ++i) {
        char* top = static_cast<char*>(stacks) + (std::size_t(i) + 1) * kSleeperStack;
        const pid_t child = ::clone(SleeperMain, top, CLONE_VM | SIGCHLD,
                                    reinterpret_cast<void*>(static_cast<long>(self)));
        if (child < 0) {
            ok = false;
            break;
        }
        children.push_back(child);
    }
    if (ok && threads > 0 && !stopRequested) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return 1;
        const pid_t holder = ::fork();
        if (holder == 0) {
            DieWithParent(self);
            ::close(pipeFds[0]);
            HoldThreads(threads, pipeFds[1]);
        }
        ::close(pipeFds[1]);
        if (holder > 0) {
            children.push_back(holder);
            char answer = 'n';
            while (::read(pipeFds[0], &answer, 1) < 0 && errno == EINTR) {
            }
            ok = answer == 'y';
        } else {
            ok = false;
        }
        ::close(pipeFds[0]);
    }

    if (ok && !stopRequested) {
        std::printf("ready\n");
        std::fflush(stdout);
        // Standard input closing is the sign to end: the caller may simply die.
        char byte;
        while (!stopRequested) {
            const ssize_t got = ::read(0, &byte, 1);
            if (got == 0 || (got < 0 && errno != EINTR))
                break;
        }
    } else {
        std::fprintf(stderr, "crowd: could not start %d processes and %d threads\n", sleepers,
                     threads);
    }

    for (const pid_t child : children)
        ::kill(child, SIGKILL);
    for (const pid_t child : children)
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    return ok ? 0 : 1;
}
