#include "platform/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace keyrake::testing {
namespace {

namespace fs = std::filesystem;

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void become_tool(const ChildSetup& setup, int out, int err,
                              const std::vector<char*>& argv, const std::vector<char*>& envp) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(setup.stdin_fd >= 0 ? setup.stdin_fd : null, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err >= 0 ? err : null, STDERR_FILENO);
    if (setup.address_space) {
        const rlimit limit{*setup.address_space, *setup.address_space};
        ::setrlimit(RLIMIT_AS, &limit);
    }
    if (setup.file_size) {
        const rlimit limit{*setup.file_size, *setup.file_size};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (setup.seconds) ::alarm(setup.seconds);
    ::signal(SIGPIPE, setup.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

}  // namespace

bool call_shim_available() {
#ifdef KEYRAKE_CALL_SHIM
    return fs::exists(KEYRAKE_CALL_SHIM);
#else
    return false;
#endif
}

int start_tool(const ChildSetup& setup, int stderr_fd) {
    std::vector<std::string> args{KEYRAKE_BINARY};
    args.insert(args.end(), setup.args.begin(), setup.args.end());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "KEYRAKE_SHIM_", 13) != 0 && std::strncmp(*e, "LD_PRELOAD=", 11) != 0) {
            env.emplace_back(*e);
        }
    }
    env.insert(env.end(), setup.env.begin(), setup.env.end());
#ifdef KEYRAKE_CALL_SHIM
    if (setup.preload_shim) env.emplace_back(std::string("LD_PRELOAD=") + KEYRAKE_CALL_SHIM);
#endif
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    for (auto& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) become_tool(setup, setup.stdout_fd, stderr_fd, argv, envp);
    return pid;
}

ChildResult wait_for_tool(int pid) {
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {}
    ChildResult r;
    if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) r.signal = WTERMSIG(raw);
    return r;
}

ChildResult run_tool_process(const ChildSetup& setup) {
    static int serial = 0;
    const std::string out_path = scratch_path("out" + std::to_string(++serial));
    const std::string err_path = out_path + ".err";
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ChildSetup s = setup;
    if (s.stdout_fd < 0) s.stdout_fd = out;
    ChildResult r = wait_for_tool(start_tool(s, err));
    ::close(out);
    ::close(err);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    fs::remove(out_path);
    fs::remove(err_path);
    return r;
}

ShimLog read_shim_log(const std::string& path) {
    ShimLog log;
    std::istringstream in(read_file(path));
    std::string word;
    long n = 0;
    while (in >> word >> n) {
        if (word == "write") log.writes.push_back(static_cast<std::size_t>(n));
        if (word == "allocations") log.allocations = n;
    }
    return log;
}

}  // namespace keyrake::testing
