// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Runs the crowd helper (built beside the benchmarks) as a child: sleeping
// processes and one process holding many threads, all ended with the object.

#include <sys/types.h>

namespace velmora::bench {

class CrowdProcess {
  public:
    CrowdProcess() = default;
    CrowdProcess(int sleepers, int threads);
    ~CrowdProcess();
    CrowdProcess(const CrowdProcess&) = delete;
    CrowdProcess& operator=(const CrowdProcess&) = delete;

    bool Running() const { return pid_ > 0; }
    int Sleepers() const { return sleepers_; }
    int Threads() const { return threads_; }

  private:
    void Stop();

    pid_t pid_ = -1;
    int control_ = -1; // its standard input: closing it ends the crowd
    int sleepers_ = 0;
    int threads_ = 0;
};

} // namespace velmora::bench
