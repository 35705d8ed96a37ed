// Runs the real runner binary with a time limit and collects what it prints. The runner
// runs with leak checking on; a sanitizer report in its output fails the calling test.
#pragma once

#include <csignal>
#include <string>
#include <vector>

struct RunnerResult
{
    std::string out;   // standard output and standard error, interleaved
    int exitCode = -1; // when it exited
    int signal = 0;    // the signal that ended it, when one did
    bool timedOut = false;
    int msAfterStop = -1; // from the stop signal to the end of the output, when one was sent
};

// Runs the runner with args. When stopAfter is not empty, the runner is sent
// stopSignal (SIGTERM unless given) once that text has appeared in its output (the
// window's quit path). A run that passes timeoutMs is killed and marked timed out.
// The stop is sent stopDelayMs after the text appeared, so frames can run first.
RunnerResult RunRunner(const std::vector<std::string>& args, const std::string& stopAfter = "",
                       int stopDelayMs = 0, int timeoutMs = 20000, int stopSignal = SIGTERM);

// A fresh empty folder for one test's files.
std::string MakeTempFolder();
