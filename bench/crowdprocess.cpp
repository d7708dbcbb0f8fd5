// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "crowdprocess.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::bench {
namespace {

std::string Sibling(const char* name) {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return name;
    std::string path(self, std::size_t(length));
    // Keeps everything up to the last '/'. For "/a/b/floor" this gives "/a/b/crowd"; with no '/',
    // rfind's npos + 1 wraps to 0, leaving just `name`.
    return path.substr(0, path.rfind('/') + 1) + name;
}

} // namespace

// Starts the crowd helper with a pipe on each of its standard input and output, then blocks until
// it writes "ready". On any failure `pid_` ends at -1, so `Running()` is false.
CrowdProcess::CrowdProcess(int sleepers, int threads) : sleepers_(sleepers), threads_(threads) {
    const std::string program = Sibling("crowd");
    const std::string sleeperText = std::to_string(sleepers), threadText = std::to_string(threads);
    int input[2], output[2];
    // O_CLOEXEC keeps the child's pipe ends out of the helper, but dup2 copies onto 0 and 1 do not
    // carry it, so they survive exec.
    if (::pipe2(input, O_CLOEXEC) != 0)
        return;
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]), ::close(input[1]);
        return;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(input[0], 0);
        ::dup2(output[1], 1);
        ::execl(program.c_str(), program.c_str(), sleeperText.c_str(), threadText.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    control_ = input[1];
    pid_ = child;
    // Wait for its "ready": every process and thread is there.
    char answer[16] = {};
    std::size_t got = 0;
    while (got < 6) {
        const ssize_t n = ::read(output[0], answer + got, 6 - got);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file here means the helper exited first, for example exit code 127 when exec
        // failed.
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    ::close(output[0]);
    if (std::string(answer, got) != "ready\n") {
        std::fprintf(stderr, "crowd helper %s did not start\n", program.c_str());
        Stop();
    }
}

CrowdProcess::~CrowdProcess() {
    Stop();
}

// The descriptor must close before waitpid: the helper waits for end of input before killing and
// reaping its processes. Resetting both fields lets the destructor call this again harmlessly.
void CrowdProcess::Stop() {
    if (control_ >= 0)
        ::close(control_);
    control_ = -1;
    if (pid_ > 0)
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    pid_ = -1;
}

} // namespace velmora::bench
