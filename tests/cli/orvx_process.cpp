/*
 * Forks and execs ORVX_PROGRAM with its standard output and error on two pipes, then gathers both
 * through pump, which polls them in slices and closes each pipe once it reaches end of file.
 * waitForLines and finish loop over pump until their deadline; finish then kills a child whose
 * pipes are still open, reaps it and stores its exit status. The destructor calls finish with no
 * wait, so a process left running is killed and reaped.
 */
#include "orvx_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace orvx::cli::testing {
namespace {

using Clock = std::chrono::steady_clock;

void readInto(int& fd, std::string& text) {
  char buffer[4096];
  ssize_t n = read(fd, buffer, sizeof(buffer));
  // A read of 0 (end of file) or an error closes the pipe and sets it to -1, which poll then
  // ignores.
  if (n > 0) {
    text.append(buffer, static_cast<size_t>(n));
  } else {
    close(fd);
    fd = -1;
  }
}

}  // namespace

OrvxProcess::OrvxProcess(const std::vector<std::string>& args,
                         const std::vector<std::string>& environment) {
  int out[2], err[2];
  // Without pipes pid_ stays -1, and finish returns the empty result with status -1.
  if (pipe(out) != 0 || pipe(err) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    // putenv keeps the given pointer; the strings of environment stay alive in the child until
    // execv replaces it.
    for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
    std::vector<std::string> all{ORVX_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails, and 127 becomes the status the test sees.
    _exit(127);
  }
  // The parent closes the write ends, so the pipes reach end of file once the child exits.
  close(out[1]);
  close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
}

OrvxProcess::~OrvxProcess() {
  finish(std::chrono::milliseconds(0));
}

bool OrvxProcess::pump(std::chrono::milliseconds slice) {
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  if (outFd_ < 0 && errFd_ < 0) return false;
  if (poll(fds, 2, static_cast<int>(slice.count())) > 0) {
    if (fds[0].revents) readInto(outFd_, result_.out);
    if (fds[1].revents) readInto(errFd_, result_.err);
  }
  return outFd_ >= 0 || errFd_ >= 0;
}

bool OrvxProcess::waitForLines(size_t lines, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (static_cast<size_t>(std::count(result_.out.begin(), result_.out.end(), '\n')) < lines) {
    if (Clock::now() >= deadline || !pump(std::chrono::milliseconds(20))) return false;
  }
  return true;
}

void OrvxProcess::interrupt() {
  if (pid_ > 0) kill(pid_, SIGINT);
}

ProcessResult OrvxProcess::finish(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return result_;
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline && pump(std::chrono::milliseconds(20))) {
  }
  int status = 0;
  // A pipe still open after the deadline means the child may still be running; SIGKILL ensures
  // waitpid returns, and the status then reads -1.
  if (outFd_ >= 0 || errFd_ >= 0) kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
  for (int* fd : {&outFd_, &errFd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result_;
}

ProcessResult runOrvx(const std::vector<std::string>& args,
                      const std::vector<std::string>& environment,
                      std::chrono::milliseconds timeout) {
  OrvxProcess process(args, environment);
  return process.finish(timeout);
}

}  // namespace orvx::cli::testing
