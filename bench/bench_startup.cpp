// Launch to first frame: the sawarena program started headless, timed from the spawn to its log
// line of the first frame (each log line reaches the pipe as it is written). Goal: 50 ms on this
// machine, for a first launch on an empty data folder and a later one on what it left.
// SA_STARTUP_BIN=PATH times another build of the program. Counters: program_ms, the program's own figure (from its main
// to the end of the first frame, without the loading of the executable and its libraries).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Launched {
    bool ok = false;
    double seconds_to_first_frame = 0.0;
    double program_ms = 0.0;
    std::string problem;
};

/// Runs the program once on `data`; the time runs from the spawn to the first-frame line.
Launched LaunchOnce(const std::string& data) {
    Launched out;
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        out.problem = "pipe failed";
        return out;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    const char* other = std::getenv("SA_STARTUP_BIN");  // another build, for a before-and-after
    const std::string bin = other && *other ? other : SA_SAWARENA_BIN;
    std::vector<std::string> args = {bin,          "--headless", "--seconds", "0.02",
                                     "--data-dir", data,         "--log-out", "/dev/stdout"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        out.problem = "cannot start " + bin;
        return out;
    }
    const std::string marker = "first frame after ";
    std::string text;
    char buffer[4096];
    size_t found = std::string::npos;
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
        if (found == std::string::npos && (found = text.find(marker)) != std::string::npos &&
            text.find('\n', found) != std::string::npos) {
            out.seconds_to_first_frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            out.program_ms = std::strtod(text.c_str() + found + marker.size(), nullptr);
            out.ok = true;
        }
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        out.ok = false;
        out.problem = "the program failed: " + text;
    } else if (!out.ok) {
        out.problem = "no first-frame line: " + text;
    }
    return out;
}

/// Arg 1: a first launch (the data folder emptied before each); 0: a later launch.
void BM_LaunchToFirstFrame(benchmark::State& state) {
    const bool first = state.range(0) == 1;
    const fs::path data = fs::temp_directory_path() / ("sawarena_bench_startup_" + std::to_string(::getpid()));
    fs::remove_all(data);
    if (!first && !LaunchOnce(data.string()).ok) {
        state.SkipWithError("the program does not run");
        return;
    }
    double program_ms = 0.0;
    for (auto _ : state) {
        if (first) fs::remove_all(data);
        const Launched launched = LaunchOnce(data.string());
        if (!launched.ok) {
            state.SkipWithError(launched.problem.c_str());
            break;
        }
        state.SetIterationTime(launched.seconds_to_first_frame);
        program_ms += launched.program_ms;
    }
    state.counters["program_ms"] = benchmark::Counter(program_ms, benchmark::Counter::kAvgIterations);
    fs::remove_all(data);
}
BENCHMARK(BM_LaunchToFirstFrame)
    ->ArgName("first_launch")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
