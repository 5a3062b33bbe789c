/*
 * Runs a program under a test's control: the constructor forks and execs it, and from then on the
 * calling thread both feeds and drains it with short polls. Send, PumpUntil and Wait all rely on
 * Pump, which moves readable bytes into out and err and closes a stream at its end. A descriptor
 * of -1 means closed, and status_ stays negative until the child is reaped. RunMorv shows the
 * order for pipes: send, close the input, then wait, since a child reading to the end of its input
 * would not end otherwise.
 */
#include "support/child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace morv::test {
namespace {

using Steady = std::chrono::steady_clock;

// A changed name is dropped from the inherited entries first, then added back only if it has a
// value: PATH=/bin with PATH removed and A set to 1 gives no PATH and a final A=1.
std::vector<std::string> ChildEnvironment(const EnvChanges& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool changed = false;
    for (const auto& c : changes) changed = changed || c.first == name;
    if (!changed) env.push_back(entry);
  }
  for (const auto& c : changes) {
    if (c.second) env.push_back(c.first + "=" + *c.second);
  }
  return env;
}

// Exit status 3 stays 3 and death by SIGKILL (9) becomes 137; the result is never negative, so it
// cannot be mistaken for "not reaped yet".
int Decode(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st); }

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void Exec(const std::string& cwd, char* const* argv, char* const* envp) {
  // Failures after the fork reach the test only as a status: 126 for the directory, 127 for the
  // exec.
  if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
  ::execve(argv[0], argv, envp);
  ::_exit(127);
}

}  // namespace

const char* MorvBin() {
  const char* bin = std::getenv("MORV_BIN");
  return (bin != nullptr && ::access(bin, X_OK) == 0) ? bin : nullptr;
}

Child::Child(Via via, const std::vector<std::string>& args, const EnvChanges& env, const std::string& cwd,
             const std::string& program) {
  // A child that ends before it has read its input (a bad argument) must not end the test.
  std::signal(SIGPIPE, SIG_IGN);
  const char* bin = program.empty() ? MorvBin() : program.c_str();
  if (bin == nullptr) throw std::runtime_error("no program to run (MORV_BIN)");
  std::vector<std::string> argv_s{bin};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  // These pointers lead into argv_s, which must not change afterwards. Both arrays are built
  // before the fork because allocating in the child would not be async-signal-safe.
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s = ChildEnvironment(env);
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  if (via == Via::Terminal) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int master = -1;
    pid_ = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error("forkpty");
    if (pid_ == 0) {
      termios t{};
      if (::tcgetattr(0, &t) == 0) {
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO);  // the line discipline's echo is not the game's
        ::tcsetattr(0, TCSANOW, &t);
      }
      Exec(cwd, argv.data(), envp.data());
    }
    // One descriptor serves both directions and err_ stays -1, so closing has to take care not to
    // close it twice.
    in_ = master;
    out_ = master;
    return;
  }
  // Close-on-exec removes the child's spare pipe ends; if it kept the write end of its own input,
  // it would never see that input end.
  int to_child[2];
  int from_out[2];
  int from_err[2];
  if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_out, O_CLOEXEC) != 0 || ::pipe2(from_err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    ::dup2(to_child[0], 0);
    ::dup2(from_out[1], 1);
    ::dup2(from_err[1], 2);
    Exec(cwd, argv.data(), envp.data());
  }
  ::close(to_child[0]);
  ::close(from_out[1]);
  ::close(from_err[1]);
  in_ = to_child[1];
  out_ = from_out[0];
  err_ = from_err[0];
}

// Kill also reaps, so no zombie is left. On a terminal the shared descriptor is closed once,
// through out_.
Child::~Child() {
  if (pid_ > 0 && status_ < 0) Kill();
  CloseInput();
  if (out_ >= 0) ::close(out_);
  if (err_ >= 0) ::close(err_);
}

void Child::Kill() {
  ::kill(pid_, SIGKILL);
  int st = 0;
  if (::waitpid(pid_, &st, 0) == pid_) status_ = Decode(st);
}

void Child::Send(std::string_view bytes) {
  const auto end = Steady::now() + std::chrono::milliseconds(kChildTimeoutMs);
  while (!bytes.empty() && in_ >= 0) {
    // A child that writes much before it reads must not block us both.
    pollfd p{in_, POLLOUT, 0};
    if (::poll(&p, 1, 20) <= 0) {
      Pump(0);
      if (Steady::now() > end) return;
      continue;
    }
    const ssize_t n = ::write(in_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;  // the child is gone, or stopped reading
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Child::CloseInput() {
  // On a terminal this only forgets the descriptor, which is still needed for reading; the child
  // is sent no end of input.
  if (in_ >= 0 && in_ != out_) ::close(in_);
  in_ = -1;
}

void Child::Signal(int sig) const { ::kill(pid_, sig); }

bool Child::PumpUntil(const std::function<bool()>& done, int timeout_ms) {
  const auto end = Steady::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (Steady::now() > end) return false;
    Pump(20);
  }
  return true;
}

int Child::Wait(int timeout_ms) {
  const auto end = Steady::now() + std::chrono::milliseconds(timeout_ms);
  while (status_ < 0) {
    Pump(20);
    int st = 0;
    if (out_ < 0 && err_ < 0) {
      const pid_t r = ::waitpid(pid_, &st, WNOHANG);
      if (r == pid_) {
        status_ = Decode(st);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    } else if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      // Output written just before the exit may still be buffered. Pump(0) stops once nothing is
      // ready, so a grandchild holding the pipe open cannot block this.
      status_ = Decode(st);
      while (Pump(0)) {
      }
    }
    // status_ stays negative here, so the destructor still kills and reaps the child.
    if (status_ < 0 && Steady::now() > end) return -1;
  }
  return status_;
}

// True only if bytes were read; a timeout or a stream that just closed gives false.
bool Child::Pump(int timeout_ms) {
  pollfd fds[2];
  nfds_t n = 0;
  if (out_ >= 0) fds[n++] = pollfd{out_, POLLIN, 0};
  if (err_ >= 0) fds[n++] = pollfd{err_, POLLIN, 0};
  if (n == 0) {
    // Without this sleep, callers looping on a child with closed streams would spin.
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    return false;
  }
  if (::poll(fds, n, timeout_ms) <= 0) return false;
  bool got = false;
  for (nfds_t i = 0; i < n; ++i) {
    if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    char buf[4096];
    const ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
    int& fd = fds[i].fd == out_ ? out_ : err_;
    std::string& to = fds[i].fd == out_ ? out : err;
    if (r > 0) {
      to.append(buf, static_cast<std::size_t>(r));
      got = true;
      // The limit counts both streams together. Once status_ is set the pid may belong to another
      // process, so no second kill is sent.
      if (out.size() + err.size() > kMaxChildOutput && status_ < 0) {
        ADD_FAILURE() << "the child wrote more than " << kMaxChildOutput << " bytes and was killed";
        Kill();
      }
    } else if (r == 0 || errno != EINTR) {  // EIO: the terminal's other side is gone
      // On a terminal the input is the same descriptor and must be forgotten too, or Send would
      // write to a closed or reused number.
      if (fd == in_) in_ = -1;
      ::close(fd);
      fd = -1;
    }
  }
  return got;
}

Outcome RunMorv(const std::vector<std::string>& args, const std::string& input, const EnvChanges& env,
                const std::string& cwd) {
  Child c(Child::Via::Pipes, args, env, cwd);
  c.Send(input);
  c.CloseInput();
  Outcome o;
  o.status = c.Wait();
  if (o.status < 0) ADD_FAILURE() << "morv did not end within " << kChildTimeoutMs << " ms";
  o.out = c.out;
  o.err = c.err;
  return o;
}

}  // namespace morv::test
